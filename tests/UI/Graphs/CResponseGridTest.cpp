// Response curves: stage evaluation against magnitudes computed independently in long double,
// the display grid's point count, sub-point reduction, weighted and summary curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/UI/Graphs/CResponseGrid.h"

namespace qel {
namespace cresponsegridtest {
namespace {

using cplx = std::complex<long double>;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

void addStage(CGenArrayOutput& out, std::initializer_list<double> b, std::initializer_list<double> a) {
    CGenArrayElement* stage = CAudioFilterGen::appendStage(out);
    for (double v : b) stage->numerator.add(v);
    for (double v : a) stage->denominator.add(v);
}

// |H(e^jw)|^2 of (b0 + b1 z^-1 + ...) / (1 + a1 z^-1 + ...), in long double.
long double power(const std::vector<long double>& b, const std::vector<long double>& a, long double w) {
    const cplx z1 = std::polar(1.0L, -w);
    cplx num = 0, den = 1, zk = 1;
    for (long double c : b) { num += c * zk; zk *= z1; }
    zk = z1;
    for (long double c : a) { den += c * zk; zk *= z1; }
    return std::norm(num / den);
}

// Cookbook peaking and shelving designs, normalised, in long double.
void peaking(long double fs, long double f0, long double dB, long double q, std::vector<long double>& b,
             std::vector<long double>& a) {
    const long double A = std::pow(10.0L, dB / 40), w0 = 2 * kPiL * f0 / fs;
    const long double alpha = std::sin(w0) / (2 * q), c = std::cos(w0), a0 = 1 + alpha / A;
    b = {(1 + alpha * A) / a0, -2 * c / a0, (1 - alpha * A) / a0};
    a = {-2 * c / a0, (1 - alpha / A) / a0};
}

struct Curves {
    CResponsePlan plan;
    CResponseGrid grid;
    CDoubleArray power, dB;
};

void evaluate(Curves& c, const CGenArrayOutput& out, double low, double high, int n, double rate) {
    ASSERT_TRUE(c.plan.set(low, high, n, rate));
    CResponseEval::evalBand(out, c.plan, c.grid, c.power, c.dB);
}


// On a fine display grid every shape equals its exact response at the display frequency within
// what one display step can move it.
TEST(CResponseEvalTest, ShapesMatchExactResponseOnFineGrid) {
    struct Case {
        const char* what;
        double rate;
        std::vector<long double> b, a;
    };
    std::vector<Case> cases;
    for (double rate : {48000.0, 96000.0}) {
        std::vector<long double> b, a;
        peaking(rate, 1000, 12, 1, b, a);
        cases.push_back({"peak +12", rate, b, a});
        peaking(rate, 8000, -18, 4, b, a);
        cases.push_back({"cut -18 Q4", rate, b, a});
        // Bilinear one-pole low-pass at 2 kHz.
        const long double k = std::tan(kPiL * 2000 / rate);
        cases.push_back({"one-pole", rate, {k / (1 + k), k / (1 + k)}, {(k - 1) / (1 + k)}});
        cases.push_back({"fir 5 taps", rate, {0.1L, 0.2L, 0.4L, 0.2L, 0.1L}, {}});
    }
    for (const Case& tc : cases) {
        CGenArrayOutput out;
        std::vector<double> bd(tc.b.begin(), tc.b.end()), ad(tc.a.begin(), tc.a.end());
        CGenArrayElement* stage = CAudioFilterGen::appendStage(out);
        for (double v : bd) stage->numerator.add(v);
        for (double v : ad) stage->denominator.add(v);
        Curves c;
        evaluate(c, out, 20.0, 20000.0, 4000, tc.rate);
        ASSERT_EQ(c.dB.count(), 4000) << tc.what;
        const long double r = std::pow(1000.0L, 1.0L / 3999);
        for (int i = 0; i < 4000; i += 7) {
            const long double f = 20.0L * std::pow(r, static_cast<long double>(i));
            auto refDb = [&](long double at) {
                return 10 * std::log10(power(tc.b, tc.a, 2 * kPiL * at / tc.rate));
            };
            const long double ref = refDb(f);
            // A point may show any of its sub-angles, three sub-steps either side at most.
            const long double sub3 = std::pow(r, 3.0L / 7);
            const long double spread =
                std::max(std::fabs(refDb(f / sub3) - ref), std::fabs(refDb(f * sub3) - ref));
            ASSERT_NEAR(c.dB[i], static_cast<double>(ref), static_cast<double>(spread) + 0.002)
                << tc.what << " at " << (double)f;
            ASSERT_LT(spread, 0.1L) << tc.what;
            ASSERT_NEAR(std::log10(c.power[i]) * 10, c.dB[i], 1e-9) << tc.what;
        }
    }
}

// Each point shows the extreme of its seven sub-angles unless they straddle unity, then their
// mean; checked against the sub-angles computed as powers in long double.
TEST(CResponseEvalTest, SubPointReductionOnCoarseGrid) {
    std::vector<long double> b, a;
    peaking(48000, 3000, 9, 8, b, a);  // narrow boost: coarse points straddle and miss it
    std::vector<long double> cb, ca;
    peaking(48000, 500, -20, 6, cb, ca);
    for (const auto& [nb, na] : {std::pair{b, a}, std::pair{cb, ca}}) {
        CGenArrayOutput out;
        addStage(out, {double(nb[0]), double(nb[1]), double(nb[2])}, {double(na[0]), double(na[1])});
        Curves c;
        evaluate(c, out, 20.0, 20000.0, 24, 48000.0);
        const long double s = std::pow(1000.0L, 1.0L / (23 * 7));
        const long double w0 = 2 * kPiL * 20 / 48000;
        for (int i = 0; i < c.dB.count(); ++i) {
            long double p[7], lo = 1e300L, hi = 0, sum = 0;
            int above = 0;
            for (int j = 0; j < 7; ++j) {
                p[j] = power(nb, na, w0 * std::pow(s, static_cast<long double>(7 * i + j - 3)));
                lo = std::min(lo, p[j]);
                hi = std::max(hi, p[j]);
                sum += p[j];
                above += p[j] > 1 ? 1 : 0;
            }
            const long double expect = above == 7 ? hi : above == 0 ? lo : sum / 7;
            EXPECT_NEAR(c.power[i] / static_cast<double>(expect), 1.0, 1e-9) << i << " above " << above;
        }
    }
}

TEST(CResponsePlanTest, EvaluatedPointsStopBelowNyquist) {
    struct Case {
        double low, high;
        int n;
        double rate;
        bool ok;
        int d;
    } cases[] = {
        {20, 40000, 500, 44100, true, 460},  // last at about 21.7 kHz, the next above 22.05 kHz
        {20, 20000, 844, 48000, true, 844},
        {20, 20000, 2, 48000, true, 2},
        {30000, 40000, 100, 48000, false, 0},  // twice low above the rate
        {20, 20000, 1, 48000, false, 0},       // fewer than two points
        {20, 20, 100, 48000, false, 0},        // low at the high frequency
        {0, 20000, 100, 48000, false, 0},
        {20, 20000, 100, 0, false, 0},
        {20, 20000, 100, NAN, false, 0},
    };
    for (const Case& tc : cases) {
        CResponsePlan plan;
        EXPECT_EQ(plan.set(tc.low, tc.high, tc.n, tc.rate), tc.ok) << tc.low << " " << tc.n;
        EXPECT_EQ(plan.evalCount, tc.d) << tc.low << " " << tc.n;
    }
}

TEST(CResponseEvalTest, FlatWithoutStagesAndSkippedShapesContributeNothing) {
    CGenArrayOutput none;
    Curves c;
    evaluate(c, none, 20, 20000, 300, 48000);
    ASSERT_EQ(c.dB.count(), 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(c.power[i], 1.0);
        EXPECT_EQ(c.dB[i], 0.0);
    }
    // An unsupported shape first, then a biquad: the curve is the biquad's alone.
    CGenArrayOutput one, odd;
    addStage(one, {0.5, 0.1, 0.2}, {-0.3, 0.1});
    addStage(odd, {1.0, 2.0}, {0.5, 0.5});
    addStage(odd, {0.5, 0.1, 0.2}, {-0.3, 0.1});
    addStage(odd, {1.0, 2.0, 3.0, 4.0}, {0.5, 0.5, 0.1});
    Curves x, y;
    evaluate(x, one, 20, 20000, 300, 48000);
    evaluate(y, odd, 20, 20000, 300, 48000);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(y.dB[i], x.dB[i]);
        EXPECT_EQ(y.power[i], x.power[i]);
    }
}

TEST(CResponseEvalTest, CascadeDoublesDbAndDeepZerosStayFinite) {
    std::vector<long double> b, a;
    peaking(48000, 1000, -24, 2, b, a);
    CGenArrayOutput one, two;
    for (CGenArrayOutput* out : {&one, &two, &two})
        addStage(*out, {double(b[0]), double(b[1]), double(b[2])}, {double(a[0]), double(a[1])});
    Curves x, y;
    evaluate(x, one, 20, 20000, 400, 48000);
    evaluate(y, two, 20, 20000, 400, 48000);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(y.dB[i], 2 * x.dB[i]);

    // Exact zeros (an FIR without taps, a biquad with a zero numerator) floor at 1e-200
    // (-2000 dB) per stage, never -inf or NaN.
    CGenArrayOutput zeros;
    addStage(zeros, {}, {});
    addStage(zeros, {0.0, 0.0, 0.0}, {0.0, 0.0});
    Curves z;
    evaluate(z, zeros, 20, 20000, 50, 48000);
    for (int i = 0; i < 50; ++i) {
        EXPECT_NEAR(z.dB[i], -4000.0, 1e-9) << i;  // two stages at the floor
        EXPECT_TRUE(std::isfinite(z.power[i]));
    }
}

TEST(CResponseGridTest, TablesRefillOnlyWhenTheKeyChanges) {
    CResponseGrid grid;
    grid.update(0.01, 1.01, 70);
    EXPECT_EQ(grid.refills(), 1);
    grid.update(0.01, 1.01, 70);
    EXPECT_EQ(grid.refills(), 1);
    grid.update(0.01, 1.02, 70);
    grid.update(0.02, 1.02, 70);
    grid.update(0.02, 1.02, 35);
    EXPECT_EQ(grid.refills(), 4);
    ASSERT_EQ(grid.count(), 35);
    for (int k = 0; k < 35; ++k) {
        const long double w = 0.02L * std::pow(1.02L, static_cast<long double>(k));
        EXPECT_NEAR(grid.cosW[k], (double)std::cos(w), 1e-13);
        EXPECT_NEAR(grid.sin2W[k], (double)std::sin(2 * w), 1e-13);
    }
    // Every band of one display range shares the tables.
    CGenArrayOutput out;
    addStage(out, {0.5, 0.1, 0.2}, {-0.3, 0.1});
    Curves c;
    evaluate(c, out, 20, 20000, 100, 48000);
    CResponseEval::evalBand(out, c.plan, c.grid, c.power, c.dB);
    EXPECT_EQ(c.grid.refills(), 1);
}

TEST(CResponseEvalTest, WeightedCurveBlendsMagnitudeWithUnity) {
    CDoubleArray powerCurve, weighted;
    for (double db : {12.0, 0.0, -6.0}) powerCurve.add(std::pow(10.0, db / 10));
    CResponseEval::weightedCurve(0.5, powerCurve, weighted);
    ASSERT_EQ(weighted.count(), 3);
    EXPECT_NEAR(weighted[0], 20 * std::log10(0.5 + 0.5 * std::pow(10.0, 12.0 / 20)), 1e-12);
    EXPECT_NEAR(weighted[0], 7.93, 0.005);
    EXPECT_NEAR(weighted[1], 0.0, 1e-12);
    CResponseEval::weightedCurve(0.0, powerCurve, weighted);
    for (double v : weighted) EXPECT_NEAR(v, 0.0, 1e-12);
    CResponseEval::weightedCurve(0.99, powerCurve, weighted);
    EXPECT_TRUE(weighted.isEmpty());
    CDoubleArray empty;
    CResponseEval::weightedCurve(0.5, empty, weighted);
    EXPECT_TRUE(weighted.isEmpty());
}

// The summary adds every band over its own entries: an empty or shorter band neither cuts the
// summary short nor is read past its end.
TEST(CResponseEvalTest, SummaryAddsBandsOverTheirOwnLengths) {
    CDoubleArray plus, minus, empty, shorter, summary;
    for (int i = 0; i < 5; ++i) {
        plus.add(6.0);
        minus.add(-6.0 + i);
    }
    shorter.add(1.0);
    shorter.add(2.0);
    struct Case {
        std::vector<const CDoubleArray*> bands;
        std::vector<double> expect;
    } cases[] = {
        {{&plus, &minus}, {0, 1, 2, 3, 4}},
        {{&empty, &plus}, {6, 6, 6, 6, 6}},
        {{&shorter, &plus, &empty}, {7, 8, 6, 6, 6}},
        {{&plus, nullptr, &shorter}, {7, 8, 6, 6, 6}},
        {{&empty}, {}},
        {{}, {}},
    };
    for (const Case& tc : cases) {
        CResponseEval::summaryCurve(tc.bands.data(), static_cast<int32_t>(tc.bands.size()), summary);
        ASSERT_EQ(summary.count(), static_cast<int32_t>(tc.expect.size()));
        for (int i = 0; i < summary.count(); ++i) EXPECT_EQ(summary[i], tc.expect[i]) << i;
    }
}

}  // namespace
}  // namespace cresponsegridtest
}  // namespace qel
