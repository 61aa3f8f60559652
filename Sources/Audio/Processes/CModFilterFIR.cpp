// FIR filter module: generator evaluations, the tap set, the convolver hand-over and the convolution pass.
#include "Sources/Audio/Processes/CModFilterFIR.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"
#include "Sources/Core/CDebugLog.h"

namespace qel {

int32_t CModFilterFIRModule::trimmedTapCount(const double* taps, int32_t count) {
    double tail = 0.0;
    while (count > 1 && tail + std::fabs(taps[count - 1]) <= kNegligibleTail) tail += std::fabs(taps[--count]);
    return count;
}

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
    for (int32_t p = 0; p < 3; ++p) {
        const auto* node = names.find(CString(kPointNames[p]));
        pointPositions[p] = node != nullptr ? node->value : -1;
    }
    // The sizes follow the generator values: element-size and element-count with "points",
    // element-count2 with "points2", element-count3 with "points3". A generator value of such
    // a name keeps its position and carries the size instead, so that the generator always
    // reads the real layout of the point data.
    if (pointPositions[0] < 0) return;
    const bool wanted[kSizeCount] = {true, true, pointPositions[1] >= 0, pointPositions[2] >= 0};
    int32_t next = valueKeys.count();
    for (int32_t k = 0; k < kSizeCount; ++k) {
        if (!wanted[k]) continue;
        bool added = false;
        auto* node = names.findOrInsert(CString(kSizeNames[k]), &added);
        if (added) node->value = next++;
        sizePositions[k] = node->value;
    }
    extraCount = next - valueKeys.count();
}

void CModFilterFIRModule::collectPoints(int32_t call, int32_t position, const double*& data, int32_t& doubles,
                                        int32_t& elements) {
    const int32_t key = valueKeys[position];
    const CProcessParamStorage* s = params[key];
    const bool valid = s != nullptr && s->isSetUp();
    const int32_t g = valid && s->group0 ? 0 : group;
    const int32_t size = valid ? std::max(s->format().esize, 1) : 1;
    const int32_t count = valid ? s->elementCount(g) : 0;
    const double* own = count > 0 ? s->groupValues(g) : nullptr;
    auto setSize = [&](int32_t k, double v) { sizeValues[k] = v; };
    if (call == 0) {
        data = own;
        doubles = own != nullptr ? count * size : 0;
        setSize(kElementSize, size);
        setSize(kElementCount, count);
    } else {
        setSize(call == 1 ? kElementCount2 : kElementCount3, count);
        if (own != nullptr) {
            // A copy of what is there, then this array behind it.
            if (data != pointData.data()) {
                pointData.setCount(doubles);
                for (int32_t i = 0; i < doubles; ++i) pointData[i] = data[i];
            }
            pointData.setCount(doubles + count * size);
            for (int32_t i = 0; i < count * size; ++i) pointData[doubles + i] = own[i];
            doubles += count * size;
            data = pointData.data();
        }
    }
    elements += count;
    if (elements == 0) data = nullptr;
}

double CModFilterFIRModule::readAt(int32_t key, int32_t e, double def) const {
    const CProcessParamStorage* s = key >= 0 && key < kMaxKeys ? params[key] : nullptr;
    return s != nullptr ? s->read(group, e, def) : def;
}

double CModFilterFIRModule::designRate(int32_t e) const {
    return readAt(3, e, 0.0) >= 0.5 ? kFixedDesignRate : sampleRate;
}

