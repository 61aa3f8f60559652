// Fuzz target: any dispatcher opcode (0-80) with any index, value and option, interleaved with
// process calls. Pointers are what a host would pass for the opcode (records it allocated for
// what it declares, zero-terminated texts, buffers large enough for any text answer), so every
// fault found is the plug-in's. Every process call must write every output the plug-in
// publishes at that moment with finite samples, and nothing past the frames asked for.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "Plugin/VST/SpeakerArrangement.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HostInstance.h"

using namespace qel;

namespace {

constexpr int32_t kOpcodeCount = 81;
constexpr int32_t kMaxFrames = 1400;
constexpr int32_t kGuardFrames = 16;
constexpr size_t kPointerBuffer = 4096;

using Cursor = fuzz::ByteCursor;

// An opcode: any of 0-80 for an even byte; for an odd one, one of the calls that change the
// instance's configuration or state, so that sequences of them come up often.
int32_t opcodeArgument(Cursor& in) {
    static constexpr vst::Opcode kStateful[] = {
        vst::Opcode::MainsChanged,  vst::Opcode::SetSpeakerArrangement, vst::Opcode::SetProcessPrecision,
        vst::Opcode::SetSampleRate, vst::Opcode::SetBlockSize,          vst::Opcode::SetProgram,
        vst::Opcode::SetChunk,      vst::Opcode::GetChunk,              vst::Opcode::StartProcess,
        vst::Opcode::StopProcess,   vst::Opcode::SetBypass,             vst::Opcode::BeginSetProgram,
    };
    const uint8_t pick = in.byte();
    if ((pick & 1) == 0) return (pick >> 1) % kOpcodeCount;
    return static_cast<int32_t>(kStateful[(pick >> 1) % std::size(kStateful)]);
}

// An integer argument: the edge values hosts and damaged hosts send, or any 32 bits.
intptr_t integerArgument(Cursor& in) {
    switch (in.byte() % 8) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    case 3: return in.byte();
    case 4: return 512;
    case 5: return std::numeric_limits<int32_t>::max();
    case 6: return std::numeric_limits<int32_t>::min();
    default: return static_cast<int32_t>(in.uint32());
    }
}

// A float argument: common rates, the edges, or any 32 bits (NaN and infinities among them).
float floatArgument(Cursor& in) {
    switch (in.byte() % 6) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return 44100.0f;
    case 3: return 96000.0f;
    case 4: return std::numeric_limits<float>::quiet_NaN();
    default: {
        const uint32_t bits = in.uint32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    }
}

// A speaker arrangement allocated for as many speakers as it declares (up to the readable
// limit) and at least the channels it names.
std::vector<uint8_t> arrangement(Cursor& in) {
    const int32_t channels = in.byte() % 9;
    const uint8_t lie = in.byte();
    const int32_t declared = (lie & 0x80) != 0 ? static_cast<int32_t>(in.uint32()) : channels;
    const int32_t room = std::max(channels, std::clamp(declared, 0, vst::kMaxArrangementChannels));
    std::vector<uint8_t> bytes(vst::speakerArrangementSize(room));
    auto* a = reinterpret_cast<vst::VstSpeakerArrangement*>(bytes.data());
    a->type = static_cast<int32_t>(in.byte()) - 2;
    a->numChannels = declared;
    for (int32_t i = 0; i < room; ++i) {
        char* name = vst::speakerAt(a, i)->name;
        name[0] = static_cast<char>('A' + i % 26);
        name[1] = static_cast<char>(in.byte());
    }
    return bytes;
}

