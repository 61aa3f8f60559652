// "audio:modDenorm": adds +-1e-11 noise to every input sample so that nothing downstream decays into denormals.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/CNoiseState.h"

namespace qel {

class CClassTable;

// One channel: out = (in - 1e-11) + 0 or 2e-11 as the channel's generator decides
// (ZEFTA_denorm). Every build or reuse of the instance takes a fresh seed. No parameters; the
// stage is switched in and out by its container's bypass state.
class CModDenormModule : public CAudioModule {
public:
    void applyParams() override;
    void process() override;

    CNoiseState noise;
};

using CModDenorm = CAudioProcessTerminal<CModDenormModule>;

class CModDenormDef : public CAudioModuleDef<CModDenorm> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModDenormDef>(table); }
};

}  // namespace qel
