// Tests of the gain-computer and envelope-follower kernels against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaDynamics.h"
#include "ZeftaFilterTestUtil.h"

namespace qel {
namespace zeftadynamicstest {
namespace {

using test::Avx512Hidden;
using test::GuardedBuffer;
using test::kBlockSizes;
using test::runKernel;
using test::StateBuffer;
using LD = long double;
constexpr LD kPi = std::numbers::pi_v<LD>;

// The static curve from threshold, slope and knee in long double: the knee is the circle of
// radius R = |cy| around (x0, cy) touching g = 0 at x0 and g = s L at x1.
LD curveDb(LD t, LD r, LD knee, LD level, bool downward, LD x) {
    const LD s = r <= 0.002L ? -1.0L : r <= 0.9999L ? r - 1 : 0.9999L - 1;
    const LD db = 20 * std::log10(x);
    const LD l = downward ? t - db : db - t;
    const LD x0 = -knee / 2;
    const LD theta = (kPi - std::atan(-s)) / 2;
    const LD cy = std::tan(theta) * x0;
    const LD x1 = x0 - cy * std::sin(2 * theta);
    (void)level;
    if (l <= x0) return 0;
    if (l >= x1) return s * l;
    return cy + std::sqrt(cy * cy - (l - x0) * (l - x0));
}

// The four gain computers: upward or downward measure, gain or its reciprocal.
struct GainVariant {
    ZEFTAKernelFn fn;
    bool downward, inverse;
};
const GainVariant kGainVariants[] = {{ZEFTA_alphacomp, false, false},
                                     {ZEFTA_alphacompe, false, true},
                                     {ZEFTA_alphacompd, true, false},
                                     {ZEFTA_alphacompde, true, true}};

// Threshold (dB), slope and knee (dB) of a gain curve.
struct Curve {
    double t, r, k;
};

// The gain curve of the settings, its shape derived by the init kernel.
StateBuffer<ZEFTAGainCurve> gainCurve(const Curve& c) {
    StateBuffer<ZEFTAGainCurve> curve;
    curve->threshold = c.t;
    curve->slope = c.r;
    curve->knee = c.k;
    runKernel(ZEFTA_alphacompi, 0, 0.0, {curve.data()});
    return curve;
}

TEST(ZeftaGainComputer, StaticCurveMatchesFormulaForEveryVariant) {
    for (const Curve& c : {Curve{-20, 0.25, 6}, Curve{-10, 0.5, 12}, Curve{-30, 0.001, 3},
                           Curve{0, 1.0, 10}, Curve{-18, 0.1, 0}}) {
        StateBuffer<ZEFTAGainCurve> curve = gainCurve(c);
        for (const GainVariant& v : kGainVariants) {
            const int32_t n = 400;
            GuardedBuffer in(n), out(n);
            for (int32_t i = 0; i < n; ++i) in[i] = std::pow(10.0, (-60.0 + 0.15 * i) / 20.0);
            runKernel(v.fn, n, 0.0, {out.data(), curve.data(), in.data()});
            for (int32_t i = 0; i < n; ++i) {
                const LD g = curveDb(c.t, c.r, c.k, 0, v.downward, in[i]);
                const LD ref = v.inverse ? std::pow(10.0L, -g / 20) : std::pow(10.0L, g / 20);
                ASSERT_NEAR(out[i] / static_cast<double>(ref), 1.0, 1e-10)
                    << "t=" << c.t << " r=" << c.r << " i=" << i;
            }
            EXPECT_TRUE(out.guardsIntact());
        }
    }
}

TEST(ZeftaGainComputer, KneeIsTangentToBothLines) {
    for (double r : {0.05, 0.25, 0.5, 0.9}) {
        const ZEFTAKneeShape k = zeftaKneeShape(r, 10.0);
        EXPECT_DOUBLE_EQ(k.s, r - 1.0);
        EXPECT_LE(k.cy, 0.0);
        EXPECT_NEAR(zeftaKneeGainDb(k, k.x0 + 1e-9), 0.0, 1e-6);
        // Value and slope continuous where the arc meets the line g = s L.
        const double e = 1e-6;
        EXPECT_NEAR(k.cy + std::sqrt(k.cy2 - (k.x1 - k.x0) * (k.x1 - k.x0)), k.s * k.x1, 1e-9);
        const double slope = (zeftaKneeGainDb(k, k.x1 - e) - zeftaKneeGainDb(k, k.x1 - 2 * e)) / e;
        EXPECT_NEAR(slope, k.s, 1e-4);
    }
    EXPECT_EQ(zeftaKneeShape(0.002, 6).s, -1.0);
    EXPECT_EQ(zeftaKneeShape(1.5, 6).s, -9.999999999998899e-05);
    // A hard knee: 0 up to the threshold, s L above.
    const ZEFTAKneeShape hard = zeftaKneeShape(0.25, 0.0);
    EXPECT_EQ(zeftaKneeGainDb(hard, -0.5), 0.0);
    EXPECT_EQ(zeftaKneeGainDb(hard, 8.0), -0.75 * 8.0);
    // Limiting: above the knee the output level stays at the threshold.
    const ZEFTAKneeShape limit = zeftaKneeShape(0.0, 2.0);
    EXPECT_DOUBLE_EQ(12.0 + zeftaKneeGainDb(limit, 12.0), 0.0);
}

TEST(ZeftaGainComputer, LevelZeroGivesUnityGain) {
    StateBuffer<ZEFTAGainCurve> curve;
    curve->threshold = -20;
    curve->slope = 0.25;
    curve->knee = 6;
    runKernel(ZEFTA_alphacompi, 0, 0.0, {curve.data()});
    double in = 0.0, out = 0.0;
    runKernel(ZEFTA_alphacomp, 1, 0.0, {&out, curve.data(), &in});
    EXPECT_EQ(out, 1.0);
}

// Silence, or a negative or NaN level, never gives an infinite or NaN gain in any variant.
TEST(ZeftaGainComputer, SilenceGivesFiniteGainInEveryVariant) {
    StateBuffer<ZEFTAGainCurve> curve;
    curve->threshold = -20;
    curve->slope = 0.25;
    curve->knee = 6;
    runKernel(ZEFTA_alphacompi, 0, 0.0, {curve.data()});
    for (auto kernel : {ZEFTA_alphacomp, ZEFTA_alphacompe, ZEFTA_alphacompd, ZEFTA_alphacompde}) {
        double in[3] = {0.0, -1.0, std::nan("")};
        double out[3] = {};
        runKernel(kernel, 3, 0.0, {out, curve.data(), in});
        for (double g : out) EXPECT_TRUE(std::isfinite(g));
    }
}

// Levels just inside the unity region give exactly 1, just outside it the curve's gain, in
// every variant; and a threshold below the lowest measured level (-600 dB) still measures
// silence at that level rather than taking it as unity.
TEST(ZeftaGainComputer, UnityRegionEndsAtTheKneeStart) {
    for (const GainVariant& v : kGainVariants) {
        StateBuffer<ZEFTAGainCurve> curve;
        curve->threshold = -20;
        curve->slope = 0.25;
        curve->knee = 6;
        runKernel(ZEFTA_alphacompi, 0, 0.0, {curve.data()});
        // Distance into the unity region in dB: positive inside, negative outside.
        const double inside[] = {1.0, 1e-4, 1e-8, -1e-3, -1.0};
        for (double d : inside) {
            const double l = -3.0 - d;  // level relative to the threshold for the upward forms
            const double db = v.downward ? -20.0 - l : -20.0 + l;
            double in = std::pow(10.0, db / 20.0), out = 0.0;
            runKernel(v.fn, 1, 0.0, {&out, curve.data(), &in});
            if (d > 0) {
                EXPECT_EQ(out, 1.0) << "d=" << d;
            } else {
                const LD g = curveDb(-20, 0.25, 6, 0, v.downward, in);
                const LD ref = v.inverse ? std::pow(10.0L, -g / 20) : std::pow(10.0L, g / 20);
                EXPECT_NE(out, 1.0) << "d=" << d;
                EXPECT_NEAR(out / static_cast<double>(ref), 1.0, 1e-10) << "d=" << d;
            }
        }
        // Threshold -700 dB: silence measures -600 dB, 100 dB above it (below it downward).
        curve->threshold = -700;
        runKernel(ZEFTA_alphacompi, 0, 0.0, {curve.data()});
        double in = 0.0, out = 0.0;
        runKernel(v.fn, 1, 0.0, {&out, curve.data(), &in});
        const LD g = curveDb(-700, 0.25, 6, 0, v.downward, 1e-30);
        const LD ref = v.inverse ? std::pow(10.0L, -g / 20) : std::pow(10.0L, g / 20);
        EXPECT_NEAR(out / static_cast<double>(ref), 1.0, 1e-10);
    }
}

// Where the CPU has AVX-512 or AVX2, the gain computers take their logarithms and exponentials
// from the C library's vector forms (libmvec, which the first kernel context loads), documented
// within 4 ULP of the exact result where the scalar std::log and std::exp are within 1 (our own
// forms, where the build takes those, are within 1). Across the knee their gains agree with the same
// formula taken with std::log and std::exp, and every gain of exactly 1 there is exactly 1, in
// each form this CPU runs. Levels ascend on even samples and descend on odd ones, so that groups
// of samples mix the unity region with the curve; the length leaves a short last group.
//
// Bound on the relative difference, in units of 2^-52: 4 + 1 ULP of the two exponentials and the
// reciprocal's rounding, taken as 8; plus, per neper of the largest quantity on the way (|ln x|
// plus the threshold, at most 16 + 5 in the sweep and 69 + 5 for silence), 4 + 1 ULP of the two
// logarithms and half an ULP of each of the dB scaling, the threshold subtraction and the
// exponential's argument in both paths, taken as 8 (the knee's slope is at most 1, so it passes
// an error in the level on to the gain at most unchanged).
void checkGainsAcrossTheKnee(int32_t n) {
    for (const Curve& c : {Curve{-20, 0.25, 6}, Curve{-40, 0.001, 0}, Curve{-6, 0.5, 20}}) {
        StateBuffer<ZEFTAGainCurve> curve = gainCurve(c);
        for (const GainVariant& v : kGainVariants) {
            GuardedBuffer in(n), out(n);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t step = i % 2 == 0 ? i : n - 1 - i;
                in[i] = std::pow(10.0, (-140.0 + 0.1 * step) / 20.0);
            }
            // Silence measures -600 dB.
            in[n / 2] = 0.0;
            runKernel(v.fn, n, 0.0, {out.data(), curve.data(), in.data()});
            for (int32_t i = 0; i < n; ++i) {
                const double db = 20.0 / std::numbers::ln10 * std::log(std::max(in[i], 1e-30));
                const double g = zeftaKneeGainDb(curve->shape, v.downward ? c.t - db : db - c.t);
                if (g == 0.0) {
                    ASSERT_EQ(out[i], 1.0) << "t=" << c.t << " i=" << i;
                    continue;
                }
                const double gain = std::exp(std::numbers::ln10 / 20.0 * g);
                const double ref = v.inverse ? 1.0 / gain : gain;
                const double nepers = std::abs(std::log(std::max(in[i], 1e-30))) +
                                      std::abs(c.t) * std::numbers::ln10 / 20.0;
                const double tolerance = 0x1p-52 * (8.0 + 8.0 * nepers);
                ASSERT_NEAR(out[i] / ref, 1.0, tolerance)
                    << "t=" << c.t << " r=" << c.r << " i=" << i;
            }
            EXPECT_TRUE(out.guardsIntact());
        }
    }
}

TEST(ZeftaGainComputer, VectorMathMatchesLibmAcrossTheKnee) {
    zeftaPrepareVectorMath();  // as every kernel context does
    for (bool hideAvx512 : {false, true}) {
        SCOPED_TRACE(hideAvx512 ? "AVX2 form" : "widest form");
        const Avx512Hidden form(hideAvx512);
        // -140 dB to +24 dB (+24.5 dB) in steps of 0.1 dB: last groups of 1 and of 6 samples;
        // then the table of block sizes, whose short ones hold only whole groups, only a short
        // last group or both.
        for (int32_t n : {1641, 1646}) checkGainsAcrossTheKnee(n);
        for (int32_t n : kBlockSizes) {
            if (n > 0) checkGainsAcrossTheKnee(n);
        }
    }
}

// The vector forms keep the gains in dB in the output between their two passes: computed in
// place, over levels that mix the unity region with the curve, the gains are those computed into
// another buffer, bit for bit, in each form and variant, short last groups included.
TEST(ZeftaGainComputer, GainsInPlaceEqualGainsIntoAnotherBuffer) {
    StateBuffer<ZEFTAGainCurve> curve = gainCurve(Curve{-20, 0.25, 6});
    for (bool hideAvx512 : {false, true}) {
        SCOPED_TRACE(hideAvx512 ? "AVX2 form" : "widest form");
        const Avx512Hidden form(hideAvx512);
        for (const GainVariant& v : kGainVariants) {
            for (int32_t n : {5, 13, 402}) {
                GuardedBuffer in(n), out(n), io(n);
                for (int32_t i = 0; i < n; ++i) {
                    in[i] = io[i] = std::pow(10.0, (-40.0 + (i * 37 % 61)) / 20.0);
                }
                runKernel(v.fn, n, 0.0, {out.data(), curve.data(), in.data()});
                runKernel(v.fn, n, 0.0, {io.data(), curve.data(), io.data()});
                EXPECT_EQ(std::memcmp(out.data(), io.data(), static_cast<size_t>(n) * sizeof(double)), 0) << n;
                EXPECT_TRUE(io.guardsIntact());
            }
        }
    }
}

// Envelope record with the caller's fields set.
StateBuffer<ZEFTAEnvelopeState> envelope(double attack, double release, int32_t am, int32_t rm,
                                        double minRate, double punch, bool high, bool feedback,
                                        double fs = 48000.0) {
    StateBuffer<ZEFTAEnvelopeState> st;
    st->attackTime = attack;
    st->releaseTime = release;
    st->attackMode = am;
    st->releaseMode = rm;
    st->startHigh = high ? 1 : 0;
    st->minimumRate = minRate;
    st->punch = punch;
    st->feedback = feedback ? 1 : 0;
    runKernel(ZEFTA_alphaenvi, 0, fs, {st.data()});
    return st;
}

// onePoleCoef in long double, and its meaning: |k / (1 - (1 - k) e^{-jw})|^2 = 1/2.
LD onePoleRef(LD w) {
    const LD c = std::cos(w);
    return (c - 1) + std::sqrt((2 - c) * (2 - c) - 1);
}

TEST(ZeftaEnvelope, StageTimeConstantsMatchClosedForm) {
    const double fs = 48000.0, ta = 0.010, tr = 0.200;
    auto st = envelope(ta, tr, 0, 0, 0.0, 1.0, false, false, fs);
    EXPECT_EQ(st->attackTime, ta / 2);
    const LD spread[4] = {0.25, 0.5, 1, 2};
    for (int k = 0; k < 4; ++k) {
        const LD wa = std::min(kPi, 2 * kPi / (fs * spread[k] * ta / 2));
        const LD wr = 2 * kPi / (fs * spread[k] * tr / 2);
        // The formula cancels in double precision: 1e-8 relative at low frequencies.
        EXPECT_NEAR(st->coef[2 * k] / static_cast<double>(onePoleRef(wa)), 1.0, 1e-8);
        EXPECT_NEAR(st->coef[2 * k + 1] / static_cast<double>(onePoleRef(wr)), 1.0, 1e-8);
        const LD kk = onePoleRef(wr);
        const LD re = 1 - (1 - kk) * std::cos(wr), im = (1 - kk) * std::sin(wr);
        EXPECT_NEAR(static_cast<double>(kk * kk / (re * re + im * im)), 0.5, 1e-12);
    }
    // A step from 0 to 1: stage 1 rises as 1 - (1 - k)^n; from 1 to 0 it falls as (1 - k)^n.
    const int32_t n = 300;
    GuardedBuffer ones(n, 1.0), zeros(n, 0.0), out(n);
    runKernel(ZEFTA_alphaenv, n, 0.0, {out.data(), st.data(), ones.data()});
    const LD ka = st->coef[0];
    EXPECT_NEAR(st->level[0], static_cast<double>(1 - std::pow(1 - ka, static_cast<LD>(n))), 1e-13);
    auto high = envelope(ta, tr, 0, 0, 0.0, 1.0, true, false, fs);
    runKernel(ZEFTA_alphaenv, n, 0.0, {out.data(), high.data(), zeros.data()});
    const LD kr = high->coef[1];
    EXPECT_NEAR(high->level[0], static_cast<double>(std::pow(1 - kr, static_cast<LD>(n))), 1e-13);
    EXPECT_TRUE(out.guardsIntact());
}

TEST(ZeftaEnvelope, PunchWeights) {
    struct Case {
        double punch, w1, w2, w3;
    };
    for (const Case& c : {Case{0.0, 1, 0, 0}, Case{1.0, 0, 0, 0}, Case{0.5, 0.5, 1, 1},
                          Case{0.3, 1, 1, 0.5 - 0.5 * std::cos(std::numbers::pi * 0.3)}}) {
        auto st = envelope(0.01, 0.1, 0, 0, 0.0, c.punch, false, false);
        EXPECT_NEAR(st->weight[0], c.w1, 1e-15) << c.punch;
        EXPECT_NEAR(st->weight[1], c.w2, 1e-15) << c.punch;
        EXPECT_NEAR(st->weight[2], c.w3, 1e-15) << c.punch;
        EXPECT_DOUBLE_EQ(st->norm, 1.0 / (1 + c.w1 + c.w2 + c.w3));
    }
}

enum Form { Rising, Falling, FallingHold };

ZEFTAKernelFn followerKernel(Form form) {
    return form == Rising ? ZEFTA_alphaenv : form == Falling ? ZEFTA_alphaenvinv : ZEFTA_alphaenvinv2;
}

// The follower without feedback in long double, from the coefficients of a designed state:
// the rising and the falling follower, and the falling one whose first stage holds while the
// hold level is below it.
struct FollowerReference {
    Form form;
    ZEFTAEnvelopeState st;
    LD l[4];

