// The VST 2.x binding of one plug-in instance: set-up, audio, parameters, programs, texts, chunks.
#include "Plugin/Wrapper/CAudioWrapperVST.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Platform/Outcalls.h"
#include "Platform/LifeLock.h"
#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioExtParam.h"
#include "Sources/Audio/Params/CAudioExtParamList.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Processes/CModOutput.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "Zefta/CZEFTAContext.h"

namespace {

using qel::CString;

std::atomic<bool> g_focusOnPress{true};

// The text of a CString as 8-bit: the low byte of every code unit.
std::string narrowText(const CString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.length()));
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(static_cast<char>(text.charAt(i) & 0xFF));
    return out;
}

// Up to n characters, then zeros up to and including position n (n + 1 bytes written). The
// dispatcher hands us a scratch buffer of kTextScratchSize bytes, larger than every n here.
void putText(char* buffer, const std::string& text, size_t n) {
    const size_t length = std::min(text.size(), n);
    std::memcpy(buffer, text.data(), length);
    std::memset(buffer + length, 0, n + 1 - length);
}

// Exact comparison with the host's zero-terminated text, read no further than its first zero.
bool textEquals(const char* text, const char* expected) { return std::strcmp(text, expected) == 0; }

struct CategoryRow {
    const char* name;
    vst::PlugCategory value;
};
constexpr CategoryRow kCategories[] = {
    {"kPlugCategUnknown", vst::PlugCategory::Unknown},
    {"kPlugCategEffect", vst::PlugCategory::Effect},
    {"kPlugCategSynth", vst::PlugCategory::Synth},
    {"kPlugCategAnalysis", vst::PlugCategory::Analysis},
    {"kPlugCategMastering", vst::PlugCategory::Mastering},
    {"kPlugCategSpacializer", vst::PlugCategory::Spacializer},
    {"kPlugCategRoomFx", vst::PlugCategory::RoomFx},
    {"kPlugSurroundFx", vst::PlugCategory::SurroundFx},
    {"kPlugCategRestoration", vst::PlugCategory::Restoration},
    {"kPlugCategOfflineProcess", vst::PlugCategory::OfflineProcess},
    {"kPlugCategShell", vst::PlugCategory::Shell},
    {"kPlugCategGenerator", vst::PlugCategory::Generator},
};

constexpr int32_t kVendorWheel = 0x73744341;   // "stCA"
constexpr intptr_t kWheelValue = 0x57686565;   // "Whee"
constexpr intptr_t kVendorAnswer = 0xBEEF;

// Scoped host-sync lock: a no-op without one.
class OptionalLock {
public:
    explicit OptionalLock(qel::platform::RecursiveMutex* mutex) : m_mutex(mutex) {
        if (m_mutex != nullptr) m_mutex->lock();
    }
    ~OptionalLock() {
        if (m_mutex != nullptr) m_mutex->unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    qel::platform::RecursiveMutex* m_mutex;
};

// A program or a state that the host itself sets on this thread, and whether it changed what
// the host shows (see HostLoadScope).
struct HostLoad {
    const CAudioWrapperVST* instance = nullptr;
    bool changed = false;
};
thread_local HostLoad t_hostLoad;
// Set on a thread once it has processed audio for any instance: such a thread never delivers
// deferred work from a parameter call.
thread_local bool t_processesAudio = false;

}  // namespace

// A program or a state that the host sets: the parameter changes it makes are the host's own,
// not the plug-in's, so they are not reported as automation (a host that writes automation
// would record them, or take a session it just opened for changed). The host is asked once at
// the end to show the new values instead. Changes on other threads meanwhile (the editor's) are
// reported as ever.
class CAudioWrapperVST::HostLoadScope {
public:
    explicit HostLoadScope(CAudioWrapperVST& instance) : m_instance(instance), m_outer(t_hostLoad) {
        t_hostLoad = HostLoad{&instance, false};
    }
    ~HostLoadScope() {
        const bool changed = t_hostLoad.changed;
        t_hostLoad = m_outer;
        if (changed && m_instance.started.load()) m_instance.callHostOutside(vst::HostOpcode::UpdateDisplay);
    }
    // On the thread of a host load of this instance: notes that the host's display must follow.
    static bool absorbs(const CAudioWrapperVST* instance) {
        if (t_hostLoad.instance != instance) return false;
        t_hostLoad.changed = true;
        return true;
    }
    HostLoadScope(const HostLoadScope&) = delete;
    HostLoadScope& operator=(const HostLoadScope&) = delete;

private:
    CAudioWrapperVST& m_instance;
    HostLoad m_outer;
};

