// X events to window messages: one pure function with a little state, and the key tables.
#pragma once

// Everything here is pure (no server): tests feed hand-built XEvents. The X11 backend reads an
// event, looks up the key's characters through the input method when it is a key event, and
// hands both to `translateXEvent`; what comes back is either a message for the event's window
// or one of the bookkeeping actions below that the backend performs itself.
//
// Pointer rules: buttons 1, 2, 3 are left, middle and right; 4 and 5 are one wheel notch up
// (+120) and down (-120) with screen coordinates in lparam; 6 and 7 (horizontal wheel) are
// ignored; 8 and 9 are the extra buttons 1 and 2. A press of the same button on the same
// window within kDoubleClickMs of the previous press and within kDoubleClickDistance pixels of
// it (on both axes) is a double click; the press after a double click is a plain press again.
// `wparam` carries the button and modifier flags as they are after the event.

#include "Platform/NativeWindow.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace qel::platform::x11 {

constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

// The characters a key gives, already looked up (UTF-16 units; `count` -1: a dead key).
struct KeyText {
    KeySym keysym = 0;  // the key's symbol without modifiers (group 0, level 0)
    int count = 0;
    char16_t characters[8] = {};
};

// Builds the characters of a key from the UTF-8 text that the input method gave. Control
// characters other than Backspace, Tab, Return, Escape and Ctrl+letter codes (1 to 31) are
// kept as the system gives them; DEL (0x7F, which X gives for the Delete key) is dropped.
KeyText keyTextFromUtf8(KeySym keysym, const char* utf8, int length, bool deadKey);
bool isDeadKeysym(KeySym keysym);
// The virtual key of a key symbol (NativeWindow.h numbering); 0 when it has none.
uint32_t virtualKeyFromKeysym(KeySym keysym);

struct TranslationState {
    Atom wmProtocols = 0;     // WM_PROTOCOLS
    Atom wmDeleteWindow = 0;  // WM_DELETE_WINDOW
    // Last plain press, for double clicks.
    Window clickWindow = 0;
    unsigned int clickButton = 0;
    Time clickTime = 0;
    int clickX = 0;
    int clickY = 0;
    uint64_t extraButtons = 0;  // kFlagXButton1/kFlagXButton2 held
    bool keycodeDown[256] = {};  // for auto-repeat: a press of a key that is down
};

enum class Action {
    Ignore,     // nothing for us
    Message,    // deliver msg/wparam/lparam to the event's window
    Invalidate, // add `rect` (client) to the window's update region
    Configure,  // the window's geometry: `rect` (as the event gives it; see `synthetic`)
    Enter,      // the pointer came in (root position in rootX/rootY)
    Leave,      // the pointer left
    GotFocus,   // the window got the X input focus
    LostFocus,  // the window lost it
};

struct Translation {
    Action action = Action::Ignore;
    uint32_t msg = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    Rect rect;
    bool synthetic = false;  // Configure: sent by the window manager, position in root coordinates
    bool leftTree = false;   // LostFocus: to a window outside this one's tree (another top-level)
    bool hasRoot = false;    // pointer events: the root position below is valid
    int32_t rootX = 0;
    int32_t rootY = 0;
    unsigned int modifiers = 0;  // the event's modifier and button mask (before the event)
    uint32_t virtualKey = 0;     // key events
    bool keyDown = false;        // key events: the key is down after the event
};

// `key` is the looked-up text of a KeyPress/KeyRelease (null for other events).
Translation translateXEvent(const XEvent& event, const KeyText* key, TranslationState& state);

// The pointer-message flags of a modifier/button mask plus the held extra buttons.
uint64_t pointerFlags(unsigned int mask, uint64_t extraButtons);

}  // namespace qel::platform::x11
