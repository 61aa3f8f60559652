// "audio:modRouter": maps channels onto channels, averaging several sources and assigning channel groups.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"

namespace qel {

class CClassTable;

// Parameter slots: 0 "routing" (per channel: target channel + 1, 0 = not routed), 1
// "grouping" (per output channel: its group). An input router ("is-output" false) routes each
// input channel to its target; an output router picks for each output channel the input
// channel it names. A single source is handed on by reference; several are averaged into a new
// buffer. No latency. Audio thread.
class CModRouter : public CAudioProcessBase {
public:
    static constexpr int32_t kMaxRoutes = 32;

    struct CRoute {
        int32_t outputKey;
        int32_t group;
        int32_t inputCount;
        bool lastUse;  // no later route reads its first input
        double scale;
        CChannelChunk** inputs[32];
    };

    CError* init() override;
    void bindPorts() override;
    void update() override;
    void process() override;
    // An identity routing (each input channel on its own key, one route each) passes on.
    bool passesOnAhead() const override { return true; }
    CLinkSegment* passOnTarget(const CLinkSegment* in) override;

    CProcessParamStorage* routing = nullptr;
    int32_t routingChanged = 0;
    CProcessParamStorage* grouping = nullptr;
    int32_t groupingChanged = 0;
    bool isOutput = false;
    CRoute routes[kMaxRoutes];
    int32_t routeCount = 0;
    // The routes hand every input channel on under its own key (set by update).
    bool identity = false;

private:
    void handOut(int32_t key, ZEFTAHandle handle);
};

class CModRouterDef : public CAudioModuleDef<CModRouter> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModRouterDef>(table); }
};

}  // namespace qel
