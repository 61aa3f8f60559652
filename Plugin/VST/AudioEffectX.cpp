// Base of a VST 2.x effect: owns the effect record, routes the dispatcher to virtual methods
// with their defaults, and wraps the host callback.
#include "Plugin/VST/AudioEffectX.h"

#include <algorithm>
#include <cstring>

#include "Platform/Outcalls.h"
#include "Plugin/VST/SpeakerArrangement.h"

namespace vst {

namespace {

// Read as "every channel pointer null" when a host passes no channel array at all.
float* g_nullFloatChannels[AudioEffectX::kMaxPins] = {};
// The double-precision twin. kMaxPins entries are enough because setNumInputs and setNumOutputs
// clamp the pin counts to that number. All effects share both arrays, so their entries must stay
// null.
double* g_nullDoubleChannels[AudioEffectX::kMaxPins] = {};

// Writes exactly `size` bytes to the host's buffer: the scratch text up to its first zero,
// at most size - 1 characters, then zeros.
void copyText(char* hostBuffer, const char* scratch, int32_t size) {
    // One byte is kept back for the closing zero. With size 8 and the text "Frequency" the limit
    // is 7: "Frequen" is copied and the last byte becomes zero.
    const size_t limit = static_cast<size_t>(size - 1);
    size_t length = 0;
    while (length < limit && scratch[length] != 0) ++length;
    std::memcpy(hostBuffer, scratch, length);
    // `length` is at most size - 1, so at least one zero is written and the host's text always
    // ends inside its buffer.
    std::memset(hostBuffer + length, 0, static_cast<size_t>(size) - length);
}

// One text-output call: the virtual fills a zero-filled scratch buffer, the host gets it cut
// to `size` bytes. Null host buffers are refused before the call.
template <typename Fill>
intptr_t textCall(void* ptr, int32_t size, Fill fill) {
    if (ptr == nullptr) return 0;
    char scratch[AudioEffectX::kTextScratchSize] = {};
    // The virtual writes to the scratch and not to the host's memory, so a text longer than the
    // host's buffer is cut instead of running past its end.
    const intptr_t result = fill(scratch);
    // A virtual that fills the whole scratch leaves no zero of its own; this one ends the text
    // before it is scanned.
    scratch[AudioEffectX::kTextScratchSize - 1] = 0;
    // The copy happens even when the result is 0, so a refused parameter index gives the host an
    // empty text and not the old content of its buffer.
    copyText(static_cast<char*>(ptr), scratch, size);
    return result;
}

// Unconnected outputs may be null one by one, and the array itself may be null too; both are
// skipped.
template <typename Sample>
void writeSilence(Sample** outputs, int32_t channels, int32_t frames) {
    if (outputs == nullptr || frames <= 0) return;
    for (int32_t c = 0; c < channels; ++c) {
        if (outputs[c] != nullptr) std::fill_n(outputs[c], frames, Sample{});
    }
}

}  // namespace

// Fills the C record through which the host reaches the effect. Negative counts become 0, and with
// a count of 0 the range checks on programs and parameters refuse every index.
AudioEffectX::AudioEffectX(HostCallback host, int32_t programs, int32_t params)
    : numPrograms(std::max(programs, 0)), numParams(std::max(params, 0)), m_host(host) {
    // Must come before the assignments below, which it would erase. Fields not assigned here, the
    // flags among them, start at zero.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    // The record holds plain function pointers, which carry no object. Each static entry that does
    // work finds its instance again through `object`, by way of fromEffect.
    cEffect.dispatcher = &AudioEffectX::dispatchEntry;
    cEffect.process = &AudioEffectX::accumulateEntry;
    cEffect.setParameter = &AudioEffectX::setParameterEntry;
    cEffect.getParameter = &AudioEffectX::getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = &AudioEffectX::processEntry;
    cEffect.processDoubleReplacing = &AudioEffectX::processDoubleEntry;
}

AudioEffectX::~AudioEffectX() {
    // The derived effect's part is already destroyed here, while the members of this base still
    // exist. An editor's destructor must therefore not count on the effect's overridden methods or
    // derived state.
    delete m_editor;
    // A host that keeps the record after Close finds no object behind it.
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

// Turns the host's record into the instance, or null when the record is not one of ours. The
// trampolines that do work go through here first and answer 0 or do nothing on null.
AudioEffectX* AudioEffectX::fromEffect(AEffect* effect) {
    if (effect == nullptr || effect->magic != kEffectMagic || effect->object == nullptr) {
        return nullptr;
    }
    auto* instance = static_cast<AudioEffectX*>(effect->object);
    // A byte copy of the record carries the same magic and object pointer but lies at another
    // address, so it is refused.
    return &instance->cEffect == effect ? instance : nullptr;
}

// Routing table: opcode -> virtual, with the checks listed in the header.
intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
    // Tests against the record's count, as the parameter trampolines do, so setNumParams changes
    // the limit for all of them at once.
    const auto validParam = [this](int32_t i) { return i >= 0 && i < cEffect.numParams; };
    switch (static_cast<Opcode>(opcode)) {
    case Opcode::Open:
        open();
        return 0;
    case Opcode::Close:
        close();
        // The effect must have been made with `new`. No member may be touched after this line; the
        // answer is a constant, and dispatchEntry hands it on without using the instance again.
        delete this;
        return 1;
    case Opcode::SetProgram:
        // Checked at full width before the cast: on a 64-bit build 4294967296 would otherwise be
        // cut to 0 and select the first program.
        if (value < 0 || value >= cEffect.numPrograms) return 0;
        setProgram(static_cast<int32_t>(value));
        return 0;
    case Opcode::GetProgram:
        return getProgram();
    case Opcode::SetProgramName:
        if (ptr != nullptr) setProgramName(static_cast<const char*>(ptr));
        return 0;
    case Opcode::GetProgramName:
        // The answer is 0 even when a name was written; the host reads the text, not the result.
        return textCall(ptr, kProgramNameSize, [&](char* text) {
            getProgramName(text);
            return intptr_t{0};
        });
    case Opcode::GetParamLabel:
    case Opcode::GetParamDisplay:
    case Opcode::GetParamName:
        return textCall(ptr, kParamTextSize, [&](char* text) {
            // Tested inside the callback and not before textCall, so that a bad index still clears
            // the host's buffer.
            if (!validParam(index)) return intptr_t{0};
            if (opcode == static_cast<int32_t>(Opcode::GetParamLabel)) {
                getParameterLabel(index, text);
            } else if (opcode == static_cast<int32_t>(Opcode::GetParamDisplay)) {
                getParameterDisplay(index, text);
            } else {
                getParameterName(index, text);
            }
            return intptr_t{0};
        });
    case Opcode::SetSampleRate:
        setSampleRate(opt);
        return 0;
    case Opcode::SetBlockSize:
        setBlockSize(static_cast<int32_t>(value));
        return 0;
    case Opcode::MainsChanged:
        // Both virtuals run with m_resumed true: it is set before resume() and cleared only after
        // suspend() has returned.
        if (value != 0) {
            m_resumed = true;
            resume();
        } else {
            suspend();
            m_resumed = false;
        }
        return 0;
    case Opcode::EditGetRect:
        if (ptr == nullptr || m_editor == nullptr) return 0;
        return m_editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case Opcode::EditOpen:
        // The parent window is passed on unchecked, null included, and the answer is 1 only when
        // the editor reports that it opened.
        return m_editor != nullptr && m_editor->open(ptr) ? 1 : 0;
    case Opcode::EditClose:
        if (m_editor == nullptr) return 0;
        m_editor->close();
        return 1;
    case Opcode::EditIdle:
        if (m_editor == nullptr) return 0;
        m_editor->idle();
        return 1;
    case Opcode::GetChunk: {
        if (ptr == nullptr) return 0;
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        // The pointer was cleared just before, so a getChunk that never sets it is recognised
        // below whatever size it returns. The data stays the effect's, as the host gets only its
        // address.
        const int32_t size = getChunk(data, index != 0);
        // Size and pointer must agree. A size of 0 or less, or a null pointer, is reported as no
        // chunk at all: null data and the answer 0.
        if (size <= 0 || *data == nullptr) {
            *data = nullptr;
            return 0;
        }
        return size;
    }
    case Opcode::SetChunk:
        // An empty chunk may come with a null pointer and still reaches setChunk, so overrides
        // must accept size 0 with null data. The size is compared before the cast narrows it.
        if (value < 0 || value > kMaxChunkSize || (value > 0 && ptr == nullptr)) return 0;
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case Opcode::ProcessEvents: {
        const auto* events = static_cast<const VstEvents*>(ptr);
        // A list with zero events is valid and is passed on.
        if (events == nullptr || events->numEvents < 0) return 0;
        return processEvents(events);
    }
    case Opcode::CanBeAutomated:
        return validParam(index) && canParameterBeAutomated(index) ? 1 : 0;
    case Opcode::String2Parameter:
        // Only the index is checked. A null text is passed on, so an override has to test for it
        // before reading.
        return validParam(index) && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case Opcode::GetProgramNameIndexed:
        return textCall(ptr, kProgramNameSize, [&](char* text) {
            // `value` carries the first argument and `index` the program. Neither is range-checked
            // here, so the override must do it and return false for a program it does not have.
            return intptr_t{getProgramNameIndexed(static_cast<int32_t>(value), index, text)};
        });
    case Opcode::GetPlugCategory:
        return static_cast<intptr_t>(getPlugCategory());
    case Opcode::SetSpeakerArrangement: {
        // The input arrangement travels as an address inside the integer `value`, the output
        // arrangement in `ptr`. Both must pass the check before the virtual sees either.
        const auto* input = reinterpret_cast<const VstSpeakerArrangement*>(value);
        const auto* output = static_cast<const VstSpeakerArrangement*>(ptr);
        if (!isReadableArrangement(input) || !isReadableArrangement(output)) return 0;
        return setSpeakerArrangement(input, output) ? 1 : 0;
    }
    case Opcode::GetSpeakerArrangement: {
        // Here the host hands over the addresses of two pointers for the effect to set. What they
        // are pointed at must outlive this call.
        auto** input = reinterpret_cast<VstSpeakerArrangement**>(value);
        auto** output = static_cast<VstSpeakerArrangement**>(ptr);
        if (input == nullptr || output == nullptr) return 0;
        return getSpeakerArrangement(input, output) ? 1 : 0;
    }
    case Opcode::SetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case Opcode::GetEffectName:
        return textCall(ptr, kEffectNameSize,
                        [&](char* text) { return intptr_t{getEffectName(text)}; });
    case Opcode::GetVendorString:
        return textCall(ptr, kVendorStringSize,
                        [&](char* text) { return intptr_t{getVendorString(text)}; });
    case Opcode::GetProductString:
        return textCall(ptr, kVendorStringSize,
                        [&](char* text) { return intptr_t{getProductString(text)}; });
    case Opcode::GetVendorVersion:
        return getVendorVersion();
    case Opcode::VendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case Opcode::CanDo:
        // A null query gets 0, the protocol's "don't know", without reaching the virtual.
        return ptr != nullptr ? canDo(static_cast<const char*>(ptr)) : 0;
    case Opcode::GetTailSize:
        return getTailSize();
    case Opcode::GetVstVersion:
        return getVstVersion();
    case Opcode::BeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case Opcode::EndSetProgram:
        return endSetProgram() ? 1 : 0;
    case Opcode::StartProcess:
        return startProcess();
    case Opcode::StopProcess:
        return stopProcess();
    case Opcode::SetTotalSampleToProcess:
        return value;  // the count is taken as it is
    case Opcode::SetProcessPrecision:
        return setProcessPrecision(static_cast<int32_t>(value)) ? 1 : 0;
    default:
        // Pin properties, parameter properties, MIDI program queries, offline calls, shell
        // plug-ins, key events, knob mode, pan law, bank and program load notices: no record
        // to fill or nothing to do.
        return 0;
    }
}

// The default clears every connected output, so an effect that does not override it plays silence
// and not what the host left in the buffers.
void AudioEffectX::processReplacing(float** /*inputs*/, float** outputs, int32_t frames) {
    writeSilence(outputs, cEffect.numOutputs, frames);
}

void AudioEffectX::processDoubleReplacing(double** /*inputs*/, double** outputs,
                                          int32_t frames) {
    writeSilence(outputs, cEffect.numOutputs, frames);
}

PlugCategory AudioEffectX::getPlugCategory() {
    // The default can tell only a synth, by its flag. An effect of another kind has to override
    // this, as its category cannot be read from the record.
    return (cEffect.flags & flagBits(EffectFlag::IsSynth)) != 0 ? PlugCategory::Synth
                                                                 : PlugCategory::Unknown;
}

void AudioEffectX::setNumInputs(int32_t count) {
    cEffect.numInputs = std::clamp(count, 0, kMaxPins);
}

void AudioEffectX::setNumOutputs(int32_t count) {
    cEffect.numOutputs = std::clamp(count, 0, kMaxPins);
}

// The count lives twice, in the member and in the record that the host and the dispatcher read.
// Changing it here keeps the two equal.
void AudioEffectX::setNumPrograms(int32_t count) {
    numPrograms = std::max(count, 0);
    cEffect.numPrograms = numPrograms;
}

// Writes both copies for the same reason; the record's copy bounds the index in validParam and in
// the parameter trampolines.
void AudioEffectX::setNumParams(int32_t count) {
    numParams = std::max(count, 0);
    cEffect.numParams = numParams;
}

// Takes ownership and deletes the editor held before; null just removes it. Without the early
// return, setting the same editor again would delete it and then keep the dead pointer.
void AudioEffectX::setEditor(AEffEditor* editor) {
    if (editor == m_editor) return;
    delete m_editor;
    m_editor = editor;
}

void AudioEffectX::setFlag(EffectFlag flag, bool on) {
    if (on) {
        cEffect.flags |= flagBits(flag);
    } else {
        // The inverted mask clears this flag and leaves the others as they are.
        cEffect.flags &= ~flagBits(flag);
    }
}

// The one way out to the host for the wrappers below. With no callback it answers 0, which they
// turn into false, null or a default.
intptr_t AudioEffectX::callHost(HostOpcode opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
    if (m_host == nullptr) return 0;
    // A host that calls back in from here finds the thread marked (qel::platform::insideOutcall).
    qel::platform::OutcallScope mark;
    return m_host(&cEffect, static_cast<int32_t>(opcode), index, value, ptr, opt);
}

int32_t AudioEffectX::getMasterVersion() {
    const intptr_t version = callHost(HostOpcode::Version);
    // A host that answers 0, or no host at all, counts as version 1, so callers never see 0.
    return version != 0 ? static_cast<int32_t>(version) : 1;
}

// Asks the host for a text. On the answer 0 `text` keeps its old content, so callers must look at
// the result before using it.
intptr_t AudioEffectX::hostText(HostOpcode opcode, std::string& text) {
    // The documented buffer holds 64 characters and a zero; the larger scratch keeps a host
    // that writes more from running over our stack.
    char scratch[kTextScratchSize] = {};
    const intptr_t answer = callHost(opcode, 0, 0, scratch);
    if (answer == 0) return 0;
    // Cuts whatever the host wrote to at most kVendorStringSize characters; a shorter text ends at
    // its own zero.
    scratch[kVendorStringSize] = 0;
    text.assign(scratch);
    return answer;
}

bool AudioEffectX::getHostVendorString(std::string& text) {
    return hostText(HostOpcode::GetVendorString, text) != 0;
}

bool AudioEffectX::getHostProductString(std::string& text) {
    return hostText(HostOpcode::GetProductString, text) != 0;
}

int32_t AudioEffectX::getHostVendorVersion() {
    return static_cast<int32_t>(callHost(HostOpcode::GetVendorVersion));
}

ProcessLevel AudioEffectX::getCurrentProcessLevel() {
    const intptr_t level = callHost(HostOpcode::GetCurrentProcessLevel);
    // The range is tested before the cast, so a level the enum does not cover becomes Unknown and
    // callers can switch on the result.
    if (level < static_cast<intptr_t>(ProcessLevel::Unknown) ||
        level > static_cast<intptr_t>(ProcessLevel::Offline)) {
        return ProcessLevel::Unknown;
    }
    return static_cast<ProcessLevel>(level);
}

const VstTimeInfo* AudioEffectX::getTimeInfo(int32_t wantedFlags) {
    // The wanted flags travel in `value` and the answer is itself an address. It is null when the
    // host has no time to give, so callers must test it; the record belongs to the host.
    return reinterpret_cast<const VstTimeInfo*>(callHost(HostOpcode::GetTime, 0, wantedFlags));
}

bool AudioEffectX::ioChanged() { return callHost(HostOpcode::IOChanged) != 0; }

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    // The width travels in `index` and the height in `value`.
    return callHost(HostOpcode::SizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay() { return callHost(HostOpcode::UpdateDisplay) != 0; }

// Opens an edit gesture on one parameter; each call needs a matching endEdit with the same index,
// so that the host knows when the user let go.
bool AudioEffectX::beginEdit(int32_t index) {
    return callHost(HostOpcode::BeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(int32_t index) { return callHost(HostOpcode::EndEdit, index) != 0; }

// ---- trampolines

intptr_t AudioEffectX::dispatchEntry(AEffect* effect, int32_t opcode, int32_t index,
                                     intptr_t value, void* ptr, float opt) {
    AudioEffectX* instance = fromEffect(effect);
    // A foreign or closed record is turned away before the scope opens, so no queued work is
    // started for it.
    if (instance == nullptr) return 0;
    // Calls to the host that the call's work queues are made when it ends, with nothing of
    // ours held (Platform/Outcalls.h).
    qel::platform::EntryScope entry;
    return instance->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffectX::processEntry(AEffect* effect, float** inputs, float** outputs,
                                int32_t frames) {
    AudioEffectX* instance = fromEffect(effect);
    // Zero frames still reach the virtual, so overrides must accept an empty block; only negative
    // counts stop here.
    if (instance == nullptr || frames < 0) return;
    // Overrides may index both arrays without testing the arrays themselves, but each channel
    // pointer in them can still be null.
    instance->processReplacing(inputs != nullptr ? inputs : g_nullFloatChannels,
                               outputs != nullptr ? outputs : g_nullFloatChannels, frames);
}

void AudioEffectX::processDoubleEntry(AEffect* effect, double** inputs, double** outputs,
                                      int32_t frames) {
    AudioEffectX* instance = fromEffect(effect);
    if (instance == nullptr || frames < 0) return;
    instance->processDoubleReplacing(inputs != nullptr ? inputs : g_nullDoubleChannels,
                                     outputs != nullptr ? outputs : g_nullDoubleChannels,
                                     frames);
}

// The old accumulating entry is not supported; hosts of this century call processReplacing.
void AudioEffectX::accumulateEntry(AEffect* /*effect*/, float** /*inputs*/, float** /*outputs*/,
                                   int32_t /*frames*/) {}

void AudioEffectX::setParameterEntry(AEffect* effect, int32_t index, float value) {
    AudioEffectX* instance = fromEffect(effect);
    // The index is tested here because this entry bypasses the dispatcher and its validParam. The
    // value goes on exactly as the host sent it, so limiting it is left to the override.
    if (instance == nullptr || index < 0 || index >= instance->cEffect.numParams) return;
    qel::platform::EntryScope entry;
    instance->setParameter(index, value);
}

float AudioEffectX::getParameterEntry(AEffect* effect, int32_t index) {
    AudioEffectX* instance = fromEffect(effect);
    // A bad index or record reads as 0.0, which the host cannot tell from a parameter that stands
    // at 0.
    if (instance == nullptr || index < 0 || index >= instance->cEffect.numParams) return 0.0f;
    qel::platform::EntryScope entry;
    return instance->getParameter(index);
}

}  // namespace vst