// A reconfiguring call's hold: taken after the host-sync lock, it waits for the other
// reconfigurations and then for the process calls in flight (on the host's non-audio threads,
// or on its audio thread between process calls: nothing it waits for waits for it).
class CAudioWrapperVST::ReconfigureScope {
public:
    explicit ReconfigureScope(CAudioWrapperVST& instance) : m_instance(instance) {
        bool idle = false;
        while (!m_instance.m_reconfiguring.compare_exchange_weak(idle, true)) {
            idle = false;
            std::this_thread::yield();
        }
        while (m_instance.m_processCalls.load() != 0) std::this_thread::yield();
    }
    ~ReconfigureScope() { m_instance.m_reconfiguring.store(false); }
    ReconfigureScope(const ReconfigureScope&) = delete;
    ReconfigureScope& operator=(const ReconfigureScope&) = delete;

private:
    CAudioWrapperVST& m_instance;
};

// A process call's entry: never waits. Not entered while a reconfiguration runs.
class CAudioWrapperVST::ProcessScope {
public:
    explicit ProcessScope(CAudioWrapperVST& instance) : m_instance(instance) {
        m_instance.m_processCalls.fetch_add(1);
        m_entered = !m_instance.m_reconfiguring.load();
    }
    ~ProcessScope() { m_instance.m_processCalls.fetch_sub(1); }
    bool entered() const { return m_entered; }
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
    CAudioWrapperVST& m_instance;
    bool m_entered = false;
};

bool CAudioWrapperVST::focusOnPress() { return g_focusOnPress.load(); }

