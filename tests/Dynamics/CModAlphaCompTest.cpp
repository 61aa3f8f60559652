// Gain computer: the soft-knee curve at the product defaults, the four kernel kinds, knee and ratio limits.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/Audio/Processes/CModAlphaComp.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodalphacomptest {
namespace {

using namespace dyntest;

double fromDb(double db) { return std::pow(10.0, db / 20.0); }
double toDb(double g) { return 20.0 * std::log10(g); }

struct Curve {
    double threshold;
    double ratio;
    double knee;
    double inverse = 0.0;
    double downward = 0.0;
    double shift = 0.0;
};

// Gain (as a factor) of a gain computer with this curve for each input level in dB.
std::vector<double> gains(const Curve& c, const std::vector<double>& levelsDb) {
    ModuleBench bench;
    CModAlphaCompModule m;
    bench.adopt(m);
    bench.set(m, CModAlphaCompModule::kThreshold, {c.threshold});
    bench.set(m, CModAlphaCompModule::kRatio, {c.ratio});
    bench.set(m, CModAlphaCompModule::kKnee, {c.knee});
    bench.set(m, CModAlphaCompModule::kInverse, {c.inverse});
    bench.set(m, CModAlphaCompModule::kDownward, {c.downward});
    bench.set(m, CModAlphaCompModule::kThresholdShift, {c.shift});
    m.applyParams();
    std::vector<double> in;
    for (double l : levelsDb) in.push_back(fromDb(l));
    return bench.run(m, in);
}

const double kRatio175 = 1.0 / 1.75;

TEST(CModAlphaCompTest, ProductDefaultCurve) {
    // T = -15, 1.75:1, knee 6: below the knee 0 dB, on the line c u above it (c = 1/1.75 - 1).
    const std::vector<double> g = gains({-15.0, kRatio175, 6.0}, {-40.0, -18.0, -15.0, -12.0, -5.0, 0.0});
    const double expectedDb[] = {0.0, 0.0, -0.3112, -1.2857142857142858, -4.285714285714286, -6.428571428571429};
    const double tolerance[] = {1e-12, 1e-12, 5e-5, 1e-9, 1e-9, 1e-9};
    for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(toDb(g[i]), expectedDb[i], tolerance[i]) << i;
    EXPECT_NEAR(g[4], 0.61054, 5e-6);
    EXPECT_NEAR(g[5], 0.47706, 5e-6);
}

TEST(CModAlphaCompTest, KernelKinds) {
    // inverse: the reciprocal of the same reduction.
    EXPECT_NEAR(gains({-15.0, kRatio175, 6.0, 1.0}, {-5.0})[0], 1.63789, 5e-6);
    // downward: acts below the threshold; detector silence (1e-15, -300 dB) at T -12, 2:1.
    EXPECT_NEAR(toDb(gains({-12.0, 0.5, 6.0, 0.0, 1.0}, {-300.0})[0]), -144.0, 1e-9);
    EXPECT_NEAR(toDb(gains({-12.0, 0.5, 6.0, 0.0, 1.0}, {0.0})[0]), 0.0, 1e-12);
    EXPECT_NEAR(toDb(gains({-12.0, 0.5, 6.0, 1.0, 1.0}, {-32.0})[0]), 10.0, 1e-9);
    EXPECT_EQ(CModAlphaCompModule::kernelFor(false, false), &kZEFTA_alphacomp);
    EXPECT_EQ(CModAlphaCompModule::kernelFor(false, true), &kZEFTA_alphacompd);
    EXPECT_EQ(CModAlphaCompModule::kernelFor(true, false), &kZEFTA_alphacompe);
    EXPECT_EQ(CModAlphaCompModule::kernelFor(true, true), &kZEFTA_alphacompde);
}

TEST(CModAlphaCompTest, KneeAndRatioLimits) {
    // Knee 0: exactly 0 dB up to the threshold, c u beyond it.
    const std::vector<double> hard = gains({-20.0, 0.5, 0.0}, {-30.0, -20.0, -10.0});
    EXPECT_EQ(hard[0], 1.0);
    EXPECT_EQ(hard[1], 1.0);
    EXPECT_NEAR(toDb(hard[2]), -5.0, 1e-9);
    // "1:1" is stored as 0.999: -0.01 dB at 10 dB over the threshold (knee passed).
    EXPECT_NEAR(toDb(gains({-20.0, 0.999, 0.0}, {-10.0})[0]), -0.01, 1e-9);
    // Above 0.9999 the slope stays -1e-4, never 0.
    EXPECT_NEAR(toDb(gains({-20.0, 1.0, 0.0}, {-10.0})[0]), -9.999999999998899e-04, 1e-12);
    // 0.002 or less: the output level stays at the threshold.
    EXPECT_NEAR(toDb(gains({-20.0, 0.001, 6.0}, {0.0})[0]), -20.0, 1e-9);
    // Exactly K/2 below the threshold: 0 dB.
    EXPECT_EQ(gains({-15.0, kRatio175, 6.0}, {-18.0})[0], 1.0);
    // A threshold shift of 6 on -12 acts as a threshold of -6.
    EXPECT_DOUBLE_EQ(gains({-12.0, 0.5, 6.0, 0.0, 0.0, 6.0}, {-2.0})[0],
                     gains({-6.0, 0.5, 6.0}, {-2.0})[0]);
}

TEST(CModAlphaCompTest, UnboundParametersReadTheirDefaultsAndEveryApplyRenewsTheCurve) {
    ModuleBench bench;
    CModAlphaCompModule m;
    bench.adopt(m);
    const int32_t before = slotsInUse(bench.kernel);
    m.applyParams();
    m.applyParams();
    EXPECT_EQ(slotsInUse(bench.kernel), before + 1);  // the old curve was released
    // T 0, ratio value 1 (slope -1e-4), knee 6: 10 dB over gives -1e-3 dB.
    EXPECT_NEAR(toDb(bench.run(m, {fromDb(10.0)})[0]), -9.999999999998899e-04, 1e-12);
}

}  // namespace
}  // namespace cmodalphacomptest
}  // namespace qel
