// The product's graph from the shared tree on audio: latencies and resampler stages, the
// near-identity path, a peaking band, and the two-stage compander at steady levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "tests/Product/ProductGraphUtil.h"

namespace qel {
namespace productsignaltest {
namespace {

using namespace producttest;
using Names = std::vector<std::string>;

class ProductSignal : public ProductSuite {};

constexpr double kRate = 44100.0;
constexpr int32_t kTargetLatency = 502;

double dB(double factor) { return 20.0 * std::log10(factor); }

// The definition names of a resampler's stages, in signal order.
Names stageKinds(CAudioProcessBase* p) {
    Names names;
    auto* r = dynamic_cast<CModResampler*>(p);
    if (r == nullptr) return names;
    for (int32_t i = 0; i < r->stageCount(); ++i) {
        CAudioProcessDefBase* d = r->stages[i]->process->definition;
        names.push_back(d != nullptr ? objtest::str(d->getAttrString("name")) : "<none>");
    }
    return names;
}

// A deterministic broadband signal of n samples, different on the two channels.
Channels broadband(size_t n, uint32_t seed) {
    Channels input(2, Samples(n));
    uint32_t s = seed;
    for (Samples& ch : input) {
        for (double& x : ch) {
            s = s * 1664525u + 1013904223u;
            x = (static_cast<double>(s >> 8) / 16777216.0 - 0.5) * 1.2;
        }
    }
    return input;
}

TEST_F(ProductSignal, ResamplerStagesAndLatenciesOnTheLinearPhasePath) {
    const std::string I = "modUpsamplerInterpolator", D = "modDownsamplerDecimator";
    const std::string steep = "modResamplerFilterSteep", soft = "modResamplerFilterSoft";
    struct Case {
        double mode;
        Names up;
        Names down;
        int32_t latency;  // after the downsampler
    };
    const Case cases[] = {
        {1.0, {}, {}, 0},
        {2.0, {I, steep}, {steep, D}, 386},
        {3.0, {I, steep, I, soft}, {soft, D, steep, D}, 463},
        {4.0, {I, steep, I, soft, I, soft}, {soft, D, soft, D, steep, D}, 502},
    };
    for (const Case& c : cases) {
        Product p(kRate);
        p.set("plugin.modMain.oversampling", {c.mode});
        p.run(Samples(2048, 0.25));
        EXPECT_EQ(stageKinds(processOf(p.main, "modUpsampler")), c.up) << c.mode;
        EXPECT_EQ(stageKinds(processOf(p.main, "modDownsampler")), c.down) << c.mode;
        CAudioProcessBase* decoder = processOf(p.main, "modMSDecoder");
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->inputLatency, c.latency) << c.mode;
        // The uniformer pads every factor to the same total, which the output reports.
        EXPECT_EQ(p.output->inputLatency, kTargetLatency) << c.mode;
        EXPECT_EQ(p.instance.inst.env->latency, static_cast<uint32_t>(kTargetLatency)) << c.mode;
    }
}

TEST_F(ProductSignal, NearIdentityPathDelaysTheInputByTheLatency) {
    Product p(kRate);
    p.set("plugin.modMain.oversampling", {1.0});
    p.set("plugin.modMain.denorm-enable", {0.0});
    p.run(Samples(512, 0.0));
    p.set("plugin.modMain.modCorvantis.compander-params.disable", {1.0});
    const Channels input = broadband(8192, 12345u);
    const Channels out = p.run(input);
    ASSERT_EQ(p.output->inputLatency, kTargetLatency);
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(out[k].size(), input[k].size());
        double worst = 0.0;
        for (size_t i = kTargetLatency; i < out[k].size(); ++i)
            worst = std::max(worst, std::fabs(out[k][i] - input[k][i - kTargetLatency]));
        EXPECT_LT(worst, 1e-9) << k;
    }
}

// With linear-phase oversampling (the decimators' filters make only the frames kept), two tones
// well inside the pass band come out as the input delayed by the latency at twice, four and
// eight times the rate and every host block size (rounds of 2, 62, 64, 74, 1024 and 8192 frames
// at twice the rate), on both channels.
TEST_F(ProductSignal, LinearPhaseOversamplingDelaysTonesByTheLatencyAtEveryHostBlock) {
    const size_t n = 12000;
    Channels input(2, Samples(n));
    for (size_t i = 0; i < n; ++i) {
        input[0][i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kRate);
        input[1][i] = 0.4 * std::sin(2.0 * M_PI * 3100.0 * static_cast<double>(i) / kRate + 0.3);
    }
    for (double mode : {2.0, 3.0, 4.0})
    for (size_t block : {1, 31, 32, 37, 512, 4096}) {
        Product p(kRate);
        p.set("plugin.modMain.oversampling", {mode});
        p.set("plugin.modMain.denorm-enable", {0.0});
        p.run(Samples(512, 0.0));
        p.set("plugin.modMain.modCorvantis.compander-params.disable", {1.0});
        p.run(Samples(512, 0.0));
        const Channels out = p.run(input, block);
        ASSERT_EQ(p.output->inputLatency, kTargetLatency);
        for (int32_t k = 0; k < 2; ++k) {
            ASSERT_EQ(out[k].size(), n) << mode << " block " << block;
            double worst = 0.0;
            // From well past the tones' onset, which the filters spread over their length.
            for (size_t i = kTargetLatency + 1500; i < n; ++i)
                worst = std::max(worst, std::fabs(out[k][i] - input[k][i - kTargetLatency]));
            // The pass bands' ripple: 2e-7 at twice the rate, 6e-5 behind the soft filters.
            EXPECT_LT(worst, 2e-4) << "mode " << mode << " block " << block << " channel " << k;
        }
    }
}

// Instances alive together, at other rates and oversampling factors (and two alike), each
// give the output it gives alone, bit for bit: what they share of their resamplers' filters
// is read only. (The denormal guard's noise is left out: each instance's differs.)
TEST_F(ProductSignal, InstancesAtOtherRatesAndFactorsSoundAsEachAlone) {
    struct Case {
        double rate;
        double mode;
    };
    const Case cases[] = {{44100.0, 2.0}, {48000.0, 4.0}, {96000.0, 3.0}, {44100.0, 2.0}};
    const Channels input = broadband(4096, 777u);
    auto start = [](Product& p, double mode) {
        p.set("plugin.modMain.oversampling", {mode});
        p.set("plugin.modMain.denorm-enable", {0.0});
        p.run(Samples(512, 0.0));
    };
    std::vector<Channels> alone;
    for (const Case& c : cases) {
        Product p(c.rate);
        start(p, c.mode);
        alone.push_back(p.run(input));
    }
    std::vector<std::unique_ptr<Product>> together;
    for (const Case& c : cases) {
        together.push_back(std::make_unique<Product>(c.rate));
        start(*together.back(), c.mode);
    }
    std::vector<Channels> out(together.size(), Channels(2));
    for (size_t at = 0; at < input[0].size(); at += 512) {
        for (size_t i = 0; i < together.size(); ++i) {
            Channels slice(2);
            for (int32_t k = 0; k < 2; ++k)
                slice[k].assign(input[k].begin() + static_cast<long>(at), input[k].begin() + static_cast<long>(at) + 512);
            const Channels y = together[i]->run(slice);
            for (int32_t k = 0; k < 2; ++k) out[i][k].insert(out[i][k].end(), y[k].begin(), y[k].end());
        }
    }
    for (size_t i = 0; i < together.size(); ++i) {
        ASSERT_EQ(out[i][0].size(), input[0].size()) << i;
        EXPECT_TRUE(out[i] == alone[i]) << "instance " << i << " at " << cases[i].rate << " Hz, factor " << cases[i].mode;
    }
}

TEST_F(ProductSignal, PeakingBandRaisesItsCentreAndLeavesDistantFrequencies) {
    struct Case {
        double freq;
        double expectedDb;
        double tolerance;
    };
    for (const Case& c : {Case{1000.0, 12.0, 0.1}, Case{100.0, 0.0, 0.5}, Case{10000.0, 0.0, 0.5}}) {
        Product p(kRate);
        p.run(Samples(512, 0.0));
        const std::string eq = "plugin.modMain.modCorvantis.eq-params.";
        p.set(eq + "mode", {1.0});
        p.set(eq + "freq", {1000.0});
        p.set(eq + "gain", {std::pow(10.0, 12.0 / 20.0)});
        p.set(eq + "bw", {1.0});
        // -40 dB: far below both compander thresholds, so the compander passes it unchanged.
        const double a = 0.01;
        const Channels out = p.run(sine(a, c.freq, kRate, 44100));
        EXPECT_NEAR(dB(amplitudeAt(out[0], c.freq, kRate, 22050) / a), c.expectedDb, c.tolerance) << c.freq;
        EXPECT_NEAR(dB(amplitudeAt(out[1], c.freq, kRate, 22050) / a), c.expectedDb, c.tolerance) << c.freq;
    }
}

// The gain computer's static curve in dB: threshold t, ratio value r (slope above the knee),
// knee k: 0 dB below the knee, a circular arc through the knee, slope r - 1 above it.
double curveDb(double level, double t, double r, double k) {
    const double c = r - 1.0;
    const double u = level - t;
    if (u <= -k / 2.0) return 0.0;
    const double phi = (M_PI - std::atan(-c)) / 2.0;
    const double e = std::tan(phi) * (-k / 2.0);
    const double kneeEnd = -k / 2.0 - e * std::sin(2.0 * phi);
    if (u >= kneeEnd) return c * u;
    return e + std::sqrt(e * e - (u + k / 2.0) * (u + k / 2.0));
}

TEST_F(ProductSignal, TwoStageCompanderAtSteadyLevelsWithTheTreeDefaults) {
    // Both stages: threshold -15 dB, "1.75:1", knee 6 dB; stage 1 compresses by the curve at the
    // input level, stage 2 (inverse) expands by the curve at its own input level.
    const double t = -15.0, r = 1.0 / 1.75, k = 6.0;
    EXPECT_NEAR(curveDb(-5.0, t, r, k), -4.2857, 1e-4);
    EXPECT_NEAR(curveDb(-15.0, t, r, k), -0.3112, 1e-4);
    for (double levelDb : {-30.0, -14.0, -5.0, 0.0}) {
        const double g1 = curveDb(levelDb, t, r, k);
        const double g2 = curveDb(levelDb + g1, t, r, k);
        const double expected = g1 - g2;
        Product p(kRate);
        const double x = std::pow(10.0, levelDb / 20.0);
        const Channels out = p.run(Channels{Samples(2 * 44100, x), Samples(2 * 44100, -x)});
        EXPECT_NEAR(dB(out[0].back() / x), expected, 1e-3) << levelDb;
        EXPECT_NEAR(dB(-out[1].back() / x), expected, 1e-3) << levelDb;
    }
}

}  // namespace
}  // namespace productsignaltest
}  // namespace qel