CAudioWrapperVST* CAudioWrapperVST::create(vst::HostCallback host) {
    if (host == nullptr ||
        host(nullptr, static_cast<int32_t>(vst::HostOpcode::Version), 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    qel::platform::FloatingPointGuard guard;
    auto* instance = new CAudioWrapperVST(host);
    qel::CError* failure = nullptr;
    {
        // What init creates to deliver later belongs to the instance, whichever thread the
        // host made it on.
        qel::platform::DomainScope domain(instance->deliveryDomain());
        qel::platform::LifeScope life(instance->life());
        failure = instance->init();
    }
    if (qel::CError* err = failure) {
        qel::showFatalError(err);
        delete instance;
        return nullptr;
    }
    return instance;
}

CAudioWrapperVST::CAudioWrapperVST(vst::HostCallback host)
    : AudioEffectX(host, 1, 1),
      m_outcalls(std::make_shared<HostLink>(host, getAeffect())),
      m_ownerThread(std::this_thread::get_id()) {}

CAudioWrapperVST::~CAudioWrapperVST() {
    // Calls to the host still queued for this instance are dropped.
    m_outcalls->close();
    // A process call still running on the audio thread ends before anything goes; one that
    // starts during the teardown writes silence. (A call after Close returned is the host's.)
    m_reconfiguring.store(true);
    while (m_processCalls.load() != 0) std::this_thread::yield();
    if (auto* editor = static_cast<CAudioWrapperVSTEditor*>(getEditor())) editor->close();
    m_inputArrangement.reset();
    m_outputArrangement.reset();
    m_hostSyncLock.reset();
}

qel::CError* CAudioWrapperVST::init() {
    if (qel::CError* err = CAudioWrapper::init()) return QEL_PASS(err);

    const int32_t hostVersion = getMasterVersion();
    std::string text;
    if (getHostProductString(text)) m_hostProduct = text;
    if (getHostVendorString(text)) m_hostVendor = text;
    m_use64 = false;

    if (hostVersion < 2300 || forceTwoChannels || m_hostProduct == "Sony ACID Pro") {
        internalChannelCount = 2;
    }
    // The graph's input port carries at most this many channels: more pins would be channels
    // the host fills and never hears back.
    internalChannelCount = std::min(internalChannelCount, kMaxFeedChannels);

    const CString sync = qel::g_globalData.readString(CString("vst-func-sync"), CString("0"));
    bool wantLock = sync == "1" || sync == "true";
    const CString product(m_hostProduct.c_str());
    for (const char* pattern : {"*WaveLab*", "*Samplitude*", "*Tracktion*"}) {
        if (qel::matchWildcard(product, CString(pattern))) wantLock = true;
    }
    if (wantLock) m_hostSyncLock = std::make_unique<qel::platform::RecursiveMutex>();

    g_focusOnPress.store(m_hostVendor != "Steinberg");
    // The editor's windows take the keyboard on a press only where the host wants it.
    qel::setFocusOnClick(g_focusOnPress.load());

    setUniqueID(static_cast<int32_t>(pluginCode));
    setVersion(getVendorVersion());
    setNumPrograms(masterRegistry->getPresetCount());
    setNumParams(extParamList->count());
    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing(true);

    m_inputCount = internalChannelCount;
    m_outputCount = internalChannelCount;
    setNumInputs(m_inputCount);
    setNumOutputs(m_outputCount);
    m_silenceOutputs.store(m_outputCount);
    relabelInputs();
    // The interface asks for the counts when it connects: the pins', from the start.
    adoptPinCounts();

    start();
    // Hosts read the latency between open and the first resume: the one the graph was primed
    // with (at the default rate) is published now; every resume publishes it again. The first
    // round found it changed from none; published, it is no change the host must be told of.
    setInitialDelay(static_cast<int32_t>(env->latency));
    m_toldLatency.store(static_cast<int32_t>(env->latency));
    clearLatencyChange();

    setEditor(new CAudioWrapperVSTEditor(this, editorWidth, editorHeight, instanceRoot, life()));
    // Published whatever the display: a host without one finds the editor refusing to open.
    hasEditor(true);
    return nullptr;
}

intptr_t CAudioWrapperVST::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                      float opt) {
    qel::platform::FloatingPointGuard guard;
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(getEditor());
    if (opcode == static_cast<int32_t>(vst::Opcode::Close)) {
        // The editor goes first, and the host hears what its close ended (edit gestures) with
        // none of our locks held; then the instance goes with its message targets while no
        // other thread delivers messages to them (the entry keeps the lock past the instance).
        if (editor != nullptr) editor->close();
        qel::platform::runQueuedOutcalls(m_outcalls);
        const qel::platform::LifeEntry entry(life(), qel::platform::LifeEntry::Mode::Wait);
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
    // A host that calls back in from one of our callbacks is answered at once: nothing is
    // delivered then (the call that made the callback may be delivering), and an idle call has
    // nothing to do that the next one cannot do.
    const bool calledBack = qel::platform::insideOutcall() || qel::platform::insidePump();
    if (calledBack && opcode == static_cast<int32_t>(vst::Opcode::EditIdle)) return editor != nullptr ? 1 : 0;
    // Every other call that is not on the audio thread delivers first what the instance left
    // for later, and on the editor's thread the editor's window events and timers (the idle
    // call of an open editor pumps in the editor itself: one pump per call).
    if (!calledBack && opcode != static_cast<int32_t>(vst::Opcode::ProcessEvents) && !onGraphThread()) {
        const bool editorPumps =
            opcode == static_cast<int32_t>(vst::Opcode::EditIdle) && editor != nullptr && editor->isOpen();
        const bool ownThread = std::this_thread::get_id() == m_ownerThread ||
                               (editor != nullptr && editor->isOwnThread());
        deliverFromCall(!editorPumps && ownThread);
    }
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void CAudioWrapperVST::deliverFromCall(bool pumpThread) {
    // Skipped while another thread opens, closes or delivers this instance: the next call
    // delivers.
    const qel::platform::LifeEntry entry(life(), qel::platform::LifeEntry::Mode::Try);
    if (!entry.held()) return;
    deliverDeferredWork();
    if (pumpThread) qel::platform::pump();
}

// Parameter calls deliver too when work waits (a host with no editor open may make no other
// call for a long time), but never on a thread that processes audio or from inside one of our
// callbacks.
bool CAudioWrapperVST::parameterCallDelivers() const {
    return hasDeferredWork() && !t_processesAudio && !onGraphThread() && !qel::platform::insideOutcall() &&
           !qel::platform::insidePump();
}

// ---- Audio -----------------------------------------------------------------------------------

void CAudioWrapperVST::updateOffline() {
    const bool isOffline = getCurrentProcessLevel() == vst::ProcessLevel::Offline;
    if (isOffline != m_offline) {
        m_offline = isOffline;
        setOffline(isOffline);
    }
}

void CAudioWrapperVST::setSampleRate(float rate) {
    // VST 2 gives a plug-in no answer to the host's rate: one the graph does not support is not
    // stored, so the next resume keeps the rate before it, and the log says so.
    if (!isSupportedSampleRate(rate)) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s: the host's sample rate %g Hz is outside %g to %g Hz and is refused; the "
                      "plug-in stays at %g Hz.",
                      narrowText(pluginName).c_str(), static_cast<double>(rate), kMinSampleRate,
                      kMaxSampleRate, static_cast<double>(sampleRate));
        qel::platform::writeDebugLine(line);
        return;
    }
    AudioEffectX::setSampleRate(rate);
}

void CAudioWrapperVST::resume() {
    OptionalLock lock(m_hostSyncLock.get());
    ReconfigureScope exclusive(*this);
    env->blockSize = static_cast<uint32_t>(std::max(blockSize, 0));
    CAudioWrapper::setSampleRate(static_cast<double>(sampleRate));
    updateOffline();
    publishPins();
    bool reprime = false;
    {
        qel::platform::ScopedLock envGuard(env->lock);
        adoptPinCounts();
        reprime = ioConfigChanged && env->isActive;
    }
    outputModule->is64Bit = m_use64;
    outputModule->channelCount = m_outputCount;
    // A resume without a suspend before it finds the graph active, and activation would keep
    // the input feed of the old counts or rate: the graph is suspended first, so that the feed
    // is rebuilt and the graph primed for the new configuration.
    if (reprime) deactivate();
    activate();
    // Hosts read the delay from the instance's creation on and need not read it again after a
    // resume: a latency that differs from the last one the host was told of (published or
    // announced by an I/O change) is announced, also one that the resume itself brought.
    const int32_t latency = static_cast<int32_t>(env->latency);
    setInitialDelay(latency);
    clearLatencyChange();
    const bool newDelay = m_toldLatency.exchange(latency) != latency;
    // New pins and a new delay are told to the host at the end of the next process call (a host
    // may answer with a suspend and a resume, which must not run inside this one).
    if (m_pinsChanged || newDelay) {
        m_pinsChanged = false;
        hostIOChangePending.store(true);
    }
}

void CAudioWrapperVST::suspend() {
    OptionalLock lock(m_hostSyncLock.get());
    ReconfigureScope exclusive(*this);
    deactivate();
}

bool CAudioWrapperVST::setProcessPrecision(int32_t precision) {
    if (precision != 0 && precision != 1) return false;
    ReconfigureScope exclusive(*this);
    m_use64 = precision == 1;
    outputModule->is64Bit = m_use64;
    outputModule->channelCount = outputCount;
    return true;
}

void CAudioWrapperVST::processReplacing(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames);
}

