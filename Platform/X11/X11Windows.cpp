// Windows of the X11 backend: one display connection per GUI thread, Xlib (NativeWindow.h).
#include "Platform/LifeLock.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Platform/WindowSystem.h"
#include "Platform/X11/X11EventTranslation.h"
#include "Platform/X11/X11Library.h"
#include "Platform/X11/X11Testing.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// Layout of one connection (one per thread, opened by the first call on that thread that needs
// the server, closed by the pump or the last destroyWindow once it has no window left):
//
//   Display ── helper window (InputOnly, unmapped): owns the CLIPBOARD selection
//           ├─ records: our handle -> X window, kind, bounds, cached screen origin, update region
//           ├─ watched ancestors of our children (StructureNotify): their moves mark origins stale
//           ├─ SHM pool: one shared XImage, tiles packed in shelves; reused once the server has
//           │  finished the last put (ShmCompletion, or a sync when a paint outgrows the pool)
//           └─ input method (XIM) with one input context per window
//
// Handles of our windows start at kHandleBase, above every X resource id (29 bits), so that a
// parent may be either one of ours or a host's X window.
//
// Threads: a window belongs to the connection of the thread that created it, and its messages
// are delivered there. Every call that names one of our windows works from any thread: it finds
// the window's connection in a process-wide table and uses it under that connection's lock
// (Xlib's display is used by one thread at a time, and the owner's pump holds the lock while it
// reads events). A window procedure always runs without the lock. destroyWindow from another
// thread waits until a procedure of the window running on the owner's thread has returned, so
// that once it returns no message reaches what the procedure uses. The other calls (pump,
// focus and capture queries, pointer, clipboard, screen) act on the calling thread's connection.

namespace qel::platform {

namespace {

constexpr uint64_t kHandleBase = uint64_t{1} << 40;
constexpr int kPoolWidth = 1024;
constexpr int kPoolHeight = 1024;
constexpr uint32_t kClipboardWaitMs = 500;
constexpr long kBaseEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                                ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                LeaveWindowMask | FocusChangeMask;
constexpr long kKeyEventMask = KeyPressMask | KeyReleaseMask;

// Atoms interned once per connection, in one request.
enum AtomId {
    kWmProtocols,
    kWmDeleteWindow,
    kWmState,
    kNetWmWindowType,
    kNetWmWindowTypeUtility,
    kNetWmWindowTypePopupMenu,
    kNetWmState,
    kNetWmStateSkipTaskbar,
    kNetActiveWindow,
    kNetWorkarea,
    kMotifWmHints,
    kClipboard,
    kUtf8String,
    kTargets,
    kText,
    kQelSelection,
    kNetWmName,
    kAtomCount
};
const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_STATE",
    "_NET_WM_STATE_SKIP_TASKBAR", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
    "CLIPBOARD", "UTF8_STRING", "TARGETS", "TEXT", "QEL_SELECTION", "_NET_WM_NAME"};

// -- connection set-up --------------------------------------------------------------------------
// Xlib keeps part of what setting up a connection reads (the locale's database, compose tables
// and converters that its input method loads) in state shared by every connection of the
// process, and connections set up on two threads at once corrupted it, and the heap with it,
// although XInitThreads is in effect. Each thread has a connection of its own, so opening a
// connection, opening and closing its input method, and making and destroying input contexts
// take turns under this lock. Only Xlib calls and the error handling's lock run under it.
std::mutex& setUpLock()
{
    static std::mutex lock;
    return lock;
}

// -- errors -------------------------------------------------------------------------------------
// One handler for the process, installed with the first connection: errors on our connections
// are counted (or trapped around a call that may fail), others go to the previous handler.

struct ErrorHandling {
    std::mutex mutex;
    std::set<Display*> ours;
    XErrorHandler previous = nullptr;
    XIOErrorHandler previousIO = nullptr;
    bool installed = false;
};
ErrorHandling& errors()
{
    static ErrorHandling instance;
    return instance;
}
std::atomic<uint64_t> g_errorCount{0};
thread_local bool t_trapping = false;
thread_local int t_trapped = 0;

int onXError(Display* display, XErrorEvent* event)
{
    bool ours = false;
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(errors().mutex);
        ours = errors().ours.count(display) != 0;
        previous = errors().previous;
    }
    if (!ours)
        return previous ? previous(display, event) : 0;
    if (t_trapping) {
        t_trapped = event->error_code;
        return 0;
    }
    g_errorCount.fetch_add(1, std::memory_order_relaxed);
    char text[128] = {};
    xlib().XGetErrorText(display, event->error_code, text, sizeof text);
    std::string line = "X error on the editor's connection: ";
    line += text;
    line += " (request " + std::to_string(event->request_code) + "." + std::to_string(event->minor_code) + ")";
    writeDebugLine(line);
    return 0;
}

// A broken connection: for ours, return (the connection's exit handler marks it lost); for the
// others, what the process had before (Xlib's default ends the process).
int onXIOError(Display* display)
{
    bool ours = false;
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(errors().mutex);
        ours = errors().ours.count(display) != 0;
        previous = errors().previousIO;
    }
    if (ours)
        return 0;
    if (previous != nullptr)
        return previous(display);
    std::abort();  // no handler before ours: Xlib would have ended the process here too
}

std::atomic<uint64_t> g_nextHandle{kHandleBase};
std::atomic<bool> g_sharedMemoryAllowed{true};
std::atomic<unsigned long> g_sharedMemorySegments{0};
std::atomic<size_t> g_windowCount{0};
std::atomic<uint64_t> g_closedRequests{0};
std::atomic<uint64_t> g_roundTrips{0};

struct XRecord {
    WindowHandle handle = 0;
    Window xid = 0;
    WindowKind kind = WindowKind::Child;
    uint32_t style = 0;
    Window parentX = 0;  // children: the X parent
    Rect bounds;         // parent-relative (children) or screen (others); the client size
    int32_t originX = 0, originY = 0;  // screen position of the client area
    bool originValid = false;
    bool shown = false;
    bool trackLeave = false;
    bool keysSelected = false;
    unsigned long configureSerial = 0;  // our latest configure request
    uintptr_t userData = 0;
    std::shared_ptr<WindowProc> proc;
    LifeLock life;  // taken by every call of the procedure (LifeLock.h); null: none
    UpdateState update;
    XIC inputContext = nullptr;
};

// A message read from the server, waiting for delivery within one pump.
struct Pending {
    WindowHandle window;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
    unsigned int modifiers;
    uint32_t virtualKey;
    bool keyDown;
    x11::KeyText text;
    XKeyEvent key;  // key messages: the event, to hand on to the host when not taken
};

void forgetOwners(const std::map<WindowHandle, XRecord>& windows);

class Connection {
public:
    // Held for every use of the display and of everything below (see Held).
    std::recursive_mutex mutex;
    // Window procedures running now, with the thread that runs each; `settled` is told when
    // one returns.
    std::vector<std::pair<WindowHandle, std::thread::id>> delivering;
    std::condition_variable_any settled;

    Display* display = nullptr;  // null once closed
    bool lost = false;  // the server dropped the connection
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;
    Atom atoms[kAtomCount] = {};
    Window helper = 0;
    GC gc = nullptr;
    XIM inputMethod = nullptr;
    Cursor blankCursor = 0;
    bool pointerHidden = false;
    int shmEventBase = -1;
    int randrEventBase = -1;

    std::map<WindowHandle, XRecord> windows;
    std::map<Window, WindowHandle> byXid;
    std::set<Window> watched;  // ancestors of our children
    std::map<Window, Rect> hostRects;  // screen rectangles of watched host windows

    x11::TranslationState translation;
    bool keys[256] = {};     // as of the message being delivered
    bool keysNow[256] = {};  // as of the last event read
    x11::KeyText keyText;    // of the key message being delivered
    bool inKeyMessage = false;
    uint32_t composeKey = 0;  // virtual key of the last press the input method took

    WindowHandle capture = 0;
    uint64_t focus = 0;
    // Our latest request for the input focus: the focus changes the server reported before it
    // describe a state that request has replaced.
    unsigned long focusSerial = 0;
    Window keyReturn = 0;  // the host's window that held the focus before ours took it
    bool pointerKnown = false;
    int32_t pointerX = 0, pointerY = 0;

    std::vector<MonitorInfo> monitors;
    bool monitorsValid = false;

    std::string clipboardText;
    bool ownsClipboard = false;

    // The focus left the host's window or ours for a window outside them (seen in this pump);
    // a focus arriving at one of them in the same pump cancels it.
    bool focusLeftApplication = false;
    // Messages of windows whose life another thread held at the last pump, for the next.
    std::vector<Pending> kept;