bool CModFilterFIRModule::keepsDesign(int32_t count, const double* points, int32_t pointDoubles) {
    // Every input of the design, in the order the design reads them.
    designKey.setCount(0);
    designKey.add(count);
    designKey.add(roundToNearestInt(param(2, kDefaultLatencyExponent)));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = element + i;
        designKey.add(readAt(1, e, 0.0));
        // The rate the design is made at, not the module's: a design at the fixed rate is the
        // same at every host rate and oversampling, and a rate change keeps it.
        designKey.add(designRate(e));
        for (int32_t j = 0; j < valueKeys.count(); ++j) designKey.add(readAt(valueKeys[j], e, 0.0));
    }
    for (int32_t k = 0; k < kSizeCount; ++k) designKey.add(sizeValues[k]);
    for (int32_t i = 0; i < pointDoubles; ++i) designKey.add(points[i]);
    bool same = holder != nullptr && designKey.count() == keptDesignKey.count();
    for (int32_t i = 0; same && i < designKey.count(); ++i) {
        // Bit patterns: a NaN input is the same input again.
        same = std::memcmp(&designKey[i], &keptDesignKey[i], sizeof(double)) == 0;
    }
    return same;
}

void CModFilterFIRModule::update() {
    init();
    for (int32_t c = 0; c < channelCount; ++c) channels[c].latency = inputLatency;
    if (genArray == nullptr || !generatorValuesBound(*this, valueKeys)) {
        delete holder;
        holder = nullptr;
        return;
    }
    CGenArrayOutput stages;
    const int32_t count = roundToNearestInt(param(0, 1.0));
    values.setCount(valueKeys.count() + extraCount);
    for (int32_t j = 0; j < values.count(); ++j) values[j] = 0.0;
    for (double& v : sizeValues) v = 0.0;
    const double* points = nullptr;
    int32_t pointDoubles = 0, pointElements = 0;
    for (int32_t p = 0; p < 3; ++p) {
        if (pointPositions[p] >= 0) collectPoints(p, pointPositions[p], points, pointDoubles, pointElements);
    }
    // The same design again (a recycled module, a reconfiguration that kept the rate): the
    // convolver is kept and starts again as a new one would, so that nothing is built.
    if (keepsDesign(count, points, pointDoubles)) {
        if (holder->active != nullptr) holder->active->reset();
        for (int32_t c = 0; c < channelCount; ++c) channels[c].latency = inputLatency + designLatency;
        return;
    }
    delete holder;
    holder = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = element + i;
        CAudioFilterGen* generator = genArray->getGen(roundToNearestInt(readAt(1, e, 0.0)));
        if (generator == nullptr) continue;
        for (int32_t j = 0; j < valueKeys.count(); ++j) values[j] = readAt(valueKeys[j], e, 0.0);
        for (int32_t k = 0; k < kSizeCount; ++k) {
            if (sizePositions[k] >= 0) values[sizePositions[k]] = sizeValues[k];
        }
        generator->generate(stages, designRate(e), values.data(), values.count(), names, kernel, points);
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
    const int32_t exponent = roundToNearestInt(param(2, kDefaultLatencyExponent));
    if (exponent < CFirConvolver::kMinLatencyExponent || exponent > CFirConvolver::kMaxLatencyExponent) {
        // The convolver's first partition must be 2^5 to 2^14 samples.
        const CLogText name(fullName);
        debugLog("FIR latency exponent %i outside 5..14 in '%s'; the input passes unfiltered.",
                 static_cast<int>(exponent), name.c());
        return;
    }
    const int32_t tapCount = trimmedTapCount(taps.data(), taps.count());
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
    // Active at once (as the first pass would make it), so that a design made ahead of time
    // leaves the audio thread nothing to free.
    holder->takePending();
    keptDesignKey = designKey;
    designLatency = stages.latency + (1 << exponent);
    for (int32_t c = 0; c < channelCount; ++c) channels[c].latency = inputLatency + designLatency;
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
    auto* o = sameKind(other, *this);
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
    // Behind a decimator only the frames it keeps are made (both modules of one terminal).
    const int32_t* kept = owner != nullptr ? owner->keptFrameParity : nullptr;
    a->processPair(*b, input(0)->handle, out0, o->input(0)->handle, out1, frames, kept != nullptr ? *kept : -1);
    channels[0].handle = out0;
    o->channels[0].handle = out1;
    return true;
}

}  // namespace qel
