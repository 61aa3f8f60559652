// "audio:modGain": multiplies every channel by a signed factor; unity passes by reference, mute outputs anti-denormal noise.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/CNoiseState.h"

namespace qel {

class CClassTable;

// One channel of a gain stage. Keys: 0 "gain" (linear factor, default 1), 1 "mute",
// 2 "phaseinvert" (switches, on at 0.5 or more).
//
//   muted          out = +-1e-11 noise (ZEFTA_denormn), never 0
//   factor == 1    out = the input buffer itself, one more reference
//   otherwise      out = in x factor (ZEFTA_mulc)
class CModGainModule : public CAudioModule {
public:
    enum { kGain = 0, kMute = 1, kPhaseInvert = 2 };

    void regParams() override;
    void applyParams() override;
    void process() override;

    bool muted = false;
    bool active = false;
    double factor = 1.0;
    CNoiseState noise;
};

using CModGain = CAudioProcessTerminal<CModGainModule>;

class CModGainDef : public CAudioModuleDef<CModGain> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModGainDef>(table); }
};

}  // namespace qel
