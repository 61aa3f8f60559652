// Bypass cross-fader module: the per-channel decision between processed, dry and noise, and its round work.
#include "Sources/Audio/Processes/CModBypass.h"

#include "Sources/Audio/Graph/GraphKernel.h"

namespace qel {

// Decides per channel between the processed signal, the dry signal and noise. Applying parameters
// settles the switches and takes or gives back the noise state; each round then acts on the
// result. Signals that pass are handed on by reference without copying, while a silenced channel
// gets a buffer of its own.
void CModBypassModule::regParams() {
    regParam(kEnable);
    regParam(kGroupSolo);
}

void CModBypassModule::applyParams() {
    if (allChanged) {
        dryInput = nullptr;
        if (owner != nullptr && inputCount > 0 && *inputs[0] != nullptr) owner->findInputLinks(&dryInput, inputs, 1, 1);
    }
    if (allChanged || changed[kEnable] != 0) {
        const CProcessParamStorage* s = params[kEnable];
        enabled = (s != nullptr ? s->read(0, element, 0.0) : 0.0) >= 0.5;
    }
    // Bypass without a dry link silences the channel whatever the solo values say.
    if (enabled && dryInput == nullptr) {
        silent = true;
    } else {
        bool anySolo = false;
        bool ownSolo = false;
        const CProcessParamStorage* s = params[kGroupSolo];
        if (s != nullptr && s->isSetUp()) {
            for (int32_t g = 0; g < s->groupCount(); ++g) {
                // With values 0, 1, 0 for three groups, group 1 passes and groups 0 and 2 fall
                // silent. A group without elements counts as not soloed.
                if (s->elementCount(g) < 1 || s->groupValues(g)[0] < 0.5) continue;
                anySolo = true;
                ownSolo = ownSolo || g == group;
            }
        }
        silent = anySolo && !ownSolo;
    }
    // Acts on a change of silent, so a channel that stays silent keeps its generator state across
    // parameter changes.
    if (silent && !noise.isHeld()) {
        noise.acquire(kernel);
    } else if (!silent && noise.isHeld()) {
        noise.release();
    }
}

void CModBypassModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        if (silent) {
            const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
            if (noise.isHeld()) {
                kernel->call2(&kZEFTA_denormn, frames, out, noise.handle());
            } else {  // no noise state (slot pool exhausted): plain silence
                runGraphKernel(kernel, &kZEFTA_fill0, frames, 0.0, &out, 1);
            }
            channels[k].handle = out;
            continue;
        }
        // A dry link whose entry is empty this round falls back to the processed input.
        const CChannelChunk* source = enabled && dryInput != nullptr && *dryInput != nullptr ? *dryInput : input(k);
        kernel->addRef(source->handle);
        channels[k].handle = source->handle;
    }
}

}  // namespace qel
