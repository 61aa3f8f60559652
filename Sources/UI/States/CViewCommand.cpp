// CViewCommand: registration of a command with its view.
#include "Sources/UI/States/CViewCommand.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CViewBaseState.h"

namespace qel {

// Registers the command with its parent view under its event name and takes it out again on
// detach. parentView is set only after the parent has proved to be a view.
CError* CViewCommand::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    auto* view = dynamic_cast<CViewBaseState*>(parent);
    if (view == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CViewCommand_init_InvalidParent Parent object is not a "
                               "view.");
    }
    parentView = view;
    view->addCommand(CString(getAttrString("on-event")), this);
    return nullptr;
}

void CViewCommand::detachFromParent() {
    // Null when init did not get as far as registering, so there is nothing to remove.
    if (parentView != nullptr) parentView->removeCommand(CString(getAttrString("on-event")), this);
    CObject::detachFromParent();
}

}  // namespace qel
