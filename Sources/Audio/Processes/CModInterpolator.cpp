// Interpolator: output set-up with the doubled rate and latency, and the zero stuffing.
#include "Sources/Audio/Processes/CModInterpolator.h"

#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

// Acts on a reconfiguration: it announces the doubled rate and latency, then caches the main
// input's channel table and count. process walks that cache, turning n frames per channel into 2n
// until the outputs are full, no input is ready or advanceBlock ends the run. Revival clears the
// cache.
void CModInterpolator::update() {
    if (!reconfigured) return;
    CModDecimator::announceOutputs(*this, 2.0, 2 * inputLatency);
    CProcessInputPort* port = mainInput;
    channelCount = port != nullptr ? port->channelCount : 0;
    channelTable = port != nullptr ? port->channelChunks : nullptr;
}

void CModInterpolator::revive(double startTime) {
    CAudioProcessBase::revive(startTime);
    channelTable = nullptr;
    channelCount = 0;
    outputChannelCount = 0;
}

void CModInterpolator::process() {
    for (;;) {
        if (!outputsHaveRoom()) return;
        if (!processAvailable()) return;
        const int32_t n = frames;
        if (n > 0) {
            for (int32_t k = 0; k < channelCount; ++k) {
                // Room for 2n doubles of 8 bytes, so 512 input frames need 8192 bytes and leave as
                // 1024 frames.
                const ZEFTAHandle out = takeGraphBuffer(kernel, 16 * n);
                kernel->call2(&kZEFTA_interp2, n, out, channelTable[k]->handle);
                pushOutput(mainInput->mixed[k].key, out, 2 * n);
            }
        }
        time += n / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
