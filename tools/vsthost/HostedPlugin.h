// One VST 2.x plug-in instance loaded from a .so and driven the way a host drives it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Plugin/VST/VstAbi.h"

namespace vsthost {

// What this host tells the plug-in about itself.
struct HostConfig {
    int32_t hostVersion = vst::kVstVersion;
    std::string vendor = "Tavrelo";
    std::string product = "vsthost";
    // Answer "offline" to the process-level question while processing (a file render that
    // does not need to keep up with a clock); "real-time" otherwise.
    bool offline = false;
    // Answer 0 ("not supported") to the process-level question on every thread, as some
    // workstations do, whatever `offline` says.
    bool unknownProcessLevel = false;
    // Answer the I/O-changed call at once, from inside it, by suspending and resuming the
    // plug-in (as hosts that re-read the pins and the latency that way do).
    bool resumeOnIOChanged = false;
};

struct ParameterInfo {
    int32_t index = 0;
    std::string name;
    std::string display;
    std::string label;
    float value = 0.0f;
};

// Limits past which a plug-in's published numbers are taken for damage, not believed.
constexpr int32_t kMaxPins = 64;
constexpr int32_t kMaxParams = 1 << 16;
constexpr int32_t kMaxPrograms = 1 << 16;
constexpr int64_t kMaxChunkBytes = int64_t{1} << 30;

// The page faults this process has taken so far (minor and major); -1 where the system does not
// count them for us (Windows here). For load-time measurement.
int64_t processPageFaults();

// Lifecycle, as a real host runs it:
//   load (dlopen, entry, Open) -> configure (sample rate, block size, precision)
//   -> state, program, parameters -> resume -> process ... -> suspend -> close (destructor).
// Every call except process/processDouble belongs to one thread (the "GUI" thread, the one that
// loaded the plug-in); process calls come from one other thread at a time. Everything the
// plug-in returns is checked: counts against the limits above, texts read within our buffers,
// chunk pointers and sizes.
class HostedPlugin {
public:
    // Loads the module, calls its entry (VSTPluginMain, else the older "main") and opens the
    // instance. Null with `error` set when the module, the entry or the record is unusable.
    static std::unique_ptr<HostedPlugin> load(const std::string& path, const HostConfig& config,
                                              std::string& error);
    ~HostedPlugin();  // suspend when resumed, Close, dlclose
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // Sample rate, block size and (when the plug-in can) 64-bit precision; before resume.
    bool configure(double sampleRate, int32_t blockSize, bool use64, std::string& error);
    void resume();
    void suspend();
    bool resumed() const { return m_resumed; }
    // StartProcess / StopProcess around a run of process calls (after resume).
    void startProcess();
    void stopProcess();

    // Identity and I/O (counts already validated at load).
    std::string effectName();
    std::string vendorString();
    std::string productString();
    int32_t vendorVersion();
    int32_t version() const { return m_effect->version; }
    int32_t uniqueId() const { return m_effect->uniqueID; }
    int32_t inputs() const { return m_inputs; }
    int32_t outputs() const { return m_outputs; }
    int32_t parameterCount() const { return m_params; }
    int32_t programCount() const { return m_programs; }
    // Latency in frames as the record shows it now (meaningful after resume); never negative.
    int32_t latency() const;
    bool canDouble() const;
    // A dispatcher call answered 1 for CanDo(text).
    intptr_t canDo(const std::string& text);

    ParameterInfo parameter(int32_t index);
    // Index of the parameter whose name is exactly `name`, or -1.
    int32_t findParameter(const std::string& name);
    bool setParameter(int32_t index, float value, std::string& error);
    std::string programName(int32_t index);
    bool setProgram(int32_t index, std::string& error);
    int32_t currentProgram();

    // Offers speaker arrangements of `inputs` and `outputs` channels (type 0, speakers named
    // "IN1".. and "OUT1"..), as hosts do before resume; true when the plug-in accepts them.
    bool setSpeakerArrangement(int32_t inputs, int32_t outputs);

    // The whole state (bank) chunk; false when the plug-in gives none or an implausible one.
    bool getChunk(std::vector<uint8_t>& chunk, std::string& error);
    bool setChunk(const std::vector<uint8_t>& chunk, std::string& error);

