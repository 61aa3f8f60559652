// CTextView: placeholder bodies of the pointer, area-update, edit-box, keyboard and text-source
// operations until their own source files exist; each keeps the view's base behaviour.
#include "Sources/Core/CError.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

CError* CTextView::onMouseEnter() { return CView::onMouseEnter(); }
CError* CTextView::onMouseExit() { return CView::onMouseExit(); }
CError* CTextView::onMouseTopExit() { return CView::onMouseTopExit(); }
CError* CTextView::onMouseMove(CAttributeMap* parameters) { return CView::onMouseMove(parameters); }
CError* CTextView::onMousePress(CAttributeMap* parameters) { return CView::onMousePress(parameters); }
CError* CTextView::onMouseRelease(CAttributeMap* parameters) { return CView::onMouseRelease(parameters); }
CError* CTextView::onMouseReleaseR(CAttributeMap* parameters) { return CView::onMouseReleaseR(parameters); }
CError* CTextView::onMouseWheel(CAttributeMap* parameters) { return CView::onMouseWheel(parameters); }

CError* CTextView::openSubmenu(int32_t, bool& opened) {
    opened = false;
    return nullptr;
}

// Geometry to the wrapper and the slots; no own height, edit box or keyboard yet.
CError* CTextView::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    wrapper->setViewWidth(total.width);
    wrapper->setViewHeight(total.height);
    updateSlotRects();
    return nullptr;
}

CError* CTextView::beginEditBox(int32_t, bool) { return nullptr; }
CError* CTextView::createEditBox() { return nullptr; }
void CTextView::closeEditBox() {}
CError* CTextView::onEditboxTimer() { return nullptr; }
CError* CTextView::onEditboxTextChanged(CAttributeMap*) { return nullptr; }
CError* CTextView::onVirtualKeyboardPress(CAttributeMap*) { return nullptr; }

CError* CTextView::bindTextSource() { return nullptr; }
CError* CTextView::rebuildFromTextSource() { return nullptr; }
CError* CTextView::onTextSourceUpdate() { return nullptr; }

}  // namespace qel
