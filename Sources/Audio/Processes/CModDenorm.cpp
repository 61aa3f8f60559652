// Anti-denormal module: re-seeding when built, the noise kernel per channel and round.
#include "Sources/Audio/Processes/CModDenorm.h"

#include "Sources/Audio/Graph/GraphKernel.h"

namespace qel {

void CModDenormModule::applyParams() {
    if (allChanged) noise.acquire(kernel);
}

void CModDenormModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle in = input(k)->handle;
        if (!noise.isHeld()) {  // no state (slot pool exhausted): pass on
            kernel->addRef(in);
            channels[k].handle = in;
            continue;
        }
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        kernel->makeCall3(&kZEFTA_denorm, frames, 0.0, out, noise.handle(), in);
        channels[k].handle = out;
    }
}

}  // namespace qel