void CAudioWrapperVST::processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {
    process(inputs, outputs, frames);
}

template <typename Sample>
void CAudioWrapperVST::runSlice(Sample** inputs, Sample** outputs, int32_t frames, int32_t offset) {
    // Output pointers of this slice: the host's, moved to the offset; channels past the
    // published outputs (a stored arrangement never names more) are not written.
    void* slice[kMaxPins] = {};
    const int32_t outs = std::clamp(outputModule->channelCount, 0, static_cast<int32_t>(kMaxPins));
    for (int32_t c = 0; c < outs; ++c) {
        slice[c] = c < m_outputCount && outputs[c] != nullptr ? outputs[c] + offset : nullptr;
    }
    int32_t written[kMaxPins] = {};
    runGraph(
        frames,
        [&](int32_t c, double* buffer) {
            const Sample* source = c < m_inputCount ? inputs[c] : nullptr;
            if (source == nullptr) {
                std::fill_n(buffer, frames, 0.0);
            } else {
                feedSamples(source + offset, buffer, frames);
            }
        },
        [&] { outputModule->writeRound(slice, written, frames); });
    outputModule->finishBlock(slice, written, frames);
}

template <typename Sample>
void CAudioWrapperVST::process(Sample** inputs, Sample** outputs, int32_t frames) {
    qel::platform::FloatingPointGuard guard;
    t_processesAudio = true;
    OptionalLock lock(m_hostSyncLock.get());
    int32_t latency = 0;
    {
        ProcessScope entry(*this);
        if (!entry.entered() || !isResumed()) {
            // A host that processes while suspended (or before its first resume), or while its
            // other thread suspends, resumes or closes the instance, gets silence: the graph is
            // not configured for its buffers then.
            const int32_t channels = std::clamp(m_silenceOutputs.load(), 0, static_cast<int32_t>(kMaxPins));
            for (int32_t c = 0; c < channels && frames > 0; ++c) {
                if (outputs[c] != nullptr) std::fill_n(outputs[c], frames, Sample{});
            }
            return;
        }
        runProcess(inputs, outputs, frames);
        latency = static_cast<int32_t>(env->latency);
    }
    // Outside the process exclusion: a host may answer at once, from this call, with a suspend
    // and a resume (which finds the latency told).
    if (hostIOChangePending.exchange(false)) {
        m_toldLatency.store(latency);
        AudioEffectX::ioChanged();
    }
}