    // SHM pool.
    bool shm = false;
    XShmSegmentInfo shmInfo{};
    XImage* shmImage = nullptr;
    XImage* plainImage = nullptr;  // header only: its data points at a caller's tile while used
    int shelfY = 0, shelfHeight = 0, shelfX = 0;
    unsigned long lastPutSerial = 0;
    unsigned long completedSerial = 0;
    bool poolUsed = false;

    ~Connection() { close(); }

    bool open()
    {
        const X11Library* library = loadX11Library();
        std::lock_guard<std::mutex> setUp(setUpLock());
        display = library != nullptr ? library->XOpenDisplay(nullptr) : nullptr;
        if (display == nullptr)
            return false;
        {
            std::lock_guard<std::mutex> hold(errors().mutex);
            if (!errors().installed) {
                // The handler stays installed for the process: the code that holds it must
                // stay loaded too, also after a host unloads the plug-in.
                pinLibraryOf(reinterpret_cast<const void*>(&onXError));
                errors().previous = xlib().XSetErrorHandler(onXError);
                errors().previousIO = xlib().XSetIOErrorHandler(onXIOError);
                errors().installed = true;
            }
            errors().ours.insert(display);
        }
        // A broken connection must not end the host's process (Xlib's default): it is marked
        // lost, every later call on it returns at once, and the next call of ours drops it.
        xlib().XSetIOErrorExitHandler(display, onConnectionLost, this);
        screen = DefaultScreen(display);
        root = RootWindow(display, screen);
        visual = DefaultVisual(display, screen);
        depth = DefaultDepth(display, screen);
        colormap = DefaultColormap(display, screen);
        roundTrip();
        xlib().XInternAtoms(display, const_cast<char**>(kAtomNames), kAtomCount, False, atoms);
        translation.wmProtocols = atoms[kWmProtocols];
        translation.wmDeleteWindow = atoms[kWmDeleteWindow];
        helper = xlib().XCreateWindow(display, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
        xlib().XSelectInput(display, helper, PropertyChangeMask);
        // Auto-repeat as repeated presses without releases in between.
        Bool supported = False;
        roundTrip();
        xlib().XkbSetDetectableAutoRepeat(display, True, &supported);
        openInputMethod();
        int major = 0, minor = 0, event = 0, error = 0;
        if (xlib().XRRQueryExtension(display, &event, &error)) {
            randrEventBase = event;
            xlib().XRRSelectInput(display, root, RRScreenChangeNotifyMask);
        }
        xlib().XSelectInput(display, root, PropertyChangeMask);  // _NET_WORKAREA changes
        Bool pixmaps = False;
        roundTrip();
        shm = g_sharedMemoryAllowed.load(std::memory_order_relaxed) &&
              xlib().XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
        if (shm)
            shmEventBase = xlib().XShmGetEventBase(display);
        return true;
    }

    static void onConnectionLost(Display*, void* connection)
    {
        static_cast<Connection*>(connection)->lost = true;
        writeDebugLine("The editor's X connection was lost; its windows are gone");
    }

    void close()
    {
        if (display == nullptr)
            return;
        if (!lost) {
            {
                std::lock_guard<std::mutex> setUp(setUpLock());
                for (auto& [handle, record] : windows)
                    if (record.inputContext)
                        xlib().XDestroyIC(record.inputContext);
                if (inputMethod)
                    xlib().XCloseIM(inputMethod);
            }
            if (shmImage != nullptr)
                xlib().XShmDetach(display, &shmInfo);
            if (blankCursor)
                xlib().XFreeCursor(display, blankCursor);
            xlib().XDestroyWindow(display, helper);
            xlib().XSync(display, False);
            roundTrip();
            g_closedRequests.fetch_add(xlib().XNextRequest(display) - 1, std::memory_order_relaxed);
        }
        // A lost connection sends nothing more; what the client side holds is freed either way.
        if (gc)
            xlib().XFreeGC(display, gc);
        if (shmImage != nullptr) {
            XDestroyImage(shmImage);
            shmdt(shmInfo.shmaddr);
        }
        if (plainImage != nullptr)
            XDestroyImage(plainImage);  // its data pointer is null
        {
            std::lock_guard<std::mutex> hold(errors().mutex);
            errors().ours.erase(display);
        }
        xlib().XCloseDisplay(display);
        display = nullptr;
        g_windowCount.fetch_sub(windows.size(), std::memory_order_relaxed);
        forgetOwners(windows);
        windows.clear();
        byXid.clear();
    }

    // Open and answering: a closed or lost connection takes no more calls.
    bool usable() const { return display != nullptr && !lost; }

    // A procedure of one of `handles` runs on another thread than `self`.
    bool deliveringTo(const std::vector<WindowHandle>& handles, std::thread::id self) const
    {
        return std::any_of(delivering.begin(), delivering.end(), [&](const auto& d) {
            return d.second != self && std::find(handles.begin(), handles.end(), d.first) != handles.end();
        });
    }

    static void roundTrip() { g_roundTrips.fetch_add(1, std::memory_order_relaxed); }

    // Runs `call` with errors trapped; returns the X error code (0: none).
    template <class Call>
    int trapped(Call call)
    {
        xlib().XSync(display, False);
        roundTrip();
        t_trapping = true;
        t_trapped = 0;
        call();
        xlib().XSync(display, False);
        roundTrip();
        t_trapping = false;
        return t_trapped;
    }

    // Gives the X input focus to a window (an unviewable one refuses it: that error is expected).
    void setInputFocus(Window xid)
    {
        trapped([&] {
            focusSerial = NextRequest(display);
            xlib().XSetInputFocus(display, xid, RevertToParent, CurrentTime);
        });
    }

    void openInputMethod()
    {
        // The input method follows the process's locale for its character set; composing
        // needs a UTF-8 capable one, which hosts normally set.
        if (!xlib().XSupportsLocale())
            return;
        xlib().XSetLocaleModifiers("");
        inputMethod = xlib().XOpenIM(display, nullptr, nullptr, nullptr);
    }

    XRecord* find(WindowHandle handle)
    {
        auto it = windows.find(handle);
        return it == windows.end() ? nullptr : &it->second;
    }
    XRecord* findX(Window xid)
    {
        auto it = byXid.find(xid);
        return it == byXid.end() ? nullptr : find(it->second);
    }

    // -- geometry ----------------------------------------------------------------------------

    bool screenOrigin(XRecord& r, int32_t& x, int32_t& y)
    {
        if (!r.originValid) {
            Window child = 0;
            int ox = 0, oy = 0;
            roundTrip();
            if (!xlib().XTranslateCoordinates(display, r.xid, root, 0, 0, &ox, &oy, &child))
                return false;
            r.originX = ox;
            r.originY = oy;
            r.originValid = true;
        }
        x = r.originX;
        y = r.originY;
        return true;
    }

    void staleOrigins()
    {
        for (auto& [handle, record] : windows)
            if (record.kind == WindowKind::Child)
                record.originValid = false;
        hostRects.clear();
    }

    // The parent of a window (one round trip); 0 when the window is gone.
    Window parentOf(Window window)
    {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        roundTrip();
        if (!xlib().XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            xlib().XFree(children);
        return parent;
    }

    // Watches the ancestors of a host window up to the root, so that moving them is seen.
    // The highest one (a child of the root) also reports the focus leaving the host's window
    // for another application's.
    void watchAncestors(Window window)
    {
        for (Window w = window; w != 0 && w != root;) {
            const Window parent = parentOf(w);
            // Our own windows (a host made of our layer) keep their own event masks.
            if (byXid.count(w) == 0 && watched.insert(w).second)
                xlib().XSelectInput(display, w, StructureNotifyMask | (parent == root ? FocusChangeMask : 0));
            w = parent;
        }
    }

    // The host's top-level window above `window`: the highest ancestor with WM_STATE, else the
    // one just below the root.
    Window topLevelOf(Window window)
    {
        Window best = 0, below = window;
        for (Window w = window; w != 0 && w != root;) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            roundTrip();
            if (xlib().XGetWindowProperty(display, w, atoms[kWmState], 0, 0, False, AnyPropertyType, &type, &format,
                                   &items, &after, &data) == Success &&
                type != 0)
                best = w;
            if (data)
                xlib().XFree(data);
            below = w;
            w = parentOf(w);
        }
        return best ? best : below;
    }

    void readMonitors()
    {
        monitors.clear();
        int count = 0;
        roundTrip();
        XRRMonitorInfo* list = randrEventBase >= 0 ? xlib().XRRGetMonitors(display, root, True, &count) : nullptr;
        for (int i = 0; i < count; ++i) {
            MonitorInfo m;
            m.monitor = Rect{list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height};
            m.workArea = m.monitor;
            m.primary = list[i].primary != 0;
            monitors.push_back(m);
        }
        if (list)
            xlib().XRRFreeMonitors(list);
        if (monitors.empty()) {
            MonitorInfo m;
            m.monitor = Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
            m.workArea = m.monitor;
            m.primary = true;
            monitors.push_back(m);
        }
        if (std::none_of(monitors.begin(), monitors.end(), [](const MonitorInfo& m) { return m.primary; }))
            monitors.front().primary = true;
        // The desktop's work area (first desktop), cut to each monitor.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        roundTrip();
        if (xlib().XGetWindowProperty(display, root, atoms[kNetWorkarea], 0, 4, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && items >= 4) {
            const auto* v = reinterpret_cast<const long*>(data);
            const Rect area{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                            static_cast<int32_t>(v[0] + v[2]), static_cast<int32_t>(v[1] + v[3])};
            for (MonitorInfo& m : monitors) {
                const Rect cut = intersectRects(m.monitor, area);
                if (!cut.empty())
                    m.workArea = cut;
            }
        }
        if (data)
            xlib().XFree(data);
        monitorsValid = true;
    }

    // -- painting ----------------------------------------------------------------------------

    bool poolFree() const { return completedSerial >= lastPutSerial; }

    void ensureGc(Window xid)
    {
        if (gc == nullptr) {
            gc = xlib().XCreateGC(display, xid, 0, nullptr);
            xlib().XSetGraphicsExposures(display, gc, False);
        }
    }

    void createPool()
    {
        if (!shm || shmImage != nullptr)
            return;
        shmImage = xlib().XShmCreateImage(display, visual, static_cast<unsigned int>(depth), ZPixmap, nullptr, &shmInfo,
                                   kPoolWidth, kPoolHeight);
        if (shmImage == nullptr) {
            shm = false;
            return;
        }
        const size_t bytes = static_cast<size_t>(shmImage->bytes_per_line) * kPoolHeight;
        shmInfo.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* address = shmInfo.shmid >= 0 ? shmat(shmInfo.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (address == reinterpret_cast<void*>(-1)) {
            if (shmInfo.shmid >= 0)
                shmctl(shmInfo.shmid, IPC_RMID, nullptr);
            XDestroyImage(shmImage);
            shmImage = nullptr;
            shm = false;
            return;
        }
        shmInfo.shmaddr = shmImage->data = static_cast<char*>(address);
        g_sharedMemorySegments.fetch_add(1, std::memory_order_relaxed);
        shmInfo.readOnly = False;
        // A server on another machine cannot attach: then plain XPutImage it is.
        const int error = trapped([&] { xlib().XShmAttach(display, &shmInfo); });
        shmctl(shmInfo.shmid, IPC_RMID, nullptr);  // freed once both sides detach
        if (error != 0) {
            XDestroyImage(shmImage);
            shmdt(address);
            shmImage = nullptr;
            shm = false;
        }
    }

    // A place of w x h in the pool (w, h at most the pool's size); false when it is full.
    bool placeInPool(int w, int h, int& x, int& y)
    {
        if (shelfX + w > kPoolWidth) {
            shelfY += shelfHeight;
            shelfX = 0;
            shelfHeight = 0;
        }
        if (shelfY + h > kPoolHeight)
            return false;
        x = shelfX;
        y = shelfY;
        shelfX += w;
        shelfHeight = std::max(shelfHeight, h);
        return true;
    }

    void resetPool()
    {
        shelfX = shelfY = shelfHeight = 0;
    }

    void putPixels(Window xid, const uint32_t* pixels, size_t stride, int w, int h, int dx, int dy)
    {
        createPool();
        if (shm) {
            for (int y0 = 0; y0 < h; y0 += kPoolHeight) {
                for (int x0 = 0; x0 < w; x0 += kPoolWidth) {
                    const int cw = std::min(kPoolWidth, w - x0), ch = std::min(kPoolHeight, h - y0);
                    int px = 0, py = 0;
                    if (!placeInPool(cw, ch, px, py)) {
                        if (!poolFree()) {
                            xlib().XSync(display, False);  // the server has read every earlier put
                            roundTrip();
                            completedSerial = lastPutSerial;
                        }
                        resetPool();
                        placeInPool(cw, ch, px, py);
                    }
                    for (int row = 0; row < ch; ++row)
                        std::memcpy(shmImage->data + static_cast<size_t>(py + row) * static_cast<size_t>(shmImage->bytes_per_line) + static_cast<size_t>(px) * 4,
                                    reinterpret_cast<const char*>(pixels) + static_cast<size_t>(y0 + row) * stride + static_cast<size_t>(x0) * 4,
                                    static_cast<size_t>(cw) * 4);
                    lastPutSerial = NextRequest(display);
                    xlib().XShmPutImage(display, xid, gc, shmImage, px, py, dx + x0, dy + y0, static_cast<unsigned int>(cw),
                                 static_cast<unsigned int>(ch), True);
                }
            }
            return;
        }
        // Plain requests: one image header, pointed at the caller's pixels for each tile (Xlib
        // copies them into the request at once), so that a steady paint allocates nothing.
        if (plainImage == nullptr) {
            plainImage = xlib().XCreateImage(display, visual, static_cast<unsigned int>(depth), ZPixmap, 0, nullptr, 1, 1,
                                      32, 4);
            if (plainImage == nullptr)
                return;
        }
        plainImage->width = w;
        plainImage->height = h;
        plainImage->bytes_per_line = static_cast<int>(stride);
        plainImage->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
        xlib().XPutImage(display, xid, gc, plainImage, 0, 0, dx, dy, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
        plainImage->data = nullptr;
    }

    // -- clipboard ---------------------------------------------------------------------------

    void serveSelection(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == atoms[kClipboard] && ownsClipboard) {
            if (request.target == atoms[kTargets]) {
                const Atom targets[] = {atoms[kTargets], atoms[kUtf8String], XA_STRING, atoms[kText]};
                xlib().XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(targets), 4);
                reply.property = property;
            } else if (request.target == atoms[kUtf8String] || request.target == XA_STRING ||
                       request.target == atoms[kText]) {
                const Atom type = request.target == XA_STRING ? XA_STRING : atoms[kUtf8String];
                xlib().XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(clipboardText.data()),
                                static_cast<int>(clipboardText.size()));
                reply.property = property;
            }
        }
        xlib().XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    }

    bool readClipboard(std::string& text)
    {
        if (ownsClipboard) {
            text = clipboardText;
            return true;
        }
        xlib().XConvertSelection(display, atoms[kClipboard], atoms[kUtf8String], atoms[kQelSelection], helper, CurrentTime);
        xlib().XFlush(display);
        const uint64_t start = monotonicMs();
        XEvent event;
        for (;;) {
            if (xlib().XCheckTypedWindowEvent(display, helper, SelectionNotify, &event))
                break;
            if (monotonicMs() - start >= kClipboardWaitMs)
                return true;  // nobody answered: no text
            sleepMs(2);
        }
        roundTrip();
        text.clear();
        if (event.xselection.property == None)
            return true;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        roundTrip();
        if (xlib().XGetWindowProperty(display, helper, atoms[kQelSelection], 0, 1 << 24, True, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            format == 8 && (type == atoms[kUtf8String] || type == XA_STRING) && data)
            text.assign(reinterpret_cast<const char*>(data), items);
        if (data)
            xlib().XFree(data);
        return true;
    }
};

// A connection locked for one call: empty when there is none, or it was closed or lost. The
// lock is let go around a window procedure (unlock, relock); the connection stays alive while
// held, and may have been closed meanwhile (usable()).
class Held {
public:
    Held() = default;
    explicit Held(std::shared_ptr<Connection> connection) : m_connection(std::move(connection))
    {
        if (m_connection == nullptr)
            return;
        m_lock = std::unique_lock<std::recursive_mutex>(m_connection->mutex);
        if (!m_connection->usable())
            reset();
    }
    Held(Held&&) = default;
    Held& operator=(Held&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_connection = std::move(other.m_connection);
            m_lock = std::move(other.m_lock);
        }
        return *this;
    }
    ~Held() = default;  // the lock goes before the connection (members in reverse order)

    explicit operator bool() const { return m_connection != nullptr; }
    Connection* operator->() const { return m_connection.get(); }
    Connection& operator*() const { return *m_connection; }
    const std::shared_ptr<Connection>& shared() const { return m_connection; }
    std::unique_lock<std::recursive_mutex>& lock() { return m_lock; }
    void unlock() { m_lock.unlock(); }
    void relock() { m_lock.lock(); }
    void reset()
    {
        if (m_lock.owns_lock())
            m_lock.unlock();
        m_lock = {};
        m_connection.reset();
    }

private:
    std::shared_ptr<Connection> m_connection;
    std::unique_lock<std::recursive_mutex> m_lock;  // released before the connection
};

// Which connection owns each of our windows, for calls from any thread. Its lock is never held
// while a connection's lock is taken (a connection's lock may be held while it is taken).
struct Owners {
    std::mutex mutex;
    std::unordered_map<WindowHandle, std::weak_ptr<Connection>> byHandle;
};
Owners& owners()
{
    static Owners* const instance = new Owners;  // also for connections closed at thread exit
    return *instance;
}

void addOwner(WindowHandle window, const std::shared_ptr<Connection>& connection)
{
    std::lock_guard<std::mutex> hold(owners().mutex);
    owners().byHandle[window] = connection;
}

void forgetOwner(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(owners().mutex);
    owners().byHandle.erase(window);
}

void forgetOwners(const std::map<WindowHandle, XRecord>& windows)
{
    std::lock_guard<std::mutex> hold(owners().mutex);
    for (const auto& entry : windows)
        owners().byHandle.erase(entry.first);
}

// The connection of one of our windows, locked; empty when the window is gone.
Held ownerOf(WindowHandle window)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> hold(owners().mutex);
        auto it = owners().byHandle.find(window);
        if (it == owners().byHandle.end())
            return {};
        connection = it->second.lock();
    }
    return Held(std::move(connection));
}