    // Audio thread. Channel arrays hold inputs() and outputs() pointers.
    void process(float** inputs, float** outputs, int32_t frames);
    void processDouble(double** inputs, double** outputs, int32_t frames);

    // Raw access for tests and calls this class does not wrap; the caller checks what it gets.
    intptr_t dispatch(vst::Opcode opcode, int32_t index = 0, intptr_t value = 0,
                      void* ptr = nullptr, float opt = 0.0f);
    vst::AEffect* effect() const { return m_effect; }

    // The callback every hosted plug-in receives (tests ask it what a plug-in would ask).
    static vst::HostCallback callback() { return &HostedPlugin::hostCallback; }

    // Who answers the plug-in's size-window calls (width, height; true when resized): set
    // while an editor window of the host exists. Without one the call answers 0 and the
    // "sizeWindow" question -1.
    void setSizeWindowHandler(std::function<bool(int32_t, int32_t)> handler) {
        m_sizeWindow = std::move(handler);
    }

    // What the host does first in each of the plug-in's calls after load (opcode, index, value,
    // opt), on the thread the plug-in made it on, before the answer: a test host calls back in
    // from there, or takes a lock of its own, as real hosts do. Set while the plug-in makes no
    // call (before it is resumed or its editor opened); an empty hook removes it.
    using CallbackHook = std::function<void(vst::HostOpcode, int32_t, intptr_t, float)>;
    void setCallbackHook(CallbackHook hook) { m_hook = std::move(hook); }

    // When load began (before dlopen), when dlopen returned (the module's start-up done) and
    // when the instance was open (entry called, Open answered), for load-time measurement.
    std::chrono::steady_clock::time_point loadStart() const { return m_loadStart; }
    std::chrono::steady_clock::time_point moduleLoaded() const { return m_moduleLoaded; }
    std::chrono::steady_clock::time_point opened() const { return m_opened; }
    // The process's page faults (processPageFaults) at the same three moments.
    int64_t faultsAtLoadStart() const { return m_faultsAtLoadStart; }
    int64_t faultsAtModuleLoaded() const { return m_faultsAtModuleLoaded; }
    int64_t faultsAtOpened() const { return m_faultsAtOpened; }
    // Host-side counters: IOChanged, Automate and UpdateDisplay calls received.
    int32_t ioChangedCount() const { return m_ioChanged.load(); }
    int32_t automateCount() const { return m_automated.load(); }
    int32_t updateDisplayCount() const { return m_displayUpdates.load(); }
    // The parameter edit calls received, in order (Automate with its value, BeginEdit, EndEdit),
    // from whatever thread the plug-in made them on.
    struct EditCall {
        vst::HostOpcode opcode;
        int32_t index;
        float value;
    };
    std::vector<EditCall> editCalls() const {
        std::lock_guard<std::mutex> lock(m_editMutex);
        return m_editCalls;
    }

private:
    HostedPlugin() = default;
    static intptr_t hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                 intptr_t value, void* ptr, float opt);
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    std::string text(vst::Opcode opcode, int32_t index = 0, intptr_t value = 0);
    void beforeProcess(int32_t frames);

    void* m_module = nullptr;
    vst::AEffect* m_effect = nullptr;
    HostConfig m_config;
    int32_t m_inputs = 0;
    int32_t m_outputs = 0;
    int32_t m_params = 0;
    int32_t m_programs = 0;
    double m_sampleRate = 44100.0;
    int32_t m_blockSize = 512;
    bool m_resumed = false;
    bool m_processing = false;
    vst::VstTimeInfo m_time = {};  // written and read on the audio thread only
    std::atomic<int32_t> m_ioChanged{0};
    std::atomic<int32_t> m_automated{0};
    std::atomic<int32_t> m_displayUpdates{0};
    mutable std::mutex m_editMutex;
    std::vector<EditCall> m_editCalls;  // guarded by m_editMutex
    std::chrono::steady_clock::time_point m_loadStart;
    std::chrono::steady_clock::time_point m_moduleLoaded;
    std::chrono::steady_clock::time_point m_opened;
    int64_t m_faultsAtLoadStart = -1;
    int64_t m_faultsAtModuleLoaded = -1;
    int64_t m_faultsAtOpened = -1;
    std::function<bool(int32_t, int32_t)> m_sizeWindow;
    CallbackHook m_hook;
};

}  // namespace vsthost
