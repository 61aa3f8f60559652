// "audio:modAlphaComp": the gain computer, turning a level into a gain through a soft-knee curve.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// One channel of a gain computer. Keys: 0 "threshold" (dB), 1 "ratio" (stored slope 1/N),
// 2 "knee" (dB), 3 "inverse", 4 "downward", 5 "threshold-shift" (dB).
//
//   inverse  downward  kernel              acts on        output
//   off      off       ZEFTA_alphacomp     above T        gain
//   off      on        ZEFTA_alphacompd    below T        gain
//   on       off       ZEFTA_alphacompe    above T        1 / gain
//   on       on        ZEFTA_alphacompde   below T        1 / gain
class CModAlphaCompModule : public CAudioModule {
public:
    enum { kThreshold = 0, kRatio, kKnee, kInverse, kDownward, kThresholdShift, kKeyCount };

    void regParams() override;
    void applyParams() override;
    void process() override;

    // The kernel for the two switches.
    static const CZEFTAKernelDesc* kernelFor(bool inverse, bool downward);

    ZEFTABufferRef curve;  // ZEFTAGainCurve, replaced by every apply
    const CZEFTAKernelDesc* curveKernel = nullptr;
};

using CModAlphaComp = CAudioProcessTerminal<CModAlphaCompModule>;

class CModAlphaCompDef : public CAudioModuleDef<CModAlphaComp> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModAlphaCompDef>(table); }
};

}  // namespace qel
