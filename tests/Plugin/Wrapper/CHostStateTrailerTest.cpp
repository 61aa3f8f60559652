// The host state chunk's trailer: written and found again, blocks without one, and damaged bodies.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Plugin/Wrapper/CHostStateTrailer.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryWriteBuffer.h"

namespace {

using qel::CHostStateTrailer;
using qel::CString;
using Bytes = std::vector<uint8_t>;

// Little-endian pieces of a hand-made body. Bytes go in one by one: GCC's optimiser takes
// range inserts into these small vectors for overflows.
void putBytes(Bytes& out, const void* data, size_t count) {
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<const uint8_t*>(data)[i]);
}
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putTag(Bytes& out, const char* tag) { putBytes(out, tag, 4); }
void putDouble(Bytes& out, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    put32(out, static_cast<uint32_t>(bits));
    put32(out, static_cast<uint32_t>(bits >> 32));
}
void putString(Bytes& out, const std::string& text) {
    put32(out, static_cast<uint32_t>(text.size()));
    putBytes(out, text.data(), text.size());
}
void putRecord(Bytes& out, const char* tag, const Bytes& payload) {
    putTag(out, tag);
    put32(out, static_cast<uint32_t>(payload.size()));
    putBytes(out, payload.data(), payload.size());
}

// prefix, then body framed as a trailer (independently of the class: length, Adler-32, tag).
Bytes framed(const Bytes& prefix, const Bytes& body) {
    Bytes out = prefix;
    putBytes(out, body.data(), body.size());
    put32(out, static_cast<uint32_t>(body.size()));
    put32(out, static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), body.data(), static_cast<uInt>(body.size()))));
    putTag(out, "hsta");
    return out;
}

const Bytes kPrefix = {'c', 'h', 'u', 'n', 'k'};

std::string narrow(const CString& text) {
    std::string out;
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(static_cast<char>(text.charAt(i)));
    return out;
}

// What find() makes of a block, starting from a trailer whose program is 9 (not set).
struct Found {
    CHostStateTrailer trailer;
    int64_t size = 0;
    bool found = false;
    bool failed = false;
};
Found findIn(const Bytes& bytes) {
    Found out;
    out.trailer.program = 9;
    out.size = static_cast<int64_t>(bytes.size());
    qel::CError* err = out.trailer.find(bytes.empty() ? nullptr : bytes.data(), out.size, out.found);
    out.failed = err != nullptr;
    qel::CError::destroy(err);
    return out;
}

// prefix, then the trailer as the class writes it.
Bytes written(const CHostStateTrailer& trailer, const Bytes& prefix) {
    qel::CMemoryWriteBuffer stream;
    EXPECT_EQ(stream.write(prefix.data(), static_cast<int32_t>(prefix.size())), nullptr);
    EXPECT_EQ(trailer.write(stream), nullptr);
    qel::CByteBuffer bytes;
    stream.getData(bytes, true);
    return Bytes(bytes.getData(), bytes.getData() + bytes.getLength());
}

TEST(CHostStateTrailerTest, WrittenTrailerIsFoundAfterTheChunk) {
    CHostStateTrailer bank;
    bank.hasProgram = true;
    bank.program = 3;
    bank.hostValues.push_back({CString("Bypass"), 1.0});
    bank.hostValues.push_back({CString("Other"), 0.25});
    const Bytes bytes = written(bank, kPrefix);
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "hsta");
    const Found got = findIn(bytes);
    EXPECT_FALSE(got.failed);
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.size, static_cast<int64_t>(kPrefix.size()));
    EXPECT_TRUE(got.trailer.hasProgram);
    EXPECT_EQ(got.trailer.program, 3);
    ASSERT_EQ(got.trailer.hostValues.size(), 2u);
    EXPECT_EQ(narrow(got.trailer.hostValues[0].name), "Bypass");
    EXPECT_EQ(got.trailer.hostValues[0].value, 1.0);
    EXPECT_EQ(narrow(got.trailer.hostValues[1].name), "Other");
    EXPECT_EQ(got.trailer.hostValues[1].value, 0.25);

    // A program chunk's trailer has no program; an empty prefix is left empty.
    const Found program = findIn(written(CHostStateTrailer(), {}));
    EXPECT_TRUE(program.found);
    EXPECT_EQ(program.size, 0);
    EXPECT_FALSE(program.trailer.hasProgram);
    EXPECT_TRUE(program.trailer.hostValues.empty());
}

