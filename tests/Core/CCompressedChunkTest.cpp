// Tests of the compressed chunk and the zip stream adapters it is built on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CInputZipStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/COutputZipStream.h"
#include "Sources/Core/ZipBlockCache.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel {
namespace ccompressedchunktest {
namespace {

using Bytes = std::vector<uint8_t>;
using test::takeEntries;
using test::takeMessage;

constexpr uint32_t kAprs = chunkId("aprs");
constexpr uint32_t kAbnk = chunkId("abnk");

// Text-like bytes: words from a small vocabulary with random numbers, so deflate has work
// to do without the data being trivial.
Bytes semiCompressible(size_t size, uint32_t seed) {
    static const char* const words[] = {"gain ", "freq ", "band ", "drive ", "mix ", "q "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[rng() % 6];
        out.insert(out.end(), w, w + std::strlen(w));
        out.push_back(static_cast<uint8_t>('0' + rng() % 10));
    }
    out.resize(size);
    return out;
}

Bytes randomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) {
        b = static_cast<uint8_t>(rng());
    }
    return out;
}

Bytes writeChunk(const Bytes& payload, uint32_t id) {
    CByteBuffer data;
    data.assign(payload.data(), static_cast<int32_t>(payload.size()));
    CMemoryWriteBuffer sink;
    EXPECT_EQ(takeMessage(writeCompressedData(sink, data, id)), "");
    CByteBuffer all;
    sink.getData(all, false);
    return Bytes(all.getData(), all.getData() + all.getLength());
}

// Reads a chunk from bytes; out starts with a 40-byte marker so that "untouched" shows.
struct ReadResult {
    std::string message;
    Bytes out;
};

ReadResult readChunk(const Bytes& chunk, uint32_t id) {
    CByteBuffer out;
    out.assign(std::string(40, 'M').data(), 40);
    CMemoryReader reader(chunk.data(), static_cast<int32_t>(chunk.size()));
    ReadResult r;
    r.message = takeMessage(readCompressedData(reader, out, id));
    r.out.assign(out.getData(), out.getData() + out.getLength());
    return r;
}

const Bytes kMarker(40, 'M');

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void putLe32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// A chunk assembled by hand: the head for length (with a correct check) and any zlib bytes.
Bytes handChunk(uint32_t id, uint32_t length, const Bytes& zlibBytes) {
    Bytes out;
    putLe32(out, id);
    putLe32(out, length);
    putLe32(out, static_cast<uint32_t>(adler32(1, out.data() + 4, 4)));
    out.insert(out.end(), zlibBytes.begin(), zlibBytes.end());
    return out;
}

Bytes zlibCompress(const Bytes& payload) {
    uLongf size = compressBound(payload.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, payload.data(), payload.size(), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(size);
    return out;
}

// --- round trip and layout -------------------------------------------------------------------

TEST(CCompressedChunk, RoundTripAcrossSizes) {
    // Around the inline limit of the payload buffer and the 32768-byte zip blocks; random
    // data makes the compressed stream span several blocks.
    for (size_t size : {0u, 1u, 32u, 33u, 32767u, 32768u, 32769u, 100000u}) {
        for (bool random : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (random ? " random" : " text"));
            const Bytes payload = random ? randomBytes(size, 7) : semiCompressible(size, 7);
            const ReadResult r = readChunk(writeChunk(payload, kAprs), kAprs);
            EXPECT_EQ(r.message, "");
            EXPECT_EQ(r.out, payload);
        }
    }
}