    FollowerReference(Form f, const ZEFTAEnvelopeState& designed)
        : form(f), st(designed), l{designed.level[0], designed.level[1], designed.level[2], designed.level[3]} {}

    LD step(LD v, double hold) {
        const bool falling = form != Rising;
        for (int k = 0; k < 4; ++k) {
            // The attack form follows the level towards the input in the direction followed;
            // its ratio has the level over the input rising, the input over the level falling.
            const bool attack = falling ? v <= l[k] : v >= l[k];
            const LD lo = falling ? v : l[k], hi = falling ? l[k] : v;
            LD shape, rate;
            if (attack) {
                shape = st.attackShape[1] * lo / (1e-15L + hi) + st.attackShape[0];
                rate = st.coef[2 * k];
            } else {
                shape = st.releaseShape[1] * hi / lo + st.releaseShape[0];
                rate = st.coef[2 * k + 1];
                if (form == FallingHold && k == 0 && !(hold >= l[0])) rate = 0;
            }
            l[k] += (v - l[k]) * std::max<LD>(st.minimumRate, shape) * rate;
            v = l[k];
        }
        return (st.weight[0] * l[0] + st.weight[1] * l[1] + st.weight[2] * l[2] + l[3]) * st.norm;
    }
};

// Long-double reference of the three forms for modes 0-2 (no feedback).
TEST(ZeftaEnvelope, FollowerMatchesReferenceOverAllBlockSizes) {
    for (Form form : {Rising, Falling, FallingHold}) {
        for (int mode = 0; mode < 3; ++mode) {
            auto st = envelope(0.002, 0.05, mode, 2 - mode, 0.05, 0.5, false, false);
            FollowerReference ref(form, *st.get());
            int32_t seed = 0;
            for (int32_t n : kBlockSizes) {
                GuardedBuffer in(n), hold(n), out(n);
                std::vector<double> x = test::noise(n, ++seed);
                for (int32_t i = 0; i < n; ++i) {
                    in[i] = std::fabs(x[i]) * (i % 200 < 100 ? 1.0 : 0.01);
                    hold[i] = i % 70 < 35 ? 0.0 : 1.0;
                }
                runKernel(followerKernel(form), n, 0.0, {out.data(), st.data(), in.data(), hold.data()});
                for (int32_t i = 0; i < n; ++i) {
                    const LD e = ref.step(in[i], hold[i]);
                    ASSERT_NEAR(out[i], static_cast<double>(e), 1e-12) << "form " << form << " mode " << mode << " n=" << n;
                }
                EXPECT_TRUE(out.guardsIntact());
            }
        }
    }
}

// The level-ratio form (modes 1 with a positive minimum rate, the compander's setting) against
// the long-double reference over the settings that stress its steps: rates from the fastest
// stage at 48 kHz to the slowest at 384 kHz (where a step is a small part of the level),
// minimum rates that limit many steps or none, gains that fall fast and rise slowly, and
// in-place calls of several passes.
TEST(ZeftaEnvelope, RatioFormMatchesReferenceAcrossSettings) {
    struct Setting {
        double attack, release, minRate, punch, fs;
        bool high;
    };
    const Setting settings[] = {{0.01, 0.25, 0.2, 1.0, 48000.0, true},   {0.0005, 0.02, 0.01, 0.0, 48000.0, true},
                                {0.02, 2.0, 0.2, 0.5, 384000.0, true},   {0.005, 0.5, 0.9, 0.3, 96000.0, false},
                                {0.001, 0.05, 1e-6, 0.8, 48000.0, false}};
    const std::vector<double> x = test::noise(6000, 5);
    for (Form form : {Rising, Falling, FallingHold}) {
        for (const Setting& s : settings) {
            auto st = envelope(s.attack, s.release, 1, 1, s.minRate, s.punch, s.high, false, s.fs);
            FollowerReference ref(form, *st.get());
            int32_t t = 0;
            for (int32_t n : {1000, 7, 2000, 513}) {
                std::vector<double> io(n), hold(n);
                for (int32_t i = 0; i < n; ++i, ++t) {
                    // A gain: dips of random depth, each falling in 20 samples and rising in 400.
                    const int32_t phase = t % 420;
                    const double depth = 0.05 + 0.9 * std::fabs(x[t / 420 % 6000]);
                    io[i] = phase < 20 ? 1.0 - depth * (phase + 1) / 20.0 : 1.0 - depth * (419 - phase) / 400.0;
                    io[i] *= 1.0 + 0.01 * x[t % 6000];
                    hold[i] = t % 900 < 450 ? 0.0 : 1.0;
                }
                std::vector<LD> e(n);
                for (int32_t i = 0; i < n; ++i) e[i] = ref.step(io[i], hold[i]);
                runKernel(followerKernel(form), n, 0.0, {io.data(), st.data(), io.data(), hold.data()});
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_NEAR(io[i], static_cast<double>(e[i]), 1e-12)
                        << "form " << form << " setting " << (&s - settings) << " t=" << t - n + i;
            }
        }
    }
}

TEST(ZeftaEnvelope, ConstantInputConvergesAndUpdateKeepsLevels) {
    auto st = envelope(0.001, 0.01, 0, 0, 0.0, 0.3, false, false);
    std::vector<double> in(48000, 0.4), out(48000);
    runKernel(ZEFTA_alphaenv, 48000, 0.0, {out.data(), st.data(), in.data()});
    for (double l : st->level) EXPECT_NEAR(l, 0.4, 1e-12);
    EXPECT_NEAR(out.back(), 0.4, 1e-12);

    // Update with new times: the envelope continues from the old levels.
    std::vector<double> x(64, 0.1);
    auto fresh = envelope(0.005, 0.05, 1, 1, 0.0, 0.3, false, false);
    StateBuffer<ZEFTAEnvelopeState> updated;
    *updated.get() = *fresh.get();
    updated->attackTime = 0.005;
    updated->releaseTime = 0.05;
    runKernel(ZEFTA_alphaenvu, 0, 48000.0, {updated.data(), st.data()});
    EXPECT_EQ(updated->attackTime, 0.0025);
    std::copy_n(st->level, 4, fresh->level);
    fresh->envelope = st->envelope;
    std::vector<double> a(64), b(64);
    runKernel(ZEFTA_alphaenv, 64, 0.0, {a.data(), updated.data(), x.data()});
    runKernel(ZEFTA_alphaenv, 64, 0.0, {b.data(), fresh.data(), x.data()});
    EXPECT_EQ(a, b);
    runKernel(ZEFTA_alphaenvc, 0, 0.0, {updated.data()});
    EXPECT_EQ(updated->envelope, 0.0);
}

// Feedback divides by the previous envelope. With start-high clear it starts at 0, and the
// inverse followers would turn the first input into infinity (or 0 / 0 into NaN); a zero
// release time would make NaN coefficients. Nothing non-finite may come out.
TEST(ZeftaEnvelope, FeedbackFromZeroAndZeroReleaseStayFinite) {
    const int32_t n = 20000;
    std::vector<double> in(n), hold(n), out(n);
    for (int32_t i = 0; i < n; ++i) {
        in[i] = i < 10 ? 0.0 : 0.5 + 0.4 * std::sin(i * 0.01);
        hold[i] = 0.3;
    }
    struct Case {
        ZEFTAKernelFn fn;
        bool feedback;
        double release;
    };
    for (const Case& c : {Case{ZEFTA_alphaenvinv, true, 0.05}, Case{ZEFTA_alphaenvinv, false, 0.0},
                          Case{ZEFTA_alphaenv, true, 0.0}, Case{ZEFTA_alphaenv, false, 0.0}}) {
        auto st = envelope(0.001, c.release, 2, 2, 0.0, 0.5, false, c.feedback);
        for (double k : st->coef) ASSERT_TRUE(std::isfinite(k));
        runKernel(c.fn, n, 0.0, {out.data(), st.data(), in.data()});
        for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
    }
    auto st = envelope(0.001, 0.05, 0, 0, 0.0, 0.5, false, true);
    runKernel(ZEFTA_alphaenvinv2, n, 0.0, {out.data(), st.data(), in.data(), hold.data()});
    for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
}

TEST(ZeftaEnvelope, InverseFollowerHoldZoneKeepsStageOne) {
    auto a = envelope(0.001, 0.01, 0, 0, 0.0, 0.0, false, false);
    auto b = envelope(0.001, 0.01, 0, 0, 0.0, 0.0, false, false);
    std::vector<double> low(100, 0.2), high(100, 0.9), holdLow(100, 0.1), out(100), outInv(100);
    runKernel(ZEFTA_alphaenvinv, 100, 0.0, {out.data(), a.data(), low.data()});
    runKernel(ZEFTA_alphaenvinv2, 100, 0.0, {out.data(), b.data(), low.data(), low.data()});
    const double l1 = b->level[0];
    // Rising input is a release for the inverse follower; a hold level below L1 freezes it.
    runKernel(ZEFTA_alphaenvinv2, 100, 0.0, {out.data(), b.data(), high.data(), holdLow.data()});
    EXPECT_EQ(b->level[0], l1);
    runKernel(ZEFTA_alphaenvinv, 100, 0.0, {outInv.data(), a.data(), high.data()});
    EXPECT_GT(a->level[0], l1);
}

// The paired followers against one call per lane. Settings reach the ratio form (modes 1 with
// a positive minimum rate), the general form (modes 0 and 2, or modes 1 with no minimum rate),
// feedback, start-high and a zero release time; every pair of them runs in the two lanes, with
// different signals per lane, over several calls that carry the states.
struct LaneSettings {
    double attack, release;
    int32_t attackMode, releaseMode;
    double minRate, punch;
    bool high, feedback;
};
const LaneSettings kLaneSettings[] = {
    {0.002, 0.05, 1, 1, 0.2, 1.0, false, false}, {0.002, 0.05, 1, 1, 0.2, 0.5, true, true},
    {0.001, 0.03, 0, 2, 0.05, 0.3, false, false}, {0.004, 0.0, 2, 0, 0.0, 0.0, true, true},
    {0.01, 0.2, 1, 1, 0.0, 0.7, false, true}};

// Sample t of signal kind 0 ... 5: noise bursts, steps, silence, large levels, tiny and
// subnormal levels, and a cycle of signed zeros, negative, huge and subnormal values.
double laneSignal(int kind, int32_t t) {
    static const std::vector<double> kNoise = test::noise(4096, 11);
    switch (kind) {
        case 0: return std::fabs(kNoise[t % 4096]) * (t % 200 < 100 ? 1.0 : 0.01);
        case 1: return (t / 37) % 2 ? 0.9 : 0.05;
        case 2: return 0.0;
        case 3: return 1e6 * (1.5 + std::sin(t * 0.1));
        case 4: return t % 3 == 0 ? 1e-300 : 4.9e-324 * (t % 7);
        default: {
            const double cycle[] = {0.0, -0.0, -0.5, 1e300, 5e-324, 1.0, 0.25};
            return cycle[t % 7];
        }
    }
}
constexpr int kSignalKinds = 6;

// One lane's operands: out, state, in, hold level (the hold only for four-operand forms).
using LaneOps = std::array<double*, 4>;

struct FollowerKernel {
    ZEFTAKernelFn single, paired;
    int32_t operands;

