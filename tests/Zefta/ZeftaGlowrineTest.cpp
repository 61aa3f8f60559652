// Tests of the Glowrine tube-stage kernels against the curve formulas in long double.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "Zefta/ZeftaGlowrine.h"
#include "ZeftaFilterTestUtil.h"

namespace qel {
namespace zeftaglowrinetest {
namespace {

using test::Avx512Hidden;
using test::GuardedBuffer;
using test::kBlockSizes;
using test::noise;
using test::runKernel;
using test::StateBuffer;
using LD = long double;

struct Params {
    double slopeA, slopeB, kneeA, kneeB, biasI, biasV, gainI, gainV, point, freq;
    bool invert;
    double makeup;
};

// The product's default stage and a few others inside the parameter ranges.
const Params kDefault = {1 / 1.05, 1 / 3.0, 3.5, 4.8, -1.8, 0.5, 1.0, 0.15, 1.009, 50, false, 1.0};

StateBuffer<ZEFTAGlowrineState> stage(const Params& p, double fs = 44100.0) {
    StateBuffer<ZEFTAGlowrineState> st;
    st->slopeA = p.slopeA;
    st->slopeB = p.slopeB;
    st->kneeA = p.kneeA;
    st->kneeB = p.kneeB;
    st->inputBias = p.biasI;
    st->blendBase = p.biasV;
    st->inputGain = p.gainI;
    st->blendSlope = p.gainV;
    st->autoGainPoint = p.point;
    st->invert = p.invert ? 1 : 0;
    st->feedFrequency = p.freq;
    st->outputGain = p.makeup;
    st->running = 123.0;
    runKernel(ZEFTA_glowrinei, 0, fs, {st.data()});
    return st;
}

// Curve from slope and knee in long double: identity below -K/2, slope' above the tangent
// point, a circular arc between.
LD curve(LD slope, LD knee, LD v) {
    const LD sp1 = slope <= 0.002L ? 0.0L : slope <= 0.9999L ? slope : 0.9999L;
    const LD s = sp1 - 1;
    const LD x0 = -knee / 2;
    const LD theta = (std::numbers::pi_v<LD> - std::atan(-s)) / 2;
    const LD cy = std::tan(theta) * x0;
    const LD x1 = x0 - cy * std::sin(2 * theta);
    if (v <= x0) return v;
    if (v >= x1) return sp1 * v;
    return v + cy + std::sqrt(cy * cy - (v - x0) * (v - x0));
}

struct Reference {
    Params p;
    LD d0, norm, k;
    explicit Reference(const Params& q, double fs) : p(q) {
        d0 = blend(q.biasI, q.biasV);
        const LD e = static_cast<LD>(q.gainI) * q.point + q.biasI;
        norm = 1 / (blend(e, static_cast<LD>(q.point) * q.gainV + q.biasV) - d0);
        const LD w = 2 * std::numbers::pi_v<LD> * q.freq / fs;
        const LD c = std::cos(w);
        k = (c - 1) + std::sqrt((2 - c) * (2 - c) - 1);
        if (q.invert) k = -k;
    }
    LD blend(LD v, LD m) const {
        const LD a = curve(p.slopeA, p.kneeA, v);
        return a + (curve(p.slopeB, p.kneeB, v) - a) * m;
    }
};

TEST(ZeftaGlowrine, BothFormsMatchFormulasOverAllBlockSizes) {
    const double fs = 44100.0;
    const Params sets[] = {kDefault,
                           {0.5, 0.1, 10, 20, 0.7, 0.2, 1.7, 0.3, 0.5, 2000, false, 2.0},
                           {0.02, 0.8, 0, 0, -3.0, 0.9, 0.3, 0.4, -1.5, 300, true, 0.5}};
    for (const Params& p : sets) {
        const Reference ref(p, fs);
        auto s1 = stage(p, fs), s2 = stage(p, fs);
        EXPECT_NEAR(s1->offset, static_cast<double>(ref.d0), 1e-12);
        EXPECT_NEAR(s1->normGain / static_cast<double>(ref.norm), 1.0, 1e-10);
        EXPECT_NEAR(s1->k / static_cast<double>(ref.k), 1.0, 1e-8);
        LD r1 = 0, r2 = 0;
        uint32_t seed = 0;
        for (int32_t n : kBlockSizes) {
            SCOPED_TRACE(n);
            const std::vector<double> x = noise(n, ++seed, 3.0), c = noise(n, 1000 + seed, 2.0);
            GuardedBuffer in(n), ctl(n), o1(n), o2(n);
            for (int32_t i = 0; i < n; ++i) in[i] = x[i], ctl[i] = c[i];
            runKernel(ZEFTA_glowrine, n, 0.0, {o1.data(), s1.data(), in.data(), ctl.data()});
            runKernel(ZEFTA_glowrine2, n, 0.0, {o2.data(), s2.data(), in.data(), ctl.data()});
            const LD k1 = s1->k, k2 = std::fabs(s2->k);  // the kernel's own coefficient
            for (int32_t i = 0; i < n; ++i) {
                const LD v = static_cast<LD>(x[i]) * p.gainI + p.biasI;
                const LD a = curve(p.slopeA, p.kneeA, v), b = curve(p.slopeB, p.kneeB, v);
                const LD pp = r1 + (c[i] - r1) * k1;
                const LD y = a - ref.d0 + (b - a) * (pp * p.gainV + p.biasV);
                r1 = y;
                ASSERT_NEAR(o1[i], static_cast<double>(y * s1->normGain), 1e-9 * (1 + std::fabs(o1[i]))) << i;
                r2 += (c[i] - r2) * k2;
                const LD y2 = (a - ref.d0 + ((c[i] - r2) * p.gainV + p.biasV) * (b - a)) * p.makeup;
                ASSERT_NEAR(o2[i], static_cast<double>(y2), 1e-9) << i;
            }
            EXPECT_TRUE(o1.guardsIntact());
            EXPECT_TRUE(o2.guardsIntact());
        }
    }
}

TEST(ZeftaGlowrine, ZeroInputAndControlGiveZeroAfterInit) {
    for (const Params& p : {kDefault, Params{0.3, 0.05, 7, 1, 2.5, 0.8, 0.4, 1.0, 1.2, 900, true, 1}}) {
        auto st = stage(p);
        EXPECT_EQ(st->running, 0.0);
        double zero = 0.0, out = 1.0;
        runKernel(ZEFTA_glowrine, 1, 0.0, {&out, st.data(), &zero, &zero});
        EXPECT_NEAR(out, 0.0, 1e-15);
        st->running = 5.0;
        runKernel(ZEFTA_glowrinec, 0, 0.0, {st.data()});
        EXPECT_EQ(st->running, 0.0);
    }
}

TEST(ZeftaGlowrine, WorkedCases) {
    // Knees of 0: piecewise linear curves with the break at 0.
    Params hard = kDefault;
    hard.kneeA = hard.kneeB = 0;
    auto st = stage(hard);
    EXPECT_EQ(zeftaGlowrineCurve(st->curveA, -2.0), -2.0);
    EXPECT_EQ(zeftaGlowrineCurve(st->curveA, 2.0), 2.0 * st->curveA.sPlusOne);
    EXPECT_EQ(zeftaGlowrineCurve(st->curveB, 0.0), 0.0);
    // Slopes above 0.9999: almost the identity, out = (v - d0) * normalising gain.
    Params ident = kDefault;
    ident.slopeA = ident.slopeB = 1.5;
    auto id = stage(ident);
    double x = 0.7, c = 0.0, out = 0.0;
    runKernel(ZEFTA_glowrine, 1, 0.0, {&out, id.data(), &x, &c});
    EXPECT_NEAR(out, (x * ident.gainI + ident.biasI - id->offset) * id->normGain, 1e-3);
    // Normalisation: an input of P with p = P gives 1.
    auto n = stage(kDefault);
    n->running = kDefault.point;
    double p = kDefault.point;
    runKernel(ZEFTA_glowrine, 1, 0.0, {&out, n.data(), &p, &p});
    EXPECT_NEAR(out, 1.0, 1e-12);
    // Inverted: k is negative, p moves away from the control.
    Params inv = kDefault;
    inv.invert = true;
    auto iv = stage(inv);
    EXPECT_LT(iv->k, 0.0);
    EXPECT_DOUBLE_EQ(iv->k, -stage(kDefault)->k);
}

// The second form low-passes the control with R += (c - R) k. With an inverted (negative) k
// the pole 1 - k lies outside the unit circle and R would grow without bound; the kernel
// smooths with |k|, so its output stays bounded and equals the non-inverted stage.
TEST(ZeftaGlowrine, InvertedSecondFormStaysBounded) {
    Params inv = kDefault;
    inv.invert = true;
    inv.freq = 5000;
    Params plain = inv;
    plain.invert = false;
    auto a = stage(inv), b = stage(plain);
    const int32_t n = 100000;
    const std::vector<double> x = noise(n, 1), c = noise(n, 2);
    std::vector<double> oa(n), ob(n);
    runKernel(ZEFTA_glowrine2, n, 0.0, {oa.data(), a.data(), const_cast<double*>(x.data()), const_cast<double*>(c.data())});
    runKernel(ZEFTA_glowrine2, n, 0.0, {ob.data(), b.data(), const_cast<double*>(x.data()), const_cast<double*>(c.data())});
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(oa[i])) << i;
        ASSERT_LT(std::fabs(oa[i]), 100.0) << i;
    }
    EXPECT_EQ(oa, ob);
    EXPECT_LE(std::fabs(a->running), 1.0);
}

// The first form feeds its previous output back with the gain (b - a) * m1 * (1 - k), which
// settings inside the ranges push above 1: the running value must saturate at its bound
// instead of running to infinity and NaN, and every stable run must stay exactly as the
// formulas give it.
TEST(ZeftaGlowrine, FirstFormStaysFiniteAndLeavesStableSettingsAlone) {
    const double fs = 44100.0;
    // Ratio A 1:1, ratio B 50:1, knees 0, bias-I 0, bias-V 0.5, gain-I 1, gain-V 2, 1000 Hz;
    // constant input 1 and zero control.
    {
        const Params p = {1.0, 1 / 50.0, 0, 0, 0, 0.5, 1, 2, 1.009, 1000, false, 1};
        auto st = stage(p, fs);
        const int32_t n = 4000;
        const std::vector<double> x(n, 1.0), c(n, 0.0);
        std::vector<double> out(n);
        runKernel(ZEFTA_glowrine, n, 0.0,
                  {out.data(), st.data(), const_cast<double*>(x.data()), const_cast<double*>(c.data())});
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
            ASSERT_LE(std::fabs(out[i]), kZEFTAGlowrineRunningLimit * std::fabs(st->normGain)) << i;
        }
        EXPECT_LE(std::fabs(st->running), kZEFTAGlowrineRunningLimit);
    }

