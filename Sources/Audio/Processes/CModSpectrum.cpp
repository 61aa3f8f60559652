// Spectrum analyser module: parameters into the analysis engine, its snapshots into spectrum items for the collector.
#include "Sources/Audio/Processes/CModSpectrum.h"

#include <algorithm>

#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Feeds one channel's audio to its analysis engine and turns the snapshots that come back into
// data items queued at the visualisation collector. Whichever of prepare and applyParams runs
// first makes the engine; until then process and resetState do nothing. process passes the module
// itself as the sink, so onSpectrumSnapshot runs inside the engine's own process call. Errors the
// engine returns are reported and destroyed here and do not reach the caller.
CModSpectrumModule::~CModSpectrumModule() { delete engine; }

void CModSpectrumModule::regParams() {
    for (int32_t k = 0; k < kParamCount; ++k) regParam(k);
}

CModSpectrumEngine::CEnv CModSpectrumModule::environment() const {
    CModSpectrumEngine::CEnv env;
    env.sampleRate = sampleRate;
    if (const CAudioEnv* audio = processContext != nullptr ? processContext->env : nullptr) {
        env.runningTime = audio->runningTime.load(std::memory_order_relaxed);
        env.vizFps = audio->vizFps;
    }
    return env;
}

void CModSpectrumModule::makeEngine() {
    engine = new CModSpectrumEngine(kernel);
    // The items are fetched only here, once per engine. With no collector at this moment both stay
    // null, and onSpectrumSnapshot then drops what it receives.
    if (CAudioVizCollector* viz = processContext != nullptr ? processContext->vizCollector : nullptr) {
        primaryItem = viz->acquireItem(fullName);
        CString secondary(fullName);
        append(secondary, "-sec");
        secondaryItem = viz->acquireItem(secondary);
    }
}

void CModSpectrumModule::prepare() {
    if (engine == nullptr) makeEngine();
    if (CError* err = engine->prepare()) {
        reportError(err);
        CError::destroy(err);
    }
}

void CModSpectrumModule::applyParams() {
    channelCount = 0;  // the analyser feeds nothing
    if (engine == nullptr) makeEngine();
    double values[kParamCount];
    uint32_t changedBits = 0;
    for (int32_t k = 0; k < kParamCount; ++k) {
        values[k] = param(k, CModSpectrumEngine::kFallback[k]);
        // Bit k stands for parameter key k, the numbering the engine tests. A change of "type" (3)
        // and "secenable" (6) gives 8 + 64 = 72; allChanged sets all seven bits, 127.
        if (allChanged || changed[k]) changedBits |= 1u << k;
    }
    if (CError* err = engine->applyParams(values, changedBits, allChanged, environment())) {
        reportError(err);  // no slots or plan: the unit analyses nothing until the next update
        CError::destroy(err);
    }
}

void CModSpectrumModule::resetState() {
    if (engine == nullptr) return;
    if (CError* err = engine->reset(environment().runningTime)) {
        reportError(err);
        CError::destroy(err);
    }
}

void CModSpectrumModule::process() {
    // Without an input the engine is not called at all, so its clock stands still and finished
    // snapshots wait for a later call.
    if (engine == nullptr || inputCount < 1) return;
    engine->process(input(0)->handle, frames, *this);
}

void CModSpectrumModule::onSpectrumSnapshot(const CModSpectrumSnapshotInfo& snapshot) {
    CAudioVizCollector* viz = processContext != nullptr ? processContext->vizCollector : nullptr;
    CVizItem* item = snapshot.secondary ? secondaryItem : primaryItem;
    if (viz == nullptr || item == nullptr) return;
    // No item ready (the editor has not taken the last packets yet): the snapshot is dropped.
    CAudioVizDataSpectrum* data = viz->acquireSpectrum(snapshot.bins);
    if (data == nullptr) return;
    data->setCount(snapshot.bins);  // within the item's block: allocates nothing
    // Copied because the engine takes the snapshot's buffer back as soon as this callback returns,
    // while the data item lives on in the queue.
    std::copy_n(snapshot.values, snapshot.bins, data->values());
    data->channel = channelKey < 0 ? 0 : channelKey;
    data->group = group;
    data->element = 0;
    data->time = snapshot.time;
    data->sampleRate = snapshot.sampleRate;
    data->fftSize = static_cast<uint32_t>(snapshot.fftSize);
    data->spectrumType = static_cast<uint32_t>(snapshot.spectrumType);
    data->duration = snapshot.duration;
    viz->queueData(item, data);
}

}  // namespace qel
