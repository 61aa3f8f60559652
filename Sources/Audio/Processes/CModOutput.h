// "audio:modOutput": the sink of an instance's graph, which reports the graph's latency.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"

namespace qel {

class CClassTable;

// The host binding sets the three host fields, runs the output process's rounds itself
// (processAvailable / advanceBlock) and reads the current chunk of each channel of its main
// input port after every round (writeRound); the reconfiguration writes the input latency
// into the audio environment.
class CModOutput : public CAudioProcessBase {
public:
    void update() override;

    // Host side: writes the round's frames of every channel whose key is below channelCount
    // into the host buffers, after the frames already written (written[channel] counts them).
    // buffers: one per channel (channelCount pointers, null = skipped) or, interleaved, one.
    void writeRound(void* const* buffers, int32_t* written, int32_t requested);
    // Host side: zeros from written[channel] up to requested.
    void finishBlock(void* const* buffers, const int32_t* written, int32_t requested);

    bool is64Bit = false;
    bool isInterleaved = false;
    int32_t channelCount = 0;
};

class CModOutputDef : public CAudioModuleDef<CModOutput> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModOutputDef>(table); }
};

}  // namespace qel
