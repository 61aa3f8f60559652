// Multiplier and divider module: port-1 lookup when (re)built, one kernel per channel and round.
#include "Sources/Audio/Processes/CModMult.h"

#include "Sources/Audio/Graph/GraphKernel.h"

namespace qel {

void CModMultModule::applyParams() {
    // The chosen kernel and the port-1 entry stay in the members between rebuilds, so process
    // looks nothing up.
    if (!allChanged) return;
    const bool division = definition != nullptr && definition->getAttrBool("is-division");
    mulKernel = division ? &kZEFTA_div2 : &kZEFTA_mul2;
    // Cleared first, so that a failed or skipped lookup leaves null and process passes the input
    // on.
    gainInput = nullptr;
    if (owner != nullptr && inputCount > 0 && *inputs[0] != nullptr) owner->findInputLinks(&gainInput, inputs, 1, 1);
}

void CModMultModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle in = input(k)->handle;
        if (gainInput == nullptr || *gainInput == nullptr || mulKernel == nullptr) {
            // The input buffer now also serves as the output, hence the extra reference.
            kernel->addRef(in);
            channels[k].handle = in;
            continue;
        }
        // One 8-byte double per frame: 64 frames take 512 bytes.
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        kernel->makeCall3(mulKernel, frames, 0.0, out, in, (*gainInput)->handle);
        channels[k].handle = out;
    }
}

}  // namespace qel
