// The product's shared tree: generators and arrays as declared, and the half-band sets' responses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterBypassGen.h"
#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterHBFGen.h"
#include "Sources/Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Sources/Audio/Filters/CAudioFilterMagnusGen.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Filters/CAudioFilterSerialGen.h"
#include "Sources/Core/CObjectFactory.h"
#include "Plugin/FactoryTable.h"
#include "kAudioTrees.h"
#include "tests/Audio/FilterGenTestUtil.h"
#include "tests/Support/SharedTreeStartup.h"

namespace qel {
namespace sharedfiltertreetest {
namespace {

using namespace fltest;

// Starts the product's tree once, then checks its filters from declaration to response: which
// generators each array holds, the settings of selected generators, and the stages they produce
// when run. The last test evaluates the half-band stages analytically from their coefficients
// instead of filtering a signal. Array positions matter throughout, because the later tests pick
// generators by the indices that the first test pins down. The tests share the started tree, and
// each run collects its stages in an output object of its own.
class SharedFilterTree : public ::testing::Test {
protected:
    // Start-up as the module does it, with the product factory table; the process-wide state that
    // other suites of this binary may hold (shared root, resource table) is put back after.
    static void SetUpTestSuite() {
        startup.start(kFactoryTable, kAudioTrees, "shared_filter_tree_log.txt");
    }
    static void TearDownTestSuite() { startup.stop(); }

    template <class T>
    static T* find(const char* path) {
        return test::SharedTreeStartup::find<T>(path);
    }
    static std::vector<std::string> names(const CAudioFilterGenArray* array) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < array->count(); ++i) {
            // An empty slot becomes the text "<null>", so it shows up in the compared list at its
            // index instead of being dereferenced.
            CAudioFilterGen* gen = array->getGen(i);
            out.push_back(gen ? objtest::str(gen->getAttrString("name")) : "<null>");
        }
        return out;
    }

    static inline test::SharedTreeStartup startup;
};

TEST_F(SharedFilterTree, ArraysNameTheirGeneratorsInIndexOrder) {
    using V = std::vector<std::string>;
    // The order is part of the contract: a filter is chosen by its index, and the enumeration
    // converters list their names in the same order. In the list below, index 9 is "bp2_magnusA",
    // which "/audio.paramcvt-crvfilters" calls "Bandpass".
    EXPECT_EQ(names(find<CAudioFilterGenArray>("shared::audio.fltarray.std")),
              (V{"bypass", "peak_magnusB", "ls_rbj", "hs_rbj", "lp2_rbj", "hp2_rbj"}));
    EXPECT_EQ(names(find<CAudioFilterGenArray>("shared::audio.crvfilters")),
              (V{"bypass", "peak_magnusB_fixed", "ls_rbj2", "hs_rbj2", "lp2_rbj2", "hp2_rbj2",
                 "lp4_lr_bw2", "hp4_lr_bw2", "notch_rbj2", "bp2_magnusA", "lp1", "hp1g"}));
    EXPECT_EQ(names(find<CAudioFilterGenArray>("shared::audio.fltarray.firlp")), (V{"firlp"}));
    EXPECT_EQ(names(find<CAudioFilterGenArray>("shared::audio.fltarray.hbf-steep5")),
              (V{"hbf212t20", "hbf186t20", "hbf159t20", "hbf133t20", "hbf106t20", "hbf80t20", "hbf53t20"}));
    EXPECT_EQ(names(find<CAudioFilterGenArray>("shared::audio.fltarray.hbf-soft")),
              (V{"hbf225t4", "hbf171t4", "hbf116t4", "hbf62t4"}));
}

TEST_F(SharedFilterTree, SettingsAsDeclared) {
    EXPECT_FALSE(find<CAudioFilterRBJGen>("shared::audio.flt.ls_rbj")->isType2);
    EXPECT_EQ(find<CAudioFilterRBJGen>("shared::audio.flt.ls_rbj")->type, 7);
    EXPECT_TRUE(find<CAudioFilterRBJGen>("shared::audio.flt.notch_rbj2")->isType2);
    EXPECT_EQ(find<CAudioFilterRBJGen>("shared::audio.flt.notch_rbj2")->type, 4);
    EXPECT_EQ(find<CAudioFilterMagnusGen>("shared::audio.flt.bp2_magnusA")->type, 3);
    EXPECT_EQ(find<CAudioFilterLPHP1Gen>("shared::audio.flt.hp1g")->type, 2);
    const auto* fixed = find<CAudioFilterSerialGen>("shared::audio.flt.peak_magnusB_fixed");
    ASSERT_EQ(fixed->items.count(), 1);
    // Compares pointers: the serial filter must refer to the very generator that the tree holds
    // under its own path, not to an equal one.
    EXPECT_EQ(fixed->items[0]->generator, find<CAudioFilterGen>("shared::audio.flt.peak_magnusB"));
    ASSERT_EQ(fixed->items[0]->adjust.count(), 3);
    EXPECT_EQ(fixed->items[0]->adjust[2], 0.924825);
    const auto* hbf = find<CAudioFilterHBFGen>("shared::audio.flt.hbf62t4");
    ASSERT_EQ(hbf->a.count(), 1);
    EXPECT_DOUBLE_EQ(hbf->a[0], 0.138024994073021350);  // read digit by digit: within an ulp
    EXPECT_DOUBLE_EQ(hbf->b[0], 0.584683257487323190);
}

TEST_F(SharedFilterTree, TwentyFourDecibelBandsCascadeTwoType2Stages) {
    const Values v{{"freq", 3000.0}, {"gain", 1.0}, {"bw", 1.0}};
    auto* crv = find<CAudioFilterGenArray>("shared::audio.crvfilters");
    CGenArrayOutput single, cascade;
    // Index 4 is "lp2_rbj2" and index 6 is "lp4_lr_bw2". Both run with the same values and rate,
    // so each stage of the cascade must repeat the single stage's numerator exactly, with no
    // tolerance.
    run(crv->getGen(4), single, 48000.0, v);
    run(crv->getGen(6), cascade, 48000.0, v);
    ASSERT_EQ(single.stages.count(), 1);
    ASSERT_EQ(cascade.stages.count(), 2);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cascade.stages[s]->numerator[i], single.stages[0]->numerator[i]);
    // Bypass at index 0 appends nothing.
    CGenArrayOutput off;
    run(crv->getGen(0), off, 48000.0, v);
    EXPECT_EQ(off.stages.count(), 0);
}

