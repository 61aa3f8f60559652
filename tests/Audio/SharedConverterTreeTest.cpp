// The product's shared tree: every value converter as declared, with its label, names and texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Converters/CAudioParamConverterBW.h"
#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"
#include "Sources/Audio/Converters/CAudioParamConverterFreq.h"
#include "Sources/Audio/Converters/CAudioParamConverterGain.h"
#include "Sources/Audio/Converters/CAudioParamConverterPercent.h"
#include "Sources/Audio/Converters/CAudioParamConverterPreset.h"
#include "Sources/Audio/Converters/CAudioParamConverterRatio.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Audio/Converters/CAudioParamConverterTime.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObjectFactory.h"
#include "Plugin/FactoryTable.h"
#include "kAudioTrees.h"
#include "tests/Audio/ConverterTestUtil.h"
#include "tests/Support/SharedTreeStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace sharedconvertertreetest {
namespace {

using cvtest::range;
using cvtest::str;
using cvtest::text;

// Brings up the product's tree once and compares the converters found in it with tables of
// expected labels, names and settings, then formats and parses a few values through them. The
// numeric, enumeration, preset and text converters are looked up by path, and the tests only read
// them, so they can run in any order. The suite shares one startup object and one set of temporary
// folders. The folders must exist before the tree starts and outlive it, because the preset test
// relies on finding no stored lists.
class SharedConverterTree : public ::testing::Test {
protected:
    // Start-up as the module does it, with the product factory table and empty application-data
    // folders; the process-wide state other suites may hold is put back after.
    static void SetUpTestSuite() {
        // The folders come first, so that the start-up on the next line already runs against the
        // empty ones.
        folders = new test::TempAppDataFolders;
        startup.start(kFactoryTable, kAudioTrees, "shared_converter_tree_log.txt");
    }
    static void TearDownTestSuite() {
        // Reverse order of set-up: the tree stops while its temporary folders are still in place,
        // and only then are they deleted.
        startup.stop();
        delete folders;
    }

    template <class T>
    static T* find(const char* path) {
        return test::SharedTreeStartup::find<T>(path);
    }

