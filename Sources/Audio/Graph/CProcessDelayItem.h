// Latency alignment of one channel of an input link: a delay line applied to the link's head chunk.
#pragma once

#include "Sources/Audio/Graph/CChannelChunk.h"
#include "Sources/Audio/Graph/CModUtilDelay.h"

namespace qel {

// Created, re-set and destroyed by the latency alignment of the process's reconfiguration;
// owned by the link (slot = channel number). Runs over the frames of each round before the
// process reads its inputs (CAudioProcessBase::runDelayItem).
class CProcessDelayItem {
public:
    static constexpr int32_t kChunkLength = 1024;
    static constexpr int32_t kFadeLength = 512;

    explicit CProcessDelayItem(CZEFTAContext* context) {
        line.configure(context, kChunkLength, kFadeLength, true);
    }
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    bool inUse = false;
    CChannelChunk** headChunk = nullptr;  // the link's head chunk slot of the delayed ring
    CModUtilDelay line;
};

}  // namespace qel
