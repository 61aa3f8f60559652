// Window classes of the editor and the event bridge, and the bridge window's message procedure.
#pragma once

#include <cstdint>

#include "Platform/NativeWindow.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAttributeMap;
class CError;
class CUIEventBridge;
class CWindowRenderer;

// Module start-up registers the main window class (prefix + "UIWindow") and the bridge window
// class (prefix + "Bridge") once, before any object tree exists. The names are recorded here and
// handed to the platform layer, which registers them where the window system has classes
// (Windows); elsewhere registration cannot fail. Registering again (same or another prefix)
// counts as success and keeps the names of the first registration.
class CWindowClass {
public:
    // Module start-up thread, before any tree exists. Null, or the platform's refusal.
    static CError* init(const CString& prefix);

    // The registered names; empty before init. Read-only after start-up (any thread).
    static const CString& mainClassName();
    static const CString& bridgeClassName();
};

// The message procedure of a bridge window. `bridge` is the window's user-data pointer (null
// while none is stored). Runs on the window's thread under the floating-point guard. Message
// 0x1400 with a bridge dispatches the copy numbered by the low 32 bits of lParam; an error is
// written to the debug log and destroyed; the result is 0. Every other message, and 0x1400
// without a bridge, gets the default result 0.
int64_t bridgeWindowProc(CUIEventBridge* bridge, uint32_t message, uint64_t wParam, int64_t lParam);

// ---- The editor windows' procedure (CWindowProc.cpp) -----------------------------------------

// Whether a press gives the window the key focus before "mouse-button" runs: on unless the host
// is one whose own focus handling a click must not disturb. Process-wide; the module start-up
// and the editor binding set it on the GUI thread.
void setFocusOnClick(bool enabled);
bool focusOnClick();

// The procedure of every editor window. The erase message answers 0 at once; every other runs
// under the floating-point guard: without a renderer in the window's user data it gets the
// default answer 0; otherwise translateWindowMessage runs, and its error is written to the
// debug log and destroyed. GUI thread (the window's creating thread).
intptr_t mainWindowProc(platform::WindowHandle window, uint32_t message, uint64_t wParam,
                        int64_t lParam);

// Turns one message into the renderer's named event with its attribute map and runs it.
// result stays 0 for every message handled here (default answer 0 for the others), except for
// a key message: 1 when one of its events was taken by the key-focus view (its map then holds
// "is-key-taken" 1), so that the backend hands only the other keys on to the host. An event's
// error is returned with this file's location; for keys the remaining characters then get no
// event.
CError* translateWindowMessage(platform::WindowHandle window, uint32_t message, uint64_t wParam,
                               int64_t lParam, CWindowRenderer* renderer, intptr_t& result);

// The pure halves of the translation (tested on tables).
//
// The attributes of a pointer message (move, buttons, wheel, extra buttons): windowLeft/Top
// is the window's screen position (added to the client coordinates of moves and buttons; the
// wheel carries screen coordinates), alt the Alt key's state. Fills the map as the event wants
// it; false for any other message.
bool pointerMessageAttributes(uint32_t message, uint64_t wParam, int64_t lParam, int32_t windowLeft,
                              int32_t windowTop, bool alt, CAttributeMap& out);
// The key codes of one key message: characters is what the key produced (count < 0: a dead
// key, 0: none), virtualKey the key. Writes at most capacity codes into codes and returns how
// many: the special-key table's code when the key gives no character, else one code per
// character (Backspace, Tab, Enter and Escape as 0x7F04, 0x7F05, 0x7F06, 0x7F01; Ctrl with a
// control character 1-26 as its capital letter).
int32_t translateKeyCodes(uint32_t virtualKey, const char16_t* characters, int32_t count, bool ctrl,
                          int32_t* codes, int32_t capacity);

}  // namespace qel
