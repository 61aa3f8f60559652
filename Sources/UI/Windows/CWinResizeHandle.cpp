// CWinResizeHandle: pointer travel turned into size requests for the window resizer.
#include "Sources/UI/Windows/CWinResizeHandle.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"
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
    if (CError* err = drag.beginDrag(this, nullptr, false, false, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWinResizeHandle::onMouseMove(CAttributeMap*) {
    if (!resizing) return nullptr;
    drag.update(false);
    if (CWindowResizer* target = resizer.resolve()) {
        target->requestWindowSize(startWidth + drag.offsetX, startHeight + drag.offsetY);
    }
    return nullptr;
}

CError* CWinResizeHandle::onMouseRelease(CAttributeMap*) {
    resizing = false;
    return nullptr;
}

}  // namespace qel
