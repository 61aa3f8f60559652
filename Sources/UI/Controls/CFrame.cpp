// CFrame: the nine-piece layout, the alignment of the piece images and their drawing.
#include "Sources/UI/Controls/CFrame.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"

namespace qel {

namespace {

// Image numbers by [column][row], -1 for the centre (see the picture in the header).
constexpr int32_t kPieceImage[3][3] = {{6, 1, 4}, {3, -1, 0}, {7, 2, 5}};
// Pieces smaller than this in either direction are empty.
constexpr double kMinPieceSize = 0.1;
// The image whose first layer gives the fill colour: the bottom-right corner.
constexpr int32_t kFillImage = 5;

}  // namespace

CObject* CFrame::create(CClassTable* table) { return createObject<CFrame>(table); }

// Both arguments must be 0 to 2; the table is indexed without a check.
int32_t CFrame::pieceImage(int32_t column, int32_t row) { return kPieceImage[column][row]; }

CError* CFrame::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    hasBorders = getAttrBool("has-borders");
    isFixedFrame = getAttrBool("is-fixed-frame");
    isIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
    // Nine slots are added, the centre included: it has no image but receives the fill colour.
    // Without borders the slot numbers stay 0 and are not used, since paint then fills viewSlot.
    if (hasBorders) {
        for (auto& column : pieceSlot) {
            for (int32_t& slot : column) slot = addSlot();
        }
    }
    return nullptr;
}

// Works in coordinates relative to the view's own corner. A frame below the minimum size returns
// with isFrameVisible false and the old slot rectangles in place, which paint then does not touch.
void CFrame::placeFrameSlots() {
    isFrameVisible = false;
    const CLayoutRect& total = area->totalRect;
    const CLayoutRect& frame = isFixedFrame ? area->clipRect : total;
    const double w = frame.width;
    const double h = frame.height;
    if (w < kMinPieceSize || h < kMinPieceSize) return;

    double size[8][2] = {};
    // Only the corner images 4 to 7 are measured; the array is indexed by image number, so its
    // first four rows stay unused.
    for (int32_t image = 4; image < 8; ++image) getSlotImageRect(image, true, size[image][0], size[image][1]);
    double left = std::max(size[6][0], size[4][0]);
    double right = std::max(size[7][0], size[5][0]);
    double top = std::max(size[6][1], size[7][1]);
    double bottom = std::max(size[4][1], size[5][1]);
    // Corners wider than the frame shrink equally: left 30 and right 20 in a width of 40 exceed it
    // by 10, so each loses 5 and becomes 25 and 15, leaving 0 for the middle column.
    if (left + right > w) {
        const double excess = (left + right - w) * 0.5;
        left -= excess;
        right -= excess;
    }
    if (top + bottom > h) {
        const double excess = (top + bottom - h) * 0.5;
        top -= excess;
        bottom -= excess;
    }

    const double widths[3] = {left, w - left - right, right};
    const double heights[3] = {top, h - top - bottom, bottom};
    const double xs[3] = {0.0, left, w - right};
    const double ys[3] = {0.0, top, h - bottom};
    // With a fixed frame the pieces are laid out from the visible part's corner, so its offset
    // inside the view has to be added back.
    const double shiftX = isFixedFrame ? frame.x - total.x : 0.0;
    const double shiftY = isFixedFrame ? frame.y - total.y : 0.0;
    for (int32_t column = 0; column < 3; ++column) {
        for (int32_t row = 0; row < 3; ++row) {
            CLayoutRect piece;
            // Also drops a column or row whose size fell to zero or below when the excess was
            // shared out.
            if (widths[column] > kMinPieceSize && heights[row] > kMinPieceSize) {
                piece = CLayoutRect{xs[column], ys[row], widths[column], heights[row]};
                if (column == kLeft && row == kTop) isFrameVisible = true;
            }
            // Empty pieces are written too, so that a piece which had a size in the last layout
            // does not keep it.
            setSlotRect(pieceSlot[column][row], piece.x + shiftX, piece.y + shiftY, piece.width,
                        piece.height);
        }
    }
}

// Reads the slots that placeFrameSlots has just set, so it has to run after it. Middle pieces
// align left or top, which is where their repetition starts.
void CFrame::alignFrameImages() {
    for (int32_t column = 0; column < 3; ++column) {
        for (int32_t row = 0; row < 3; ++row) {
            const int32_t image = kPieceImage[column][row];
            if (image < 0) continue;
            getAlignedImageCoords(this, image, true, column == kRight ? 1 : -1, row == kBottom ? 1 : -1,
                                  pieceSlot[column][row], piecePos[column][row][0],
                                  piecePos[column][row][1]);
        }
    }
}

bool CFrame::updateRender(int32_t /*frame*/) {
    const CColor* fill = nullptr;
    int32_t ramp = 0;
    getFrameFillColor(kFillImage, true, fill, ramp);
    // Without borders there are no pieces to lay out; the view needs drawing exactly when there is
    // a fill colour.
    if (!hasBorders) return fill != nullptr;
    if (isLayoutPending) {
        // Cleared before the work, so the layout runs once per area update however many frames
        // follow.
        isLayoutPending = false;
        placeFrameSlots();
        alignFrameImages();
    }
    return isFrameVisible;
}

void CFrame::paint() {
    const CColor* fill = nullptr;
    int32_t ramp = 0;
    getFrameFillColor(kFillImage, true, fill, ramp);
    if (!hasBorders) {
        if (fill != nullptr) fillSlot(viewSlot, fill, ramp);
        return;
    }
    if (!isFrameVisible) return;
    // The fill goes into the centre piece alone and is drawn before the borders.
    if (fill != nullptr) fillSlot(pieceSlot[kMiddle][kCentre], fill, ramp);
    for (int32_t column = 0; column < 3; ++column) {
        for (int32_t row = 0; row < 3; ++row) {
            const int32_t image = kPieceImage[column][row];
            if (image < 0) continue;
            // The two flags after the opacity choose repetition: the middle column repeats
            // horizontally (top and bottom edge), the centre row vertically (left and right edge).
            // Corners have neither.
            drawSlot(image, true, piecePos[column][row][0], piecePos[column][row][1], pieceSlot[column][row],
                     1.0, column == kMiddle, row == kCentre, isIgnoreColorOpacity);
        }
    }
}

// Slots are not placed here; the flag defers that to the next updateRender, so several area
// updates before one frame cost a single layout.
CError* CFrame::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    isLayoutPending = true;
    return nullptr;
}

}  // namespace qel
