// Gain stage module: factor from gain, mute and phase inversion; per-round multiply, noise or pass-through.
#include "Sources/Audio/Processes/CModGain.h"

#include <cmath>

#include "Sources/Audio/Graph/GraphKernel.h"

namespace qel {

void CModGainModule::regParams() {
    regParam(kGain);
    regParam(kMute);
    regParam(kPhaseInvert);
}

// Mute wins over inversion: the factor becomes 0.0 whatever the gain. Gain 0.5 with inversion on
// gives -0.5; gain 1.0 inverted gives -1.0, which is 2 away from unity and so still counts as
// active.
void CModGainModule::applyParams() {
    muted = param(kMute, 0.0) >= 0.5;
    const bool invert = param(kPhaseInvert, 0.0) >= 0.5;
    const double gain = param(kGain, 1.0);
    factor = muted ? 0.0 : (invert ? -gain : gain);
    active = muted || std::fabs(factor - 1.0) > 2.220446049250313e-16;
    // Acquires or releases only when the held state disagrees with the mute switch, so repeated
    // updates with mute on do not acquire twice.
    if (muted && !noise.isHeld()) {
        noise.acquire(kernel);
    } else if (!muted && noise.isHeld()) {
        noise.release();
    }
}

void CModGainModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle in = input(k)->handle;
        if (!active) {
            // The output handle is a second reference to the input's buffer, so it needs its own
            // count.
            kernel->addRef(in);
            channels[k].handle = in;
            continue;
        }
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        if (muted && noise.isHeld()) {
            kernel->call2(&kZEFTA_denormn, frames, out, noise.handle());
        } else {
            // Also reached when muted without held noise; the factor is then 0.0.
            kernel->call2p(&kZEFTA_mulc, frames, muted ? 0.0 : factor, out, in);
        }
        channels[k].handle = out;
    }
}

}  // namespace qel
