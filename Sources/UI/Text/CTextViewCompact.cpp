// CTextView: the compact size of the text, the scroll ratios and the centring of the selection.
#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// A scroll ratio: the visible share of the content, 1 for content of a pixel or less, and
// exactly 1 above 0.99 so that a content a pixel or two larger than its clip shows no bar.
double scrollRatio(double clipSize, double contentSize) {
    double ratio = contentSize > 1.0 ? clipSize / contentSize : 1.0;
    ratio = std::clamp(ratio, 0.0, 1.0);
    return ratio > 0.99 ? 1.0 : ratio;
}

}  // namespace

// Sizes written here are description units (pixels / UI scale); the placement handlers of
// "compact-width" and "compact-height" scale them back. A wrapped text keeps its width: the
// layout gives it, only the height follows the text. An editable text gets 2 pixels of caret
// room on the right.
CError* CTextView::updateCompactSize() {
    double width = 0.0;
    double height = 0.0;
    wrapper->layout(width, height);
    const double scale = layoutUiScale();
    if (!isTextWrapped) {
        if (!wrapper->isReadOnly) width += 2.0;
        if (CError* err = setAttrReal(CString("compact-width"), width / scale, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (CError* err = setAttrReal(CString("compact-height"), height / scale, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = updateScrollRatios()) return QEL_PASS_NAMED(err, fullName);
    wrapper->refreshCaret();
    if (centerSelectionUntil > uiClock) {
        if (CError* err = scrollToSelectedParagraph()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextView::updateScrollRatios() {
    if (!isScrollable || area == nullptr || area->clipRect.height < 1.0) return nullptr;
    double width = 0.0;
    double height = 0.0;
    wrapper->layout(width, height);
    const double contentWidth = roundHalfAway(static_cast<double>(area->value(kVarInnerBorderLeft)) + width +
                                              static_cast<double>(area->value(kVarInnerBorderRight)));
    const double contentHeight = roundHalfAway(static_cast<double>(area->value(kVarInnerBorderTop)) + height +
                                               static_cast<double>(area->value(kVarInnerBorderBottom)));
    // A wrapped text and one that ends its long lines in an ellipsis never scroll sideways: a
    // ratio below 1 widens the text's view past its clip, so that the text wraps wider again (its
    // lines may end in a blank past the edge) or runs past the clip without its ellipsis.
    const bool fitsWidth = isTextWrapped || isTextEllipsis;
    const double ratioX = fitsWidth ? 1.0 : scrollRatio(area->clipRect.width, contentWidth);
    const double ratioY = scrollRatio(area->clipRect.height, contentHeight);

    if (getAttrDouble("offset-x") > 1.0 - ratioX) {
        if (CError* err = setAttrReal(CString("offset-x"), 1.0 - ratioX, true)) return QEL_PASS_NAMED(err, fullName);
    }
    if (getAttrDouble("offset-y") > 1.0 - ratioY) {
        if (CError* err = setAttrReal(CString("offset-y"), 1.0 - ratioY, true)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = setAttrReal(CString("ratio-x"), ratioX, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("ratio-y"), ratioY, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = sendUpdateScroller()) return QEL_PASS_NAMED(err, fullName);
    // The vertical bar's holder (the child ".scroller-v") shows only while the text is taller
    // than the view.
    CView* bar = scrollerVTarget.tryGet();
    auto* holder = bar != nullptr ? dynamic_cast<CView*>(bar->parent) : nullptr;
    const bool hide = ratioY >= 1.0;
    if (holder != nullptr && holder != this && holder->getAttrBool("is-hidden") != hide) {
        if (CError* err = holder->setAttrInt(CString("is-hidden"), hide ? 1 : 0, true)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Vertical offsets are fractions of the text height. The middle between the selected
// paragraph's top and the next paragraph's top goes to the middle of the visible height; the
// last paragraph has no next one, so its top edge goes there.
CError* CTextView::scrollToSelectedParagraph() {
    const int32_t selected = wrapper->selectedParagraph;
    if (selected < 0 || area == nullptr || area->totalRect.height < 1.0) return nullptr;
    wrapper->update();
    const double ratio = isScrollable ? static_cast<double>(area->value(kVarRatioY)) : 1.0;
    const int32_t count = wrapper->paragraphCount();
    double offset = 1.0 - ratio;
    if (selected < count) {
        const double top = wrapper->paragraphs[static_cast<size_t>(selected)]->y;
        double next = selected + 1 < count ? wrapper->paragraphs[static_cast<size_t>(selected) + 1]->y : 0.0;
        if (top <= 1.0) return nullptr;
        if (next < 1.0) next = top;
        double width = 0.0;
        double height = 0.0;
        wrapper->layout(width, height);
        offset = height > 0.0 ? ((top + next) - area->clipRect.height) * 0.5 / height : 0.0;
        offset = offset < 0.0 ? 0.0 : std::min(offset, 1.0 - ratio);
    }
    if (CError* err = setAttrReal(CString("offset-y"), offset, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = sendUpdateScroller()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
