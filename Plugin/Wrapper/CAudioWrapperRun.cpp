// CAudioWrapper at run time: start, activate and deactivate, the I/O configuration, host state, state chunks.
#include <algorithm>
#include <cmath>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioExtParam.h"
#include "Sources/Audio/Params/CAudioExtParamList.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Processes/CModOutput.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"
#include "Plugin/Wrapper/CAudioWrapper.h"
#include "Plugin/Wrapper/CHostStateTrailer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

void CAudioWrapper::setParamValue(CAudioParam* param, double value, const void* source) {
    if (param == nullptr) return;
    CAudioParamLock state;
    state.enter(param->lock, nullptr);
    if (param->info.isDefined && param->info.format.isNumeric()) {
        CAudioParamChange change;
        change.group = 0;
        change.first = 0;
        change.count = 1;
        change.truncate = true;
        change.source = source != nullptr ? source : static_cast<const void*>(param);
        change.format = param->info.format;
        // One element of a wider definition keeps the other components at 0.
        double values[kParamMaxElementSize] = {};
        values[0] = value;
        change.values = values;
        // The collector stamps queued changes relative to the block that takes them over (it
        // adds that block's running time), so a change due "now" carries the offset 0.
        CAudioParamApplyContext context;
        context.timeStamp = 0.0;
        param->setValues(change, &state, context);
    }
    state.leave();
}

void CAudioWrapper::setHostValue(int32_t index, double value) {
    if (m_graphActive.load(std::memory_order_acquire) &&
        std::this_thread::get_id() == m_graphThread.load(std::memory_order_relaxed)) {
        extParamList->writeOnGraphThread(index, value);
    } else {
        extParamList->setHostValue(index, value);
    }
}

void CAudioWrapper::beginHostBlock() {
    const std::thread::id self = std::this_thread::get_id();
    if (m_graphThread.load(std::memory_order_relaxed) != self) {
        m_graphThread.store(self, std::memory_order_relaxed);
    }
    takeBlockChanges();
}

void CAudioWrapper::takeBlockChanges() {
    collector->applyPendingChanges(env->runningTime.load(std::memory_order_relaxed));
    deliverHostWrites();
}

void CAudioWrapper::deliverHostWrites() {
    if (poolReservesLow() && !m_refillPosted.load(std::memory_order_acquire) && m_ownerQueue != nullptr &&
        postDeferred(kRefillPoolReserves)) {
        m_refillPosted.store(true, std::memory_order_release);
    }
    if (!m_plansPosted.load(std::memory_order_acquire) && m_ownerQueue != nullptr) {
        const CZEFTARealDFTWorkspace* workspace = m_planWorkspace.load(std::memory_order_acquire);
        if (workspace != nullptr && workspace->isBuildRequested() && postDeferred(kBuildPlans))
            m_plansPosted.store(true, std::memory_order_release);
    }
    if (extParamList->deliverGraphWrites(env->runningTime.load(std::memory_order_relaxed))) m_syncWanted = true;
    if (vizCollector->hasDeliveredEnables()) m_syncWanted = true;
    if (!m_syncWanted || m_syncPosted.load(std::memory_order_acquire)) return;
    if (m_ownerQueue != nullptr && postDeferred(kSyncHostWrites)) {
        m_syncPosted.store(true, std::memory_order_release);
        m_syncWanted = false;
    }
}

void CAudioWrapper::syncHostWrites() {
    if (extParamList != nullptr) extParamList->syncDeliveredWrites();
    if (vizCollector != nullptr) vizCollector->syncDeliveredEnables();
}

void CAudioWrapper::settleHostWrites() {
    if (extParamList != nullptr) extParamList->settleGraphWrites();
    if (vizCollector != nullptr) vizCollector->syncDeliveredEnables();
}

void CAudioWrapper::start() {
    interfaceBase->setDataProvider(this);
    programChangeBridge.setTarget(masterRegistry, nullptr);
    collector->start();
    // One round of one sample builds the graph and gives its latency, which hosts read before
    // the first resume. The warm-up, the spare modules and the reserves are the first
    // activation's work: made here as well, they would be made twice before the first block.
    updateIOConfig();
    resetProcesses();
    kernel->waitAll();
    started.store(true);
}

