// One VST 2.x plug-in instance loaded from a .so and driven the way a host drives it.
#include "tools/vsthost/HostedPlugin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstring>

namespace vsthost {

namespace {

// The module's loading, symbols and unloading: dlopen on POSIX, LoadLibrary on Windows.
#if defined(_WIN32)
void* openModule(const std::string& path, std::string& why) {
    HMODULE module = LoadLibraryA(path.c_str());
    // GetLastError is read right after the failed call, because a later system call may overwrite
    // the code.
    if (module == nullptr) why = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}
void* moduleSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void closeModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }
#else
void* openModule(const std::string& path, std::string& why) {
    // A path without a slash would make dlopen search the library path instead of the file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves the module's functions at load, so a missing one fails here with a text to
    // report and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the lookup
    // for modules loaded afterwards.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror clears its state when read, so the text is taken once and kept. A null must not
        // reach std::string.
        const char* text = dlerror();
        why = text != nullptr ? text : "unknown error";
    }
    return module;
}
void* moduleSymbol(void* module, const char* name) { return dlsym(module, name); }
void closeModule(void* module) { dlclose(module); }
#endif

// The instance whose entry point is running on this thread (the plug-in may call back before
// it has a record to pass).
thread_local HostedPlugin* t_loading = nullptr;
// True while this thread is inside a process call: the plug-in's questions then get the audio
// thread's answers ("real-time" or "offline", the time information).
thread_local bool t_audioThread = false;

// Marks the thread for the length of one process call; the destructor also runs when the call
// leaves by an exception. It writes false and does not restore an earlier value, so scopes must
// not nest on one thread.
struct AudioThreadScope {
    AudioThreadScope() { t_audioThread = true; }
    ~AudioThreadScope() { t_audioThread = false; }
};

constexpr size_t kTextBuffer = 512;

