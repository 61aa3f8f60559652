// "audio:modDecimator": halves the rate of every channel by keeping every second frame.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CModUtilDelay.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// No filtering of its own (the stage in front of it band-limits). Keeps frames 0, 2, 4, ... of
// the stream since the last reset whatever the block division: `phase` is the position, in the
// next block, of the first frame to keep. The announced latency is the input latency halved and
// rounded up; an odd input latency delays every channel by one frame first (a line that starts
// from the held first frame) so that the halving is exact.
//
//   in:  x0 x1 x2 x3 x4 | x5 x6 x7 x8 x9     (phase 0, then 1)
//   out: x0    x2    x4 |    x6    x8
//
// Audio thread; no lock; one kernel call per channel and round.
class CModDecimator : public CAudioProcessBase {
public:
    CModDecimator();
    ~CModDecimator() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    bool isRevivable() const override { return true; }
    void revive(double startTime) override;

    // Announces the outputs of a rate step: output rate factor x input rate, and one output
    // channel per input channel (key and group kept) with the given latency on every link.
    static void announceOutputs(CAudioProcessBase& p, double factor, int32_t latency);

    const CZEFTAKernelDesc* kernels[2] = {};  // keeps even frames, keeps odd frames
    int32_t phase = 0;
    // The parity of the input frames the next round keeps, counted from its first frame: phase,
    // or (behind the odd latency's delay) the other one; -1 while a delay line is fresh (its
    // first frame is the held input frame 0). The stage in front reads it (keptFrameParity).
    int32_t keptParity = 0;
    CChannelChunk** channelTable = nullptr;
    int32_t channelCount = 0;
    CPtrArrayOf<CModUtilDelay> delayLines;  // owned; one per channel while the latency is odd

private:
    void deleteDelayLines();
    void updateKeptParity();
};

class CModDecimatorDef : public CAudioModuleDef<CModDecimator> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModDecimatorDef>(table); }
};

}  // namespace qel
