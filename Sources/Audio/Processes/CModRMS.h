// "audio:modRMS": the RMS detector, a running level per channel through one or two one-pole stages on the squared signal.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// One channel of an RMS detector. Keys: 0 "freq" (cutoff in Hz, 100 when unset), 1 "type"
// (0 one stage ZEFTA_rms, 1 two stages ZEFTA_rms2). Output: sqrt(mean square) + 1e-15.
class CModRMSModule final : public CAudioModule {
public:
    enum { kFreq = 0, kType = 1 };

    void regParams() override;
    void applyParams() override;
    void process() override;
    // Both detectors in one kernel pass (ZEFTA_rmsx2 / ZEFTA_rms2x2) when `other` is an RMS
    // module too, each has its state and one channel, and both run the same kernel.
    bool processPair(CAudioModule& other) override;
    // Mean squares back to 0; cutoff and coefficient stay.
    void resetState() override;

    ZEFTABufferRef state;  // ZEFTARmsState
    const CZEFTAKernelDesc* rmsKernel = nullptr;
};

class CModRMS : public CAudioProcessTerminal<CModRMSModule> {};

class CModRMSDef : public CAudioModuleDef<CModRMS> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModRMSDef>(table); }
};

}  // namespace qel
