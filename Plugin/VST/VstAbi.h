// The VST 2.x binary interface as our own definitions: the effect record, opcodes, flags and records.
#pragma once

// Plain data and enums only, no framework dependency: the plug-in binding and tools/vsthost
// share this header. Layouts are those of the x86-64 Linux ABI (pointers and intptr_t 8 bytes,
// little-endian); the static_asserts at the end pin every offset a host relies on.

#include <cstddef>
#include <cstdint>

namespace vst {

struct AEffect;

// Host callback and plug-in dispatcher share one signature:
//   result f(effect, opcode, index, value, ptr, opt)
using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index,
                                    intptr_t value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   int32_t frames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);
// The exported entry point: VSTPluginMain(host) -> effect record or null.
using PluginEntryProc = AEffect* (*)(HostCallback host);

// Four characters as one 32-bit number, the first in the most significant byte.
constexpr int32_t fourCC(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

constexpr int32_t kEffectMagic = fourCC("VstP");  // 0x56737450
constexpr int32_t kVstVersion = 2400;              // answer to Opcode::GetVstVersion

// AEffect::flags. Bits 1-3, 10 and 11 are deprecated and never set.
enum class EffectFlag : int32_t {
    HasEditor = 1 << 0,
    CanReplacing = 1 << 4,
    ProgramChunks = 1 << 5,
    IsSynth = 1 << 8,
    NoSoundInStop = 1 << 9,
    CanDoubleReplacing = 1 << 12,
};

// Host -> plug-in dispatcher opcodes.
enum class Opcode : int32_t {
    Open = 0,
    Close = 1,
    SetProgram = 2,            // value = program index
    GetProgram = 3,
    SetProgramName = 4,        // ptr = zero-terminated text
    GetProgramName = 5,        // ptr = text buffer (kProgramNameSize + 1)
    GetParamLabel = 6,         // index, ptr = text buffer (kParamTextSize + 1)
    GetParamDisplay = 7,
    GetParamName = 8,
    SetSampleRate = 10,        // opt = rate
    SetBlockSize = 11,         // value = frames
    MainsChanged = 12,         // value 0 = suspend, 1 = resume
    EditGetRect = 13,          // ptr = ERect**
    EditOpen = 14,             // ptr = parent window (X11 Window id as a pointer-sized integer)
    EditClose = 15,
    EditIdle = 19,
    GetChunk = 23,             // ptr = void**, index 1 = program only; returns the byte count
    SetChunk = 24,             // ptr = data, value = size, index 1 = program only
    ProcessEvents = 25,        // ptr = VstEvents*
    CanBeAutomated = 26,       // index
    String2Parameter = 27,     // index, ptr = text
    GetProgramNameIndexed = 29,  // index = program, ptr = text buffer
    GetInputProperties = 33,
    GetOutputProperties = 34,
    GetPlugCategory = 35,
    OfflineNotify = 38,
    OfflinePrepare = 39,
    OfflineRun = 40,
    ProcessVarIo = 41,
    SetSpeakerArrangement = 42,  // value = input arrangement pointer, ptr = output arrangement
    SetBypass = 44,              // value = on
    GetEffectName = 45,          // ptr = text buffer (kEffectNameSize + 1)
    GetVendorString = 47,        // ptr = text buffer (kVendorStringSize + 1)
    GetProductString = 48,
    GetVendorVersion = 49,
    VendorSpecific = 50,
    CanDo = 51,                  // ptr = text; 1 yes, -1 no, 0 don't know
    GetTailSize = 52,
    GetParameterProperties = 56,
    GetVstVersion = 58,
    EditKeyDown = 59,
    EditKeyUp = 60,
    SetEditKnobMode = 61,
    GetMidiProgramName = 62,
    GetCurrentMidiProgram = 63,
    GetMidiProgramCategory = 64,
    HasMidiProgramsChanged = 65,
    GetMidiKeyName = 66,
    BeginSetProgram = 67,
    EndSetProgram = 68,
    GetSpeakerArrangement = 69,  // value = VstSpeakerArrangement** (in), ptr = ** (out)
    ShellGetNextPlugin = 70,
    StartProcess = 71,
    StopProcess = 72,
    SetTotalSampleToProcess = 73,
    SetPanLaw = 74,
    BeginLoadBank = 75,
    BeginLoadProgram = 76,
    SetProcessPrecision = 77,    // value: ProcessPrecision
    GetNumMidiInputChannels = 78,
    GetNumMidiOutputChannels = 79,
};

// Plug-in -> host callback opcodes.
enum class HostOpcode : int32_t {
    Automate = 0,              // index = parameter, opt = value
    Version = 1,
    CurrentId = 2,
    Idle = 3,
    GetTime = 7,               // value = wanted TimeInfoFlag mask; returns VstTimeInfo* or 0
    ProcessEvents = 8,
    IOChanged = 13,
    SizeWindow = 15,           // index = width, value = height
    GetSampleRate = 16,
    GetBlockSize = 17,
    GetInputLatency = 18,
    GetOutputLatency = 19,
    GetCurrentProcessLevel = 23,  // ProcessLevel
    GetAutomationState = 24,
    GetVendorString = 32,      // ptr = text buffer (kVendorStringSize + 1)
    GetProductString = 33,
    GetVendorVersion = 34,
    VendorSpecific = 35,
    CanDo = 37,
    GetLanguage = 38,
    GetDirectory = 41,
    UpdateDisplay = 42,
    BeginEdit = 43,            // index = parameter
    EndEdit = 44,
    OpenFileSelector = 45,
    CloseFileSelector = 46,
};

enum class ProcessLevel : int32_t { Unknown = 0, User = 1, Realtime = 2, Prefetch = 3, Offline = 4 };

enum class ProcessPrecision : int32_t { Float32 = 0, Float64 = 1 };

enum class PlugCategory : int32_t {
    Unknown = 0,
    Effect = 1,
    Synth = 2,
    Analysis = 3,
    Mastering = 4,
    Spacializer = 5,
    RoomFx = 6,
    SurroundFx = 7,
    Restoration = 8,
    OfflineProcess = 9,
    Shell = 10,
    Generator = 11,
};

// Text buffers, in bytes without the terminating zero, as hosts allocate them.
constexpr int32_t kProgramNameSize = 24;
constexpr int32_t kParamTextSize = 8;  // label, display and name
constexpr int32_t kEffectNameSize = 32;
constexpr int32_t kVendorStringSize = 64;  // vendor and product, both directions
constexpr int32_t kSpeakerNameSize = 64;   // VstSpeakerProperties::name, terminator included

// VstTimeInfo::flags and the wanted-fields mask of HostOpcode::GetTime.
enum class TimeInfoFlag : int32_t {
    TransportChanged = 1,
    TransportPlaying = 2,
    TransportCycleActive = 4,
    TransportRecording = 8,
    AutomationWriting = 64,
    AutomationReading = 128,
    NanosValid = 256,
    PpqPosValid = 512,
    TempoValid = 1024,
    BarsValid = 2048,
    CyclePosValid = 4096,
    TimeSigValid = 8192,
    SmpteValid = 16384,
    ClockValid = 32768,
};

// A flag enum's value as the int32 mask the records carry.
template <typename Flag>
constexpr int32_t flagBits(Flag flag) {
    return static_cast<int32_t>(flag);
}
template <typename Flag, typename... More>
constexpr int32_t flagBits(Flag flag, More... more) {
    return static_cast<int32_t>(flag) | flagBits(more...);
}

enum class EventType : int32_t { Midi = 1, SysEx = 6 };

// AEffect: the record a host sees. `object` is the plug-in instance, `user` belongs to the host.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // the old accumulating entry; kept as a no-op
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;  // latency in frames
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

// Header of every event; the type-specific data follows (byteSize counts the bytes after
// the first two fields).
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

// numEvents pointers follow in `events`, allocated for as many as there are.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kSpeakerNameSize];  // not necessarily zero-terminated when it comes from a host
    int32_t type;
    char future[28];
};

