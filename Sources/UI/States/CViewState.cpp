// CViewState: registration of a state declaration with its view.
#include "Sources/UI/States/CViewState.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewBaseState.h"

namespace qel {

// Declares a named state to the parent view once its own children are initialised, and withdraws
// it on detach. The name is kept in stateName, which is the key that detach passes back to the
// view.
CError* CViewState::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    auto* view = dynamic_cast<CViewBaseState*>(parent);
    if (view == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CViewState_initChilds_InvalidParent Parent object is not a "
                               "view.");
    }
    parentView = view;
    stateName = getAttrString("state-name");
    if (stateName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CViewState_initChilds_NoStateName State name is empty.");
    }
    if (CError* err = view->registerState(stateName, this)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CViewState::detachFromParent() {
    // Null when the parent never proved to be a view; then there is no registration to withdraw.
    if (parentView != nullptr) parentView->unregisterState(stateName);
    CObject::detachFromParent();
}

}  // namespace qel
