// Node process: output set-up after a reconfiguration and the hand-out of its input by reference.
#include "Sources/Audio/Processes/CModNode.h"

#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

void CModNode::update() {
    // The table pointer and count cached below are renewed only after a reconfiguration; without a
    // main input they become null and 0, so process pushes nothing.
    if (!reconfigured) return;
    mirrorMainInputChannels();
    CProcessInputPort* port = mainInput;
    const int32_t count = port != nullptr ? port->channelCount : 0;
    channelTable = port != nullptr ? port->channelChunks : nullptr;
    channelCount = count;
}

void CModNode::process() {
    for (;;) {
        if (!outputsHaveRoom()) return;
        if (!processAvailable()) return;
        for (int32_t k = 0; k < channelCount; ++k) {
            const CChannelChunk* c = channelTable[k];
            if (outputLinkCount == 0) continue;
            // One reference is added for each push, because the input's own buffer is handed on
            // instead of a copy.
            kernel->addRef(c->handle);
            pushOutput(mainInput->mixed[k].key, c->handle, frames);
        }
        // Time counts seconds: 480 frames at 48000 Hz add 0.01.
        time += frames / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
