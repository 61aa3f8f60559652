// Window classes of the editor and the event bridge, and the bridge window's message procedure.
#include "Sources/UI/Windows/CWindowClass.h"

#include "Platform/Platform.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CUIEventBridge.h"

namespace qel {

namespace {

struct CWindowClassNames {
    bool registered = false;
    CString main;
    CString bridge;
};

CWindowClassNames& classNames() {
    static CWindowClassNames names;
    return names;
}

}  // namespace

CError* CWindowClass::init(const CString& prefix) {
    CWindowClassNames& names = classNames();
    if (names.registered) return nullptr;  // already registered counts as success
    names.main = prefix;
    append(names.main, "UIWindow");
    names.bridge = prefix;
    append(names.bridge, "Bridge");
    // The native classes where the window system has them (a prefix given in 8-bit text).
    if (!prefix.isWide()) {
        if (const int code = platform::registerWindowClasses(prefix.narrowData()); code != 0)
            return QEL_ERROR("@qelstr_CWindowClass_init_Register Unable to register window class '%1' (error %2).",
                             names.main, code);
    }
    names.registered = true;
    return nullptr;
}

const CString& CWindowClass::mainClassName() { return classNames().main; }

const CString& CWindowClass::bridgeClassName() { return classNames().bridge; }

int64_t bridgeWindowProc(CUIEventBridge* bridge, uint32_t message, uint64_t wParam, int64_t lParam) {
    (void)wParam;
    platform::FloatingPointGuard guard;
    if (message != CUIEventBridge::kBridgeMessage || !bridge) return 0;
    const auto sequence = static_cast<int32_t>(static_cast<uint32_t>(lParam));
    if (CError* err = bridge->dispatchQueued(sequence)) {
        reportError(err);
        CError::destroy(err);
    }
    return 0;
}

}  // namespace qel
