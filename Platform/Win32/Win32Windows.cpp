// Windows of the Win32 backend: user32 windows with a DIB-section back buffer each (NativeWindow.h).
#include "Platform/Win32/Win32Api.h"
#include "Platform/Win32/Win32WindowClasses.h"

#include "Platform/Platform.h"
#include "Platform/ThreadLocalObject.h"
#include "Platform/Outcalls.h"
#include "Platform/LifeLock.h"
#include "Platform/WindowSystem.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

// Layout: a process-wide registry maps our handles (from kHandleBase up, above every HWND value,
// so that a parent may be one of ours or a host's HWND) and HWNDs to records. Each record holds
// the window, the thread that made it, its procedure, user data and back buffer (a top-down
// 32-bit DIB section selected into a memory device context; blits write its bits, endPaint
// copies the painted region to the screen with BitBlt, readPixels reads it).
//
// Messages: the system calls the class's window procedure on the window's thread, from the
// host's own message loop or from pumpWindows (PeekMessage on our windows only). The procedure
// hands the messages of NativeWindow.h on: pointer, wheel, activation, focus and close messages
// have the same numbers and argument layout; WM_KEYDOWN/WM_SYSKEYDOWN and WM_KEYUP/WM_SYSKEYUP
// become kMsgKeyDown/kMsgKeyUp with the system's keystroke flags; WM_PAINT becomes kMsgPaint.
// A key the procedure does not take is posted on to the window that held the focus before ours
// (else the host's window that holds ours).
//
// Message targets: every thread with windows has one hidden bridge window (the bridge class,
// a message-only window) whose timer pumps the thread's message targets, so that their posts
// and timers keep running while the host's own loop pumps our windows.
//
// Threads: a call naming one of our windows works from any thread. destroyWindow on another
// thread unlists the window at once, waits until a procedure of it running on its own thread
// has returned, and has the owner thread destroy the HWND (a posted message: the system
// destroys it anyway when that thread ends).

namespace qel::platform {

namespace {

using win32::widen;

constexpr uint64_t kHandleBase = uint64_t{1} << 40;
constexpr UINT kMsgDestroyFromOtherThread = WM_APP + 0x3A1;
constexpr UINT_PTR kBridgeTimerId = 1;
constexpr UINT kBridgeTimerMs = 10;

struct BackBuffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    void release()
    {
        if (dc != nullptr) {
            ::SelectObject(dc, previous);
            ::DeleteDC(dc);
        }
        if (bitmap != nullptr)
            ::DeleteObject(bitmap);
        *this = BackBuffer{};
    }

    // Sized to `w` x `h`, keeping what fits of the old picture; false when the system refuses.
    bool fit(int32_t w, int32_t h)
    {
        w = std::max(w, 1);
        h = std::max(h, 1);
        if (bits != nullptr && w == width && h == height)
            return true;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* newBits = nullptr;
        HDC newDc = ::CreateCompatibleDC(nullptr);
        if (newDc == nullptr)
            return false;
        HBITMAP newBitmap = ::CreateDIBSection(newDc, &info, DIB_RGB_COLORS, &newBits, nullptr, 0);
        if (newBitmap == nullptr) {
            ::DeleteDC(newDc);
            return false;
        }
        HGDIOBJ newPrevious = ::SelectObject(newDc, newBitmap);
        auto* pixels = static_cast<uint32_t*>(newBits);
        std::memset(pixels, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        ::GdiFlush();
        for (int32_t row = 0; row < std::min(h, height); ++row)
            std::memcpy(pixels + static_cast<size_t>(row) * static_cast<size_t>(w),
                        bits + static_cast<size_t>(row) * static_cast<size_t>(width),
                        static_cast<size_t>(std::min(w, width)) * 4);
        release();
        dc = newDc;
        bitmap = newBitmap;
        previous = newPrevious;
        bits = pixels;
        width = w;
        height = h;
        return true;
    }
};

struct Record {
    WindowHandle handle = 0;
    HWND hwnd = nullptr;
    DWORD thread = 0;
    WindowKind kind = WindowKind::Child;
    WindowProc proc;
    LifeLock life;  // taken by every call of the procedure (LifeLock.h); null: none
    std::atomic<uintptr_t> userData{0};
    bool unlisted = false;  // destroyWindow ran: no procedure call any more (registry lock)
    int running = 0;        // procedures in flight (registry lock)
    // Owner thread only:
    BackBuffer buffer;
    PAINTSTRUCT paint{};
    bool painting = false;
    bool trackingLeave = false;  // one kMsgMouseLeave asked for
    bool placing = false;        // our own setWindowPos runs: no kMsgBoundsChanged