template <typename Sample>
void CAudioWrapperVST::runProcess(Sample** inputs, Sample** outputs, int32_t frames) {
    updateOffline();

    int32_t filter = 0;
    if (useHostTempo) filter |= static_cast<int32_t>(vst::flagBits(vst::TimeInfoFlag::TempoValid));
    if (useHostRecording) filter |= 0x0E;
    if (filter != 0) {
        if (const vst::VstTimeInfo* time = getTimeInfo(filter)) {
            if ((time->flags & vst::flagBits(vst::TimeInfoFlag::TempoValid)) != 0) {
                setHostTempo(time->tempo);
            }
            if (useHostRecording) {
                setHostRecording((time->flags & vst::flagBits(vst::TimeInfoFlag::TransportRecording)) != 0);
            }
        }
    }

    // The classes of the pooled allocator that a block allocates from keep a reserve that the
    // owner thread refills: a graph change here takes no chunk from the heap.
    const bool wasRealTime = qel::poolSetRealTime(true);
    const uint32_t latencyBefore = env->latency;
    vizCollector->update();
    beginHostBlock();

    // The element type follows the entry the host called, whatever precision it announced:
    // the host's buffers are of that type.
    outputModule->is64Bit = std::is_same_v<Sample, double>;
    for (int32_t offset = 0; offset < frames;) {
        const int32_t slice = std::min(frames - offset, kMaxSliceFrames);
        runSlice(inputs, outputs, slice, offset);
        offset += slice;
    }

    if (frames > 0) env->advanceRunningTime(frames / env->sampleRate);
    if (env->latency != latencyBefore) onLatencyChanged();
    qel::poolSetRealTime(wasRealTime);
}

template void CAudioWrapperVST::process<float>(float**, float**, int32_t);
template void CAudioWrapperVST::process<double>(double**, double**, int32_t);

// ---- Speaker arrangements ------------------------------------------------------------------------