// Copies text into a host-side buffer of `size` bytes, zero-terminated.
void putText(void* ptr, const std::string& text, size_t size) {
    char* out = static_cast<char*>(ptr);
    // Size must be at least 1, since 0 - 1 wraps to a huge value. With size 8 and a text of 10
    // characters, 7 are copied and the zero goes to out[7].
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

int64_t processPageFaults() {
#if defined(_WIN32)
    return -1;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return static_cast<int64_t>(usage.ru_minflt) + static_cast<int64_t>(usage.ru_majflt);
#endif
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path,
                                                 const HostConfig& config, std::string& error) {
    // The constructor is private, so make_unique cannot reach it. From here on each early return
    // destroys this object, and its destructor unloads the module if one was loaded.
    std::unique_ptr<HostedPlugin> host(new HostedPlugin);
    host->m_config = config;
    // Faults are counted before the clock is read here, and after it once the module is loaded, so
    // the time between m_loadStart and m_moduleLoaded contains neither count.
    host->m_faultsAtLoadStart = processPageFaults();
    host->m_loadStart = std::chrono::steady_clock::now();
    std::string why;
    host->m_module = openModule(path, why);
    host->m_moduleLoaded = std::chrono::steady_clock::now();
    host->m_faultsAtModuleLoaded = processPageFaults();
    if (host->m_module == nullptr) {
        error = "cannot load '" + path + "': " + why;
        return nullptr;
    }
    auto entry =
        reinterpret_cast<vst::PluginEntryProc>(moduleSymbol(host->m_module, "VSTPluginMain"));
    if (entry == nullptr) {
        entry = reinterpret_cast<vst::PluginEntryProc>(moduleSymbol(host->m_module, "main"));
    }
    if (entry == nullptr) {
        error = "'" + path + "' exports no VSTPluginMain: not a VST 2.x plug-in";
        return nullptr;
    }
    // During the entry call m_effect is still null and the record's user field does not point here
    // yet, so hostCallback can find this object only through t_loading. Answers given now must not
    // dispatch; the I/O-changed case keeps to that because m_resumed is still false.
    t_loading = host.get();
    vst::AEffect* effect = entry(&HostedPlugin::hostCallback);
    t_loading = nullptr;
    if (effect == nullptr) {
        error = "the plug-in created no instance (VSTPluginMain returned null)";
        return nullptr;
    }
    // m_effect is still null on this return, so the destructor sends no Close and only unloads the
    // module.
    if (effect->magic != vst::kEffectMagic || effect->dispatcher == nullptr) {
        error = "the plug-in returned a record that is not a VST 2.x effect";
        return nullptr;  // no dispatcher we can trust to close it
    }
    // Both links are needed before the first dispatch: hostCallback takes the host from the
    // record's user field only if that host's m_effect is the same record.
    host->m_effect = effect;
    effect->user = host.get();
    // Both ends are allowed: 0 and 64 pins pass, -1 and 65 are refused.
    const auto inRange = [](int32_t v, int32_t max) { return v >= 0 && v <= max; };
    if (!inRange(effect->numInputs, kMaxPins) || !inRange(effect->numOutputs, kMaxPins) ||
        !inRange(effect->numParams, kMaxParams) || !inRange(effect->numPrograms, kMaxPrograms)) {
        error = "the plug-in reports implausible counts (" + std::to_string(effect->numInputs) +
                " inputs, " + std::to_string(effect->numOutputs) + " outputs, " +
                std::to_string(effect->numParams) + " parameters, " +
                std::to_string(effect->numPrograms) + " programs)";
        // The message above is complete before Close goes out, because the plug-in may free its
        // record in that call.
        host->m_effect->dispatcher(effect, static_cast<int32_t>(vst::Opcode::Close), 0, 0,
                                   nullptr, 0.0f);
        // Cleared so that the destructor does not send a second Close to a record that may be
        // gone.
        host->m_effect = nullptr;
        return nullptr;
    }
    if (effect->processReplacing == nullptr) {
        error = "the plug-in has no replacing process entry";
        host->dispatch(vst::Opcode::Close);
        host->m_effect = nullptr;
        return nullptr;
    }
    // The counts are copied once. Later range checks use these copies, so a change the plug-in
    // makes to its record afterwards does not move the limits.
    host->m_inputs = effect->numInputs;
    host->m_outputs = effect->numOutputs;
    host->m_params = effect->numParams;
    host->m_programs = effect->numPrograms;
    // Open comes after the links and counts are set, so questions the plug-in asks from inside it
    // are answered by this object.
    host->dispatch(vst::Opcode::Open);
    host->m_opened = std::chrono::steady_clock::now();
    host->m_faultsAtOpened = processPageFaults();
    return host;
}

HostedPlugin::~HostedPlugin() {
    // The order matters: suspend first, then Close, which may free the record, and the module
    // last, because the dispatcher's code lives in it. After a failed load m_effect is null and
    // just the unloading remains.
    if (m_effect != nullptr) {
        if (m_resumed) suspend();
        dispatch(vst::Opcode::Close);
        m_effect = nullptr;
    }
    if (m_module != nullptr) closeModule(m_module);
}

// Needs a non-null m_effect, which holds for every instance load returns. The plug-in may call
// hostCallback on this same thread before the dispatcher returns.
intptr_t HostedPlugin::dispatch(vst::Opcode opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
    return m_effect->dispatcher(m_effect, static_cast<int32_t>(opcode), index, value, ptr, opt);
}

bool HostedPlugin::configure(double sampleRate, int32_t blockSize, bool use64,
                             std::string& error) {
    // Written as a negated range so that NaN is refused too: each comparison with NaN is false,
    // and the negation makes the test true.
    if (!(sampleRate >= 1000.0 && sampleRate <= 1536000.0)) {
        error = "sample rate " + std::to_string(sampleRate) + " Hz is out of range";
        return false;
    }
    if (blockSize < 1 || blockSize > (1 << 20)) {
        error = "block size " + std::to_string(blockSize) + " is out of range";
        return false;
    }
    // The last of the checks. A refused configure has stored nothing and sent nothing, so the
    // former settings stay in force.
    if (use64 && !canDouble()) {
        error = "the plug-in cannot process 64-bit samples";
        return false;
    }
    // Stored before the dispatches, so a plug-in that asks for the sample rate or block size from
    // inside them gets the new values.
    m_sampleRate = sampleRate;
    m_blockSize = blockSize;
    dispatch(vst::Opcode::SetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(vst::Opcode::SetBlockSize, 0, blockSize);
    // Sent for 32-bit as well, so that a plug-in set to 64-bit earlier is switched back. One that
    // cannot process doubles never gets this opcode from here.
    if (canDouble()) {
        dispatch(vst::Opcode::SetProcessPrecision, 0,
                 static_cast<intptr_t>(use64 ? vst::ProcessPrecision::Float64
                                             : vst::ProcessPrecision::Float32));
    }
    return true;
}

void HostedPlugin::resume() {
    if (m_resumed) return;
    dispatch(vst::Opcode::MainsChanged, 0, 1);
    // Set after the call returns: an I/O-changed call made from inside it finds m_resumed false,
    // and answer() starts no nested off/on cycle.
    m_resumed = true;
}

void HostedPlugin::suspend() {
    if (!m_resumed) return;
    // StopProcess has to reach the plug-in before the mains go off, as the processing run lies
    // inside the resumed state.
    if (m_processing) stopProcess();
    dispatch(vst::Opcode::MainsChanged, 0, 0);
    m_resumed = false;
}

void HostedPlugin::startProcess() {
    if (m_processing) return;
    dispatch(vst::Opcode::StartProcess);
    m_processing = true;
}

void HostedPlugin::stopProcess() {
    if (!m_processing) return;
    dispatch(vst::Opcode::StopProcess);
    m_processing = false;
}

std::string HostedPlugin::text(vst::Opcode opcode, int32_t index, intptr_t value) {
    // Far larger than any documented text buffer: plug-ins that overrun their limit by a
    // little still land in our memory; the text is read only up to the buffer's end.
    char buffer[kTextBuffer] = {};
    // The dispatcher's result is ignored. A plug-in that does not know the opcode leaves the
    // zeroed buffer alone, and the text comes out empty.
    dispatch(opcode, index, value, buffer);
    return std::string(buffer, strnlen(buffer, sizeof buffer - 1));
}

std::string HostedPlugin::effectName() { return text(vst::Opcode::GetEffectName); }
std::string HostedPlugin::vendorString() { return text(vst::Opcode::GetVendorString); }
std::string HostedPlugin::productString() { return text(vst::Opcode::GetProductString); }
int32_t HostedPlugin::vendorVersion() {
    return static_cast<int32_t>(dispatch(vst::Opcode::GetVendorVersion));
}

int32_t HostedPlugin::latency() const {
    // Read from the live record at each call, so a change the plug-in makes while running shows up
    // here.
    return m_effect->initialDelay > 0 ? m_effect->initialDelay : 0;
}

bool HostedPlugin::canDouble() const {
    // The flag alone is not enough: processDouble calls this pointer without a check of its own,
    // so callers rely on this answer.
    return (m_effect->flags & vst::flagBits(vst::EffectFlag::CanDoubleReplacing)) != 0 &&
           m_effect->processDoubleReplacing != nullptr;
}

intptr_t HostedPlugin::canDo(const std::string& what) {
    // The dispatcher takes a writable pointer; the copy keeps the caller's const string out of the
    // plug-in's reach. The plug-in's answer is returned as it is.
    std::string copy = what;
    return dispatch(vst::Opcode::CanDo, 0, 0, copy.data());
}

ParameterInfo HostedPlugin::parameter(int32_t index) {
    ParameterInfo info;
    info.index = index;
    // An index out of range gives a record with just the index filled in: empty texts and value 0.
    if (index < 0 || index >= m_params) return info;
    info.name = text(vst::Opcode::GetParamName, index);
    info.display = text(vst::Opcode::GetParamDisplay, index);
    info.label = text(vst::Opcode::GetParamLabel, index);
    if (m_effect->getParameter != nullptr) info.value = m_effect->getParameter(m_effect, index);
    return info;
}

// Asks the plug-in for one name after another until the first match, so duplicate names give the
// lowest index and a miss costs m_params dispatcher calls.
int32_t HostedPlugin::findParameter(const std::string& name) {
    for (int32_t i = 0; i < m_params; ++i) {
        if (text(vst::Opcode::GetParamName, i) == name) return i;
    }
    return -1;
}

bool HostedPlugin::setParameter(int32_t index, float value, std::string& error) {
    if (index < 0 || index >= m_params) {
        error = "parameter " + std::to_string(index) + " does not exist (the plug-in has " +
                std::to_string(m_params) + ")";
        return false;
    }
    // The negated form refuses NaN as well as values outside the range.
    if (!(value >= 0.0f && value <= 1.0f)) {
        error = "parameter values are normalised: 0 to 1";
        return false;
    }
    if (m_effect->setParameter == nullptr) {
        error = "the plug-in has no parameter entry";
        return false;
    }
    // The entry returns nothing, so true means the value was handed over, not that the plug-in
    // kept it.
    m_effect->setParameter(m_effect, index, value);
    return true;
}

std::string HostedPlugin::programName(int32_t index) {
    return text(vst::Opcode::GetProgramNameIndexed, index);
}

bool HostedPlugin::setProgram(int32_t index, std::string& error) {
    if (index < 0 || index >= m_programs) {
        error = "program " + std::to_string(index) + " does not exist (the plug-in has " +
                std::to_string(m_programs) + ")";
        return false;
    }
    // The begin and end calls bracket the change, so the plug-in can treat everything between them
    // as one program switch.
    dispatch(vst::Opcode::BeginSetProgram);
    dispatch(vst::Opcode::SetProgram, 0, index);
    dispatch(vst::Opcode::EndSetProgram);
    return true;
}

int32_t HostedPlugin::currentProgram() {
    return static_cast<int32_t>(dispatch(vst::Opcode::GetProgram));
}

bool HostedPlugin::setSpeakerArrangement(int32_t inputs, int32_t outputs) {
    if (inputs < 0 || outputs < 0 || inputs > kMaxPins || outputs > kMaxPins) return false;
    const auto make = [](int32_t channels, const char* prefix) {
        // The size depends on the channel count because the speakers follow the header in one
        // block. The vector starts zeroed, so fields not written below, the type among them, stay
        // 0.
        std::vector<uint8_t> bytes(vst::speakerArrangementSize(channels));
        auto* arrangement = reinterpret_cast<vst::VstSpeakerArrangement*>(bytes.data());
        arrangement->numChannels = channels;
        for (int32_t i = 0; i < channels; ++i) {
            std::snprintf(vst::speakerAt(arrangement, i)->name, vst::kSpeakerNameSize, "%s%d",
                          prefix, i + 1);
        }
        return bytes;
    };
    // Both buffers must outlive the dispatch, which passes bare addresses: the inputs as the
    // integer value, the outputs as the pointer.
    std::vector<uint8_t> in = make(inputs, "IN");
    std::vector<uint8_t> out = make(outputs, "OUT");
    return dispatch(vst::Opcode::SetSpeakerArrangement, 0,
                    reinterpret_cast<intptr_t>(in.data()), out.data()) != 0;
}

bool HostedPlugin::getChunk(std::vector<uint8_t>& chunk, std::string& error) {
    if ((m_effect->flags & vst::flagBits(vst::EffectFlag::ProgramChunks)) == 0) {
        error = "the plug-in keeps no state chunk";
        return false;
    }
    void* data = nullptr;
    // The plug-in writes the address of its own memory into data and returns the size in bytes.
    // Index 0 asks for the whole bank.
    const intptr_t size = dispatch(vst::Opcode::GetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) {
        error = "the plug-in gave no state chunk";
        return false;
    }
    if (size > kMaxChunkBytes) {
        error = "the plug-in gave an implausible state chunk size (" + std::to_string(size) + ")";
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied at once, since the memory stays the plug-in's and may be changed or freed by its next
    // call.
    chunk.assign(bytes, bytes + size);
    return true;
}

bool HostedPlugin::setChunk(const std::vector<uint8_t>& chunk, std::string& error) {
    if ((m_effect->flags & vst::flagBits(vst::EffectFlag::ProgramChunks)) == 0) {
        error = "the plug-in keeps no state chunk";
        return false;
    }
    // The same limit as in getChunk, so a state read there is not refused here for its size.
    if (static_cast<int64_t>(chunk.size()) > kMaxChunkBytes) {
        error = "the state is too large";
        return false;
    }
    // The plug-in gets a copy it may read as it likes while the call lasts.
    std::vector<uint8_t> copy = chunk;
    // An empty state goes out as size 0 with a null pointer. A result of 0 counts as refusal.
    if (dispatch(vst::Opcode::SetChunk, 0, static_cast<intptr_t>(copy.size()),
                 copy.empty() ? nullptr : copy.data()) == 0) {
        error = "the plug-in refused the state";
        return false;
    }
    return true;
}

void HostedPlugin::beforeProcess(int32_t frames) {
    m_time.sampleRate = m_sampleRate;
    m_time.tempo = 120.0;
    // Seconds played times beats per second. At 44100 Hz and tempo 120, sample position 88200 is 2
    // seconds, times 2 gives quarter note 4.
    m_time.ppqPos = m_time.samplePos / m_sampleRate * (m_time.tempo / 60.0);
    m_time.timeSigNumerator = 4;
    m_time.timeSigDenominator = 4;
    m_time.flags = vst::flagBits(vst::TimeInfoFlag::TransportPlaying,
                                 vst::TimeInfoFlag::TempoValid, vst::TimeInfoFlag::PpqPosValid,
                                 vst::TimeInfoFlag::TimeSigValid);
    (void)frames;
}

// The position moves on after the call, so the plug-in sees that of the block's first frame: with
// blocks of 512 it reads 0, 512, 1024. Suspend and resume do not set it back.
void HostedPlugin::process(float** inputs, float** outputs, int32_t frames) {
    AudioThreadScope scope;
    beforeProcess(frames);
    m_effect->processReplacing(m_effect, inputs, outputs, frames);
    m_time.samplePos += frames;
}

void HostedPlugin::processDouble(double** inputs, double** outputs, int32_t frames) {
    AudioThreadScope scope;
    beforeProcess(frames);
    // The pointer is called unchecked: the caller must have seen canDouble() return true.
    m_effect->processDoubleReplacing(m_effect, inputs, outputs, frames);
    m_time.samplePos += frames;
}

intptr_t HostedPlugin::hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index,
                                    intptr_t value, void* ptr, float opt) {
    HostedPlugin* host = t_loading;
    if (effect != nullptr && effect->user != nullptr) {
        auto* candidate = static_cast<HostedPlugin*>(effect->user);
        // The user field counts only if that host holds this very record. Otherwise the host being
        // loaded on this thread, if there is one, answers.
        if (candidate->m_effect == effect) host = candidate;
    }
    if (host == nullptr) {
        // A record we do not know: answer only the version question.
        return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? vst::kVstVersion : 0;
    }
    return host->answer(opcode, index, value, ptr, opt);
}

intptr_t HostedPlugin::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt) {
    const auto code = static_cast<vst::HostOpcode>(opcode);
    // The hook runs before m_editMutex is taken, so it may call editCalls() without a deadlock.
    // The call being answered is not in that list yet.
    if (m_hook) m_hook(code, index, value, opt);
    if (code == vst::HostOpcode::Automate || code == vst::HostOpcode::BeginEdit ||
        code == vst::HostOpcode::EndEdit) {
        // Edit calls can come from several threads. The lock ends with this block and is not held
        // while the answer is worked out.
        std::lock_guard<std::mutex> lock(m_editMutex);
        m_editCalls.push_back({code, index, opt});
    }
    switch (code) {
    case vst::HostOpcode::Version:
        return m_config.hostVersion;
    case vst::HostOpcode::Automate:
        m_automated.fetch_add(1);
        return 0;
    case vst::HostOpcode::UpdateDisplay:
        m_displayUpdates.fetch_add(1);
        return 1;
    case vst::HostOpcode::Idle:
    case vst::HostOpcode::BeginEdit:
    case vst::HostOpcode::EndEdit:
        return 1;
    case vst::HostOpcode::GetTime:
        // Only on the audio thread: the record is that thread's.
        return t_audioThread ? reinterpret_cast<intptr_t>(&m_time) : 0;
    case vst::HostOpcode::IOChanged:
        m_ioChanged.fetch_add(1);
        // Sent directly and not through suspend() and resume(), so m_resumed stays true and no
        // StopProcess goes out. Both calls finish on the plug-in's calling thread before it gets
        // its answer.
        if (m_config.resumeOnIOChanged && m_resumed) {
            dispatch(vst::Opcode::MainsChanged, 0, 0);
            dispatch(vst::Opcode::MainsChanged, 0, 1);
        }
        return 1;
    case vst::HostOpcode::GetSampleRate:
        // The answer is an integer, so a fraction is cut off: 44100.5 is reported as 44100.
        return static_cast<intptr_t>(m_sampleRate);
    case vst::HostOpcode::GetBlockSize:
        return m_blockSize;
    case vst::HostOpcode::GetCurrentProcessLevel:
        // The order decides: the unknown setting wins over everything, then a thread outside a
        // process call gets the user level, and only inside one does the offline setting count.
        if (m_config.unknownProcessLevel) return static_cast<intptr_t>(vst::ProcessLevel::Unknown);
        if (!t_audioThread) return static_cast<intptr_t>(vst::ProcessLevel::User);
        return static_cast<intptr_t>(m_config.offline ? vst::ProcessLevel::Offline
                                                       : vst::ProcessLevel::Realtime);
    case vst::HostOpcode::GetAutomationState:
        return 1;  // off
    case vst::HostOpcode::GetVendorString:
        if (ptr == nullptr) return 0;
        // One byte more than the string limit, for the terminating zero; longer names are cut to
        // fit.
        putText(ptr, m_config.vendor, vst::kVendorStringSize + 1);
        return 1;
    case vst::HostOpcode::GetProductString:
        if (ptr == nullptr) return 0;
        putText(ptr, m_config.product, vst::kVendorStringSize + 1);
        return 1;
    case vst::HostOpcode::GetVendorVersion:
        return 1;
    case vst::HostOpcode::CanDo: {
        if (ptr == nullptr) return 0;
        const char* what = static_cast<const char*>(ptr);
        // Reads at most 64 characters, so a question without a terminating zero does not send the
        // host far past it.
        const std::string text(what, strnlen(what, 64));
        if (text == "sizeWindow") return m_sizeWindow ? 1 : -1;
        return text == "sendVstTimeInfo" ? 1 : -1;
    }
    case vst::HostOpcode::SizeWindow:
        // The width comes in index and the height in value. Value is pointer-sized and can exceed
        // 32 bits, so it is checked before the cast narrows it.
        if (!m_sizeWindow || value < 0 || value > INT32_MAX) return 0;
        return m_sizeWindow(index, static_cast<int32_t>(value)) ? 1 : 0;
    case vst::HostOpcode::GetLanguage:
        return 1;  // English
    default:
        (void)value;
        return 0;
    }
}

}  // namespace vsthost
