// Weak stand-ins of the window backend's input calls, for the builds made before the
// platform layer's window backend exists: a record of windows, focus and capture. The
// backend's definitions replace them; this file goes once the backend is in.
#include <set>

#include "Platform/NativeWindow.h"

namespace qel::platform {

namespace {

struct StandIn {
    std::set<WindowHandle> windows;
    WindowHandle next = 1;
    uint64_t focus = 0;
    WindowHandle capture = 0;
};

StandIn& standIn() {
    static StandIn s;
    return s;
}

}  // namespace

__attribute__((weak)) int selectWindowBackend(WindowBackend) { return 0; }

__attribute__((weak)) int createWindow(const WindowCreate&, WindowHandle& window) {
    window = standIn().next++;
    standIn().windows.insert(window);
    return 0;
}

__attribute__((weak)) int destroyWindow(WindowHandle window) {
    if (standIn().windows.erase(window) == 0) return 2;
    if (standIn().capture == window) standIn().capture = 0;
    return 0;
}

__attribute__((weak)) bool windowExists(WindowHandle window) { return standIn().windows.count(window) != 0; }

__attribute__((weak)) int setCapture(WindowHandle window) {
    standIn().capture = window;
    return 0;
}

__attribute__((weak)) void releaseCapture() { standIn().capture = 0; }

__attribute__((weak)) WindowHandle captureWindow() { return standIn().capture; }

__attribute__((weak)) bool getPointerPosition(int32_t& x, int32_t& y) {
    x = 0;
    y = 0;
    return false;
}

__attribute__((weak)) bool isKeyDownNow(uint32_t) { return false; }

__attribute__((weak)) uint64_t setFocus(uint64_t window) {
    const uint64_t previous = standIn().focus;
    standIn().focus = window;
    return previous;
}

__attribute__((weak)) uint64_t focusWindow() { return standIn().focus; }

}  // namespace qel::platform
