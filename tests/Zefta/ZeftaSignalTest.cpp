// Anti-denormal noise, mid/side coding, sine and filtered-noise kernels against closed forms
// and the generator's published test values.
#include "Zefta/ZeftaSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace zeftasignaltest {
namespace {

class ZeftaSignalTest : public zeftatest::ZeftaContextTest {};

TEST_F(ZeftaSignalTest, AntiDenormalNoiseAddsPlusOrMinusOneE11ByBit23OfTheLcg) {
    const int32_t n = 1000;
    const ZEFTAHandle word = buffer(1), in = buffer(n), out = buffer(n), noise = buffer(n);
    auto* w = reinterpret_cast<uint32_t*>(data(word));
    for (int32_t i = 0; i < n; ++i) data(in)[i] = 0.25 * std::sin(0.1 * i);
    // Blocks of every length modulo 4 and 8 (vector passes and their tails), the word carried
    // from each to the next.
    *w = 12345u;
    uint32_t lcg = 12345u;
    int plus = 0;
    for (int32_t length : {1, 3, 4, 7, 8, 13, 985}) {
        run(kZEFTA_denorm, length, 0, {out, word, in});
        for (int32_t i = 0; i < length; ++i) {
            lcg = lcg * 30013u + 30011u;
            const double sign = (lcg & 0x800000u) ? 1.0 : -1.0;
            plus += sign > 0;
            ASSERT_NEAR(data(out)[i] - data(in)[i], sign * 1e-11, 1e-16) << length << " " << i;  // rounding of in
            // The same bits in every form: in - 1e-11, then the bit's 2^23 * 2.38418579101563e-18.
            const double up = (lcg & 0x800000u) ? 8388608.0 * 2.38418579101563e-18 : 0.0;
            ASSERT_EQ(data(out)[i], (data(in)[i] - 1e-11) + up) << length << " " << i;
        }
        EXPECT_EQ(*w, lcg) << length;  // the word carries on to the next block
    }
    EXPECT_GT(plus, 400);
    EXPECT_LT(plus, 600);
    *w = 12345u;
    run(kZEFTA_denorm, n, 0, {out, word, in});  // one block of n, for the noise form below

    *w = 12345u;
    run(kZEFTA_denormn, n, 0, {noise, word});
    for (int32_t i = 0; i < n; ++i) {
        const double v = data(noise)[i];
        ASSERT_TRUE(v == 1e-11 || v == -1e-11) << v;
        ASSERT_EQ(v > 0, data(out)[i] > data(in)[i]);
    }
}

TEST_F(ZeftaSignalTest, MidSideRoundTripAndInPlace) {
    const int32_t n = 333;
    const ZEFTAHandle l = buffer(n), r = buffer(n), m = buffer(n), s = buffer(n);
    for (int32_t i = 0; i < n; ++i) {
        data(l)[i] = std::sin(0.05 * i);
        data(r)[i] = 0.3 * std::cos(0.17 * i) - 0.1;
    }
    run(kZEFTA_msenc, n, 0, {m, s, l, r});
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(data(m)[i], (data(l)[i] + data(r)[i]) / 2, 1e-15);
        ASSERT_NEAR(data(s)[i], (data(l)[i] - data(r)[i]) / 2, 1e-15);
    }
    // Decode in place over the mid/side pair, encode in place back.
    const ZEFTAHandle l2 = buffer(n), r2 = buffer(n);
    run(kZEFTA_msdec, n, 0, {l2, r2, m, s});
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(data(l2)[i], data(l)[i], 1e-15);
        ASSERT_NEAR(data(r2)[i], data(r)[i], 1e-15);
    }
    run(kZEFTA_msenc, n, 0, {l2, r2, l2, r2});
    run(kZEFTA_msdec, n, 0, {l2, r2, l2, r2});
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(data(l2)[i], data(l)[i], 1e-15);
        ASSERT_NEAR(data(r2)[i], data(r)[i], 1e-15);
    }
}

TEST_F(ZeftaSignalTest, SineFollowsAmplitudeTimesSinAcrossBlocks) {
    struct Case {
        double freq, amp, fs;
    };
    for (const Case c : {Case{1000.0, 0.5, 48000.0}, Case{12000.0, 2.0, 48000.0},
                         Case{19.5, 1.0, 44100.0}}) {
        const ZEFTAHandle state = buffer(6), out = buffer(4096);
        auto* s = reinterpret_cast<ZEFTASineState*>(data(state));
        s->frequency = c.freq;
        s->amplitude = c.amp;
        run(kZEFTA_sinei, 0, c.fs, {state});
        run(kZEFTA_sine, 1000, 0, {out, state});
        run(kZEFTA_sine, 3096, 0, {zeftaAdvance(out, 1000), state});
        const long double w = 2 * std::numbers::pi_v<long double> * c.freq / c.fs;
        for (int32_t k = 0; k < 4096; ++k)
            ASSERT_NEAR(data(out)[k], static_cast<double>(c.amp * std::sin(k * w)), 1e-9 * c.amp)
                << c.freq << " k=" << k;
        if (c.freq * 4 == c.fs) {  // quarter of the rate: 0, A, 0, -A
            EXPECT_NEAR(data(out)[0], 0.0, 1e-15);
            EXPECT_NEAR(data(out)[1], c.amp, 1e-15);
            EXPECT_NEAR(data(out)[2], 0.0, 1e-15);
            EXPECT_NEAR(data(out)[3], -c.amp, 1e-15);
        }
        ctx->releaseBuffer(state), ctx->releaseBuffer(out);
    }
}