    // Every corner of the parameter ranges, with three inputs: the stable runs give exactly
    // what the unbounded recursion gives (same operations in double, on the stage's own
    // curves), the others stay finite within the bound.
    const int32_t n = 512;
    const std::vector<double> sine = [&] {
        std::vector<double> v(n);
        for (int32_t i = 0; i < n; ++i) v[i] = 2 * std::sin(0.05 * i);
        return v;
    }();
    const std::vector<std::vector<double>> inputs = {std::vector<double>(n, 1.0), sine,
                                                     noise(n, 7, 2.0)};
    const std::vector<double> control = noise(n, 8, 1.0);
    int32_t stable = 0, saturated = 0;
    for (int corner = 0; corner < (1 << 11); ++corner) {
        const auto pick = [&](int bit, double lo, double hi) { return (corner >> bit) & 1 ? hi : lo; };
        const Params p = {pick(0, 0.02, 1.0), pick(1, 0.02, 1.0), pick(2, 0, 40), pick(3, 0, 40),
                          pick(4, -5, 5),     pick(5, 0, 1),      pick(6, 0, 2),  pick(7, 0, 2),
                          pick(8, -2, 2),     pick(9, 1, 20000),  pick(10, 0, 1) != 0, 1.0};
        for (const std::vector<double>& x : inputs) {
            auto st = stage(p, fs);
            std::vector<double> out(n);
            runKernel(ZEFTA_glowrine, n, 0.0,
                      {out.data(), st.data(), const_cast<double*>(x.data()),
                       const_cast<double*>(control.data())});
            const double k = st->k, d0 = st->offset;
            double r = 0, peak = 0;
            bool same = true;
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(out[i])) << corner << " at " << i;
                ASSERT_LE(std::fabs(out[i]),
                          kZEFTAGlowrineRunningLimit * std::fabs(st->normGain) * (1 + 1e-12))
                    << corner;
                const double v = x[i] * p.gainI + p.biasI;
                const double a = zeftaGlowrineCurve(st->curveA, v);
                const double b = zeftaGlowrineCurve(st->curveB, v);
                const double pp = r + (control[i] - r) * k;
                r = a - d0 + (b - a) * (pp * p.gainV + p.biasV);
                if (!(std::fabs(r) < peak)) peak = std::fabs(r);  // NaN sticks
                same = same && out[i] == r * st->normGain;
            }
            if (peak < kZEFTAGlowrineRunningLimit) {
                ++stable;
                EXPECT_TRUE(same) << "stable corner " << corner << " changed";
            } else {
                ++saturated;
            }
        }
    }
    EXPECT_GT(stable, 0);
    EXPECT_GT(saturated, 0);
}