    ~Record() { buffer.release(); }  // the last holder, on any thread: GDI objects are not thread-bound
};

// The key message being delivered; its characters are computed once, when first asked for.
struct KeyMessage {
    bool active = false;
    UINT vk = 0;
    UINT scan = 0;
    bool charsDone = false;
    int count = 0;
    wchar_t chars[8] = {};
};

// Per thread: the bridge window, the windows' count, the key message being delivered.
struct ThreadState {
    HWND bridge = nullptr;
    size_t windows = 0;
    HWND keyReturn = nullptr;  // the host's window that held the focus before ours
    bool pointerHidden = false;
    int pumpDepth = 0;
    bool inBridgeTimer = false;
    KeyMessage key;
    std::vector<HWND> pumpList;
};

ThreadState& threadState() { return ThreadLocalObject<ThreadState>::get(); }

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;  // a procedure of an unlisted window returned
    std::unordered_map<WindowHandle, std::shared_ptr<Record>> byHandle;
    std::unordered_map<HWND, std::shared_ptr<Record>> byHwnd;
    uint64_t next = kHandleBase;
    std::atomic<uint64_t> requests{0};
    std::atomic<uint64_t> errors{0};
};

Registry& registry()
{
    static Registry* instance = new Registry;  // outlives every window of late static destructors
    return *instance;
}

void countRequest() { registry().requests.fetch_add(1, std::memory_order_relaxed); }
void countError() { registry().errors.fetch_add(1, std::memory_order_relaxed); }

std::shared_ptr<Record> find(WindowHandle window)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.byHandle.find(window);
    return it == r.byHandle.end() ? nullptr : it->second;
}

std::shared_ptr<Record> findHwnd(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    auto it = r.byHwnd.find(hwnd);
    return it == r.byHwnd.end() ? nullptr : it->second;
}

// The HWND of one of our handles or of a host's window id; null when ours is gone.
HWND hwndOf(uint64_t window)
{
    if (window >= kHandleBase) {
        const std::shared_ptr<Record> r = find(window);
        return r ? r->hwnd : nullptr;
    }
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

// The id under which a window is named to callers: our handle, or the HWND value.
uint64_t idOf(HWND hwnd)
{
    if (hwnd == nullptr)
        return 0;
    if (const std::shared_ptr<Record> r = findHwnd(hwnd))
        return r->handle;
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
}

Rect rectOf(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// Runs the window's procedure unless the window was unlisted; counted as running meanwhile.
// The host's own message loop calls us too: the procedure runs inside the window's life
// (LifeLock.h), whose lock is taken before the window counts as running, so that a thread that
// holds it while it destroys the window (an editor's close) never waits for a procedure that
// waits for it. A thread inside another life does not wait: the message is dropped then.
intptr_t deliver(const std::shared_ptr<Record>& record, uint32_t msg, uint64_t wparam, int64_t lparam)
{
    // An entry of its own when the host's loop called us: calls to the host that the procedure
    // queues are made once the life's lock is released (Outcalls.h).
    const EntryScope entry;
    const LifeEntry life(record->life, LifeEntry::Mode::WaitUnlessInLife);
    if (!life.held())
        return 0;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        if (record->unlisted)
            return 0;
        ++record->running;
    }
    struct Done {
        Registry& r;
        Record& record;
        ~Done()
        {
            std::lock_guard<std::mutex> hold(r.mutex);
            if (--record.running == 0 && record.unlisted)
                r.idle.notify_all();
        }
    } done{r, *record};
    return record->proc(record->handle, msg, wparam, lparam);
}

void blitBuffer(Record& record, HDC target, const RECT& area)
{
    if (record.buffer.bits == nullptr)
        return;
    ::GdiFlush();
    if (!::BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top,
                  record.buffer.dc, area.left, area.top, SRCCOPY))
        countError();
}

// The key message being delivered, for keyCharacters; restored after it (a procedure may
// send a key message of its own).
class KeyScope {
public:
    KeyScope(UINT vk, UINT scan) : m_saved(threadState().key)
    {
        threadState().key = KeyMessage{true, vk, scan, false, 0, {}};
    }
    ~KeyScope() { threadState().key = m_saved; }
    KeyScope(const KeyScope&) = delete;
    KeyScope& operator=(const KeyScope&) = delete;

private:
    KeyMessage m_saved;
};

