// CKeyboardHook: which editor window receives the keys while a view holds the key focus.
#pragma once

#include <cstdint>

#include "Platform/NativeWindow.h"

namespace qel {

// Process-wide key routing, one record for every editor of the process. There is no system
// hook: while a view holds the key focus, the window that serves it takes the key focus of the
// windowing system (platform::setFocus), so that the backend delivers the keys to that window
// as kMsgKeyDown / kMsgKeyUp, and the window procedure runs "key-press" / "key-release" on its
// renderer, which routes them to the key-focus view. When the focus ends, or the window goes
// away, the key focus goes back to the host's window.
//
// Delivery contract with the platform layer (NativeWindow.h, kMsgKeyDown): a key message is
// routed once, by the window that receives it; the window procedure answers 1 when the editor
// took the key and 0 when it did not, and the backend hands a key that was not taken on to the
// host's window. So a key reaches either the editor or the host, never both and never twice.
//
// At most one window is recorded at a time: installing for another window releases the one
// recorded before (without handing the focus to the host in between, so that a focus move
// between two editor windows causes no focus loss of its own); installing for the recorded
// window again changes nothing.
//
// Every operation holds the hook's recursive lock for its whole duration (key handling may
// move the focus again from inside a key event). GUI thread.
class CKeyboardHook {
public:
    // Records the window and gives it the key focus. returnWindow is the window that gets the
    // key focus back at the release (the host's window the editor lives in); 0: the window
    // that held the focus before, when it is none of ours.
    static void install(platform::WindowHandle window, uint64_t returnWindow);
    // When the window is the recorded one: forgets it and, unless the key focus has moved to a
    // window outside the editor meanwhile, hands the key focus back to the return window,
    // also when the window was destroyed first. Any other window changes nothing.
    static void release(platform::WindowHandle window);
    // The recorded window, 0 when no view holds the key focus.
    static platform::WindowHandle window();
    // The window that gets the key focus back, 0 when none is known.
    static uint64_t returnWindow();
};

}  // namespace qel
