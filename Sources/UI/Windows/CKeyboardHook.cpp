// CKeyboardHook: the recorded key window and the hand-over of the key focus.
#include "Sources/UI/Windows/CKeyboardHook.h"

#include "Platform/Platform.h"

namespace qel {

namespace {

struct HookState {
    platform::RecursiveMutex lock;
    platform::WindowHandle window = 0;
    uint64_t returnWindow = 0;
};

HookState& state() {
    static HookState instance;
    return instance;
}

}  // namespace

void CKeyboardHook::install(platform::WindowHandle window, uint64_t returnWindow) {
    HookState& s = state();
    platform::ScopedLock hold(s.lock);
    if (window == 0) return;
    const bool moving = s.window != 0 && s.window != window;
    if (s.window == window) {
        if (platform::focusWindow() != window) platform::setFocus(window);
        if (returnWindow != 0) s.returnWindow = returnWindow;
        return;
    }
    // Another window of an editor held the keys: it gives them up to this one directly.
    s.window = window;
    const uint64_t previous = platform::setFocus(window);
    if (returnWindow != 0) {
        s.returnWindow = returnWindow;
    } else if (!moving && previous != 0 && previous != window && !platform::windowExists(previous)) {
        s.returnWindow = previous;
    }
}

void CKeyboardHook::release(platform::WindowHandle window) {
    HookState& s = state();
    platform::ScopedLock hold(s.lock);
    if (window == 0 || window != s.window) return;
    s.window = 0;
    if (s.returnWindow == 0) return;
    // The focus stays where the user put it when that is outside the editor's windows; it
    // returns to the host when our window still holds it, or when that window is gone (a
    // destroyed window leaves the focus nowhere useful).
    const uint64_t current = platform::focusWindow();
    if (current == window || current == 0 || !platform::windowExists(window) ||
        (platform::windowExists(current) && current != s.returnWindow)) {
        platform::setFocus(s.returnWindow);
    }
}

platform::WindowHandle CKeyboardHook::window() {
    HookState& s = state();
    platform::ScopedLock hold(s.lock);
    return s.window;
}

uint64_t CKeyboardHook::returnWindow() {
    HookState& s = state();
    platform::ScopedLock hold(s.lock);
    return s.returnWindow;
}

}  // namespace qel