TEST(CCompressedChunk, HeadBytesAndOneCompleteZlibStream) {
    const Bytes payload = semiCompressible(1000, 3);
    const Bytes chunk = writeChunk(payload, chunkId("abnk"));
    ASSERT_GT(chunk.size(), 14u);

    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "abnk");
    EXPECT_EQ(le32(&chunk[0]), 1802396257u);
    EXPECT_EQ(le32(&chunk[4]), 1000u);
    EXPECT_EQ(le32(&chunk[8]), static_cast<uint32_t>(adler32(1, &chunk[4], 4)));
    EXPECT_EQ(chunk[12], 0x78);
    EXPECT_EQ(chunk[13], 0x9C);

    // The rest is exactly one zlib stream that inflates to the payload: nothing follows it.
    Bytes inflated(payload.size() + 16);
    z_stream zs{};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    zs.next_in = const_cast<Bytef*>(chunk.data() + 12);
    zs.avail_in = static_cast<uInt>(chunk.size() - 12);
    zs.next_out = inflated.data();
    zs.avail_out = static_cast<uInt>(inflated.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(zs.avail_in, 0u);
    inflated.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(inflated, payload);
}

TEST(CCompressedChunk, EmptyPayloadEmptiesOut) {
    const Bytes chunk = writeChunk({}, chunkId("dstr"));
    EXPECT_EQ(le32(&chunk[4]), 0u);
    const ReadResult r = readChunk(chunk, chunkId("dstr"));
    EXPECT_EQ(r.message, "");
    EXPECT_TRUE(r.out.empty());
}

// --- head errors: out stays untouched ---------------------------------------------------------

TEST(CCompressedChunk, WrongIdNamesBothIdsInDecimal) {
    const ReadResult r = readChunk(writeChunk(semiCompressible(100, 1), kAbnk), kAprs);
    EXPECT_EQ(r.message,
              "Invalid ID encountered when reading compressed data (expected 1936879713, read "
              "1802396257).");
    EXPECT_EQ(r.out, kMarker);
}

TEST(CCompressedChunk, ChangedLengthByteFailsTheHeadCheck) {
    Bytes chunk = writeChunk(semiCompressible(100, 1), kAprs);
    chunk[4] = 101;
    const uint32_t stored = le32(&chunk[8]);
    const uint32_t computed = static_cast<uint32_t>(adler32(1, &chunk[4], 4));
    const ReadResult r = readChunk(chunk, kAprs);
    EXPECT_EQ(r.message, "Invalid CRC encountered when reading compressed data (expected " +
                             std::to_string(stored) + ", read " + std::to_string(computed) + ").");
    EXPECT_EQ(r.out, kMarker);
}