// An auto-gain point at which the blend equals the offset (P = 0) has no level to normalise
// to: the stage runs at unity gain instead of an infinite one.
TEST(ZeftaGlowrine, DegenerateAutoGainPointKeepsUnityGain) {
    Params p = kDefault;
    p.point = 0.0;
    auto st = stage(p);
    EXPECT_EQ(st->normGain, 1.0);
    const std::vector<double> x = noise(64, 3), c(64, 0.0);
    std::vector<double> out(64);
    runKernel(ZEFTA_glowrine, 64, 0.0, {out.data(), st.data(), const_cast<double*>(x.data()), const_cast<double*>(c.data())});
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
}

// ---- Paired kernels: two channels in one pass, bit for bit one call per channel ------------

// Lane signals of n samples: noise, steps through the levels, silence (with -0), large and
// tiny values, the exact knee edges of both curves (inputs that the stage maps onto them), and
// the special values last (infinities, then a NaN, which the self-fed form keeps).
std::vector<double> laneSignal(int kind, int32_t n, uint32_t seed, const ZEFTAGlowrineState& st) {
    std::vector<double> x(static_cast<size_t>(n));
    switch (kind) {
        case 0: return noise(n, seed, 3.0);
        case 1:
            for (int32_t i = 0; i < n; ++i) x[i] = std::array{-6.0, -0.2, 0.3, 3.9, 8.0, 1.1}[(i / 5 + seed) % 6];
            return x;
        case 2:
            for (int32_t i = 0; i < n; ++i) x[i] = i % 2 ? -0.0 : 0.0;
            return x;
        case 3: return noise(n, seed, 1e6);
        case 4:
            x = noise(n, seed, 1e-300);
            for (int32_t i = 0; i < n; i += 3) x[i] = std::numeric_limits<double>::denorm_min() * (i % 2 ? -1 : 1);
            return x;
        case 5: {
            std::vector<double> edges;
            for (const ZEFTAKneeShape& c : {st.curveA, st.curveB}) {
                for (double e : {c.x0, c.x1}) {
                    for (double v : {e, std::nextafter(e, -1e9), std::nextafter(e, 1e9)}) {
                        edges.push_back((v - st.inputBias) / st.inputGain);
                    }
                }
            }
            for (int32_t i = 0; i < n; ++i) x[i] = edges[(i + seed) % edges.size()];
            return x;
        }
        default: {
            x = noise(n, seed, 5.0);
            const double tail[] = {1e300, -1e300, std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
            for (int32_t j = 0; j < 5 && j < n; ++j) x[n - 5 + j] = tail[j];
            return x;
        }
    }
}
constexpr int kLaneSignalKinds = 7;

// The make-up form within -120 dBFS of its formulas in long double (the curves from slope and
// knee, the low-pass R += (c - R) k with the coefficient from the frequency) on every form this
// processor runs: drives from 0.3 to 4, each curve alone (blend 0 and 1 without control) and
// mixed, hard and wide knees, slopes at both limits (a knee circle of radius 4e5 at 0.9999),
// over silence, full scale, denormal-range input, steps across the knees and their exact ends,
// and a long run of a second in calls of 512.
TEST(ZeftaGlowrine, MakeUpFormWithinMinus120DbfsOfFormulas) {
    const double fs = 44100.0;
    const Params sets[] = {kDefault,
                           {1 / 1.05, 1 / 3.0, 3.5, 4.8, -1.8, 0.0, 4.0, 0.0, 1.009, 50, false, 1.0},
                           {1 / 1.05, 1 / 3.0, 3.5, 4.8, -1.8, 1.0, 0.3, 0.0, 1.009, 50, false, 1.0},
                           {0.5, 0.1, 10, 20, 0.7, 0.2, 1.7, 0.3, 0.5, 2000, true, 2.0},
                           {1.0, 0.001, 40, 0, 0.0, 0.5, 2.5, 1.0, 1.009, 5, false, 0.7},
                           {0.02, 0.9999, 0, 40, -3.0, 0.9, 1.0, 0.4, -1.5, 300, false, 1.5}};
    const double kLimit = 1e-6;  // -120 dBFS
    enum { Widest, NoAvx512, Baseline };
    for (int form : {Widest, NoAvx512, Baseline}) {
        const Avx512Hidden hidden(form != Widest);
        zeftaGlowrineUseBaselineForTests(form == Baseline);
        for (const Params& p : sets) {
            const Reference ref(p, fs);
            const LD k = std::fabs(ref.k);
            for (int kind = 0; kind < 5; ++kind) {
                SCOPED_TRACE(testing::Message() << "form " << form << ", drive " << p.gainI << ", signal " << kind);
                auto st = stage(p, fs);
                // Full scale, silence, denormal range, steps across the knees, their exact ends.
                const int32_t total = kind == 0 ? 44100 : 4099;
                std::vector<double> x = noise(total, 70u + kind, 1.0), c = noise(total, 90u + kind, 2.0);
                if (kind == 1) x.assign(total, 0.0), c.assign(total, 0.0);
                if (kind == 2) {
                    for (int32_t i = 0; i < total; ++i) x[i] *= i % 2 ? 1e-300 : 1e-310;
                }
                if (kind == 3) x = laneSignal(1, total, 3, *st.get());
                if (kind == 4) x = laneSignal(5, total, 4, *st.get());
                LD r = 0;
                double worst = 0;
                for (int32_t at = 0; at < total; at += 512) {
                    const int32_t n = std::min<int32_t>(512, total - at);
                    GuardedBuffer out(n);
                    runKernel(ZEFTA_glowrine2, n, 0.0, {out.data(), st.data(), x.data() + at, c.data() + at});
                    for (int32_t i = 0; i < n; ++i) {
                        const LD v = static_cast<LD>(x[at + i]) * p.gainI + p.biasI;
                        const LD a = curve(p.slopeA, p.kneeA, v), b = curve(p.slopeB, p.kneeB, v);
                        r += (c[at + i] - r) * k;
                        const LD y = (a - ref.d0 + ((c[at + i] - r) * p.gainV + p.biasV) * (b - a)) * p.makeup;
                        worst = std::max(worst, static_cast<double>(std::fabs(out[i] - y)));
                    }
                    EXPECT_TRUE(out.guardsIntact());
                }
                EXPECT_LE(worst, kLimit);
            }
        }
    }
    zeftaGlowrineUseBaselineForTests(false);
}

// Each paired kernel with its one-channel kernel.
const struct {
    ZEFTAKernelFn single, paired;
} kPairForms[] = {{ZEFTA_glowrine, ZEFTA_glowrinex2}, {ZEFTA_glowrine2, ZEFTA_glowrine2x2}};

// Equal bit for bit, except that any two NaNs count as equal: which of two NaNs meeting in a
// product or sum comes out follows the operand order the compiler picks for that commutative
// operation, in the one-channel kernel too.
bool sameBits(const double* a, const double* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (std::memcmp(a + i, b + i, sizeof(double)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
    }
    return true;
}
constexpr size_t kStateDoubles = sizeof(ZEFTAGlowrineState) / sizeof(double);

// Runs the one-channel kernel per lane and the paired kernel over calls of lengths 1, 7, 512
// and 3 carrying the states, and compares outputs and state records after every call.
// `reached` counts, per curve, the inputs below the knee, on its arc and above it.
void expectPairMatchesSingles(ZEFTAKernelFn single, ZEFTAKernelFn paired, const Params* lanes[2],
                              const int kinds[2], int32_t reached[2][3]) {
    StateBuffer<ZEFTAGlowrineState> singleSt[2] = {stage(*lanes[0]), stage(*lanes[1])};
    StateBuffer<ZEFTAGlowrineState> pairSt[2] = {stage(*lanes[0]), stage(*lanes[1])};
    const int32_t lengths[] = {1, 7, 512, 3};
    int32_t total = 0;
    for (int32_t n : lengths) total += n;
    std::vector<double> in[2], control[2];
    for (int l = 0; l < 2; ++l) {
        in[l] = laneSignal(kinds[l], total, 11u * kinds[l] + l, *singleSt[l].get());
        control[l] = kinds[l] == 2 ? std::vector<double>(total, 0.0) : noise(total, 100u + 7u * kinds[l] + l, 2.0);
        const ZEFTAGlowrineState& st = *singleSt[l].get();
        for (double x : in[l]) {
            const double v = x * st.inputGain + st.inputBias;
            for (int c = 0; c < 2; ++c) {
                const ZEFTAKneeShape& k = c == 0 ? st.curveA : st.curveB;
                ++reached[c][v <= k.x0 ? 0 : v >= k.x1 ? 2 : 1];
            }
        }
    }
    int32_t at = 0;
    for (int32_t n : lengths) {
        SCOPED_TRACE(testing::Message() << "call of " << n << " at " << at);
        GuardedBuffer expected[2] = {GuardedBuffer(n), GuardedBuffer(n)};
        GuardedBuffer got[2] = {GuardedBuffer(n), GuardedBuffer(n)};
        for (int l = 0; l < 2; ++l) {
            runKernel(single, n, 0.0, {expected[l].data(), singleSt[l].data(), in[l].data() + at, control[l].data() + at});
        }
        runKernel(paired, n, 0.0,
                  {got[0].data(), pairSt[0].data(), in[0].data() + at, control[0].data() + at, got[1].data(),
                   pairSt[1].data(), in[1].data() + at, control[1].data() + at});
        for (int l = 0; l < 2; ++l) {
            EXPECT_TRUE(sameBits(got[l].data(), expected[l].data(), n)) << "lane " << l;
            EXPECT_TRUE(sameBits(pairSt[l].data(), singleSt[l].data(), kStateDoubles)) << "lane " << l;
            EXPECT_TRUE(got[l].guardsIntact());
        }
        at += n;
    }
}

TEST(ZeftaGlowrine, PairedKernelsGiveExactlyOneCallPerChannel) {
    // Knees of several widths and 0, slopes inside and beyond the limits, gain 1 and bias 0
    // (the edge signal then lands exactly on the knee ends), inverted and not, and a self-fed
    // stage that runs into the bound of its running value.
    const Params sets[] = {kDefault,
                           {1 / 1.05, 1 / 3.0, 3.5, 4.8, -1.8, 0.5, 1.0, 0.15, 1.009, 50, true, 1.0},
                           {0.5, 0.1, 10, 20, 0.0, 0.2, 1.0, 0.3, 0.5, 2000, false, 2.0},
                           {0.02, 0.8, 0, 0, -3.0, 0.9, 0.3, 0.4, -1.5, 300, true, 0.5},
                           {1.0, 1 / 50.0, 0, 0, 0, 0.5, 1, 2, 1.009, 1000, false, 1}};
    constexpr int kSets = static_cast<int>(std::size(sets));
    for (const auto& form : kPairForms) {
        int32_t reached[2][3] = {};
        for (int set = 0; set < kSets; ++set) {
            for (int kind = 0; kind < kLaneSignalKinds; ++kind) {
                SCOPED_TRACE(testing::Message() << "settings " << set << ", signal " << kind
                                                << (form.single == ZEFTA_glowrine ? ", self-fed" : ", make-up"));
                const Params* lanes[2] = {&sets[set], &sets[(set + 1) % kSets]};
                const int kinds[2] = {kind, (kind + 1) % kLaneSignalKinds};
                expectPairMatchesSingles(form.single, form.paired, lanes, kinds, reached);
            }
        }
        for (int c = 0; c < 2; ++c) {
            for (int region = 0; region < 3; ++region) EXPECT_GT(reached[c][region], 0) << c << " " << region;
        }
    }
}

// One state for both lanes, or lane 1 reading lane 0's output: the pair gives what the two
// calls one after the other give.
TEST(ZeftaGlowrine, PairedKernelsWithSharedOperandsRunTheLanesInTurn) {
    const int32_t n = 64;
    const std::vector<double> x = noise(n, 21, 3.0), c = noise(n, 22, 2.0);
    for (const auto& [single, paired] : kPairForms) {
        auto s1 = stage(kDefault), s2 = stage(kDefault);
        std::vector<double> in = x, ctl = c, e0(n), e1(n), g0(n), g1(n);
        runKernel(single, n, 0.0, {e0.data(), s1.data(), in.data(), ctl.data()});
        runKernel(single, n, 0.0, {e1.data(), s1.data(), e0.data(), ctl.data()});
        runKernel(paired, n, 0.0, {g0.data(), s2.data(), in.data(), ctl.data(), g1.data(), s2.data(), g0.data(), ctl.data()});
        EXPECT_EQ(std::memcmp(g0.data(), e0.data(), n * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(g1.data(), e1.data(), n * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(s2.data(), s1.data(), sizeof(ZEFTAGlowrineState)), 0);
    }
}

// The make-up form against its formula written out in double (each curve as v + cy + h, see
// ZeftaGlowrine.cpp; the shaped value held within the bound; the low-pass of each whole block of eight samples of a call as the scan of the kernel's
// header, the samples after the last whole block one at a time), bit for bit, on every form this processor runs (AVX-512, AVX2 and the SSE2 baseline, each with the
// paired kernel as well): lengths 1 to 17 (every split into whole vectors and a tail) and 512,
// carrying the running value from call to call, over signals that reach below, on and above
// both knees, their exact ends, and specials, with curves whose radicands are 0 (knees of 0),
// subnormal, below the float's range and near 1e303. The AVX-512 form's roots are within a unit
// in the last place of std::sqrt's, not its bits: its output lies within 10 units (2^-52) of S,
// the sum of the sizes of the values the roots pass through (each root at most |cy|, in hA
// and hA - hB times w, and so on), for a unit of each root and one more for each of the eight
// roundings after the roots; its low-pass stays bit for bit.
// The make-up form's low-pass over one call of n samples from c[at] on, starting from r: each
// whole block of eight as a scan, t[j] = c[j] k, then t[j] += a t[j - 1], t[j] += a^2 t[j - 2],
// t[j] += a^4 t[j - 4] for j >= 4 (each step from the values of the step before, +0 before the block),
// then t[j] + a^(j + 1) r; the rest r = r a + c k, with a = 1 - k.
std::vector<double> lowPassOfCall(const std::vector<double>& c, int32_t at, int32_t n, double k, double r) {
    const double a = 1.0 - k, a2 = a * a, a4 = a2 * a2;
    double power[8];
    power[0] = a;
    for (int j = 1; j < 8; ++j) power[j] = power[j - 1] * a;
    std::vector<double> low(static_cast<size_t>(n));
    auto control = [&](int32_t i) { return std::clamp(c[at + i], -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit); };
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        double t[8], u[8], v[8], w[8];
        for (int j = 0; j < 8; ++j) t[j] = control(i + j) * k;
        for (int j = 0; j < 8; ++j) u[j] = t[j] + a * (j >= 1 ? t[j - 1] : 0.0);
        for (int j = 0; j < 8; ++j) v[j] = u[j] + a2 * (j >= 2 ? u[j - 2] : 0.0);
        for (int j = 0; j < 8; ++j) w[j] = j >= 4 ? v[j] + a4 * v[j - 4] : v[j];
        for (int j = 0; j < 8; ++j) low[i + j] = w[j] + power[j] * r;
        r = low[i + 7];
    }
    for (; i < n; ++i) low[i] = r = r * a + control(i) * k;
    return low;
}

TEST(ZeftaGlowrine, MakeUpFormIsItsFormulaBitForBit) {
    const Params sets[] = {kDefault,
                           {0.5, 0.1, 10, 20, 0.0, 0.2, 1.0, 0.3, 0.5, 2000, false, 2.0},
                           {0.02, 0.8, 0, 0, -3.0, 0.9, 0.3, 0.4, -1.5, 300, true, 0.5},
                           {1.0, 1 / 50.0, 40, 1, 5, 0.5, 2, 2, 1.009, 20000, false, 1.7},
                           // The default stage scaled by 1e-160 (subnormal radicands, about 1e-317),
                           // by 1e-25 (about 1e-46, below the float's range) and by 1e150 (about
                           // 1e303; the shaped value then mostly at its bound).
                           {1 / 1.05, 1 / 3.0, 3.5e-160, 4.8e-160, -1.8e-160, 0.5, 1e-160, 0.15, 1.009, 50, false, 1.0},
                           {1 / 1.05, 1 / 3.0, 3.5e-25, 4.8e-25, -1.8e-25, 0.5, 1e-25, 0.15, 1.009, 50, false, 1.0},
                           {1 / 1.05, 1 / 3.0, 3.5e150, 4.8e150, -1.8e150, 0.5, 1e150, 0.15, 1.009, 50, false, 1.0}};
    constexpr int kSets = static_cast<int>(std::size(sets));
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 17; ++n) lengths.push_back(n);
    lengths.push_back(512);
    int32_t total = 0;
    for (int32_t n : lengths) total += n;
    enum { Widest, NoAvx512, Baseline };
    for (int form : {Widest, NoAvx512, Baseline}) {
        const Avx512Hidden hidden(form != Widest);
        zeftaGlowrineUseBaselineForTests(form == Baseline);
        const bool ownRoot = form == Widest && zeftaCpuHasAvx512();
        int32_t reached[2][3] = {};
        for (const Params& p : sets) {
            for (int kind = 0; kind < kLaneSignalKinds; ++kind) {
                SCOPED_TRACE(testing::Message() << "form " << form << ", signal " << kind);
                auto st = stage(p);
                std::vector<double> x = laneSignal(kind, total, 5u + kind, *st.get());
                std::vector<double> c = noise(total, 50u + kind, 2.0);
                // Controls far past the bound (once per call of some lengths) with the specials.
                if (kind == kLaneSignalKinds - 1) {
                    for (int32_t i = 7; i < total; i += 61) c[i] = i % 2 ? -1e30 : 1e300;
                }
                const ZEFTAKneeShape ca = st->curveA, cb = st->curveB;
                const double gain = st->inputGain, bias = st->inputBias, d0 = st->offset;
                const double m0 = st->blendBase, m1 = st->blendSlope, makeup = st->outputGain;
                const double k = std::fabs(st->k);
                // h of a curve: sqrt(cy^2 - c^2) + s (p - c), p = max(0, v - x0), c = min(x1 - x0, p),
                // with the maximum and minimum of maxpd and minpd (a NaN passing).
                const auto arc = [bias](const ZEFTAKneeShape& kn, double xg) {
                    const double d = xg + (bias - kn.x0), span = kn.x1 - kn.x0;
                    const double p = 0.0 > d ? 0.0 : d;
                    const double c = span < p ? span : p;
                    return std::sqrt(kn.cy2 - c * c) + (p - c) * kn.s;
                };
                double r = st->running;
                int32_t at = 0;
                for (int32_t n : lengths) {
                    GuardedBuffer out(n);
                    runKernel(ZEFTA_glowrine2, n, 0.0, {out.data(), st.data(), x.data() + at, const_cast<double*>(c.data()) + at});
                    std::vector<double> expected(static_cast<size_t>(n)), size(static_cast<size_t>(n));
                    const std::vector<double> low = lowPassOfCall(c, at, n, k, r);
                    for (int32_t i = 0; i < n; ++i) {
                        const double ci = std::clamp(c[at + i], -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit);
                        r = low[i];
                        const double xg = x[at + i] * gain, v = xg + bias;
                        const double ha = arc(ca, xg), hb = arc(cb, xg);
                        const double w = (ci - r) * m1 + m0;
                        const double shaped = (xg + (bias - d0 + ca.cy)) + ha + ((hb - ha) + (cb.cy - ca.cy)) * w;
                        expected[i] = std::clamp(shaped, -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit) * makeup;
                        const double radii = std::fabs(ca.cy) + std::fabs(cb.cy);
                        size[i] = (std::fabs(xg + (bias - d0 + ca.cy)) + std::fabs(ha) + radii +
                                   (std::fabs(ha) + std::fabs(hb) + radii + std::fabs(cb.cy - ca.cy)) * std::fabs(w)) *
                                  std::fabs(makeup);
                        for (int q = 0; q < 2; ++q) {
                            const ZEFTAKneeShape& kn = q == 0 ? ca : cb;
                            ++reached[q][v <= kn.x0 ? 0 : v >= kn.x1 ? 2 : 1];
                        }
                    }
                    if (ownRoot) {
                        for (int32_t i = 0; i < n; ++i) {
                            // A non-finite size (an infinite input) leaves no room: the bits then.
                            const bool near = std::isfinite(size[i]) &&
                                              std::fabs(out[i] - expected[i]) <= 10 * std::numeric_limits<double>::epsilon() * size[i];
                            ASSERT_TRUE(near || sameBits(&out[i], &expected[i], 1))
                                << "call of " << n << " at " << at << ": " << out[i] << " for " << expected[i];
                        }
                    } else {
                        ASSERT_TRUE(sameBits(out.data(), expected.data(), n)) << "call of " << n << " at " << at;
                    }
                    ASSERT_EQ(std::memcmp(&st->running, &r, sizeof r), 0) << at;
                    ASSERT_LE(std::fabs(r), kZEFTAGlowrineRunningLimit);
                    for (int32_t i = 0; i < n; ++i) {
                        if (!std::isnan(out[i])) {
                            ASSERT_LE(std::fabs(out[i]), kZEFTAGlowrineRunningLimit * std::fabs(makeup));
                        }
                    }
                    EXPECT_TRUE(out.guardsIntact());
                    at += n;
                }
            }
        }
        // The paired kernel on the same width.
        int32_t pairReached[2][3] = {};
        for (int kind = 0; kind < kLaneSignalKinds; ++kind) {
            const Params* lanes[2] = {&sets[kind % kSets], &sets[(kind + 1) % kSets]};
            const int kinds[2] = {kind, (kind + 3) % kLaneSignalKinds};
            expectPairMatchesSingles(ZEFTA_glowrine2, ZEFTA_glowrine2x2, lanes, kinds, pairReached);
        }
        for (int q = 0; q < 2; ++q) {
            for (int region = 0; region < 3; ++region) EXPECT_GT(reached[q][region], 0) << q << " " << region;
        }
    }
    zeftaGlowrineUseBaselineForTests(false);
}

// The output written over the input or the control of the same call gives what separate
// buffers give.
TEST(ZeftaGlowrine, MakeUpFormInPlace) {
    const int32_t n = 700;
    const std::vector<double> x = noise(n, 31, 3.0), c = noise(n, 32, 2.0);
    auto s0 = stage(kDefault), s1 = stage(kDefault), s2 = stage(kDefault);
    std::vector<double> in = x, ctl = c, expected(n);
    runKernel(ZEFTA_glowrine2, n, 0.0, {expected.data(), s0.data(), in.data(), ctl.data()});
    runKernel(ZEFTA_glowrine2, n, 0.0, {in.data(), s1.data(), in.data(), ctl.data()});
    EXPECT_EQ(in, expected);
    in = x;
    runKernel(ZEFTA_glowrine2, n, 0.0, {ctl.data(), s2.data(), in.data(), ctl.data()});
    EXPECT_EQ(ctl, expected);
}

}  // namespace
}  // namespace zeftaglowrinetest
}  // namespace qel