// A process call through the entry of one sample type; fails the run when a published output
// is left unwritten, holds a non-finite sample, or has a sample written past the frames.
template <typename Sample>
void processAndCheck(vst::AEffect* effect, Cursor& in, int32_t step) {
    const int32_t frames = static_cast<int32_t>((in.byte() | (in.byte() << 8)) % (kMaxFrames + 1));
    const uint8_t nullMask = in.byte();
    const int32_t inputs = effect->numInputs;
    const int32_t outputs = effect->numOutputs;
    const Sample sentinel = std::numeric_limits<Sample>::quiet_NaN();
    std::vector<std::vector<Sample>> inBuffers(static_cast<size_t>(inputs), std::vector<Sample>(frames));
    std::vector<std::vector<Sample>> outBuffers(static_cast<size_t>(outputs),
                                                std::vector<Sample>(frames + kGuardFrames, sentinel));
    std::vector<Sample*> inPointers;
    std::vector<Sample*> outPointers;
    for (int32_t c = 0; c < inputs; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            inBuffers[c][i] = static_cast<Sample>(0.5 * std::sin(0.05 * (c + 1) * (step * kMaxFrames + i)));
        }
        inPointers.push_back(inBuffers[c].data());
    }
    // An output the host does not connect may be null (bit 7 nulls output 0 when set with bit 6).
    for (int32_t c = 0; c < outputs; ++c) outPointers.push_back(outBuffers[c].data());
    const bool nullFirst = outputs > 0 && (nullMask & 0xC0) == 0xC0;
    if (nullFirst) outPointers[0] = nullptr;
    if constexpr (sizeof(Sample) == sizeof(double)) {
        effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), frames);
    } else {
        effect->processReplacing(effect, inPointers.data(), outPointers.data(), frames);
    }
    for (int32_t c = nullFirst ? 1 : 0; c < outputs; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            if (!std::isfinite(outBuffers[c][i])) {
                std::fprintf(stderr, "output %d frame %d of %d not written or not finite\n", c, i, frames);
                std::abort();
            }
        }
        for (int32_t i = frames; i < frames + kGuardFrames; ++i) {
            if (!std::isnan(outBuffers[c][i])) {
                std::fprintf(stderr, "output %d written past the %d frames asked for\n", c, frames);
                std::abort();
            }
        }
    }
}

