// CTextView: focus, blur, keys, tab navigation, auto-click, copy, paste and the caret blink.
#include "Sources/Core/CError.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

CError* CTextView::onFocus(CAttributeMap* parameters) { return CView::onFocus(parameters); }
CError* CTextView::onBlur() { return CView::onBlur(); }
CError* CTextView::onKeyPress(CAttributeMap* parameters) { return CView::onKeyPress(parameters); }
CError* CTextView::focusNextInTabGroup(bool) { return nullptr; }
CError* CTextView::changeKeyFocus(const CString&, bool) { return nullptr; }
void CTextView::setFocusGraceTime(double) {}
CError* CTextView::onAutoClick(CAttributeMap*) { return nullptr; }
CError* CTextView::onCopy() { return nullptr; }
CError* CTextView::onCursorTimer() { return nullptr; }
CError* CTextView::onPaste() { return nullptr; }

}  // namespace qel
