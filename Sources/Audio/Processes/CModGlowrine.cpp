// Glowrine tube stage: parameters into the kernel state, the port-1 control link, and the per-pass kernel call.
#include "Sources/Audio/Processes/CModGlowrine.h"

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/ZeftaGlowrine.h"

namespace qel {

CModGlowrineModule::~CModGlowrineModule() {
    if (state != kZEFTANoBuffer) kernel->releaseBuffer(state);
}

void CModGlowrineModule::regParams() {
    for (int32_t k = 0; k < kParamCount; ++k) regParam(k);
}

// Links are looked up again only when everything changed, but each update replaces the state
// buffer and writes all parameters into it afresh. Nothing is copied from the old buffer, so
// whatever the kernel had stored there ends with the update.
void CModGlowrineModule::update() {
    if (allChanged) {
        CChannelChunk** found = nullptr;
        owner->findInputLinks(&found, inputs, 1, 1);
        port1 = found;
    }
    if (state != kZEFTANoBuffer) kernel->releaseBuffer(state);
    state = takeGraphBuffer(kernel, kStateBytes);
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(kernel->resolve(state));
    if (st == nullptr) return;
    st->slopeA = param(0, 1.0);
    st->slopeB = param(1, 1.0);
    st->kneeA = param(2, 1.0);
    st->kneeB = param(3, 1.0);
    st->inputBias = param(4, 0.0);
    st->blendBase = param(5, 0.0);
    st->inputGain = param(6, 1.0);
    st->blendSlope = param(7, 1.0);
    st->autoGainPoint = param(8, 1.0);
    st->feedFrequency = param(9, 1000.0);
    st->invert = param(10, 0.0) > 0.5 ? 1 : 0;
    // The variant is kept in the module rather than in the kernel state, because process() picks
    // its kernel by it and processPair() compares it between the two channels.
    processKernel = param(11, 0.0) >= 0.5 ? &kZEFTA_glowrine2 : &kZEFTA_glowrine;
    st->outputGain = param(12, 1.0);
    // Must follow the field writes above, since the init kernel receives the state they fill,
    // together with the sample rate.
    runGraphKernel(kernel, &kZEFTA_glowrinei, 0, sampleRate, &state, 1);
}

// Works on the existing buffer, unlike update(), which takes another one.
void CModGlowrineModule::resetState() {
    if (state != kZEFTANoBuffer) runGraphKernel(kernel, &kZEFTA_glowrinec, 0, 0.0, &state, 1);
}

void CModGlowrineModule::process() {
    const ZEFTAHandle in = input(0)->handle;
    // This test comes before port1 is dereferenced below; when it fails, the input buffer is
    // handed on with one more reference.
    if (!blends()) {
        kernel->addRef(in);
        channels[0].handle = in;
        return;
    }
    const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8 + 8);
    const ZEFTAHandle ops[4] = {out, state, in, (*port1)->handle};
    runGraphKernel(kernel, processKernel, frames, 0.0, ops, 4);
    channels[0].handle = out;
}

// Every refusal returns before an output handle is set, so both modules can still run process()
// separately. The kernels must match because one paired call serves both channels.
bool CModGlowrineModule::processPair(CAudioModule& other) {
    auto* o = sameKind(other, *this);
    if (o == nullptr || o->kernel != kernel || o->frames != frames || o->processKernel != processKernel ||
        !blends() || !o->blends()) {
        return false;
    }
    ZEFTAHandle out, otherOut;
    if (!takeGraphBufferPair(kernel, frames * 8 + 8, out, otherOut)) return false;
    // Each half repeats the operand order of process(): output, state, input, control.
    const ZEFTAHandle ops[8] = {out,      state,    input(0)->handle,    (*port1)->handle,
                                otherOut, o->state, o->input(0)->handle, (*o->port1)->handle};
    runGraphKernel(kernel, processKernel == &kZEFTA_glowrine2 ? &kZEFTA_glowrine2x2 : &kZEFTA_glowrinex2,
                   frames, 0.0, ops, 8);
    channels[0].handle = out;
    o->channels[0].handle = otherOut;
    return true;
}

}  // namespace qel
