// "audio:process-def": the definition of a container process with its children, links and bypass states.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CClassTable;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    static CObject* create(CClassTable* table);
    CError* initChilds() override;
    CAudioProcessBase* createProcess() override;

    // The link definitions of a state id (tree order), or null.
    const CPtrArrayOf<CAudioProcessLinkDef>* linksOfState(int32_t stateId) const;

    bool isAutoLinks = false;
    CPtrArrayOf<CAudioProcessDefBase> childDefs;  // tree order, prototypes included
    CRBTree<int32_t, CPtrArrayOf<CAudioProcessLinkDef>> linksByState;
    CPtrArrayOf<CAudioProcessBypassStateDef> bypassStates;
};

}  // namespace qel
