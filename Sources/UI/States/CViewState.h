// CViewState: the declaration of one named state of its parent view ("ui:view-state").
#pragma once

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CViewBaseState;

// Its attributes: "state-name", "state-attrs" (blank-separated attribute names), "duration",
// "morph-duration" and one attribute per listed name, read by the view each time the state is
// applied. Registers with the parent view once its children are initialised and unregisters
// when it leaves it. GUI thread only.
class CViewState : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CViewState>(table); }

    // CObject::initChilds, then registers "state-name" with the parent view; fails when the
    // parent is no view or the name is empty.
    CError* initChilds() override;
    void detachFromParent() override;

    CString stateName;
    CViewBaseState* parentView = nullptr;
};

}  // namespace qel
