// Fuzz target: speaker arrangements and the text calls of a live instance, as a host makes them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HostInstance.h"

using namespace qel;

namespace {

using Cursor = fuzz::ByteCursor;

// An arrangement record of exactly the bytes a host would allocate for `channels` speakers,
// with the declared count (which may lie) and speaker names from the input (unterminated).
std::vector<uint8_t> arrangement(Cursor& in, int32_t declared, int32_t channels) {
    std::vector<uint8_t> bytes(vst::speakerArrangementSize(channels));
    auto* a = reinterpret_cast<vst::VstSpeakerArrangement*>(bytes.data());
    a->type = in.int32();
    a->numChannels = declared;
    for (int32_t i = 0; i < channels; ++i) {
        char* name = vst::speakerAt(a, i)->name;
        for (int32_t k = 0; k < vst::kSpeakerNameSize; ++k) name[k] = static_cast<char>(in.byte() | 1);
    }
    return bytes;
}

}  // namespace

// A sequence of operations, each chosen by one byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAudioWrapperVST* instance = fuzz::hostInstance();
    Cursor in{data, size};
    for (int op = 0; op < 16 && in.left() > 0; ++op) {
        const uint8_t kind = in.byte();
        switch (kind % 6) {
            case 0: {  // speaker arrangements: real sizes up to 8, declared counts anything
                const int32_t inChannels = in.byte() % 9;
                const int32_t outChannels = in.byte() % 9;
                const bool lie = (kind & 0x80) != 0;
                std::vector<uint8_t> a = arrangement(in, lie ? in.int32() : inChannels, inChannels);
                std::vector<uint8_t> b = arrangement(in, outChannels, outChannels);
                fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::SetSpeakerArrangement), 0,
                               reinterpret_cast<intptr_t>(a.data()), b.data(), 0.0f);
                vst::VstSpeakerArrangement* gotIn = nullptr;
                vst::VstSpeakerArrangement* gotOut = nullptr;
                fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::GetSpeakerArrangement), 0,
                               reinterpret_cast<intptr_t>(&gotIn), &gotOut, 0.0f);
                if ((kind & 0x40) != 0) {
                    fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
                    fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
                }
                break;
            }
            case 1: {  // text outputs into buffers of exactly the documented size
                static const struct {
                    vst::Opcode opcode;
                    size_t size;
                } kTexts[] = {{vst::Opcode::GetProgramName, 24},   {vst::Opcode::GetParamLabel, 8},
                              {vst::Opcode::GetParamDisplay, 8},   {vst::Opcode::GetParamName, 8},
                              {vst::Opcode::GetEffectName, 32},    {vst::Opcode::GetVendorString, 64},
                              {vst::Opcode::GetProductString, 64}, {vst::Opcode::GetProgramNameIndexed, 24}};
                const auto& t = kTexts[in.byte() % 8];
                std::vector<char> buffer(t.size);
                fuzz::dispatch(instance, static_cast<int32_t>(t.opcode), in.int32(), in.int32(),
                               buffer.data(), 0.0f);
                break;
            }
            case 2: {  // program name from the host: any length, terminated
                std::vector<char> name(in.byte());
                for (char& c : name) c = static_cast<char>(in.byte() | 1);
                name.push_back(0);
                fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::SetProgramName), 0, 0,
                               name.data(), 0.0f);
                break;
            }
            case 3: {  // the vendor-specific text calls with a 64-byte buffer
                std::vector<char> buffer(64, 0);
                const size_t n = in.byte() % 64;
                for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(in.byte() | 1);
                const int32_t which = (in.byte() & 1) != 0 ? 27 : 7;
                fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::VendorSpecific), which,
                               in.int32(), buffer.data(), static_cast<float>(in.byte()) / 255.0f);
                break;
            }
            case 4: {  // canDo with a terminated text
                std::vector<char> text(in.byte() % 32);
                for (char& c : text) c = static_cast<char>(in.byte() | 1);
                text.push_back(0);
                fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::CanDo), 0, 0, text.data(), 0.0f);
                break;
            }
            default: {  // parameters by any index and value
                vst::AEffect* effect = instance->getAeffect();
                const int32_t index = in.int32();
                float value;
                const int32_t bits = in.int32();
                std::memcpy(&value, &bits, sizeof value);
                effect->setParameter(effect, index, value);
                (void)effect->getParameter(effect, index);
                break;
            }
        }
    }
    return 0;
}