    void runOne(int32_t n, const LaneOps& lane) const {
        CZEFTACall call;
        call.length = n;
        std::copy_n(lane.begin(), operands, call.opData);
        single(&call);
    }
    void runTwo(int32_t n, const LaneOps& lane0, const LaneOps& lane1) const {
        CZEFTACall call;
        call.length = n;
        std::copy_n(lane0.begin(), operands, call.opData);
        std::copy_n(lane1.begin(), operands, call.opData + operands);
        paired(&call);
    }
};
const FollowerKernel kFollowerKernels[] = {{ZEFTA_alphaenv, ZEFTA_alphaenvx2, 3},
                                          {ZEFTA_alphaenvinv, ZEFTA_alphaenvinvx2, 3},
                                          {ZEFTA_alphaenvinv2, ZEFTA_alphaenvinv2x2, 4}};

bool sameBits(const double* a, const double* b, int32_t n) { return std::memcmp(a, b, sizeof(double) * n) == 0; }

TEST(ZeftaEnvelope, PairedFollowersEqualOneCallPerLane) {
    const int32_t lengths[] = {1, 7, 512, 0, 33};
    for (const FollowerKernel& fk : kFollowerKernels) {
        for (const LaneSettings& a : kLaneSettings) {
            for (const LaneSettings& b : kLaneSettings) {
                for (int kind = 0; kind < kSignalKinds; ++kind) {
                    const LaneSettings* set[2] = {&a, &b};
                    StateBuffer<ZEFTAEnvelopeState> single[2], paired[2];
                    for (int j = 0; j < 2; ++j) {
                        const LaneSettings& s = *set[j];
                        single[j] = envelope(s.attack, s.release, s.attackMode, s.releaseMode, s.minRate, s.punch,
                                             s.high, s.feedback);
                        paired[j].mem = single[j].mem;
                    }
                    int32_t t = 0;
                    for (int32_t n : lengths) {
                        std::vector<double> in[2], lvl[2];
                        std::vector<GuardedBuffer> outS, outP;
                        for (int j = 0; j < 2; ++j) {
                            const int k = (kind + j) % kSignalKinds;
                            for (int32_t i = 0; i < n; ++i) {
                                in[j].push_back(laneSignal(k, t + i));
                                lvl[j].push_back(laneSignal((k + 2 + j) % kSignalKinds, t + 3 * i));
                            }
                            outS.emplace_back(n);
                            outP.emplace_back(n);
                            fk.runOne(n, {outS[j].data(), single[j].data(), in[j].data(), lvl[j].data()});
                        }
                        fk.runTwo(n, {outP[0].data(), paired[0].data(), in[0].data(), lvl[0].data()},
                                  {outP[1].data(), paired[1].data(), in[1].data(), lvl[1].data()});
                        t += n;
                        for (int j = 0; j < 2; ++j) {
                            ASSERT_TRUE(sameBits(outS[j].data(), outP[j].data(), n))
                                << "operands " << fk.operands << " kind " << kind << " n " << n << " lane " << j
                                << " settings " << (&a - kLaneSettings) << "/" << (&b - kLaneSettings);
                            ASSERT_TRUE(sameBits(single[j].data(), paired[j].data(), sizeof(ZEFTAEnvelopeState) / 8))
                                << "operands " << fk.operands << " kind " << kind << " n " << n << " lane " << j;
                            EXPECT_TRUE(outP[j].guardsIntact());
                        }
                    }
                }
            }
        }
    }
}

// Within roundings of each other: a relative difference of at most 1e-12 (equal values, the
// infinities among them, and NaNs match). The vector followers' levels move from the
// baseline's by a step's rounding at a time (the falling ratio forms' carried divisor, the FMA
// form's steps rounded once where the baseline's round twice), which each stage's contraction
// shrinks: they stay within 5e-14 of it here, and 1e-12 is still 1e5 times below the
// compander's 1e-6 dB.
bool withinRoundings(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-12 * std::fabs(b) || (std::isnan(a) && std::isnan(b));
}

// The followers without feedback in their vector forms (each stage in a lane of one vector, one
// or two channels per pass) give the baseline's pipeline. The AVX2 form: bit for bit in the
// rising form and the general shapes, and within roundings (levels and outputs) in the falling
// ratio forms, whose attack carries its divisor from step to step. The FMA form, where the
// processor has FMA: within roundings in every form. The one- and two-channel calls of either
// form agree bit for bit. Every form, the lane settings (ratio forms among them), the signal
// kinds with their specials, and calls of one to several passes carrying the state, then the
// table of block sizes (the pipeline's first and last steps, and its next steps' inputs, at
// every split), over the signal kinds and a compander's gain (dips falling in 20 samples and
// rising in 400, where every stage releases for long runs). Skips where the processor has no
// AVX2 (both runs would be the same).
class ZeftaFollowerForm : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!zeftaCpuHasAvx2()) GTEST_SKIP() << "no AVX2";
        if (GetParam() && !zeftaCpuHasFma()) GTEST_SKIP() << "no FMA";
        gZeftaCpuHideFmaForTests = !GetParam();
    }
    void TearDown() override { gZeftaCpuHideFmaForTests = false; }
};