// Brings the shared instance back to a host's usual settings, as a host that reuses an instance
// does: all pins, 32-bit samples, 44100 Hz, 512 frames, resumed. What else earlier inputs left
// (programs, chunks, names) stays: no sequence may break the instance for the next one.
void resetInstance(CAudioWrapperVST* instance) {
    const auto call = [instance](vst::Opcode opcode, intptr_t value, void* ptr, float opt) {
        fuzz::dispatch(instance, static_cast<int32_t>(opcode), 0, value, ptr, opt);
    };
    call(vst::Opcode::MainsChanged, 0, nullptr, 0.0f);
    std::vector<uint8_t> all(vst::speakerArrangementSize(vst::kMaxArrangementChannels));
    auto* arrangement = reinterpret_cast<vst::VstSpeakerArrangement*>(all.data());
    arrangement->numChannels = instance->internalChannelCount;
    call(vst::Opcode::SetSpeakerArrangement, reinterpret_cast<intptr_t>(arrangement), arrangement, 0.0f);
    call(vst::Opcode::SetProcessPrecision, 0, nullptr, 0.0f);
    call(vst::Opcode::SetSampleRate, 0, nullptr, 44100.0f);
    call(vst::Opcode::SetBlockSize, 512, nullptr, 0.0f);
    call(vst::Opcode::MainsChanged, 1, nullptr, 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The editor's calls run as on a machine without a display.
    unsetenv("DISPLAY");
    return 0;
}

// A sequence of operations, each chosen by one byte: a process call or a dispatcher call, on
// the shared instance (a new one after the host's close).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAudioWrapperVST* instance = fuzz::hostInstance();
    resetInstance(instance);
    Cursor in{data, size};
    std::vector<uint8_t> lastChunk;
    for (int32_t step = 0; step < 64 && in.left() > 0; ++step) {
        const uint8_t kind = in.byte();
        if (kind % 4 == 0) {
            if ((kind & 0x80) != 0) {
                processAndCheck<double>(instance->getAeffect(), in, step);
            } else {
                processAndCheck<float>(instance->getAeffect(), in, step);
            }
            continue;
        }
        const int32_t opcode = opcodeArgument(in);
        const auto index = static_cast<int32_t>(integerArgument(in));
        intptr_t value = integerArgument(in);
        const float opt = floatArgument(in);
        // What ptr points at for most opcodes: a zeroed buffer larger than any text answer,
        // holding a zero-terminated text from the input (texts the plug-in reads).
        std::vector<char> buffer(kPointerBuffer, 0);
        const size_t textLength = in.byte() % 200;
        for (size_t i = 0; i < textLength; ++i) buffer[i] = static_cast<char>(in.byte() | 1);
        void* ptr = buffer.data();
        std::vector<uint8_t> inArrangement, outArrangement, chunk;
        std::vector<vst::VstEvent> events;
        std::vector<uint8_t> eventList;
        void* slots[2] = {nullptr, nullptr};

        switch (static_cast<vst::Opcode>(opcode)) {
        case vst::Opcode::Close:
            // The host's close deletes the instance; the next calls go to a new one.
            instance = fuzz::reopenHostInstance();
            continue;
        case vst::Opcode::EditOpen:
            ptr = nullptr;  // no window of the host's: there is no display here
            break;
        case vst::Opcode::SetChunk: {
            // The last chunk the plug-in gave, perhaps damaged, or bytes from the input.
            if ((in.byte() & 1) != 0 && !lastChunk.empty()) {
                chunk = lastChunk;
                if (const uint8_t damage = in.byte(); damage != 0) chunk[damage % chunk.size()] ^= in.byte();
            } else {
                chunk.resize(in.byte() * 4u);
                for (uint8_t& b : chunk) b = in.byte();
            }
            value = static_cast<intptr_t>(chunk.size()) - (in.byte() % 4 == 0 ? in.byte() % 8 : 0);
            value = std::max<intptr_t>(value, 0);
            ptr = chunk.empty() ? nullptr : chunk.data();
            break;
        }
        case vst::Opcode::ProcessEvents: {
            const int32_t count = in.byte() % 4;
            events.resize(static_cast<size_t>(count));
            for (vst::VstEvent& e : events) {
                e.type = (in.byte() & 1) != 0 ? 1 : static_cast<int32_t>(in.byte());
                e.byteSize = static_cast<int32_t>(sizeof(vst::VstEvent)) - 8;
                e.deltaFrames = static_cast<int32_t>(in.byte()) - 8;
                e.flags = 0;
                for (char& b : e.data) b = static_cast<char>(in.byte());
            }
            eventList.resize(offsetof(vst::VstEvents, events) + std::max(count, 2) * sizeof(vst::VstEvent*));
            auto* list = reinterpret_cast<vst::VstEvents*>(eventList.data());
            list->numEvents = count;
            auto** pointers = reinterpret_cast<vst::VstEvent**>(eventList.data() + offsetof(vst::VstEvents, events));
            for (int32_t i = 0; i < count; ++i) pointers[i] = &events[i];
            ptr = list;
            break;
        }
        case vst::Opcode::SetSpeakerArrangement:
            inArrangement = arrangement(in);
            outArrangement = arrangement(in);
            value = reinterpret_cast<intptr_t>(inArrangement.data());
            ptr = outArrangement.data();
            break;
        case vst::Opcode::GetSpeakerArrangement:
            value = reinterpret_cast<intptr_t>(&slots[0]);
            ptr = &slots[1];
            break;
        default:
            break;
        }
        const intptr_t answer = fuzz::dispatch(instance, opcode, index, value, ptr, opt);
        if (static_cast<vst::Opcode>(opcode) == vst::Opcode::GetChunk && answer > 0) {
            const auto* bytes = *static_cast<uint8_t* const*>(ptr);
            if (bytes != nullptr) lastChunk.assign(bytes, bytes + answer);
        }
    }
    return 0;
}