bool CAudioWrapperVST::setSpeakerArrangement(const vst::VstSpeakerArrangement* input,
                                             const vst::VstSpeakerArrangement* output) {
    if (!vst::isReadableArrangement(input) || !vst::isReadableArrangement(output)) return false;
    const int32_t in = input->numChannels;
    const int32_t out = output->numChannels;
    // Measured against the pins of the set-up, not the ones an earlier arrangement published:
    // a host may go back to more channels.
    if (in > internalChannelCount || out > internalChannelCount) return false;
    if (in != out && out != 1 && out != 2) return false;
    // No channel on a side would publish no pins there: the host's track would go silent for
    // good, whatever it sets later.
    if (in < 1 || out < 1) return false;
    vst::ArrangementPtr inputCopy = vst::copyArrangement(input);
    vst::ArrangementPtr outputCopy = vst::copyArrangement(output);
    if (!inputCopy || !outputCopy) return false;
    // A resume on the host's other thread reads the stored arrangements.
    ReconfigureScope exclusive(*this);
    m_inputArrangement = std::move(inputCopy);
    m_outputArrangement = std::move(outputCopy);
    relabelInputs();
    // While suspended the pins follow at once (hosts read them after the arrangement); while
    // resumed the audio thread may be reading them, so they follow at the next resume.
    if (!isResumed()) {
        publishPins();
        if (adoptPinCounts()) interfaceBase->sendIOChannelCounts(-1);
    }
    return true;
}

void CAudioWrapperVST::publishPins() {
    const int32_t inputs = m_inputArrangement ? m_inputArrangement->numChannels : internalChannelCount;
    const int32_t outputs = m_outputArrangement ? m_outputArrangement->numChannels : internalChannelCount;
    if (inputs == m_inputCount && outputs == m_outputCount) return;
    m_inputCount = inputs;
    m_outputCount = outputs;
    setNumInputs(inputs);
    setNumOutputs(outputs);
    m_silenceOutputs.store(outputs);
    m_pinsChanged = true;
}

bool CAudioWrapperVST::adoptPinCounts() {
    qel::platform::ScopedLock envGuard(env->lock);
    if (inputCount == m_inputCount && outputCount == m_outputCount) return false;
    inputCount = m_inputCount;
    outputCount = m_outputCount;
    ioConfigChanged = true;
    return true;
}

bool CAudioWrapperVST::getSpeakerArrangement(vst::VstSpeakerArrangement** input,
                                             vst::VstSpeakerArrangement** output) {
    if (m_inputArrangement && m_outputArrangement) {
        *input = m_inputArrangement.get();
        *output = m_outputArrangement.get();
        return true;
    }
    *input = nullptr;
    *output = nullptr;
    return false;
}

void CAudioWrapperVST::relabelInputs() {
    qel::platform::ScopedLock guard(wrapperLock);
    const int32_t count =
        m_inputArrangement ? m_inputArrangement->numChannels : m_inputCount;
    while (channelLabels.count() > count) {
        delete channelLabels[channelLabels.count() - 1];
        channelLabels.setCount(channelLabels.count() - 1);
    }
    while (channelLabels.count() < count) channelLabels.add(new CString);
    for (int32_t i = 0; i < count; ++i) {
        if (m_inputArrangement) {
            const std::string name(vst::speakerName(*vst::speakerAt(m_inputArrangement.get(), i)));
            channelLabels[i]->assignText(name.c_str());
        } else {
            const std::string name = "IN" + std::to_string(i + 1);
            channelLabels[i]->assignText(name.c_str());
        }
    }
}

// ---- Parameters, programs, texts -------------------------------------------------------------------

void CAudioWrapperVST::setParameter(int32_t index, float value) {
    qel::platform::FloatingPointGuard guard;
    if (parameterCallDelivers()) deliverFromCall(false);
    CAudioWrapper::setHostValue(index, static_cast<double>(value));
}

float CAudioWrapperVST::getParameter(int32_t index) {
    qel::platform::FloatingPointGuard guard;
    if (parameterCallDelivers()) deliverFromCall(false);
    return static_cast<float>(extParamList->getHostValue(index));
}

int32_t CAudioWrapperVST::getProgram() { return masterRegistry->getPresetIndex(); }

