// RMS detector module: state per parameter change, one RMS kernel per channel and round.
#include "Sources/Audio/Processes/CModRMS.h"

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/ZeftaMeter.h"

namespace qel {

// Measures a running level per channel. A parameter change makes applyParams take a new state
// buffer and choose the one-stage or two-stage kernel; process then runs that kernel once per
// channel and puts a fresh output buffer into the channel. The state carries the mean squares from
// one round to the next, so replacing it does not carry the old level over. processPair does the
// same work for two modules in one kernel call and sets the output of both.
void CModRMSModule::regParams() {
    regParam(kFreq);
    regParam(kType);
}

void CModRMSModule::applyParams() {
    if (!allChanged && changed[kFreq] == 0 && changed[kType] == 0) return;
    state.reset();
    state.assign(kernel, takeGraphBuffer(kernel, static_cast<int32_t>(sizeof(ZEFTARmsState))));
    // The type is a threshold, not an exact match: 0.4 still selects one stage, 0.5 and above
    // select two.
    rmsKernel = param(kType, 0.0) >= 0.5 ? &kZEFTA_rms2 : &kZEFTA_rms;
    auto* st = reinterpret_cast<ZEFTARmsState*>(state.data());
    if (st == nullptr) return;
    // The cutoff must be in the state before kZEFTA_rmsi runs, since that kernel is handed only
    // the state and the sample rate.
    st->frequency = param(kFreq, 100.0);
    const ZEFTAHandle h = state.handle();
    runGraphKernel(kernel, &kZEFTA_rmsi, 0, sampleRate, &h, 1);
}

void CModRMSModule::resetState() {
    if (state.handle() == kZEFTANoBuffer) return;
    const ZEFTAHandle h = state.handle();
    runGraphKernel(kernel, &kZEFTA_rmsc, 0, 0.0, &h, 1);
}

void CModRMSModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        if (state.handle() != kZEFTANoBuffer) {
            kernel->makeCall3(rmsKernel, frames, 0.0, out, state.handle(), input(k)->handle);
        } else {  // no state (slot pool exhausted): the floor level
            runGraphKernel(kernel, &kZEFTA_fillc, frames, 1e-15, &out, 1);
        }
        channels[k].handle = out;
    }
}

bool CModRMSModule::processPair(CAudioModule& other) {
    auto* o = sameKind(other, *this);
    // Every refusal comes before a channel handle is written, so both modules can still run their
    // own process afterwards.
    if (o == nullptr || o == this || o->kernel != kernel || o->frames != frames ||
        channelCount != 1 || o->channelCount != 1 || o->rmsKernel != rmsKernel ||
        state.handle() == kZEFTANoBuffer || o->state.handle() == kZEFTANoBuffer) {
        return false;
    }
    const CZEFTAKernelDesc* paired = rmsKernel == &kZEFTA_rms2 ? &kZEFTA_rms2x2 : &kZEFTA_rmsx2;
    ZEFTAHandle out0, out1;
    if (!takeGraphBufferPair(kernel, frames * 8, out0, out1)) return false;
    const ZEFTAHandle ops[6] = {out0, state.handle(), input(0)->handle,
                                out1, o->state.handle(), o->input(0)->handle};
    runGraphKernel(kernel, paired, frames, 0.0, ops, 6);
    channels[0].handle = out0;
    o->channels[0].handle = out1;
    return true;
}

}  // namespace qel
