// The product's preset content as the plug-in reads it: the embedded factory bank through
// CAudioPresetBank::readResource, the five initial stored lists through the application data
// stores (the path of the registries and the preset converters), and their key numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "kPresetResources.h"
#include "kPresetTestTrees.h"
#include "tests/Presets/PresetTestSupport.h"
#include "tests/Support/SharedTreeStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace presetcontenttest {
namespace {

using presettest::readBlock;
using presettest::single;
using presettest::str;

// Pins the names, order, entry counts and numbers of the embedded presets against tables written
// out here. One start of the shared tree serves the whole suite, and the tests read from it
// through the static members and the global data stores. The factory bank is loaded by resource
// name, the lists through readList. Later tests follow the same lists into their users: the preset
// converters that show titles, and an instance whose collector applies the factory Default. Mode
// numbers are positions in the lists, so reordering a list changes what a stored number selects.
class PresetContent : public ::testing::Test {
protected:
    // The module's start-up over the product tree, its skin and the preset resources, with
    // empty application-data folders: every stored list comes from its embedded contents.
    static void SetUpTestSuite() {
        folders = new test::TempAppDataFolders;
        // The joined table lives on the heap because the start-up gets a bare pointer into it; it
        // is deleted only after the stop.
        rows = new std::vector<CResourceEntry>(
            presettest::joinTables({kPresetTestTrees, kPresetResources}));
        startup.start(kFactoryTable, rows->data(), "preset_content_log.txt");
    }
    static void TearDownTestSuite() {
        // The stop comes first, while the resource rows and the folders still exist.
        startup.stop();
        delete rows;
        delete folders;
    }

    // The first bank of a stored list, read as the registries read it: count, then one bank.
    static void readList(CApplicationData& store, const char* item, CAudioPresetBank& bank) {
        CByteBuffer bytes;
        // The bytes arrive ready to parse, beginning with the count, so no decompression step is
        // needed here as it is for a compiled chunk.
        store.readValue(CString(item), bytes, chunkId("alst"), false);
        // The count alone takes four bytes, so a list that holds a bank must be longer.
        ASSERT_GT(bytes.getLength(), 4) << item;
        CMemoryReader reader(bytes.getData(), bytes.getLength());
        int32_t count = 0;
        ASSERT_EQ(reader.readInt32(count), nullptr);
        EXPECT_EQ(count, 1) << item;
        // The error is kept in a variable and tested with EXPECT, which does not return, so the
        // destroy below is reached on failure too.
        CError* err = bank.read(reader);
        EXPECT_EQ(err, nullptr) << item;
        CError::destroy(err);
        // A null data pointer means the reader is used up; anything else shows that the bank ended
        // before its data did.
        EXPECT_EQ(reader.getData(), nullptr) << item << ": bytes after the bank";
    }

    // Keeps the bank's order, so one comparison with a list of names checks titles, count and
    // order together.
    static std::vector<std::string> names(const CAudioPresetBank& bank) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < bank.presetCount(); ++i) out.push_back(str(bank.preset(i)->name));
        return out;
    }

    static inline test::SharedTreeStartup startup;
    static inline test::TempAppDataFolders* folders = nullptr;
    static inline std::vector<CResourceEntry>* rows = nullptr;
};