// H(z) = 1/2 (A(z^2) + z^-1 B(z^2)) from the stage, in long double.
long double halfBandMagnitude(const CGenArrayElement* st, long double x) {
    // x is the frequency as a fraction of the sample rate, so z1 is z^-1 on the unit circle and z2
    // is z^-2. At x = 0 both are 1, every section is 1 and the magnitude is 1; at x = 0.5, z1 is
    // -1 and the two branches cancel to 0.
    const cplx z1 = std::polar(1.0L, -2 * kPiL * x);
    const cplx z2 = z1 * z1;
    cplx A = 1, B = 1;
    // For this stage the two lists are not a polynomial ratio: the numerator holds the sections of
    // A, the denominator those of B. Each section is all-pass, so attenuation comes only from the
    // branches cancelling. The casts are required, as std::complex operators take a single value
    // type.
    for (double c : st->numerator) A *= ((long double)c + z2) / (1.0L + (long double)c * z2);
    for (double c : st->denominator) B *= ((long double)c + z2) / (1.0L + (long double)c * z2);
    return std::abs(0.5L * (A + z1 * B));
}

TEST_F(SharedFilterTree, HalfBandSetsReachTheirLabelledAttenuation) {
    // "hbfNNNtT": NNN dB from 0.25 + w / 2 of the rate on, w = 1 / T; flat below 0.25 - w / 2.
    struct Set { const char* array; int index; double dB; double width; };
    // The index must match the array order: "hbf-steep5" 0 is "hbf212t20", with w = 1 / 20 = 0.05,
    // so its pass band ends at 0.225 and its stop band starts at 0.275.
    const Set sets[] = {
        {"hbf-steep5", 0, 212, 0.05}, {"hbf-steep5", 1, 186, 0.05}, {"hbf-steep5", 2, 159, 0.05},
        {"hbf-steep5", 3, 133, 0.05}, {"hbf-steep5", 4, 106, 0.05}, {"hbf-steep5", 5, 80, 0.05},
        {"hbf-steep5", 6, 53, 0.05},  {"hbf-soft", 0, 225, 0.25},   {"hbf-soft", 1, 171, 0.25},
        {"hbf-soft", 2, 116, 0.25},   {"hbf-soft", 3, 62, 0.25},
    };
    for (const Set& s : sets) {
        auto* array = find<CAudioFilterGenArray>((std::string("shared::audio.fltarray.") + s.array).c_str());
        CGenArrayOutput out;
        run(array->getGen(s.index), out, 44100.0, Values{});
        ASSERT_EQ(out.stages.count(), 1);
        const CGenArrayElement* st = out.stages[0];
        long double worstStop = 0, worstPass = 0;
        // Both bands are sampled at 2001 points including their edges; for w = 0.05 that is 0.275
        // to 0.5 and 0 to 0.225, in steps of 0.0001125.
        for (int i = 0; i <= 2000; ++i) {
            const long double stop = 0.25L + s.width / 2 + (0.25L - s.width / 2) * i / 2000;
            worstStop = std::max(worstStop, halfBandMagnitude(st, stop));
            const long double pass = (0.25L - s.width / 2) * i / 2000;
            worstPass = std::max(worstPass, std::fabs(1 - halfBandMagnitude(st, pass)));
        }
        const double stopDb = 20 * std::log10(static_cast<double>(worstStop));
        // The largest stop-band magnitude decides. For the 212 dB set the two checks accept a
        // result above -215 dB and up to -211.5 dB.
        EXPECT_LE(stopDb, -s.dB + 0.5) << s.array << " " << s.index;
        EXPECT_GT(stopDb, -s.dB - 3.0) << s.array << " " << s.index;  // the label is not loose
        // The squared magnitudes at x and 0.5 - x add up to 1, so stop-band leakage fixes the
        // pass-band error. The weakest set, 53 dB, leaks about 0.0022, which costs about 2.5e-6
        // here, within the bound.
        EXPECT_LT(static_cast<double>(worstPass), 1e-5) << s.array << " " << s.index;
        // At a quarter of the rate z2 is -1, so each section is -1 and the sum is 0.5 * (±1 ± i).
        // Its magnitude is sqrt(0.5) whatever the coefficients are.
        EXPECT_NEAR(static_cast<double>(halfBandMagnitude(st, 0.25L)), std::sqrt(0.5), 1e-12);
    }
}

}  // namespace
}  // namespace sharedfiltertreetest
}  // namespace qel
