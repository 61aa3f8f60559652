// A plug-in's editor in a top-level X11 window of the host's own: open, pump, resize, capture.
#include "tools/vsthost/EditorHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace vsthost {

namespace {

// Used when the plug-in gives no rectangle before its editor is open (some ask for one only
// after open): the window takes the real size from the second question.
constexpr int32_t kFallbackWidth = 640;
constexpr int32_t kFallbackHeight = 480;
constexpr int32_t kMaxSide = 16384;

std::atomic<int32_t> g_xErrors{0};

int countXError(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "vsthost: X error: %s (request %d.%d, resource 0x%lx)\n", text,
                 event->request_code, event->minor_code, event->resourceid);
    g_xErrors.fetch_add(1);
    return 0;
}

// The position of a channel's mask: shift to its lowest bit and its width in bits.
void maskShape(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    if (mask == 0) return;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++bits;
    }
}

uint8_t channel(unsigned long pixel, int shift, int bits) {
    if (bits == 0) return 0;
    const unsigned long max = (1UL << bits) - 1;
    const unsigned long v = (pixel >> shift) & max;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

struct EditorHost::X {
    Display* display = nullptr;
    Atom deleteWindow = 0;
    ~X() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

int32_t xErrorCount() { return g_xErrors.load(); }

double threadCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool displayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

EditorHost::EditorHost(HostedPlugin& plugin) : m_plugin(plugin) {}

std::unique_ptr<EditorHost> EditorHost::open(HostedPlugin& plugin, std::string& error) {
    if ((plugin.effect()->flags & vst::flagBits(vst::EffectFlag::HasEditor)) == 0) {
        error = "the plug-in has no editor";
        return nullptr;
    }
    // Plug-ins may call Xlib from threads of their own; the host's connection lives in the same
    // process.
    XInitThreads();
    std::unique_ptr<EditorHost> host(new EditorHost(plugin));
    host->m_x = std::make_unique<X>();
    X& x = *host->m_x;
    x.display = XOpenDisplay(nullptr);
    if (x.display == nullptr) {
        const char* name = XDisplayName(nullptr);
        error = std::string("cannot open the X display '") + (name != nullptr ? name : "") +
                "' (is DISPLAY set?)";
        return nullptr;
    }
    // Once per process, and never taken back: a plug-in may install its own handler after ours
    // and hand other connections' errors on to it.
    static const bool handlerInstalled = (XSetErrorHandler(&countXError), true);
    (void)handlerInstalled;

    int32_t width = kFallbackWidth;
    int32_t height = kFallbackHeight;
    host->editorSize(width, height);
    const int screen = DefaultScreen(x.display);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(x.display, screen);
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(
        x.display, RootWindow(x.display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWEventMask, &attributes);
    host->m_window = window;
    host->m_width = width;
    host->m_height = height;
    const std::string title = plugin.effectName().empty() ? "vsthost" : plugin.effectName();
    XStoreName(x.display, window, title.c_str());
    x.deleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x.display, window, &x.deleteWindow, 1);
    XSync(x.display, False);

    plugin.setSizeWindowHandler([h = host.get()](int32_t w, int32_t hgt) { return h->resize(w, hgt); });
    host->m_openCalled = std::chrono::steady_clock::now();
    if (plugin.dispatch(vst::Opcode::EditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
        plugin.setSizeWindowHandler(nullptr);
        error = "the plug-in's editor did not open";
        return nullptr;
    }
    host->m_open = true;
    // The rectangle may be known only now.
    if (host->editorSize(width, height) && (width != host->m_width || height != host->m_height)) {
        host->resize(width, height);
    }
    XMapWindow(x.display, window);
    // Wait until the window is on screen, so that a capture right after finds it there.
    XEvent event;
    XWindowEvent(x.display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify) XWindowEvent(x.display, window, StructureNotifyMask, &event);
    host->m_nextIdle = std::chrono::steady_clock::now();
    return host;
}

EditorHost::~EditorHost() {
    close();
    if (m_x && m_x->display != nullptr) {
        if (m_window != 0) XDestroyWindow(m_x->display, m_window);
        XSync(m_x->display, False);
    }
}

bool EditorHost::editorSize(int32_t& width, int32_t& height) {
    vst::ERect* rect = nullptr;
    if (m_plugin.dispatch(vst::Opcode::EditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
        return false;
    }
    const int32_t w = rect->right - rect->left;
    const int32_t h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    width = w;
    height = h;
    return true;
}

bool EditorHost::resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    if (!m_x || m_window == 0) return false;
    XResizeWindow(m_x->display, m_window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(m_x->display);
    m_width = width;
    m_height = height;
    ++m_resizes;
    return true;
}

void EditorHost::handleEvents(bool readSocket) {
    Display* display = m_x->display;
    // Without readSocket only the events Xlib holds already are taken: no read of the socket.
    const auto queued = [&] { return readSocket ? XPending(display) : XEventsQueued(display, QueuedAlready); };
    while (queued() > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.window == m_window &&
            static_cast<Atom>(event.xclient.data.l[0]) == m_x->deleteWindow) {
            m_closedByUser = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == m_window) {
            m_width = event.xconfigure.width;
            m_height = event.xconfigure.height;
        }
    }
}

bool EditorHost::pumpOnce() { return pump(true); }

bool EditorHost::pump(bool readSocket) {
    if (m_closedByUser) return false;
    handleEvents(readSocket);
    if (m_closedByUser) {
        close();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_open && now >= m_nextIdle) {
        const double before = threadCpuSeconds();
        m_plugin.dispatch(vst::Opcode::EditIdle);
        m_idleCallSeconds += threadCpuSeconds() - before;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / kIdleRate));
        m_nextIdle += period;
        if (m_nextIdle < now) m_nextIdle = now + period;  // fell behind: no burst of catch-ups
    }
    return true;
}

bool EditorHost::pumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    Display* display = m_x->display;
    bool readSocket = true;
    while (true) {
        const int32_t resizes = m_resizes;
        if (!pump(readSocket)) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // Sleep until the next idle call, the end, or an event of the host window; the wait is
        // rounded up to whole milliseconds, so that the host never spins on a zero timeout.
        // The socket is read again only when the wait ended on data there: a wake-up for an
        // idle call costs no read. A resize made requests on the connection, which may have
        // taken events off the socket into Xlib's buffers, so it is followed by a read, no wait.
        if (m_resizes != resizes) {
            readSocket = true;
            continue;
        }
        const auto wake = std::min(end, m_nextIdle);
        const int64_t waitUs = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
        readSocket = false;
        if (XEventsQueued(display, QueuedAlready) == 0) {
            pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(std::max<int64_t>(0, (waitUs + 999) / 1000)));
            readSocket = ready != 0;  // data, or an error or interruption: let Xlib look
        }
    }
}

