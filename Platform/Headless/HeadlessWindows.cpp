// Windows of the headless backend: a virtual screen of records with pixel buffers (HeadlessScreen.h).
#include "Platform/Headless/HeadlessScreen.h"

#include "Platform/LifeLock.h"
#include "Platform/Platform.h"
#include "Platform/ThreadLocalObject.h"
#include "Platform/WindowSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace qel::platform {

namespace {

// One record serves both our windows and the host's. A host record never gets a procedure, a pixel
// buffer or a place in the z-order, so most calls look records up through ours(), which skips it.
struct VirtualWindow {
    WindowKind kind = WindowKind::Child;
    uint32_t style = 0;
    uint64_t parent = 0;
    // Relative to the parent for a child, on the screen for the other kinds; screenRect()
    // converts. Change it only through resize(), because the pixel buffer is indexed with its
    // width and height.
    Rect bounds;
    bool shown = false;
    bool host = false;
    // One-shot request: movePointer() clears it when it queues the leave message, so the window
    // has to ask again for the next one.
    bool trackLeave = false;
    uint32_t owner = 0;  // creating thread
    uintptr_t userData = 0;
    std::string title;
    // Shared so that sendMessage() can hold a reference while the procedure runs: a procedure that
    // destroys its own window erases this record, but not the function being executed.
    std::shared_ptr<WindowProc> proc;
    LifeLock life;  // taken by every call of the procedure (LifeLock.h); null: none
    UpdateState update;
    std::vector<uint32_t> pixels;  // bounds.width() * bounds.height()
};

// A message waiting for the pump of the thread that created its window. Key messages also carry
// the characters set before they were injected, so several keys queued in a row each keep their
// own.
struct Queued {
    Queued(WindowHandle w, uint32_t m, uint64_t wp, int64_t lp) : window(w), msg(m), wparam(wp), lparam(lp) {}
    WindowHandle window;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
    bool hasCharacters = false;  // key messages: characters set before the injection
    bool deadKey = false;
    std::u16string characters;
};

MonitorInfo defaultMonitor()
{
    MonitorInfo info;
    info.monitor = Rect{0, 0, 1920, 1080};
    info.workArea = Rect{0, 0, 1920, 1040};
    info.primary = true;
    return info;
}

// Tells which messages have client coordinates in lparam that sendMessage() must turn into a
// pointer position. The test relies on the numeric order of the message constants; a message
// between the two ranges leaves the pointer where it is.
bool isPointerMessage(uint32_t msg)
{
    return (msg >= kMsgMouseMove && msg <= kMsgMButtonDoubleClick) ||
           (msg >= kMsgXButtonDown && msg <= kMsgXButtonDoubleClick);
}

// The lists of the outermost pump of each thread (PumpScope).
thread_local int t_pumpDepth = 0;
// Reused from pump to pump: clear() keeps the vectors' capacity, so once they have grown a steady
// pump need not allocate for them. Only the outermost pump of a thread may use them, since a
// nested one would clear the lists its caller is still walking.
struct PumpLists {
    std::vector<Queued> batch;
    std::vector<WindowHandle> paints;
};
using ThreadPumpLists = ThreadLocalObject<PumpLists>;

// Holds the whole virtual screen behind one non-recursive mutex. Public calls take the lock,
// change the records and write the log. Messages reach a procedure only through sendMessage(),
// which releases the lock first because the procedure is free to call back into this object. So a
// method that has to send something decides under the lock, leaves that scope and then sends;
// calling sendMessage() or another public method with the lock held would deadlock.
class HeadlessWindowSystem final : public WindowSystem {
public:
    // -- test-facing ---------------------------------------------------------------------------

    void reset()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_windows.clear();
        m_zOrder.clear();
        m_queue.clear();
        m_log.clear();
        m_logEnabled = true;
        m_counters = {};
        m_pointerX = m_pointerY = 0;
        std::fill(std::begin(m_keys), std::end(m_keys), false);
        std::fill(std::begin(m_keysNow), std::end(m_keysNow), false);
        m_nextKeyChars.clear();
        m_nextDeadKey = false;
        m_keyChars.clear();
        m_keyCount = 0;
        m_focus = m_keyReturn = m_capture = m_active = 0;
        m_monitors = {defaultMonitor()};
        m_failingCreations = 0;
    }