// Blocks written before there was a trailer, and ends that only look like one, read as
// blocks without a trailer: no error, size and fields untouched.
TEST(CHostStateTrailerTest, BlocksWithoutAValidFrameHaveNoTrailer) {
    Bytes body;
    put32(body, 1);
    putRecord(body, "prog", {7, 0, 0, 0});
    const Bytes good = framed(kPrefix, body);
    Bytes badTag = good;
    badTag.back() ^= 1;
    Bytes badCheck = good;
    badCheck[good.size() - 9] ^= 1;
    Bytes badBody = good;
    badBody[kPrefix.size() + 2] ^= 1;
    Bytes tooLong = good;
    tooLong[good.size() - 12] = 0xFF;  // length past the start of the block
    Bytes huge = good;
    std::memset(huge.data() + huge.size() - 12, 0xFF, 4);
    const Bytes footerOnly(good.end() - 12, good.end());
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"eleven bytes", Bytes(good.end() - 11, good.end())},
        {"tag", badTag},
        {"check", badCheck},
        {"body", badBody},
        {"length", tooLong},
        {"huge length", huge},
        {"footer of a longer body", footerOnly},
    };
    for (const auto& [name, bytes] : cases) {
        const Found got = findIn(bytes);
        EXPECT_FALSE(got.failed) << name;
        EXPECT_FALSE(got.found) << name;
        EXPECT_EQ(got.size, static_cast<int64_t>(bytes.size())) << name;
        EXPECT_FALSE(got.trailer.hasProgram) << name;
    }

    // Another version: the frame is cut off, its records are not read.
    Bytes later;
    put32(later, 2);
    putRecord(later, "prog", {7, 0, 0, 0});
    const Found got = findIn(framed(kPrefix, later));
    EXPECT_FALSE(got.failed);
    EXPECT_FALSE(got.found);
    EXPECT_EQ(got.size, static_cast<int64_t>(kPrefix.size()));
    EXPECT_FALSE(got.trailer.hasProgram);
}

TEST(CHostStateTrailerTest, UnknownRecordsAreSkippedAndTheLastOfATagWins) {
    Bytes values;
    put32(values, 1);
    putString(values, "Bypass");
    putDouble(values, 1.0);
    Bytes body;
    put32(body, 1);
    putRecord(body, "prog", {1, 0, 0, 0});
    putRecord(body, "newx", {1, 2, 3});
    putRecord(body, "empt", {});
    putRecord(body, "hval", values);
    putRecord(body, "prog", {4, 0, 0, 0});
    const Found got = findIn(framed(kPrefix, body));
    EXPECT_FALSE(got.failed);
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.trailer.program, 4);
    ASSERT_EQ(got.trailer.hostValues.size(), 1u);
    EXPECT_EQ(narrow(got.trailer.hostValues[0].name), "Bypass");
}

// A frame that checks out holds a body this reader must understand: damage inside it fails
// and changes nothing.
TEST(CHostStateTrailerTest, DamagedBodiesFailAndChangeNothing) {
    const auto versioned = [](const Bytes& records) {
        Bytes body;
        put32(body, 1);
        putBytes(body, records.data(), records.size());
        return body;
    };
    const auto record = [](const char* tag, const Bytes& payload) {
        Bytes out;
        putRecord(out, tag, payload);
        return out;
    };
    const auto hostValues = [](int32_t count, const std::string& name, double value) {
        Bytes out;
        put32(out, static_cast<uint32_t>(count));
        putString(out, name);
        putDouble(out, value);
        return out;
    };
    Bytes pastEnd;
    putTag(pastEnd, "prog");
    put32(pastEnd, 8);
    put32(pastEnd, 1);
    Bytes negative;
    putTag(negative, "prog");
    put32(negative, 0xFFFFFFFFu);
    Bytes longName;
    put32(longName, 1);
    put32(longName, 1000);  // the string's count runs past the record
    putDouble(longName, 0.5);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"no version", {1, 0}},
        {"record head cut", versioned({'p', 'r', 'o', 'g', 4, 0})},
        {"record past the body", versioned(pastEnd)},
        {"negative record length", versioned(negative)},
        {"program of three bytes", versioned(record("prog", {1, 0, 0}))},
        {"negative count", versioned(record("hval", hostValues(-1, "Bypass", 1.0)))},
        {"count beyond the record", versioned(record("hval", hostValues(2, "Bypass", 1.0)))},
        {"huge count", versioned(record("hval", hostValues(0x7FFFFFFF, "Bypass", 1.0)))},
        {"name past the record", versioned(record("hval", longName))},
        {"value cut", versioned(record("hval", {1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}))},
        {"NaN", versioned(record("hval", hostValues(1, "Bypass", std::nan(""))))},
        {"infinity", versioned(record("hval", hostValues(1, "Bypass", std::numeric_limits<double>::infinity())))},
    };
    for (const auto& [name, body] : cases) {
        const Bytes bytes = framed(kPrefix, body);
        const Found got = findIn(bytes);
        EXPECT_TRUE(got.failed) << name;
        EXPECT_FALSE(got.found) << name;
        EXPECT_EQ(got.size, static_cast<int64_t>(bytes.size())) << name;
        EXPECT_EQ(got.trailer.program, 9) << name;
        EXPECT_FALSE(got.trailer.hasProgram) << name;
        EXPECT_TRUE(got.trailer.hostValues.empty()) << name;
    }
}

}  // namespace
