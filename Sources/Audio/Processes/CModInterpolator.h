// "audio:modInterpolator": doubles the rate of every channel by zero stuffing.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"

namespace qel {

class CClassTable;

// Each input frame x becomes the two frames 2x, 0 (unity pass-band gain once the filter behind
// it removes the image). Announces the doubled rate and the input latency doubled.
//
//   in:  a b c   ->   out: 2a 0 2b 0 2c 0
//
// Audio thread; no lock; one kernel call per channel and round.
class CModInterpolator : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
    bool isRevivable() const override { return true; }
    void revive(double startTime) override;

    CChannelChunk** channelTable = nullptr;
    int32_t channelCount = 0;
};

class CModInterpolatorDef : public CAudioModuleDef<CModInterpolator> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModInterpolatorDef>(table); }
};

}  // namespace qel
