// CViewColorSlot: a layer colour slot name given to the parent view.
#include "Sources/UI/States/CViewColorSlot.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

CError* CViewColorSlot::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    auto* view = dynamic_cast<CView*>(parent);
    if (view == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CViewColorSlot_init_InvalidParent Parent object is not a "
                               "view.");
    }
    parentView = view;
    const int32_t index = getAttrInt("slot-index");
    if (index < 0) {
        // No layer has a negative colour index: such a slot could never be drawn.
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CViewColorSlot_init_InvalidIndex Invalid slot index %1.",
                               getAttrString("slot-index"));
    }
    view->setLayerColor(index, CString(getAttrString("color")));
    return nullptr;
}

}  // namespace qel