void CAudioWrapperVST::setProgram(int32_t program) {
    // The outgoing program keeps the host's writes made while it was current, also those of
    // the graph thread that no block has taken yet.
    settleHostWrites();
    curProgram = program;
    HostLoadScope load(*this);
    masterRegistry->selectPreset(program, static_cast<qel::CAudioWrapper*>(this));
}

void CAudioWrapperVST::setProgramName(const char* name) {
    CString full(masterRegistry->registryId);
    qel::append(full, ":");
    qel::append(full, name);
    qel::platform::ScopedLock guard(masterRegistry->registryLock);
    masterRegistry->setPresetName(full, true, true, true, static_cast<qel::CAudioWrapper*>(this),
                                  nullptr, 0);
}

namespace {
std::string presetTitle(const CString& stored) {
    CString tag;
    CString title;
    if (qel::findChar(stored, ':', 0) < 0) return narrowText(stored);
    qel::CAudioPreset::splitName(stored, tag, title);
    return narrowText(title);
}
}  // namespace

void CAudioWrapperVST::getProgramName(char* text) {
    CString name;
    masterRegistry->getPresetName(name);
    putText(text, presetTitle(name), vst::kProgramNameSize - 1);
}

bool CAudioWrapperVST::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    CString name;
    masterRegistry->getPresetNameAt(name, index);
    putText(text, presetTitle(name), vst::kProgramNameSize - 1);
    // A program outside the bank has no name: the host is told so (the text is empty).
    return index >= 0 && index < masterRegistry->getPresetCount();
}

void CAudioWrapperVST::getParameterLabel(int32_t index, char* text) {
    qel::CAudioExtParam* p = extParamList->paramAt(index);
    putText(text, p != nullptr ? narrowText(p->getLabel()) : std::string(), vst::kParamTextSize - 1);
}

void CAudioWrapperVST::getParameterDisplay(int32_t index, char* text) {
    qel::CAudioExtParam* p = extParamList->paramAt(index);
    putText(text, p != nullptr ? narrowText(p->getDisplayText()) : std::string(),
            vst::kParamTextSize - 1);
}

void CAudioWrapperVST::getParameterName(int32_t index, char* text) {
    qel::CAudioExtParam* p = extParamList->paramAt(index);
    putText(text, p != nullptr ? narrowText(p->extName) : std::string(), vst::kParamTextSize - 1);
}

int32_t CAudioWrapperVST::getChunk(void** data, bool isPreset) {
    *data = nullptr;
    if (qel::CError* err = CAudioWrapper::getChunk(m_chunk, isPreset, true)) {
        qel::CError::destroy(err);
        return 0;
    }
    *data = m_chunk.getData();
    return m_chunk.getLength();
}

int32_t CAudioWrapperVST::setChunk(void* data, int32_t byteSize, bool isPreset) {
    HostLoadScope load(*this);
    if (qel::CError* err = CAudioWrapper::setChunk(data, byteSize, isPreset, true)) {
        qel::CError::destroy(err);
        return 0;
    }
    return 1;
}

bool CAudioWrapperVST::getEffectName(char* text) {
    putText(text, narrowText(pluginName), vst::kEffectNameSize - 1);
    return true;
}

bool CAudioWrapperVST::getVendorString(char* text) {
    putText(text, narrowText(vendorName), vst::kVendorStringSize - 1);
    return true;
}

bool CAudioWrapperVST::getProductString(char* text) {
    putText(text, narrowText(vendorName) + " " + narrowText(pluginName),
            vst::kVendorStringSize - 1);
    return true;
}

int32_t CAudioWrapperVST::getVendorVersion() {
    return versionMajor * 65536 + versionMinor * 256 + versionBuild;
}

vst::PlugCategory CAudioWrapperVST::getPlugCategory() {
    const CString& text = project->getAttrString("plugin-category-vst");
    for (const CategoryRow& row : kCategories) {
        if (text == row.name) return row.value;
    }
    return vst::PlugCategory::Unknown;
}

