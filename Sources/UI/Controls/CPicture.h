// CPicture: the view ("ui:picture") that shows one image of its image set in its area.
#pragma once

#include <cstdint>

#include "Sources/UI/Views/CView.h"

namespace qel {

class CClassTable;

// Stores the size of the view's image `frame` (counted from its current range) as its
// "compact-width" and "compact-height" in unscaled pixels (0 and 0 without the image), running
// their handlers now: the layout scales them back to the image's pixel size.
CError* storeImageCompactSize(CView* view, int32_t frame);

// Image 0 of the view's range, aligned in the picture slot ("pic-alignment-h" "center" /
// "right" / else left, "pic-alignment-v" "center" / "bottom" / else top, compared exactly),
// optionally tiled ("is-tiling-x", "is-tiling-y"). "crop" other than "0" (an empty text too)
// gives the picture a slot of its own, inset by that border; "0" uses the view's slot. The
// attributes are read once, at init. Its compact size is the image's size in unscaled pixels.
//
// Threads: GUI thread only.
class CPicture : public CView {
public:
    static CObject* create(CClassTable* table);

    CError* init() override;
    void paint() override;
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    CError* updateCompactSize() override;

    int32_t imageX = 0;
    int32_t imageY = 0;
    int32_t alignH = 0;
    int32_t alignV = 0;
    double cropBottom = 0.0;
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    bool isCropped = false;
    bool isTilingX = false;
    bool isTilingY = false;
    int32_t pictureSlot = 0;
};

}  // namespace qel