    static inline test::SharedTreeStartup startup;
    // A pointer rather than an object, so the folders are made and removed by the suite's set-up
    // and tear-down and not during static initialisation and exit.
    static inline test::TempAppDataFolders* folders = nullptr;
};

TEST_F(SharedConverterTree, NumericConvertersAsDeclared) {
    struct Case {
        const char* path;
        const char* label;
    };
    // The temporary vector lives until the loop ends, so the reference to each case stays valid.
    for (const Case& c : std::vector<Case>{{"shared::audio.paramcvt.gain", "dB"},
                                           {"shared::audio.paramcvt.freq", "Hz"},
                                           {"shared::audio.paramcvt.real", ""},
                                           {"shared::audio.paramcvt.percent", "%"},
                                           {"shared::audio.paramcvt.time", "ms"},
                                           {"shared::audio.paramcvt.time-sec", "ms"},
                                           {"shared::audio.paramcvt.ratio", ""},
                                           {"shared::audio.paramcvt.ratio2", ""},
                                           {"shared::audio.paramcvt.bw", "Oct"}}) {
        auto* converter = find<CAudioParamConverter>(c.path);
        // A missing converter ends the whole test here, since the lines below dereference the
        // pointer; a wrong label is only recorded and the loop goes on.
        ASSERT_NE(converter, nullptr) << c.path;
        EXPECT_EQ(str(converter->label), c.label) << c.path;
        EXPECT_FALSE(converter->isDiscrete) << c.path;
    }
    EXPECT_EQ(find<CAudioParamConverterGain>("shared::audio.paramcvt.gain")->decimals, 1);
    EXPECT_EQ(find<CAudioParamConverterReal>("shared::audio.paramcvt.real")->decimals, 2);
    EXPECT_EQ(find<CAudioParamConverterRatio>("shared::audio.paramcvt.ratio")->decimals, 1);
    EXPECT_EQ(find<CAudioParamConverterRatio>("shared::audio.paramcvt.ratio2")->decimals, 2);
    // Both time converters carry the label "ms"; what tells them apart is the scale, 0.001 here
    // and 1.0 for "time-sec".
    auto* time = find<CAudioParamConverterTime>("shared::audio.paramcvt.time");
    EXPECT_EQ(time->scale, 0.001);
    EXPECT_FALSE(time->isLog);
    EXPECT_FALSE(time->isExact);
    EXPECT_EQ(time->isPrecise, 0);
    EXPECT_EQ(find<CAudioParamConverterTime>("shared::audio.paramcvt.time-sec")->scale, 1.0);
    find<CAudioParamConverterFreq>("shared::audio.paramcvt.freq");
    find<CAudioParamConverterPercent>("shared::audio.paramcvt.percent");
    find<CAudioParamConverterBW>("shared::audio.paramcvt.bw");

    // A compander ratio range written as ratios: "1:1" .. "20:1", default "1.75:1".
    auto* ratio = find<CAudioParamConverterRatio>("shared::audio.paramcvt.ratio");
    // The range limits are themselves parsed from text, so parsing starts with a placeholder range
    // of 0 to 1. A ratio is stored as its reciprocal: "20:1" gives 1 / 20 = 0.05. "1:1" is the
    // exception, giving 0.999 and not 1.
    const CAudioParamInfo none = range(0, 1);
    const double m = ratio->parseValue(none, 0, CString("1:1"), nullptr);
    const double M = ratio->parseValue(none, 0, CString("20:1"), nullptr);
    EXPECT_DOUBLE_EQ(m, 0.999);
    EXPECT_DOUBLE_EQ(M, 0.05);
    const CAudioParamInfo ratioRange = range(m, M);
    EXPECT_EQ(text(*ratio, ratioRange, ratio->normToValue(ratioRange, 0, 1.0), 2), "20:1");
    EXPECT_EQ(text(*ratio, ratioRange, 1 / 1.75, 0), "1.8:1");
}

TEST_F(SharedConverterTree, EnumerationsAsDeclared) {
    struct Case {
        const char* path;
        std::vector<std::string> longNames;
        std::vector<std::string> shortNames;
    };
    // In this table no short name exceeds seven characters. Some are plain cuts of the long name,
    // as "-225/0.25" to "-225/0." and "-62/0.25" to "-62/0.2"; others are worded separately, as
    // "Lo-pass 12" and "LP12". The first entry expects a converter with no states at all.
    const std::vector<Case> cases = {
        {"shared::audio.paramcvt.enum", {}, {}},
        {"shared::audio.paramcvt.enum-enable", {"Off", "On"}, {"Off", "On"}},
        {"shared::audio.paramcvt.enum-filters-std",
         {"Off", "Peaking", "Lo-shelf", "Hi-shelf", "Lo-pass", "Hi-pass"},
         {"Off", "Peaking", "Lo-shlf", "Hi-shlf", "Lo-pass", "Hi-pass"}},
        {"shared::audio.paramcvt.enum-blocksize",
         {"64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768"},
         {"64", "128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768"}},
        {"shared::audio.paramcvt.enum-filters-hbf-soft",
         {"-225/0.25", "-171/0.25", "-116/0.25", "-62/0.25"},
         {"-225/0.", "-171/0.", "-116/0.", "-62/0.2"}},
        {"shared::audio.paramcvt.enum-specsmoothing",
         {"Off", "1/6 oct", "1/5 oct", "1/4 oct", "1/3 oct", "1/2 oct", "2/3 oct", "3/4 oct",
          "1 oct", "1.5 oct", "2 oct", "2.5 oct"},
         {"Off", "1/6 oct", "1/5 oct", "1/4 oct", "1/3 oct", "1/2 oct", "2/3 oct", "3/4 oct",
          "1 oct", "1.5 oct", "2 oct", "2.5 oct"}},
        {"/audio.paramcvt-crvfilters",
         {"Off", "Peaking", "Lo-shelf", "Hi-shelf", "Lo-pass 12", "Hi-pass 12", "Lo-pass 24",
          "Hi-pass 24", "Notch", "Bandpass", "Lo-pass 6", "Hi-pass 6"},
         {"Off", "Peaking", "Lo-shlf", "Hi-shlf", "LP12", "HP12", "LP24", "HP24", "Notch",
          "BPass", "LP6", "HP6"}},
    };
    for (const Case& c : cases) {
        // The lookup goes straight to the root because the last path starts with a slash instead
        // of "shared::". A path that finds nothing and an object of another class both end as null
        // after the cast.
        CObject* found = sharedRoot()->findObject(CString(c.path));
        auto* e = dynamic_cast<CAudioParamConverterEnum*>(found);
        ASSERT_NE(e, nullptr) << c.path;
        std::vector<std::string> longNames, shortNames;
        // The names are copied into plain vectors so that one comparison covers count, order and
        // spelling, and a failure prints both lists.
        for (int32_t i = 0; i < e->stateNames.count(); ++i) longNames.push_back(str(e->stateNames[i]));
        for (int32_t i = 0; i < e->shortNames.count(); ++i) shortNames.push_back(str(e->shortNames[i]));
        EXPECT_EQ(longNames, c.longNames) << c.path;
        EXPECT_EQ(shortNames, c.shortNames) << c.path;
        EXPECT_TRUE(e->isDiscrete) << c.path;
        EXPECT_EQ(str(e->label), "") << c.path;
    }
    auto* crv = dynamic_cast<CAudioParamConverterEnum*>(
        sharedRoot()->findObject(CString("/audio.paramcvt-crvfilters")));
    ASSERT_NE(crv, nullptr);
    // Twelve states, indices 0 to 11. Index 9 gives the long name with a last argument of 0 and
    // the short one with 2. Index 12 lies one past the end and reads "Reserve" instead of failing.
    const CAudioParamInfo bands = range(0, 11);
    EXPECT_EQ(text(*crv, bands, 9, 0), "Bandpass");
    EXPECT_EQ(text(*crv, bands, 9, 2), "BPass");
    EXPECT_EQ(text(*crv, bands, 12, 2), "Reserve");
}

TEST_F(SharedConverterTree, PresetAndTextConvertersAsDeclared) {
    // No stored lists in the empty folders and no embedded initial lists here: no states.
    for (const char* path : {"shared::audio.paramcvt.enum-eqrange",
                             "shared::audio.paramcvt.enum-compander",
                             "shared::audio.paramcvt.enum-glowrine"}) {
        auto* preset = find<CAudioParamConverterPreset>(path);
        ASSERT_NE(preset, nullptr) << path;
        EXPECT_TRUE(preset->isDiscrete) << path;
        EXPECT_TRUE(preset->stateNames.isEmpty()) << path;
        // With no states even index 0 is out of range, so it gets the same "Reserve" text as an
        // index past the end of a filled list.
        EXPECT_EQ(text(*preset, range(0, 7), 0, 0), "Reserve") << path;
    }
    auto* textConverter = find<CAudioParamConverterText>("shared::audio.paramcvt.text");
    ASSERT_NE(textConverter, nullptr);
    EXPECT_TRUE(textConverter->isDiscrete);
}

}  // namespace
}  // namespace sharedconvertertreetest
}  // namespace qel