LRESULT keyMessage(const std::shared_ptr<Record>& record, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    intptr_t taken = 0;
    {
        const KeyScope scope(static_cast<UINT>(wparam),
                             static_cast<UINT>((lparam >> 16) & 0xFF) | (down ? 0u : 0x8000u));
        taken = deliver(record, down ? kMsgKeyDown : kMsgKeyUp, wparam,
                        static_cast<int64_t>(static_cast<uint32_t>(lparam)));
    }
    if (taken != 0)
        return 0;
    // Not taken: the host's window gets it, as if ours were not there.
    HWND host = threadState().keyReturn;
    if (host == nullptr || !::IsWindow(host))
        host = ::GetAncestor(hwnd, GA_PARENT);
    if (host != nullptr && host != ::GetDesktopWindow() && !findHwnd(host))
        ::PostMessageW(host, message, wparam, lparam);
    else if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    return 0;
}

LRESULT paintMessage(const std::shared_ptr<Record>& record, HWND hwnd)
{
    deliver(record, kMsgPaint, 0, 0);
    // A procedure that did not paint: the region shows what the back buffer holds.
    RECT pending{};
    if (::GetUpdateRect(hwnd, &pending, FALSE)) {
        PAINTSTRUCT ps{};
        if (HDC dc = ::BeginPaint(hwnd, &ps)) {
            blitBuffer(*record, dc, ps.rcPaint);
            ::EndPaint(hwnd, &ps);
        }
    }
    return 0;
}

void threadGainsWindow()
{
    ThreadState& t = threadState();
    if (t.windows++ != 0 || t.bridge != nullptr)
        return;
    t.bridge = ::CreateWindowExW(0, win32::bridgeClassName(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, win32::moduleInstance(), nullptr);
    if (t.bridge != nullptr)
        ::SetTimer(t.bridge, kBridgeTimerId, kBridgeTimerMs, nullptr);
    else
        countError();
}

// The window's own thread, when the window is gone (WM_NCDESTROY).
void threadLosesWindow()
{
    ThreadState& t = threadState();
    if (t.windows > 0 && --t.windows == 0 && t.bridge != nullptr) {
        ::KillTimer(t.bridge, kBridgeTimerId);
        ::DestroyWindow(t.bridge);
        t.bridge = nullptr;
    }
}

// Removes a record from the registry; false when it was gone already.
bool unlist(const std::shared_ptr<Record>& record)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    if (record->unlisted)
        return false;
    record->unlisted = true;
    r.byHandle.erase(record->handle);
    r.byHwnd.erase(record->hwnd);
    return true;
}