TEST(CCompressedChunk, RejectsHugeOrNegativeLengthBeforeSizingOut) {
    const Bytes stream = zlibCompress(semiCompressible(100, 1));
    for (uint32_t length : {kMaxCompressedDataLength + 1, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        const ReadResult r = readChunk(handChunk(kAprs, length, stream), kAprs);
        EXPECT_EQ(r.message, "Invalid length encountered when reading compressed data (" +
                                 std::to_string(length) + ", limit 268435456).");
        EXPECT_EQ(r.out, kMarker);
    }
}

TEST(CCompressedChunk, TruncatedHeadFailsWithoutTouchingOut) {
    const Bytes chunk = writeChunk(semiCompressible(100, 1), kAprs);
    for (size_t keep : {0u, 3u, 4u, 8u, 11u}) {
        SCOPED_TRACE(keep);
        const ReadResult r = readChunk(Bytes(chunk.begin(), chunk.begin() + keep), kAprs);
        EXPECT_NE(r.message, "");
        EXPECT_EQ(r.out, kMarker);
    }
}

// --- zlib stream errors ----------------------------------------------------------------------

TEST(CCompressedChunk, SourceEndingInsideTheStreamIsPrematureEnd) {
    // Random data spans several input blocks; cuts fall right after the head, inside the
    // deflate data, across a block boundary and inside the Adler-32 trailer.
    const Bytes chunk = writeChunk(randomBytes(50000, 5), kAprs);
    for (size_t cut : {chunk.size() - 12, chunk.size() - 13, chunk.size() - 32768,
                       chunk.size() / 2, size_t{1}, size_t{2}, size_t{4}}) {
        SCOPED_TRACE(cut);
        const ReadResult r = readChunk(Bytes(chunk.begin(), chunk.end() - static_cast<long>(cut)), kAprs);
        EXPECT_EQ(r.message, "Premature end of file.");
    }
}

TEST(CCompressedChunk, StreamShorterThanTheLengthFails) {
    // A complete zlib stream of 50 bytes under a head that promises 100: the read must stop
    // with an error, not call inflate forever.
    // Bytes after the stream's end give inflate input it can never use.
    const Bytes stream = zlibCompress(semiCompressible(50, 2));
    Bytes followed = stream;
    followed.insert(followed.end(), 8, 0xEE);
    for (const Bytes* zlibBytes : {&stream, static_cast<const Bytes*>(&followed)}) {
        const ReadResult r = readChunk(handChunk(kAprs, 100, *zlibBytes), kAprs);
        EXPECT_EQ(r.message, "Compressed data ended early (50 of 100 bytes).");
    }
}

TEST(CCompressedChunk, StreamLongerThanTheLengthIsReadToTheLength) {
    // Around the inline limit and the first payload room, which grows as data arrive.
    for (size_t length : {5u, 32u, 100u, 65536u, 70000u}) {
        for (size_t extra : {1u, 1000u, 200000u}) {
            SCOPED_TRACE(testing::Message() << length << " + " << extra);
            const Bytes payload = semiCompressible(length + extra, 2);
            const ReadResult r =
                readChunk(handChunk(kAprs, static_cast<uint32_t>(length), zlibCompress(payload)),
                          kAprs);
            EXPECT_EQ(r.message, "");
            EXPECT_EQ(r.out, Bytes(payload.begin(), payload.begin() + static_cast<long>(length)));
        }
    }
    // The rest is still inflated for the trailer check, up to the reader's limit.
    const Bytes chunk = handChunk(kAprs, 100, zlibCompress(semiCompressible(100 + 2000, 2)));
    CByteBuffer out;
    CMemoryReader reader(chunk.data(), static_cast<int32_t>(chunk.size()));
    EXPECT_EQ(takeMessage(readCompressedData(reader, out, kAprs, 1000)),
              "Compressed data longer than expected.");
    Bytes damaged = handChunk(kAprs, 100, zlibCompress(semiCompressible(100 + 2000, 2)));
    damaged.back() ^= 0x5A;
    EXPECT_EQ(readChunk(damaged, kAprs).message, "zlib inflate error -3 (incorrect data check).");
}

TEST(CCompressedChunk, EmptyHeadReadsNothingPastIt) {
    // Nothing, garbage, or a whole stream after a head of length 0: an empty payload each time.
    const Bytes stream = zlibCompress(semiCompressible(100, 1));
    for (const Bytes& rest : {Bytes{}, Bytes(5, 0xEE), stream}) {
        const ReadResult r = readChunk(handChunk(kAprs, 0, rest), kAprs);
        EXPECT_EQ(r.message, "");
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CCompressedChunk, MemoryFollowsTheDataNotTheDeclaredLength) {
    // A 20-byte chunk that promises 256 MiB: the read fails after a small first room.
    // The message names the room asked for: the first 64 KiB, not the declared length.
    const Bytes tiny =
        handChunk(kAprs, kMaxCompressedDataLength, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    ASSERT_EQ(tiny.size(), 20u);
    const ReadResult r = readChunk(tiny, kAprs);
    EXPECT_EQ(r.message, "Compressed data ended early (0 of 65536 bytes).");
    EXPECT_TRUE(r.out.empty());
}

TEST(CCompressedChunk, CorruptStreamFailsWithZlibCodeAndText) {
    const Bytes payload = semiCompressible(5000, 9);
    const Bytes good = writeChunk(payload, kAprs);
    struct Case {
        const char* what;
        size_t offset;  // from the start of the zlib stream; SIZE_MAX: the last byte
        const char* message;
    };
    const Case cases[] = {
        {"header check", 1, "zlib inflate error -3 (incorrect header check)."},
        {"payload trailer", SIZE_MAX, "zlib inflate error -3 (incorrect data check)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes chunk = good;
        chunk[c.offset == SIZE_MAX ? chunk.size() - 1 : 12 + c.offset] ^= 0x5A;
        EXPECT_EQ(readChunk(chunk, kAprs).message, c.message);
    }
    // Damage inside the deflate data may be caught as bad codes, as a wrong trailer, or as a
    // stream of the wrong length; it is never a success.
    for (size_t at = 14; at < good.size() - 4; at += 97) {
        Bytes chunk = good;
        chunk[at] ^= 0xFF;
        EXPECT_NE(readChunk(chunk, kAprs).message, "") << "at " << at;
    }
}

// What follows a chunk in memory starts at the chunk's own length, whatever follows and
// whatever the payload's size against the reader's 32 KiB blocks; a head of length 0 still
// has its (empty) zlib stream measured.
TEST(CCompressedChunk, ChunkInMemoryReportsItsOwnLength) {
    for (size_t length : {0u, 1u, 100u, 5000u, 200000u}) {
        const Bytes payload = semiCompressible(length, 4);
        const Bytes chunk = writeChunk(payload, kAbnk);
        for (const Bytes& rest : {Bytes{}, Bytes(3, 0), randomBytes(70000, 5), chunk}) {
            SCOPED_TRACE(testing::Message() << length << " + " << rest.size());
            Bytes bytes = chunk;
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            CByteBuffer out;
            int32_t chunkSize = -1;
            EXPECT_EQ(takeMessage(readCompressedDataAt(bytes.data(), static_cast<int32_t>(bytes.size()), out,
                                                       kAbnk, chunkSize)),
                      "");
            EXPECT_EQ(chunkSize, static_cast<int32_t>(chunk.size()));
            EXPECT_EQ(Bytes(out.getData(), out.getData() + out.getLength()), payload);
        }
    }
    // A chunk cut inside its zlib stream, or a head of length 0 without its stream, fails.
    const Bytes chunk = writeChunk(semiCompressible(100, 4), kAbnk);
    for (const Bytes& bytes : {Bytes(chunk.begin(), chunk.end() - 1), handChunk(kAbnk, 0, {})}) {
        CByteBuffer out;
        int32_t chunkSize = -1;
        EXPECT_NE(takeMessage(readCompressedDataAt(bytes.data(), static_cast<int32_t>(bytes.size()), out, kAbnk,
                                                   chunkSize)),
                  "");
        EXPECT_EQ(chunkSize, 0);
    }
}

// --- the adapters on their own ---------------------------------------------------------------

TEST(CZipStreams, UnopenedAdaptersRefuseWork) {
    uint8_t byte = 0;
    CInputZipStream in;
    EXPECT_EQ(takeMessage(in.read(&byte, 1)), "Input stream not specified.");
    EXPECT_EQ(takeMessage(in.readEnd()), "Input stream not specified.");
    EXPECT_EQ(takeMessage(in.close()), "");
    COutputZipStream out;
    EXPECT_EQ(takeMessage(out.write(&byte, 1)), "Output stream not specified.");
    EXPECT_EQ(takeMessage(out.close()), "");
}

TEST(CZipStreams, ConsumeAlwaysFails) {
    const Bytes stream = zlibCompress(semiCompressible(100, 4));
    CMemoryReader reader(stream.data(), static_cast<int32_t>(stream.size()));
    CInputZipStream in;
    ASSERT_EQ(takeMessage(in.open(&reader)), "");
    EXPECT_EQ(takeMessage(in.consume(0)), "Consuming is not supported in zip streams.");
    EXPECT_EQ(takeMessage(in.consume(10)), "Consuming is not supported in zip streams.");
    EXPECT_EQ(in.getData(), nullptr);
}

TEST(CZipStreams, ReadsInPiecesAndReopensOnAnotherSource) {
    const Bytes first = semiCompressible(70000, 1);
    const Bytes second = randomBytes(3000, 2);
    const Bytes a = zlibCompress(first);
    const Bytes b = zlibCompress(second);
    CMemoryReader ra(a.data(), static_cast<int32_t>(a.size()));
    CMemoryReader rb(b.data(), static_cast<int32_t>(b.size()));

    CInputZipStream in;
    ASSERT_EQ(takeMessage(in.open(&ra)), "");
    Bytes got(first.size());
    size_t done = 0;
    for (size_t piece : {1u, 999u, 40000u}) {
        ASSERT_EQ(takeMessage(in.read(got.data() + done, static_cast<int32_t>(piece))), "");
        done += piece;
    }
    // Reopening drops the rest of the first stream.
    ASSERT_EQ(takeMessage(in.open(&rb)), "");
    Bytes got2(second.size());
    ASSERT_EQ(takeMessage(in.read(got2.data(), static_cast<int32_t>(got2.size()))), "");
    EXPECT_EQ(takeMessage(in.readEnd()), "");
    EXPECT_EQ(takeMessage(in.close()), "");
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(done), first.begin()));
    EXPECT_EQ(got2, second);
}

// An output stream that accepts a fixed number of bytes and then fails.
class CLimitedOutput : public COutputStream {
public:
    explicit CLimitedOutput(size_t budget) : budget_(budget) {}
    CError* write(const void* source, int32_t count) override {
        if (static_cast<size_t>(count) > budget_) {
            return QEL_ERROR("Disk full.");
        }
        budget_ -= static_cast<size_t>(count);
        const auto* p = static_cast<const uint8_t*>(source);
        written.insert(written.end(), p, p + count);
        return nullptr;
    }
    Bytes written;

private:
    size_t budget_;
};

TEST(CZipStreams, TargetFailuresArePassedOn) {
    // Random data: each 32768-byte block reaches the target during write(), the rest in close().
    const Bytes payload = randomBytes(100000, 3);
    CByteBuffer data;
    data.assign(payload.data(), static_cast<int32_t>(payload.size()));
    for (size_t budget : {0u, 4u, 8u, 12u, 20000u, 90000u, 99000u}) {
        SCOPED_TRACE(budget);
        CLimitedOutput target(budget);
        const std::vector<std::string> entries = takeEntries(writeCompressedData(target, data, kAprs));
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries[0], "Disk full.");
    }
    // Enough room: the chunk is complete and reads back.
    CLimitedOutput target(200000);
    ASSERT_EQ(takeMessage(writeCompressedData(target, data, kAprs)), "");
    EXPECT_EQ(readChunk(target.written, kAprs).out, payload);
}

// --- the zip block cache ----------------------------------------------------------------------

// Blocks given back are handed out again for the same size (so consecutive chunks reuse zlib's
// state instead of faulting in fresh pages), and the cache keeps at most its block and byte
// limits: the rest goes back to the allocator (a leak would show under the sanitizer build).
TEST(ZipBlockCache, ReusesBlocksOfTheSameSizeWithinItsLimits) {
    void* a = takeZipBlock(70000);
    giveZipBlock(a, 70000);
    EXPECT_EQ(takeZipBlock(70000), a);
    void* b = takeZipBlock(5000);
    giveZipBlock(b, 5000);
    void* c = takeZipBlock(5001);  // another size: a block of its own
    EXPECT_NE(c, b);
    giveZipBlock(c, 5001);
    giveZipBlock(a, 70000);
    // Over the byte limit and the block limit: the surplus is freed, not kept.
    std::vector<void*> many;
    for (int32_t i = 0; i < kZipCacheBlocks + 4; ++i) many.push_back(takeZipBlock(200000));
    for (void* block : many) giveZipBlock(block, 200000);
    giveZipBlock(nullptr, 10);
    // Two round trips one after the other read back the same (the second on cached blocks).
    const Bytes payload = semiCompressible(100000, 12);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(readChunk(writeChunk(payload, kAprs), kAprs).out, payload) << round;
    }
}

}  // namespace
}  // namespace ccompressedchunktest
}  // namespace qel
