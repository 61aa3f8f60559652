// Native windows of the editor: creation, placement, painting, input messages, focus, capture.
#pragma once

// The editor's window code is written against a small window-procedure model: every native
// window has one procedure that receives numbered messages with two integer arguments, and
// answers with an integer. The numbers and argument layouts below are the ones the window code
// decodes (pointer messages carry client coordinates packed in the low and high 16 bits of
// `lparam` and button/modifier flags in `wparam`; the wheel carries its delta in the high 16
// bits of `wparam`, 120 per notch, and screen coordinates in `lparam`).
//
// Two backends implement it, chosen once per process before the first window exists:
// - Headless: a virtual screen. Windows are records with a pixel buffer each; blits compose
//   into those buffers; every call is appended to a call log; tests inject messages and set
//   the pointer position, key states, monitors and the characters of key messages.
// - X11: one display connection per GUI thread; the editor's main window is a child of the
//   host's window; popups are override-redirect top-level windows; tool windows are top-level
//   windows transient for the host's top-level window. X events become the messages below by
//   one pure translation function; tiles go out through MIT-SHM where the server has it.
//
// Messages are delivered only on the thread that created the window, from `pumpWindows()`
// (which `pump()` of the message targets also calls), or synchronously from `sendMessage`.
// Never from the audio thread. Calls that name one of our windows may come from any thread (a
// host may close an editor from another thread than the one that opened it); X11: destroyWindow
// from another thread returns once a procedure of the window running on its own thread has
// returned. The other calls (pump, focus and capture queries, pointer, keys, clipboard) are for
// the calling thread's windows. Handles are ids looked up in a registry: using a destroyed
// handle is safe and fails.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qel::platform {

using WindowHandle = uint64_t;  // 0: no window

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Messages (numbers as the window procedures decode them)

constexpr uint32_t kMsgActivate = 0x0006;        // wparam low word: 0 inactive, else active
constexpr uint32_t kMsgKillFocus = 0x0008;       // wparam: the window receiving the focus
constexpr uint32_t kMsgPaint = 0x000F;           // wparam: 0 (use beginPaint/endPaint)
constexpr uint32_t kMsgClose = 0x0010;           // the user asked to close the window
constexpr uint32_t kMsgEraseBackground = 0x0014;
constexpr uint32_t kMsgActivateApp = 0x001C;     // wparam 0: another application became active
                                                 // (to our shown popups and tools)
constexpr uint32_t kMsgMouseMove = 0x0200;
constexpr uint32_t kMsgLButtonDown = 0x0201;
constexpr uint32_t kMsgLButtonUp = 0x0202;
constexpr uint32_t kMsgLButtonDoubleClick = 0x0203;
constexpr uint32_t kMsgRButtonDown = 0x0204;
constexpr uint32_t kMsgRButtonUp = 0x0205;
constexpr uint32_t kMsgRButtonDoubleClick = 0x0206;
constexpr uint32_t kMsgMButtonDown = 0x0207;
constexpr uint32_t kMsgMButtonUp = 0x0208;
constexpr uint32_t kMsgMButtonDoubleClick = 0x0209;
constexpr uint32_t kMsgMouseWheel = 0x020A;      // wparam high word: signed delta (120/notch)
constexpr uint32_t kMsgXButtonDown = 0x020B;     // wparam high word: 1 or 2 (extra button)
constexpr uint32_t kMsgXButtonUp = 0x020C;
constexpr uint32_t kMsgXButtonDoubleClick = 0x020D;
constexpr uint32_t kMsgMouseLeave = 0x02A3;      // sent once after trackPointerLeave
constexpr uint32_t kMsgKeyDown = 0x1401;         // wparam: virtual key; lparam: keystroke flags
constexpr uint32_t kMsgKeyUp = 0x1402;           // (layout below)
constexpr uint32_t kMsgBoundsChanged = 0x1403;   // the window was moved or resized from outside
                                                 // (wparam, lparam 0; read getWindowRect)

// Keystroke flags in `lparam` of kMsgKeyDown/kMsgKeyUp:
//   bits 0-15 repeat count (1) | 16-23 scan code | 24 extended | 29 Alt down |
//   30 the key was down before (set on an auto-repeat press and on every release) |
//   31 released (set on kMsgKeyUp only)
constexpr int64_t kKeyFlagAlt = int64_t{1} << 29;
constexpr int64_t kKeyFlagWasDown = int64_t{1} << 30;
constexpr int64_t kKeyFlagReleased = int64_t{1} << 31;

// Key messages go to one window only, the one that holds the key focus, once per key event
// (auto-repeats as further kMsgKeyDown). The procedure answers 1 when the editor took the key
// and 0 when it did not; the backend hands a key that was not taken on to the host's window
// (the window that held the key focus before ours), so that keys the editor does not use still
// reach the host, and never both. (X11: the key event is sent on to that window, marked as
// sent; headless: the call log gets "passKeyToHost <host> 0x<msg> <virtual key>".) This holds
// for key messages that come from the system (X events; headless: injected or `send`), not
// for the window code's own sendMessage calls.

