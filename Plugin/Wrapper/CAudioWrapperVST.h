// The VST 2.x binding of one plug-in instance: CAudioWrapper behind the effect record.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Outcalls.h"
#include "Platform/Platform.h"
#include "Plugin/VST/AudioEffectX.h"
#include "Plugin/VST/SpeakerArrangement.h"
#include "Plugin/Wrapper/CAudioWrapper.h"
#include "Sources/Core/CByteBuffer.h"

class CAudioWrapperVSTEditor;
namespace qel {
class CAudioExtParam;
}

// One per host instance, made by VSTPluginMain (create) and deleted by the host's Close.
//
// Threads: the dispatcher's calls on the host's GUI thread (suspend and resume may come on
// another thread, the audio thread among them); the process entries on its audio thread;
// setParameter and getParameter on either. A process call never overlaps suspend, resume, a
// precision change, a speaker arrangement or Close, whatever the host's threads do: it writes silence while one of
// them runs, and they wait for a process call in flight. With a host-sync lock, process,
// suspend and resume also exclude one another by that lock. Every entry runs under the
// floating-point guard. A dispatcher call that is not on the audio thread first delivers the
// work the instance left for later (CAudioWrapper::deliverDeferredWork) and, on the editor's
// thread, the editor's window events and timers, unless another thread holds the instance's
// life (CAudioWrapper::life) then; a call that the host makes from inside one of our callbacks
// delivers nothing. The host's callbacks (automation, edit gestures, display updates, editor
// size) are made with none of our locks held: inside a host call, when it ends. Close runs
// inside the life: the instance and its editor never go while another thread delivers
// messages to them. Other instances never wait for it.
class CAudioWrapperVST : public vst::AudioEffectX, public qel::CAudioWrapper {
public:
    // The slice the graph sees at most per run.
    static constexpr int32_t kMaxSliceFrames = 512;

    // The host's VST version is asked first; 0 gives null. An init failure is shown
    // (showFatalError) and gives null. Otherwise the instance, ready for the host.
    static CAudioWrapperVST* create(vst::HostCallback host);

    explicit CAudioWrapperVST(vst::HostCallback host);
    ~CAudioWrapperVST() override;

    qel::CError* init() override;

    // ---- AudioEffectX
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) override;
    void setSampleRate(float rate) override;
    void suspend() override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* text) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool setSpeakerArrangement(const vst::VstSpeakerArrangement* input,
                               const vst::VstSpeakerArrangement* output) override;
    bool getSpeakerArrangement(vst::VstSpeakerArrangement** input,
                               vst::VstSpeakerArrangement** output) override;
    bool setProcessPrecision(int32_t precision) override;
    int32_t processEvents(const vst::VstEvents* events) override;
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    intptr_t canDo(const char* text) override;
    vst::PlugCategory getPlugCategory() override;

    // ---- CAudioWrapper host slots
    void automateParam(int32_t index, double value) override;
    intptr_t hostUpdateDisplay() override;
    intptr_t hostBeginEdit(int32_t index) override;
    intptr_t hostEndEdit(int32_t index) override;
    intptr_t hostResizeEditor(int32_t width, int32_t height) override;

    // The process-wide focus-on-press flag (set by every init; read by the editor window).
    static bool focusOnPress();

    // Read by tests.
    bool hasHostSyncLock() const { return m_hostSyncLock != nullptr; }
    const std::string& hostProductString() const { return m_hostProduct; }
    const std::string& hostVendorString() const { return m_hostVendor; }
    bool is64BitProcessing() const { return m_use64; }

private:
    // The one routine behind both process entries; the sample type follows the entry the
    // host called.
    template <typename Sample>
    void process(Sample** inputs, Sample** outputs, int32_t frames);
    // The process call's work inside the process exclusion: host state, parameter hand-over,
    // slices, latency.
    template <typename Sample>
    void runProcess(Sample** inputs, Sample** outputs, int32_t frames);
    template <typename Sample>
    void runSlice(Sample** inputs, Sample** outputs, int32_t frames, int32_t offset);
    // The host parameter of a host's index, or null outside the list.
    qel::CAudioExtParam* hostParameter(intptr_t index) const;
    // Offline state from the host's process level.
    void updateOffline();
    // The channel labels from the stored input arrangement, else "IN1", "IN2" ...
    void relabelInputs();
    // The published pins (effect record, input and output count) follow the stored
    // arrangements, or the set-up's internal channel count without them. Not while the audio
    // thread may process: the process call reads these counts.
    void publishPins();
    // The graph and the interface take the published pin counts as their input and output
    // counts; true when these changed (the graph's input feed is rebuilt at its next activation).
    bool adoptPinCounts();

    std::unique_ptr<qel::platform::RecursiveMutex> m_hostSyncLock;
    qel::CByteBuffer m_chunk;
    vst::ArrangementPtr m_inputArrangement;
    vst::ArrangementPtr m_outputArrangement;
    bool m_use64 = false;
    std::string m_hostProduct;
    std::string m_hostVendor;
    bool m_offline = false;
    int32_t m_inputCount = 0;
    int32_t m_outputCount = 0;
    // The published pins changed since the host was last told (the next resume raises the
    // host I/O change).
    bool m_pinsChanged = false;
    // The latency the host was last told of: published in the effect record, or announced by
    // an I/O change at the end of a process call (before the resume that publishes it).
    std::atomic<int32_t> m_toldLatency{0};
    // The published output count, for the silence a process call writes when it cannot run
    // the graph (read while another thread may publish).
    std::atomic<int32_t> m_silenceOutputs{0};
    // Process calls against the calls that reconfigure the graph (suspend, resume, precision,
    // arrangements, Close), whatever threads the host uses and whether or not they overlap: a process call in
    // flight is finished before a reconfiguration starts, and a process call that comes during
    // one writes silence instead of waiting.
    std::atomic<int32_t> m_processCalls{0};
    std::atomic<bool> m_reconfiguring{false};
    class ReconfigureScope;
    class ProcessScope;
    class HostLoadScope;
    // A call's delivery of the work the instance left for later (and, when asked, of the
    // calling thread's own messages), unless another thread holds the instance's life.
    void deliverFromCall(bool pumpThread);
    bool parameterCallDelivers() const;
    // A call to the host made with none of our locks held (platform::callOutside).
    void callHostOutside(vst::HostOpcode opcode, int32_t index = 0, intptr_t value = 0, float opt = 0.0f);
    static intptr_t runOutcall(void* target, int32_t opcode, int32_t index, intptr_t value, float opt);
    // Shared with the calls to the host queued for this instance and closed when it goes: what
    // those calls need (the host's callback and the record it knows us by), so that a call
    // running on another thread while the instance goes touches nothing of it.
    struct HostLink : qel::platform::OutcallGate {
        HostLink(vst::HostCallback callback, vst::AEffect* record) : host(callback), effect(record) {}
        const vst::HostCallback host;
        vst::AEffect* const effect;
    };
    std::shared_ptr<HostLink> m_outcalls;
    // The thread that created the instance: its dispatcher calls pump that thread's own
    // messages too, as the editor's thread's do.
    std::thread::id m_ownerThread;
};
