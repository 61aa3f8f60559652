// "audio:modNode": a junction process that passes its input on to everything reading its output.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"

namespace qel {

class CClassTable;

// Hands every channel of its main input on by reference (no copy); its outputs carry the
// largest latency of its inputs, whose delay items align the others first.
class CModNode : public CAudioProcessBase {
public:
    void update() override;
    void process() override;

    CChannelChunk** channelTable = nullptr;
    int32_t channelCount = 0;
};

class CModNodeDef : public CAudioModuleDef<CModNode> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModNodeDef>(table); }
};

}  // namespace qel
