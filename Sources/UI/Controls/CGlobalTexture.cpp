// CGlobalTexture: positioning the global light image.
#include "Sources/UI/Controls/CGlobalTexture.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Controls/CGradientImage.h"

namespace qel {

CObject* CGlobalTexture::create(CClassTable* table) { return createObject<CGlobalTexture>(table); }

CError* CGlobalTexture::init() {
    if (CError* err = CPicture::init()) return QEL_PASS_NAMED(err, fullName);
    // Both factors are kept in members, because each layout update computes the position again
    // from them.
    posX = getAttrDouble(CString("pos-x"));
    posY = getAttrDouble(CString("pos-y"));
    return nullptr;
}

CError* CGlobalTexture::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    // The picture's update has to come first: globalLightPosition reads imageX and imageY as the
    // aligned position and overwrites them with the moved one.
    if (CError* err = CPicture::handleViewAreaUpdate(total, clip)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    double imageWidth = 0.0;
    double imageHeight = 0.0;
    getSlotImageRect(0, true, imageWidth, imageHeight);
    double windowWidth = 0.0;
    double windowHeight = 0.0;
    // Without a root view or its area the window size stays 0, and the light's centre then depends
    // on the view's position alone.
    if (rootCView != nullptr && rootCView->area != nullptr) {
        windowWidth = rootCView->area->totalRect.width;
        windowHeight = rootCView->area->totalRect.height;
    }
    globalLightPosition(imageX, imageY, total.x, total.y, windowWidth, windowHeight, imageWidth,
                        imageHeight, posX, posY);
    return nullptr;
}

}  // namespace qel