// The pointer left a window that asked for it (the system's WM_MOUSELEAVE does not come with
// every driver, a pointer moved by SetCursorPos included): checked at every pump and bridge tick.
int deliverPointerLeaves(DWORD thread)
{
    std::vector<std::shared_ptr<Record>> left;
    POINT p{};
    if (!::GetCursorPos(&p))
        return 0;
    HWND under = ::WindowFromPoint(p);
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.mutex);
        for (const auto& [hwnd, record] : r.byHwnd)
            if (record->thread == thread && record->trackingLeave && under != hwnd && !::IsChild(hwnd, under))
                left.push_back(record);
    }
    for (const std::shared_ptr<Record>& record : left) {
        record->trackingLeave = false;
        deliver(record, kMsgMouseLeave, 0, 0);
    }
    return static_cast<int>(left.size());
}

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_ERASEBKGND)
        return 1;  // the back buffer covers the whole client area
    if (message == kMsgDestroyFromOtherThread) {
        ::DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        // Destroyed here, by its thread's end or with its parent: unlisted in any case.
        if (const std::shared_ptr<Record> record = findHwnd(hwnd))
            unlist(record);
        threadLosesWindow();
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    const std::shared_ptr<Record> record = findHwnd(hwnd);
    if (!record)
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    const auto wp = static_cast<uint64_t>(wparam);
    const auto lp = static_cast<int64_t>(lparam);
    switch (message) {
    case WM_PAINT:
        return paintMessage(record, hwnd);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return keyMessage(record, hwnd, message, wparam, lparam);
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        return 0;  // characters come with the key messages (keyCharacters)
    case WM_KILLFOCUS:
        deliver(record, kMsgKillFocus, idOf(reinterpret_cast<HWND>(wparam)), 0);
        return 0;
    case WM_MOUSELEAVE:
        if (record->trackingLeave) {
            record->trackingLeave = false;
            deliver(record, message, wp, lp);
        }
        return 0;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_CLOSE:
        deliver(record, message, wp, lp);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
        if (!record->placing && (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
            deliver(record, kMsgBoundsChanged, 0, 0);
        return 0;
    }
    default:
        break;
    }
    if (message >= WM_MOUSEFIRST && message <= WM_XBUTTONDBLCLK) {
        deliver(record, message, wp, lp);
        return message >= WM_XBUTTONDOWN ? TRUE : 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK bridgeWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == kBridgeTimerId) {
        // The message targets of this thread; our windows are pumped by the loop that got here.
        ThreadState& t = threadState();
        if (!t.inBridgeTimer) {
            const EntryScope entry;
            t.inBridgeTimer = true;
            pump();
            t.inBridgeTimer = false;
            deliverPointerLeaves(::GetCurrentThreadId());
        }
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

class Win32WindowSystem final : public WindowSystem {
public:
    int createWindow(const WindowCreate& create, WindowHandle& window) override
    {
        if (!create.proc)
            return EINVAL;
        if (create.kind == WindowKind::Child && create.parent == 0)
            return EINVAL;
        if (const int err = win32::ensureWindowClasses(); err != 0)
            return err;
        HWND parent = create.parent != 0 ? hwndOf(create.parent) : nullptr;
        if (create.parent != 0 && (parent == nullptr || !::IsWindow(parent)))
            return EINVAL;
        DWORD style = WS_CLIPSIBLINGS;
        DWORD exStyle = (create.style & kStyleToolWindow) != 0 ? WS_EX_TOOLWINDOW : 0;
        RECT frame{create.bounds.left, create.bounds.top, create.bounds.right, create.bounds.bottom};
        if (create.kind == WindowKind::Child) {
            style |= WS_CHILD;
        } else {
            style |= WS_POPUP;
            if (create.kind == WindowKind::Popup)
                exStyle |= WS_EX_TOOLWINDOW;
            if (create.kind == WindowKind::Tool && (create.style & kStyleDecorated) != 0) {
                style |= WS_CAPTION | WS_SYSMENU;
                ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
            }
            // Owned by the owner's top-level window.
            if (parent != nullptr)
                parent = ::GetAncestor(parent, GA_ROOT);
        }
        auto record = std::make_shared<Record>();
        record->thread = ::GetCurrentThreadId();
        record->kind = create.kind;
        record->proc = create.proc;
        record->life = currentLife();
        Registry& r = registry();
        {
            std::lock_guard<std::mutex> hold(r.mutex);
            record->handle = r.next++;
        }
        countRequest();
        HWND hwnd = ::CreateWindowExW(exStyle, win32::mainClassName(), nullptr, style, frame.left, frame.top,
                                      frame.right - frame.left, frame.bottom - frame.top, parent, nullptr,
                                      win32::moduleInstance(), nullptr);
        if (hwnd == nullptr) {
            countError();
            return win32::lastErrno();
        }
        record->hwnd = hwnd;
        {
            std::lock_guard<std::mutex> hold(r.mutex);
            r.byHandle.emplace(record->handle, record);
            r.byHwnd.emplace(hwnd, record);
        }
        threadGainsWindow();
        window = record->handle;
        return 0;
    }

    int destroyWindow(WindowHandle window) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record || !unlist(record))
            return EBADF;
        countRequest();
        if (record->thread == ::GetCurrentThreadId()) {
            if (::GetCapture() == record->hwnd)
                ::ReleaseCapture();
            ::DestroyWindow(record->hwnd);
            return 0;
        }
        // Another thread's window: wait for its procedure, then let its thread destroy it.
        Registry& r = registry();
        {
            std::unique_lock<std::mutex> hold(r.mutex);
            r.idle.wait(hold, [&] { return record->running == 0; });
        }
        ::PostMessageW(record->hwnd, kMsgDestroyFromOtherThread, 0, 0);
        return 0;
    }

    bool windowExists(WindowHandle window) override { return find(window) != nullptr; }

    size_t windowCount() override
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.mutex);
        return r.byHandle.size();
    }

    void setUserData(WindowHandle window, uintptr_t data) override
    {
        if (const std::shared_ptr<Record> record = find(window))
            record->userData.store(data, std::memory_order_release);
    }

    uintptr_t userData(WindowHandle window) override
    {
        const std::shared_ptr<Record> record = find(window);
        return record ? record->userData.load(std::memory_order_acquire) : 0;
    }

    int showWindow(WindowHandle window, bool show, bool activate) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record)
            return EBADF;
        countRequest();
        const int command = !show ? SW_HIDE : activate ? SW_SHOW : SW_SHOWNOACTIVATE;
        if (record->thread == ::GetCurrentThreadId())
            ::ShowWindow(record->hwnd, command);
        else
            ::ShowWindowAsync(record->hwnd, command);
        return 0;
    }

    int setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t flags) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record)
            return EBADF;
        countRequest();
        // The flags of NativeWindow.h are the system's.
        UINT systemFlags = flags & (SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS |
                                    SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
        if (record->thread != ::GetCurrentThreadId())
            systemFlags |= SWP_ASYNCWINDOWPOS;
        RECT frame{x, y, x + width, y + height};
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(record->hwnd, GWL_STYLE));
        if ((style & WS_CAPTION) == WS_CAPTION)
            ::AdjustWindowRectEx(&frame, style, FALSE,
                                 static_cast<DWORD>(::GetWindowLongPtrW(record->hwnd, GWL_EXSTYLE)));
        const bool own = record->thread == ::GetCurrentThreadId();
        if (own)
            record->placing = true;
        const BOOL placed = ::SetWindowPos(record->hwnd, HWND_TOP, frame.left, frame.top, frame.right - frame.left,
                                           frame.bottom - frame.top, systemFlags);
        if (own)
            record->placing = false;
        if (!placed) {
            countError();
            return win32::lastErrno();
        }
        return 0;
    }

    // The client area in screen coordinates (our windows have no frame unless decorated).
    int getWindowRect(uint64_t window, Rect& rect) override
    {
        HWND hwnd = hwndOf(window);
        RECT client{};
        if (hwnd == nullptr || !::GetClientRect(hwnd, &client))
            return EBADF;
        POINT origin{0, 0};
        ::ClientToScreen(hwnd, &origin);
        rect = Rect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        return 0;
    }

    bool monitorFromRect(const Rect& rect, MonitorInfo& info) override
    {
        const RECT area{rect.left, rect.top, rect.right, rect.bottom};
        HMONITOR monitor = ::MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (monitor == nullptr || !::GetMonitorInfoW(monitor, &mi))
            return false;
        info.monitor = rectOf(mi.rcMonitor);
        info.workArea = rectOf(mi.rcWork);
        info.primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
        return true;
    }

    int setTitle(WindowHandle window, const std::string& title) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record)
            return EBADF;
        countRequest();
        return ::SetWindowTextW(record->hwnd, widen(title).c_str()) ? 0 : win32::lastErrno();
    }

    bool desktopRect(Rect& rect) override
    {
        RECT desktop{};
        if (!::GetWindowRect(::GetDesktopWindow(), &desktop))
            return false;
        rect = rectOf(desktop);
        return true;
    }

    void invalidateRect(WindowHandle window, const Rect* rect) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record)
            return;
        countRequest();
        const RECT area = rect ? RECT{rect->left, rect->top, rect->right, rect->bottom} : RECT{};
        ::InvalidateRect(record->hwnd, rect ? &area : nullptr, FALSE);
    }

    bool getUpdateRect(WindowHandle window, Rect& rect) override
    {
        const std::shared_ptr<Record> record = find(window);
        RECT pending{};
        if (!record || !::GetUpdateRect(record->hwnd, &pending, FALSE))
            return false;
        rect = rectOf(pending);
        return !rect.empty();
    }

    // Owner thread. The system's paint of the pending region (which validates it).
    PaintContext beginPaint(WindowHandle window) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record || record->thread != ::GetCurrentThreadId() || record->painting)
            return {};
        RECT client{};
        ::GetClientRect(record->hwnd, &client);
        if (!record->buffer.fit(client.right, client.bottom)) {
            countError();
            return {};
        }
        if (::BeginPaint(record->hwnd, &record->paint) == nullptr) {
            countError();
            return {};
        }
        record->painting = true;
        PaintContext context;
        context.window = window;
        context.clip = intersectRects(rectOf(record->paint.rcPaint), Rect{0, 0, client.right, client.bottom});
        return context;
    }

    void endPaint(PaintContext& context) override
    {
        const std::shared_ptr<Record> record = find(context.window);
        if (!record || !record->painting || record->thread != ::GetCurrentThreadId())
            return;
        countRequest();
        blitBuffer(*record, record->paint.hdc, record->paint.rcPaint);
        ::EndPaint(record->hwnd, &record->paint);
        record->painting = false;
    }

    void blit(PaintContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
              const uint32_t* pixels, size_t stride) override
    {
        const std::shared_ptr<Record> record = find(context.window);
        if (!record || !record->painting)
            return;
        BackBuffer& b = record->buffer;
        const Rect part = clippedBlit(context, x, y, width, height, b.width, b.height);
        if (part.empty())
            return;
        const int32_t sourceX = part.left - (x + context.originX);
        const int32_t sourceY = part.top - (y + context.originY);
        ::GdiFlush();
        for (int32_t row = 0; row < part.height(); ++row) {
            const auto* from = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                 static_cast<size_t>(sourceY + row) * stride) +
                               sourceX;
            std::memcpy(b.bits + static_cast<size_t>(part.top + row) * static_cast<size_t>(b.width) + part.left,
                        from, static_cast<size_t>(part.width()) * 4);
        }
    }

    int setCapture(WindowHandle window) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record)
            return EBADF;
        if (record->thread != ::GetCurrentThreadId())
            return EPERM;
        countRequest();
        ::SetCapture(record->hwnd);
        return 0;
    }

    void releaseCapture() override
    {
        countRequest();
        ::ReleaseCapture();
    }

    WindowHandle captureWindow() override
    {
        const std::shared_ptr<Record> record = findHwnd(::GetCapture());
        return record ? record->handle : 0;
    }

    void trackPointerLeave(WindowHandle window) override
    {
        const std::shared_ptr<Record> record = find(window);
        if (!record || record->thread != ::GetCurrentThreadId())
            return;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = record->hwnd;
        track.dwHoverTime = 0;
        record->trackingLeave = true;
        if (!::TrackMouseEvent(&track))
            countError();
    }

    bool getPointerPosition(int32_t& x, int32_t& y) override
    {
        POINT p{};
        if (!::GetCursorPos(&p))
            return false;
        x = p.x;
        y = p.y;
        return true;
    }

    bool isKeyDown(uint32_t vk) override { return (::GetKeyState(static_cast<int>(vk)) & 0x8000) != 0; }
    bool isKeyDownNow(uint32_t vk) override { return (::GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0; }

    int keyCharacters(char16_t* buffer, int capacity) override
    {
        KeyMessage& k = threadState().key;
        if (!k.active)
            return 0;
        if (!k.charsDone) {
            BYTE keys[256] = {};
            ::GetKeyboardState(keys);
            k.count = ::ToUnicode(k.vk, k.scan, keys, k.chars, 8, 0);
            k.charsDone = true;
        }
        if (k.count < 0)
            return -1;
        const int count = std::min(k.count, capacity);
        for (int i = 0; i < count; ++i)
            buffer[i] = static_cast<char16_t>(k.chars[i]);
        return count;
    }

    uint64_t setFocus(uint64_t window) override
    {
        HWND target = window != 0 ? hwndOf(window) : nullptr;
        if (window != 0 && target == nullptr)
            return 0;
        countRequest();
        HWND previous = ::SetFocus(target);
        if (previous != nullptr && !findHwnd(previous) && target != nullptr && findHwnd(target))
            threadState().keyReturn = previous;
        return idOf(previous);
    }

    uint64_t focusWindow() override { return idOf(::GetFocus()); }

    intptr_t sendMessage(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam) override
    {
        const std::shared_ptr<Record> record = find(window);
        return record ? deliver(record, msg, wparam, lparam) : 0;
    }

    // The calling thread's windows only, so that the host's own messages stay in its queue.
    int pumpWindows() override
    {
        ThreadState& t = threadState();
        if (t.inBridgeTimer)
            return 0;
        const PumpScope scope(t.pumpDepth);
        std::vector<HWND> ownList;
        std::vector<HWND>& list = scope.outermost() ? t.pumpList : ownList;
        list.clear();
        const DWORD self = ::GetCurrentThreadId();
        {
            // PeekMessage on a window takes its children's messages too: the outermost of ours.
            Registry& r = registry();
            std::lock_guard<std::mutex> hold(r.mutex);
            for (const auto& [hwnd, record] : r.byHwnd)
                if (record->thread == self && r.byHwnd.count(::GetAncestor(hwnd, GA_PARENT)) == 0)
                    list.push_back(hwnd);
        }
        int delivered = 0;
        MSG m{};
        for (HWND hwnd : list) {
            // Bounded: a window that keeps asking for paints cannot hold the caller.
            for (int i = 0; i < 512 && ::PeekMessageW(&m, hwnd, 0, 0, PM_REMOVE); ++i) {
                ::DispatchMessageW(&m);
                ++delivered;
            }
        }
        return delivered + deliverPointerLeaves(self);
    }

    WindowServerCounters counters() override
    {
        Registry& r = registry();
        return WindowServerCounters{r.requests.load(std::memory_order_relaxed), 0,
                                    r.errors.load(std::memory_order_relaxed)};
    }

    uint64_t nativeId(WindowHandle window) override
    {
        const std::shared_ptr<Record> record = find(window);
        return record ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record->hwnd)) : 0;
    }

    // Ours: the back buffer (what the window was last painted with). A host's window: its
    // client area as the screen shows it.
    int readPixels(uint64_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) override
    {
        if (const std::shared_ptr<Record> record = window >= kHandleBase ? find(window) : findHwnd(hwndOf(window))) {
            if (record->thread != ::GetCurrentThreadId())
                return EPERM;
            RECT client{};
            ::GetClientRect(record->hwnd, &client);
            if (!record->buffer.fit(client.right, client.bottom))
                return ENOMEM;
            ::GdiFlush();
            width = record->buffer.width;
            height = record->buffer.height;
            pixels.assign(record->buffer.bits, record->buffer.bits + static_cast<size_t>(width) * height);
            return 0;
        }
        HWND hwnd = hwndOf(window);
        RECT client{};
        if (hwnd == nullptr || !::GetClientRect(hwnd, &client))
            return EBADF;
        BackBuffer copy;
        if (!copy.fit(client.right, client.bottom))
            return ENOMEM;
        HDC screen = ::GetDC(hwnd);
        ::BitBlt(copy.dc, 0, 0, copy.width, copy.height, screen, 0, 0, SRCCOPY);
        ::ReleaseDC(hwnd, screen);
        ::GdiFlush();
        width = copy.width;
        height = copy.height;
        pixels.assign(copy.bits, copy.bits + static_cast<size_t>(width) * height);
        copy.release();
        return 0;
    }

    bool warpPointer(int32_t x, int32_t y) override
    {
        countRequest();
        return ::SetCursorPos(x, y) != FALSE;
    }

    // The system keeps a show count per thread: one hide is undone by one show.
    bool showPointer(bool show) override
    {
        ThreadState& t = threadState();
        if (show == !t.pointerHidden)
            return true;
        countRequest();
        ::ShowCursor(show ? TRUE : FALSE);
        t.pointerHidden = !show;
        return true;
    }

    bool setClipboardText(const std::string& text) override
    {
        const std::wstring wide = widen(text);
        if (!::OpenClipboard(threadState().bridge))
            return false;
        countRequest();
        ::EmptyClipboard();
        const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* to = ::GlobalLock(block)) {
                std::memcpy(to, wide.c_str(), bytes);
                ::GlobalUnlock(block);
                if (::SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
                    ::GlobalFree(block);
                    countError();
                }
            } else {
                ::GlobalFree(block);
            }
        }
        ::CloseClipboard();
        return true;
    }

    bool getClipboardText(std::string& text) override
    {
        if (!::OpenClipboard(threadState().bridge))
            return false;
        text.clear();
        if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(block))) {
                text = win32::narrow(chars);
                ::GlobalUnlock(block);
            }
        }
        ::CloseClipboard();
        return true;
    }

};

}  // namespace

namespace win32 {

ModalLoopScope::ModalLoopScope() : m_wasInBridgeTimer(threadState().inBridgeTimer)
{
    threadState().inBridgeTimer = false;
}
ModalLoopScope::~ModalLoopScope() { threadState().inBridgeTimer = m_wasInBridgeTimer; }

WNDPROC mainWindowProcedure() { return &mainWindowProc; }
WNDPROC bridgeWindowProcedure() { return &bridgeWindowProc; }

}  // namespace win32

WindowSystem& nativeWindowSystem()
{
    static Win32WindowSystem instance;
    return instance;
}

bool nativeDisplayAvailable() { return true; }

}  // namespace qel::platform
