// Tests of the enumeration, preset and text converters: state names, stored preset titles, item texts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"
#include "Sources/Audio/Converters/CAudioParamConverterPreset.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Audio/ConverterTestUtil.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/StdlibWarnings.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace caudioparamconverterenumtest {
namespace {

using cvtest::ConverterTree;
using cvtest::range;
using cvtest::str;
using cvtest::text;

// Copies the array into a standard vector, so that a test can compare a whole list with one
// EXPECT_EQ and see both lists printed on failure.
std::vector<std::string> names(const CStringArray& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.count(); ++i) out.push_back(str(array[i]));
    return out;
}

// Builds an enumeration converter inside the given tree. The states text goes in as the
// state-names attribute, so the converter does the splitting itself; an empty text gives the
// "bare" converter without states.
CAudioParamConverterEnum* makeEnum(ConverterTree& tree, const char* name, const char* states) {
    return tree.ok<CAudioParamConverterEnum>(name, {{"state-names", states}},
                                             &CAudioParamConverterEnum::buildClassTable);
}

// ---- Enumeration ----------------------------------------------------------------------------

// (The names built in the loop: GCC 12 at -O3 for Windows, tests/Support/StdlibWarnings.h.)
QEL_STDLIB_FALSE_POSITIVES_BEGIN
TEST(EnumConverter, StateNamesSplitIntoLongAndShortNames) {
    ConverterTree tree;
    struct Case {
        const char* states;
        std::vector<std::string> longNames;
        std::vector<std::string> shortNames;
    };
    // An entry is long|short, and a third part is ignored. Short names hold at most 7 characters,
    // whether given or derived: "Lo-shelf" becomes "Lo-shel" and "Very long short" becomes "Very
    // lo". A bar at the very start separates nothing, so "|abc" stays whole in both lists. Empty
    // entries vanish instead of taking an index, so in "Off;;On;" the state On has index 1.
    const std::vector<Case> cases = {
        {"Off;On", {"Off", "On"}, {"Off", "On"}},
        {"Lo-shelf|Lo-shlf", {"Lo-shelf"}, {"Lo-shlf"}},
        {"Lo-shelf", {"Lo-shelf"}, {"Lo-shel"}},
        {"-212/0.05", {"-212/0.05"}, {"-212/0."}},
        {"Bandpass|BPass", {"Bandpass"}, {"BPass"}},
        {"a|b|c", {"a"}, {"b"}},
        {"|abc", {"|abc"}, {"|abc"}},
        {"Lo|Very long short", {"Lo"}, {"Very lo"}},
        {"Off;;On;", {"Off", "On"}, {"Off", "On"}},
        {";", {}, {}},
        {"", {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // One tree serves all cases, so each converter gets a name of its own: e0, e1 and so on.
        const std::string name = "e" + std::to_string(n++);
        CAudioParamConverterEnum* e = makeEnum(tree, name.c_str(), c.states);
        EXPECT_EQ(names(e->stateNames), c.longNames) << c.states;
        EXPECT_EQ(names(e->shortNames), c.shortNames) << c.states;
    }
}
QEL_STDLIB_FALSE_POSITIVES_END

TEST(EnumConverter, SettingStateNamesAgainRebuildsBothLists) {
    ConverterTree tree;
    CAudioParamConverterEnum* e = makeEnum(tree, "e", "A|a;B|b;C");
    CAttributeValue value;
    value.setFromText("X;Y|y");
    // Calls the attribute setter directly on a converter that already has three states. Both lists
    // must shrink to two; appending, or clearing just one of them, would leave long and short
    // names out of step. A null result means no error.
    ASSERT_EQ(e->attrStateNames(&value), nullptr);
    EXPECT_EQ(names(e->stateNames), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(names(e->shortNames), (std::vector<std::string>{"X", "y"}));
}

TEST(EnumConverter, TextsByStateIndex) {
    ConverterTree tree;
    CAudioParamConverterEnum* onOff = makeEnum(tree, "enable", "Off;On");
    CAudioParamConverterEnum* filters =
        makeEnum(tree, "filters", "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf");
    // Without states the converter shows the index itself as a number, instead of "Reserve" for an
    // index that has no name.
    CAudioParamConverterEnum* bare = makeEnum(tree, "enum", "");
    const CAudioParamInfo zeroOne = range(0, 1);
    const CAudioParamInfo zeroThree = range(0, 3);
    const CAudioParamInfo oneTo32 = range(1, 32);
    struct Case {
        const CAudioParamConverterEnum* converter;
        const CAudioParamInfo* info;
        double value;
        int32_t form;
        const char* expected;
    };
    // The value is rounded before the lookup: 0.49 gives index 0, 0.5 gives 1, and -0.5 goes away
    // from zero to -1, which has no state. Huge values and NaN must end in "Reserve" too, not in a
    // wild index. Form 2 picks the short name; the other forms, even the unknown 9, pick the long
    // one. The bare converter on 1..32 shows value minus 1 and does not clamp: 40 gives "39" and
    // -3 gives "-4".
    const std::vector<Case> cases = {
        {onOff, &zeroOne, 0, 0, "Off"},        {onOff, &zeroOne, 1, 0, "On"},
        {onOff, &zeroOne, 1, 2, "On"},         {onOff, &zeroOne, 2, 0, "Reserve"},
        {onOff, &zeroOne, -1, 0, "Reserve"},   {onOff, &zeroOne, 0.49, 0, "Off"},
        {onOff, &zeroOne, 0.5, 0, "On"},       {onOff, &zeroOne, -0.5, 0, "Reserve"},
        {onOff, &zeroOne, 1e30, 0, "Reserve"}, {onOff, &zeroOne, std::nan(""), 2, "Reserve"},
        {filters, &zeroThree, 2, 0, "Lo-shelf"}, {filters, &zeroThree, 2, 1, "Lo-shelf"},
        {filters, &zeroThree, 2, 2, "Lo-shlf"},  {filters, &zeroThree, 3, 2, "Hi-shlf"},
        {filters, &zeroThree, 3, 9, "Hi-shelf"},
        {bare, &oneTo32, 7, 0, "6"},           {bare, &oneTo32, 1, 2, "0"},
        {bare, &oneTo32, -3, 0, "-4"},         {bare, &oneTo32, 40, 1, "39"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(*c.converter, *c.info, c.value, c.form), c.expected)
            << str(c.converter->fullName) << " " << c.value << " form " << c.form;
    }
    // The index counts from whole(m).
    EXPECT_EQ(text(*onOff, range(5, 6), 6, 0), "On");
    // whole(4.6) is 5, so the value 6 has index 6 - 5 = 1. Subtracting first and rounding later
    // would give 1.4, also index 1, so this case pins the result and not the order of the steps.
    EXPECT_EQ(text(*onOff, range(4.6, 6), 6, 0), "On");
}

TEST(EnumConverter, IntegerInputAndWholeMapping) {
    ConverterTree tree;
    CAudioParamConverterEnum* e = makeEnum(tree, "e", "A;B;C;D");
    const CAudioParamInfo zeroThree = range(0, 3);
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Input is a whole number, decimal or hexadecimal, clamped to the range: "9" ends at 3 and
    // "-4" at 0. State names are refused although the converter displays them, and so is "1.0".
    const std::vector<Case> cases = {
        {"2", true, 2}, {"0x1", true, 1}, {"9", true, 3}, {"-4", true, 0},
        {"On", false, 0}, {"B", false, 0}, {"1.0", false, 0}, {"", false, 0},
        // Beyond 32 bits the nearest end, not the wrapped value (4294967297 would wrap to 1).
        {"4294967297", true, 3}, {"99999999999", true, 3}, {"-4294967297", true, 0},
        {"0x100000001", true, 3},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected result, so a converter that never writes the flag
        // fails the check below.
        bool ok = !c.ok;
        EXPECT_EQ(e->textToValue(zeroThree, 0, CString(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // A failure gives whole(m), clamped.
    bool ok = true;
    // whole(1.6) is 2, so the fallback can lie above the minimum itself; likewise 0.5 gives 1
    // below.
    EXPECT_EQ(e->textToValue(range(1.6, 3), 0, CString("x"), &ok), 2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(e->textToValue(range(0.5, 3), 0, CString("x"), &ok), 1);
    // The bare "enum" on 1..32: the typed value is the value itself.
    CAudioParamConverterEnum* bare = makeEnum(tree, "enum", "");
    // Display and input are not inverse here: the value 7 is shown as "6", while typing "7" sets
    // 7. Only the display subtracts the minimum.
    EXPECT_EQ(bare->textToValue(range(1, 32), 0, CString("7"), &ok), 7);
    EXPECT_TRUE(ok);
    // parseValue: unclamped, 0 on failure.
    EXPECT_EQ(e->parseValue(zeroThree, 0, CString("-12"), &ok), -12);
    EXPECT_TRUE(ok);
    EXPECT_EQ(e->parseValue(zeroThree, 0, CString("x"), &ok), 0);
    EXPECT_FALSE(ok);
    // The # prefix also marks hexadecimal, and the success flag is optional: a caller that does
    // not need it may pass null.
    EXPECT_EQ(e->parseValue(zeroThree, 0, CString("#10"), nullptr), 16);

    // normToValue rounds m + norm (M - m); valueToNorm is linear.
    EXPECT_EQ(e->normToValue(zeroThree, 0, 0.5), 2);  // 1.5 away from zero
    EXPECT_EQ(e->normToValue(zeroThree, 0, 0.49), 1);
    EXPECT_EQ(e->normToValue(zeroThree, 0, 0.0), 0);
    EXPECT_EQ(e->normToValue(zeroThree, 0, 1.0), 3);
    EXPECT_EQ(e->normToValue(range(-3, 0), 0, 0.5), -2);  // -1.5 away from zero
    // At whole values the two mappings must undo each other, although v / 3 is not exact in
    // binary; the rounding in normToValue absorbs the error.
    for (double v : {0.0, 1.0, 2.0, 3.0}) {
        EXPECT_DOUBLE_EQ(e->valueToNorm(zeroThree, 0, v), v / 3);
        EXPECT_EQ(e->normToValue(zeroThree, 0, e->valueToNorm(zeroThree, 0, v)), v);
    }
    // No rounding in this direction: (3.5 - 2) / (4 - 2) = 0.75, where a value rounded to 4 first
    // would give 1.
    EXPECT_DOUBLE_EQ(e->valueToNorm(range(2, 4), 0, 3.5), 0.75);
}

// ---- Preset ---------------------------------------------------------------------------------

// A stored preset list: bank count, then banks of presets with one small entry each.
// count overrides the bank count written when given.
CByteBuffer presetList(const std::vector<std::vector<std::string>>& banks,
                       std::optional<int32_t> count = std::nullopt) {
    // Each bank is an empty string, a preset count and its presets. Each preset is its name, an
    // entry count of 1, the entry's key, a data length of 3 and the three data bytes. The order
    // must match what the converter reads, and the damaged lists further down rely on these
    // positions.
    CMemoryWriteBuffer w;
    EXPECT_EQ(w.writeInt32(count.value_or(static_cast<int32_t>(banks.size()))), nullptr);
    for (const auto& bank : banks) {
        EXPECT_EQ(w.writeString(CString("")), nullptr);
        EXPECT_EQ(w.writeInt32(static_cast<int32_t>(bank.size())), nullptr);
        for (const std::string& name : bank) {
            EXPECT_EQ(w.writeString(CString(name.c_str())), nullptr);
            EXPECT_EQ(w.writeInt32(1), nullptr);
            EXPECT_EQ(w.writeString(CString("mode-name")), nullptr);
            EXPECT_EQ(w.writeInt32(3), nullptr);
            EXPECT_EQ(w.write("abc", 3), nullptr);
        }
    }
    CByteBuffer out;
    w.getData(out, true);
    return out;
}

CByteBuffer bytes(const std::string& raw) {
    CByteBuffer out;
    // The length is passed on explicitly, so zero bytes inside the data survive.
    out.assign(raw.data(), static_cast<int32_t>(raw.size()));
    return out;
}

// Both stores point at empty temporary folders for the test and forget their cache around it.
class PresetConverter : public ::testing::Test {
protected:
    // Writes under the chunk id "alst", the same id that the embedded initial list carries in the
    // test of damaged items.
    void store(CApplicationData& data, const char* item, const CByteBuffer& list) {
        data.writeValue(CString(item), list, nullptr, chunkId("alst"));
    }
    // The store name doubles as the object name. The error goes back to the caller, which checks
    // it.
    CAudioParamConverterPreset* make(const char* storeName, CError** err) {
        return tree.make<CAudioParamConverterPreset>(
            storeName, {{"store-name", storeName}, {"is-discrete", "true"}}, err);
    }

    // Declared before the tree, so the folders exist before any converter is made and are removed
    // only after the tree is gone.
    test::TempAppDataFolders folders;
    ConverterTree tree;
};

// The tag up to the colon is dropped from each title, and banks after the first contribute
// nothing.
TEST_F(PresetConverter, TitlesOfTheFirstStoredBank) {
    store(g_localData, "compander-presets",
          presetList({{"QLCP:Off", "QLCP:Exp Extra", "QLCP:Exp Hard", "QLCP:Exp Soft",
                       "QLCP:Comp Extra", "QLCP:Comp Hard", "QLCP:Comp Soft"},
                      {"QLCP:Second bank"}}));
    CError* err = nullptr;
    CAudioParamConverterPreset* c = make("compander-presets", &err);
    // The streamed message is evaluated only when the assertion fails, so takeMessage is not
    // reached with a null error.
    ASSERT_EQ(err, nullptr) << objtest::takeMessage(err);
    EXPECT_TRUE(c->isDiscrete);
    EXPECT_EQ(names(c->stateNames),
              (std::vector<std::string>{"Off", "Exp Extra", "Exp Hard", "Exp Soft", "Comp Extra",
                                        "Comp Hard", "Comp Soft"}));
    const CAudioParamInfo info = range(0, 6);
    // These titles carry no short name, so all forms agree. Form 2 shows the full "Comp Extra":
    // the 7-character limit of the enumeration converter does not apply here. Seven titles fill
    // the indices 0 to 6, so 7 is the first one without a title.
    for (int32_t form : {0, 1, 2}) {
        EXPECT_EQ(text(*c, info, 0, form), "Off");
        EXPECT_EQ(text(*c, info, 4, form), "Comp Extra");
        EXPECT_EQ(text(*c, info, 7, form), "Reserve");
        EXPECT_EQ(text(*c, info, -1, form), "Reserve");
    }
    bool ok = false;
    EXPECT_EQ(c->textToValue(info, 0, CString("3"), &ok), 3);
    EXPECT_TRUE(ok);
    // As with the enumeration, a displayed title is not accepted as input; the result is the low
    // end of the range and the flag turns false.
    EXPECT_EQ(c->textToValue(info, 0, CString("Off"), &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c->parseValue(info, 0, CString("0x2"), &ok), 2);
    EXPECT_EQ(c->normToValue(info, 0, 0.75), 5);  // 4.5 away from zero
    EXPECT_DOUBLE_EQ(c->valueToNorm(info, 0, 3), 0.5);

    // Later changes of the stored list do not reach the converter.
    store(g_localData, "compander-presets", presetList({{"QLCP:Changed"}}));
    // The titles were copied when the converter was made, so a new stored list shows up only in a
    // converter made afterwards.
    EXPECT_EQ(text(*c, info, 0, 0), "Off");
}

// The tag ends at the first colon, even when it is empty: "X:a:b" gives "a:b" and ":lead" gives
// "lead". The long name keeps its semicolons, while the short name is the second part, uncut at
// any length. "A;B;C" has the short name "B", but ";;Only" has an empty second part and falls back
// to the whole title.
TEST_F(PresetConverter, ShortNamesAndTitlesWithoutTag) {
    store(g_localData, "titles",
          presetList({{"QLGL:Vocal;Voc", "NoTag", "X:a:b", ":lead", "T:;;Only", "T:A;B;C",
                       "T:A very long title;Long short name"}}));
    CError* err = nullptr;
    CAudioParamConverterPreset* c = make("titles", &err);
    ASSERT_EQ(err, nullptr) << objtest::takeMessage(err);
    EXPECT_EQ(names(c->stateNames),
              (std::vector<std::string>{"Vocal;Voc", "NoTag", "a:b", "lead", ";;Only", "A;B;C",
                                        "A very long title;Long short name"}));
    EXPECT_EQ(names(c->shortNames),
              (std::vector<std::string>{"Voc", "NoTag", "a:b", "lead", ";;Only", "B",
                                        "Long short name"}));
    const CAudioParamInfo info = range(0, 6);
    EXPECT_EQ(text(*c, info, 0, 0), "Vocal;Voc");
    EXPECT_EQ(text(*c, info, 0, 1), "Vocal;Voc");
    EXPECT_EQ(text(*c, info, 0, 2), "Voc");
}

// The slash selects the store and is not part of the item name: both lists are stored under the
// same name, and the titles tell which one was read.
TEST_F(PresetConverter, LeadingSlashReadsTheMakerWideStore) {
    store(g_globalData, "routing-presets", presetList({{"QLIO:Global"}}));
    store(g_localData, "routing-presets", presetList({{"QLIO:Local"}}));
    CError* err = nullptr;
    CAudioParamConverterPreset* global = make("/routing-presets", &err);
    ASSERT_EQ(err, nullptr) << objtest::takeMessage(err);
    EXPECT_EQ(names(global->stateNames), (std::vector<std::string>{"Global"}));
    CAudioParamConverterPreset* local = make("routing-presets", &err);
    ASSERT_EQ(err, nullptr) << objtest::takeMessage(err);
    EXPECT_EQ(names(local->stateNames), (std::vector<std::string>{"Local"}));
}

// An absent or empty list is an ordinary state, not an error: the init succeeds and the converter
// simply has no states.
TEST_F(PresetConverter, EmptyListsGiveNoStatesAndReserve) {
    store(g_localData, "zero-banks", presetList({}));
    // A bank does follow the count of -2, yet its title must not show up: a negative count reads
    // as no banks.
    store(g_localData, "negative-banks", presetList({{"QLCP:Hidden"}}, -2));
    store(g_localData, "empty-bank", presetList({{}}));
    const CAudioParamInfo info = range(0, 3);
    for (const char* name : {"", "missing-presets", "zero-banks", "negative-banks", "empty-bank"}) {
        CError* err = nullptr;
        // Made without make(), which would use the store name, empty in the first case, as the
        // object name as well.
        CAudioParamConverterPreset* c =
            tree.make<CAudioParamConverterPreset>("p", {{"store-name", name}}, &err);
        ASSERT_EQ(err, nullptr) << name << ": " << objtest::takeMessage(err);
        EXPECT_TRUE(c->stateNames.isEmpty()) << name;
        EXPECT_TRUE(c->shortNames.isEmpty()) << name;
        // Unlike the enumeration converter without states, which shows the index as a number, this
        // one shows "Reserve".
        EXPECT_EQ(text(*c, info, 0, 0), "Reserve") << name;
        EXPECT_EQ(text(*c, info, 0, 2), "Reserve") << name;
    }
}

// A damaged stored list is logged and replaced by the list the module carries, or by no
// states without one: it never fails the init (which would take the shared tree down).
TEST_F(PresetConverter, DamagedItemsAreLoggedAndFallBackToTheInitialList) {
    const std::string logPath = folders.path() + "/log.txt";
    setDebugLogPath(logPath.c_str());
    // Reads the file afresh on each call, so each check sees what has been logged up to then.
    const auto logText = [&] {
        std::ifstream file(logPath, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    // Two bytes are too short even for the four-byte bank count. The explicit length keeps the
    // zero byte in the string.
    store(g_localData, "two-bytes", bytes(std::string("\x01\x00", 2)));
    CByteBuffer cut = presetList({{"QLCP:Off", "QLCP:On"}});
    // Dropping the last two bytes leaves one of the three data bytes that the last entry
    // announces, so the damage shows only at the very end of an otherwise valid list.
    store(g_localData, "cut-bank", bytes(std::string(reinterpret_cast<const char*>(cut.getData()),
                                                     cut.getLength() - 2)));
    // A bank that claims two presets while it holds one.
    CByteBuffer miscounted = presetList({{"QLCP:Only"}});
    // Bytes 0 to 3 hold the bank count and 4 to 7 the bank's empty string, so byte 8 is the low
    // byte of the preset count. The reader then looks for a second preset past the end.
    miscounted.getData()[8] = 2;
    store(g_localData, "miscounted", miscounted);
    for (const char* name : {"two-bytes", "cut-bank", "miscounted"}) {
        CError* err = nullptr;
        CAudioParamConverterPreset* c = make(name, &err);
        ASSERT_EQ(err, nullptr) << name << ": " << objtest::takeMessage(err);
        EXPECT_TRUE(c->stateNames.isEmpty()) << name;
        EXPECT_EQ(text(*c, range(0, 3), 0, 0), "Reserve") << name;
        // The log names the converter's source and its name.
        const std::string log = logText();
        EXPECT_NE(log.find("CAudioParamConverterPreset.cpp"), std::string::npos) << log;
        EXPECT_NE(log.find(name), std::string::npos) << log;
    }
    EXPECT_NE(logText().find("Premature end of memory resource"), std::string::npos);

    // With an embedded initial list of the same name, its titles stand in.
    CMemoryWriteBuffer chunk;
    ASSERT_EQ(writeCompressedData(chunk, presetList({{"QLCP:Initial", "QLCP:Second"}}),
                                  chunkId("alst")),
              nullptr);
    CByteBuffer body;
    chunk.getData(body, true);
    // An embedded resource starts with its length in four bytes, low byte first, followed by the
    // chunk: a length of 300 gives 44, 1, 0, 0.
    std::vector<uint8_t> blob(4);
    const auto length = static_cast<uint32_t>(body.getLength());
    for (int k = 0; k < 4; ++k) blob[k] = static_cast<uint8_t>(length >> (8 * k));
    blob.insert(blob.end(), body.getData(), body.getData() + body.getLength());
    // The entry name is "AppDataLocal_" plus the item name, which ties the resource to the local
    // store's item. The null pair ends the table.
    const CResourceEntry table[] = {{blob.data(), "AppDataLocal_miscounted"}, {nullptr, nullptr}};
    CResourceReader::setResourceTable(table);
    // The map is built from the table, so the table has to be set first.
    CResourceReader::fillResourceMap();
    CError* err = nullptr;
    // The stored item is still the damaged one, so these titles can come only from the embedded
    // list.
    CAudioParamConverterPreset* c = make("miscounted", &err);
    // Undone before the assertions below, which may leave the test early; the table and its blob
    // are locals and must not stay registered.
    CResourceReader::setResourceTable(nullptr);
    CResourceReader::freeResourceMap();
    setDebugLogPath(nullptr);
    ASSERT_EQ(err, nullptr) << objtest::takeMessage(err);
    EXPECT_EQ(names(c->stateNames), (std::vector<std::string>{"Initial", "Second"}));
}

// ---- Text -----------------------------------------------------------------------------------

TEST(TextConverter, ShowsTheStringItemOfTheKey) {
    ConverterTree tree;
    auto* c = tree.ok<CAudioParamConverterText>("text", {{"is-discrete", "true"}});
    EXPECT_TRUE(c->isDiscrete);
    CAudioParamData data;
    data.addString(CString("L"));
    // Strings and raw items share one run of keys starting at 1: "L" is 1, the raw item 2 and
    // "Default" 3.
    const int32_t raw = data.addRaw();
    const int32_t key = data.addString(CString("Default"));
    ASSERT_EQ(key, 3);
    const CAudioParamInfo info = range(0, 8388608);
    for (int32_t form : {0, 1, 2}) {
        EXPECT_EQ(text(*c, info, 3.2, form, &data), "Default");
        EXPECT_EQ(text(*c, info, 2.5, form, &data), "Default");  // whole(2.5) = 3
    }
    // No item has key 4. A missing key, a raw item and missing data all give an empty text, not
    // "Reserve" or an error.
    EXPECT_EQ(text(*c, info, 4, 0, &data), "");
    EXPECT_EQ(text(*c, info, raw, 0, &data), "");
    EXPECT_EQ(text(*c, info, 1, 0, &data), "L");
    EXPECT_EQ(text(*c, info, 3, 0, nullptr), "");

    // Every text is accepted as 0.
    for (const char* typed : {"", "abc", "12", " x "}) {
        bool ok = false;
        EXPECT_EQ(c->textToValue(info, 0, CString(typed), &ok), 0.0);
        EXPECT_TRUE(ok);
        // Reset, so that parseValue has to set the flag itself and cannot pass on the result of
        // textToValue.
        ok = false;
        EXPECT_EQ(c->parseValue(info, 0, CString(typed), &ok), 0.0);
        EXPECT_TRUE(ok);
    }
    // Linear mapping.
    EXPECT_DOUBLE_EQ(c->normToValue(range(0, 10), 0, 0.3), 3);
    EXPECT_DOUBLE_EQ(c->valueToNorm(range(0, 10), 0, 3), 0.3);
}

}  // namespace
}  // namespace caudioparamconverterenumtest
}  // namespace qel
