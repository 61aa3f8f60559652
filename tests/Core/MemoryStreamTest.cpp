// Memory reader, memory write buffer, byte buffer and the typed stream helpers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace memorystreamtest {
namespace {

using test::takeEntries;
using test::takeMessage;
using test::units;

// Checks the memory streams, the byte buffer and the typed values and strings that travel over
// them. Most round trips write into a CMemoryWriteBuffer, take its contents with bytesOf and feed
// them to a CMemoryReader. Taking the contents empties the buffer, so checks of its size, position
// or checksum have to come before bytesOf. Strings travel as a 32-bit little-endian byte count
// followed by UTF-8, and withCount builds that form by hand, if need be with a count that does not
// match the body.
std::vector<uint8_t> bytesOf(CMemoryWriteBuffer& buffer) {
    CByteBuffer out;
    buffer.getData(out, true);
    return std::vector<uint8_t>(out.getData(), out.getData() + out.getLength());
}

uint64_t positionOf(CPosInputStream& s) {
    uint64_t p = 0;
    EXPECT_EQ(s.getPosition(p), nullptr);
    return p;
}

TEST(StreamTypedValues, Int32AndDoubleAreLittleEndian) {
    CMemoryWriteBuffer w;
    ASSERT_EQ(w.writeInt32(0x12345678), nullptr);
    ASSERT_EQ(w.writeInt32(-2), nullptr);
    ASSERT_EQ(w.writeDouble(1.0), nullptr);
    // The lowest byte comes first: -2 is FE FF FF FF, and 1.0, whose bits are 0x3FF0000000000000,
    // ends in F0 3F.
    const std::vector<uint8_t> expected = {0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(bytesOf(w), expected);
}

TEST(StreamTypedValues, RoundTrip) {
    const int32_t ints[] = {0, 1, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                            0x00FF00FF};
    const double reals[] = {0.0, -0.0, 1.5, -1e300, std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(), std::nan("")};
    CMemoryWriteBuffer w;
    for (int32_t v : ints) ASSERT_EQ(w.writeInt32(v), nullptr);
    for (double v : reals) ASSERT_EQ(w.writeDouble(v), nullptr);
    const std::vector<uint8_t> bytes = bytesOf(w);
    // Six 4-byte and seven 8-byte values give 80 bytes, so nothing is added between them.
    ASSERT_EQ(bytes.size(), sizeof ints + sizeof reals);

    CMemoryReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
    for (int32_t v : ints) {
        int32_t got = 0;
        ASSERT_EQ(r.readInt32(got), nullptr);
        EXPECT_EQ(got, v);
    }
    for (double v : reals) {
        double got = 0;
        ASSERT_EQ(r.readDouble(got), nullptr);
        // Compares bits because == would reject NaN against itself and accept 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    }
    int32_t extra = 0;
    EXPECT_NE(takeMessage(r.readInt32(extra)), "");
}

TEST(MemoryReader, TruncatedTypedReadsFailAndKeepPosition) {
    // One byte short of a double but enough for an int32, so the same input shows both a refused
    // and a successful read.
    const uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    CMemoryReader r(bytes, 7);
    double d = 0;
    std::vector<std::string> entries = takeEntries(r.readDouble(d));
    ASSERT_EQ(entries.size(), 3u);  // message, reader location, typed helper location
    EXPECT_EQ(entries[0], "Premature end of memory resource while reading (pos 0, count 8, size 7).");
    EXPECT_NE(entries[1].find("Sources/Core/CMemoryReader"), std::string::npos);
    // A memory read takes everything or nothing, unlike the file reader, which consumes the bytes
    // it could deliver.
    EXPECT_EQ(positionOf(r), 0u);
    int32_t i = 0;
    ASSERT_EQ(r.readInt32(i), nullptr);
    EXPECT_EQ(i, 0x04030201);
    EXPECT_NE(takeMessage(r.readInt32(i)), "");
    EXPECT_EQ(positionOf(r), 4u);
}

// Counts that would pass a naive "position + count <= size" check in 32 bits.
TEST(MemoryReader, BoundsRejectNegativeAndOverflowingCounts) {
    uint8_t bytes[16] = {};
    struct Case {
        int32_t start;
        int32_t count;
    };
    // For start 10 and count 2147483642 the sum 2147483652 wraps to -2147483644 in 32 bits, which
    // looks smaller than 16. With count -1 the sum is 9, also within the size, so negative counts
    // need a check of their own.
    const Case cases[] = {
        {0, 17}, {10, 7}, {10, -1}, {10, -10}, {0, std::numeric_limits<int32_t>::min()},
        {10, std::numeric_limits<int32_t>::max() - 5}, {16, 1}, {1, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        CMemoryReader r(bytes, 16);
        ASSERT_EQ(r.setPosition(static_cast<uint64_t>(c.start)), nullptr);
        const std::string tail = "(pos " + std::to_string(c.start) + ", count " + std::to_string(c.count) +
                                 ", size 16).";
        EXPECT_EQ(takeMessage(r.read(bytes, c.count)), "Premature end of memory resource while reading " + tail);
        // Here consume refuses to go backwards, while CFileReader accepts a negative step that
        // stays within the file.
        EXPECT_EQ(takeMessage(r.consume(c.count)), "Premature end of memory resource while consuming " + tail);
        EXPECT_EQ(positionOf(r), static_cast<uint64_t>(c.start));
    }
}

TEST(MemoryReader, ReadsConsumesAndPositions) {
    const uint8_t bytes[5] = {10, 20, 30, 40, 50};
    CMemoryReader r(bytes, 5);
    // The reader points into the caller's array and does not copy it, so the array must outlive
    // the reader.
    EXPECT_EQ(r.getData(), bytes);
    ASSERT_EQ(r.consume(2), nullptr);
    EXPECT_EQ(r.getData(), bytes + 2);
    uint8_t out[8] = {};
    ASSERT_EQ(r.read(out, 0), nullptr);
    int32_t count = 8;
    ASSERT_EQ(r.readStreamed(out, count), nullptr);
    // Eight bytes were asked for and 5 - 2 = 3 were left.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[2], 50);
    // With nothing left to read the pointer is null, not one past the end.
    EXPECT_EQ(r.getData(), nullptr);
    count = 4;
    ASSERT_EQ(r.readStreamed(out, count), nullptr);
    EXPECT_EQ(count, 0);
    // A negative count is turned into 0 without an error, in contrast to read and consume.
    count = -3;
    ASSERT_EQ(r.readStreamed(out, count), nullptr);
    EXPECT_EQ(count, 0);

    uint64_t size = 0;
    ASSERT_EQ(r.getSize(size), nullptr);
    EXPECT_EQ(size, 5u);
    // The end itself is a valid position; the first one refused is size + 1.
    EXPECT_EQ(r.setPosition(5), nullptr);
    EXPECT_EQ(takeMessage(r.setPosition(6)), "Positioning beyond memory resource end (newpos 6, size 5).");
    // The low 32 bits of this position are zero, so a narrowed value would wrongly succeed and go
    // to the start.
    EXPECT_EQ(takeMessage(r.setPosition(1ull << 32)),
              "Positioning beyond memory resource end (newpos 4294967296, size 5).");
    EXPECT_EQ(positionOf(r), 5u);
}

// --- stream strings ------------------------------------------------------------------------

QEL_STDLIB_FALSE_POSITIVES_BEGIN
std::vector<uint8_t> withCount(std::vector<uint8_t> body, uint32_t count) {
    // The count is written as given, lowest byte first, whatever the size of the body, so tests
    // can announce too many or too few bytes.
    std::vector<uint8_t> out = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
QEL_STDLIB_FALSE_POSITIVES_END

std::vector<uint8_t> withCount(std::vector<uint8_t> body) {
    // Taken before the call because the evaluation order of arguments is unspecified: the move
    // could empty body before its size was read.
    const uint32_t n = static_cast<uint32_t>(body.size());
    return withCount(std::move(body), n);
}

TEST(StreamString, DecodesUtf8) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        std::vector<uint16_t> expected;
        bool wide;
    };
    // Text stays narrow while its codes fit in 8 bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9, but E2
    // 82 AC gives 0x20AC and widens what was already decoded. F0 9F 98 80 is 0x1F600, cut to
    // 0xF600. C0 80 decodes to zero and therefore ends the text just as a plain 00 does.
    const Case cases[] = {
        {"empty", {}, {}, false},
        {"two-byte stays narrow", {0xC3, 0xA9}, {0xE9}, false},
        {"three-byte turns wide", {0xE2, 0x82, 0xAC}, {0x20AC}, true},
        {"wide after narrow", {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, {0x61, 0xE9, 0x20AC}, true},
        {"four-byte keeps low 16 bits", {0xF0, 0x9F, 0x98, 0x80}, {0xF600}, true},
        {"cut sequence ends the text", {0x61, 0xE2, 0x82}, {0x61}, false},
        {"zero ends the text", {0x61, 0x00, 0x62}, {0x61}, false},
        {"overlong zero ends the text", {0x61, 0xC0, 0x80, 0x62}, {0x61}, false},
        {"stray bytes skipped", {0x80, 0x61, 0xFF, 0xBF, 0x62}, {0x61, 0x62}, false},
        {"plain ascii", {0x61, 0x20, 0x7F}, {0x61, 0x20, 0x7F}, false},
        {"zero first", {0x00, 0x61}, {}, false},
        {"ascii then a two-byte", {0x61, 0x62, 0xC3, 0xA9}, {0x61, 0x62, 0xE9}, false},
        {"ascii past the inline buffer",
         std::vector<uint8_t>(40, 0x7A), std::vector<uint16_t>(40, 0x7A), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = withCount(c.body);
        CMemoryReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Non-empty beforehand, to show that reading replaces the old text and also resets it for
        // an empty string.
        CString out("stale text that must go");
        ASSERT_EQ(r.readString(out), nullptr);
        EXPECT_EQ(units(out), c.expected);
        EXPECT_EQ(out.isWide(), c.wide);
        // For 61 00 62 the text stops after one character, yet the position must reach 4 + 3 = 7,
        // or the next value in the stream would be read from the wrong place.
        EXPECT_EQ(positionOf(r), bytes.size());  // every byte of the body is consumed
    }
}

TEST(StreamString, LengthLimitAndNegativeCounts) {
    // 61440 bytes is the longest body accepted; 61441 below is the first count refused.
    const std::vector<uint8_t> longest = withCount(std::vector<uint8_t>(61440, 'a'));
    CMemoryReader ok(longest.data(), static_cast<int32_t>(longest.size()));
    CString out;
    ASSERT_EQ(ok.readString(out), nullptr);
    EXPECT_EQ(out.length(), 61440);

    // A count with the top bit set is a huge unsigned count: an error, not an empty text.
    const uint32_t refused[] = {61441, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t count : refused) {
        // The body really holds 61441 bytes, so the smallest refused count fails on the limit and
        // not on missing data.
        const std::vector<uint8_t> bytes = withCount(std::vector<uint8_t>(61441, 'a'), count);
        CMemoryReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
        CString text("x");
        EXPECT_EQ(takeMessage(r.readString(text)),
                  "String length " + std::to_string(count) + " too long in readString().");
        // The target is emptied on failure too, so no earlier text survives a refused read.
        EXPECT_TRUE(text.isEmpty());
    }
}

TEST(StreamString, TruncatedInputFails) {
    const std::vector<std::vector<uint8_t>> inputs = {
        {},                                 // no count
        {5, 0},                             // half a count
        withCount({'a', 'b'}, 3),           // short body, inline buffer
        withCount(std::vector<uint8_t>(40, 'a'), 100),  // short body, pooled buffer
    };
    for (const std::vector<uint8_t>& bytes : inputs) {
        CMemoryReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
        CString out("x");
        const std::vector<std::string> entries = takeEntries(r.readString(out));
        // The first two inputs fail in the count and the others in the body, so the number of
        // locations added on the way may differ; only a minimum is required.
        ASSERT_GE(entries.size(), 3u);
        // rfind with position 0 tests for a prefix, since the numbers after it differ between
        // inputs.
        EXPECT_EQ(entries[0].rfind("Premature end of memory resource while reading", 0), 0u) << entries[0];
        EXPECT_TRUE(out.isEmpty());
    }
}

CString wideText(const std::vector<uint16_t>& unitsIn) {
    CString s;
    // Widening comes first because the text is filled through wideData as 16-bit units.
    s.widen();
    s.setLength(static_cast<int32_t>(unitsIn.size()), false);
    for (size_t i = 0; i < unitsIn.size(); ++i) s.wideData()[i] = unitsIn[i];
    return s;
}

TEST(StreamString, EncodesUtf8) {
    struct Case {
        const char* what;
        CString text;
        std::vector<uint8_t> body;
    };
    // The wide case sits on the length limits: 0x7FF is the last two-byte code (DF BF) and 0x800
    // the first three-byte one (E0 A0 80). Surrogates are dropped one by one, even as halves of a
    // pair, unlike in file names, where a pair becomes one character.
    const Case cases[] = {
        {"narrow latin-1", CString("\xE9"), {0xC3, 0xA9}},
        {"ascii", CString("ab"), {'a', 'b'}},
        {"empty", CString(), {}},
        {"wide", wideText({0x41, 0x7FF, 0x800, 0xFFFF}), {0x41, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
        {"surrogate halves dropped", wideText({0x61, 0xD800, 0xDFFF, 0x62}), {0x61, 0x62}},
        {"stops at a zero", wideText({0x61, 0, 0x62}), {0x61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryWriteBuffer w;
        ASSERT_EQ(w.writeString(c.text), nullptr);
        // The count covers the encoded bytes, not the characters held: 61 00 62 must be announced
        // as 1.
        EXPECT_EQ(bytesOf(w), withCount(c.body));
    }
}

TEST(StreamString, LongTextRoundTripsAcrossStagingFlushes) {
    std::vector<uint16_t> text;
    // Every third unit takes three bytes and the others, 0x41 to 0x108, one or two, so sequences
    // of mixed length meet the internal buffer's edges. Zeros and surrogates are absent, as they
    // would not survive the round trip.
    for (int i = 0; i < 3000; ++i) text.push_back(static_cast<uint16_t>(i % 3 == 0 ? 0x20AC : 0x41 + i % 200));
    const CString original = wideText(text);
    CMemoryWriteBuffer w;
    ASSERT_EQ(w.writeString(original), nullptr);
    const std::vector<uint8_t> bytes = bytesOf(w);
    CMemoryReader r(bytes.data(), static_cast<int32_t>(bytes.size()));
    CString back;
    ASSERT_EQ(r.readString(back), nullptr);
    EXPECT_EQ(units(back), text);
}

// --- memory write buffer -----------------------------------------------------------------

TEST(MemoryWriteBuffer, ChunkGrowth) {
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);

    CMemoryWriteBuffer big;
    ASSERT_EQ(big.write(data.data(), 5000), nullptr);
    EXPECT_EQ(big.chunkCount(), 1);
    // One write larger than the default chunk gets a single chunk of exactly its size, and the
    // size for later chunks doubles from 2048 to 4096.
    EXPECT_EQ(big.chunkCapacity(), 5000);
    EXPECT_EQ(big.chunkSize(), 4096);

    CMemoryWriteBuffer small;
    for (uint8_t b : data) ASSERT_EQ(small.write(&b, 1), nullptr);
    // Byte-sized writes never need more than a standard chunk: 5000 bytes take three of 2048, and
    // the chunk size does not grow.
    EXPECT_EQ(small.chunkCount(), 3);
    EXPECT_EQ(small.chunkCapacity(), 3 * 2048);
    EXPECT_EQ(small.chunkSize(), 2048);
    // 5000 more bytes need 3856 beyond the last chunk: exactly that, and the size doubles.
    ASSERT_EQ(small.write(data.data(), 5000), nullptr);
    // The third chunk had 6144 - 5000 = 1144 bytes free, which leaves 3856 to add: 6144 + 3856 =
    // 10000.
    EXPECT_EQ(small.chunkCount(), 4);
    EXPECT_EQ(small.chunkCapacity(), 10000);
    EXPECT_EQ(small.chunkSize(), 4096);

    // zlib's checksum starts from 1; the buffer's must match it however the bytes are split into
    // chunks.
    EXPECT_EQ(big.adler32(), ::adler32(1, data.data(), 5000));
    std::vector<uint8_t> twice = data;
    twice.insert(twice.end(), data.begin(), data.end());
    EXPECT_EQ(small.adler32(), ::adler32(1, twice.data(), 10000));
    EXPECT_EQ(bytesOf(big), data);
    EXPECT_EQ(bytesOf(small), twice);
}

TEST(MemoryWriteBuffer, OverwriteInPlaceAcrossChunks) {
    CMemoryWriteBuffer w;
    const std::vector<uint8_t> zeros(3000, 0);
    ASSERT_EQ(w.write(zeros.data(), 3000), nullptr);
    ASSERT_EQ(w.setPosition(2000), nullptr);
    const std::vector<uint8_t> ones(100, 1);
    ASSERT_EQ(w.write(ones.data(), 100), nullptr);  // crosses the 2048 boundary
    uint64_t pos = 0, size = 0;
    ASSERT_EQ(w.getPosition(pos), nullptr);
    ASSERT_EQ(w.getSize(size), nullptr);
    // Overwriting moves the position to 2100 but leaves the size at 3000, so the tail must stay in
    // the output.
    EXPECT_EQ(pos, 2100u);
    EXPECT_EQ(size, 3000u);
    std::vector<uint8_t> expected = zeros;
    std::fill(expected.begin() + 2000, expected.begin() + 2100, 1);
    EXPECT_EQ(bytesOf(w), expected);
}

// A position set beyond the end leaves a gap of zeros, also over chunks kept for reuse.
TEST(MemoryWriteBuffer, GapBeyondTheEndReadsAsZeros) {
    CMemoryWriteBuffer w;
    const std::vector<uint8_t> ff(3000, 0xFF);
    // Two writes are needed to get two chunks: 2000 bytes leave 48 free in the first, and the next
    // 1000 spill over. A single write of 3000 would get one chunk of its own.
    ASSERT_EQ(w.write(ff.data(), 2000), nullptr);
    ASSERT_EQ(w.write(ff.data(), 1000), nullptr);
    CByteBuffer first;
    w.getData(first, true);  // spread over two chunks: copied, chunks kept with their bytes
    ASSERT_EQ(first.getLength(), 3000);
    EXPECT_EQ(w.size(), 0);
    EXPECT_EQ(w.chunkCount(), 2);

    // The size is 0 now but the kept chunks still hold 0xFF, so the buffer has to clear offsets 0
    // to 2499 or old bytes would show up in the gap.
    ASSERT_EQ(w.setPosition(2500), nullptr);
    const uint8_t seven = 7;
    ASSERT_EQ(w.write(&seven, 1), nullptr);
    std::vector<uint8_t> expected(2501, 0);
    expected[2500] = 7;
    EXPECT_EQ(bytesOf(w), expected);
}

TEST(MemoryWriteBuffer, LimitsAreErrors) {
    CMemoryWriteBuffer w;
    const uint8_t b = 1;
    EXPECT_EQ(takeMessage(w.write(&b, -1)), "Memory buffer limit exceeded (pos 0, count -1).");
    // Setting a position reserves no memory, so even the largest int32 value is accepted; only
    // writing there fails.
    ASSERT_EQ(w.setPosition(std::numeric_limits<int32_t>::max()), nullptr);
    EXPECT_EQ(takeMessage(w.write(&b, 1)), "Memory buffer limit exceeded (pos 2147483647, count 1).");
    EXPECT_NE(takeMessage(w.setPosition(1ull << 31)), "");
    EXPECT_EQ(w.size(), 0);
    // Neither the refused writes nor the far position may leave a chunk behind.
    EXPECT_EQ(w.chunkCount(), 0);
}

// Collects what it is given and refuses the one write whose zero-based number equals failAt; the
// default -1 matches none. Refused calls are counted too, so a later write would be accepted
// again.
class FailingStream : public COutputStream {
public:
    CError* write(const void* source, int32_t count) override {
        // The leading @qelstr word does not appear in the finished message: a count of 2048 reads
        // "Refused 2048."
        if (writes++ == failAt) return QEL_ERROR("@qelstr_Test_write_Fail Refused %1.", count);
        written.insert(written.end(), static_cast<const uint8_t*>(source),
                       static_cast<const uint8_t*>(source) + count);
        return nullptr;
    }
    int failAt = -1;
    int writes = 0;
    std::vector<uint8_t> written;
};

TEST(MemoryWriteBuffer, WriteToCopiesInOrderAndPassesErrorsOn) {
    CMemoryWriteBuffer w;
    std::vector<uint8_t> data(4500);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // Single bytes keep the chunks at 2048, so 4500 bytes end with a last chunk holding 404.
    for (uint8_t v : data) ASSERT_EQ(w.write(&v, 1), nullptr);

    FailingStream all;
    ASSERT_EQ(w.writeTo(all), nullptr);
    EXPECT_EQ(all.written, data);
    EXPECT_EQ(all.writes, 3);  // 2048, 2048, then the partial last chunk

    FailingStream refusing;
    // Refuses the second chunk, after the first has already been delivered. The earlier writeTo
    // left the buffer's contents in place, so the same data can be sent again.
    refusing.failAt = 1;
    const std::vector<std::string> entries = takeEntries(w.writeTo(refusing));
    // The message, the place in the refusing stream, and the place where writeTo passed the error
    // on.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Refused 2048.");
    EXPECT_NE(entries[2].find("Sources/Core/CMemoryWriteBuffer"), std::string::npos);
}

TEST(MemoryWriteBuffer, GetDataHandsOverOrCopies) {
    CByteBuffer out;
    // 47 counts the terminating zero. It exceeds the 32 bytes stored inline, so out begins with a
    // pooled block that getData has to replace.
    out.assign("previous contents longer than thirty-two bytes", 47);

    CMemoryWriteBuffer empty;
    empty.getData(out, false);
    EXPECT_EQ(out.getLength(), 0);

    // 32 is the last size that fits inline in a CByteBuffer, 33 the first that does not, and 2048
    // fills a standard chunk.
    for (int32_t n : {1, 32, 33, 2048}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
        CMemoryWriteBuffer w;
        ASSERT_EQ(w.write(data.data(), n), nullptr);
        w.getData(out, false);
        ASSERT_EQ(out.getLength(), n);
        EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + n), data);
        // The single chunk's block moved into out: the buffer holds nothing any more.
        EXPECT_EQ(w.chunkCount(), 0);
        EXPECT_EQ(w.size(), 0);
    }
}

TEST(ByteBuffer, InlineAndPooledStorage) {
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    CByteBuffer a;
    a.assign(data.data(), 32);
    const uint8_t* inlineStorage = a.getData();
    a.assign(data.data(), 33);
    // Growing past 32 bytes moves the data, so a pointer from getData must be fetched again after
    // an assign.
    EXPECT_NE(a.getData(), inlineStorage);
    EXPECT_EQ(std::memcmp(a.getData(), data.data(), 33), 0);

    CByteBuffer b(std::move(a));
    EXPECT_EQ(a.getLength(), 0);
    EXPECT_EQ(b.getLength(), 33);
    EXPECT_EQ(std::memcmp(b.getData(), data.data(), 33), 0);
    a.assign(data.data(), 5);
    // Five bytes live inside a itself, so this move has to copy them, whereas the 33-byte one
    // above could hand over its block.
    b = std::move(a);
    EXPECT_EQ(b.getLength(), 5);
    EXPECT_EQ(std::memcmp(b.getData(), data.data(), 5), 0);
    // A negative size counts as zero: the buffer becomes empty and still returns its storage.
    EXPECT_EQ(b.allocate(-4), b.getData());
    EXPECT_TRUE(b.isEmpty());
}

}  // namespace
}  // namespace memorystreamtest
}  // namespace qel
