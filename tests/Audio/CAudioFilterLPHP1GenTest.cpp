// One-pole generator: the -3 dB point, the high-pass gains, the worked quarter-rate numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Sources/Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Audio/FilterGenTestUtil.h"

namespace qel {
namespace caudiofilterlphp1gentest {
namespace {

using namespace fltest;

// Each test gets its own tree. The type goes in as attribute text, and the temporary string behind
// c_str() lives until the makeObject call ends.
struct LPHP1Fixture : ::testing::Test {
    CAudioFilterLPHP1Gen* make(int type) {
        CError* err = nullptr;
        auto* gen = makeObject<CAudioFilterLPHP1Gen>(tree.root, "lphp1",
                                                     {{"type", std::to_string(type).c_str()}}, &err);
        EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
        return gen;
    }
    Tree tree;
};

TEST_F(LPHP1Fixture, QuarterRateWorkedNumbers) {
    CGenArrayOutput out;
    run(make(0), out, 48000.0, Values{{"freq", 12000.0}});
    ASSERT_EQ(out.stages.count(), 1);
    // At a quarter of the rate w0 is pi / 2 and cos w0 is 0, so the pole 2 - c - sqrt((2 - c)^2 -
    // 1) becomes 2 - sqrt(3), about 0.268. The input gain is then 1 - p, about 0.732, which gives
    // unity at 0 Hz: (1 - p) / (1 - p).
    const double p = 2 - std::sqrt(3.0);
    EXPECT_NEAR(out.stages[0]->numerator[0], 1 - p, 1e-15);
    EXPECT_EQ(out.stages[0]->numerator[1], 0.0);
    ASSERT_EQ(out.stages[0]->denominator.count(), 1);
    EXPECT_NEAR(out.stages[0]->denominator[0], -p, 1e-15);
    EXPECT_NEAR(p, 0.2679491924311227, 1e-15);
}

TEST_F(LPHP1Fixture, LowPassIsUnityAtDCAndThreeDecibelsDownAtFreq) {
    const long double invSqrt2 = 1 / std::sqrt(2.0L);
    CAudioFilterLPHP1Gen* lp = make(0);
    CAudioFilterLPHP1Gen* hp = make(1);
    CAudioFilterLPHP1Gen* hpg = make(2);
    for (double fs : {44100.0, 96000.0}) {
        // The last frequency follows the rate, 19845 Hz at 44100 and 43200 Hz at 96000, to cover
        // the range close to the half-rate edge.
        for (double f : {5.0, 100.0, 1000.0, 10000.0, 0.45 * fs}) {
            CGenArrayOutput out;
            const Values v{{"freq", f}};
            // The order of the three runs fixes the indices used below: 0 low-pass, 1 high-pass, 2
            // gain-corrected high-pass. A new output per frequency keeps them valid.
            run(lp, out, fs, v);
            run(hp, out, fs, v);
            run(hpg, out, fs, v);
            ASSERT_EQ(out.stages.count(), 3);
            const long double x = f / fs;
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], 0)), 1.0, 1e-13) << f;
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], x)),
                        static_cast<double>(invSqrt2), 1e-12) << f;
            // High-pass: zero at DC, sqrt(p / 2) at freq, 2p / (1 + p) at half the rate.
            const double p = -out.stages[1]->denominator[0];
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[1], 0)), 0.0, 1e-15);
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[1], x)), std::sqrt(p / 2), 1e-12);
            // At half the rate z^-1 is -1, so a numerator p (1 - z^-1) gives 2p over 1 + p. For p
            // = 0.268 that is about 0.423.
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[1], 0.5)), 2 * p / (1 + p), 1e-12);
            // As p is below 1, sqrt(p / 2) stays below 0.7071, so the uncorrected high-pass is
            // more than 3 dB down at freq. At a quarter of the rate it is only 0.366, and the
            // corrected type has to scale by about 1.93.
            EXPECT_LT(std::sqrt(p / 2), 0.7079457843841379);
            // Gain-corrected: exactly 10^(-3/20) at freq.
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[2], x)), 0.7079457843841379, 1e-12);
        }
    }
}

TEST_F(LPHP1Fixture, AboveHalfTheRateStillDesignsAndNothingIsNotFinite) {
    CGenArrayOutput out;
    // 30000 Hz lies above 22050 Hz and still yields a stage, so this generator has no half-rate
    // limit, unlike the biquad generators.
    run(make(0), out, 44100.0, Values{{"freq", 30000.0}});
    EXPECT_EQ(out.stages.count(), 1);
    // Type 2 at 0 Hz divides by a zero magnitude; a sample rate of 0 has no w0: no stage.
    CGenArrayOutput refused;
    run(make(2), refused, 44100.0, Values{{"freq", 0.0}});
    run(make(0), refused, 0.0, Values{{"freq", 100.0}});
    run(make(1), refused, -1.0, Values{{"freq", 100.0}});
    // Only a gain is supplied here; without a freq value nothing is appended.
    run(make(0), refused, 44100.0, Values{{"gain", 100.0}});
    // The four runs share one output, so a stage from any of them shows up in this single count.
    EXPECT_EQ(refused.stages.count(), 0);
}

TEST_F(LPHP1Fixture, KernelSetsByTypeAndInvalidType) {
    CZEFTAContext* context = new CZEFTAContext;
    // Indexed by type. The init and update kernels are common to the three types, and only the
    // process kernel tells them apart.
    const CZEFTAKernelDesc* process[3] = {&kZEFTA_fltlp1, &kZEFTA_flthp1, &kZEFTA_flthp1g};
    for (int type = 0; type < 3; ++type) {
        // Declared inside the loop so that its stages are destroyed before the context is deleted.
        CGenArrayOutput out;
        run(make(type), out, 44100.0, Values{{"freq", 300.0}}, context);
        ASSERT_NE(out.stages[0]->kernels, nullptr);
        EXPECT_EQ(out.stages[0]->kernels->initKernel, &kZEFTA_fltlphp1i);
        EXPECT_EQ(out.stages[0]->kernels->updateKernel, &kZEFTA_fltlphp1u);
        EXPECT_EQ(out.stages[0]->kernels->processKernel, process[type]);
        EXPECT_EQ(out.stages[0]->kernels->stateBytes, 104);
    }
    delete context;
    CError* err = nullptr;
    // 3 is the first value past the valid types 0 to 2; the message repeats the attribute text.
    makeObject<CAudioFilterLPHP1Gen>(tree.root, "bad", {{"type", "3"}}, &err);
    EXPECT_EQ(objtest::takeMessage(err), "Invalid filter type '3' specified.");
}

}  // namespace
}  // namespace caudiofilterlphp1gentest
}  // namespace qel
