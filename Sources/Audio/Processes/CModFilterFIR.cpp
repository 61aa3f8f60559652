// FIR filter module: generator evaluations, the tap set, the convolver hand-over and the convolution pass.
#include "Sources/Audio/Processes/CModFilterFIR.h"

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"
#include "Sources/Core/CDebugLog.h"

namespace qel {

CFirConvolverHolder::CFirConvolverHolder(CZEFTAContext* ctx, int32_t size) : context(ctx), firstSize(size) {
    CFirConvolver* empty = nullptr;
    if (CError* err = CFirConvolver::buildPartitions(ctx, size, CFirImpulseDesc{}, empty)) {
        reportError(err);
        CError::destroy(err);
    }
    active = empty;
}

CFirConvolverHolder::~CFirConvolverHolder() {
    delete active;
    delete pendingConvolver;
}

void CFirConvolverHolder::handOver(CFirConvolver* convolver) {
    if (convolver == nullptr) return;
    delete pendingConvolver;
    pendingConvolver = convolver;
}

void CFirConvolverHolder::takePending() {
    if (pendingConvolver == nullptr) return;
    delete active;
    active = pendingConvolver;
    pendingConvolver = nullptr;
}

CModFilterFIRModule::~CModFilterFIRModule() { delete holder; }

void CModFilterFIRModule::regParams() {
    for (int32_t k = 0; k < 4; ++k) regParam(k);
}

void CModFilterFIRModule::init() {
    if (!needsInit) return;
    needsInit = false;
    genArray = resolveGenArray(definition, fullName);
    bindGeneratorValues(*this, names, valueKeys, {"count", "index", "latency", "fixsr"});
}

double CModFilterFIRModule::readAt(int32_t key, int32_t e, double def) const {
    const CProcessParamStorage* s = key >= 0 && key < kMaxKeys ? params[key] : nullptr;
    return s != nullptr ? s->read(group, e, def) : def;
}

void CModFilterFIRModule::update() {
    init();
    delete holder;
    holder = nullptr;
    for (int32_t c = 0; c < channelCount; ++c) channels[c].latency = inputLatency;
    if (genArray == nullptr || !generatorValuesBound(*this, valueKeys)) return;
    CGenArrayOutput stages;
    const int32_t count = roundHalfAway(param(0, 1.0));
    values.setCount(valueKeys.count());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = element + i;
        CAudioFilterGen* generator = genArray->getGen(roundHalfAway(readAt(1, e, 0.0)));
        if (generator == nullptr) continue;
        for (int32_t j = 0; j < valueKeys.count(); ++j) values[j] = readAt(valueKeys[j], e, 0.0);
        const double rate = readAt(3, e, 0.0) >= 0.5 ? 44100.0 : sampleRate;
        generator->generate(stages, rate, values.data(), values.count(), names, kernel);
    }
    // The tap sets, in signal order; several are combined into one response by convolving
    // them with each other.
    CDoubleArray taps;
    int32_t tapSets = 0;
    for (int32_t s = 0; s < stages.stages.count(); ++s) {
        const CGenArrayElement* stage = stages.stages[s];
        if (stage->kernels != nullptr || stage->denominator.count() != 0) continue;
        const int32_t n = stage->numerator.count();
        if (tapSets++ == 0) {
            taps = stage->numerator;
            continue;
        }
        if (n == 0 || taps.count() == 0) {
            taps.setCount(0);
            continue;
        }
        CDoubleArray combined;
        combined.setCount(taps.count() + n - 1);
        for (int32_t t = 0; t < combined.count(); ++t) combined[t] = 0.0;
        for (int32_t a = 0; a < taps.count(); ++a) {
            for (int32_t b = 0; b < n; ++b) combined[a + b] += taps[a] * stage->numerator[b];
        }
        taps = combined;
    }
    if (tapSets == 0) return;
    if (tapSets > 1) debugLog("FIR filter combining was not implemented yet!");
    const int32_t exponent = roundHalfAway(param(2, kDefaultLatencyExponent));
    if (exponent < CFirConvolver::kMinLatencyExponent || exponent > CFirConvolver::kMaxLatencyExponent) {
        // The convolver's first partition must be 2^5 to 2^14 samples.
        const CLogText name(fullName);
        debugLog("FIR latency exponent %i outside 5..14 in '%s'; the input passes unfiltered.",
                 static_cast<int>(exponent), name.c());
        return;
    }
    const int32_t tapCount = taps.count();
    const ZEFTAHandle tapBuffer = takeGraphBuffer(kernel, tapCount * 8 + 8);
    if (tapBuffer == kZEFTANoBuffer) return;
    double* p = kernel->resolve(tapBuffer);
    for (int32_t t = 0; t < tapCount; ++t) p[t] = taps[t];
    CFirImpulseChunk chunk;
    chunk.context = kernel;
    chunk.handle = tapBuffer;
    chunk.tapCount = tapCount;
    const CFirImpulseDesc impulse{tapCount, &chunk};
    CFirConvolver* convolver = nullptr;
    CError* err = CFirConvolver::buildPartitions(kernel, 1 << exponent, impulse, convolver);
    kernel->releaseBuffer(tapBuffer);
    if (err != nullptr) {
        reportError(err);
        CError::destroy(err);
        return;
    }
    holder = new CFirConvolverHolder(kernel, 1 << exponent);
    holder->handOver(convolver);
    for (int32_t c = 0; c < channelCount; ++c) channels[c].latency = inputLatency + stages.latency + (1 << exponent);
}

void CModFilterFIRModule::resetState() {
    if (holder != nullptr && holder->active != nullptr) holder->active->reset();
}

void CModFilterFIRModule::process() {
    for (int32_t c = 0; c < channelCount; ++c) {
        const ZEFTAHandle in = input(c)->handle;
        // One convolver per module: a module that serves several channels filters the first.
        if (holder == nullptr || c > 0) {
            kernel->addRef(in);
            channels[c].handle = in;
            continue;
        }
        const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8 + 8);
        channels[c].handle = out;
        if (frames <= 0) continue;
        holder->takePending();
        if (holder->active != nullptr) {
            holder->active->process(in, out, frames);
        } else {
            kernel->call2p(&kZEFTA_fill0, frames, 0.0, out, kZEFTANoBuffer);
        }
    }
}

bool CModFilterFIRModule::processPair(CAudioModule& other) {
    auto* o = dynamic_cast<CModFilterFIRModule*>(&other);
    if (o == nullptr || o == this || o->kernel != kernel || o->frames != frames || frames <= 0 ||
        channelCount != 1 || o->channelCount != 1 || holder == nullptr || o->holder == nullptr) {
        return false;
    }
    holder->takePending();
    o->holder->takePending();
    CFirConvolver* a = holder->active;
    CFirConvolver* b = o->holder->active;
    if (a == nullptr || b == nullptr || !a->canPairWith(*b)) return false;
    ZEFTAHandle out0, out1;
    if (!takeGraphBufferPair(kernel, frames * 8 + 8, out0, out1)) return false;
    a->processPair(*b, input(0)->handle, out0, o->input(0)->handle, out1, frames);
    channels[0].handle = out0;
    o->channels[0].handle = out1;
    return true;
}

}  // namespace qel
