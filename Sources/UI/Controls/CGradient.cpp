// CGradient: binding the generated gradient image and regenerating it on layout.
#include "Sources/UI/Controls/CGradient.h"

#include "Sources/Core/CError.h"

namespace qel {

CObject* CGradient::create(CClassTable* table) { return createObject<CGradient>(table); }

CError* CGradient::init() {
    if (CError* err = CPicture::init()) return QEL_PASS_NAMED(err, fullName);
    // Bound after the picture's init, so that the generated set is the one in use. It is a member
    // of this object and therefore lives as long as the pointer.
    imageSet = &gradient_.imageSet();
    invalidate();
    return nullptr;
}

CError* CGradient::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CPicture::handleViewAreaUpdate(total, clip)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // Called on every layout; update itself decides whether the height has changed enough to
    // regenerate.
    gradient_.update(total.height);
    return nullptr;
}

}  // namespace qel
