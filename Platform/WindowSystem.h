// The backend table behind NativeWindow.h: one implementation per window backend.
#pragma once

// NativeWindow.cpp forwards every call of NativeWindow.h (and the pointer and clipboard calls of
// Platform.h) to the selected backend's `WindowSystem`. The update-region and paint-context
// bookkeeping is the same for both backends and lives here as small helpers.

#include "Platform/NativeWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qel::platform {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    virtual int createWindow(const WindowCreate& create, WindowHandle& window) = 0;
    virtual int destroyWindow(WindowHandle window) = 0;
    virtual bool windowExists(WindowHandle window) = 0;
    virtual size_t windowCount() = 0;  // windows alive on any thread
    virtual void setUserData(WindowHandle window, uintptr_t data) = 0;
    virtual uintptr_t userData(WindowHandle window) = 0;
    virtual int showWindow(WindowHandle window, bool show, bool activate) = 0;
    virtual int setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width,
                             int32_t height, uint32_t flags) = 0;
    virtual int getWindowRect(uint64_t window, Rect& rect) = 0;
    virtual bool monitorFromRect(const Rect& rect, MonitorInfo& info) = 0;
    virtual int setTitle(WindowHandle window, const std::string& title) = 0;
    virtual bool desktopRect(Rect& rect) = 0;

    virtual void invalidateRect(WindowHandle window, const Rect* rect) = 0;
    virtual bool getUpdateRect(WindowHandle window, Rect& rect) = 0;
    virtual PaintContext beginPaint(WindowHandle window) = 0;
    virtual void endPaint(PaintContext& context) = 0;
    virtual void blit(PaintContext& context, int32_t x, int32_t y, int32_t width,
                      int32_t height, const uint32_t* pixels, size_t stride) = 0;

    virtual int setCapture(WindowHandle window) = 0;
    virtual void releaseCapture() = 0;
    virtual WindowHandle captureWindow() = 0;
    virtual void trackPointerLeave(WindowHandle window) = 0;
    virtual bool getPointerPosition(int32_t& x, int32_t& y) = 0;
    virtual bool isKeyDown(uint32_t virtualKey) = 0;
    virtual bool isKeyDownNow(uint32_t virtualKey) = 0;
    virtual int keyCharacters(char16_t* buffer, int capacity) = 0;
    virtual uint64_t setFocus(uint64_t window) = 0;
    virtual uint64_t focusWindow() = 0;

    virtual intptr_t sendMessage(WindowHandle window, uint32_t msg, uint64_t wparam,
                                 int64_t lparam) = 0;
    virtual int pumpWindows() = 0;
    virtual WindowServerCounters counters() = 0;
    virtual uint64_t nativeId(WindowHandle window) = 0;
    virtual int readPixels(uint64_t window, std::vector<uint32_t>& pixels, int32_t& width,
                           int32_t& height) = 0;

    // Pointer and clipboard calls of Platform.h: false when this backend leaves them to the
    // process-wide records (no server on this thread).
    virtual bool warpPointer(int32_t, int32_t) { return false; }
    virtual bool showPointer(bool) { return false; }
    virtual bool setClipboardText(const std::string&) { return false; }
    virtual bool getClipboardText(std::string&) { return false; }
};

WindowSystem& headlessWindowSystem();
// The system's windows: X11 on Linux, Win32 on Windows.
WindowSystem& nativeWindowSystem();
// Linux: opens and closes a connection to check that an X server answers; false without one.
// Windows: true.
bool nativeDisplayAvailable();

// The selected backend's pointer and clipboard calls (false: it left them to the records).
bool backendWarpPointer(int32_t x, int32_t y);
bool backendShowPointer(bool show);
bool backendSetClipboardText(const std::string& text);
bool backendGetClipboardText(std::string& text);

// ---------------------------------------------------------------------------------------------
// Shared bookkeeping

inline Rect intersectRects(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return r.empty() ? Rect{} : r;
}

inline Rect unionRects(const Rect& a, const Rect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The pending update region of one window (its bounding box) and the paint in progress.
struct UpdateState {
    Rect pending;  // client coordinates, clipped to the client area; empty: nothing pending
    bool painting = false;

    // Adds a client rectangle (null: the whole client area of `width` x `height`).
    void invalidate(const Rect* rect, int32_t width, int32_t height)
    {
        const Rect client{0, 0, width, height};
        pending = unionRects(pending, rect ? intersectRects(*rect, client) : client);
    }
    // Starts a paint of the pending region and validates it.
    PaintContext begin(WindowHandle window)
    {
        PaintContext context;
        context.window = window;
        context.clip = pending;
        pending = Rect{};
        painting = true;
        return context;
    }
};

// The part of a blit of `width` x `height` at (x, y) that the context's clip lets through,
// clipped further to a client area of `clientWidth` x `clientHeight`; empty when none.
inline Rect clippedBlit(const PaintContext& context, int32_t x, int32_t y, int32_t width,
                        int32_t height, int32_t clientWidth, int32_t clientHeight)
{
    if (width <= 0 || height <= 0)
        return Rect{};
    const Rect target{x + context.originX, y + context.originY, x + context.originX + width,
                      y + context.originY + height};
    return intersectRects(intersectRects(target, context.clip),
                          Rect{0, 0, clientWidth, clientHeight});
}

// Counts the pumps on a thread's stack (a window procedure may pump): the outermost one may
// reuse its lists, so that a steady pump allocates nothing.
class PumpScope {
public:
    explicit PumpScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~PumpScope() { --m_depth; }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
    bool outermost() const { return m_depth == 1; }

private:
    int& m_depth;
};

// The monitor with the largest intersection with `rect`, else the nearest one (by the gap
// between the rectangles); false when there is none.
inline bool nearestMonitor(const std::vector<MonitorInfo>& monitors, const Rect& rect, MonitorInfo& info)
{
    const MonitorInfo* best = nullptr;
    int64_t bestArea = 0;
    int64_t bestGap = 0;
    for (const MonitorInfo& m : monitors) {
        const Rect common = intersectRects(m.monitor, rect);
        const int64_t area = int64_t{common.width()} * common.height();
        const int64_t dx = std::max({0, m.monitor.left - rect.right, rect.left - m.monitor.right});
        const int64_t dy = std::max({0, m.monitor.top - rect.bottom, rect.top - m.monitor.bottom});
        const int64_t gap = dx * dx + dy * dy;
        if (best == nullptr || area > bestArea || (area == 0 && bestArea == 0 && gap < bestGap)) {
            best = &m;
            bestArea = area;
            bestGap = gap;
        }
    }
    if (best == nullptr)
        return false;
    info = *best;
    return true;
}

}  // namespace qel::platform
