// CWinResizeHandle: pointer travel turned into size requests for the window resizer.
#include "Sources/UI/Windows/CWinResizeHandle.h"

#include <algorithm>

#include "Platform/NativeWindow.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowResizer.h"

namespace qel {

CObject* CWinResizeHandle::create(CClassTable* table) { return createObject<CWinResizeHandle>(table); }

CError* CWinResizeHandle::init() {
    if (CError* err = CPicture::init()) return QEL_PASS_NAMED(err, fullName);
    resizer.init(this, CString(), CString(), this, CString("window-resizer"));
    return nullptr;
}

CError* CWinResizeHandle::onMousePress(CAttributeMap*) {
    resizing = true;
    const CView* root = rootCView != nullptr ? rootCView : this;
    startWidth = root->area != nullptr ? root->area->totalRect.width : 0.0;
    startHeight = root->area != nullptr ? root->area->totalRect.height : 0.0;
    // The grip stays on the screen: the window may grow to the right and bottom edges of the
    // work area of its monitor, no further.
    maxWidth = 0.0;
    maxHeight = 0.0;
    CWindowResizer* target = resizer.resolve();
    auto* renderer = target != nullptr ? dynamic_cast<CWindowRenderer*>(target->parent) : nullptr;
    platform::Rect window;
    platform::MonitorInfo monitor;
    if (renderer != nullptr && renderer->window != 0 && platform::getWindowRect(renderer->window, window) == 0 &&
        platform::monitorFromRect(window, monitor) && !monitor.workArea.empty()) {
        maxWidth = std::max(startWidth, static_cast<double>(monitor.workArea.right - window.left));
        maxHeight = std::max(startHeight, static_cast<double>(monitor.workArea.bottom - window.top));
    }
    if (CError* err = drag.beginDrag(this, nullptr, false, false, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWinResizeHandle::onMouseMove(CAttributeMap*) {
    if (!resizing) return nullptr;
    drag.update(false);
    if (CWindowResizer* target = resizer.resolve()) {
        double width = startWidth + drag.offsetX;
        double height = startHeight + drag.offsetY;
        if (maxWidth > 0.0) width = std::min(width, maxWidth);
        if (maxHeight > 0.0) height = std::min(height, maxHeight);
        target->requestWindowSize(width, height);
    }
    return nullptr;
}

CError* CWinResizeHandle::onMouseRelease(CAttributeMap*) {
    resizing = false;
    return nullptr;
}

}  // namespace qel