    void failCreations(int count)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Counted down by createWindow(); 0 ends the failures at once.
        m_failingCreations = count;
    }

    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_log;
    }
    void enableLog(bool on)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_logEnabled = on;
    }
    void clearLog()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_log.clear();
    }
    size_t countLog(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // compare() looks at no more than the prefix's length, and a line shorter than the prefix
        // does not match. With the prefix "blit 12 " the trailing blank keeps window 123 out of
        // the count; an empty prefix counts every line.
        return static_cast<size_t>(std::count_if(m_log.begin(), m_log.end(), [&](const std::string& line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    void inject(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        Queued q{window, msg, wparam, lparam};
        // The characters move from the "next key" slot into the message now, not at delivery, so a
        // test can set and inject several keys before it pumps. pumpWindows() puts them back into
        // the slot just before it delivers this message.
        if ((msg == kMsgKeyDown || msg == kMsgKeyUp) && m_haveNextKeyChars) {
            q.hasCharacters = true;
            q.deadKey = m_nextDeadKey;
            q.characters = std::move(m_nextKeyChars);
            // A moved-from string has an unspecified value, so it is emptied explicitly.
            m_nextKeyChars.clear();
            m_nextDeadKey = m_haveNextKeyChars = false;
        }
        m_queue.push_back(std::move(q));
    }

    // Host windows share the id sequence with ours, so an id names one or the other, never both.
    // They stay out of the z-order and the call log.
    uint64_t createHost(const Rect& rect)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        const uint64_t id = m_nextId++;
        VirtualWindow& w = m_windows[id];
        w.host = true;
        w.kind = WindowKind::Tool;
        w.bounds = rect;
        w.shown = true;
        w.owner = currentThreadId();
        return id;
    }

    void moveFromOutside(uint64_t window, const Rect& bounds)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = find(window);
        if (w == nullptr)
            return;
        // A size change also invalidates the window, so the next pump of its thread paints it if
        // it is shown. The bounds message below is queued rather than sent, as the change comes
        // from outside.
        resize(*w, bounds);
        if (!w->host)
            m_queue.emplace_back(window, kMsgBoundsChanged, 0, 0);
    }

    bool state(uint64_t window, headless::WindowState& out)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = find(window);
        if (w == nullptr)
            return false;
        out.kind = w->kind;
        out.style = w->style;
        out.parent = w->parent;
        out.bounds = w->bounds;
        out.screenBounds = screenRect(*w);
        out.shown = w->shown;
        out.host = w->host;
        out.title = w->title;
        return true;
    }

    // Host windows are missing here because only createWindow() and setWindowPos() add to the
    // order.
    std::vector<WindowHandle> stacking()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_zOrder;
    }

    // Hands out a copy, so the caller can examine it without the lock while later blits change the
    // window.
    bool pixels(WindowHandle window, std::vector<uint32_t>& out, int32_t& width, int32_t& height)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        if (w == nullptr)
            return false;
        out = w->pixels;
        width = w->bounds.width();
        height = w->bounds.height();
        return true;
    }

    uint32_t pixel(WindowHandle window, int32_t x, int32_t y)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        // The bounds are half-open: in a window 100 pixels wide x = 99 is the last column and x =
        // 100 already yields 0.
        if (w == nullptr || x < 0 || y < 0 || x >= w->bounds.width() || y >= w->bounds.height())
            return 0;
        return w->pixels[static_cast<size_t>(y) * static_cast<size_t>(w->bounds.width()) + static_cast<size_t>(x)];
    }

    void setPointer(int32_t x, int32_t y)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        movePointer(x, y);
    }

    void setKey(uint32_t vk, bool down, bool nowOnly)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The key tables have 256 entries; a code beyond them is ignored here and reads as not
        // down in isKeyDown() and isKeyDownNow().
        if (vk >= 256)
            return;
        // Two tables are kept so that a test can let them differ: with nowOnly a key can be up for
        // the message being handled and yet down at this moment.
        m_keysNow[vk] = down;
        if (!nowOnly)
            m_keys[vk] = down;
    }

    void setNextKeyChars(const std::u16string& chars, bool dead)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_nextKeyChars = chars;
        m_nextDeadKey = dead;
        // A separate flag, because an empty string is a valid setting too, for instance for a dead
        // key. A second call before the next key message replaces the first.
        m_haveNextKeyChars = true;
    }

    void setMonitors(const std::vector<MonitorInfo>& monitors)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_monitors = monitors;
    }

    WindowHandle active()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_active;
    }

    // -- WindowSystem --------------------------------------------------------------------------

    int createWindow(const WindowCreate& create, WindowHandle& window) override
    {
        // The argument checks come before the failure counter, so an invalid call does not use up
        // one of the failures a test asked for. A size of zero is accepted, a negative one is not.
        if (create.kind == WindowKind::Child && create.parent == 0)
            return EINVAL;
        if (!create.proc || create.bounds.width() < 0 || create.bounds.height() < 0)
            return EINVAL;
        std::lock_guard<std::mutex> hold(m_mutex);
        // A simulated failure leaves no trace: no id is used, no record made and no log line
        // written.
        if (m_failingCreations > 0) {
            --m_failingCreations;
            return ENOMEM;
        }
        const uint64_t id = m_nextId++;
        VirtualWindow& w = m_windows[id];
        w.kind = create.kind;
        w.style = create.style;
        w.parent = create.parent;
        w.owner = currentThreadId();
        w.proc = std::make_shared<WindowProc>(create.proc);
        // The window belongs to the life that is current on the creating thread at this moment;
        // every later message to it has to enter that life first.
        w.life = currentLife();
        // The record is still empty here, so this allocates the pixels, all zero, and marks the
        // whole client area for painting.
        resize(w, create.bounds);
        m_zOrder.push_back(id);
        // Indexed by the numeric value of WindowKind, so the names must stay in the order of that
        // enumeration.
        static const char* const kKinds[] = {"child", "popup", "tool"};
        record("createWindow %llu %s %llu %d %d %d %d 0x%x", ull(id), kKinds[static_cast<int>(create.kind)],
               ull(create.parent), create.bounds.left, create.bounds.top, create.bounds.width(),
               create.bounds.height(), create.style);
        if (create.kind == WindowKind::Child)
            ++m_counters.roundTrips;  // the X11 backend reads the parent's ancestry once
        window = id;
        return 0;
    }

    int destroyWindow(WindowHandle window) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (ours(window) == nullptr)
            return EBADF;
        destroyTree(window);
        return 0;
    }

    // Under the lock: a window and its child windows, children first.
    void destroyTree(WindowHandle window)
    {
        // The ids are collected first: the recursive calls erase entries from m_windows, which
        // must not happen while the loop above walks it. Only windows of kind Child go down with
        // their parent; a popup or tool that names this window as its parent stays.
        std::vector<WindowHandle> children;
        for (const auto& [id, w] : m_windows)
            if (!w.host && w.kind == WindowKind::Child && w.parent == window)
                children.push_back(id);
        for (WindowHandle child : children)
            destroyTree(child);
        m_windows.erase(window);
        std::erase(m_zOrder, window);
        // Messages still queued die with the window. Those a running pump has already moved to its
        // batch are out of reach here, which is why pumpWindows() asks windowExists() before it
        // delivers.
        std::erase_if(m_queue, [&](const Queued& q) { return q.window == window; });
        if (m_focus == window)
            m_focus = 0;
        if (m_capture == window)
            m_capture = 0;
        if (m_active == window)
            m_active = 0;
        // Written after the recursion, so the log shows the children's lines before the parent's.
        record("destroyWindow %llu", ull(window));
    }

    bool windowExists(WindowHandle window) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return ours(window) != nullptr;
    }

    size_t windowCount() override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return static_cast<size_t>(std::count_if(m_windows.begin(), m_windows.end(),
                                                 [](const auto& entry) { return !entry.second.host; }));
    }

    void setUserData(WindowHandle window, uintptr_t data) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (VirtualWindow* w = ours(window))
            w->userData = data;
    }

    uintptr_t userData(WindowHandle window) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        return w ? w->userData : 0;
    }

    int showWindow(WindowHandle window, bool show, bool activate) override
    {
        // Who gets an activation message is decided under the lock and remembered here, to be sent
        // after the lock is released.
        WindowHandle previous = 0;
        bool activates = false;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            VirtualWindow* w = ours(window);
            if (w == nullptr)
                return EBADF;
            w->shown = show;
            record("showWindow %llu %d %d", ull(window), show ? 1 : 0, activate ? 1 : 0);
            // A child never becomes the active window, and activating the one that is already
            // active sends nothing. Hiding the active window clears the record without a message.
            if (show && activate && w->kind != WindowKind::Child && m_active != window) {
                previous = m_active;
                m_active = window;
                activates = true;
            } else if (!show && m_active == window) {
                m_active = 0;
            }
        }
        if (activates) {
            // The old window hears of its loss before the new one hears of its gain. If either is
            // destroyed in between, sendMessage() finds no record and returns 0.
            if (previous != 0)
                sendMessage(previous, kMsgActivate, 0, 0);
            sendMessage(window, kMsgActivate, 1, 0);
        }
        return 0;
    }

    int setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        if (w == nullptr)
            return EBADF;
        // The position is applied first and the size is then measured from the new corner. Bounds
        // {10, 10, 110, 60} moved to (30, 40) become {30, 40, 130, 90}, and with a size of 200 x
        // 80 end as {30, 40, 230, 120}. With both kPosNoMove and kPosNoSize only the z-order can
        // change.
        Rect bounds = w->bounds;
        if ((flags & kPosNoMove) == 0)
            bounds = Rect{x, y, x + bounds.width(), y + bounds.height()};
        if ((flags & kPosNoSize) == 0)
            bounds.right = bounds.left + std::max(0, width), bounds.bottom = bounds.top + std::max(0, height);
        resize(*w, bounds);
        if ((flags & kPosNoZOrder) == 0) {
            std::erase(m_zOrder, window);
            m_zOrder.push_back(window);
        }
        // The log shows the arguments as passed, including those the flags told the call to
        // ignore. Unlike moveFromOutside(), this call queues no bounds message.
        record("setWindowPos %llu %d %d %d %d 0x%x", ull(window), x, y, width, height, flags);
        return 0;
    }

    int getWindowRect(uint64_t window, Rect& rect) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Uses find() rather than ours(), so host windows answer too.
        VirtualWindow* w = find(window);
        if (w == nullptr)
            return EBADF;
        rect = screenRect(*w);
        return 0;
    }

    bool monitorFromRect(const Rect& rect, MonitorInfo& info) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return nearestMonitor(m_monitors, rect, info);
    }

    int setTitle(WindowHandle window, const std::string& title) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        if (w == nullptr)
            return EBADF;
        w->title = title;
        record("setWindowTitle %llu %s", ull(window), title.c_str());
        return 0;
    }

    bool desktopRect(Rect& rect) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        Rect box;
        for (const MonitorInfo& m : m_monitors)
            box = unionRects(box, m.monitor);
        rect = box;
        return !box.empty();
    }

    void invalidateRect(WindowHandle window, const Rect* rect) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        if (w == nullptr)
            return;
        // A null rectangle stands for the whole client area, hence the current size is passed
        // along.
        w->update.invalidate(rect, w->bounds.width(), w->bounds.height());
        if (rect)
            record("invalidateRect %llu %d %d %d %d", ull(window), rect->left, rect->top, rect->right, rect->bottom);
        else
            record("invalidateRect %llu all", ull(window));
    }

    bool getUpdateRect(WindowHandle window, Rect& rect) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        if (w == nullptr || w->update.pending.empty())
            return false;
        rect = w->update.pending;
        return true;
    }

    PaintContext beginPaint(WindowHandle window) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(window);
        if (w == nullptr)
            return {};
        PaintContext context = w->update.begin(window);
        record("beginPaint %llu %d %d %d %d", ull(window), context.clip.left, context.clip.top,
               context.clip.right, context.clip.bottom);
        return context;
    }

    void endPaint(PaintContext& context) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The window may have been destroyed while it painted; then there is no state to reset,
        // but the line is still logged.
        if (VirtualWindow* w = ours(context.window))
            w->update.painting = false;
        record("endPaint %llu", ull(context.window));
    }

    void blit(PaintContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
              const uint32_t* pixels, size_t stride) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        VirtualWindow* w = ours(context.window);
        if (w == nullptr)
            return;
        // Logged before clipping, so a blit that ends up entirely outside the clip still appears
        // in the log and in the request count.
        record("blit %llu %d %d %d %d", ull(context.window), x, y, width, height);
        const int32_t clientWidth = w->bounds.width();
        const Rect part = clippedBlit(context, x, y, width, height, clientWidth, w->bounds.height());
        if (part.empty())
            return;
        // `part` is in client coordinates; subtracting the blit's own position gives the first
        // source pixel to read. A blit at x = -5 with origin 0 whose clipped part starts at 0 has
        // sourceX = 5, so five source columns are skipped.
        const int32_t sourceX = part.left - (x + context.originX);
        const int32_t sourceY = part.top - (y + context.originY);
        for (int32_t row = 0; row < part.height(); ++row) {
            // The stride counts bytes, not pixels, so the row is found with a byte pointer and
            // only then is the column added as a count of 32-bit pixels.
            const auto* source = reinterpret_cast<const uint32_t*>(
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(sourceY + row) * stride) + sourceX;
            uint32_t* target = w->pixels.data() + static_cast<size_t>(part.top + row) * static_cast<size_t>(clientWidth) + static_cast<size_t>(part.left);
            std::memcpy(target, source, static_cast<size_t>(part.width()) * sizeof(uint32_t));
        }
    }

    int setCapture(WindowHandle window) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (ours(window) == nullptr)
            return EBADF;
        // Capture is only recorded: nothing in this class redirects messages to that window, so
        // tests send them to the window they mean.
        m_capture = window;
        ++m_counters.roundTrips;  // the X11 backend waits for the grab's answer
        record("setCapture %llu", ull(window));
        return 0;
    }

    void releaseCapture() override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_capture = 0;
        record("releaseCapture");
    }

    WindowHandle captureWindow() override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_capture;
    }

    void trackPointerLeave(WindowHandle window) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (VirtualWindow* w = ours(window)) {
            w->trackLeave = true;
            record("trackPointerLeave %llu", ull(window));
        }
    }

    bool getPointerPosition(int32_t& x, int32_t& y) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        x = m_pointerX;
        y = m_pointerY;
        return true;
    }

    bool isKeyDown(uint32_t vk) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return vk < 256 && m_keys[vk];
    }

    bool isKeyDownNow(uint32_t vk) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return vk < 256 && m_keysNow[vk];
    }

    int keyCharacters(char16_t* buffer, int capacity) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The answer belongs to the key message being delivered and is not used up by reading it.
        // A dead key yields -1 and leaves the buffer alone; otherwise at most `capacity` units are
        // copied, without a terminating zero.
        if (m_keyCount < 0)
            return -1;
        const int count = std::min(capacity, static_cast<int>(m_keyChars.size()));
        for (int i = 0; i < count; ++i)
            buffer[i] = m_keyChars[static_cast<size_t>(i)];
        return std::max(0, count);
    }

    // A message as the system delivers it: a key message that is not taken goes on to the
    // host's window that held the focus before ours.
    intptr_t deliverFromSystem(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam)
    {
        const intptr_t result = sendMessage(window, msg, wparam, lparam);
        if ((msg == kMsgKeyDown || msg == kMsgKeyUp) && result == 0) {
            std::lock_guard<std::mutex> hold(m_mutex);
            // The host's window has no procedure to call, so the log line is all that the passing
            // on consists of.
            if (m_keyReturn != 0 && find(m_keyReturn) != nullptr)
                record("passKeyToHost %llu 0x%x %llu", ull(m_keyReturn), msg, ull(wparam));
        }
        return result;
    }

    uint64_t setFocus(uint64_t window) override
    {
        uint64_t previous = 0;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            previous = m_focus;
            m_focus = window;
            // Remembered only when the focus passes from a window that is not ours to one that is.
            // If host window 1 has the focus and ours, 2 and then 3, take it in turn, the value
            // stays 1, so keys still go back to the host and not to window 2.
            if (ours(window) != nullptr && previous != 0 && ours(previous) == nullptr)
                m_keyReturn = previous;
            record("setFocus %llu", ull(window));
            // No message when the focus does not really move, or when the loser is the host's
            // window or there was none.
            if (previous == window || ours(previous) == nullptr)
                return previous;
        }
        sendMessage(previous, kMsgKillFocus, window, 0);
        return previous;
    }

    uint64_t focusWindow() override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_focus;
    }

    // The life a window belongs to; null when none, or the window is gone.
    LifeLock lifeOf(WindowHandle window)
    {
        // Returns a copy of the lock object, so the caller can enter the life after the mutex is
        // released, even if the window is destroyed meanwhile.
        std::lock_guard<std::mutex> hold(m_mutex);
        const VirtualWindow* w = ours(window);
        return w != nullptr ? w->life : nullptr;
    }

    // A window of a life that another thread holds gets nothing (0); the pump keeps its
    // messages for later instead.
    intptr_t sendMessage(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam) override
    {
        // The life is entered before the mutex is taken and stays entered until the procedure has
        // returned. Mode::Try gives up instead of waiting, so a sender cannot hang on a life
        // another thread is using.
        const LifeEntry entry(lifeOf(window), LifeEntry::Mode::Try);
        if (!entry.held())
            return 0;
        std::shared_ptr<WindowProc> proc;
        std::u16string savedChars;
        int savedCount = 0;
        const bool key = msg == kMsgKeyDown || msg == kMsgKeyUp;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            VirtualWindow* w = ours(window);
            if (w == nullptr)
                return 0;
            // Window and procedure are looked up together under the lock; from here on the record
            // may disappear, and only this copy of the pointer is used.
            proc = w->proc;
            if (isPointerMessage(msg)) {
                // Client coordinates become screen coordinates before the pointer moves. For a
                // child at (10, 20) in a parent at (100, 50) the client origin is (110, 70), so a
                // message at (5, 5) puts the pointer at (115, 75).
                const Rect screen = screenRect(*w);
                movePointer(screen.left + pointX(lparam), screen.top + pointY(lparam));
            }
            if (key) {
                // A procedure may send another key message from inside this one. The outer
                // message's characters are therefore set aside and put back afterwards, so
                // keyCharacters() again answers for the outer key.
                savedChars = std::move(m_keyChars);
                savedCount = m_keyCount;
                m_keyChars = m_haveNextKeyChars ? m_nextKeyChars : std::u16string();
                m_keyCount = m_nextDeadKey ? -1 : static_cast<int>(m_keyChars.size());
                // The slot is emptied whether or not it was set, so its characters serve one key
                // message and do not leak into the next.
                m_nextKeyChars.clear();
                m_nextDeadKey = m_haveNextKeyChars = false;
            }
        }
        const intptr_t result = (*proc)(window, msg, wparam, lparam);
        if (key) {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_keyChars = std::move(savedChars);
            m_keyCount = savedCount;
        }
        return result;
    }

    int pumpWindows() override
    {
        const uint32_t self = currentThreadId();
        int delivered = 0;
        // Messages queued before this call, for this thread's windows, in order.
        const PumpScope scope(t_pumpDepth);
        // Used when a procedure pumps again from inside a delivery: the thread's shared lists then
        // belong to the outer pump, which is still walking them.
        std::vector<Queued> nestedBatch;
        std::vector<WindowHandle> nestedPaints;
        std::vector<Queued>& batch = scope.outermost() ? ThreadPumpLists::get().batch : nestedBatch;
        std::vector<WindowHandle>& paints = scope.outermost() ? ThreadPumpLists::get().paints : nestedPaints;
        batch.clear();
        paints.clear();
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_windows.empty())
                return 0;
            // Takes this thread's messages out of the queue in one go, drops those of vanished
            // windows and leaves other threads' messages in place. What procedures queue during
            // delivery waits for the next pump, so a window that keeps queuing messages cannot
            // keep this call from ending.
            for (auto it = m_queue.begin(); it != m_queue.end();) {
                VirtualWindow* w = ours(it->window);
                if (w == nullptr) {
                    it = m_queue.erase(it);
                } else if (w->owner == self) {
                    batch.push_back(*it);
                    it = m_queue.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Messages of a window whose life another thread holds wait for a later pump, with the
        // window's later ones.
        std::vector<Queued> kept;
        // Once one message of a window had to wait, all its later ones in this batch wait too,
        // even if its life becomes free in the meantime; otherwise a later message could overtake
        // an earlier one.
        std::vector<WindowHandle> busy;
        for (size_t i = 0; i < batch.size(); ++i) {
            const Queued& q = batch[i];
            // Consecutive moves of one window: only the last is delivered.
            if (q.msg == kMsgMouseMove && i + 1 < batch.size() && batch[i + 1].msg == kMsgMouseMove &&
                batch[i + 1].window == q.window)
                continue;
            const bool waiting = std::find(busy.begin(), busy.end(), q.window) != busy.end();
            // Held across the delivery below, which enters the same life again through
            // sendMessage(). Without it another thread could take the life between this test and
            // the call, and the message, already out of the queue, would be lost.
            const LifeEntry entry(waiting ? nullptr : lifeOf(q.window), LifeEntry::Mode::Try);
            if (waiting || !entry.held()) {
                if (!waiting)
                    busy.push_back(q.window);
                kept.push_back(q);
                continue;
            }
            if (q.hasCharacters)
                setNextKeyChars(q.characters, q.deadKey);
            if (windowExists(q.window)) {
                deliverFromSystem(q.window, q.msg, q.wparam, q.lparam);
                ++delivered;
            }
        }
        if (!kept.empty()) {
            std::lock_guard<std::mutex> hold(m_mutex);
            // Back at the front, in their old order, because anything queued during the deliveries
            // is newer.
            m_queue.insert(m_queue.begin(), kept.begin(), kept.end());
        }
        // One paint per shown window with a pending region.
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            for (WindowHandle id : m_zOrder) {
                // at() relies on every id in the z-order having a record; createWindow(),
                // destroyTree() and reset() change both containers under one lock.
                const VirtualWindow& w = m_windows.at(id);
                if (w.owner == self && w.shown && !w.update.pending.empty())
                    paints.push_back(id);
            }
        }
        for (WindowHandle id : paints) {
            Rect pending;
            // Asked again because an earlier paint in this loop may have destroyed this window or
            // left it with nothing to paint. Paints run from the bottom of the z-order to the top,
            // after all queued messages.
            if (getUpdateRect(id, pending)) {
                sendMessage(id, kMsgPaint, 0, 0);
                ++delivered;
            }
        }
        return delivered;
    }

    uint64_t nativeId(WindowHandle window) override { return windowExists(window) ? window : 0; }

    int readPixels(uint64_t window, std::vector<uint32_t>& out, int32_t& width, int32_t& height) override
    {
        return pixels(window, out, width, height) ? 0 : EBADF;
    }

    WindowServerCounters counters() override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_counters;
    }

