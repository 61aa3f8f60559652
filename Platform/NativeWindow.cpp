// Native windows: backend selection and the calls of NativeWindow.h forwarded to it.
#include "Platform/NativeWindow.h"

#include "Platform/Platform.h"
#include "Platform/WindowSystem.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace qel::platform {

namespace {

std::atomic<WindowBackend> g_backend{WindowBackend::Headless};
// Serializes selectors, so that the checks and the store in selectWindowBackend() form one step
// among them. Forwarded calls don't take it; they rely on the atomic load alone.
std::mutex g_selectMutex;

// Every call with no backend fails; this one does nothing and answers "no".
class NoWindowSystem final : public WindowSystem {
public:
    // The handle reference is left as it was, so callers have to go by the returned code and not
    // by the handle.
    int createWindow(const WindowCreate&, WindowHandle&) override { return ENODEV; }
    int destroyWindow(WindowHandle) override { return ENODEV; }
    bool windowExists(WindowHandle) override { return false; }
    size_t windowCount() override { return 0; }
    void setUserData(WindowHandle, uintptr_t) override {}
    uintptr_t userData(WindowHandle) override { return 0; }
    int showWindow(WindowHandle, bool, bool) override { return ENODEV; }
    int setWindowPos(WindowHandle, int32_t, int32_t, int32_t, int32_t, uint32_t) override { return ENODEV; }
    int getWindowRect(uint64_t, Rect&) override { return ENODEV; }
    bool monitorFromRect(const Rect&, MonitorInfo&) override { return false; }
    int setTitle(WindowHandle, const std::string&) override { return ENODEV; }
    bool desktopRect(Rect&) override { return false; }
    void invalidateRect(WindowHandle, const Rect*) override {}
    bool getUpdateRect(WindowHandle, Rect&) override { return false; }
    // An empty context has window 0 and tests false, so the endPaint() and blit() wrappers below
    // stop before they reach a backend.
    PaintContext beginPaint(WindowHandle) override { return {}; }
    void endPaint(PaintContext&) override {}
    void blit(PaintContext&, int32_t, int32_t, int32_t, int32_t, const uint32_t*, size_t) override {}
    int setCapture(WindowHandle) override { return ENODEV; }
    void releaseCapture() override {}
    WindowHandle captureWindow() override { return 0; }
    void trackPointerLeave(WindowHandle) override {}
    bool getPointerPosition(int32_t&, int32_t&) override { return false; }
    bool isKeyDown(uint32_t) override { return false; }
    bool isKeyDownNow(uint32_t) override { return false; }
    // This int is a count and not an error code: 0 means no characters, where ENODEV would read as
    // a number of characters written. pumpWindows() answers 0 for the same reason.
    int keyCharacters(char16_t*, int) override { return 0; }
    uint64_t setFocus(uint64_t) override { return 0; }
    uint64_t focusWindow() override { return 0; }
    intptr_t sendMessage(WindowHandle, uint32_t, uint64_t, int64_t) override { return 0; }
    int pumpWindows() override { return 0; }
    WindowServerCounters counters() override { return {}; }
    uint64_t nativeId(WindowHandle) override { return 0; }
    int readPixels(uint64_t, std::vector<uint32_t>&, int32_t&, int32_t&) override { return ENODEV; }
};

WindowSystem& noWindowSystem()
{
    // Built on first use, with initialization that the language makes thread-safe. The object has
    // no fields of its own here.
    static NoWindowSystem instance;
    return instance;
}

WindowSystem& systemFor(WindowBackend backend)
{
    switch (backend) {
    case WindowBackend::Headless:
        return headlessWindowSystem();
    case WindowBackend::Native:
        return nativeWindowSystem();
    // None leaves the switch and shares the final return with any value outside the enumerators,
    // so a reference always comes back.
    case WindowBackend::None:
        break;
    }
    return noWindowSystem();
}

WindowSystem& active()
{
    // The backend is looked up anew on every call, so a switch takes effect with the next call,
    // while a call already running keeps the reference it got.
    return systemFor(g_backend.load(std::memory_order_acquire));
}

}  // namespace

int selectWindowBackend(WindowBackend backend)
{
    std::lock_guard<std::mutex> hold(g_selectMutex);
    const WindowBackend current = g_backend.load(std::memory_order_acquire);
    // Asking for the current backend succeeds even while windows are open, and without probing the
    // display again.
    if (backend == current)
        return 0;
    // The old backend is asked for its window count, since its handles would mean nothing to the
    // new one. With Headless active and one window open, selecting Native gives EBUSY; once that
    // window is destroyed and no display answers, it gives ENXIO and Headless stays active.
    if (current != WindowBackend::None && systemFor(current).windowCount() != 0)
        return EBUSY;
    if (backend == WindowBackend::Native && !nativeDisplayAvailable())
        return ENXIO;
    // Stored last, so that each failure above leaves the previous choice in place. The release
    // pairs with the acquire load in active().
    g_backend.store(backend, std::memory_order_release);
    return 0;
}

