// The headless backend's virtual screen, as tests see and drive it.
#pragma once

// With the headless backend (the process's default) every window of NativeWindow.h is a record
// on a virtual screen: bounds, shown state, z-order, user data, procedure, and a BGRX pixel
// buffer of its client size (black when created; kept where it overlaps on a resize) that
// blits compose into. Nothing here runs by itself: messages arrive from `pumpWindows()` (which
// `pump()` calls) or at once from `send`/`sendMessage`.
//
// Call log: every call that changes the screen appends one line, in these forms (ids and
// numbers in decimal, style and flags in hex):
//   createWindow <id> <child|popup|tool> <parent> <left> <top> <width> <height> 0x<style>
//   destroyWindow <id>                  showWindow <id> <0|1> <activate 0|1>
//   setWindowPos <id> <x> <y> <width> <height> 0x<flags>
//   invalidateRect <id> <left> <top> <right> <bottom>      (null rectangle: "invalidateRect <id> all")
//   beginPaint <id> <left> <top> <right> <bottom>          endPaint <id>
//   blit <id> <x> <y> <width> <height>  (client position before clipping)
//   setCapture <id>    releaseCapture    trackPointerLeave <id>    setFocus <id>
//   setWindowTitle <id> <title>
//   passKeyToHost <host> 0x<msg> <virtual key>   (a key message from inject/send not taken)
//
// Messages: `inject` queues one for the owner thread's next pump; `send` delivers it now. Both
// deliver as the system would: a key message the procedure answers 0 to goes on to the host's
// window that held the focus before ours took it (logged as passKeyToHost).
// Delivering a pointer message with client coordinates (moves, buttons) also moves the
// virtual pointer there; a kMsgKeyDown/kMsgKeyUp takes the characters set with
// `setNextKeyCharacters` before it was injected or sent (they are then forgotten). Key states are what tests set: nothing changes
// them by itself.
//
// Focus and activation: setFocus sends kMsgKillFocus at once to our window that loses the
// focus; showWindow(.., true, true) of a popup or tool sends kMsgActivate (1) to it and
// kMsgActivate (0) to our previously active window. Destroying the window that holds the
// focus, the capture or the activation clears that record (nothing is sent).
//
// Test thread only (the screen has a lock; window procedures run without it).

#include "Platform/NativeWindow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::platform::headless {

// Destroys every window (no message), clears the log, queues, counters, pointer, keys, focus,
// capture and key characters, and restores the single default monitor.
void resetScreen();

// The next `count` createWindow calls fail with ENOMEM and make no window, as a system out of
// window resources does (0 ends it; resetScreen too).
void failNextWindowCreations(int count);

std::vector<std::string> callLog();
void clearCallLog();
// Writing the log allocates: tests that count allocations of a steady paint switch it off
// (the request counter keeps counting). On again after resetScreen.
void setCallLogEnabled(bool enabled);
// Log lines that start with `prefix` (e.g. "blit 12 ").
size_t countLogLines(const std::string& prefix);

void inject(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam);
intptr_t send(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam);

// A window of "the host": no procedure, never painted; usable as a child's parent, by
// getWindowRect and setFocus. Screen coordinates.
uint64_t createHostWindow(const Rect& screenRect);
// Moves or resizes one of our windows from outside (as a window manager or the host would):
// the bounds change and kMsgBoundsChanged is queued. Host windows just move.
void moveWindowFromOutside(uint64_t window, const Rect& bounds);

struct WindowState {
    WindowKind kind = WindowKind::Child;
    uint32_t style = 0;
    uint64_t parent = 0;
    Rect bounds;        // as given: parent-relative for children, screen for the others
    Rect screenBounds;  // on the screen
    bool shown = false;
    bool host = false;
    std::string title;
};
bool windowState(uint64_t window, WindowState& state);
// Our windows, bottom to top (creation puts a window on top, and so does setWindowPos without
// kPosNoZOrder).
std::vector<WindowHandle> zOrder();
// The client pixels (width * height BGRX values, row by row); false when the window is gone.
bool windowPixels(WindowHandle window, std::vector<uint32_t>& pixels, int32_t& width,
                  int32_t& height);
uint32_t windowPixel(WindowHandle window, int32_t x, int32_t y);  // 0 outside or gone

// Moves the pointer (screen coordinates). A window that asked trackPointerLeave and no longer
// contains the pointer gets one kMsgMouseLeave, queued.
void setPointerPosition(int32_t x, int32_t y);
// Sets a key's (or button's) state, as of the message being handled and now; with `nowOnly`,
// only the state that isKeyDownNow reports.
void setKeyDown(uint32_t virtualKey, bool down, bool nowOnly = false);
// The characters of the next kMsgKeyDown/kMsgKeyUp delivered; `deadKey` makes keyCharacters
// answer -1 for it.
void setNextKeyCharacters(const std::u16string& characters, bool deadKey = false);

// The monitors (the first primary unless one says so). Default: one 1920 x 1080 primary
// monitor whose work area leaves out a 40-pixel task bar at the bottom.
void setMonitors(const std::vector<MonitorInfo>& monitors);

WindowHandle activeWindow();

}  // namespace qel::platform::headless
