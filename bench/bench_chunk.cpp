// Compressed chunk round trip against the same job done in raw zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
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

// The same job in raw zlib: deflate at the default level through a 32768-byte staging block
// appended to a growing byte vector, then inflate from it through a 32768-byte staging block
// into a fresh payload block. The blocks match the chunk adapters' I/O, so the pair measures
// the chunk layer itself (head, adapters, error plumbing, pooled memory).
constexpr size_t kStage = 32768;

bool referenceRoundTrip(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> packed;
    auto* stage = static_cast<Bytef*>(std::malloc(kStage));
    z_stream zs{};
    bool ok = deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK;
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(bytes.size());
    for (int rc = Z_OK; ok && rc != Z_STREAM_END;) {
        zs.next_out = stage;
        zs.avail_out = kStage;
        rc = deflate(&zs, Z_FINISH);
        ok = rc == Z_OK || rc == Z_STREAM_END;
        packed.insert(packed.end(), stage, stage + (kStage - zs.avail_out));
    }
    deflateEnd(&zs);
    std::free(stage);

    stage = static_cast<Bytef*>(std::malloc(kStage));
    auto* out = static_cast<Bytef*>(std::malloc(bytes.size()));
    zs = z_stream{};
    ok = ok && inflateInit(&zs) == Z_OK;
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(bytes.size());
    size_t taken = 0;
    for (int rc = Z_OK; ok && rc != Z_STREAM_END;) {
        if (zs.avail_in == 0) {
            const size_t n = std::min(kStage, packed.size() - taken);
            std::memcpy(stage, packed.data() + taken, n);
            taken += n;
            zs.next_in = stage;
            zs.avail_in = static_cast<uInt>(n);
        }
        rc = inflate(&zs, Z_SYNC_FLUSH);
        ok = rc == Z_OK || rc == Z_STREAM_END;
    }
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out);
    std::free(out);
    std::free(stage);
    return ok && zs.total_out == bytes.size();
}

void ChunkRoundTrip_Reference(benchmark::State& state) {
    const std::vector<uint8_t> bytes = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (!referenceRoundTrip(bytes)) {
            state.SkipWithError("zlib round trip failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(ChunkRoundTrip_Ours)->Arg(64 << 10);
BENCHMARK(ChunkRoundTrip_Reference)->Arg(64 << 10);

}  // namespace