// Flags in `wparam` of pointer messages.
constexpr uint64_t kFlagButtonL = 0x0001;
constexpr uint64_t kFlagButtonR = 0x0002;
constexpr uint64_t kFlagShift = 0x0004;
constexpr uint64_t kFlagCtrl = 0x0008;
constexpr uint64_t kFlagButtonM = 0x0010;
constexpr uint64_t kFlagXButton1 = 0x0020;
constexpr uint64_t kFlagXButton2 = 0x0040;

// Packing helpers for pointer messages.
constexpr int64_t packPoint(int32_t x, int32_t y)
{
    return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int32_t pointX(int64_t lparam) { return static_cast<int16_t>(lparam & 0xFFFF); }
constexpr int32_t pointY(int64_t lparam) { return static_cast<int16_t>((lparam >> 16) & 0xFFFF); }
constexpr int32_t highWordSigned(uint64_t wparam) { return static_cast<int16_t>((wparam >> 16) & 0xFFFF); }

// Virtual key codes used by the key translation (the rest follow the same numbering: letters
// 'A'..'Z' and digits '0'..'9' are their ASCII codes, F1 is 0x70).
constexpr uint32_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B, kVkSpace = 0x20,
                   kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
                   kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                   kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkLButton = 0x01,
                   kVkRButton = 0x02, kVkMButton = 0x04, kVkXButton1 = 0x05, kVkXButton2 = 0x06,
                   kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D,
                   kVkDecimal = 0x6E, kVkDivide = 0x6F;

// ---------------------------------------------------------------------------------------------
// Backend

// Native: the system's own windows (X11 on Linux, user32/gdi32 on Windows).
enum class WindowBackend { None, Headless, Native };

// Selects the backend for the process while no window exists (EBUSY otherwise). Native fails
// (ENXIO, and nothing changes) when no display can be opened; nothing X11 is touched before
// this call. The process starts with Headless; None makes every window call fail (ENODEV).
int selectWindowBackend(WindowBackend backend);
WindowBackend windowBackend();
// True when native windows can be made: Linux, an X display can be opened ($DISPLAY set and
// the server answers); Windows, always.
bool displayAvailable();

// Registers the window classes of the native windows once per process, named by `prefix`
// followed by "UIWindow" (every window of ours) and "Bridge" (the hidden windows that pump the
// message targets). Windows: a class that exists already counts as registered; otherwise 0 or
// an errno-style code, and later calls answer the same. Elsewhere there are no classes: 0.
int registerWindowClasses(const std::string& prefix);

// ---------------------------------------------------------------------------------------------
// Windows

// What a window procedure answers is ignored for every message above except where noted.
using WindowProc = std::function<intptr_t(WindowHandle window, uint32_t msg, uint64_t wparam,
                                          int64_t lparam)>;

enum class WindowKind {
    Child,   // inside `parent` (the host's window): no decoration, moves with it
    Popup,   // a menu or list: above everything, no decoration, not managed
    Tool,    // a separate window owned by `parent`'s top-level window
};

constexpr uint32_t kStyleToolWindow = 0x0001;  // no task-bar entry
constexpr uint32_t kStyleDecorated = 0x0002;   // a window manager frame (tool windows only)

struct WindowCreate {
    WindowKind kind = WindowKind::Child;
    uint32_t style = 0;
    // Child: the window it lives in (a host's native window, or one of ours). Popup and
    // tool: the owner, or 0.
    uint64_t parent = 0;
    Rect bounds;  // screen position for popups and tools, parent-relative for children
    WindowProc proc;
};

// Creates a hidden window. Returns 0 or an errno-style code; `window` is set on success. A
// child needs a parent (EINVAL without); on X11 the parent is an X `Window` id or one of ours.
int createWindow(const WindowCreate& create, WindowHandle& window);
int destroyWindow(WindowHandle window);  // sends no message; pending ones are dropped
bool windowExists(WindowHandle window);

void setWindowUserData(WindowHandle window, uintptr_t data);
uintptr_t windowUserData(WindowHandle window);  // 0 when unset or gone

// Show (with activation when `activate`: popups and tools get kMsgActivate) or hide.
int showWindow(WindowHandle window, bool show, bool activate);

// Flags of setWindowPos.
constexpr uint32_t kPosNoSize = 0x0001, kPosNoMove = 0x0002, kPosNoZOrder = 0x0004,
                   kPosNoActivate = 0x0010, kPosNoCopyBits = 0x0100,
                   kPosNoOwnerZOrder = 0x0200, kPosNoSendChanging = 0x0400;
// Moves and/or sizes; x, y are screen coordinates except for children (parent-relative).
int setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t flags);
// The window's rectangle in screen coordinates (works for a host's window too). Cached from
// the server's notifications, never a round trip per call.
int getWindowRect(uint64_t window, Rect& rect);

// The window's title (UTF-8): what a window manager shows for a tool window.
int setWindowTitle(WindowHandle window, const std::string& title);
// The whole desktop in screen coordinates (the root window; headless: the box of the
// monitors). False without a screen.
bool getDesktopRect(Rect& rect);

