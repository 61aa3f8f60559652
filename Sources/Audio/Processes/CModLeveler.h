// "audio:modLeveler": links the levels of all channels of its input by maximum (or minimum) and mean.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// The one module of a whole terminal: its inputs are every channel of the main input. Keys:
// 0 "mode" (0 Maximum, 1 Minimum), 1 "mix" (0..1, share of the mean), 2 "linking" (0..1).
//
//   X = max (or min) of the inputs      M = mean of the inputs
//   L = mix M + (1 - mix) X
//   linking 1: one output channel L (key and group of input 0)
//   else:      output i = (1 - linking) in_i + linking L;   linking 0: the inputs themselves
// With no input channel at all it outputs nothing.
class CModLevelerModule : public CAudioModule {
public:
    enum { kMode = 0, kMix = 1, kLinking = 2 };

    void regParams() override;
    void applyParams() override;
    void process() override;

    bool linked = false;
    bool perChannel = true;
    bool meanUsed = false;
    bool extremeUsed = true;
    bool minimum = false;
    double mix = 0.0;
    double ownShare = 1.0;
    int32_t descriptorCount = -1;

private:
    // The largest (smallest) of the inputs, sample by sample (one reference for the caller).
    ZEFTAHandle foldExtreme() const;
};

using CModLeveler = CAudioProcessTerminal<CModLevelerModule>;

class CModLevelerDef : public CAudioModuleDef<CModLeveler> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModLevelerDef>(table); }
};

}  // namespace qel