TEST_F(PresetContent, FactoryBankHoldsDefaultAndSixteenSettings) {
    CAudioPresetBank bank;
    CError* err = bank.readResource(CString("FactoryROM.cbf"));
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(str(bank.name), "Factory ROM");
    ASSERT_EQ(bank.presetCount(), 17);
    EXPECT_EQ(str(bank.preset(0)->name), "k482:Default");
    // 40 is the 38 entries that the other presets hold plus the instance name and the window size.
    EXPECT_EQ(bank.preset(0)->entryCount(), 40);

    // Every other preset: a title of its own and every storable member of the master registry
    // (the Default adds the two persistent ones, the instance name and the window size).
    std::set<std::string> titles;
    for (int32_t i = 1; i < 17; ++i) {
        const CAudioPreset& p = *bank.preset(i);
        const std::string name = str(p.name);
        EXPECT_EQ(name.rfind("k482:", 0), 0u) << name;
        // "k482:" is five characters long, so a longer name has a title after the prefix.
        EXPECT_GT(name.size(), 5u);
        // The insertion reports false for a name already in the set, which makes a duplicate title
        // fail.
        EXPECT_TRUE(titles.insert(name).second) << name;
        EXPECT_EQ(p.entryCount(), 38) << name;
        EXPECT_EQ(p.findEntry(CString("instance-name")), nullptr) << name;
        EXPECT_NE(p.findEntry(CString("modCorvantis.eq-params.freq")), nullptr) << name;
    }

    // Blocks name their definitions below the master hierarchy; the Default holds the tree's
    // defaults.
    const CAudioPreset& def = *bank.preset(0);
    for (auto* node = def.entries().first(); node != nullptr; node = def.entries().next(node)) {
        const std::string key = str(node->key);
        // readBlock must be told whether a block holds text or numbers, so the four text entries
        // of the Default are listed by key. A new text parameter in the master registry has to be
        // added here.
        const int32_t dtype = key == "instance-name" || key == "io-params.group-names" ||
                                      key == "io-params.in-channel-names" ||
                                      key == "modCorvantis.spectrum-params.mode-name"
                                  ? kParamDataString
                                  : kParamDataNumeric;
        // Keys are relative while block names are full: the key "oversampling" goes with the block
        // name "audio.modMain.oversampling".
        EXPECT_EQ(readBlock(def, key.c_str(), dtype).name, "audio.modMain." + key);
    }
    EXPECT_EQ(single(def, "oversampling"), 2.0);
    // A selector has one element in each of eight groups; the equaliser frequencies below are the
    // other shape, one group of seven elements.
    EXPECT_EQ(readBlock(def, "modCorvantis.compander").groups,
              std::vector<std::vector<double>>(8, std::vector<double>{2.0}));
    // The outer parentheses are needed because the preprocessor would take the commas between
    // braces as separators of macro arguments.
    EXPECT_EQ(readBlock(def, "modCorvantis.eq-params.freq").groups,
              (std::vector<std::vector<double>>{{31, 125, 250, 500, 1000, 2000, 8000}}));
    EXPECT_EQ(readBlock(def, "instance-name", kParamDataString).strings,
              std::vector<std::string>{"Unnamed instance"});
    EXPECT_EQ(readBlock(def, "main-window-size").groups,
              (std::vector<std::vector<double>>{{844, 610}}));

    // A setting as its source gives it: "Vocal Presence Lift" compresses gently (Comp Soft)
    // and lifts 3 kHz by 3 dB (stored as a linear factor) behind a 80 Hz high-pass.
    const CAudioPreset* vocal = nullptr;
    // Found by name, so the position of this preset in the bank is free to change.
    for (int32_t i = 0; i < 17; ++i) {
        if (str(bank.preset(i)->name) == "k482:Vocal Presence Lift") vocal = bank.preset(i);
    }
    ASSERT_NE(vocal, nullptr);
    // 6 is a position in the "compander-presets" list, counted from 0: "Off" is 0, "Exp Extra" 1,
    // and so on to "Comp Soft" at 6.
    EXPECT_EQ(readBlock(*vocal, "modCorvantis.compander").groups,
              std::vector<std::vector<double>>(8, std::vector<double>{6.0}));
    // Mode, frequency and gain are parallel: the same element number in the three blocks describes
    // one band. Band 0 is the high-pass at 80 Hz, band 4 the lift at 3 kHz.
    const auto modes = readBlock(*vocal, "modCorvantis.eq-params.mode").groups;
    const auto freqs = readBlock(*vocal, "modCorvantis.eq-params.freq").groups;
    const auto gains = readBlock(*vocal, "modCorvantis.eq-params.gain").groups;
    ASSERT_EQ(modes.size(), 1u);
    ASSERT_EQ(modes[0].size(), 7u);
    EXPECT_EQ(modes[0][0], 5.0);
    EXPECT_EQ(freqs[0][0], 80.0);
    EXPECT_EQ(modes[0][4], 1.0);
    EXPECT_EQ(freqs[0][4], 3000.0);
    // 3 dB is 10^(3/20), about 1.4125; the small tolerance allows for rounding in the power
    // function.
    EXPECT_NEAR(gains[0][4], std::pow(10.0, 3.0 / 20.0), 1e-12);
}