intptr_t CAudioWrapperVST::canDo(const char* text) {
    if (textEquals(text, "hasCockosExtensions")) return static_cast<intptr_t>(0xBEEF0000u);
    if (textEquals(text, "receiveVstMidiEvent")) return 1;
    if (textEquals(text, "receiveVstTimeInfo")) return 1;
    return 0;
}

qel::CAudioExtParam* CAudioWrapperVST::hostParameter(intptr_t index) const {
    if (index < 0 || index >= extParamList->count()) return nullptr;
    return extParamList->paramAt(static_cast<int32_t>(index));
}

intptr_t CAudioWrapperVST::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    if (index == kVendorWheel) {
        if (value == kWheelValue && getEditor() != nullptr) return getEditor()->onWheel(opt) ? 1 : 0;
        return 0;
    }
    if (index == static_cast<int32_t>(vst::Opcode::String2Parameter)) {
        if (ptr == nullptr) return 0;
        char* text = static_cast<char*>(ptr);
        qel::CAudioExtParam* p = hostParameter(value);
        if (p == nullptr) {
            text[0] = 0;
            return kVendorAnswer;
        }
        // The host's text is read up to its zero; the answer ("%f" of a value in 0..1) takes
        // at most nine bytes, within any buffer that held a text to parse.
        CString input;
        input.setUtf8(text);
        const double norm = std::clamp(p->textToHostValue(input), 0.0, 1.0);
        std::snprintf(text, 9, "%f", norm);
        return kVendorAnswer;
    }
    if (index == static_cast<int32_t>(vst::Opcode::GetParamDisplay)) {
        if (ptr == nullptr) return 0;
        char* text = static_cast<char*>(ptr);
        qel::CAudioExtParam* p = hostParameter(value);
        if (p == nullptr) {
            text[0] = 0;
            return kVendorAnswer;
        }
        putText(text, narrowText(p->hostValueToText(static_cast<double>(opt))),
                vst::kParamTextSize - 1);
        return kVendorAnswer;
    }
    return 0;
}

int32_t CAudioWrapperVST::processEvents(const vst::VstEvents*) { return 1; }

// ---- Host callbacks -------------------------------------------------------------------------------

// The host hears these with none of our locks held: inside a host call they are queued and made
// when the call ends (platform::callOutside); a host that holds its own lock when it calls in and
// takes it in these callbacks cannot deadlock with us. Their answers are not used.

intptr_t CAudioWrapperVST::runOutcall(void* target, int32_t opcode, int32_t index, intptr_t value, float opt) {
    const auto* link = static_cast<const HostLink*>(target);
    if (link->host == nullptr) return 0;
    return link->host(link->effect, opcode, index, value, nullptr, opt);
}

void CAudioWrapperVST::callHostOutside(vst::HostOpcode opcode, int32_t index, intptr_t value, float opt) {
    qel::platform::callOutside(m_outcalls, &CAudioWrapperVST::runOutcall, m_outcalls.get(),
                               static_cast<int32_t>(opcode), index, value, opt);
}

void CAudioWrapperVST::automateParam(int32_t index, double value) {
    if (!started.load() || HostLoadScope::absorbs(this)) return;
    callHostOutside(vst::HostOpcode::Automate, index, 0, static_cast<float>(value));
}

intptr_t CAudioWrapperVST::hostUpdateDisplay() {
    // Inside a host load the display is updated once, at its end.
    if (HostLoadScope::absorbs(this)) return 1;
    callHostOutside(vst::HostOpcode::UpdateDisplay);
    return 1;
}

intptr_t CAudioWrapperVST::hostBeginEdit(int32_t index) {
    callHostOutside(vst::HostOpcode::BeginEdit, index);
    return 1;
}

intptr_t CAudioWrapperVST::hostEndEdit(int32_t index) {
    callHostOutside(vst::HostOpcode::EndEdit, index);
    return 1;
}

intptr_t CAudioWrapperVST::hostResizeEditor(int32_t width, int32_t height) {
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(getEditor());
    if (editor == nullptr) return 1;
    editor->setSize(width, height);
    callHostOutside(vst::HostOpcode::SizeWindow, width, height);
    return 1;
}