// One of our windows and its record under its connection's lock; false when it is gone.
struct OwnedWindow {
    Held connection;
    XRecord* record = nullptr;
    explicit operator bool() const { return record != nullptr; }
};

OwnedWindow owned(WindowHandle window)
{
    OwnedWindow found;
    found.connection = ownerOf(window);
    found.record = found.connection ? found.connection->find(window) : nullptr;
    return found;
}

// The life a window belongs to; null when it belongs to none or is gone. Taken with the
// connection's lock let go: a life's lock is taken before a connection's, never after.
LifeLock lifeOf(WindowHandle window)
{
    const OwnedWindow w = owned(window);
    return w ? w.record->life : nullptr;
}

// The X window id of a parent given as one of our handles (of any thread) or a host's window;
// 0 when ours is gone.
Window parentXid(uint64_t window)
{
    if (window < kHandleBase)
        return static_cast<Window>(window);
    const OwnedWindow parent = owned(window);
    return parent ? parent.record->xid : 0;
}

// A window procedure running, from construction to destruction: listed on its connection
// with the lock let go; the destructor takes the lock back, unlists it and wakes destroyWindow
// calls waiting for it.
class Delivery {
public:
    Delivery(Held& connection, WindowHandle window)
        : m_connection(connection), m_entry(window, std::this_thread::get_id())
    {
        m_connection->delivering.push_back(m_entry);
        m_connection.unlock();
    }
    ~Delivery()
    {
        m_connection.relock();
        auto& list = m_connection->delivering;
        if (auto it = std::find(list.begin(), list.end(), m_entry); it != list.end())
            list.erase(it);
        m_connection->settled.notify_all();
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    Held& m_connection;
    const std::pair<WindowHandle, std::thread::id> m_entry;
};

thread_local std::shared_ptr<Connection> t_connection;

// The lists of the outermost pump of each thread (PumpScope).
thread_local int t_pumpDepth = 0;
thread_local std::vector<Pending> t_pending;
thread_local std::vector<WindowHandle> t_paints;

// The calling thread's connection, locked; empty when it has none. One that was lost, or
// closed by another thread with its last window, is dropped first.
Held current()
{
    while (t_connection) {
        Held held(t_connection);
        if (held)
            return held;
        t_connection.reset();
    }
    return {};
}

// The calling thread's connection, opened when missing; empty without a server.
Held connect()
{
    if (Held held = current())
        return held;
    auto connection = std::make_shared<Connection>();
    if (!connection->open())
        return {};
    t_connection = connection;
    return Held(std::move(connection));
}

// Closes a connection that has no window left. The calling thread's own is dropped as well;
// another thread's is dropped by that thread's next call.
void closeWhenIdle(Held& c)
{
    if (!c || !c->windows.empty())
        return;
    const bool own = c.shared() == t_connection;
    c->close();
    c.reset();
    if (own)
        t_connection.reset();
}

class X11WindowSystem final : public WindowSystem {
public:
    int createWindow(const WindowCreate& create, WindowHandle& window) override
    {
        if ((create.kind == WindowKind::Child && create.parent == 0) || !create.proc ||
            create.bounds.width() < 0 || create.bounds.height() < 0)
            return EINVAL;
        // Asked before this thread's connection is locked: a parent of ours may be another's.
        const Window parentGiven = create.parent != 0 ? parentXid(create.parent) : 0;
        Held c = connect();
        if (!c)
            return ENXIO;
        if (c->depth != 24 && c->depth != 32)
            return ENOTSUP;
        const Window parentX = create.kind == WindowKind::Child ? parentGiven : c->root;
        if (parentX == 0)
            return EBADF;
        if (create.kind == WindowKind::Child && c->findX(parentX) == nullptr) {
            // A host's window: it must exist; moves of it and its ancestors are watched.
            XWindowAttributes attributes;
            if (c->trapped([&] { xlib().XGetWindowAttributes(c->display, parentX, &attributes); }) != 0) {
                closeWhenIdle(c);
                return EBADF;
            }
            c->watchAncestors(parentX);
        }

        XSetWindowAttributes attributes{};
        attributes.colormap = c->colormap;
        attributes.border_pixel = 0;
        attributes.background_pixmap = None;
        attributes.bit_gravity = ForgetGravity;
        attributes.event_mask = kBaseEventMask;
        attributes.override_redirect = create.kind == WindowKind::Popup ? True : False;
        attributes.cursor = c->pointerHidden ? blankCursor(*c) : None;
        const unsigned long mask = CWColormap | CWBorderPixel | CWBackPixmap | CWBitGravity | CWEventMask |
                                   CWOverrideRedirect | (c->pointerHidden ? CWCursor : 0);
        const Rect& b = create.bounds;
        const Window xid = xlib().XCreateWindow(c->display, parentX, b.left, b.top, static_cast<unsigned int>(std::max(1, b.width())),
                                         static_cast<unsigned int>(std::max(1, b.height())), 0, c->depth, InputOutput,
                                         c->visual, mask, &attributes);
        if (xid == 0)
            return ENOMEM;
        c->ensureGc(xid);
        decorate(*c, xid, create, parentGiven);

        XRecord record;
        record.handle = g_nextHandle.fetch_add(1, std::memory_order_relaxed);
        record.xid = xid;
        record.kind = create.kind;
        record.style = create.style;
        record.parentX = parentX;
        record.bounds = b;
        record.proc = std::make_shared<WindowProc>(create.proc);
        record.life = currentLife();
        if (create.kind != WindowKind::Child) {
            record.originX = b.left;
            record.originY = b.top;
            record.originValid = true;
        }
        if (c->inputMethod) {
            std::lock_guard<std::mutex> hold(setUpLock());
            record.inputContext = xlib().XCreateIC(c->inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                            XNClientWindow, xid, XNFocusWindow, xid, nullptr);
        }
        window = record.handle;
        c->byXid[xid] = record.handle;
        c->windows.emplace(record.handle, std::move(record));
        addOwner(window, c.shared());
        g_windowCount.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    // Any thread: the window goes on its own connection. Its procedure (and its children's)
    // gets no message from now on; one running on another thread has returned when this does.
    int destroyWindow(WindowHandle window) override
    {
        OwnedWindow w = owned(window);
        if (!w)
            return EBADF;
        Held& c = w.connection;
        const Window xid = w.record->xid;
        std::vector<WindowHandle> gone;
        forget(*c, window, &gone);
        xlib().XDestroyWindow(c->display, xid);  // the server destroys our X children with it
        xlib().XFlush(c->display);
        const std::thread::id self = std::this_thread::get_id();
        c->settled.wait(c.lock(), [&] { return !c->deliveringTo(gone, self); });
        closeWhenIdle(c);
        return 0;
    }

    bool windowExists(WindowHandle window) override { return static_cast<bool>(owned(window)); }

    size_t windowCount() override { return g_windowCount.load(std::memory_order_relaxed); }

    void setUserData(WindowHandle window, uintptr_t data) override
    {
        if (OwnedWindow w = owned(window))
            w.record->userData = data;
    }

    uintptr_t userData(WindowHandle window) override
    {
        const OwnedWindow w = owned(window);
        return w ? w.record->userData : 0;
    }

    int showWindow(WindowHandle window, bool show, bool activate) override
    {
        OwnedWindow w = owned(window);
        if (!w)
            return EBADF;
        Held& c = w.connection;
        XRecord* r = w.record;
        r->shown = show;
        if (!show) {
            xlib().XUnmapWindow(c->display, r->xid);
        } else if (r->kind == WindowKind::Child) {
            xlib().XMapWindow(c->display, r->xid);
        } else {
            xlib().XMapRaised(c->display, r->xid);
            if (activate && r->kind == WindowKind::Tool) {
                // Ask the window manager (if any) to activate it; kMsgActivate follows FocusIn.
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = r->xid;
                event.xclient.message_type = c->atoms[kNetActiveWindow];
                event.xclient.format = 32;
                event.xclient.data.l[0] = 2;  // from a pager/user action: no focus stealing rules
                event.xclient.data.l[1] = CurrentTime;
                xlib().XSendEvent(c->display, c->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            }
        }
        if (show && c->focus == window) {
            // It was given the focus while hidden: it takes the keyboard now (when the server
            // has made it viewable; a window manager may still be on its way).
            c->setInputFocus(r->xid);
        }
        xlib().XFlush(c->display);
        return 0;
    }

    int setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags) override
    {
        OwnedWindow w = owned(window);
        if (!w)
            return EBADF;
        Held& c = w.connection;
        XRecord* r = w.record;
        Rect bounds = r->bounds;
        if ((flags & kPosNoMove) == 0) {
            if (r->originValid) {
                r->originX += x - bounds.left;
                r->originY += y - bounds.top;
            }
            bounds = Rect{x, y, x + bounds.width(), y + bounds.height()};
        }
        if ((flags & kPosNoSize) == 0) {
            bounds.right = bounds.left + std::max(0, width);
            bounds.bottom = bounds.top + std::max(0, height);
        }
        const bool resized = bounds.width() != r->bounds.width() || bounds.height() != r->bounds.height();
        r->bounds = bounds;
        XWindowChanges changes{};
        changes.x = bounds.left;
        changes.y = bounds.top;
        changes.width = std::max(1, bounds.width());
        changes.height = std::max(1, bounds.height());
        changes.stack_mode = Above;
        unsigned int mask = 0;
        if ((flags & kPosNoMove) == 0)
            mask |= CWX | CWY;
        if ((flags & kPosNoSize) == 0)
            mask |= CWWidth | CWHeight;
        if ((flags & kPosNoZOrder) == 0)
            mask |= CWStackMode;
        if (r->kind == WindowKind::Tool && (mask & (CWX | CWY)) != 0) {
            XSizeHints hints{};
            hints.flags = USPosition | PPosition;
            hints.x = bounds.left;
            hints.y = bounds.top;
            xlib().XSetWMNormalHints(c->display, r->xid, &hints);
        }
        if (mask != 0) {
            r->configureSerial = NextRequest(c->display);
            xlib().XConfigureWindow(c->display, r->xid, mask, &changes);
        }
        if (resized)
            r->update.invalidate(nullptr, bounds.width(), bounds.height());
        xlib().XFlush(c->display);
        return 0;
    }

    int getWindowRect(uint64_t window, Rect& rect) override
    {
        if (window >= kHandleBase) {
            OwnedWindow w = owned(window);
            if (!w)
                return EBADF;
            int32_t x = 0, y = 0;
            if (!w.connection->screenOrigin(*w.record, x, y))
                return EIO;
            rect = Rect{x, y, x + w.record->bounds.width(), y + w.record->bounds.height()};
            return 0;
        }
        // A host's window, through this thread's connection.
        Held c = connect();
        if (!c)
            return ENXIO;
        if (window == 0)
            return EBADF;
        const Window xid = static_cast<Window>(window);
        if (auto it = c->hostRects.find(xid); it != c->hostRects.end()) {
            rect = it->second;
            return 0;
        }
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        Window child = 0;
        const int error = c->trapped([&] {
            xlib().XGetWindowAttributes(c->display, xid, &attributes);
            xlib().XTranslateCoordinates(c->display, xid, c->root, 0, 0, &x, &y, &child);
        });
        if (error != 0) {
            closeWhenIdle(c);
            return EBADF;
        }
        rect = Rect{x, y, x + attributes.width, y + attributes.height};
        if (c->watched.count(xid))
            c->hostRects[xid] = rect;
        return 0;
    }

    bool monitorFromRect(const Rect& rect, MonitorInfo& info) override
    {
        Held c = connect();
        if (!c)
            return false;
        if (!c->monitorsValid)
            c->readMonitors();
        return nearestMonitor(c->monitors, rect, info);
    }

    int setTitle(WindowHandle window, const std::string& title) override
    {
        OwnedWindow w = owned(window);
        if (!w)
            return EBADF;
        Held& c = w.connection;
        XRecord* r = w.record;
        const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
        const int length = static_cast<int>(title.size());
        xlib().XChangeProperty(c->display, r->xid, XA_WM_NAME, c->atoms[kUtf8String], 8, PropModeReplace, bytes, length);
        xlib().XChangeProperty(c->display, r->xid, c->atoms[kNetWmName], c->atoms[kUtf8String], 8, PropModeReplace, bytes,
                        length);
        xlib().XFlush(c->display);
        return 0;
    }

    bool desktopRect(Rect& rect) override
    {
        Held c = connect();
        if (!c)
            return false;
        rect = Rect{0, 0, DisplayWidth(c->display, c->screen), DisplayHeight(c->display, c->screen)};
        return true;
    }

    void invalidateRect(WindowHandle window, const Rect* rect) override
    {
        if (OwnedWindow w = owned(window))
            w.record->update.invalidate(rect, w.record->bounds.width(), w.record->bounds.height());
    }

    bool getUpdateRect(WindowHandle window, Rect& rect) override
    {
        const OwnedWindow w = owned(window);
        if (!w || w.record->update.pending.empty())
            return false;
        rect = w.record->update.pending;
        return true;
    }

    PaintContext beginPaint(WindowHandle window) override
    {
        OwnedWindow w = owned(window);
        if (!w)
            return {};
        if (w.connection->poolFree())
            w.connection->resetPool();
        return w.record->update.begin(window);
    }

    void endPaint(PaintContext& context) override
    {
        if (OwnedWindow w = owned(context.window)) {
            w.record->update.painting = false;
            xlib().XFlush(w.connection->display);
        }
    }

    void blit(PaintContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
              const uint32_t* pixels, size_t stride) override
    {
        OwnedWindow w = owned(context.window);
        if (!w)
            return;
        Held& c = w.connection;
        XRecord* r = w.record;
        const Rect part = clippedBlit(context, x, y, width, height, r->bounds.width(), r->bounds.height());
        if (part.empty())
            return;
        const int32_t sourceX = part.left - (x + context.originX);
        const int32_t sourceY = part.top - (y + context.originY);
        const auto* first = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                              static_cast<size_t>(sourceY) * stride) + sourceX;
        c->putPixels(r->xid, first, stride, part.width(), part.height(), part.left, part.top);
    }