TEST_F(PresetContent, StoredListsHoldTheirPresetsInOrder) {
    struct Case {
        CApplicationData* store;
        const char* item;
        std::vector<std::string> names;
        int32_t entries;  // of every preset; -1: not the same in all
    };
    // The order of the names is part of the content, because other presets select modes by
    // position. The compander, glowrine and range lists belong to the local store, routing and
    // spectrum to the global one.
    const std::vector<Case> cases = {
        {&g_localData, "compander-presets",
         {"QLCP:Off", "QLCP:Exp Extra", "QLCP:Exp Hard", "QLCP:Exp Soft", "QLCP:Comp Extra",
          "QLCP:Comp Hard", "QLCP:Comp Soft"},
         16},
        {&g_localData, "glowrine-presets",
         {"QLGL:Very Hard", "QLGL:Hard", "QLGL:Soft", "QLGL:Very Soft", "QLGL:Clean"},
         13},
        {&g_localData, "eqrange-presets",
         {"QLER:3 dB", "QLER:6 dB", "QLER:9 dB", "QLER:12 dB", "QLER:15 dB", "QLER:18 dB",
          "QLER:24 dB", "QLER:30 dB"},
         4},
        {&g_globalData, "routing-presets",
         {"QLIO:Default Stereo", "QLIO:2.1 Stereo", "QLIO:5.1 Surround", "QLIO:Dual Mono",
          "QLIO:Mid-Side Stereo", "QLIO:Mono To Stereo", "QLIO:Stereo Side-Chain",
          "QLIO:Mono Side-Chain", "QLIO:Force Mono"},
         -1},
        {&g_globalData, "spectrum-presets",
         {"QLSP:Off", "QLSP:Default", "QLSP:Slower", "QLSP:High Res", "QLSP:96 kHz",
          "QLSP:Master"},
         15},
    };
    for (const Case& c : cases) {
        CAudioPresetBank bank;
        readList(*c.store, c.item, bank);
        EXPECT_EQ(str(bank.name), "") << c.item;
        EXPECT_EQ(names(bank), c.names) << c.item;
        // The test of c.entries sits in the loop condition, so a list marked -1 skips the count
        // check entirely.
        for (int32_t i = 0; c.entries >= 0 && i < bank.presetCount(); ++i) {
            EXPECT_EQ(bank.preset(i)->entryCount(), c.entries) << str(bank.preset(i)->name);
        }
    }
}