void EditorHost::run() {
    while (pumpFor(1.0)) {
    }
}

bool EditorHost::capture(RgbImage& image, std::string& error) {
    Display* display = m_x->display;
    XSync(display, False);
    XWindowAttributes attributes = {};
    if (XGetWindowAttributes(display, m_window, &attributes) == 0) {
        error = "the host window is gone";
        return false;
    }
    XImage* shot = XGetImage(display, m_window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        error = "the X server gave no image of the window (is it on screen?)";
        return false;
    }
    int rShift, rBits, gShift, gBits, bShift, bBits;
    maskShape(shot->red_mask, rShift, rBits);
    maskShape(shot->green_mask, gShift, gBits);
    maskShape(shot->blue_mask, bShift, bBits);
    image.width = shot->width;
    image.height = shot->height;
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    uint8_t* out = image.rgb.data();
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            *out++ = channel(pixel, rShift, rBits);
            *out++ = channel(pixel, gShift, gBits);
            *out++ = channel(pixel, bShift, bBits);
        }
    }
    XDestroyImage(shot);
    return true;
}

double EditorHost::waitForFirstFrame(double timeout) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(timeout));
    RgbImage image;
    std::string error;
    while (std::chrono::steady_clock::now() < end) {
        if (!pumpOnce()) return -1.0;
        if (capture(image, error) && image.rgb.size() >= 3) {
            const auto seen = std::chrono::steady_clock::now();
            const uint8_t* first = image.rgb.data();
            for (size_t i = 3; i < image.rgb.size(); i += 3) {
                if (std::memcmp(first, &image.rgb[i], 3) != 0) {
                    return std::chrono::duration<double>(seen - m_openCalled).count();
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1.0;
}

int32_t EditorHost::childWindowCount() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_x->display, m_window, &root, &parent, &children, &count) == 0) return -1;
    if (children != nullptr) XFree(children);
    return static_cast<int32_t>(count);
}

bool EditorHost::childWindowSize(int32_t& width, int32_t& height) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_x->display, m_window, &root, &parent, &children, &count) == 0) return false;
    XWindowAttributes attributes = {};
    const bool found = count > 0 && XGetWindowAttributes(m_x->display, children[0], &attributes) != 0;
    if (children != nullptr) XFree(children);
    if (!found) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool EditorHost::drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps, double pause) {
    Display* display = m_x->display;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, m_window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    const int screen = DefaultScreen(display);
    const auto step = [&]() {
        XFlush(display);
        pumpFor(pause);
    };
    XTestFakeMotionEvent(display, screen, rootX, rootY, CurrentTime);
    step();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    step();
    for (int32_t i = 1; i <= steps; ++i) {
        XTestFakeMotionEvent(display, screen, rootX + dx * i / steps, rootY + dy * i / steps, CurrentTime);
        step();
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // The server has handed every event of the drag to the plug-in's connection on return.
    XSync(display, False);
    pumpFor(pause);
    return true;
}

void EditorHost::close() {
    if (!m_open) return;
    m_open = false;
    m_plugin.dispatch(vst::Opcode::EditClose);
    m_plugin.setSizeWindowHandler(nullptr);
    if (m_x && m_x->display != nullptr) XSync(m_x->display, False);
}

}  // namespace vsthost
