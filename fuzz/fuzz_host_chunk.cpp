// Fuzz target: the host state chunk through the effect's set-chunk call on a live instance.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "fuzz/HostInstance.h"

using namespace qel;

// First byte: bit 0 chooses the program (1) or the bank (0) form; bit 1 processes a block
// afterwards. The rest: the chunk as the host hands it over (header included).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAudioWrapperVST* instance = fuzz::hostInstance();
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    // The host's copy: exactly its bytes, so a read past them is caught.
    std::vector<uint8_t> chunk(data + 1, data + size);
    fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::SetChunk), mode & 1,
                   static_cast<intptr_t>(chunk.size()), chunk.empty() ? nullptr : chunk.data(),
                   0.0f);
    if ((mode & 2) != 0) {
        const int32_t channels = instance->getAeffect()->numInputs;
        std::vector<std::vector<float>> in(channels, std::vector<float>(64, 0.1f));
        std::vector<std::vector<float>> out(channels, std::vector<float>(64));
        std::vector<float*> ins, outs;
        for (int32_t c = 0; c < channels; ++c) {
            ins.push_back(in[c].data());
            outs.push_back(out[c].data());
        }
        instance->getAeffect()->processReplacing(instance->getAeffect(), ins.data(), outs.data(), 64);
    }
    return 0;
}
