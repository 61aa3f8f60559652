// CScrollerPan ("ui:scroller-pan"): a small picture button that pans a view along both axes at
// once. It keeps no scroll state: every pointer event it receives goes to its horizontal bar,
// then its vertical bar, in the same parameter map with "is-pan" set to 1; a left double click
// switches both bars' snapshots instead. After a release the system pointer returns to where the
// press was (unless "tablet-mode" is set).
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CButton.h"

namespace qel {

class CGlobalSettings;
class CScrollerBar;

// Attributes: "scroller-h" and "scroller-v", paths of the two bars (a missing bar is skipped
// with the link's diagnostics). The button's class table serves the pan.
// GUI thread only; nothing is locked.
class CScrollerPan : public CButton {
public:
    CScrollerPan();
    ~CScrollerPan() override;

    static CObject* create(CClassTable* table);

    CError* init() override;
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMousePressR(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;

    double pressX = 0.0;  // the window pointer at the last press
    double pressY = 0.0;
    CTarget<CGlobalSettings*> globalSettings;
    CTarget<CScrollerBar*> scrollerH;
    CTarget<CScrollerBar*> scrollerV;

private:
    // Sets "is-pan" and hands the event to the horizontal bar, then the vertical one; the first
    // error stops it.
    CError* forward(CAttributeMap* parameters, CError* (CScrollerBar::*handler)(CAttributeMap*));
    void storePressPosition();
    void restorePointer();
};

}  // namespace qel