WindowBackend windowBackend()
{
    return g_backend.load(std::memory_order_acquire);
}

bool displayAvailable()
{
    return nativeDisplayAvailable();
}

int createWindow(const WindowCreate& create, WindowHandle& window)
{
    return active().createWindow(create, window);
}
int destroyWindow(WindowHandle window) { return active().destroyWindow(window); }
bool windowExists(WindowHandle window) { return active().windowExists(window); }
void setWindowUserData(WindowHandle window, uintptr_t data) { active().setUserData(window, data); }
uintptr_t windowUserData(WindowHandle window) { return active().userData(window); }
int showWindow(WindowHandle window, bool show, bool activate)
{
    return active().showWindow(window, show, activate);
}
int setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t flags)
{
    return active().setWindowPos(window, x, y, width, height, flags);
}
int getWindowRect(uint64_t window, Rect& rect) { return active().getWindowRect(window, rect); }
bool monitorFromRect(const Rect& rect, MonitorInfo& info) { return active().monitorFromRect(rect, info); }
int setWindowTitle(WindowHandle window, const std::string& title) { return active().setTitle(window, title); }
bool getDesktopRect(Rect& rect) { return active().desktopRect(rect); }

void invalidateRect(WindowHandle window, const Rect* rect) { active().invalidateRect(window, rect); }
bool getUpdateRect(WindowHandle window, Rect& rect) { return active().getUpdateRect(window, rect); }
PaintContext beginPaint(WindowHandle window) { return active().beginPaint(window); }
void endPaint(PaintContext& context)
{
    // The context is reset even when it was already empty, so a second endPaint() on it does
    // nothing and a late blit() through it is dropped.
    if (context)
        active().endPaint(context);
    context = PaintContext{};
}
void intersectClip(PaintContext& context, const Rect& rect)
{
    // Works on the caller's context alone, without telling the backend; a later blit() passes the
    // narrowed clip along inside the context.
    context.clip = intersectRects(context.clip, rect);
}
void blit(PaintContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
          const uint32_t* pixels, size_t stride)
{
    // An empty context or null pixels make this a silent no-op. Sizes and stride are passed on
    // unchecked.
    if (context && pixels != nullptr)
        active().blit(context, x, y, width, height, pixels, stride);
}

int setCapture(WindowHandle window) { return active().setCapture(window); }
void releaseCapture() { active().releaseCapture(); }
WindowHandle captureWindow() { return active().captureWindow(); }
void trackPointerLeave(WindowHandle window) { active().trackPointerLeave(window); }
bool getPointerPosition(int32_t& x, int32_t& y) { return active().getPointerPosition(x, y); }
bool isKeyDown(uint32_t virtualKey) { return active().isKeyDown(virtualKey); }
bool isKeyDownNow(uint32_t virtualKey) { return active().isKeyDownNow(virtualKey); }
int keyCharacters(char16_t* buffer, int capacity) { return active().keyCharacters(buffer, capacity); }
uint64_t setFocus(uint64_t window) { return active().setFocus(window); }
uint64_t focusWindow() { return active().focusWindow(); }

intptr_t sendMessage(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam)
{
    return active().sendMessage(window, msg, wparam, lparam);
}
int pumpWindows() { return active().pumpWindows(); }
WindowServerCounters windowServerCounters() { return active().counters(); }
uint64_t nativeWindowId(WindowHandle window) { return active().nativeId(window); }
int readWindowPixels(uint64_t window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height)
{
    return active().readPixels(window, pixels, width, height);
}

// Pointer and clipboard of Platform.h: the X server's when this thread has a connection, the
// process-wide records in any case (HeadlessPointer.cpp, HeadlessClipboard.cpp).
bool backendWarpPointer(int32_t x, int32_t y) { return active().warpPointer(x, y); }
// NoWindowSystem overrides none of these four pointer and clipboard calls, so with None selected
// they run the versions in the WindowSystem base class.
bool backendShowPointer(bool show) { return active().showPointer(show); }
bool backendSetClipboardText(const std::string& text) { return active().setClipboardText(text); }
bool backendGetClipboardText(std::string& text) { return active().getClipboardText(text); }

}  // namespace qel::platform
