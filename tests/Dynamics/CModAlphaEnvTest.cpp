// Envelope follower: coefficients, punch weights, rate modes, feedback, in-place updates, guards against NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/Audio/Processes/CModAlphaEnv.h"
#include "Zefta/ZeftaDynamics.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace {

using namespace dyntest;

struct Settings {
    double attack = 0.02;
    double release = 0.15;
    double attackMode = 1.0;
    double releaseMode = 1.0;
    double inverse = 1.0;
    double minRate = 0.2;
    double punch = 1.0;
    double feedback = 0.0;
};

struct Follower {
    explicit Follower(const Settings& s, double rate = 44100.0) {
        bench.adopt(m, rate);
        configure(s);
        m.allChanged = true;
        m.applyParams();
        m.allChanged = false;
    }
    void configure(const Settings& s) {
        const double values[] = {s.attack, s.release, s.attackMode, s.releaseMode, s.inverse, s.minRate, s.punch, s.feedback};
        for (int32_t k = 0; k < CModAlphaEnvModule::kKeyCount; ++k) bench.set(m, k, {values[k]});
    }
    const ZEFTAEnvelopeState& state() const { return *reinterpret_cast<const ZEFTAEnvelopeState*>(m.state.data()); }

    ModuleBench bench;
    CModAlphaEnvModule m;
};

// The stage coefficient of a one-pole low-pass at angular frequency w (radians per sample).
double coefOf(double w) {
    const double b = 2.0 - std::cos(w);
    return 1.0 - b + std::sqrt(b * b - 1.0);
}

TEST(CModAlphaEnvTest, CoefficientsOfTheProductDefaults) {
    Follower f({});
    const double attack[] = {0.05538224395385846, 0.02809113921598712, 0.014146331598634562, 0.007098448886555695};
    const double release[] = {0.007569878875717887, 0.003792143220085461, 0.0018978742807921074, 0.0009493880229293764};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(f.state().coef[2 * k], attack[k], 1e-15) << k;
        EXPECT_NEAR(f.state().coef[2 * k + 1], release[k], 1e-15) << k;
        // Stage k cuts off at 8 / 2^k divided by the time: 400, 200, 100, 50 Hz for 20 ms.
        EXPECT_NEAR(f.state().coef[2 * k], coefOf(2.0 * M_PI * (400.0 / (1 << k)) / 44100.0), 1e-15) << k;
    }
    EXPECT_EQ(f.m.followKernel, &kZEFTA_alphaenvinv);
    // Inverse starts at 1; a very short attack saturates every attack coefficient at coef(pi).
    EXPECT_EQ(f.state().envelope, 1.0);
    Settings fast;
    fast.attack = 0.00001;
    Follower g(fast);
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(g.state().coef[2 * k], std::sqrt(8.0) - 2.0, 1e-15) << k;
}

TEST(CModAlphaEnvTest, PunchWeights) {
    struct Case {
        double punch;
        double w1, w2, w3;
    };
    const Case cases[] = {{0.0, 1, 0, 0}, {0.25, 1, 1, 0}, {0.5, 0.5, 1, 1}, {11.0 / 12.0, 0, 0, 0}, {1.0, 0, 0, 0}};
    for (const Case& c : cases) {
        Settings s;
        s.punch = c.punch;
        Follower f(s);
        EXPECT_NEAR(f.state().weight[0], c.w1, 1e-15) << c.punch;
        EXPECT_NEAR(f.state().weight[1], c.w2, 1e-15) << c.punch;
        EXPECT_NEAR(f.state().weight[2], c.w3, 1e-15) << c.punch;
        EXPECT_NEAR(f.state().norm, 1.0 / (1.0 + c.w1 + c.w2 + c.w3), 1e-15) << c.punch;
    }
}

TEST(CModAlphaEnvTest, NormalModeStartsAGainDropAtTheMinimumRate) {
    Follower f({});
    const double c1 = f.state().coef[0];
    const std::vector<double> out = f.bench.run(f.m, {0.1});
    // Stage 1: factor max(0.2, 0.1 / 1) = 0.2 of its coefficient.
    EXPECT_NEAR(f.state().level[0], 1.0 + (0.1 - 1.0) * 0.2 * c1, 1e-15);
    EXPECT_DOUBLE_EQ(out[0], f.state().level[3]);  // punch 100 %: stage 4 alone
    EXPECT_LT(out[0], 1.0);
}

