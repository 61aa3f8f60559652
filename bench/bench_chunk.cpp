// Compressed chunk round trip against the same work done with zlib's one-call functions.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"

namespace {

// Text-like bytes: words from a small vocabulary with random digits, about 3:1 compressible.
std::vector<uint8_t> payload(size_t size) {
    static const char* const words[] = {"gain ", "freq ", "band ", "drive ", "mix ", "q "};
    std::mt19937 rng(1);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const char* w = words[rng() % 6];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(static_cast<uint8_t>('0' + rng() % 10));
    }
    out.resize(size);
    return out;
}

void check(qel::CError* e, benchmark::State& state) {
    if (e != nullptr) {
        qel::CError::destroy(e);
        state.SkipWithError("chunk round trip failed");
    }
}

void ChunkRoundTrip_Ours(benchmark::State& state) {
    const std::vector<uint8_t> bytes = payload(static_cast<size_t>(state.range(0)));
    qel::CByteBuffer data;
    data.assign(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (auto _ : state) {
        qel::CByteBuffer chunk;
        {
            qel::CMemoryWriteBuffer sink;
            check(qel::writeCompressedData(sink, data, qel::chunkId("aprs")), state);
            sink.getData(chunk, false);
        }
        qel::CMemoryReader reader(chunk.getData(), chunk.getLength());
        qel::CByteBuffer out;
        check(qel::readCompressedData(reader, out, qel::chunkId("aprs")), state);
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The same work with zlib's one-call functions: the compressed bytes and the payload land in
// fresh heap blocks each time, as ours lands them in fresh pooled blocks.
void ChunkRoundTrip_Reference(benchmark::State& state) {
    const std::vector<uint8_t> bytes = payload(static_cast<size_t>(state.range(0)));
    const uLong bound = compressBound(bytes.size());
    for (auto _ : state) {
        auto* packed = static_cast<Bytef*>(std::malloc(bound));
        uLongf packedSize = bound;
        bool ok = compress2(packed, &packedSize, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION) == Z_OK;
        auto* out = static_cast<Bytef*>(std::malloc(bytes.size()));
        uLongf outSize = bytes.size();
        ok = ok && uncompress(out, &outSize, packed, packedSize) == Z_OK;
        benchmark::DoNotOptimize(out);
        std::free(out);
        std::free(packed);
        if (!ok) {
            state.SkipWithError("zlib round trip failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(ChunkRoundTrip_Ours)->Arg(64 << 10);
BENCHMARK(ChunkRoundTrip_Reference)->Arg(64 << 10);

}  // namespace
