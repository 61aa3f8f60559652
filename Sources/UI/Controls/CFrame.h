// CFrame ("ui:frame", "ui:shadow"): the view that draws a nine-piece frame cut from its image set
// around its rectangle and fills the inside with the colour of the frame's images.
#pragma once

#include <cstdint>

#include "Sources/UI/Views/CView.h"

namespace qel {

class CClassTable;

// The eight frame images, counted from the first image of the view's current image-set range
// (from image 0 of the set without a range):
//
//   +----+---------------+----+      piece        image  aligned        repeated
//   | 6  |       3       | 7  |      top-left       6    left, top      -
//   +----+---------------+----+      top edge       3    left, top      horizontally
//   |    |               |    |      top-right      7    right, top     -
//   | 1  |   fill of 5   | 2  |      left edge      1    left, top      vertically
//   |    |               |    |      right edge     2    right, top     vertically
//   +----+---------------+----+      bottom-left    4    left, bottom   -
//   | 4  |       0       | 5  |      bottom edge    0    left, bottom   horizontally
//   +----+---------------+----+      bottom-right   5    right, bottom  -
//
// Column widths come from the corners (left: images 6 and 4, right: 7 and 5), row heights
// likewise (top: 6 and 7, bottom: 4 and 5); when the corners do not fit, both sides give up
// half the excess. Edges are repeated from their aligned position, never scaled. The centre is
// filled with the colour of the first layer of image 5 at that layer's ramp position.
//
// Attributes read once by init (no handlers): "has-borders" (false: only the fill colour over
// the whole view, no slots), "is-fixed-frame" (line the visible part of the view instead of its
// whole rectangle), "is-ignore-color-opacity" (border pieces at full strength). Absent means
// false.
//
// Laid out lazily: every successful area update marks the pieces for layout, and the next
// updateRender lays them out once; a change of range or image set alone keeps the last layout.
// Nothing is drawn while the top-left piece has no size.
//
// GUI thread only; no locks.
class CFrame : public CView {
public:
    // Creator of both tags; their class table is the plain view table.
    static CObject* create(CClassTable* table);

    // The view's init, then the three attributes and, with borders, the nine piece slots.
    CError* init() override;
    // Fills and draws the pieces of the current sector; no size computation.
    void paint() override;
    // Lays the pieces out when pending; true when there is something to draw.
    bool updateRender(int32_t frame) override;

    // ---- Appended operations (only updateRender calls them) ------------------------------------
    // The piece rectangles from the frame rectangle and the corner sizes.
    virtual void placeFrameSlots();
    // The aligned drawing position of each border piece's image in its slot.
    virtual void alignFrameImages();

    // The view's area update, then marks the pieces for layout.
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;

    // Columns and rows of the piece tables.
    enum : int32_t { kLeft = 0, kMiddle = 1, kRight = 2 };
    enum : int32_t { kTop = 0, kCentre = 1, kBottom = 2 };
    // The image number of the piece (column, row) relative to the range; -1 for the centre.
    static int32_t pieceImage(int32_t column, int32_t row);

    // ---- The record, after the view's ------------------------------------------------------------
    bool hasBorders = true;
    bool isFixedFrame = false;
    bool isIgnoreColorOpacity = false;
    int32_t pieceSlot[3][3] = {};          // [column][row]; set only with borders
    int32_t piecePos[3][3][2] = {};        // [column][row] = window x, y of the piece's image
    bool isFrameVisible = false;
    bool isLayoutPending = true;
};

}  // namespace qel