TEST_P(ZeftaFollowerForm, VectorFollowersGiveTheBaseline) {
    const bool fused = GetParam();
    std::vector<int32_t> lengths = {1, 13, 256, 600, 3, 2000};
    lengths.insert(lengths.end(), kBlockSizes.begin(), kBlockSizes.end());
    // The lane settings without feedback, and the compander's (ratio form, starting high).
    std::vector<LaneSettings> settings;
    for (const LaneSettings& s : kLaneSettings) {
        if (!s.feedback) settings.push_back(s);
    }
    settings.push_back({0.002, 0.05, 1, 1, 0.2, 1.0, true, false});
    constexpr int kKinds = kSignalKinds + 1;
    auto signal = [](int kind, int32_t t) {
        if (kind < kSignalKinds) return laneSignal(kind, t);
        const int32_t phase = t % 420;
        return phase < 20 ? 1.0 - 0.6 * (phase + 1) / 20.0 : 1.0 - 0.6 * (419 - phase) / 400.0;
    };
    for (const FollowerKernel& fk : kFollowerKernels) {
        for (const LaneSettings& s : settings) {
            const bool ratio = s.attackMode == 1 && s.releaseMode == 1 && s.minRate > 0.0;
            const bool exact = !fused && (fk.single == ZEFTA_alphaenv || !ratio);
            // Outputs, then the levels and envelope of the state, against the baseline's.
            auto matches = [exact](const double* a, const double* b, int32_t n) {
                if (exact) return sameBits(a, b, n);
                for (int32_t i = 0; i < n; ++i) {
                    if (!withinRoundings(a[i], b[i])) return false;
                }
                return true;
            };
            auto statesMatch = [&](const ZEFTAEnvelopeState* a, const ZEFTAEnvelopeState* b) {
                if (exact) return sameBits(reinterpret_cast<const double*>(a), reinterpret_cast<const double*>(b),
                                           sizeof(ZEFTAEnvelopeState) / 8);
                return matches(a->level, b->level, 4) && matches(&a->envelope, &b->envelope, 1);
            };
            for (int kind = 0; kind < kKinds; ++kind) {
                StateBuffer<ZEFTAEnvelopeState> avx[2], base[2];
                for (int j = 0; j < 2; ++j) {
                    base[j] = envelope(s.attack, s.release, s.attackMode, s.releaseMode, s.minRate, s.punch, s.high,
                                       false);
                    avx[j].mem = base[j].mem;
                }
                int32_t t = 0;
                for (int32_t n : lengths) {
                    std::vector<double> in[2], lvl[2];
                    std::vector<GuardedBuffer> outA, outB;
                    for (int j = 0; j < 2; ++j) {
                        for (int32_t i = 0; i < n; ++i) {
                            const int inKind = kind == kSignalKinds ? kind : (kind + j) % kSignalKinds;
                            in[j].push_back(signal(inKind, t + i + 7 * j));
                            lvl[j].push_back(signal((kind + 3) % kKinds, t + 2 * i));
                        }
                        outA.emplace_back(n);
                        outB.emplace_back(n);
                    }
                    zeftaEnvelopeUseBaselineForTests(true);
                    for (int j = 0; j < 2; ++j)
                        fk.runOne(n, {outB[j].data(), base[j].data(), in[j].data(), lvl[j].data()});
                    zeftaEnvelopeUseBaselineForTests(false);
                    // Lane 0 in a one-channel call, both in a paired call after it.
                    StateBuffer<ZEFTAEnvelopeState> single;
                    single.mem = avx[0].mem;
                    GuardedBuffer outS(n);
                    fk.runOne(n, {outS.data(), single.data(), in[0].data(), lvl[0].data()});
                    fk.runTwo(n, {outA[0].data(), avx[0].data(), in[0].data(), lvl[0].data()},
                              {outA[1].data(), avx[1].data(), in[1].data(), lvl[1].data()});
                    t += n;
                    ASSERT_TRUE(matches(outS.data(), outB[0].data(), n))
                        << "one channel, operands " << fk.operands << " kind " << kind << " n " << n
                        << " settings " << (&s - settings.data());
                    ASSERT_TRUE(sameBits(outS.data(), outA[0].data(), n) &&
                                sameBits(single.data(), avx[0].data(), sizeof(ZEFTAEnvelopeState) / 8))
                        << "one channel against paired, operands " << fk.operands << " kind " << kind << " n " << n
                        << " settings " << (&s - settings.data());
                    for (int j = 0; j < 2; ++j) {
                        ASSERT_TRUE(matches(outA[j].data(), outB[j].data(), n))
                            << "paired, operands " << fk.operands << " kind " << kind << " n " << n << " lane " << j
                            << " settings " << (&s - settings.data());
                        ASSERT_TRUE(statesMatch(avx[j].get(), base[j].get()))
                            << "operands " << fk.operands << " kind " << kind << " n " << n << " lane " << j;
                        EXPECT_TRUE(outA[j].guardsIntact());
                    }
                }
            }
        }
    }
}

