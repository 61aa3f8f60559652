// IIR filter module: generator look-up, value comparison, stage states with in-place coefficient glides, the chain per pass.
#include "Sources/Audio/Processes/CModFilterIIR.h"

#include <cmath>

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"

namespace qel {

namespace {

// The paired form of a stage's process kernel, or null.
const CZEFTAKernelDesc* pairedProcessKernel(const CZEFTAKernelDesc* single) {
    static const CZEFTAKernelDesc* const kPairs[][2] = {
        {&kZEFTA_fltbiqcommon, &kZEFTA_fltbiqcommonx2}, {&kZEFTA_fltbiqlp, &kZEFTA_fltbiqlpx2},
        {&kZEFTA_fltbiqhp, &kZEFTA_fltbiqhpx2},         {&kZEFTA_fltbiqbp, &kZEFTA_fltbiqbpx2},
        {&kZEFTA_fltbiqnotch, &kZEFTA_fltbiqnotchx2},   {&kZEFTA_fltlp1, &kZEFTA_fltlp1x2},
        {&kZEFTA_flthp1, &kZEFTA_flthp1x2},             {&kZEFTA_flthp1g, &kZEFTA_flthp1gx2}};
    for (const auto& pair : kPairs) {
        if (pair[0] == single) return pair[1];
    }
    return nullptr;
}

}  // namespace

CModFilterIIRModule::~CModFilterIIRModule() {
    dropChain();
}

void CModFilterIIRModule::init() {
    if (!needsInit) return;
    needsInit = false;
    genArray = resolveGenArray(definition, fullName);
    bindGeneratorValues(*this, names, valueKeys, {"count", "index", "points"});
}

void CModFilterIIRModule::dropChain() {
    for (int32_t k = 0; k < states.count(); ++k) {
        if (states[k].state != kZEFTANoBuffer) kernel->releaseBuffer(states[k].state);
    }
    states.setCount(0);
    lists[currentList].reset();
}

void CModFilterIIRModule::update() {
    init();
    bool fresh = allChanged;
    if (allChanged) {
        dropChain();
        reload = true;
    }
    if (!generatorValuesBound(*this, valueKeys) || genArray == nullptr) return;
    const int32_t index = roundToNearestInt(param(0, 0.0));
    bool due = false;
    const int32_t n = valueKeys.count();
    if (reload) {
        reload = false;
        genIndex = index;
        generator = genArray->getGen(index);
        cachedValues.setCount(n);
        for (int32_t i = 0; i < n; ++i) cachedValues[i] = param(valueKeys[i], 0.0);
        due = true;
    } else {
        if (index != genIndex) {
            genIndex = index;
            generator = genArray->getGen(index);
            dropChain();
            fresh = true;
            due = true;
        }
        for (int32_t i = 0; i < n; ++i) {
            const double v = param(valueKeys[i], 0.0);
            // A NaN on either side counts as a change.
            if (!(v == cachedValues[i])) {
                cachedValues[i] = v;
                due = true;
            }
        }
    }
    if (generator == nullptr) {
        dropChain();
        return;
    }
    if (due) regenerate(fresh);
}

ZEFTAHandle CModFilterIIRModule::coefficients(CGenArrayElement* stage) {
    if (stage->coefHandle != kZEFTANoBuffer) return stage->coefHandle;
    const int32_t nb = stage->numerator.count();
    const int32_t na = stage->denominator.count();
    const ZEFTAHandle h = takeGraphBuffer(kernel, (nb + na) * 8 + 8);
    if (h == kZEFTANoBuffer) return h;
    double* p = kernel->resolve(h);
    for (int32_t i = 0; i < nb; ++i) p[i] = stage->numerator[i];
    for (int32_t i = 0; i < na; ++i) p[nb + i] = stage->denominator[i];
    stage->coefContext = kernel;
    stage->coefHandle = h;
    stage->coefCount = nb + na;
    return h;
}

void CModFilterIIRModule::regenerate(bool fresh) {
    CGenArrayOutput& next = lists[1 - currentList];
    next.reset();
    generator->generate(next, sampleRate, cachedValues.data(), cachedValues.count(), names, kernel, nullptr);
    int32_t count = next.stages.count();
    for (int32_t k = 0; k < count; ++k) {
        if (next.stages[k]->kernels == nullptr) count = 0;
    }
    // Nothing usable (a frequency above half the rate, a missing value, a stage without
    // kernels): no filter, the input passes unchanged. A running chain does not vanish in
    // place (its output would jump to the input): it keeps running while the terminal fades
    // to a fresh instance, which passes its input through. Likewise a chain that appears
    // where the input passed through comes with a fresh instance that the terminal fades in.
    // (A fresh module has no states.)
    if (count == 0 || (!fresh && states.count() == 0)) {
        next.reset();
        if (!fresh && (count > 0 || states.count() > 0)) replaceRequested = true;
        return;
    }
    lists[currentList].reset();
    currentList = 1 - currentList;
    for (int32_t k = 0; k < count; ++k) {
        CGenArrayElement* stage = next.stages[k];
        const CZEFTAFilterKernelSet& set = *stage->kernels;
        const ZEFTAHandle coef = coefficients(stage);
        if (coef == kZEFTANoBuffer) continue;
        // A state of another kernel set (another stage kind at this position) cannot take
        // the new coefficients: it is replaced by a fresh one.
        if (k < states.count() && (states[k].processKernel != set.processKernel ||
                                   states[k].stateBytes != set.stateBytes ||
                                   states[k].updateKernel == nullptr)) {
            kernel->releaseBuffer(states[k].state);
            states[k].state = kZEFTANoBuffer;
        }
        if (k < states.count() && states[k].state != kZEFTANoBuffer) {
            const ZEFTAHandle ops[2] = {states[k].state, coef};
            runGraphKernel(kernel, set.updateKernel, stage->coefCount, sampleRate, ops, 2);
            continue;
        }
        if (k >= states.count()) states.add(CStageState{});
        CStageState& s = states[k];
        s.initKernel = set.initKernel;
        s.updateKernel = set.updateKernel;
        s.processKernel = set.processKernel;
        s.stateBytes = set.stateBytes;
        s.state = takeGraphBuffer(kernel, set.stateBytes);
        if (s.state == kZEFTANoBuffer) continue;
        const ZEFTAHandle ops[2] = {s.state, coef};
        runGraphKernel(kernel, set.initKernel, stage->coefCount, sampleRate, ops, 2);
    }
    // Stages beyond what this generation produced would keep filtering with stale
    // coefficients: the chain is cut to the new stage count.
    for (int32_t k = count; k < states.count(); ++k) {
        if (states[k].state != kZEFTANoBuffer) kernel->releaseBuffer(states[k].state);
    }
    if (states.count() > count) states.setCount(count);
}

void CModFilterIIRModule::resetState() {
    const CGenArrayOutput& list = lists[currentList];
    for (int32_t k = 0; k < states.count() && k < list.stages.count(); ++k) {
        CStageState& s = states[k];
        if (s.state != kZEFTANoBuffer) kernel->releaseBuffer(s.state);
        s.state = takeGraphBuffer(kernel, s.stateBytes);
        const ZEFTAHandle coef = coefficients(list.stages[k]);
        if (s.state == kZEFTANoBuffer || coef == kZEFTANoBuffer) continue;
        const ZEFTAHandle ops[2] = {s.state, coef};
        runGraphKernel(kernel, s.initKernel, list.stages[k]->coefCount, sampleRate, ops, 2);
    }
}

void CModFilterIIRModule::process() {
    for (int32_t c = 0; c < channelCount; ++c) {
        const ZEFTAHandle in = input(c)->handle;
        // One chain per module: a module that serves several channels filters the first.
        if (c > 0 || states.count() == 0) {
            kernel->addRef(in);
            channels[c].handle = in;
            continue;
        }
        ZEFTAHandle source = in;
        for (int32_t k = 0; k < states.count(); ++k) {
            const CStageState& s = states[k];
            if (s.state == kZEFTANoBuffer) continue;
            const ZEFTAHandle out = takeGraphBuffer(kernel, frames * 8 + 8);
            const ZEFTAHandle ops[3] = {out, s.state, source};
            runGraphKernel(kernel, s.processKernel, frames, 0.0, ops, 3);
            if (source != in) kernel->releaseBuffer(source);
            source = out;
        }
        if (source == in) kernel->addRef(in);
        channels[c].handle = source;
    }
}

bool CModFilterIIRModule::processPair(CAudioModule& other) {
    auto* b = sameKind(other, *this);
    if (b == nullptr || b == this || b->kernel != kernel || b->frames != frames || channelCount != 1 ||
        b->channelCount != 1 || states.count() == 0 || b->states.count() != states.count())
        return false;
    for (int32_t k = 0; k < states.count(); ++k) {
        const CStageState& s = states[k];
        if (s.state == kZEFTANoBuffer || b->states[k].state == kZEFTANoBuffer ||
            b->states[k].processKernel != s.processKernel || pairedProcessKernel(s.processKernel) == nullptr)
            return false;
    }
    // The chain of process(), for both channels at once: each stage takes a fresh buffer per
    // channel and hands back the one it read (never the input).
    const ZEFTAHandle in[2] = {input(0)->handle, b->input(0)->handle};
    ZEFTAHandle source[2] = {in[0], in[1]};
    for (int32_t k = 0; k < states.count(); ++k) {
        const ZEFTAHandle out[2] = {takeGraphBuffer(kernel, frames * 8 + 8), takeGraphBuffer(kernel, frames * 8 + 8)};
        const ZEFTAHandle ops[6] = {out[0], states[k].state, source[0], out[1], b->states[k].state, source[1]};
        runGraphKernel(kernel, pairedProcessKernel(states[k].processKernel), frames, 0.0, ops, 6);
        for (int32_t c = 0; c < 2; ++c) {
            if (source[c] != in[c]) kernel->releaseBuffer(source[c]);
            source[c] = out[c];
        }
    }
    channels[0].handle = source[0];
    b->channels[0].handle = source[1];
    return true;
}


}  // namespace qel
