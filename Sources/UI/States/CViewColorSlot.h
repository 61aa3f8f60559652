// CViewColorSlot: names one layer colour slot of its parent view ("ui:view-color-slot").
#pragma once

#include "Sources/Core/CObject.h"

namespace qel {

class CView;

// Attributes, read once by init: "slot-index" (the layer colour index, 0 or more) and "color"
// (the slot name; "/Name" is an absolute colour name). Leaving the view changes nothing in its
// colour table. GUI thread only.
class CViewColorSlot : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CViewColorSlot>(table); }

    // CObject::init, then stores the name in the parent view's layer colour slot; fails when
    // the parent is no view or the index is negative.
    CError* init() override;

    CView* parentView = nullptr;
};

}  // namespace qel
