// CPicture: aligning, tiling and cropping one image of the view's image set.
#include "Sources/UI/Controls/CPicture.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

// Shows one image in a view, in the view's own slot or in an inset slot when a crop border is
// given. init reads the attributes and picks the slot, each area update resizes the inset slot and
// then works out the image position, and paint draws with the stored results. The compact size is
// found separately, from the image and the layout scale.
CObject* CPicture::create(CClassTable* table) { return createObject<CPicture>(table); }

CError* CPicture::init() {
    if (CError* err = CView::init()) return QEL_PASS_NAMED(err, fullName);
    const CString& h = getAttrString("pic-alignment-h");
    // -1, 0 and 1 stand for left or top, centre, and right or bottom. The comparison is exact, so
    // "Center" ends up as -1.
    alignH = h == CString("center") ? 0 : h == CString("right") ? 1 : -1;
    const CString& v = getAttrString("pic-alignment-v");
    alignV = v == CString("center") ? 0 : v == CString("bottom") ? 1 : -1;
    const CString& crop = getAttrString("crop");
    isCropped = !(crop == CString("0"));
    isTilingX = getAttrBool("is-tiling-x");
    isTilingY = getAttrBool("is-tiling-y");
    if (isCropped) {
        parseBorder(this, crop, cropLeft, cropTop, cropRight, cropBottom, true, true);
        // The slot is added once here and has no useful rectangle until the first area update sets
        // one.
        pictureSlot = addSlot();
    } else {
        pictureSlot = viewSlot;
    }
    return nullptr;
}

CError* CPicture::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);
    if (isCropped) {
        // The slot is placed relative to the view, so total.x and total.y play no part. A width of
        // 100 with borders of 10 left and 5 right leaves 85.
        setSlotRect(pictureSlot, cropLeft, cropTop, total.width - cropLeft - cropRight,
                    total.height - cropTop - cropBottom);
    }
    // Has to follow setSlotRect, because the image is aligned within the slot's current rectangle.
    getAlignedImageCoords(this, 0, true, alignH, alignV, pictureSlot, imageX, imageY);
    return nullptr;
}

void CPicture::paint() {
    drawSlot(0, true, imageX, imageY, pictureSlot, 1.0, isTilingX, isTilingY, false);
}

CError* CPicture::updateCompactSize() {
    if (CError* err = storeImageCompactSize(this, 0)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* storeImageCompactSize(CView* view, int32_t frame) {
    double width = 0.0;
    double height = 0.0;
    view->getSlotImageRect(frame, true, width, height);
    // An image 200 pixels wide at a scale of 2 is stored as 100. If storing the width fails, the
    // height is left as it was.
    const double scale = layoutUiScale();
    if (CError* err = view->setAttrReal(CString("compact-width"), width / scale, true)) {
        return QEL_PASS_NAMED(err, view->fullName);
    }
    if (CError* err = view->setAttrReal(CString("compact-height"), height / scale, true)) {
        return QEL_PASS_NAMED(err, view->fullName);
    }
    return nullptr;
}

}  // namespace qel