// Inputs above the levels but too small to invert (below 1 / DBL_MAX, where 1 / v overflows):
// the falling ratio forms' stages release from the bounded reciprocal, as the baseline does,
// though the vector forms' usual release takes the reciprocal unbounded. The AVX2 form gives
// the baseline bit for bit; the FMA form's levels, below the smallest normal number, within
// 4 units of the last place there (2^-1074 each) of it.
TEST_P(ZeftaFollowerForm, InputsTooSmallToInvertReleaseFromTheBound) {
    const int32_t n = 40;
    for (const FollowerKernel& fk : kFollowerKernels) {
        if (fk.single == ZEFTA_alphaenv) continue;
        for (const double input : {3e-310, 5e-309, 1e-315}) {
            std::vector<double> in(n, input), hold(n, 1.0);
            StateBuffer<ZEFTAEnvelopeState> vec = envelope(0.002, 0.05, 1, 1, 0.2, 1.0, false, false), base;
            for (int k = 0; k < 4; ++k) vec->level[k] = input / (3 + k);
            base.mem = vec.mem;
            std::vector<double> outV(n), outB(n);
            fk.runOne(n, {outV.data(), vec.data(), in.data(), hold.data()});
            zeftaEnvelopeUseBaselineForTests(true);
            fk.runOne(n, {outB.data(), base.data(), in.data(), hold.data()});
            zeftaEnvelopeUseBaselineForTests(false);
            for (int32_t i = 0; i < n; ++i) {
                if (GetParam()) {
                    ASSERT_LE(std::fabs(outV[i] - outB[i]), 4 * 4.9e-324) << fk.operands << " " << input << " " << i;
                } else {
                    ASSERT_EQ(outV[i], outB[i]) << fk.operands << " " << input << " " << i;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ZeftaFollowerForm, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fma" : "Avx2"; });

// One state for both lanes, or lane 1 reading the output lane 0 writes: the paired call still
// gives what the two calls in turn give.
TEST(ZeftaEnvelope, PairedFollowersWithSharedOperandsEqualCallsInTurn) {
    const int32_t n = 64;
    std::vector<double> x(n), h(n, 0.4);
    for (int32_t i = 0; i < n; ++i) x[i] = laneSignal(0, i);
    for (const FollowerKernel& fk : kFollowerKernels) {
        auto s = envelope(0.002, 0.05, 1, 1, 0.2, 0.5, false, true);
        auto p = envelope(0.002, 0.05, 1, 1, 0.2, 0.5, false, true);
        auto s2 = envelope(0.001, 0.03, 0, 2, 0.05, 0.3, true, false);
        auto p2 = envelope(0.001, 0.03, 0, 2, 0.05, 0.3, true, false);
        std::vector<double> o1(n), o2(n), q1(n), q2(n);
        // Shared state: the second call continues from the first.
        fk.runOne(n, {o1.data(), s.data(), x.data(), h.data()});
        fk.runOne(n, {o2.data(), s.data(), h.data(), x.data()});
        fk.runTwo(n, {q1.data(), p.data(), x.data(), h.data()}, {q2.data(), p.data(), h.data(), x.data()});
        EXPECT_TRUE(sameBits(o1.data(), q1.data(), n) && sameBits(o2.data(), q2.data(), n)) << fk.operands;
        EXPECT_TRUE(sameBits(s.data(), p.data(), sizeof(ZEFTAEnvelopeState) / 8)) << fk.operands;
        // Lane 1 follows lane 0's output (as input, and as hold level in the hold form).
        fk.runOne(n, {o1.data(), s.data(), x.data(), h.data()});
        fk.runOne(n, {o2.data(), s2.data(), o1.data(), o1.data()});
        fk.runTwo(n, {q1.data(), p.data(), x.data(), h.data()}, {q2.data(), p2.data(), q1.data(), q1.data()});
        EXPECT_TRUE(sameBits(o1.data(), q1.data(), n) && sameBits(o2.data(), q2.data(), n)) << fk.operands;
        EXPECT_TRUE(sameBits(s2.data(), p2.data(), sizeof(ZEFTAEnvelopeState) / 8)) << fk.operands;
    }
}

}  // namespace
}  // namespace zeftadynamicstest
}  // namespace qel