TEST_F(PresetContent, CompanderModesHoldTheirStoredNumbers) {
    CAudioPresetBank bank;
    readList(g_localData, "compander-presets", bank);
    // Must hold before the loop, which indexes the bank and the table with the same number.
    ASSERT_EQ(bank.presetCount(), 7);
    // disable, then per stage: threshold, ratio (1/N), knee, attack, release (s), gain
    // (linear), inverse.
    struct Stage {
        // The table below fills these members by position, so their order must match its columns.
        double threshold, ratio, knee, attack, release, gain, inverse;
    };
    struct Mode {
        double disable;
        Stage s1, s2;
    };
    // Rows follow the order of the stored list. Row 2, "Exp Hard", is the one the factory Default
    // selects, and the last test looks for its numbers in a running instance.
    const Mode modes[7] = {
        {1, {-30, 0.5261043466017635, 40, 0.025, 0.1, 1.0, 1},
         {-20, 0.6260140942789439, 40, 0.025, 0.1, 0.8179208503287159, 0}},
        {0, {-30, 0.6108414797583029, 40, 0.003, 0.06, 2.3329192744919207, 0},
         {-23, 0.3333333333333333, 40, 0.003, 0.06, 0.37979204573626957, 1}},
        {0, {-30, 0.6648799438420004, 40, 0.001, 0.1, 2.1707898680190247, 0},
         {-38, 0.5399281914942553, 40, 0.001, 0.1, 0.2247854572139022, 1}},
        {0, {-30, 0.6648799438420004, 40, 0.02, 0.1, 1.8535022064275735, 0},
         {-33, 0.571968785258517, 40, 0.02, 0.1, 0.39745866248101447, 1}},
        {0, {-30, 0.3333333333333333, 40, 0.004, 0.1503728002267258, 0.20035656929252554, 1},
         {-40, 0.6232246187053457, 40, 0.004, 0.15, 3.7953570892100803, 0}},
        {0, {-30, 0.5261043466017635, 40, 0.001, 0.15, 0.315454468153335, 1},
         {-30, 0.6682915036496115, 40, 0.001, 0.15, 2.2395859052506966, 0}},
        {0, {-30, 0.5550601428532197, 40, 0.025, 0.15, 0.41800680727125744, 1},
         {-28, 0.6667785694811927, 40, 0.025, 0.15, 1.7804240836412384, 0}},
    };
    // The numbers are compared for exact equality, so a value that loses digits on its way through
    // source, compiler and reader fails. The switch, two stages of seven values and the mode name
    // make up the 16 entries that the list test counts.
    for (int32_t i = 0; i < 7; ++i) {
        const CAudioPreset& p = *bank.preset(i);
        // Adds the preset's name to failures inside the loop, which would otherwise show just the
        // numbers.
        SCOPED_TRACE(str(p.name));
        EXPECT_EQ(single(p, "disable"), modes[i].disable);
        for (int stage = 1; stage <= 2; ++stage) {
            const Stage& s = stage == 1 ? modes[i].s1 : modes[i].s2;
            // Gives the key prefix of the stage, "comp1-" or "comp2-".
            const std::string n = "comp" + std::to_string(stage) + "-";
            EXPECT_EQ(single(p, (n + "threshold").c_str()), s.threshold);
            EXPECT_EQ(single(p, (n + "ratio").c_str()), s.ratio);
            EXPECT_EQ(single(p, (n + "knee").c_str()), s.knee);
            EXPECT_EQ(single(p, (n + "attack").c_str()), s.attack);
            EXPECT_EQ(single(p, (n + "release").c_str()), s.release);
            EXPECT_EQ(single(p, (n + "gain").c_str()), s.gain);
            EXPECT_EQ(single(p, (n + "inverse").c_str()), s.inverse);
        }
        EXPECT_EQ(readBlock(p, "mode-name", kParamDataString).strings,
                  std::vector<std::string>{"User"});
        // These blocks keep the full definition path, unlike those of the range list, whose names
        // are stripped down to "low".
        EXPECT_EQ(readBlock(p, "disable").name,
                  "audio.modMain.modCorvantis.compander-params.disable");
        // Every mode but "Off" runs the stages in opposite directions.
        if (i > 0) {
            EXPECT_NE(single(p, "comp1-inverse"), single(p, "comp2-inverse"));
        }
    }
}

TEST_F(PresetContent, GlowrineModesHoldTheirStoredNumbers) {
    CAudioPresetBank bank;
    readList(g_localData, "glowrine-presets", bank);
    ASSERT_EQ(bank.presetCount(), 5);
    // The keys name the columns of the table below, so both must be changed together.
    const char* keys[10] = {"ratio-a", "ratio-b", "knee-a", "knee-b", "bias-I",
                            "bias-V",  "gain-I",  "gain-V", "feed-freq", "makeup-gain"};
    // Rows follow the list order from "Very Hard" to "Clean". The last two rows differ only in the
    // two ratios, the feed frequency and the makeup gain.
    const double values[5][10] = {
        {0.6725686520465526, 0.12120419454863748, 14.433620739432778, 10.485482784505034,
         -2.725806886197981, 0.053908273831142606, 0.8206886198733022, 0.6048699936483772,
         1059.4938297216484, 1.3631274185637674},
        {0.7988448291110598, 0.18282756940742995, 14.433620739432778, 9.523324159434948,
         -2.9663465424655024, 0.053908273831142606, 0.8206886198733022, 0.6048699936483772,
         507.36766131385855, 1.3023474062611182},
        {0.8351005506640331, 0.3107168368979208, 5.249379318309243, 9.085979329857636,
         -4.234646548239705, 0.0, 0.8206886198733022, 0.8629034430989907, 295.2525307354435,
         1.2334178483034888},
        {0.9523809523809523, 0.663210482687539, 12.447275736629395, 30.428407013230434,
         -3.5567620623948732, 0.908917415654786, 1.1399503454647395, 0.15437344829577326,
         25.003723487718567, 1.118876834379181},
        {0.9691534479762973, 0.9311720859501501, 12.447275736629395, 30.428407013230434,
         -3.5567620623948732, 0.908917415654786, 1.1399503454647395, 0.15437344829577326,
         5.987750854605923, 0.9204394407725042},
    };
    for (int32_t i = 0; i < 5; ++i) {
        const CAudioPreset& p = *bank.preset(i);
        SCOPED_TRACE(str(p.name));
        for (int k = 0; k < 10; ++k) EXPECT_EQ(single(p, keys[k]), values[i][k]) << keys[k];
        // These two are the same in all five presets and so are kept out of the table.
        EXPECT_EQ(single(p, "auto-gain-point"), 1.009);
        EXPECT_EQ(single(p, "feed-freq-inv"), 0.0);
    }
}