private:
    // The log formats use %llu, which needs exactly this type; uint64_t is a different one,
    // unsigned long, on 64-bit Linux.
    static unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

    // Call with the lock held. The request is counted even while the log is switched off, so tests
    // can compare counters without the allocations of the log. A formatted line is limited to 159
    // characters; the rest of a long title is cut.
    template <class... Args>
    void record(const char* format, Args... args)
    {
        ++m_counters.requests;
        if (!m_logEnabled)
            return;
        if constexpr (sizeof...(Args) == 0) {
            m_log.emplace_back(format);
        } else {
            char line[160];
            std::snprintf(line, sizeof line, format, args...);
            m_log.emplace_back(line);
        }
    }

    // The lookups and helpers from here on do not lock; the caller must hold the mutex, and a
    // returned pointer is good only until the window is erased or the lock is released.
    VirtualWindow* find(uint64_t window)
    {
        auto it = m_windows.find(window);
        return it == m_windows.end() ? nullptr : &it->second;
    }
    VirtualWindow* ours(uint64_t window)
    {
        VirtualWindow* w = find(window);
        return w != nullptr && !w->host ? w : nullptr;
    }

    // Follows the chain of parents as long as the windows are children and adds up their corners.
    // A parent without a record counts as lying at (0, 0).
    Rect screenRect(const VirtualWindow& w)
    {
        if (w.kind != WindowKind::Child)
            return w.bounds;
        const VirtualWindow* parent = find(w.parent);
        const Rect origin = parent ? screenRect(*parent) : Rect{};
        return Rect{origin.left + w.bounds.left, origin.top + w.bounds.top, origin.left + w.bounds.right,
                    origin.top + w.bounds.bottom};
    }

    // New bounds; the pixels keep what overlaps, a size change invalidates the whole window.
    static void resize(VirtualWindow& w, const Rect& bounds)
    {
        const int32_t oldWidth = w.bounds.width(), oldHeight = w.bounds.height();
        const int32_t width = std::max(0, bounds.width()), height = std::max(0, bounds.height());
        w.bounds = Rect{bounds.left, bounds.top, bounds.left + width, bounds.top + height};
        // The bounds are already stored, so a pure move ends here with its pixels untouched. Host
        // windows have no pixels at all.
        if (w.host || (width == oldWidth && height == oldHeight && !w.pixels.empty()))
            return;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        // Copied row by row because the row length changes. From 4 x 3 to 2 x 5, three rows of two
        // pixels each are kept and the two new rows stay zero.
        for (int32_t row = 0; row < std::min(oldHeight, height); ++row)
            std::memcpy(pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width),
                        w.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(oldWidth),
                        static_cast<size_t>(std::min(oldWidth, width)) * sizeof(uint32_t));
        w.pixels = std::move(pixels);
        w.update.invalidate(nullptr, width, height);
    }

    // Under the lock: moves the pointer and queues the leaves it causes.
    void movePointer(int32_t x, int32_t y)
    {
        m_pointerX = x;
        m_pointerY = y;
        for (auto& [id, w] : m_windows) {
            if (!w.trackLeave)
                continue;
            const Rect r = screenRect(w);
            // Right and bottom edges are outside: a window from x = 100 to 300 still contains 299,
            // while a move to 300 queues its leave.
            if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
                w.trackLeave = false;
                m_queue.emplace_back(id, kMsgMouseLeave, 0, 0);
            }
        }
    }

    std::mutex m_mutex;
    std::map<uint64_t, VirtualWindow> m_windows;
    std::vector<WindowHandle> m_zOrder;
    std::deque<Queued> m_queue;
    std::vector<std::string> m_log;
    bool m_logEnabled = true;
    WindowServerCounters m_counters;
    // Starts at 1, so 0 can mean "no window". It only goes up, and reset() leaves it alone, so an
    // old handle cannot come to name a new window.
    uint64_t m_nextId = 1;
    int32_t m_pointerX = 0, m_pointerY = 0;
    bool m_keys[256] = {};
    bool m_keysNow[256] = {};
    std::u16string m_nextKeyChars;
    bool m_nextDeadKey = false;
    bool m_haveNextKeyChars = false;
    std::u16string m_keyChars;  // of the key message being delivered
    int m_keyCount = 0;         // -1: dead key
    // Any id passed to setFocus(), so it can be a host window's; 0 when nothing has the focus.
    uint64_t m_focus = 0;
    uint64_t m_keyReturn = 0;  // the host's window that held the focus before ours took it
    WindowHandle m_capture = 0;
    WindowHandle m_active = 0;
    std::vector<MonitorInfo> m_monitors{defaultMonitor()};
    int m_failingCreations = 0;
};