void CAudioWrapper::activate() {
    {
        platform::ScopedLock guard(env->lock);
        if (env->isActive) return;
        env->isActive = true;
    }
    interfaceBase->sendStartViz(-1);
    if (!vizAlwaysActive) interfaceBase->sendClearClient();
    // The graph's runs here allocate as the audio thread's do: the pooled allocator's classes
    // they use keep reserves, filled below, from which the audio thread's first blocks and
    // changes take their blocks.
    const bool wasRealTime = poolSetRealTime(true);
    updateIOConfig();
    // Changes made while the graph was inactive (the initial program, a program or chunk a
    // host sets before it resumes) reach the processes behind the graph's latency only when
    // samples do: taken here on silence, they leave the host's first block nothing to build.
    // The reset returns the graph to the state of a resume, with what the changes built.
    warmUp();
    poolSetRealTime(wasRealTime);
    resetProcesses();
    updateIOConfig();
    kernel->waitAll();
    // Room on the audio side for every element a host parameter writes: the host's automation
    // then grows no storage on the audio thread, not those of the processes made below either.
    for (int32_t i = 0; i < extParamList->count(); ++i) {
        const CAudioExtParam* ext = extParamList->paramAt(i);
        if (ext->param != nullptr) ext->param->reserveAudioRoom(ext->group, ext->element + 1);
    }
    // Spare modules and kernel buffers made here serve the changes of the coming blocks.
    mainProcess->prepareChanges();
    outputProcess->prepareChanges();
    // The reset before this activation returned the graph's buffers in another order: buffers
    // sized here keep the first blocks from growing them on the audio thread, and those that
    // the first blocks and changes take are present already. Without memory they grow there as
    // they are needed.
    CError::destroy(kernel->growFreeBuffers(kHeadroomBuffers, kHeadroomBytes, oversampledBufferBytes(),
                                            kHeadroomPresentBytes));
    // So do the reserves of the pooled allocator's classes that the graph's runs use, and those
    // of the node blocks that the parameter queues grow on the audio thread when a burst of
    // changes comes (the editor's first open sends one).
    CAudioParamPendingList::reserveNodeBlocks();
    poolRefillReserves();
    // Made here if no module has made it yet, so that every later user finds this one.
    m_planWorkspace.store(kernel->getRealDFTWorkspace(), std::memory_order_release);
    m_graphActive.store(true, std::memory_order_release);
}

void CAudioWrapper::deactivate() {
    {
        platform::ScopedLock guard(env->lock);
        if (!env->isActive) return;
        env->isActive = false;
    }
    // Host writes go the locked way from now on; those recorded so far are delivered here.
    m_graphActive.store(false, std::memory_order_release);
    m_planWorkspace.store(nullptr, std::memory_order_release);
    updateIOConfig();
    resetProcesses();
    if (!vizAlwaysActive) interfaceBase->sendStopViz(-1);
    vizCollector->clearData();
    if (vizAlwaysActive) interfaceBase->sendClearClient();
    kernel->waitAll();
}

void CAudioWrapper::rebuildInputFeed() {
    currentFeedSegment = inputFeed->acquireSegment(env->sampleRate);
    // The graph's input port carries at most kMaxFeedChannels channels; the binding never
    // configures more (it clamps its pins), so this only guards the feed itself.
    CError::destroy(CAudioProcessBase::addFeedChannels(inputFeed, feedChannelCount()));
}

void CAudioWrapper::updateIOConfig() {
    if (ioConfigChanged) {
        ioConfigChanged = false;
        interfaceBase->sendIOChannelCounts(-1);
        rebuildInputFeed();
    }
    const uint32_t latencyBefore = env->latency;
    runSilence(1);
    if (env->latency != latencyBefore) onLatencyChanged();
}

void CAudioWrapper::runSilence(int32_t frames) {
    vizCollector->update();
    takeBlockChanges();
    runGraph(frames, [frames](int32_t, double* buffer) { std::fill_n(buffer, frames, 0.0); }, [] {});
    env->advanceRunningTime(frames / env->sampleRate);
}

void CAudioWrapper::resetProcesses() {
    mainProcess->reset();
    outputProcess->reset();
}

int32_t CAudioWrapper::warmUpSlice() const {
    return env->blockSize > 0 ? static_cast<int32_t>(std::min<uint32_t>(env->blockSize, 8192)) : 512;
}

