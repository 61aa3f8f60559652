// CWinDrag: window moves by dragging the window's frame.
#include "Sources/UI/Windows/CWinDrag.h"

#include "Sources/Core/CError.h"

namespace qel {

CObject* CWinDrag::create(CClassTable* table) { return createObject<CWinDrag>(table); }

CError* CWinDrag::init() {
    if (CError* err = CFrame::init()) return QEL_PASS_NAMED(err, fullName);
    CView* root = rootCView != nullptr ? rootCView : this;
    window.init(root, CString(), CString(), this, CString("window"));
    window.isRequired = true;
    draggable = root->getAttrBool("is-window-draggable");
    return nullptr;
}

CError* CWinDrag::onMousePress(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-press"), parameters)) return QEL_PASS_NAMED(err, fullName);
    if (!draggable) return nullptr;
    CObject* renderer = window.resolve();
    if (renderer == nullptr) return nullptr;
    dragging = true;
    startX = renderer->getAttrDouble("actual-x");
    startY = renderer->getAttrDouble("actual-y");
    if (CError* err = drag.beginDrag(this, nullptr, false, false, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWinDrag::onMouseMove(CAttributeMap* parameters) {
    if (!dragging || !draggable) return nullptr;
    if (CError* err = runCommand(CString("mouse-move"), parameters)) return QEL_PASS_NAMED(err, fullName);
    drag.update(false);
    CObject* renderer = window.resolve();
    if (renderer == nullptr) return nullptr;
    if (CError* err = renderer->setAttrReal(CString("x"), startX + drag.offsetX, false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = renderer->setAttrReal(CString("y"), startY + drag.offsetY, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CWinDrag::onMouseRelease(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-release"), parameters)) return QEL_PASS_NAMED(err, fullName);
    if (!draggable) return nullptr;
    dragging = false;
    if (CObject* renderer = window.resolve()) {
        if (CError* err = renderer->runEvent(CString("constrain-window"))) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

}  // namespace qel
