// CViewCommand: binds one event of its parent view to a fixed set of actions ("ui:view-command").
#pragma once

#include "Sources/Core/CObject.h"

namespace qel {

class CViewBaseState;

// Registered with the parent view under "on-event" (read once, by init) and run by the view's
// CViewBaseState::runCommand, which reads the other attributes afresh on every run: conditions
// ("condition-state-set", "condition-state-unset"), an event run on targets with parameters
// ("run-event", "run-event-target", "run-event-params", "run-event-forward-params",
// "is-run-event-bridged"), state changes ("set-state", "unset-state", "toggle-state",
// "state-target"), attribute changes ("set-attr", "set-attr-target", "set-attr-value",
// "toggle-attr", "toggle-attr-target") and "reset-shared-attr". GUI thread only.
class CViewCommand : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CViewCommand>(table); }

    // CObject::init, then registers with the parent view; fails when the parent is no view.
    CError* init() override;
    // Unregisters (under "on-event" read again), then leaves the parent.
    void detachFromParent() override;

    CViewBaseState* parentView = nullptr;
};

}  // namespace qel