int32_t CAudioWrapper::oversampledBufferBytes() const {
    // Modules that run two channels in one pass take one buffer for both: two samples of 8
    // bytes per frame at the highest rate.
    return 2 * 8 * kMaxOversampling * warmUpSlice() + 64;
}

void CAudioWrapper::warmUp() {
    // Slices of the host's block size give the kernel buffers the sizes its blocks need.
    const int32_t slice = warmUpSlice();
    // The latency is a count of frames and the cross-fades last a time: the frames follow the
    // rate only for the part the cross-fades take, so a high rate does not multiply the rest.
    // The latency is read as it is now: the changes taken here may change it.
    const int32_t fades = kWarmUpFrames + static_cast<int32_t>(std::ceil(kWarmUpSeconds * env->sampleRate));
    for (int32_t done = 0; done < static_cast<int32_t>(env->latency) + fades;) {
        runSilence(slice);
        done += slice;
        // Once the silence has passed the whole latency, the rest is only needed while some
        // process still waits for samples: what the reset after the warm-up ends (the fades
        // and their flags) is not waited for.
        if (done >= static_cast<int32_t>(env->latency) && mainProcess->isSettled() && outputProcess->isSettled())
            break;
    }
}

void CAudioWrapper::setSampleRate(double rate) {
    if (rate == env->sampleRate) return;
    // A rate the graph is not made for (no rate at all, or one far beyond the audio range)
    // would make its filter designs meaningless and its warm-up endless: the previous rate
    // stays.
    if (!isSupportedSampleRate(rate)) return;
    {
        platform::ScopedLock guard(env->lock);
        env->sampleRate = rate;
        ioConfigChanged = true;
    }
    interfaceBase->sendSampleRate(-1);
}

void CAudioWrapper::setHostTempo(double tempo) {
    if (!useHostTempo || tempo == hostTempo) return;
    hostTempo = tempo;
    setParamValue(paramBpm, tempo);
}

void CAudioWrapper::setHostRecording(bool recording) {
    if (!useHostRecording || recording == hostRecording) return;
    hostRecording = recording;
    setParamValue(paramRec, recording ? 1.0 : 0.0);
}

void CAudioWrapper::setOffline(bool isOffline) {
    if (isOffline != offline) {
        offline = isOffline;
        setParamValue(paramOffline, offline ? 1.0 : 0.0);
    }
    int32_t mode = rtOversamplingSetting - 1;
    if (offline) {
        const double rate = env->sampleRate;
        if (rate < 72000.0) {
            mode = oversamplingLevel + 1;
        } else if (rate < 144000.0) {
            mode = oversamplingLevel;
        } else {
            mode = oversamplingLevel - 1;
        }
        mode = std::clamp(mode, 0, 3);
    }
    if (mode != hostOversamplingMode) {
        hostOversamplingMode = mode;
        setParamValue(paramOversamplingMode, mode);
    }
}

void CAudioWrapper::onLatencyChanged() {
    hostIOChangePending.store(true);
    latencyChangeCleared = false;
    setParamValue(paramLatencyChange, 1.0);
}

void CAudioWrapper::clearLatencyChange() {
    if (latencyChangeCleared) return;
    hostIOChangePending.store(false);
    latencyChangeCleared = true;
    setParamValue(paramLatencyChange, 0.0);
}

// ---- Host state chunk ------------------------------------------------------------------------

bool CAudioWrapper::isInstanceHostParam(CAudioExtParam* ext) {
    CAudioParam* param = ext != nullptr ? ext->param : nullptr;
    if (param == nullptr) return false;
    for (const CGlobalParam* global : globalParams) {
        if (global->param == param) return false;
    }
    platform::ScopedLock guard(param->lock);
    const CAudioParamInfo& info = param->info;
    return info.isDefined && !info.isStorable && !info.isPersistent;
}

