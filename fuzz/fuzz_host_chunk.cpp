// Fuzz target: the host state chunk through the effect's set-chunk call on a live instance.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CHostStateTrailer.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "fuzz/HostInstance.h"

using namespace qel;

namespace {

// The instance's own chunk of one form without its trailer, taken at first use: the header
// and the compressed chunk that a fuzzed trailer body follows.
const std::vector<uint8_t>& ownChunk(CAudioWrapperVST* instance, bool program) {
    static std::vector<uint8_t> chunks[2];
    std::vector<uint8_t>& chunk = chunks[program ? 1 : 0];
    if (!chunk.empty()) return chunk;
    void* data = nullptr;
    const intptr_t size = fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::GetChunk),
                                         program ? 1 : 0, 0, &data, 0.0f);
    if (size <= CAudioWrapper::kChunkHeaderSize || data == nullptr) return chunk;
    const auto* bytes = static_cast<const uint8_t*>(data);
    CByteBuffer body;
    int32_t length = 0;
    CError::destroy(readCompressedDataAt(bytes + CAudioWrapper::kChunkHeaderSize,
                                         static_cast<int32_t>(size - CAudioWrapper::kChunkHeaderSize), body,
                                         chunkId(program ? "aprs" : "abnk"), length));
    chunk.assign(bytes, bytes + CAudioWrapper::kChunkHeaderSize + length);
    return chunk;
}

// The instance's own chunk followed by body framed as its trailer (length, check and tag
// right), so that the records' reader and their application meet the fuzzed bytes.
std::vector<uint8_t> withTrailerBody(CAudioWrapperVST* instance, bool program, const uint8_t* body,
                                     size_t size) {
    std::vector<uint8_t> out = ownChunk(instance, program);
    CByteBuffer bodyBytes;
    bodyBytes.assign(body, static_cast<int32_t>(size));
    CMemoryWriteBuffer framed;
    if (CError* err = CHostStateTrailer::writeFramed(framed, bodyBytes)) {
        CError::destroy(err);
        return out;
    }
    CByteBuffer bytes;
    framed.getData(bytes, true);
    out.insert(out.end(), bytes.getData(), bytes.getData() + bytes.getLength());
    return out;
}

}  // namespace

// First byte: bit 0 chooses the program (1) or the bank (0) form; bit 1 processes a block
// afterwards; bit 2 takes the rest as the body of a trailer behind the instance's own chunk
// of that form. Without bit 2, the rest is the chunk as the host hands it over (header and
// any trailer included).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAudioWrapperVST* instance = fuzz::hostInstance();
    if (size < 1 || size > (size_t{1} << 24)) return 0;
    const uint8_t mode = data[0];
    const bool program = (mode & 1) != 0;
    // The host's copy: exactly its bytes, so a read past them is caught.
    std::vector<uint8_t> chunk = (mode & 4) != 0 ? withTrailerBody(instance, program, data + 1, size - 1)
                                                 : std::vector<uint8_t>(data + 1, data + size);
    fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::SetChunk), program ? 1 : 0,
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
