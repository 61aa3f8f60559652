// Stored spectra: bodies byte-exact, code decoding, refused versions and counts that claim
// more bytes than the body holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/UI/Graphs/CSpectrumData.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel {
namespace cspectrumdatatest {
namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF64(Bytes& b, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void putText(Bytes& b, const std::string& s) {
    putU32(b, static_cast<uint32_t>(s.size()));
    put(b, s.data(), s.size());
}

// A body written out by hand from the format table.
Bytes body(uint32_t version, int32_t count, const Bytes& codes, const std::string& group = "Main",
           const std::string& channels = "L,R") {
    Bytes b;
    putU32(b, version);
    putF64(b, 48000.0);
    putU32(b, 2048);
    putU32(b, 3);
    putF64(b, 0.25);
    putText(b, group);
    putText(b, channels);
    putU32(b, static_cast<uint32_t>(count));
    put(b, codes.data(), codes.size());
    return b;
}

// Reads through a stream that cannot tell its size (the data set then reads in pieces).
class PlainReader : public CInputStream {
public:
    explicit PlainReader(const Bytes& b) : inner(b.data(), static_cast<int32_t>(b.size())) {}
    CError* consume(int32_t count) override { return inner.consume(count); }
    CError* read(void* d, int32_t count) override { return inner.read(d, count); }
    CMemoryReader inner;
};

TEST(CSpectrumDataTest, BodiesReadAndWriteBackByteForByte) {
    struct Case {
        int32_t n;
        Bytes codes;
    } cases[] = {
        {0, {}},
        {1, {0xFF, 0x0F}},
        {3, {0x12, 0x34, 0x56, 0x78, 0x09}},
        {4, {0xFF, 0x0F, 0x00, 0x00, 0xF0, 0xFF}},
    };
    for (const Case& tc : cases) {
        ASSERT_EQ(CSpectrumData::packedLength(tc.n), static_cast<int64_t>(tc.codes.size()));
        const Bytes in = body(1, tc.n, tc.codes, "Grüppe", "L,R,C");
        CSpectrumData set;
        ASSERT_EQ(set.loadFromMemory(in.data(), static_cast<int32_t>(in.size())), nullptr);
        EXPECT_EQ(set.getId(), 0x63707361u);  // "aspc"
        EXPECT_EQ(set.sampleRate, 48000.0);
        EXPECT_EQ(set.blockSize, 2048);
        EXPECT_EQ(set.analysisType, 3);
        EXPECT_EQ(set.analysisTime, 0.25);
        EXPECT_EQ(test::toStd(set.channelNames), "L,R,C");
        EXPECT_EQ(set.valueCount, tc.n);
        CMemoryWriteBuffer out;
        ASSERT_EQ(set.write(out), nullptr);
        CByteBuffer written;
        out.getData(written, false);
        EXPECT_EQ(Bytes(written.getData(), written.getData() + written.getLength()), in) << tc.n;
    }
}

TEST(CSpectrumDataTest, CodesDecodeToPowersOnTheTwelveBitGrid) {
    struct Case {
        int32_t n;
        Bytes codes;
        std::vector<int> expect;
    } cases[] = {
        {2, {0xFF, 0x0F, 0x00}, {4095, 0}},
        {2, {0x00, 0xF0, 0xFF}, {0, 4095}},
        {3, {0x12, 0x34, 0x56, 0x78, 0x09}, {0x412, 0x563, 0x978}},
        {1, {0x00, 0x08}, {2048}},
        {0, {}, {}},
    };
    for (const Case& tc : cases) {
        const Bytes in = body(1, tc.n, tc.codes);
        CSpectrumData set;
        ASSERT_EQ(set.loadFromMemory(in.data(), static_cast<int32_t>(in.size())), nullptr);
        CAudioVizDataSpectrum item;
        CString group, channels;
        ASSERT_TRUE(set.decodeMagnitudes(item, group, channels));
        EXPECT_EQ(test::toStd(group), "Main");
        EXPECT_EQ(test::toStd(channels), "L,R");
        EXPECT_EQ(item.sampleRate, 48000.0);
        EXPECT_EQ(item.fftSize, 2048u);
        EXPECT_EQ(item.spectrumType, 3u);
        EXPECT_EQ(item.duration, 0.25);
        ASSERT_EQ(item.count(), static_cast<int32_t>(tc.expect.size()));
        for (size_t i = 0; i < tc.expect.size(); ++i) {
            const long double db = tc.expect[i] * 200.0L / 4095 - 180;
            EXPECT_NEAR(item.values()[i] / static_cast<double>(std::pow(10.0L, db / 10)), 1.0, 1e-12);
        }
    }
    // The ends of the grid: -180 dB and +20 dB.
    const Bytes ends = body(1, 2, {0x00, 0xF0, 0xFF});
    CSpectrumData set;
    ASSERT_EQ(set.loadFromMemory(ends.data(), static_cast<int32_t>(ends.size())), nullptr);
    CAudioVizDataSpectrum item;
    CString g, c;
    ASSERT_TRUE(set.decodeMagnitudes(item, g, c));
    EXPECT_NEAR(item.values()[0], 1e-18, 1e-30);
    EXPECT_NEAR(item.values()[1], 100.0, 1e-10);
}

// A body of another version reads as an empty set, without a byte read past its version.
TEST(CSpectrumDataTest, ReadsAnotherVersionAsAnEmptySet) {
    for (const Bytes& in : {body(2, 2, {1, 2, 3}), body(0, 0, {})}) {
        CSpectrumData set;
        CMemoryReader reader(in.data(), static_cast<int32_t>(in.size()));
        ASSERT_EQ(set.read(reader), nullptr);
        uint64_t pos = 0;
        reader.getPosition(pos);
        EXPECT_EQ(pos, 4u);
        EXPECT_EQ(set.sampleRate, 0.0);
        EXPECT_EQ(set.blockSize, 0);
        EXPECT_EQ(set.valueCount, 0);
        EXPECT_TRUE(set.groupName.isEmpty());
        EXPECT_EQ(set.packedCodes.count(), 0);
        CAudioVizDataSpectrum item;
        CString group, channels;
        set.decodeMagnitudes(item, group, channels);
        EXPECT_EQ(item.count(), 0);
        EXPECT_TRUE(group.isEmpty() && channels.isEmpty());
    }
}

// A count beyond the bytes left, or below 0, fails before a block of that size exists, on
// streams with and without a known size.
TEST(CSpectrumDataTest, RefusesCountsBeyondTheBody) {
    struct Case {
        const char* what;
        Bytes in;
        const char* message;
    } cases[] = {
        {"cut in codes", body(1, 4, {1, 2, 3, 4, 5}), nullptr},
        {"huge count", body(1, 0x7FFFFFFF, {1, 2, 3}), nullptr},
        {"negative count", body(1, -3, {1, 2, 3}), "Invalid spectrum value count -3."},
        {"cut in header", Bytes{1, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& tc : cases) {
        for (bool sized : {true, false}) {
            CSpectrumData set;
            CError* err = nullptr;
            if (sized) {
                CMemoryReader reader(tc.in.data(), static_cast<int32_t>(tc.in.size()));
                err = set.read(reader);
                uint64_t pos = 0;
                reader.getPosition(pos);
            } else {
                PlainReader reader(tc.in);
                err = set.read(reader);
            }
            ASSERT_NE(err, nullptr) << tc.what;
            const std::string first = test::toStd(err->entry(0));
            if (tc.message) {
                EXPECT_EQ(first, tc.message) << tc.what;
            } else {
                EXPECT_NE(first.find("Premature end of memory resource"), std::string::npos) << first;
            }
            EXPECT_LE(set.packedCodes.count(), static_cast<int32_t>(tc.in.size())) << tc.what;
            CError::destroy(err);
        }
    }
}

}  // namespace
}  // namespace cspectrumdatatest
}  // namespace qel
