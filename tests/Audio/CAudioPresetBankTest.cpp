// Bank bodies: layout, round trip, resizing on read and assign, damaged input, registry tags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CMemoryReader.h"
#include "tests/Audio/PresetTestUtil.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel {
namespace caudiopresetbanktest {
namespace {

using objtest::str;
using objtest::takeMessage;
using prtest::Bytes;
using prtest::capture;
using prtest::pattern;
using prtest::putBytes;
using prtest::putStr;
using prtest::putU32;

Bytes body(const CAudioPresetBank& bank) {
    return capture([&](COutputStream& s) { return bank.write(s); });
}

Bytes presetBody(const CAudioPreset& preset) {
    return capture([&](COutputStream& s) { return preset.write(s); });
}

CError* readFrom(CAudioPresetBank& bank, const Bytes& bytes) {
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bank.read(reader);
}

// A bank of count presets "k482:P<i>", preset i holding i + 1 entries of growing blocks.
void fillBank(CAudioPresetBank& bank, int32_t count, const char* name = "Session Bank") {
    bank.name = CString(name);
    bank.resize(0);
    for (int32_t i = 0; i < count; ++i) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = CString(("k482:P" + std::to_string(i)).c_str());
        for (int32_t k = 0; k <= i; ++k) {
            const Bytes block = pattern(k * 11, static_cast<uint8_t>(i));
            preset->findOrInsertEntry(CString(("param-" + std::to_string(k)).c_str()))
                .assign(block.data(), static_cast<int32_t>(block.size()));
        }
    }
}

TEST(CAudioPresetBankTest, BodyIsNameCountThenPresetBodies) {
    CAudioPresetBank bank;
    fillBank(bank, 2, "Factory ROM");
    Bytes expected;
    putStr(expected, "Factory ROM");
    putU32(expected, 2);
    putBytes(expected, presetBody(*bank.preset(0)));
    putBytes(expected, presetBody(*bank.preset(1)));
    EXPECT_EQ(body(bank), expected);
}

TEST(CAudioPresetBankTest, RoundTripReproducesTheBody) {
    CAudioPresetBank bank;
    fillBank(bank, 6);
    const Bytes first = body(bank);
    CAudioPresetBank back;
    ASSERT_EQ(readFrom(back, first), nullptr);
    EXPECT_EQ(str(back.name), "Session Bank");
    ASSERT_EQ(back.presetCount(), 6);
    EXPECT_EQ(str(back.preset(5)->name), "k482:P5");
    EXPECT_EQ(back.preset(5)->entryCount(), 6);
    EXPECT_EQ(body(back), first);
}

TEST(CAudioPresetBankTest, ReadResizesToTheStoredCount) {
    struct Case {
        int32_t before;
        int32_t stored;
    };
    for (const Case c : {Case{17, 3}, Case{1, 17}, Case{4, 0}, Case{0, 5}}) {
        CAudioPresetBank source;
        fillBank(source, c.stored);
        CAudioPresetBank target;
        fillBank(target, c.before, "Old");
        ASSERT_EQ(readFrom(target, body(source)), nullptr);
        EXPECT_EQ(target.presetCount(), c.stored) << c.before << " -> " << c.stored;
        EXPECT_EQ(body(target), body(source));
    }
}

TEST(CAudioPresetBankTest, AssignResizesAndCopiesDeeply) {
    CAudioPresetBank source;
    fillBank(source, 5, "Factory ROM");
    for (int32_t before : {0, 2, 5, 9}) {
        CAudioPresetBank target;
        fillBank(target, before, "Session Bank");
        target.assign(source);
        EXPECT_EQ(body(target), body(source)) << before;
        target.preset(0)->name = CString("k482:Changed");
        EXPECT_EQ(str(source.preset(0)->name), "k482:P0");
    }
}

TEST(CAudioPresetBankTest, EveryTruncationFailsAndLeavesBankUnchanged) {
    CAudioPresetBank source;
    fillBank(source, 3);
    const Bytes full = body(source);
    CAudioPresetBank target;
    fillBank(target, 2, "Before");
    const Bytes before = body(target);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        CError* err = readFrom(target, prefix);
        EXPECT_NE(err, nullptr) << "prefix of " << cut << " bytes";
        CError::destroy(err);
        ASSERT_EQ(body(target), before) << "prefix of " << cut << " bytes";
    }
}

TEST(CAudioPresetBankTest, DamagedCountsFailWithoutChangingTheBank) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    std::vector<Case> cases;
    for (uint32_t count : {0x80000000u, 0xFFFFFFFFu}) {
        Bytes b;
        putStr(b, "Bank");
        putU32(b, count);
        cases.push_back({"count with the top bit set", b, "Invalid preset count"});
    }
    {
        Bytes b;
        putStr(b, "Bank");
        putU32(b, 0x7FFFFFFFu);
        putU32(b, 0);
        cases.push_back({"count beyond the bytes left", b, "Count 2147483647"});
    }
    {
        // More presets than a bank may hold, all present as empty bodies (8 bytes each).
        Bytes b;
        putStr(b, "Bank");
        putU32(b, kMaxBankPresets + 1);
        putBytes(b, Bytes(8 * (kMaxBankPresets + 1), 0));
        cases.push_back({"count beyond the bank limit", b, "Count 1025 exceeds the limit 1024"});
    }
    {
        // A damaged second preset: its one entry claims more bytes than remain.
        CAudioPresetBank source;
        fillBank(source, 1);
        Bytes b;
        putStr(b, "Bank");
        putU32(b, 2);
        putBytes(b, presetBody(*source.preset(0)));
        putStr(b, "k482:Broken");
        putU32(b, 1);
        putStr(b, "gain");
        putU32(b, 1000);
        putBytes(b, {1, 2, 3});
        cases.push_back({"damaged second preset", b, "Count 1000"});
    }
    for (const Case& c : cases) {
        CAudioPresetBank bank;
        fillBank(bank, 2, "Before");
        const Bytes before = body(bank);
        const std::string message = takeMessage(readFrom(bank, c.bytes));
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(body(bank), before) << c.what;
    }
}

TEST(CAudioPresetBankTest, LargestBankReadsBack) {
    Bytes b;
    putStr(b, "Bank");
    putU32(b, kMaxBankPresets);
    putBytes(b, Bytes(8 * kMaxBankPresets, 0));
    CAudioPresetBank bank;
    EXPECT_EQ(takeMessage(readFrom(bank, b)), "<no error>");
    EXPECT_EQ(bank.presetCount(), kMaxBankPresets);
}

TEST(CAudioPresetBankTest, ForeignPresetMakesBankIncompatible) {
    CAudioPresetBank bank;
    fillBank(bank, 4);
    EXPECT_EQ(bank.checkRegistryId(CString("k482"), -1), nullptr);
    bank.preset(2)->name = CString("QLCP:Soft");
    EXPECT_EQ(takeMessage(bank.checkRegistryId(CString("k482"), -1)), "Incompatible bank.");
    // Only the presets that will be copied are checked.
    EXPECT_EQ(bank.checkRegistryId(CString("k482"), 2), nullptr);
    EXPECT_EQ(takeMessage(bank.checkRegistryId(CString("k482"), 99)), "Incompatible bank.");
}

}  // namespace
}  // namespace caudiopresetbanktest
}  // namespace qel
