// Gain computer module: curve set-up per parameter change, one curve kernel per channel and round.
#include "Sources/Audio/Processes/CModAlphaComp.h"

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/ZeftaDynamics.h"

namespace qel {

// Computes a gain from a level, one curve kernel call per channel and round. Applying parameters
// fills a new curve buffer, runs a set-up kernel on it and picks the curve kernel. Each round then
// reads that buffer together with the input and writes a new output buffer, or a constant 1 while
// there is no curve.
void CModAlphaCompModule::regParams() {
    for (int32_t k = 0; k < kKeyCount; ++k) regParam(k);
}

const CZEFTAKernelDesc* CModAlphaCompModule::kernelFor(bool inverse, bool downward) {
    if (inverse) return downward ? &kZEFTA_alphacompde : &kZEFTA_alphacompe;
    return downward ? &kZEFTA_alphacompd : &kZEFTA_alphacomp;
}

void CModAlphaCompModule::applyParams() {
    curve.reset();
    curve.assign(kernel, takeGraphBuffer(kernel, static_cast<int32_t>(sizeof(ZEFTAGainCurve))));
    curveKernel = kernelFor(param(kInverse, 0.0) >= 0.5, param(kDownward, 0.0) >= 0.5);
    auto* c = reinterpret_cast<ZEFTAGainCurve*>(curve.data());
    if (c == nullptr) return;
    // The shift moves the whole curve: a threshold of -20 with a shift of 5 gives -15. The set-up
    // kernel below reads these fields, so they are written first.
    c->threshold = param(kThreshold, 0.0) + param(kThresholdShift, 0.0);
    c->slope = param(kRatio, 1.0);
    c->knee = param(kKnee, 6.0);
    const ZEFTAHandle h = curve.handle();
    runGraphKernel(kernel, &kZEFTA_alphacompi, 0, sampleRate, &h, 1);
}

void CModAlphaCompModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        if (curve.data() != nullptr) {
            kernel->makeCall3(curveKernel, frames, 0.0, out, curve.handle(), input(k)->handle);
        } else {  // no curve (slot pool exhausted): unity gain
            runGraphKernel(kernel, &kZEFTA_fillc, frames, 1.0, &out, 1);
        }
        channels[k].handle = out;
    }
}

}  // namespace qel