TEST_F(PresetContent, RangeRoutingAndSpectrumValues) {
    CAudioPresetBank range;
    readList(g_localData, "eqrange-presets", range);
    ASSERT_EQ(range.presetCount(), 8);
    // Each span gives limits that are symmetric about zero: position 3, "12 dB", runs from -12 to
    // 12.
    const double spans[8] = {3, 6, 9, 12, 15, 18, 24, 30};
    for (int32_t i = 0; i < 8; ++i) {
        const CAudioPreset& p = *range.preset(i);
        EXPECT_EQ(single(p, "low"), -spans[i]);
        EXPECT_EQ(single(p, "high"), spans[i]);
        EXPECT_GE(single(p, "step"), 1.0);
        // The registry strips its definition-name prefix from the blocks.
        EXPECT_EQ(readBlock(p, "low").name, "low");
        // The first two carry the mode name, the others the registry's name entry.
        EXPECT_EQ(p.findEntry(CString(i < 2 ? "mode-name" : "name")) != nullptr, true);
    }

    // The routing menu's check (mid/side allowed, no side-chain input): the two side-chain
    // presets are not available; "Force Mono" passes with identity side-chain entries.
    CAudioPresetBank routing;
    readList(g_globalData, "routing-presets", routing);
    ASSERT_EQ(routing.presetCount(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        // Positions 6 and 7 are "Stereo Side-Chain" and "Mono Side-Chain", which need the input
        // that the second argument denies.
        EXPECT_EQ(routing.preset(i)->findMSPairs(true, false), i != 6 && i != 7)
            << str(routing.preset(i)->name);
        // The reverse setting: with a side-chain input but no mid/side, just position 4, "Mid-Side
        // Stereo", is refused.
        EXPECT_EQ(routing.preset(i)->findMSPairs(false, true), i != 4)
            << str(routing.preset(i)->name);
    }
    EXPECT_EQ(readBlock(*routing.preset(0), "in-channel-names", kParamDataString).strings.size(),
              16u);

    CAudioPresetBank spectrum;
    readList(g_globalData, "spectrum-presets", spectrum);
    ASSERT_EQ(spectrum.presetCount(), 6);
    // Position 5 is "Master"; below, 0 is "Off" and 4 is "96 kHz", whose upper frequency is 96000.
    const CAudioPreset& master = *spectrum.preset(5);
    EXPECT_EQ(single(master, "block-size"), 7.0);
    EXPECT_EQ(single(master, "overlap"), 0.75);
    EXPECT_EQ(single(master, "avgtime"), 6.0);
    EXPECT_EQ(single(master, "smoothing"), 8.0);
    // The limit is stored as a linear factor: -66 dB is 10^(-3.3), about 0.0005, hence the very
    // small tolerance.
    EXPECT_NEAR(single(master, "range-low"), std::pow(10.0, -66.0 / 20.0), 1e-15);
    EXPECT_EQ(single(*spectrum.preset(0), "disable"), 1.0);
    EXPECT_EQ(single(*spectrum.preset(4), "freq-high"), 96000.0);
}

TEST_F(PresetContent, PresetConvertersShowTheInitialTitles) {
    struct Case {
        const char* converter;
        const char* param;
        double value;
        const char* text;
    };
    // The value is a position in the stored list and the text its title without the registry
    // prefix: eqrange 7 is the eighth entry, "QLER:30 dB", shown as "30 dB".
    for (const Case& c : std::vector<Case>{
             {"enum-compander", "compander", 0, "Off"},
             {"enum-compander", "compander", 4, "Comp Extra"},
             {"enum-glowrine", "glowrine", 0, "Very Hard"},
             {"enum-glowrine", "glowrine", 4, "Clean"},
             {"enum-eqrange", "eqrange", 7, "30 dB"},
         }) {
        auto* converter = test::SharedTreeStartup::find<CAudioParamConverter>(
            (std::string("shared::audio.paramcvt.") + c.converter).c_str());
        auto* def = test::SharedTreeStartup::find<CAudioParamDef>(
            (std::string("shared::audio.modMain.modCorvantis.") + c.param).c_str());
        ASSERT_NE(converter, nullptr);
        ASSERT_NE(def, nullptr);
        // Both text forms must give the same title.
        for (int32_t form : {0, 2}) {
            EXPECT_EQ(str(converter->valueToText(def->info, 0, c.value, nullptr, form)), c.text)
                << c.converter << " " << c.value;
        }
    }
}


TEST_F(PresetContent, RegistriesStartFromTheFactoryDefaultAndTheStoredModes) {
    // An instance with the product's registries: the master reads "FactoryROM.cbf", the mode
    // registries their stored lists; the collector's start applies the factory Default, whose
    // selectors pick stored modes 2 ("Exp Hard", "Soft") in every channel group.
    CObject* root = nullptr;
    CError* err = CApplication::initRootObject(nullptr, root, CString("tests/PresetInstance.xml"));
    ASSERT_EQ(err, nullptr) << (err != nullptr ? str(err->entry(0)) : "");
    // Destroys the instance on every way out of the test, including the return that a failed
    // ASSERT makes. It is set up after the error check, once there is a tree to own.
    struct Owner {
        CObject* root;
        ~Owner() { CObject::destroyTree(root); }
    } owner{root};
    // The cast gives null for a missing object as well as for one of another type, so the ASSERT
    // lines below cover both.
    auto* master = dynamic_cast<CAudioParamRegistry*>(root->findObject(CString("plugin.param-registry")));
    auto* collector =
        dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
    ASSERT_NE(master, nullptr);
    ASSERT_NE(collector, nullptr);
    ASSERT_NE(master->factoryBank, nullptr);
    EXPECT_EQ(master->factoryBank->presetCount(), 17);
    ASSERT_NE(master->sessionBank, nullptr);
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Default");
    auto* compander = dynamic_cast<CAudioParamRegistry*>(
        root->findObject(CString("plugin.param-registry-compander")));
    ASSERT_NE(compander, nullptr);
    ASSERT_NE(compander->storedBank, nullptr);
    EXPECT_EQ(compander->storedBank->presetCount(), 7);

    // The values checked below are read after this call, since it is the start that applies the
    // factory Default.
    collector->start();
    auto value = [&](const char* name, int32_t group) {
        const double* v = collector->acquireParam(CString(name))->currentValues.element(group, 0);
        // NaN equals nothing, itself included, so a missing element fails the comparison instead
        // of being read through a null pointer.
        return v != nullptr ? *v : std::numeric_limits<double>::quiet_NaN();
    };
    // Instance parameters live below "plugin.modMain", while the shared definitions use
    // "audio.modMain".
    const std::string cp = "plugin.modMain.modCorvantis.compander-params.";
    const std::string gl = "plugin.modMain.modCorvantis.glowrine-params.";
    // The first and the last of the eight groups, to show that the selected mode reached both
    // ends.
    for (int32_t group : {0, 7}) {
        SCOPED_TRACE(group);
        EXPECT_EQ(value("plugin.modMain.modCorvantis.compander", group), 2.0);
        // The compander numbers are those of row 2 in CompanderModesHoldTheirStoredNumbers, and
        // the feed frequency is that of row 2, "Soft", in the glowrine table.
        EXPECT_EQ(value((cp + "comp2-threshold").c_str(), group), -38.0);
        EXPECT_EQ(value((cp + "comp1-gain").c_str(), group), 2.1707898680190247);
        EXPECT_EQ(value((cp + "comp2-ratio").c_str(), group), 0.5399281914942553);
        EXPECT_EQ(value((gl + "feed-freq").c_str(), group), 295.2525307354435);
    }
    // Oversampling holds a single group, so it is read outside the loop, at group 0.
    EXPECT_EQ(value("plugin.modMain.oversampling", 0), 2.0);
}

}  // namespace
}  // namespace presetcontenttest
}  // namespace qel
