// CButton: picture mode: one aligned image of the current range instead of the frame, and the
// compact size taken from it.
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

CError* CButton::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CFrame::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    if (isPicture) {
        getAlignedImageCoords(this, imageSetIndex, true, picAlignmentH, picAlignmentV, viewSlot, imagePos[0],
                              imagePos[1]);
    }
    return nullptr;
}

CError* CButton::updateCompactSize() {
    if (!isPicture) return nullptr;
    double width = 0.0;
    double height = 0.0;
    getSlotImageRect(imageSetIndex, true, width, height);
    // The layout multiplies the compact size by the scale again: the result is the image's size.
    const double scale = layoutUiScale();
    if (CError* err = setAttrReal(CString("compact-width"), width / scale, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = setAttrReal(CString("compact-height"), height / scale, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

bool CButton::updateRender(int32_t frame) { return isPicture ? true : CFrame::updateRender(frame); }

void CButton::paint() {
    if (!isPicture) {
        CFrame::paint();
        return;
    }
    drawSlot(imageSetIndex, true, imagePos[0], imagePos[1], viewSlot, 1.0, false, false, false);
}

}  // namespace qel
