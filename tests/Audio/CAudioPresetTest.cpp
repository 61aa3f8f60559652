// Preset bodies: byte layout, entry order and storage, damaged and oversized input, name tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamFormat.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CResourceReader.h"
#include "tests/Audio/PresetTestUtil.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel {
namespace caudiopresettest {
namespace {

using objtest::str;
using objtest::takeMessage;
using prtest::Bytes;
using prtest::capture;
using prtest::pattern;
using prtest::putBytes;
using prtest::putStr;
using prtest::putU32;

// Replaces the block if the key exists and inserts the key first if it does not, so a test can
// call this again on the same key. An empty block passes length 0.
void setEntry(CAudioPreset& preset, const char* key, const Bytes& block) {
    preset.findOrInsertEntry(CString(key)).assign(block.data(), static_cast<int32_t>(block.size()));
}

// Goes through the preset's own write, so comparing two bodies checks name, entry order and block
// bytes at once.
Bytes body(const CAudioPreset& preset) {
    return capture([&](COutputStream& s) { return preset.write(s); });
}

// Returns null on success. An error belongs to the caller, who frees it with CError::destroy or
// hands it to takeMessage.
CError* readFrom(CAudioPreset& preset, const Bytes& bytes) {
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return preset.read(reader);
}

// Lists the keys in stored order without sorting them, so a comparison with a literal list also
// checks the order.
std::vector<std::string> keys(const CAudioPreset& preset) {
    std::vector<std::string> out;
    for (const auto& entry : preset.entries()) out.push_back(str(entry.key));
    return out;
}

// A preset with keys inserted out of order, one empty block, one inline (32) and one heap (33).
void fillSample(CAudioPreset& preset) {
    preset.name = CString("k482:Default");
    setEntry(preset, "main-window-size", pattern(33, 3));
    setEntry(preset, "instance-name", {});
    setEntry(preset, "io-params.group-names", pattern(32, 9));
}

// The expected bytes are put together by hand, not by a second preset, so a change of layout that
// read and write share still fails here.
TEST(CAudioPresetTest, BodyLayoutIsNameCountThenEntriesInKeyOrder) {
    CAudioPreset preset;
    fillSample(preset);

    Bytes expected;
    putStr(expected, "k482:Default");
    putU32(expected, 3);
    putStr(expected, "instance-name");
    // An empty block still writes its length, 0, and no bytes after it.
    putU32(expected, 0);
    putStr(expected, "io-params.group-names");
    putU32(expected, 32);
    putBytes(expected, pattern(32, 9));
    putStr(expected, "main-window-size");
    putU32(expected, 33);
    putBytes(expected, pattern(33, 3));

    EXPECT_EQ(body(preset), expected);
}

// A preset that shows another's entries reads, writes and passes them on as its own copy would;
// its first change copies them, and neither that change nor a clear or a read reaches the
// source or the other presets that show it.
TEST(CAudioPresetTest, SharedEntriesReadAsACopyAndChangeOnlyTheirPreset) {
    CAudioPreset source;
    fillSample(source);
    // Taken before anything shares the entries, so the last check of the test can tell whether a
    // later change reached the source.
    const Bytes sourceBody = body(source);
    CAudioPreset shown;
    shown.shareEntries(source);
    CAudioPreset passed;
    // Assigned while shown still shows the source's entries, so this covers entries passed on at
    // second hand.
    passed.assign(shown);
    for (const CAudioPreset* preset : {&shown, &passed}) {
        EXPECT_EQ(body(*preset), sourceBody);
        EXPECT_EQ(preset->entryCount(), 3);
        ASSERT_NE(preset->findEntry(CString("main-window-size")), nullptr);
    }
    // The first change goes to a key that exists, the next one adds a key. The new key sorts in
    // front of the three shared ones, so order must also hold after the entries are copied.
    setEntry(shown, "instance-name", {7});
    setEntry(shown, "a-new-one", {1, 2});
    EXPECT_EQ(keys(shown), (std::vector<std::string>{"a-new-one", "instance-name", "io-params.group-names",
                                                     "main-window-size"}));
    EXPECT_EQ(prtest::toBytes(*shown.findEntry(CString("instance-name"))), (Bytes{7}));
    // Clearing a preset that shares must only let go of the entries, not empty the ones the source
    // holds.
    passed.clear();
    EXPECT_EQ(passed.entryCount(), 0);
    CAudioPreset read;
    read.shareEntries(source);
    // Reading into a preset that shares must replace what it shows: the body read here has four
    // entries, the source three.
    ASSERT_EQ(readFrom(read, body(shown)), nullptr);
    EXPECT_EQ(body(read), body(shown));
    EXPECT_EQ(body(source), sourceBody);
}

TEST(CAudioPresetTest, EmptyPresetIsNameAndZeroCount) {
    CAudioPreset preset;
    preset.name = CString("QLCP:");
    Bytes expected;
    putStr(expected, "QLCP:");
    putU32(expected, 0);
    EXPECT_EQ(body(preset), expected);

    CAudioPreset back;
    // A read replaces the entries and does not merge them, so this one must be gone although the
    // body holds no entries.
    setEntry(back, "stale", {1, 2});
    ASSERT_EQ(readFrom(back, expected), nullptr);
    EXPECT_EQ(str(back.name), "QLCP:");
    EXPECT_EQ(back.entryCount(), 0);
}

TEST(CAudioPresetTest, RoundTripKeepsBlocksAndInlineRule) {
    CAudioPreset preset;
    fillSample(preset);
    CAudioPreset back;
    ASSERT_EQ(readFrom(back, body(preset)), nullptr);

    EXPECT_EQ(str(back.name), "k482:Default");
    EXPECT_EQ(keys(back), (std::vector<std::string>{"instance-name", "io-params.group-names",
                                                    "main-window-size"}));
    const CByteBuffer* inlineBlock = back.findEntry(CString("io-params.group-names"));
    const CByteBuffer* heapBlock = back.findEntry(CString("main-window-size"));
    ASSERT_NE(inlineBlock, nullptr);
    ASSERT_NE(heapBlock, nullptr);
    EXPECT_EQ(prtest::toBytes(*inlineBlock), pattern(32, 9));
    EXPECT_EQ(prtest::toBytes(*heapBlock), pattern(33, 3));
    // 32 bytes live inside the buffer record itself, 33 do not.
    auto isInside = [](const CByteBuffer* b) {
        // The block counts as inline when its data address falls within the bytes of the record,
        // from its start up to but not including start + sizeof(CByteBuffer).
        const auto* self = reinterpret_cast<const uint8_t*>(b);
        return b->getData() >= self && b->getData() < self + sizeof(CByteBuffer);
    };
    EXPECT_TRUE(isInside(inlineBlock));
    EXPECT_FALSE(isInside(heapBlock));
    EXPECT_EQ(body(back), body(preset));
}

TEST(CAudioPresetTest, WideKeysSortByCodeUnitAmongNarrowOnes) {
    CAudioPreset preset;
    CString wide;
    wide.setUtf8("b\xc4\x80");  // "b" + U+0100: wide, sorts after "b" and before "c"
    preset.findOrInsertEntry(CString("c"));
    preset.findOrInsertEntry(wide);
    preset.findOrInsertEntry(CString("b"));
    // The lengths stand in for the keys: 1, 2, 1 means "b", the wide key, "c". The wide key counts
    // 2 code units, although its UTF-8 form has 3 bytes.
    std::vector<int32_t> lengths;
    for (const auto& entry : preset.entries()) lengths.push_back(entry.key.length());
    EXPECT_EQ(lengths, (std::vector<int32_t>{1, 2, 1}));

    CAudioPreset back;
    ASSERT_EQ(readFrom(back, body(preset)), nullptr);
    // The wide key must still be found after a write and a read, so its text has to survive the
    // stored form.
    EXPECT_NE(back.findEntry(wide), nullptr);
}

TEST(CAudioPresetTest, CountWithTopBitSetReadsAsNoEntries) {
    Bytes bytes;
    putStr(bytes, "k482:X");
    // As a signed 32-bit number this is -2147483643. The read succeeds with no entries; it does
    // not drop the top bit and look for 5.
    putU32(bytes, 0x80000005u);
    CAudioPreset preset;
    ASSERT_EQ(readFrom(preset, bytes), nullptr);
    EXPECT_EQ(str(preset.name), "k482:X");
    EXPECT_EQ(preset.entryCount(), 0);
}

TEST(CAudioPresetTest, RepeatedKeyKeepsLastBlockOnce) {
    Bytes bytes;
    putStr(bytes, "k482:X");
    // The count covers stored entries, repeats included: three are read, two remain.
    putU32(bytes, 3);
    putStr(bytes, "gain");
    // The first block of 40 bytes is over the 32 that fit in the record, its replacement of 2 is
    // not, so the second "gain" also changes how the block is stored.
    putU32(bytes, 40);
    putBytes(bytes, pattern(40, 1));
    putStr(bytes, "mode");
    putU32(bytes, 1);
    bytes.push_back(7);
    putStr(bytes, "gain");
    putU32(bytes, 2);
    putBytes(bytes, {5, 6});
    CAudioPreset preset;
    ASSERT_EQ(readFrom(preset, bytes), nullptr);
    EXPECT_EQ(preset.entryCount(), 2);
    EXPECT_EQ(prtest::toBytes(*preset.findEntry(CString("gain"))), (Bytes{5, 6}));
}

// Every proper prefix of a valid body fails, and the preset keeps what it held before.
TEST(CAudioPresetTest, EveryTruncationFailsAndLeavesPresetUnchanged) {
    CAudioPreset source;
    fillSample(source);
    const Bytes full = body(source);

    CAudioPreset target;
    target.name = CString("QLIO:Before");
    setEntry(target, "kept", {1, 2, 3});
    const Bytes before = body(target);
    // Starts at 0, the empty input, and stops one byte short of the full body, so each cut lacks
    // at least the last byte.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        CError* err = readFrom(target, prefix);
        EXPECT_NE(err, nullptr) << "prefix of " << cut << " bytes";
        CError::destroy(err);
        // The same target serves all cuts, so the test stops at the first one that changes it;
        // later results would mean nothing.
        ASSERT_EQ(body(target), before) << "prefix of " << cut << " bytes";
    }
}

// One damaged body with the label shown on failure and the text its error must start with.
struct DamagedCase {
    const char* what;
    Bytes bytes;
    const char* message;  // start of the message entry
};

// Writes only the name and the count. Callers append the entries themselves, so the count can
// promise more than follows.
Bytes header(uint32_t count) {
    Bytes b;
    putStr(b, "k482:X");
    putU32(b, count);
    return b;
}

TEST(CAudioPresetTest, HugeCountsAndLengthsFailBeforeSizingAnything) {
    std::vector<DamagedCase> cases;
    // The largest count that is still positive as a signed number. It is not taken as empty like
    // one with the top bit set, but fails because no bytes follow.
    cases.push_back({"entry count beyond the bytes left", header(0x7FFFFFFFu), "Count 2147483647"});
    {
        Bytes b = header(1);
        putStr(b, "gain");
        // The first length that no longer fits a signed 32-bit number. It gets a message of its
        // own, different from that of a length that fits but exceeds the data.
        putU32(b, 0x80000000u);
        cases.push_back({"block length 2^31", b, "Invalid value block length 2147483648"});
    }
    {
        Bytes b = header(1);
        putStr(b, "gain");
        putU32(b, 0xFFFFFFFFu);
        cases.push_back({"block length 2^32 - 1", b, "Invalid value block length 4294967295"});
    }
    {
        Bytes b = header(1);
        putStr(b, "gain");
        // Still positive when signed, 2147483632, so this one is refused by comparing it with the
        // 3 bytes that follow.
        putU32(b, 0x7FFFFFF0u);
        putBytes(b, {1, 2, 3});
        cases.push_back({"block length beyond the bytes left", b, "Count 2147483632"});
    }
    {
        // More entries than any registry has parameters, each a valid empty entry.
        Bytes b = header(kMaxPresetEntries + 1);
        // An empty entry takes 8 bytes, a zero key length and a zero block length. 4097 of them
        // make 32776 bytes, so the data is sufficient and only the limit can refuse the count.
        putBytes(b, Bytes(8 * (kMaxPresetEntries + 1), 0));
        cases.push_back({"entry count beyond the limit", b, "Count 4097 exceeds the limit 4096"});
    }
    {
        Bytes b;
        // One over the limit, with no characters behind it. The expected message names the length,
        // so the limit has to be checked before the missing data is noticed.
        putU32(b, 61441);
        cases.push_back({"name longer than 61440 bytes", b, "String length 61441 too long"});
    }
    {
        Bytes b = header(1);
        // The message shows the length unsigned, 4294967280, not as -16.
        putU32(b, 0xFFFFFFF0u);
        putU32(b, 0);
        cases.push_back(
            {"key length with the top bit set", b, "String length 4294967280 too long"});
    }
    for (const DamagedCase& c : cases) {
        CAudioPreset preset;
        preset.name = CString("QLIO:Before");
        const std::string message = takeMessage(readFrom(preset, c.bytes));
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(str(preset.name), "QLIO:Before") << c.what;
    }
}

// A stream that cannot tell its size: a huge length is read in steps and fails when the data
// runs out, instead of sizing a block by it; long valid blocks still read back whole.
TEST(CAudioPresetTest, UnsizedStreamReadsLongBlocksInSteps) {
    Bytes damaged = header(1);
    putStr(damaged, "gain");
    putU32(damaged, 0x7FFFFFF0u);
    // Only 100 bytes follow a length that claims 2147483632.
    putBytes(damaged, pattern(100, 0));
    prtest::UnsizedReader damagedReader(damaged);
    CAudioPreset preset;
    CError* err = preset.read(damagedReader);
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
    // No single read may ask for more than 4096 bytes, which shows that the claimed length never
    // became the size of a request.
    EXPECT_LE(damagedReader.largestRead, 4096);

    CAudioPreset source;
    source.name = CString("k482:Long");
    // Far longer than one 4096-byte step, so a mistake in joining the steps would show up in the
    // bytes. The preset is the one whose read has just failed, so it must still be usable.
    setEntry(source, "curve", pattern(200000, 5));
    const Bytes full = body(source);
    prtest::UnsizedReader reader(full);
    ASSERT_EQ(preset.read(reader), nullptr);
    EXPECT_EQ(prtest::toBytes(*preset.findEntry(CString("curve"))), pattern(200000, 5));
}

// The preset carries value blocks without looking inside; a block whose data set names an item
// key that its item set lacks is refused when a storage loads it.
TEST(CAudioPresetTest, BlockWithUnknownItemKeyIsRefusedByTheStorage) {
    Bytes dataSet;
    putU32(dataSet, 1);  // version
    putU32(dataSet, 1);  // esize
    putU32(dataSet, 1);  // dtype: string items
    putU32(dataSet, 1);  // one group
    putU32(dataSet, 1);  // item set: one item
    putU32(dataSet, 1);  //   key 1
    putU32(dataSet, 1);  //   type string
    putStr(dataSet, "Left");
    putU32(dataSet, 1);  // group 0: one element
    // The item set defines key 1 only, so this element is the one thing wrong with the block.
    putU32(dataSet, 2);  //   key 2: no such item

    Bytes bytes = header(1);
    putStr(bytes, "in-channel-names");
    putU32(bytes, static_cast<uint32_t>(dataSet.size()));
    putBytes(bytes, dataSet);
    CAudioPreset preset;
    ASSERT_EQ(readFrom(preset, bytes), nullptr);
    const CByteBuffer* block = preset.findEntry(CString("in-channel-names"));
    ASSERT_NE(block, nullptr);
    // The preset's read succeeds and keeps the bytes as they came; the refusal comes later, from
    // the storage.
    EXPECT_EQ(prtest::toBytes(*block), dataSet);

    CAudioParamStorage storage;
    CAudioParamFormat format;
    // Set to string items, as the block declares, so that a different data type is not the reason
    // for the refusal.
    format.dtype = kParamDataString;
    storage.setFormat(format);
    CMemoryReader reader(block->getData(), block->getLength());
    CError* err = storage.load(reader);
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
}

TEST(CAudioPresetTest, AssignIsDeepAndClearKeepsName) {
    CAudioPreset source;
    fillSample(source);
    CAudioPreset copy;
    // Assigning must drop this entry, otherwise the two bodies would differ.
    setEntry(copy, "other", {9});
    copy.assign(source);
    EXPECT_EQ(body(copy), body(source));

    // Replaces 33 bytes by 1 in the copy; the source must still hold all 33.
    setEntry(copy, "main-window-size", {1});
    EXPECT_EQ(prtest::toBytes(*source.findEntry(CString("main-window-size"))), pattern(33, 3));

    copy.clear();
    EXPECT_EQ(copy.entryCount(), 0);
    EXPECT_EQ(str(copy.name), "k482:Default");
}

TEST(CAudioPresetTest, SplitNameTable) {
    struct Case {
        const char* name;
        const char* tag;
        const char* title;
    };
    // The split is at the first colon, so "a:b:c" gives "a" and "b:c". Without a colon the whole
    // name is the title and the tag is empty.
    const Case cases[] = {
        {"k482:Default", "k482", "Default"}, {"Default", "", "Default"}, {":x", "", "x"},
        {"QLCP:", "QLCP", ""},               {"a:b:c", "a", "b:c"},      {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both texts start filled, so a split that leaves an empty part untouched fails.
        CString tag("stale");
        CString title("stale");
        CAudioPreset::splitName(CString(c.name), tag, title);
        EXPECT_EQ(str(tag), c.tag) << c.name;
        EXPECT_EQ(str(title), c.title) << c.name;
    }
    // UTF-16 names split the same way; the out texts may alias the input.
    CString wide;
    wide.setUtf8("QLGL:Warm \xe2\x82\xac");
    ASSERT_TRUE(wide.isWide());
    CString title;
    // The input is also the tag output, so writing the tag too early would destroy the text from
    // which the title is still to be taken.
    CAudioPreset::splitName(wide, wide, title);
    EXPECT_EQ(str(wide), "QLGL");
    // "Warm" plus a space and the euro sign, one UTF-16 unit each: 6, not the 8 bytes of UTF-8.
    EXPECT_EQ(title.length(), 6);
}

TEST(CAudioPresetTest, ForeignRegistryIdIsIncompatible) {
    struct Case {
        const char* name;
        bool compatible;
    };
    // The tag must match as a whole and in case: "K482" differs in case, "k4821" only begins with
    // the id, and a missing or empty tag does not match either.
    const Case cases[] = {{"k482:Default", true}, {"QLIO:Stereo", false}, {"Default", false},
                          {"K482:Default", false}, {"k4821:Default", false}, {":Default", false}};
    for (const Case& c : cases) {
        CAudioPreset preset;
        preset.name = CString(c.name);
        CError* err = preset.checkRegistryId(CString("k482"));
        if (c.compatible) {
            EXPECT_EQ(err, nullptr) << c.name;
            // Null when the check passes; there is something to free only if the expectation above
            // has failed.
            CError::destroy(err);
        } else {
            EXPECT_EQ(takeMessage(err), "Incompatible preset.") << c.name;
        }
    }
}

// Embedded resources: the preset reads an "aprs" chunk by name; other ids and bad checksums fail.
class CAudioPresetResourceTest : public ::testing::Test {
protected:
    // Swaps the global resource table for one built in memory. All three resources hold the same
    // sample preset, so only the id or the checksum can make a read fail.
    void SetUp() override {
        previous_ = CResourceReader::getResourceTable();
        CAudioPreset preset;
        fillSample(preset);
        const Bytes raw = body(preset);
        CByteBuffer payload;
        payload.assign(raw.data(), static_cast<int32_t>(raw.size()));
        add("good.aprs", chunk(payload, chunkId("aprs")));
        add("bank.abnk", chunk(payload, chunkId("abnk")));
        Bytes bad = chunk(payload, chunkId("aprs"));
        // Flipping all bits of the byte guarantees a value different from the right one.
        bad[8] ^= 0xFF;  // the checksum of the length bytes
        add("badcrc.aprs", bad);
        // The rows keep raw pointers into blobs_ and names_, so they are made only after the last
        // add. A later push_back could move the vectors' elements and leave the rows dangling.
        for (size_t i = 0; i < blobs_.size(); ++i)
            rows_.push_back({blobs_[i].data(), names_[i].c_str()});
        // A row of nulls ends the table, which is passed on without a count.
        rows_.push_back({nullptr, nullptr});
        CResourceReader::setResourceTable(rows_.data());
        // The map has to be filled again after each change of table, here and in TearDown, so that
        // lookups by name follow the new rows.
        CResourceReader::fillResourceMap();
    }
    // Puts the old table back while the fixture's vectors still exist; afterwards the global table
    // would point at freed rows.
    void TearDown() override {
        CResourceReader::setResourceTable(previous_);
        CResourceReader::fillResourceMap();
    }
    static Bytes chunk(const CByteBuffer& payload, uint32_t id) {
        return capture([&](COutputStream& s) { return s.writeCompressedData(payload, id); });
    }
    // Stores the data behind its own 32-bit length, since a table row carries only a pointer and a
    // name.
    void add(const char* name, const Bytes& body) {
        Bytes blob;
        putU32(blob, static_cast<uint32_t>(body.size()));
        putBytes(blob, body);
        blobs_.push_back(blob);
        names_.push_back(name);
    }

    // Borrowed from CResourceReader, only to be restored; the fixture does not free it.
    const CResourceEntry* previous_ = nullptr;
    // Runs parallel to names_: blob i and name i make row i.
    std::vector<Bytes> blobs_;
    std::vector<std::string> names_;
    std::vector<CResourceEntry> rows_;
};

TEST_F(CAudioPresetResourceTest, ReadsAprsChunkAndRefusesOthers) {
    CAudioPreset preset;
    ASSERT_EQ(preset.readResource(CString("good.aprs")), nullptr);
    EXPECT_EQ(str(preset.name), "k482:Default");
    EXPECT_EQ(preset.entryCount(), 3);

    // Renamed in memory because the refused resources hold the name "k482:Default". If one of them
    // were read after all, the name would change, while the entry count would stay 3.
    preset.name = CString("k482:Kept");
    EXPECT_EQ(takeMessage(preset.readResource(CString("bank.abnk"))).rfind("Invalid ID", 0), 0u);
    EXPECT_EQ(takeMessage(preset.readResource(CString("badcrc.aprs"))).rfind("Invalid CRC", 0), 0u);
    // This name is not in the table, so the failure comes from the lookup and not from the chunk.
    CError* err = preset.readResource(CString("no/such/resource.aprs"));
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_EQ(str(preset.name), "k482:Kept");
    EXPECT_EQ(preset.entryCount(), 3);
}

}  // namespace
}  // namespace caudiopresettest
}  // namespace qel
