// Envelope follower module: state set-up and in-place update per parameter change, one follower kernel per round.
#include "Sources/Audio/Processes/CModAlphaEnv.h"

#include <cmath>

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/ZeftaDynamics.h"

namespace qel {

// Follows the envelope of a level signal, with all running values kept in one state buffer. A
// parameter change builds a new state buffer, either from scratch or from the old one, and selects
// the follower kernel. Each round reads the input, and for the hold form the second input as well,
// and runs that kernel on the state. Two followers that agree on their kernel for the round can
// share one paired call; otherwise each runs by itself.
void CModAlphaEnvModule::regParams() {
    for (int32_t k = 0; k < kKeyCount; ++k) regParam(k);
}

void CModAlphaEnvModule::applyParams() {
    const bool first = state.handle() == kZEFTANoBuffer;
    const ZEFTAHandle h = takeGraphBuffer(kernel, static_cast<int32_t>(sizeof(ZEFTAEnvelopeState)));
    if (h == kZEFTANoBuffer) return;  // keeps the old state (if any)
    auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(kernel->resolve(h));
    st->attackTime = param(kAttack, 0.01);
    st->releaseTime = param(kRelease, 0.25);
    // Modes arrive as doubles and are rounded to the nearest integer, so 1.4 selects mode 1 and
    // 1.6 selects mode 2.
    st->attackMode = static_cast<int32_t>(std::round(param(kAttackMode, 1.0)));
    st->releaseMode = static_cast<int32_t>(std::round(param(kReleaseMode, 1.0)));
    const bool inverse = param(kInverse, 0.0) >= 0.5;
    st->startHigh = inverse ? 1 : 0;
    st->minimumRate = param(kMinRate, 0.2);
    st->punch = param(kPunch, 1.0);
    st->feedback = param(kFeedback, 0.0) >= 0.5 ? 1 : 0;
    // A complete change, or a missing state, runs the initial set-up and looks up the second input
    // again. Any other change keeps the link found earlier and takes the update path.
    if (allChanged || first) {
        secondInput = nullptr;
        if (owner != nullptr && inputCount > 0 && *inputs[0] != nullptr) owner->findInputLinks(&secondInput, inputs, 1, 1);
        runGraphKernel(kernel, &kZEFTA_alphaenvi, 0, sampleRate, &h, 1);
    } else {
        // The new state comes first and the old one second: the update kernel needs both buffers
        // alive at once, which is why the parameters go to a new buffer and not into the current
        // one.
        const ZEFTAHandle ops[2] = {h, state.handle()};
        runGraphKernel(kernel, &kZEFTA_alphaenvu, 0, sampleRate, ops, 2);
    }
    // Must stay behind the kernel call above, which still reads the old buffer through its handle.
    state.assign(kernel, h);  // drops the old state
    if (!inverse) {
        followKernel = &kZEFTA_alphaenv;
    } else {
        // The hold form is chosen here by the link alone. Whether that link shows a chunk can
        // differ from round to round, so roundKernel decides that again.
        followKernel = secondInput != nullptr ? &kZEFTA_alphaenvinv2 : &kZEFTA_alphaenvinv;
    }
}

void CModAlphaEnvModule::resetState() {
    if (state.handle() == kZEFTANoBuffer) return;
    const ZEFTAHandle h = state.handle();
    runGraphKernel(kernel, &kZEFTA_alphaenvc, 0, 0.0, &h, 1);
}

const CZEFTAKernelDesc* CModAlphaEnvModule::roundKernel() const {
    // Both pointers are tested because the link can exist while its entry is empty. The plain
    // inverse kernel then runs for this round, and followKernel stays as it is, so the hold form
    // returns with the next chunk.
    if (followKernel == &kZEFTA_alphaenvinv2 && (secondInput == nullptr || *secondInput == nullptr))
        return &kZEFTA_alphaenvinv;
    return followKernel;
}

void CModAlphaEnvModule::process() {
    for (int32_t k = 0; k < channelCount; ++k) {
        const ZEFTAHandle in = input(k)->handle;
        if (state.handle() == kZEFTANoBuffer) {  // no state (slot pool exhausted): pass on
            // Input and output now name the same buffer, so the output takes a reference of its
            // own.
            kernel->addRef(in);
            channels[k].handle = in;
            continue;
        }
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8);
        const CZEFTAKernelDesc* desc = roundKernel();
        if (desc == &kZEFTA_alphaenvinv2) {
            kernel->makeCall(desc, frames, 0.0, out, state.handle(), in, (*secondInput)->handle);
        } else {
            kernel->makeCall3(desc, frames, 0.0, out, state.handle(), in);
        }
        channels[k].handle = out;
    }
}

bool CModAlphaEnvModule::processPair(CAudioModule& other) {
    auto* b = sameKind(other, *this);
    // One kernel call has one context and one frame count, so both modules must agree on these.
    // Each refusal in this method comes before a channel handle is written, which leaves both
    // modules free to run process instead.
    if (b == nullptr || b->kernel != kernel || channelCount != 1 || b->channelCount != 1 || b->frames != frames)
        return false;
    if (state.handle() == kZEFTANoBuffer || b->state.handle() == kZEFTANoBuffer) return false;
    const CZEFTAKernelDesc* desc = roundKernel();
    // Compares the kernels of this round, not followKernel: two hold followers of which one has an
    // empty second input do not pair.
    if (desc == nullptr || desc != b->roundKernel()) return false;
    const bool hold = desc == &kZEFTA_alphaenvinv2;
    const CZEFTAKernelDesc* paired = desc == &kZEFTA_alphaenv      ? &kZEFTA_alphaenvx2
                                     : desc == &kZEFTA_alphaenvinv ? &kZEFTA_alphaenvinvx2
                                                                   : &kZEFTA_alphaenvinv2x2;
    ZEFTAHandle out, otherOut;
    if (!takeGraphBufferPair(kernel, frames * 8, out, otherOut)) return false;
    if (hold) {
        // All operands of this follower come first, then those of the other in the same order. The
        // hold form has four per follower, the plain forms three.
        const ZEFTAHandle ops[8] = {out, state.handle(), input(0)->handle, (*secondInput)->handle,
                                    otherOut, b->state.handle(), b->input(0)->handle, (*b->secondInput)->handle};
        runGraphKernel(kernel, paired, frames, 0.0, ops, 8);
    } else {
        const ZEFTAHandle ops[6] = {out, state.handle(), input(0)->handle,
                                    otherOut, b->state.handle(), b->input(0)->handle};
        runGraphKernel(kernel, paired, frames, 0.0, ops, 6);
    }
    channels[0].handle = out;
    b->channels[0].handle = otherOut;
    return true;
}

}  // namespace qel
