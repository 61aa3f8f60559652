// Leveler module: settings per changed key, output layout, folding of the channels and the blends.
#include "Sources/Audio/Processes/CModLeveler.h"

#include <cmath>

#include "Sources/Audio/Graph/GraphKernel.h"

namespace qel {

namespace {
// Folds all input channels into one level, a blend of their extreme and their mean, then outputs
// it alone or mixes it back into each channel. applyParams turns the parameters into flags and the
// output layout, so that process can skip terms without weight. Weights within this distance of 0
// or 1 count as exactly 0 or 1.
constexpr double kEpsilon = 2.220446049250313e-16;
}  // namespace

void CModLevelerModule::regParams() {
    regParam(kMode);
    regParam(kMix);
    regParam(kLinking);
}

void CModLevelerModule::applyParams() {
    // Forgetting the count forces the layout below to be rebuilt even when the number of channels
    // is the same, since keys, groups or latency may differ.
    if (allChanged) descriptorCount = -1;
    if (allChanged || changed[kMode] != 0) minimum = std::round(param(kMode, 0.0)) != 0.0;
    if (allChanged || changed[kMix] != 0) {
        mix = param(kMix, 0.0);
        meanUsed = std::fabs(mix) > kEpsilon;
        extremeUsed = std::fabs(mix - 1.0) > kEpsilon;
    }
    if (allChanged || changed[kLinking] != 0) {
        // Linking 0.25 gives ownShare 0.75 and sets both flags. Linking 0 clears linked, so the
        // inputs pass; linking 1 clears perChannel, so one output remains.
        ownShare = 1.0 - param(kLinking, 0.0);
        linked = std::fabs(ownShare - 1.0) > kEpsilon;
        perChannel = std::fabs(ownShare) > kEpsilon;
        const int32_t wanted = inputCount == 0 ? 0 : (linked && !perChannel ? 1 : inputCount);
        if (wanted != descriptorCount) {
            for (int32_t i = 0; i < wanted; ++i) {
                channels[i].key = (*inputs[i])->key;
                channels[i].group = (*inputs[i])->group;
                channels[i].latency = inputLatency;
                channels[i].handle = kZEFTANoBuffer;
            }
            descriptorCount = wanted;
            channelCount = wanted;
            if (owner != nullptr) owner->bindingsStale = true;
        }
    }
}

// Each four-way pass takes three pending sources and the current one. With six inputs, inputs 0 to
// 3 fold into p, then a three-way pass folds p, 4 and 5. Needs at least one input, which process
// checks.
ZEFTAHandle CModLevelerModule::foldExtreme() const {
    const CZEFTAKernelDesc* const four = minimum ? &kZEFTA_min4 : &kZEFTA_max4;
    const CZEFTAKernelDesc* const three = minimum ? &kZEFTA_min3 : &kZEFTA_max3;
    const CZEFTAKernelDesc* const two = minimum ? &kZEFTA_min2 : &kZEFTA_max2;
    const int32_t bytes = frames * 8;
    ZEFTAHandle pending[3] = {kZEFTANoBuffer, kZEFTANoBuffer, kZEFTANoBuffer};
    int32_t count = 0;
    bool partial = false;
    for (int32_t i = 0; i < inputCount; ++i) {
        const ZEFTAHandle source = (*inputs[i])->handle;
        if (count < 3) {
            pending[count++] = source;
            continue;
        }
        const ZEFTAHandle p = takeGraphBuffer(kernel, bytes);
        const ZEFTAHandle ops[5] = {p, pending[0], pending[1], pending[2], source};
        runGraphKernel(kernel, four, frames, 0.0, ops, 5);
        // Only pending[0] can be a buffer taken here; the other entries are borrowed inputs and
        // must not be released.
        if (partial) kernel->releaseBuffer(pending[0]);
        pending[0] = p;
        count = 1;
        partial = true;
    }
    if (count == 1) {
        // A lone input gets an extra reference so that the caller can release it like a folded
        // buffer, which already carries one.
        if (!partial) kernel->addRef(pending[0]);
        return pending[0];
    }
    const ZEFTAHandle r = takeGraphBuffer(kernel, bytes);
    const ZEFTAHandle ops[4] = {r, pending[0], pending[1], pending[2]};
    runGraphKernel(kernel, count == 2 ? two : three, frames, 0.0, ops, count + 1);
    if (partial) kernel->releaseBuffer(pending[0]);
    return r;
}

void CModLevelerModule::process() {
    if (inputCount == 0 || channelCount == 0) return;
    if (!linked) {
        for (int32_t k = 0; k < channelCount; ++k) {
            const ZEFTAHandle in = input(k)->handle;
            kernel->addRef(in);
            channels[k].handle = in;
        }
        return;
    }
    ZEFTAHandle level = kZEFTANoBuffer;
    const ZEFTAHandle extreme = extremeUsed ? foldExtreme() : kZEFTANoBuffer;
    if (meanUsed) {
        const ZEFTAHandle mean = sumGraphSources(kernel, inputs, inputCount, frames, true);
        if (extremeUsed) {
            level = takeGraphBuffer(kernel, frames * 8);
            const ZEFTAHandle ops[3] = {level, mean, extreme};
            runGraphKernel(kernel, &kZEFTA_mix, frames, mix, ops, 3);
            kernel->releaseBuffer(extreme);
            kernel->releaseBuffer(mean);
        } else {
            level = mean;
        }
    } else {
        // The mix is near 0 here, so extremeUsed is true and the level is a real fold.
        level = extreme;
    }
    if (!perChannel) {
        // The level's reference moves to the output, so it is not released on this path.
        channels[0].handle = level;
        return;
    }
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        const ZEFTAHandle ops[3] = {out, input(k)->handle, level};
        runGraphKernel(kernel, &kZEFTA_mix, frames, ownShare, ops, 3);
        channels[k].handle = out;
    }
    kernel->releaseBuffer(level);
}

}  // namespace qel