HeadlessWindowSystem& screen()
{
    // Built on first use, and the language makes that safe when several threads arrive at once.
    // Both the WindowSystem interface and the functions for tests go through this object, so tests
    // see exactly the windows the program made.
    static HeadlessWindowSystem instance;
    return instance;
}

}  // namespace

WindowSystem& headlessWindowSystem()
{
    return screen();
}

namespace headless {

void resetScreen() { screen().reset(); }
void failNextWindowCreations(int count) { screen().failCreations(count); }
std::vector<std::string> callLog() { return screen().log(); }
void clearCallLog() { screen().clearLog(); }
void setCallLogEnabled(bool enabled) { screen().enableLog(enabled); }
size_t countLogLines(const std::string& prefix) { return screen().countLog(prefix); }
void inject(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam)
{
    screen().inject(window, msg, wparam, lparam);
}
intptr_t send(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam)
{
    // Goes through deliverFromSystem() rather than sendMessage(), so a key the procedure does not
    // take is passed to the host just as in a pump.
    return screen().deliverFromSystem(window, msg, wparam, lparam);
}
uint64_t createHostWindow(const Rect& screenRect) { return screen().createHost(screenRect); }
void moveWindowFromOutside(uint64_t window, const Rect& bounds) { screen().moveFromOutside(window, bounds); }
bool windowState(uint64_t window, WindowState& state) { return screen().state(window, state); }
std::vector<WindowHandle> zOrder() { return screen().stacking(); }
bool windowPixels(WindowHandle window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    return screen().pixels(window, pixels, width, height);
}
uint32_t windowPixel(WindowHandle window, int32_t x, int32_t y) { return screen().pixel(window, x, y); }
void setPointerPosition(int32_t x, int32_t y) { screen().setPointer(x, y); }
void setKeyDown(uint32_t virtualKey, bool down, bool nowOnly) { screen().setKey(virtualKey, down, nowOnly); }
void setNextKeyCharacters(const std::u16string& characters, bool deadKey)
{
    screen().setNextKeyChars(characters, deadKey);
}
void setMonitors(const std::vector<MonitorInfo>& monitors) { screen().setMonitors(monitors); }
WindowHandle activeWindow() { return screen().active(); }

}  // namespace headless

}  // namespace qel::platform
