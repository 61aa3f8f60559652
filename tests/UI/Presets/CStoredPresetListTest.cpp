// Stored preset lists: the body byte for byte, bounded counts, and the item through the store.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "tests/Audio/PresetTestUtil.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace cstoredpresetlisttest {
namespace {

using Banks = CStoredPresetList::Banks;
using prtest::Bytes;
using test::takeMessage;
using test::toStd;

Bytes bodyOf(const Banks& banks) {
    return prtest::capture([&](COutputStream& s) { return CStoredPresetList::writeBody(s, banks); });
}

CAudioPresetBank* addBank(Banks& banks, const char* name) {
    banks.push_back(std::make_unique<CAudioPresetBank>());
    banks.back()->name = CString(name);
    return banks.back().get();
}

TEST(CStoredPresetListTest, BodyIsTheBankCountAndTheBankBodies) {
    Banks banks;
    EXPECT_EQ(bodyOf(banks), (Bytes{0, 0, 0, 0}));  // the emptied list

    addBank(banks, "");  // an empty name and no presets
    CAudioPreset* p = addBank(banks, "Mine")->addPreset();
    p->name = CString("QLER:6 dB");
    for (const char* key : {"low", "high", "step"}) p->findOrInsertEntry(CString(key)).assign(key, 1);
    Bytes expected;
    prtest::putU32(expected, 2);
    prtest::putStr(expected, "");
    prtest::putU32(expected, 0);
    prtest::putStr(expected, "Mine");
    prtest::putU32(expected, 1);
    prtest::putStr(expected, "QLER:6 dB");
    prtest::putU32(expected, 3);
    for (const char* key : {"high", "low", "step"}) {  // ascending entry names
        prtest::putStr(expected, key);
        prtest::putU32(expected, 1);
        expected.push_back(static_cast<uint8_t>(key[0]));
    }
    EXPECT_EQ(bodyOf(banks), expected);

    Banks back;
    CMemoryReader reader(expected.data(), static_cast<int32_t>(expected.size()));
    ASSERT_EQ(takeMessage(CStoredPresetList::readBody(reader, back)), "");
    EXPECT_EQ(bodyOf(back), expected);
}

TEST(CStoredPresetListTest, CountsAreBoundedByTheBytesLeft) {
    const struct {
        const char* what;
        uint32_t count;
        bool fails;
    } cases[] = {
        {"top bit set: no banks", 0x80000000u, false},
        {"zero", 0, false},
        {"far more than the bytes", 0x7FFFFFFFu, true},
        {"one more than fits", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes body;
        prtest::putU32(body, c.count);
        for (int i = 0; i < 2; ++i) {  // two empty banks
            prtest::putStr(body, "");
            prtest::putU32(body, 0);
        }
        Banks banks;
        addBank(banks, "old");
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        EXPECT_EQ(takeMessage(CStoredPresetList::readBody(reader, banks)).empty(), !c.fails);
        EXPECT_TRUE(banks.empty());
    }
}

TEST(CStoredPresetListTest, ItemRoundTripsThroughTheStoreAndAFailedWriteIsReported) {
    test::TempAppDataFolders folders;
    Banks banks;
    addBank(banks, "B")->addPreset()->name = CString("k482:P");
    ASSERT_EQ(takeMessage(CStoredPresetList::write(CString("shared-banks"), false, banks, nullptr)), "");
    Banks back;
    ASSERT_EQ(takeMessage(CStoredPresetList::read(CString("shared-banks"), false, back, true)), "");
    EXPECT_EQ(bodyOf(back), bodyOf(banks));

    // Absent everywhere and not embedded: no error, the banks stay.
    ASSERT_EQ(takeMessage(CStoredPresetList::read(CString("spectrum-presets-user"), false, back, true)), "");
    EXPECT_EQ(back.size(), 1u);

    // A user folder that cannot be made: the write says so.
    const std::string blocker = folders.path() + "/file";
    std::ofstream(blocker) << "x";
    folders.moveUserFolder(blocker);
    test::TempAppDataFolders::resetStores();
    EXPECT_EQ(takeMessage(CStoredPresetList::write(CString("shared-banks"), false, banks, nullptr)),
              "The list 'shared-banks' could not be written (see the log for the reason).");
    test::TempAppDataFolders::resetStores();
}

}  // namespace
}  // namespace cstoredpresetlisttest
}  // namespace qel