struct MonitorInfo {
    Rect monitor;
    Rect workArea;
    bool primary = false;
};
// The monitor nearest to `rect` (largest intersection, else nearest). False when none.
bool monitorFromRect(const Rect& rect, MonitorInfo& info);

// ---------------------------------------------------------------------------------------------
// Painting

// Marks a client rectangle (null: the whole window) for repaint: a later kMsgPaint follows
// from the pump, one per shown window for all pending rectangles (their bounding box).
void invalidateRect(WindowHandle window, const Rect* rect);
// The bounding box of the pending update region in client coordinates; false when empty.
bool getUpdateRect(WindowHandle window, Rect& rect);

// A paint context: the window, the clip (client coordinates) and the origin of the drawing.
struct PaintContext {
    WindowHandle window = 0;
    Rect clip;
    int32_t originX = 0;
    int32_t originY = 0;
    explicit operator bool() const { return window != 0; }
};
// Starts painting the pending update region (and validates it); an empty context on failure.
PaintContext beginPaint(WindowHandle window);
void endPaint(PaintContext& context);
void intersectClip(PaintContext& context, const Rect& rect);
// Copies `width` x `height` 32-bit BGRX pixels (`stride` bytes per row) to client position
// (x + originX, y + originY), clipped to the context's clip and the client area.
void blit(PaintContext& context, int32_t x, int32_t y, int32_t width, int32_t height,
          const uint32_t* pixels, size_t stride);

// ---------------------------------------------------------------------------------------------
// Input state

int setCapture(WindowHandle window);
void releaseCapture();
WindowHandle captureWindow();

// Asks for one kMsgMouseLeave when the pointer leaves the window.
void trackPointerLeave(WindowHandle window);

// The pointer position in screen coordinates.
bool getPointerPosition(int32_t& x, int32_t& y);

// True while the key or button (virtual key code) is down, as of the message being handled.
bool isKeyDown(uint32_t virtualKey);
// True while the key or button is down now.
bool isKeyDownNow(uint32_t virtualKey);

// The characters that the key message being handled produces (after input-method
// composition), as UTF-16 units: the count written, 0 when the key gives none, -1 for a dead
// key. Only meaningful while a kMsgKeyDown/kMsgKeyUp is being delivered.
int keyCharacters(char16_t* buffer, int capacity);

// Key focus: our window takes the keyboard (X input focus); `setFocus(host window)` gives it
// back. Returns the window that had it (X11: the host's window holding the X focus when none
// of ours did; 0 when nobody had it). When one of our windows loses the focus it gets
// kMsgKillFocus (wparam: the window that receives it, 0 when unknown), synchronously when the
// change is made here, from the pump when it comes from outside.
//
// Keys (X11): only the window that holds the focus selects key events, and only while it
// holds it. While it does, the server sends every key to it alone and the host gets only the
// keys the editor does not take (above); at any other time our windows select no key events,
// so keys typed over them go up the host's window tree to the host as if our windows were not
// there. Key events become kMsgKeyDown/kMsgKeyUp to the window holding the focus; auto-repeat
// arrives as presses with kKeyFlagWasDown.
uint64_t setFocus(uint64_t window);
uint64_t focusWindow();

// ---------------------------------------------------------------------------------------------
// Delivery

// Sends a message to the window's procedure now, on this thread; 0 when the window is gone.
intptr_t sendMessage(WindowHandle window, uint32_t msg, uint64_t wparam, int64_t lparam);
// Delivers the pending native events of the calling thread's windows (and their paints).
// Never blocks. Returns the number of messages delivered. Injected and native messages come
// first, in order (consecutive pointer moves of one window merged into the last), then one
// kMsgPaint per shown window with a pending update region.
int pumpWindows();

// Traffic with the window server since the process started (X11: requests sent on the
// backend's connections, by their request sequence: the calling thread's open one and every
// closed one; round trips made by this backend; X protocol errors reported for them). Headless: every call that changes the virtual screen counts as
// one request; a round trip is counted where the X11 backend makes one (setCapture, creating
// a child). Pointer moves, getWindowRect of our windows and getPointerPosition while the
// pointer is over our windows make no round trip.
struct WindowServerCounters {
    uint64_t requests = 0;
    uint64_t roundTrips = 0;
    uint64_t errors = 0;
};
WindowServerCounters windowServerCounters();

// The backend's own id of one of our windows: on X11 its X `Window` (what a host made of this
// layer hands to a plug-in as the parent of its editor), headless the handle itself; 0 when
// the window is gone. A child created in such a parent is a child of ours.
uint64_t nativeWindowId(WindowHandle window);
// Reads what a window shows, as BGRX rows of `width` pixels (screenshots, tests): one of our
// windows, or on X11 any window id. X11: a round trip; only what is on the screen is defined.
int readWindowPixels(uint64_t window, std::vector<uint32_t>& pixels, int32_t& width,
                     int32_t& height);

}  // namespace qel::platform