// Declared with 8 speakers; a host allocates for numChannels of them.
struct VstSpeakerArrangement {
    int32_t type;
    int32_t numChannels;
    VstSpeakerProperties speakers[8];
};

// Bytes a speaker arrangement of n channels occupies (n may exceed the declared 8).
constexpr size_t speakerArrangementSize(int32_t channels) {
    const size_t n = channels > 8 ? static_cast<size_t>(channels) : 8;
    return offsetof(VstSpeakerArrangement, speakers) + n * sizeof(VstSpeakerProperties);
}

// Speaker i of an arrangement allocated for more than the declared eight (the caller checks i
// against numChannels).
inline VstSpeakerProperties* speakerAt(VstSpeakerArrangement* arrangement, int32_t i) {
    return reinterpret_cast<VstSpeakerProperties*>(reinterpret_cast<char*>(arrangement) +
                                                   offsetof(VstSpeakerArrangement, speakers)) +
           i;
}
inline const VstSpeakerProperties* speakerAt(const VstSpeakerArrangement* arrangement, int32_t i) {
    return speakerAt(const_cast<VstSpeakerArrangement*>(arrangement), i);
}

// Event i of a list allocated for numEvents pointers (the caller checks i).
inline VstEvent* eventAt(const VstEvents* events, int32_t i) {
    return reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(events) +
                                              offsetof(VstEvents, events))[i];
}

struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

static_assert(sizeof(void*) == 8, "the layouts below are those of a 64-bit host");
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(AEffect) == 192);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(ERect) == 8);

}  // namespace vst
