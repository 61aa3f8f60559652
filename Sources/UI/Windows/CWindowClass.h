// Window classes of the editor and the event bridge, and the bridge window's message procedure.
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CUIEventBridge;

// Module start-up registers the main window class (prefix + "UIWindow") and the bridge window
// class (prefix + "Bridge") once, before any object tree exists. On this platform a class is
// only a recorded name: windows and message targets are made by the platform layer directly,
// so registration cannot fail, and registering again (same or another prefix) counts as
// success and keeps the names of the first registration.
class CWindowClass {
public:
    // Module start-up thread, before any tree exists. Never fails; returns null.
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

}  // namespace qel
