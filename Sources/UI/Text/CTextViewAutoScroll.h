// CTextViewAutoScroll: a one-line text view whose text, when wider than the view, slides
// sideways under the pointer (the pointer's x chooses the visible part), smoothed by a 50 Hz
// timer that lives only while the pointer is over the view or the text slides back; two arrow
// children fade in on the sides where more text lies.
#pragma once

#include <cstdint>

#include "Sources/UI/Text/CTextView.h"

namespace qel {

// No type tag of its own: the group label is its concrete class. Children it needs:
// ".auto-scroll-arrow-left" and ".auto-scroll-arrow-right" (views with a state "show"); the
// attribute "timer-tag" names the timer template.
//
// Motion (one step per tick, on entry, and whenever a measure finds the text too wide):
//   position := 0.9 position + 0.1 target;  c := clamp(1.6 position - 0.3, 0, 1);
//   textOffsetX := -c x overflow
// so the text starts to move once the position passes 0.1875 and shows its end from 0.8125.
// The left arrow shows while position > 0.3, the right one while position < 0.7 (both only
// with an overflow above 1 pixel); an arrow that no longer qualifies is hidden, on every step.
//
// GUI thread only; the timer is released through its parent's event bridge from inside its
// own tick.
class CTextViewAutoScroll : public CTextView {
public:
    // Arrow insets of the text slot, in plain pixels (not scaled).
    static constexpr double kLeftArrowInset = 11.0;
    static constexpr double kRightArrowInset = 12.0;

    static void buildClassTable(CClassTable* table);

    // The text view's, then the two arrows (missing or non-view children fail the creation).
    CError* initChilds() override;
    // The text view's handler first, then the auto-scroll step of each.
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    CError* updateCompactSize() override;
    // "auto-scroll-timer" (the timer's "tick"): one step; removes the timer once the text is
    // back at its start after the pointer left.
    virtual CError* onAutoScrollTimer();

    // Internal steps (public for the tests that drive them).
    CError* updateOverflow();
    CError* stepAutoScroll();
    void placeTextSlot();

    CView* leftArrow = nullptr;   // not owned
    CView* rightArrow = nullptr;  // not owned
    bool isLeftArrowShown = false;
    bool isRightArrowShown = false;
    bool isStopRequested = false;
    double overflowWidth = 0.0;   // text width minus view width when wider, else 0
    double scrollPosition = 0.0;  // smoothed, nominally 0 to 1
    double targetPosition = 0.0;  // pointer x / view width; 0 after the pointer left
    CObject* scrollTimer = nullptr;  // the child "auto-scroll-timer", owned by the tree

private:
    double viewWidth() const;
    CError* showArrow(CView* arrow, bool show, bool& shown, bool immediate);
};

}  // namespace qel
