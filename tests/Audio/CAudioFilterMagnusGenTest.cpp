// Matched-biquad generator: responses at 0 Hz, the centre and half the sample rate for every family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterMagnusGen.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Audio/FilterGenTestUtil.h"

namespace qel {
namespace caudiofiltermagnusgentest {
namespace {

using namespace fltest;

// Keeps every output made by design() until the test ends, because the returned stages are
// pointers into those outputs.
struct MagnusFixture : ::testing::Test {
    CAudioFilterMagnusGen* make(int type) {
        CError* err = nullptr;
        auto* gen = makeObject<CAudioFilterMagnusGen>(tree.root, "magnus",
                                                      {{"type", std::to_string(type).c_str()}}, &err);
        EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
        return gen;
    }
    // The single stage made for these values (fails the test when there is none).
    const CGenArrayElement* design(int type, double fs, double f, double gain, double bw) {
        // A new output for each call leaves earlier stages valid, so a test can hold two designs
        // side by side and compare them.
        outputs.emplace_back(new CGenArrayOutput);
        run(make(type), *outputs.back(), fs, Values{{"freq", f}, {"gain", gain}, {"bw", bw}});
        EXPECT_EQ(outputs.back()->stages.count(), 1) << type << " " << f;
        // Returns null after a failed count, so callers must check before they read the stage.
        return outputs.back()->stages.count() ? outputs.back()->stages[0] : nullptr;
    }
    // The destructor body runs before the members are destroyed, so the outputs go while the tree
    // still exists.
    ~MagnusFixture() override {
        for (CGenArrayOutput* out : outputs) delete out;
    }
    Tree tree;
    std::vector<CGenArrayOutput*> outputs;
};

// Runs 144 designs over the three peaking types. The gains are two cuts and two boosts, all well
// away from 1, where a nearly flat request is handled differently.
TEST_F(MagnusFixture, PeaksHaveUnityAtZeroTheGainAtTheCentreAndLieBetweenAtNyquist) {
    const double fs = 44100.0;
    int checked = 0;
    for (int type : {0, 1, 2}) {
        for (double f : {60.0, 1000.0, 4000.0, 16000.0}) {
            for (double gain : {0.25, 0.7, 1.5, 8.0}) {
                for (double bw : {0.3, 1.0, 2.5}) {
                    const CGenArrayElement* st = design(type, fs, f, gain, bw);
                    ASSERT_NE(st, nullptr);
                    const std::string where = "type " + std::to_string(type) + " f " +
                                              std::to_string(f) + " g " + std::to_string(gain) +
                                              " bw " + std::to_string(bw);
                    EXPECT_NEAR(static_cast<double>(magnitude(st, 0.0)), 1.0, 1e-9) << where;
                    // The tolerance scales with the gain, so a peak of 8 and a cut of 0.25 are
                    // held to the same relative accuracy.
                    EXPECT_NEAR(static_cast<double>(magnitude(st, f / fs)), gain, 1e-7 * gain)
                        << where;
                    const double nyquist = static_cast<double>(magnitude(st, 0.5));
                    // min and max let one pair of bounds serve cuts and boosts: gain 0.25 must
                    // land in 0.25 to 1, gain 8 in 1 to 8. A cookbook peaking biquad would sit at
                    // exactly 1 here, whereas these designs may keep part of the gain.
                    EXPECT_GE(nyquist, std::min(1.0, gain) - 1e-9) << where;
                    EXPECT_LE(nyquist, std::max(1.0, gain) + 1e-9) << where;
                    ++checked;
                }
            }
        }
    }
    // Confirms that the nested loops really visited every combination.
    EXPECT_EQ(checked, 3 * 4 * 4 * 3);
}

TEST_F(MagnusFixture, WorkedNyquistGain) {
    // freq 1000 Hz, bw 1, G 2 at 44100 Hz: the gain at half the sample rate is 1.0008.
    for (int type : {0, 1, 2}) {
        const CGenArrayElement* st = design(type, 44100.0, 1000.0, 2.0, 1.0);
        ASSERT_NE(st, nullptr);
        // The tolerance is half a unit in the fourth decimal, which matches the precision of the
        // quoted number.
        EXPECT_NEAR(static_cast<double>(magnitude(st, 0.5)), 1.0008, 0.00005) << type;
    }
}

TEST_F(MagnusFixture, BandPassesHaveZeroAtDCAndTheirPeakAtTheCentre) {
    const double fs = 48000.0;
    for (double f : {100.0, 2000.0, 9000.0}) {
        for (double bw : {0.5, 1.0, 3.0}) {
            for (int type : {3, 4, 5}) {
                // Any value other than 1 would do: it makes a type that applies the gain
                // distinguishable from one that ignores it.
                const double gain = 2.5;
                const CGenArrayElement* st = design(type, fs, f, gain, bw);
                ASSERT_NE(st, nullptr);
                const double peak = type == 3 ? gain : 1.0;  // type 4 and 5 ignore the gain
                EXPECT_NEAR(static_cast<double>(magnitude(st, 0.0)), 0.0, 1e-9) << type;
                EXPECT_NEAR(static_cast<double>(magnitude(st, f / fs)), peak, 1e-7) << type << " " << f;
            }
        }
    }
}

TEST_F(MagnusFixture, NearlyFlatPeakIsASlightCut) {
    for (int type : {0, 1, 2}) {
        // A request of 1.0005 comes out as 0.999 at the centre, on the other side of 1. Code that
        // compares the peak with the requested gain must allow for this band around unity.
        const CGenArrayElement* st = design(type, 44100.0, 1000.0, 1.0005, 1.0);
        ASSERT_NE(st, nullptr);
        EXPECT_NEAR(static_cast<double>(magnitude(st, 1000.0 / 44100.0)), 0.999, 1e-9) << type;
    }
}

TEST_F(MagnusFixture, QuarterRateMovesFamilyBToAScaledCentre) {
    // V within 0.01 of 0.5: V and D are scaled by 0.99, so the peak sits at 0.99 fs / 4.
    const CGenArrayElement* st = design(1, 48000.0, 12000.0, 4.0, 1.0);
    ASSERT_NE(st, nullptr);
    EXPECT_NEAR(static_cast<double>(magnitude(st, 0.25 * 0.99)), 4.0, 1e-6);
    // Shows that the shift is real: at the requested frequency the response misses the gain of 4
    // by more than 0.001.
    EXPECT_GT(std::fabs(static_cast<double>(magnitude(st, 0.25)) - 4.0), 1e-3);
}

TEST_F(MagnusFixture, FamiliesAAndBClampTheCentreBelowHalfTheRate) {
    // Above the limits the designs no longer change with the frequency.
    for (int type : {0, 1, 3, 4}) {
        // The two centres, 21829.5 and 22045.59 Hz, are both above the clamp but below 22050 Hz,
        // so each still gives a stage.
        const CGenArrayElement* a = design(type, 44100.0, 0.4950 * 44100.0, 2.0, 0.02);
        const CGenArrayElement* b = design(type, 44100.0, 0.4999 * 44100.0, 2.0, 0.02);
        ASSERT_TRUE(a && b);
        // Exact equality is right here, because two clamped centres feed the same numbers into the
        // same arithmetic. Types 2 and 5 are left out, as the clamp is stated for families A and B
        // only.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a->numerator[i], b->numerator[i]) << type;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(a->denominator[i], b->denominator[i]) << type;
    }
}

// The rows cover a centre at exactly half the rate, a zero or negative rate, and a zero frequency,
// gain or width, plus a negative gain. Whether a row gives a stage is left open: an empty output
// passes, and any stage present must be finite.
TEST_F(MagnusFixture, NoNaNOrInfinityAtHalfTheRateOrWithBadInputs) {
    struct Case { double fs, f, gain, bw; };
    const Case cases[] = {{44100.0, 22050.0, 2.0, 1.0}, {48000.0, 24000.0, 0.5, 0.01},
                          {0.0, 0.0, 2.0, 1.0},         {-48000.0, 100.0, 2.0, 1.0},
                          {44100.0, 0.0, 2.0, 1.0},     {44100.0, 1000.0, 0.0, 1.0},
                          {44100.0, 1000.0, 2.0, 0.0},  {44100.0, 1000.0, -1.0, 1.0}};
    for (int type = 0; type <= 5; ++type) {
        CAudioFilterMagnusGen* gen = make(type);
        for (const Case& c : cases) {
            CGenArrayOutput out;
            run(gen, out, c.fs, Values{{"freq", c.f}, {"gain", c.gain}, {"bw", c.bw}});
            for (const CGenArrayElement* st : out.stages) {
                for (double x : st->numerator) EXPECT_TRUE(std::isfinite(x)) << type << " " << c.f;
                for (double x : st->denominator) EXPECT_TRUE(std::isfinite(x)) << type << " " << c.f;
            }
        }
        CGenArrayOutput above;
        // Just 0.01 Hz above half the rate, which is where all six types must append nothing.
        run(gen, above, 44100.0, Values{{"freq", 22050.01}, {"gain", 2.0}, {"bw", 1.0}});
        EXPECT_EQ(above.stages.count(), 0);
    }
}

// A peaking type and a band-pass type share one set and the general process kernel, so this
// generator does not pick a kernel by numerator shape as the cookbook generator does.
TEST_F(MagnusFixture, GeneralKernelSetAndInvalidType) {
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    run(make(1), out, 44100.0, Values{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}}, context);
    run(make(5), out, 44100.0, Values{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}}, context);
    ASSERT_EQ(out.stages.count(), 2);
    EXPECT_EQ(out.stages[0]->kernels, out.stages[1]->kernels);
    ASSERT_NE(out.stages[0]->kernels, nullptr);
    EXPECT_EQ(out.stages[0]->kernels->processKernel, &kZEFTA_fltbiqcommon);
    // out is destroyed only at the end of the test, so it is emptied before the context its kernel
    // pointers came from is deleted.
    out.reset();
    delete context;

    CError* err = nullptr;
    // The valid types end at 5, so 6 is the nearest invalid one.
    makeObject<CAudioFilterMagnusGen>(tree.root, "bad", {{"type", "6"}}, &err);
    EXPECT_EQ(objtest::takeMessage(err), "Invalid filter type '6' specified.");
}

}  // namespace
}  // namespace caudiofiltermagnusgentest
}  // namespace qel
