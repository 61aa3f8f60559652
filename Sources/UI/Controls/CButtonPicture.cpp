// CButton: picture mode: one aligned image of the current range instead of the frame, and the
// compact size taken from it.
#include "Sources/Core/CError.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CPicture.h"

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
    if (CError* err = storeImageCompactSize(this, imageSetIndex)) return QEL_PASS_NAMED(err, fullName);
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
