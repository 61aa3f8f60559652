// CTextViewAutoScroll: the sliding of an over-long one-line text under the pointer, its timer
// and its two arrows.
#include "Sources/UI/Text/CTextViewAutoScroll.h"

#include <algorithm>
#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

// Slides the text by smoothing a position towards the pointer. The pointer handlers only set a
// target, while timer ticks and layout reports run the shared step that moves the position and
// derives the text offset and arrow states from it. Layout reports first measure how far the text
// exceeds the view, and that overflow scales each shift. Each override runs the base handler first
// and skips its own work if that fails.
constexpr char kAutoScrollHeader[] = "Sources/UI/CTextViewAutoScroll";

}  // namespace

void CTextViewAutoScroll::buildClassTable(CClassTable* table) {
    using T = CTextViewAutoScroll;
    CTextView::buildClassTable(table);
    // The event name must match the one onMouseEnter passes to listenObject, or ticks would not
    // reach the handler.
    table->setEvent("auto-scroll-timer", &eventThunk<T, &T::onAutoScrollTimer, kAutoScrollHeader, 48>);
}

double CTextViewAutoScroll::viewWidth() const { return area != nullptr ? area->totalRect.width : 0.0; }

CError* CTextViewAutoScroll::initChilds() {
    if (CError* err = CTextView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(leftArrow, CString(".auto-scroll-arrow-left"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = findObjectChecked(rightArrow, CString(".auto-scroll-arrow-right"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextViewAutoScroll::onMouseEnter() {
    if (CError* err = CTextView::onMouseEnter()) return QEL_PASS_NAMED(err, fullName);
    // An entry while the text slides back follows the pointer again until the next exit.
    isStopRequested = false;
    // A timer still sliding the text back is reused, so there is no second child or tick
    // subscription.
    if (scrollTimer != nullptr) return nullptr;
    CAttributeMap params;
    params.getOrInsertCStr("fps").setInt(50);
    CObject* timer = nullptr;
    CError* err = createChild(timer, getAttrString("timer-tag"), CString("auto-scroll-timer"), true, &params);
    // A timer whose initialisation failed stays recorded (it is a child), without a tick.
    scrollTimer = timer;
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    listenObject(timer->fullName, CString("tick"), CString("auto-scroll-timer"));
    // The first step runs at once instead of waiting for a tick.
    if (CError* stepErr = stepAutoScroll()) return QEL_PASS_NAMED(stepErr, fullName);
    return nullptr;
}

CError* CTextViewAutoScroll::onMouseExit() {
    if (CError* err = CTextView::onMouseExit()) return QEL_PASS_NAMED(err, fullName);
    // Leaving does not stop the timer: it must keep ticking to bring the text back. From position
    // 1.0 that takes about 66 ticks, since 0.9^66 is just below 0.001.
    isStopRequested = true;
    targetPosition = 0.0;
    return nullptr;
}

CError* CTextViewAutoScroll::onMouseMove(CAttributeMap* parameters) {
    if (CError* err = CTextView::onMouseMove(parameters)) return QEL_PASS_NAMED(err, fullName);
    const double width = viewWidth();
    // Guards the division before the view has a width. An x of 150 in a 200 pixel view gives 0.75.
    if (width > 1.0) targetPosition = inputparams::readReal(parameters, "x") / width;
    return nullptr;
}

CError* CTextViewAutoScroll::onAutoScrollTimer() {
    if (CError* err = stepAutoScroll()) return QEL_PASS_NAMED(err, fullName);
    // Tested after the step. The text already stands at its start below 0.1875, so ending here
    // causes no visible jump.
    if (isStopRequested && scrollPosition < 0.001) {
        isStopRequested = false;
        if (scrollTimer != nullptr) {
            // Unsubscribe and release both need the pointer, so it is cleared last; null lets the
            // next entry create a new timer.
            unlistenObject(scrollTimer->fullName, CString("tick"));
            scrollTimer->postSelfRelease();
            scrollTimer = nullptr;
        }
    }
    return nullptr;
}

CError* CTextViewAutoScroll::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CTextView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateOverflow()) return QEL_PASS_NAMED(err, fullName);
    // Needed even when no arrow changed, because the slot's size comes from the area.
    placeTextSlot();
    return nullptr;
}

CError* CTextViewAutoScroll::updateCompactSize() {
    if (CError* err = CTextView::updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateOverflow()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextViewAutoScroll::updateOverflow() {
    double textWidth = 0.0;
    double textHeight = 0.0;
    wrapper->layout(textWidth, textHeight);
    const double width = viewWidth();
    // Without a measurable text or view, the previous overflow and position stay.
    if (textWidth < 1.0 || width < 1.0) return nullptr;
    if (textWidth > width) {
        overflowWidth = textWidth - width;
        // Also runs without a pointer: at position 0 the right arrow appears as soon as the
        // overflow exceeds 1 pixel.
        if (CError* err = stepAutoScroll()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    overflowWidth = 0.0;
    scrollPosition = 0.0;
    targetPosition = 0.0;
    if (std::fabs(textOffsetX) > 0.4) {
        textOffsetX = 0.0;
        invalidate();
    }
    // The text fits: the arrows go at once, without fading.
    if (CError* err = showArrow(leftArrow, false, isLeftArrowShown, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = showArrow(rightArrow, false, isRightArrowShown, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextViewAutoScroll::stepAutoScroll() {
    // With position 0.5, target 1 and overflow 100, the position becomes 0.55, c 0.58 and the
    // shift -58 pixels.
    scrollPosition = 0.9 * scrollPosition + 0.1 * targetPosition;
    const double c = std::clamp(1.6 * scrollPosition - 0.3, 0.0, 1.0);
    const double shift = -c * overflowWidth;
    const double previous = textOffsetX;
    textOffsetX = shift;
    if (std::fabs(shift - previous) > 0.1) invalidate();

    // Each arrow follows its condition on every step: shown while it holds, hidden once it
    // does not.
    const bool leftBefore = isLeftArrowShown;
    const bool rightBefore = isRightArrowShown;
    const bool overflows = overflowWidth > 1.0;
    if (CError* err = showArrow(leftArrow, scrollPosition > 0.3 && overflows, isLeftArrowShown, false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = showArrow(rightArrow, scrollPosition < 0.7 && overflows, isRightArrowShown, false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // Runs after both showArrow calls, because placeTextSlot reads the flags they update.
    if (leftBefore != isLeftArrowShown || rightBefore != isRightArrowShown) {
        placeTextSlot();
        invalidate();
    }
    return nullptr;
}

// The flag changes only after the state call succeeds, so a failed change is tried again on the
// next step.
CError* CTextViewAutoScroll::showArrow(CView* arrow, bool show, bool& shown, bool immediate) {
    // Before the arrows are resolved there is nothing to show.
    if (arrow == nullptr || show == shown) return nullptr;
    CError* err = show ? arrow->setState(CString("show"), immediate) : arrow->unsetState(CString("show"), immediate);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    shown = show;
    return nullptr;
}

void CTextViewAutoScroll::placeTextSlot() {
    // The first call gives the text a slot of its own; otherwise the insets would shrink the
    // view's slot.
    if (textSlot == viewSlot) textSlot = addSlot();
    const double left = isLeftArrowShown ? kLeftArrowInset : 0.0;
    const double right = isRightArrowShown ? kRightArrowInset : 0.0;
    const double width = area != nullptr ? area->totalRect.width : 0.0;
    const double height = area != nullptr ? area->totalRect.height : 0.0;
    // A 200 pixel view with both arrows shown leaves 177 pixels, starting at 11.
    setSlotRect(textSlot, left, 0.0, width - left - right, height);
}

}  // namespace qel