// The state after init, for the noise tests.
ZEFTANoiseState* initNoise(zeftatest::ZeftaContextTest&, CZEFTAContext& ctx, ZEFTAHandle h,
                           int32_t seed, double amp, double cutoff, double fs) {
    auto* s = reinterpret_cast<ZEFTANoiseState*>(ctx.resolve(h));
    std::memset(s, 0, sizeof(*s));
    s->seed = seed;
    s->amplitude = amp;
    s->cutoff = cutoff;
    CZEFTACall* call = ctx.allocCall();
    call->desc = &kZEFTA_fltnoisei;
    call->param = fs;
    ctx.bindOperand(call, 0, h);
    ctx.runCall(call);
    return s;
}

TEST_F(ZeftaSignalTest, NoiseReproducesTheUniversalGeneratorsPublishedTestValues) {
    // Seed pair ij = 1802, kl = 9373: after 20000 draws the next six values times 2^24 are
    // 6533892, 14220222, 7275067, 6172232, 8354498, 10633180 (Marsaglia and Zaman's test).
    const ZEFTAHandle state = buffer(106), out = buffer(20006);
    ZEFTANoiseState* s = initNoise(*this, *ctx, state, 1802 + 31329 * 9373, 0.5, 1000.0, 48000.0);
    EXPECT_EQ(s->amplitude, 1.0);
    s->k = 1.0;  // no smoothing: out = r - 0.5 exactly
    run(kZEFTA_fltnoise, 10000, 0, {out, state});
    run(kZEFTA_fltnoise, 10006, 0, {zeftaAdvance(out, 10000), state});
    const double expected[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ((data(out)[20000 + i] + 0.5) * 16777216.0, expected[i]) << i;
    for (int32_t i = 0; i < 20006; ++i) {
        ASSERT_GE(data(out)[i], -0.5);
        ASSERT_LT(data(out)[i], 0.5);
    }
}

TEST_F(ZeftaSignalTest, NoiseSeedingAndLowPass) {
    const ZEFTAHandle a = buffer(106), b = buffer(106), out = buffer(4096);
    // Seed 0 is a valid pair (0, 0), unlike an invalid seed, which takes the default pair.
    ZEFTANoiseState* s0 = initNoise(*this, *ctx, a, 0, 1.0, 500.0, 48000.0);
    ZEFTANoiseState* sd = initNoise(*this, *ctx, b, -5, 1.0, 500.0, 48000.0);
    EXPECT_NE(std::memcmp(s0->lagTable, sd->lagTable, sizeof(s0->lagTable)), 0);
    ZEFTANoiseState* sRef = initNoise(*this, *ctx, b, 1802 + 31329 * 9373, 1.0, 500.0, 48000.0);
    ZEFTANoiseState copy = *sRef;
    initNoise(*this, *ctx, b, -5, 1.0, 500.0, 48000.0);
    EXPECT_EQ(std::memcmp(copy.lagTable, sd->lagTable, sizeof(copy.lagTable)), 0);
    EXPECT_EQ(s0->lagI, 97);
    EXPECT_EQ(s0->lagJ, 33);

    // The init doubles the amplitude in place each time it runs.
    CZEFTACall* call = ctx->allocCall();
    call->desc = &kZEFTA_fltnoisei;
    call->param = 48000.0;
    ctx->bindOperand(call, 0, a);
    ctx->runCall(call);
    EXPECT_EQ(s0->amplitude, 4.0);

    // k is the one-pole coefficient of the cutoff; the output is bounded by the amplitude / 2.
    const double w = 2 * std::numbers::pi * 500.0 / 48000.0;
    EXPECT_NEAR(s0->k, (std::cos(w) - 1) + std::sqrt((2 - std::cos(w)) * (2 - std::cos(w)) - 1), 1e-15);
    run(kZEFTA_fltnoise, 4096, 0, {out, a});
    double sumSq = 0.0;
    for (int32_t i = 0; i < 4096; ++i) {
        ASSERT_LE(std::fabs(data(out)[i]), 2.0);
        sumSq += data(out)[i] * data(out)[i];
    }
    EXPECT_GT(sumSq, 0.0);
}

TEST(ZeftaSharedFormulaTest, OnePoleCoefficientHasItsHalfPowerPointAtOmega) {
    for (double w : {0.001, 0.01, 0.1, 0.5, 1.0, 2.0, 3.0}) {
        const double k = onePoleCoef(w);
        // H(z) = k / (1 - (1 - k) z^-1); |H(e^jw)|^2 = 1/2 at the design frequency.
        const std::complex<long double> z = std::polar(1.0L, static_cast<long double>(w));
        const long double mag2 = std::norm(static_cast<long double>(k) / (1.0L - (1.0L - k) / z));
        EXPECT_NEAR(static_cast<double>(mag2), 0.5, 1e-9) << w;  // cos w - 1 cancels at small w
    }
    CZEFTACosineSweep sweep = CZEFTACosineSweep::start(1.5, 0.3, 0.01);
    for (int n = 0; n < 1000; ++n) ASSERT_NEAR(sweep.step(), 1.5 * std::cos(0.3 + n * 0.01), 1e-11);
}

}  // namespace
}  // namespace zeftasignaltest
}  // namespace qel
