// Writes the seeds of the instance fuzz targets with the plug-in's own output: the bank and
// program chunks of a fresh instance, of one with changed parameters and of one on another
// program with its bypass on, the bodies of their trailers, and call sequences.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CHostStateTrailer.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "fuzz/HostInstance.h"

using namespace qel;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The mode byte, then the chunk the instance gives for that form.
std::vector<uint8_t> chunkSeed(CAudioWrapperVST* instance, uint8_t mode) {
    void* data = nullptr;
    const intptr_t size = fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::GetChunk),
                                         mode & 1, 0, &data, 0.0f);
    std::vector<uint8_t> seed{mode};
    if (size > 0 && data != nullptr) {
        seed.insert(seed.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    return seed;
}

// The mode byte with bit 2 (a trailer body behind the instance's own chunk), then the body of
// the trailer that the instance writes for that form.
std::vector<uint8_t> trailerSeed(CAudioWrapperVST* instance, uint8_t mode) {
    const std::vector<uint8_t> chunk = chunkSeed(instance, mode);
    std::vector<uint8_t> seed{static_cast<uint8_t>(mode | 4)};
    const auto* bytes = chunk.data() + 1 + CAudioWrapper::kChunkHeaderSize;
    const int64_t size = static_cast<int64_t>(chunk.size()) - 1 - CAudioWrapper::kChunkHeaderSize;
    CByteBuffer body;
    int32_t before = 0;
    if (size > 0) {
        CError::destroy(readCompressedDataAt(bytes, static_cast<int32_t>(size), body,
                                             chunkId((mode & 1) != 0 ? "aprs" : "abnk"), before));
    }
    if (before > 0 && before + CHostStateTrailer::kFooterSize <= size) {
        seed.insert(seed.end(), bytes + before, bytes + size - CHostStateTrailer::kFooterSize);
    }
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_host_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path chunks = root / "fuzz_host_chunk";
    const fs::path calls = root / "fuzz_host_calls";
    const fs::path dispatcher = root / "fuzz_dispatcher";
    fs::create_directories(chunks);
    fs::create_directories(calls);
    fs::create_directories(dispatcher);
    CAudioWrapperVST* instance = fuzz::hostInstance();
    write(chunks / "bank", chunkSeed(instance, 0));
    write(chunks / "program", chunkSeed(instance, 1));
    vst::AEffect* effect = instance->getAeffect();
    for (int32_t i = 0; i < effect->numParams; ++i) effect->setParameter(effect, i, (i % 7) / 7.0f);
    write(chunks / "bank-changed", chunkSeed(instance, 2));
    write(chunks / "program-changed", chunkSeed(instance, 3));
    write(chunks / "short", {0, 0, 0, 0});
    // A session on an edited program 3 with the plug-in's bypass on: the trailer holds the
    // program and the bypass value; then the trailers' bodies alone.
    fuzz::dispatch(instance, static_cast<int32_t>(vst::Opcode::SetProgram), 0, 3, nullptr, 0.0f);
    for (int32_t i = 2; i < effect->numParams; i += 5) effect->setParameter(effect, i, (i % 5) / 5.0f);
    effect->setParameter(effect, 0, 1.0f);
    write(chunks / "bank-program3-bypass", chunkSeed(instance, 0));
    write(chunks / "program-bypass", chunkSeed(instance, 1));
    write(chunks / "trailer-bank", trailerSeed(instance, 0));
    write(chunks / "trailer-program", trailerSeed(instance, 3));

    // Call sequences: 8 in / 2 out, then 4 by 4 with a resume; every text call; a rename; the
    // vendor texts; canDo; a parameter.
    write(calls / "arrangements", {0, 8, 2, 0x40, 4, 4});
    write(calls / "texts", {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 4, 1, 0, 0, 0, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0});
    write(calls / "rename", {2, 30, 'a', 'b', 'c'});
    write(calls / "vendor", {3, 3, '0', '.', '5', 1, 2, 0, 0, 0, 128, 3, 0, 0, 7, 0, 0, 0, 255});
    write(calls / "cando", {4, 18, 'r', 'e', 'c', 'e', 'i', 'v', 'e', 'V', 's', 't', 'T', 'i', 'm', 'e', 'I', 'n', 'f', 'o'});
    write(calls / "param", {5, 2, 0, 0, 0, 0, 0, 0, 0x3F});

    // Dispatcher sequences (fuzz_dispatcher.cpp): a dispatcher call is 1, the opcode (twice
    // its number), the index, value and option selectors, a text length, then the opcode's own
    // bytes; a process call is 0 (float) or 0x80 (double), the frames (two bytes) and a
    // null-output byte.
    const std::vector<uint8_t> process1300 = {0, 0x14, 0x05, 0};
    const std::vector<uint8_t> processDouble512 = {0x80, 0x00, 0x02, 0};
    const std::vector<uint8_t> mono = {1, 2 * 42, 0, 0, 0, 0, 1, 0, 2, 'a', 1, 0, 2, 'b'};
    const std::vector<uint8_t> none = {1, 2 * 42, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2};
    const std::vector<uint8_t> resume = {1, 2 * 12, 0, 1, 0, 0};
    const std::vector<uint8_t> suspend = {1, 2 * 12, 0, 0, 0, 0};
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // A mono arrangement while resumed, then a second resume without a suspend.
    write(dispatcher / "mono-resume-twice", join({process1300, mono, resume, process1300, processDouble512}));
    write(dispatcher / "mono-suspended", join({suspend, mono, resume, processDouble512, process1300}));
    // The host's close, then calls to the next instance.
    // An arrangement without channels, then a resume.
    write(dispatcher / "no-channels", join({suspend, none, resume, process1300}));
    write(dispatcher / "close", join({{1, 2 * 1, 0, 0, 0, 0}, process1300}));
    // The plug-in's own chunk given back, and 64-bit precision with both entries.
    write(dispatcher / "chunk", join({{1, 2 * 23, 0, 0, 0, 0}, {1, 2 * 24, 0, 0, 0, 0, 1, 0, 1}, process1300}));
    write(dispatcher / "precision",
          join({suspend, {1, 2 * 77, 0, 1, 0, 0}, resume, process1300, processDouble512}));
    return 0;
}
