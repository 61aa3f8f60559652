// CKnobLabels ("ui:knob-labels"): the ring of scale labels shown round a knob while the pointer
// rests on it: the "LabelBG" backdrop picture with one small text view per entry of its value
// list ".scale", placed on the knob's value arc (first at the lower left, middle on top, last
// at the lower right).
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CPicture.h"

namespace qel {

class CTextView;
class CValueList;

// The labels are children named "label" made from the run-time template named by
// "knob-labels-label-tag"; every "values-changed" of the list releases them and builds new
// ones, and the next layout pass places them. The knob shows and hides the view through its
// view state "show"; the view takes no pointer input of its own.
//
// Threads: GUI thread only; nothing is locked.
class CKnobLabels : public CPicture {
public:
    ~CKnobLabels() override;

    static CObject* create(CClassTable* table);
    // The view's table plus the event "scale-values-change".
    static void buildClassTable(CClassTable* table);

    // The offset (left, top) of label i of n in a view of width x height: on a circle of the
    // radius round the centre, 0.7 of a turn from 36 degrees below the left horizontal to 36
    // degrees below the right one; one label sits on top.
    static void labelOffset(int32_t i, int32_t n, double width, double height, double radius,
                            double labelW, double labelH, double& left, double& top);

    CError* initChilds() override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    virtual CError* onScaleValuesChange(CAttributeMap* parameters);

    // ---- The record, after the picture's ------------------------------------------------------
    CSmallArray<CTextView*> labels;  // not owned (children); null while being rebuilt
    double labelWidth = 0.0;
    double labelHeight = 0.0;
    CTarget<CValueList*> scale;
};

}  // namespace qel