    int setCapture(WindowHandle window) override
    {
        OwnedWindow w = owned(window);
        if (!w)
            return EBADF;
        Held& c = w.connection;
        XRecord* r = w.record;
        c->capture = window;
        Connection::roundTrip();
        xlib().XGrabPointer(c->display, r->xid, False,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        return 0;
    }

    void releaseCapture() override
    {
        Held c = current();
        if (!c || c->capture == 0)
            return;
        c->capture = 0;
        xlib().XUngrabPointer(c->display, CurrentTime);
        xlib().XFlush(c->display);
    }

    WindowHandle captureWindow() override
    {
        const Held c = current();
        return c ? c->capture : 0;
    }

    void trackPointerLeave(WindowHandle window) override
    {
        if (OwnedWindow w = owned(window))
            w.record->trackLeave = true;
    }

    bool getPointerPosition(int32_t& x, int32_t& y) override
    {
        Held c = connect();
        if (!c)
            return false;
        if (!c->pointerKnown) {
            Window rootReturn = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            Connection::roundTrip();
            if (!xlib().XQueryPointer(c->display, c->root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
                return false;
            x = rx;
            y = ry;
            return true;
        }
        x = c->pointerX;
        y = c->pointerY;
        return true;
    }

    bool isKeyDown(uint32_t vk) override
    {
        const Held c = current();
        return c && vk < 256 && c->keys[vk];
    }

    bool isKeyDownNow(uint32_t vk) override
    {
        const Held c = current();
        return c && vk < 256 && c->keysNow[vk];
    }

    int keyCharacters(char16_t* buffer, int capacity) override
    {
        const Held c = current();
        if (!c || !c->inKeyMessage)
            return 0;
        if (c->keyText.count < 0)
            return -1;
        const int count = std::min(capacity, c->keyText.count);
        std::copy(c->keyText.characters, c->keyText.characters + std::max(0, count), buffer);
        return std::max(0, count);
    }

    // One of our windows: on its own connection; a host's window: on this thread's.
    uint64_t setFocus(uint64_t window) override
    {
        Held c = window >= kHandleBase ? ownerOf(window) : Held();
        if (!c)
            c = connect();
        if (!c)
            return 0;
        uint64_t previous = c->focus;
        if (previous == 0) {
            // Not ours: the host's window that has it (asked once per focus change).
            Window x = 0;
            int revert = 0;
            Connection::roundTrip();
            xlib().XGetInputFocus(c->display, &x, &revert);
            if (x != None && x != PointerRoot) {
                auto it = c->byXid.find(x);
                previous = it != c->byXid.end() ? it->second : static_cast<uint64_t>(x);
            }
        }
        XRecord* target = c->find(window);
        if (target != nullptr && previous != 0 && previous < kHandleBase)
            c->keyReturn = static_cast<Window>(previous);
        if (XRecord* old = c->find(previous); old != nullptr && old != target)
            selectKeys(*c, *old, false);
        c->focus = window;
        if (target != nullptr) {
            selectKeys(*c, *target, true);
            if (target->shown)
                c->setInputFocus(target->xid);
        } else if (window != 0 && window < kHandleBase) {
            c->setInputFocus(static_cast<Window>(window));
        }
        xlib().XFlush(c->display);
        const bool tellPrevious = previous != window && c->find(previous) != nullptr;
        c.reset();
        if (tellPrevious)
            sendMessage(previous, kMsgKillFocus, window, 0);
        return previous;
    }

    uint64_t focusWindow() override
    {
        const Held c = current();
        return c ? c->focus : 0;
    }

    // Any thread. The procedure runs without the connection's lock, listed as running (for
    // destroyWindow on other threads) until it returns.
    // A window of a life that another thread holds gets nothing (0): a pump keeps its messages
    // for later instead (deliver).
    intptr_t sendMessage(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam) override
    {
        const LifeEntry entry(lifeOf(window), LifeEntry::Mode::Try);
        if (!entry.held())
            return 0;
        OwnedWindow w = owned(window);
        if (!w)
            return 0;
        const std::shared_ptr<WindowProc> proc = w.record->proc;
        const Delivery delivery(w.connection, window);
        return (*proc)(window, msg, wparam, lparam);
    }

    int pumpWindows() override
    {
        Held c = current();
        if (!c)
            return 0;
        if (c->windows.empty()) {
            closeWhenIdle(c);
            return 0;
        }
        const PumpScope scope(t_pumpDepth);
        std::vector<Pending> nestedPending;
        std::vector<WindowHandle> nestedPaints;
        std::vector<Pending>& pending = scope.outermost() ? t_pending : nestedPending;
        std::vector<WindowHandle>& paints = scope.outermost() ? t_paints : nestedPaints;
        pending.clear();
        paints.clear();
        // What the last pump kept for windows of a life held by another thread comes first.
        if (scope.outermost())
            pending.swap(c->kept);
        c->focusLeftApplication = false;
        while (xlib().XPending(c->display) > 0) {
            XEvent event;
            xlib().XNextEvent(c->display, &event);
            read(*c, event, pending);
        }
        if (c->focusLeftApplication) {
            // Another application became active: our top-level windows hear of it.
            for (auto& [handle, r] : c->windows)
                if (r.shown && r.kind != WindowKind::Child)
                    pending.push_back({handle, kMsgActivateApp, 0, 0, 0, 0, false, {}, {}});
        }
        // Procedures may destroy windows, or close the connection with the last one (here or
        // on another thread): each message is checked against what is left.
        int delivered = 0;
        std::vector<WindowHandle> busy;  // windows with a kept message: the later ones wait too
        for (Pending& p : pending) {
            if (!c->usable())
                return delivered;
            if (c->find(p.window) == nullptr)
                continue;
            if (std::find(busy.begin(), busy.end(), p.window) == busy.end() && deliver(c, p)) {
                ++delivered;
                continue;
            }
            if (!c->usable())
                return delivered;
            busy.push_back(p.window);
            c->kept.push_back(std::move(p));
        }
        if (!c->usable())
            return delivered;
        // One paint per shown window with a pending region.
        for (auto& [handle, r] : c->windows)
            if (r.shown && !r.update.pending.empty())
                paints.push_back(handle);
        for (WindowHandle handle : paints) {
            if (!c->usable())
                return delivered;
            const XRecord* r = c->find(handle);
            if (r == nullptr || r->update.pending.empty())
                continue;
            c.unlock();
            sendMessage(handle, kMsgPaint, 0, 0);
            c.relock();
            ++delivered;
        }
        if (c->usable())
            xlib().XFlush(c->display);
        return delivered;
    }

    WindowServerCounters counters() override
    {
        WindowServerCounters counters;
        counters.requests = g_closedRequests.load(std::memory_order_relaxed);
        if (const Held c = current())
            counters.requests += xlib().XNextRequest(c->display) - 1;
        counters.roundTrips = g_roundTrips.load(std::memory_order_relaxed);
        counters.errors = g_errorCount.load(std::memory_order_relaxed);
        return counters;
    }

    uint64_t nativeId(WindowHandle window) override
    {
        const OwnedWindow w = owned(window);
        return w ? w.record->xid : 0;
    }

    // One of ours through its own connection; any other window through this thread's.
    int readPixels(uint64_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override
    {
        OwnedWindow w;
        if (window >= kHandleBase) {
            w = owned(window);
            if (!w)
                return EBADF;
        } else {
            w.connection = connect();
            if (!w.connection)
                return ENXIO;
        }
        Held& c = w.connection;
        const Window xid = w ? w.record->xid : static_cast<Window>(window);
        XWindowAttributes attributes{};
        XImage* image = nullptr;
        const int error = c->trapped([&] {
            if (xlib().XGetWindowAttributes(c->display, xid, &attributes))
                image = xlib().XGetImage(c->display, xid, 0, 0, static_cast<unsigned int>(std::max(1, attributes.width)),
                                  static_cast<unsigned int>(std::max(1, attributes.height)), AllPlanes, ZPixmap);
        });
        if (error != 0 || image == nullptr) {
            if (image)
                XDestroyImage(image);
            closeWhenIdle(c);
            return EBADF;
        }
        width = image->width;
        height = image->height;
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        closeWhenIdle(c);
        return 0;
    }

    bool warpPointer(int32_t x, int32_t y) override
    {
        Held c = current();
        if (!c)
            return false;
        xlib().XWarpPointer(c->display, None, c->root, 0, 0, 0, 0, x, y);
        xlib().XFlush(c->display);
        return true;
    }

    bool showPointer(bool show) override
    {
        Held c = current();
        if (!c)
            return false;
        c->pointerHidden = !show;
        for (auto& [handle, r] : c->windows) {
            if (show)
                xlib().XUndefineCursor(c->display, r.xid);
            else
                xlib().XDefineCursor(c->display, r.xid, blankCursor(*c));
        }
        xlib().XFlush(c->display);
        return true;
    }

    bool setClipboardText(const std::string& text) override
    {
        Held c = current();
        if (!c)
            return false;
        c->clipboardText = text;
        c->ownsClipboard = true;
        xlib().XSetSelectionOwner(c->display, c->atoms[kClipboard], c->helper, CurrentTime);
        xlib().XFlush(c->display);
        return true;
    }

    bool getClipboardText(std::string& text) override
    {
        Held c = current();
        return c && c->readClipboard(text);
    }

private:
    static Cursor blankCursor(Connection& c)
    {
        if (c.blankCursor == 0) {
            static const char kEmpty[1] = {0};
            const Pixmap bitmap = xlib().XCreateBitmapFromData(c.display, c.root, kEmpty, 1, 1);
            XColor black{};
            c.blankCursor = xlib().XCreatePixmapCursor(c.display, bitmap, bitmap, &black, &black, 0, 0);
            xlib().XFreePixmap(c.display, bitmap);
        }
        return c.blankCursor;
    }

    // Window-manager properties of popups and tool windows.
    static void decorate(Connection& c, Window xid, const WindowCreate& create, Window owner)
    {
        if (create.kind == WindowKind::Child)
            return;
        const Atom type = create.kind == WindowKind::Popup ? c.atoms[kNetWmWindowTypePopupMenu]
                                                            : c.atoms[kNetWmWindowTypeUtility];
        xlib().XChangeProperty(c.display, xid, c.atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        if (create.kind != WindowKind::Tool)
            return;
        Atom protocols[] = {c.atoms[kWmDeleteWindow]};
        xlib().XSetWMProtocols(c.display, xid, protocols, 1);
        if (create.style & kStyleToolWindow) {
            const Atom skip = c.atoms[kNetWmStateSkipTaskbar];
            xlib().XChangeProperty(c.display, xid, c.atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&skip), 1);
        }
        if ((create.style & kStyleDecorated) == 0) {
            const long hints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
            xlib().XChangeProperty(c.display, xid, c.atoms[kMotifWmHints], c.atoms[kMotifWmHints], 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(hints), 5);
        }
        XSizeHints size{};
        size.flags = USPosition | PPosition;
        size.x = create.bounds.left;
        size.y = create.bounds.top;
        xlib().XSetWMNormalHints(c.display, xid, &size);
        if (owner != 0)
            xlib().XSetTransientForHint(c.display, xid, c.topLevelOf(owner));
    }

    static void selectKeys(Connection& c, XRecord& r, bool on)
    {
        if (r.keysSelected == on)
            return;
        r.keysSelected = on;
        xlib().XSelectInput(c.display, r.xid, kBaseEventMask | (on ? kKeyEventMask : 0));
        if (r.inputContext) {
            if (on)
                xlib().XSetICFocus(r.inputContext);
            else
                xlib().XUnsetICFocus(r.inputContext);
        }
    }

    // Drops a window and its X children from the records (the server destroys them together);
    // their handles are added to `gone`.
    static void forget(Connection& c, WindowHandle window, std::vector<WindowHandle>* gone = nullptr)
    {
        XRecord* r = c.find(window);
        if (r == nullptr)
            return;
        const Window xid = r->xid;
        std::vector<WindowHandle> children;
        for (const auto& [handle, record] : c.windows)
            if (record.kind == WindowKind::Child && record.parentX == xid)
                children.push_back(handle);
        for (WindowHandle child : children)
            forget(c, child, gone);
        r = c.find(window);
        if (r->inputContext) {
            std::lock_guard<std::mutex> hold(setUpLock());
            xlib().XDestroyIC(r->inputContext);
        }
        if (c.capture == window) {
            c.capture = 0;
            xlib().XUngrabPointer(c.display, CurrentTime);
        }
        if (c.focus == window)
            c.focus = 0;
        c.byXid.erase(xid);
        c.windows.erase(window);
        forgetOwner(window);
        if (gone != nullptr)
            gone->push_back(window);
        g_windowCount.fetch_sub(1, std::memory_order_relaxed);
    }

    // Key and button states after a message: modifiers from the event's mask (taken before
    // the event), buttons from a pointer message's flags (after it), then the key itself.
    static void applyKeyState(bool* keys, uint32_t msg, uint64_t wparam, unsigned int mask,
                              uint32_t virtualKey, bool keyDown)
    {
        keys[kVkShift] = (mask & ShiftMask) != 0;
        keys[kVkControl] = (mask & ControlMask) != 0;
        keys[kVkMenu] = (mask & Mod1Mask) != 0;
        const bool pointer = msg >= kMsgMouseMove && msg <= kMsgXButtonDoubleClick;
        if (pointer) {
            keys[kVkLButton] = (wparam & kFlagButtonL) != 0;
            keys[kVkMButton] = (wparam & kFlagButtonM) != 0;
            keys[kVkRButton] = (wparam & kFlagButtonR) != 0;
            keys[kVkXButton1] = (wparam & kFlagXButton1) != 0;
            keys[kVkXButton2] = (wparam & kFlagXButton2) != 0;
        } else {
            keys[kVkLButton] = (mask & Button1Mask) != 0;
            keys[kVkMButton] = (mask & Button2Mask) != 0;
            keys[kVkRButton] = (mask & Button3Mask) != 0;
        }
        if ((msg == kMsgKeyDown || msg == kMsgKeyUp) && virtualKey != 0 && virtualKey < 256)
            keys[virtualKey] = keyDown;
    }

    // One event from the server: bookkeeping now, messages into `pending`.
    void read(Connection& c, XEvent& event, std::vector<Pending>& pending)
    {
        // The key's own symbols first: the input method may rewrite an event it filters.
        KeySym plain = NoSymbol, shifted = NoSymbol;
        if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.keycode != 0) {
            plain = xlib().XLookupKeysym(&event.xkey, 0);
            shifted = xlib().XLookupKeysym(&event.xkey, (event.xkey.state & ShiftMask) ? 1 : 0);
        }
        const bool filtered = xlib().XFilterEvent(&event, None) == True;
        switch (event.type) {
        case SelectionRequest:
            c.serveSelection(event.xselectionrequest);
            return;
        case SelectionClear:
            if (event.xselectionclear.selection == c.atoms[kClipboard])
                c.ownsClipboard = false;
            return;
        case MappingNotify:
            // Another keyboard layout: the key lookups follow it.
            if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
                xlib().XRefreshKeyboardMapping(&event.xmapping);
            return;
        case PropertyNotify:
            if (event.xproperty.window == c.root && event.xproperty.atom == c.atoms[kNetWorkarea])
                c.monitorsValid = false;
            return;
        default:
            break;
        }
        if (c.randrEventBase >= 0 && event.type == c.randrEventBase + RRScreenChangeNotify) {
            xlib().XRRUpdateConfiguration(&event);
            c.monitorsValid = false;
            return;
        }
        if (c.shmEventBase >= 0 && event.type == c.shmEventBase + ShmCompletion) {
            c.completedSerial = std::max(c.completedSerial, event.xany.serial);
            return;
        }
        if (event.type == ConfigureNotify || event.type == ReparentNotify) {
            const Window w = event.type == ConfigureNotify ? event.xconfigure.window : event.xreparent.window;
            if (c.watched.count(w)) {
                c.staleOrigins();
                return;
            }
        }
        if ((event.type == FocusIn || event.type == FocusOut) && c.watched.count(event.xfocus.window)) {
            noteApplicationFocus(c, x11::translateXEvent(event, nullptr, c.translation));
            return;
        }
        XRecord* r = c.findX(event.xany.window);
        if (r == nullptr)
            return;
        if (event.type == DestroyNotify) {
            // Destroyed by the server with the host's window: the handle is dead from now on.
            if (event.xdestroywindow.window == r->xid)
                forget(c, r->handle);
            return;
        }

        x11::KeyText text;
        const x11::KeyText* key = nullptr;
        if (event.type == KeyPress || event.type == KeyRelease) {
            if (!lookUpKey(c, *r, event, filtered, plain, shifted, text))
                return;
            key = &text;
        } else if (filtered) {
            return;
        }
        const x11::Translation t = x11::translateXEvent(event, key, c.translation);
        trackPointer(c, *r, event);
        switch (t.action) {
        case x11::Action::Ignore:
            return;
        case x11::Action::Invalidate:
            r->update.invalidate(&t.rect, r->bounds.width(), r->bounds.height());
            return;
        case x11::Action::Configure:
            // A notice older than our own latest change of the window describes a state that
            // change has replaced.
            if (event.xany.serial >= r->configureSerial && configure(*r, t))
                pending.push_back({r->handle, kMsgBoundsChanged, 0, 0, 0, 0, false, {}, {}});
            if (r->kind != WindowKind::Child)
                c.staleOrigins();  // children inside it moved on the screen
            return;
        case x11::Action::Enter:
            return;
        case x11::Action::Leave:
            if (r->trackLeave) {
                r->trackLeave = false;
                pending.push_back({r->handle, kMsgMouseLeave, 0, 0, t.modifiers, 0, false, {}, {}});
            }
            return;
        case x11::Action::GotFocus:
            // Our own later focus request moved the focus on: this one is no news to anyone
            // (answered with an activation, it would move the focus back, and round again).
            if (event.xany.serial < c.focusSerial)
                return;
            noteApplicationFocus(c, t);
            if (r->kind == WindowKind::Tool)
                pending.push_back({r->handle, kMsgActivate, 1, 0, 0, 0, false, {}, {}});
            return;
        case x11::Action::LostFocus:
            if (event.xany.serial < c.focusSerial)
                return;
            noteApplicationFocus(c, t);
            if (c.focus == r->handle) {
                // Taken from outside (the user clicked elsewhere): the keys go back to whoever got it.
                c.focus = 0;
                selectKeys(c, *r, false);
                pending.push_back({r->handle, kMsgKillFocus, 0, 0, 0, 0, false, {}, {}});
            }
            if (r->kind == WindowKind::Tool)
                pending.push_back({r->handle, kMsgActivate, 0, 0, 0, 0, false, {}, {}});
            return;
        case x11::Action::Message:
            break;
        }
        applyKeyState(c.keysNow, t.msg, t.wparam, t.modifiers, t.virtualKey, t.keyDown);
        // Consecutive moves of one window: the last one stands for them all.
        if (t.msg == kMsgMouseMove && !pending.empty() && pending.back().msg == kMsgMouseMove &&
            pending.back().window == r->handle) {
            pending.back().wparam = t.wparam;
            pending.back().lparam = t.lparam;
            pending.back().modifiers = t.modifiers;
            return;
        }
        // Keys go to the window that holds the focus.
        WindowHandle target = r->handle;
        if ((t.msg == kMsgKeyDown || t.msg == kMsgKeyUp) && c.find(c.focus) != nullptr)
            target = c.focus;
        pending.push_back({target, t.msg, t.wparam, t.lparam, t.modifiers, t.virtualKey, t.keyDown, text,
                           key != nullptr ? event.xkey : XKeyEvent{}});
    }

    // The pointer's screen position, and the window's screen origin for free, from every event
    // that carries both. A leave (of any kind) makes the position unknown unless we hold the
    // capture, which brings every move.
    static void trackPointer(Connection& c, XRecord& r, const XEvent& event)
    {
        int x = 0, y = 0, rootX = 0, rootY = 0;
        bool leave = false;
        switch (event.type) {
        case MotionNotify:
            x = event.xmotion.x, y = event.xmotion.y, rootX = event.xmotion.x_root, rootY = event.xmotion.y_root;
            break;
        case ButtonPress:
        case ButtonRelease:
            x = event.xbutton.x, y = event.xbutton.y, rootX = event.xbutton.x_root, rootY = event.xbutton.y_root;
            break;
        case EnterNotify:
        case LeaveNotify:
            if (event.xcrossing.detail == NotifyInferior)
                return;
            x = event.xcrossing.x, y = event.xcrossing.y;
            rootX = event.xcrossing.x_root, rootY = event.xcrossing.y_root;
            leave = event.type == LeaveNotify;
            break;
        default:
            return;
        }
        c.pointerX = rootX;
        c.pointerY = rootY;
        c.pointerKnown = !leave || c.capture != 0;
        if (!leave) {
            r.originX = rootX - x;
            r.originY = rootY - y;
            r.originValid = true;
        }
    }

    // Focus changes of our windows and the host's top-level window: leaving them all for an
    // unrelated window marks the application inactive, unless the focus comes back to one of
    // them in the same pump.
    static void noteApplicationFocus(Connection& c, const x11::Translation& t)
    {
        if (t.action == x11::Action::GotFocus)
            c.focusLeftApplication = false;
        else if (t.action == x11::Action::LostFocus && t.leftTree)
            c.focusLeftApplication = true;
    }

    // The characters of a key event through the input method. False when the event is used up
    // by composition and gives no message.
    static bool lookUpKey(Connection& c, XRecord& r, XEvent& event, bool filtered, KeySym plain, KeySym shifted,
                          x11::KeyText& text)
    {
        XKeyEvent& key = event.xkey;
        if (filtered) {
            // The input method keeps this key for composing. A dead key still gives its press
            // (characters -1); the composed text comes later as a press without a key code.
            if (event.type == KeyPress && x11::isDeadKeysym(shifted)) {
                text = x11::keyTextFromUtf8(plain, nullptr, 0, true);
                return true;
            }
            if (event.type == KeyPress)
                c.composeKey = x11::virtualKeyFromKeysym(plain);
            return false;
        }
        char buffer[64];
        int length = 0;
        KeySym symbol = NoSymbol;
        if (event.type == KeyPress && r.inputContext != nullptr) {
            Status status = 0;
            length = xlib().Xutf8LookupString(r.inputContext, &key, buffer, sizeof buffer, &symbol, &status);
            if (status != XLookupChars && status != XLookupBoth)
                length = 0;
        } else {
            // Releases (and presses without an input method): the plain Latin-1 lookup.
            char latin[16];
            const int got = xlib().XLookupString(&key, latin, sizeof latin, &symbol, nullptr);
            for (int i = 0; i < got && length + 2 < static_cast<int>(sizeof buffer); ++i) {
                const auto ch = static_cast<unsigned char>(latin[i]);
                if (ch < 0x80) {
                    buffer[length++] = static_cast<char>(ch);
                } else {
                    buffer[length++] = static_cast<char>(0xC0 | (ch >> 6));
                    buffer[length++] = static_cast<char>(0x80 | (ch & 0x3F));
                }
            }
        }
        text = x11::keyTextFromUtf8(plain, buffer, length, false);
        if (key.keycode == 0 && event.type == KeyPress) {
            // Composed text: the key that finished the composition stands for it.
            text.keysym = NoSymbol;
        }
        return true;
    }

    // New geometry from the server; true when it differs from what we had.
    static bool configure(XRecord& r, const x11::Translation& t)
    {
        const Rect old = r.bounds;
        if (r.kind == WindowKind::Child) {
            r.bounds = t.rect;
            r.originX += t.rect.left - old.left;
            r.originY += t.rect.top - old.top;
        } else {
            // Top-level windows: a window manager's (synthetic) notice gives the screen
            // position; a real one is relative to its frame, so the origin is asked again.
            r.bounds = Rect{old.left, old.top, old.left + t.rect.width(), old.top + t.rect.height()};
            if (t.synthetic || r.kind == WindowKind::Popup) {
                r.bounds = t.rect;
                r.originX = t.rect.left;
                r.originY = t.rect.top;
                r.originValid = true;
            } else {
                r.originValid = false;
            }
        }
        if (r.bounds.width() != old.width() || r.bounds.height() != old.height())
            r.update.invalidate(nullptr, r.bounds.width(), r.bounds.height());
        return !(r.bounds == old);
    }

    // One message of the pump, inside its window's life; the pump's lock is let go while the
    // procedure runs. False when another thread holds the life: the message waits.
    bool deliver(Held& c, Pending& p)
    {
        c.unlock();
        const LifeEntry entry(lifeOf(p.window), LifeEntry::Mode::Try);
        c.relock();
        if (!entry.held())
            return false;
        if (!c->usable() || c->find(p.window) == nullptr)
            return true;
        const bool key = p.msg == kMsgKeyDown || p.msg == kMsgKeyUp;
        applyKeyState(c->keys, p.msg, p.wparam, p.modifiers, p.virtualKey, p.keyDown);
        if (key) {
            if (p.virtualKey == 0 && p.text.keysym == NoSymbol && p.text.count > 0)
                p.wparam = c->composeKey;  // composed text: the key that finished it
            c->keyText = p.text;
            c->inKeyMessage = true;
        }
        c.unlock();
        const intptr_t taken = sendMessage(p.window, p.msg, p.wparam, p.lparam);
        c.relock();
        if (!c->usable() || !key)
            return true;
        c->inKeyMessage = false;
        // Not taken: the host's window gets the key instead (composed text has no key of its own).
        if (taken == 0 && c->keyReturn != 0 && p.key.keycode != 0) {
            XEvent forward{};
            forward.xkey = p.key;
            forward.xkey.window = c->keyReturn;
            forward.xkey.subwindow = None;
            xlib().XSendEvent(c->display, c->keyReturn, True, p.msg == kMsgKeyDown ? KeyPressMask : KeyReleaseMask,
                       &forward);
        }
        return true;
    }
};

}  // namespace

namespace x11 {

void setSharedMemoryAllowed(bool allowed)
{
    g_sharedMemoryAllowed.store(allowed, std::memory_order_relaxed);
}

bool usingSharedMemory()
{
    const Held c = current();
    return c && c->shm && c->shmImage != nullptr;
}

unsigned long sharedMemorySegmentsMade()
{
    return g_sharedMemorySegments.load(std::memory_order_relaxed);
}

}  // namespace x11

bool nativeDisplayAvailable()
{
    if (current())
        return true;
    const X11Library* library = loadX11Library();
    std::lock_guard<std::mutex> setUp(setUpLock());
    Display* display = library != nullptr ? library->XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr)
        return false;
    library->XCloseDisplay(display);
    return true;
}

WindowSystem& nativeWindowSystem()
{
    static X11WindowSystem instance;
    return instance;
}

int registerWindowClasses(const std::string&) { return 0; }  // X has no window classes

}  // namespace qel::platform
