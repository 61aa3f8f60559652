// "audio:modMSCoder": codes pairs of channels into mid and side, or back; other channels pass by reference.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// Parameters: 0 "pairs" (per channel key: 0 none, 1..4 the pair), 1 "mode" (0 encode, else
// decode), 2 "bypass" (0.5 or more: every channel passes). A pair is formed by the first two
// channels (in channel order) with the same pair number; pairs keep the order of their first
// members.
//
//   encode: A = (x1 + x2) / 2, B = (x1 - x2) / 2      decode: A = x1 + x2, B = x1 - x2
class CModMSCoder : public CAudioProcessBase {
public:
    static constexpr int32_t kMaxPairs = 4;

    struct CPair {
        int32_t number = 0;
        int32_t first = -1;   // channel indices of the main input port
        int32_t second = -1;
    };

    void bindPorts() override;
    void update() override;
    void process() override;
    // A coder without pairs (every channel passes) passes on.
    bool passesOnAhead() const override { return true; }
    CLinkSegment* passOnTarget(const CLinkSegment* in) override;

    CProcessParamStorage* pairsParam = nullptr;
    int32_t pairsChanged = 0;
    CProcessParamStorage* modeParam = nullptr;
    int32_t modeChanged = 0;
    CProcessParamStorage* bypassParam = nullptr;
    int32_t bypassChanged = 0;
    const CZEFTAKernelDesc* coder = nullptr;
    CPair pairs[kMaxPairs];
    int32_t pairCount = 0;
    int32_t passThrough[32] = {};
    int32_t passThroughCount = 0;
    // Every channel passes as it is (set by update).
    bool identity = false;

private:
    void rebuildPairs();
};

class CModMSCoderDef : public CAudioModuleDef<CModMSCoder> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModMSCoderDef>(table); }
};

}  // namespace qel
