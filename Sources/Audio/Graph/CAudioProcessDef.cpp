// Container definitions: collection of child definitions, links by state and bypass states.
#include "Sources/Audio/Graph/CAudioProcessDef.h"

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Core/CError.h"

namespace qel {

CObject* CAudioProcessDef::create(CClassTable* table) { return createObject<CAudioProcessDef>(table); }

// Supplies the plain container that createProcessTree() falls back to when neither a multiband nor
// a stack wrapper is called for; that caller fills in the remaining fields and puts the process in
// its slot.
CAudioProcessBase* CAudioProcessDef::createProcess() {
    auto* p = new CAudioProcess();
    p->producesOwnOutput = false;
    return p;
}

CError* CAudioProcessDef::initChilds() {
    if (CError* err = CAudioProcessDefBase::initChilds()) return QEL_PASS_NAMED(err, fullName);
    isAutoLinks = getAttrBool("is-auto-links");
    // Emptied first so that a repeated call rebuilds the lists instead of adding the same children
    // twice.
    childDefs.setCount(0);
    linksByState.clear();
    bypassStates.setCount(0);
    for (int32_t i = 0; i < children.count(); ++i) {
        CObject* child = children[i];
        if (auto* def = dynamic_cast<CAudioProcessDefBase*>(child)) {
            childDefs.add(def);
        } else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child)) {
            // The first link of a state creates its list and later ones append: state ids 0, 2, 0
            // give two links under 0 and one under 2.
            linksByState.findOrInsert(link->stateId)->value.add(link);
        } else if (auto* state = dynamic_cast<CAudioProcessBypassStateDef*>(child)) {
            bypassStates.add(state);
        }
    }
    return nullptr;
}

// Looks up without inserting. The result points into the tree node, so it must not be kept across
// another initChilds(), which clears the tree.
const CPtrArrayOf<CAudioProcessLinkDef>* CAudioProcessDef::linksOfState(int32_t stateId) const {
    const auto* node = linksByState.find(stateId);
    return node != nullptr ? &node->value : nullptr;
}

}  // namespace qel
