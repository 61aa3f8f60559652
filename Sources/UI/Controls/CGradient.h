// CGradient: the overlay ("ui:overlay-gradient") that tiles a generated soft gradient over its
// area in the view's colour.
#pragma once

#include "Sources/UI/Controls/CGradientImage.h"
#include "Sources/UI/Controls/CPicture.h"

namespace qel {

// A picture drawing from a private one-image set (CGradientImage) whose alpha rises from the
// top edge to the middle row and falls to the bottom edge; regenerated for the area's height
// after a layout update that moves the row count by more than one. Needs no "image-set".
//
// Threads: GUI thread only.
class CGradient : public CPicture {
public:
    static CObject* create(CClassTable* table);

    CError* init() override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    const CGradientImage& gradientImage() const { return gradient_; }

private:
    CGradientImage gradient_;
};

}  // namespace qel