CError* CAudioWrapper::getChunk(CByteBuffer& out, bool isPreset, bool withHeader) {
    // Host writes made on the graph thread are part of the state, delivered by a block or not.
    settleHostWrites();
    CMemoryWriteBuffer stream;
    CHostStateTrailer trailer;
    {
        // The program stored is the one whose live state went into the bank.
        platform::ScopedLock guard(masterRegistry->registryLock);
        CError* err = isPreset ? masterRegistry->acquirePreset(false, -1, -1, stream)
                               : masterRegistry->acquireBank(false, stream);
        if (err != nullptr) return QEL_PASS(err);
        trailer.hasProgram = !isPreset;
        trailer.program = masterRegistry->getPresetIndex();
    }
    for (int32_t i = 0; i < extParamList->count(); ++i) {
        CAudioExtParam* ext = extParamList->paramAt(i);
        if (isInstanceHostParam(ext)) {
            trailer.hostValues.push_back({ext->extName, ext->getHostValue()});
        }
    }
    stream.getData(out, true);
    if (withHeader) {
        for (int32_t i = 0; i < 4; ++i) {
            if (CError* e = stream.writeInt32(0)) return QEL_PASS(e);
        }
    }
    if (CError* e = stream.writeCompressedData(out, chunkId(isPreset ? "aprs" : "abnk"))) {
        return QEL_PASS(e);
    }
    if (CError* e = trailer.write(stream)) return QEL_PASS(e);
    stream.getData(out, true);
    return nullptr;
}

CError* CAudioWrapper::setChunk(const void* data, int64_t size, bool isPreset, bool withHeader) {
    // Host writes made on the graph thread are older than the state loaded now: they go first,
    // into the program they were made in.
    settleHostWrites();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A block of no more than the header holds no state: answered as a failure, nothing changed.
    const int64_t header = withHeader ? kChunkHeaderSize : 0;
    if (bytes == nullptr || size <= header || size > INT32_MAX) {
        return QEL_ERROR("@qelstr_CAudioWrapper_setChunk_Size State chunk of %1 bytes cannot be "
                         "read.",
                         size);
    }
    bytes += header;
    size -= header;
    // The whole block is checked before anything is applied: the compressed chunk, then the
    // trailer right after it (bytes after the trailer are a host's padding).
    CByteBuffer body;
    int32_t chunkSize = 0;
    if (CError* err = readCompressedDataAt(bytes, static_cast<int32_t>(size), body,
                                           chunkId(isPreset ? "aprs" : "abnk"), chunkSize)) {
        return QEL_PASS(err);
    }
    CHostStateTrailer trailer;
    bool hasTrailer = false;
    if (CError* err = trailer.read(bytes + chunkSize, size - chunkSize, hasTrailer)) return QEL_PASS(err);
    {
        platform::ScopedLock guard(masterRegistry->registryLock);
        if (CError* err = applyChunkBody(body, isPreset)) return QEL_PASS(err);
        if (trailer.hasProgram && !isPreset) masterRegistry->selectPreset(trailer.program, this);
    }
    for (int32_t i = 0; i < extParamList->count(); ++i) {
        CAudioExtParam* ext = extParamList->paramAt(i);
        if (!isInstanceHostParam(ext)) continue;
        double value = ext->getDefaultHostValue();
        for (const CHostStateTrailer::HostValue& entry : trailer.hostValues) {
            if (entry.name == ext->extName) value = entry.value;
        }
        ext->setHostValue(value);
    }
    return nullptr;
}

CError* CAudioWrapper::applyChunkBody(const CByteBuffer& body, bool isPreset) {
    // The registry may have changed part of its state when a body fails half-way: the bank
    // as it was is kept aside and put back, so a refused chunk leaves the instance unchanged.
    CMemoryWriteBuffer saved;
    CByteBuffer before;
    const bool haveBefore = [&] {
        CError* err = masterRegistry->acquireBank(false, saved);
        if (err != nullptr) {
            CError::destroy(err);
            return false;
        }
        saved.getData(before, true);
        return true;
    }();
    const int32_t presetBefore = masterRegistry->getPresetIndex();

    CMemoryReader reader(body.getData(), body.getLength());
    CError* err = isPreset ? masterRegistry->activatePreset(reader, true, -1)
                           : masterRegistry->activateBank(reader, true);
    if (err == nullptr) return nullptr;
    if (haveBefore) {
        CMemoryReader restore(before.getData(), before.getLength());
        CError::destroy(masterRegistry->activateBank(restore, true));
        if (masterRegistry->getPresetIndex() != presetBefore) {
            masterRegistry->selectPreset(presetBefore, this);
        }
    }
    return QEL_PASS(err);
}

}  // namespace qel
