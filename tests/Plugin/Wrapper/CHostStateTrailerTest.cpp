// The host state chunk's trailer: written and read again, what follows it, blocks without one,
// partial frames and damaged bodies.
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

namespace choststatetrailertest {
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

// body framed as a trailer (independently of the class: length, Adler-32, tag), then suffix.
Bytes framed(const Bytes& body, const Bytes& suffix = {}) {
    Bytes out;
    putBytes(out, body.data(), body.size());
    put32(out, static_cast<uint32_t>(body.size()));
    put32(out, static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), body.data(), static_cast<uInt>(body.size()))));
    putTag(out, "hsta");
    putBytes(out, suffix.data(), suffix.size());
    return out;
}

std::string narrow(const CString& text) {
    std::string out;
    for (int32_t i = 0; i < text.length(); ++i) out.push_back(static_cast<char>(text.charAt(i)));
    return out;
}

// What read() makes of the bytes after a compressed chunk, starting from a trailer whose
// program is 9 (not set).
struct Found {
    CHostStateTrailer trailer;
    bool found = false;
    bool failed = false;
};
Found readFrom(const Bytes& bytes) {
    Found out;
    out.trailer.program = 9;
    qel::CError* err = out.trailer.read(bytes.empty() ? nullptr : bytes.data(),
                                        static_cast<int64_t>(bytes.size()), out.found);
    out.failed = err != nullptr;
    qel::CError::destroy(err);
    return out;
}

// The trailer as the class writes it.
Bytes written(const CHostStateTrailer& trailer) {
    qel::CMemoryWriteBuffer stream;
    EXPECT_EQ(trailer.write(stream), nullptr);
    qel::CByteBuffer bytes;
    stream.getData(bytes, true);
    return Bytes(bytes.getData(), bytes.getData() + bytes.getLength());
}

// A written trailer reads back, also with bytes a host padded after it (not read).
TEST(CHostStateTrailerTest, WrittenTrailerReadsBackWhateverFollowsIt) {
    CHostStateTrailer bank;
    bank.hasProgram = true;
    bank.program = 3;
    bank.hostValues.push_back({CString("Bypass"), 1.0});
    bank.hostValues.push_back({CString("Other"), 0.25});
    const Bytes bytes = written(bank);
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), "hsta");
    Bytes padded = bytes;
    padded.resize(bytes.size() + 100, 0);
    Bytes garbage = bytes;
    for (int i = 0; i < 37; ++i) garbage.push_back(static_cast<uint8_t>(i * 29 + 1));
    // A second frame after the first is padding like any other.
    Bytes twice = bytes;
    putBytes(twice, bytes.data(), bytes.size());
    for (const Bytes* block : {&bytes, static_cast<const Bytes*>(&padded), static_cast<const Bytes*>(&garbage),
                               static_cast<const Bytes*>(&twice)}) {
        const Found got = readFrom(*block);
        EXPECT_FALSE(got.failed) << block->size();
        EXPECT_TRUE(got.found) << block->size();
        EXPECT_TRUE(got.trailer.hasProgram);
        EXPECT_EQ(got.trailer.program, 3);
        ASSERT_EQ(got.trailer.hostValues.size(), 2u);
        EXPECT_EQ(narrow(got.trailer.hostValues[0].name), "Bypass");
        EXPECT_EQ(got.trailer.hostValues[0].value, 1.0);
        EXPECT_EQ(narrow(got.trailer.hostValues[1].name), "Other");
        EXPECT_EQ(got.trailer.hostValues[1].value, 0.25);
    }

    // A program chunk's trailer has no program.
    const Found program = readFrom(written(CHostStateTrailer()));
    EXPECT_TRUE(program.found);
    EXPECT_FALSE(program.trailer.hasProgram);
    EXPECT_TRUE(program.trailer.hostValues.empty());

    // No bytes after the chunk: a block written before there was a trailer.
    const Found none = readFrom({});
    EXPECT_FALSE(none.failed);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.trailer.program, 9);
}

// Bytes after the chunk that do not begin with a whole frame are a block cut short or
// damaged: they fail, and the fields stay as they were.
TEST(CHostStateTrailerTest, BytesWithoutAWholeFrameFail) {
    Bytes body;
    put32(body, 1);
    putRecord(body, "prog", {7, 0, 0, 0});
    const Bytes good = framed(body);
    Bytes badTag = good;
    badTag.back() ^= 1;
    Bytes badCheck = good;
    badCheck[good.size() - 9] ^= 1;
    Bytes badBody = good;
    badBody[2] ^= 1;
    Bytes tooLong = good;
    tooLong[good.size() - 12] += 1;  // the length no longer ends the body at its field
    Bytes huge = good;
    std::memset(huge.data() + huge.size() - 12, 0xFF, 4);
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"tag", badTag},
        {"check", badCheck},
        {"body", badBody},
        {"length", tooLong},
        {"huge length", huge},
        {"footer of a longer body", Bytes(good.end() - 12, good.end())},
        {"one byte", {0}},
        {"padding", Bytes(64, 0)},
        {"a frame after other bytes", framed(body, {})},
    };
    cases.back().second.insert(cases.back().second.begin(), 3, 0xEE);
    for (size_t cut = 1; cut <= 20 && cut < good.size(); ++cut) {
        cases.push_back({"cut by " + std::to_string(cut), Bytes(good.begin(), good.end() - static_cast<long>(cut))});
    }
    for (const auto& [name, bytes] : cases) {
        const Found got = readFrom(bytes);
        EXPECT_TRUE(got.failed) << name;
        EXPECT_FALSE(got.found) << name;
        EXPECT_EQ(got.trailer.program, 9) << name;
        EXPECT_FALSE(got.trailer.hasProgram) << name;
    }

    // Another version: the frame is skipped whole, its records are not read.
    Bytes later;
    put32(later, 2);
    putRecord(later, "prog", {7, 0, 0, 0});
    const Found got = readFrom(framed(later, {1, 2, 3}));
    EXPECT_FALSE(got.failed);
    EXPECT_FALSE(got.found);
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
    const Found got = readFrom(framed(body));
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
        const Found got = readFrom(framed(body));
        EXPECT_TRUE(got.failed) << name;
        EXPECT_FALSE(got.found) << name;
        EXPECT_EQ(got.trailer.program, 9) << name;
        EXPECT_FALSE(got.trailer.hasProgram) << name;
        EXPECT_TRUE(got.trailer.hostValues.empty()) << name;
    }
}

}  // namespace
}  // namespace choststatetrailertest
