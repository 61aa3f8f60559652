// Test and benchmark support: a process that consumes its input and keeps only the last sample.
#pragma once

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Zefta/CZEFTAContext.h"

namespace qel::graphtest {

// Consumes what reaches its port 0, remembering the last frame of channel 0.
class CDrain : public CAudioProcessBase {
public:
    void process() override {
        while (processAvailable()) {
            last = kernel->resolve(mainInput->channelChunks[0]->handle)[frames - 1];
            time += frames / sampleRate;
            if (advanceBlock()) return;
        }
    }
    double last = 0.0;
};

}  // namespace qel::graphtest