TEST(CModAlphaEnvTest, ConstantInputsConvergeAndFeedbackSettlesAtTheSquareRoot) {
    for (double feedback : {0.0, 1.0}) {
        for (double inverse : {0.0, 1.0}) {
            Settings s;
            s.feedback = feedback;
            s.inverse = inverse;
            s.attack = 0.001;
            s.release = 0.005;
            Follower f(s);
            std::vector<double> out;
            for (int32_t r = 0; r < 200; ++r) out = f.bench.run(f.m, std::vector<double>(512, 0.25));
            EXPECT_NEAR(out.back(), 0.25, 1e-9) << feedback << inverse;
            EXPECT_NEAR(f.state().envelope, feedback > 0.5 ? 0.5 : 0.25, 1e-9) << feedback << inverse;
        }
    }
}

TEST(CModAlphaEnvTest, ZeroEnvelopeAndZeroInputsGiveNoNaNOrInfinity) {
    for (double inverse : {0.0, 1.0}) {
        for (double feedback : {0.0, 1.0}) {
            Settings s;
            s.inverse = inverse;
            s.feedback = feedback;
            Follower f(s);
            for (const std::vector<double>& in :
                 {std::vector<double>(64, 0.0), std::vector<double>{1.0, 0.0, 1e-300, 0.5}, std::vector<double>(64, 0.0)}) {
                for (double v : f.bench.run(f.m, in)) EXPECT_TRUE(std::isfinite(v)) << inverse << feedback;
            }
            for (double l : f.state().level) EXPECT_TRUE(std::isfinite(l)) << inverse << feedback;
        }
    }
}

TEST(CModAlphaEnvTest, InPlaceUpdateKeepsTheEnvelopeAndClearRestartsIt) {
    Follower f({});
    f.bench.run(f.m, std::vector<double>(256, 0.1));
    const ZEFTAEnvelopeState before = f.state();
    Settings slower;
    slower.attack = 0.1;
    f.configure(slower);
    const int32_t slots = slotsInUse(f.bench.kernel);
    f.m.applyParams();  // not all-changed: coefficients only
    EXPECT_EQ(slotsInUse(f.bench.kernel), slots);  // the old state was released
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(f.state().level[k], before.level[k]);
    EXPECT_EQ(f.state().envelope, before.envelope);
    EXPECT_LT(f.state().coef[0], before.coef[0]);
    f.m.resetState();
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(f.state().level[k], 1.0);
    EXPECT_NEAR(f.state().coef[0], coefOf(2.0 * M_PI * 400.0 / 5.0 / 44100.0), 1e-15);
}

TEST(CModAlphaEnvTest, SecondInputHoldsTheStageOneReleaseOfTheInverseFollower) {
    for (double ceiling : {0.1, 2.0}) {
        TerminalGraph<CModAlphaEnvDef> g;
        g.build({{"attack", {{0.02}}}, {"release", {{0.15}}}, {"attackmode", {{1.0}}}, {"releasemode", {{1.0}}},
                 {"inverse", {{1.0}}}, {"minrate", {{0.2}}}, {"punch", {{1.0}}}, {"feedback", {{0.0}}}},
                {}, 44100.0, {0});
        g.addSecondInput(44100.0, {{0, 0}});
        g.run({std::vector<double>(64, 0.5)}, {std::vector<double>(64, ceiling)});
        auto* m = static_cast<CModAlphaEnvModule*>(g.terminal()->slots[0]->current);
        EXPECT_EQ(m->followKernel, &kZEFTA_alphaenvinv2);
        const auto* st = reinterpret_cast<const ZEFTAEnvelopeState*>(m->state.data());
        const double s1 = st->level[0];
        EXPECT_LT(s1, 1.0);
        g.run({std::vector<double>(64, 1.0)}, {std::vector<double>(64, ceiling)});
        if (ceiling < s1) {
            EXPECT_EQ(st->level[0], s1);  // above the ceiling stage 1 holds
        } else {
            EXPECT_GT(st->level[0], s1);
        }
    }
}

}  // namespace
}  // namespace qel
