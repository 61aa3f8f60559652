// The oversampling filter sets of the shared tree as the resampler's stages run them: every
// minimum-phase half-band set through its kernels against its label, and the two linear-phase
// low-pass designs through the partitioned convolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Core/CStringOps.h"
#include "kAudioTrees.h"
#include "tests/Audio/FilterGenTestUtil.h"
#include "tests/Support/SharedTreeStartup.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace resamplerfiltersetstest {
namespace {

using namespace fltest;

class ResamplerFilterSets : public zeftatest::ZeftaContextTest {
protected:
    static void SetUpTestSuite() { startup.start(kFactoryTable, kAudioTrees, "resampler_filter_sets_log.txt"); }
    static void TearDownTestSuite() { startup.stop(); }

    template <class T>
    static T* find(const std::string& path) {
        return test::SharedTreeStartup::find<T>(path.c_str());
    }

    static inline test::SharedTreeStartup startup;
};

// Sum of y[n] e^(-2 pi i f n), in long double.
long double dtftMagnitude(const std::vector<double>& y, long double f) {
    const cplx step = std::polar(1.0L, -2 * kPiL * f);
    cplx rot = 1, sum = 0;
    for (double v : y) {
        sum += static_cast<long double>(v) * rot;
        rot *= step;
    }
    return std::abs(sum);
}

TEST_F(ResamplerFilterSets, EveryHalfBandSetReachesItsLabelThroughItsKernels) {
    // Each array is labelled by its converter: "-212/0.05" claims 212 dB from 0.25 + 0.05 / 2
    // of the rate on (the transition band is 0.05 of the rate wide, centred on a quarter).
    constexpr int32_t kLength = 4096;
    int32_t sets = 0;
    for (const char* name : {"hbf-steep5", "hbf-soft"}) {
        auto* array = find<CAudioFilterGenArray>(std::string("shared::audio.fltarray.") + name);
        CObject* labels = find<CObject>(std::string("shared::audio.paramcvt.enum-filters-") + name);
        ASSERT_TRUE(array && labels);
        std::vector<std::string> states;
        const std::string text = objtest::str(labels->getAttrString("state-names"));
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find(';', at), text.size());
            states.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_EQ(static_cast<int32_t>(states.size()), array->count()) << name;
        for (int32_t i = 0; i < array->count(); ++i) {
            const double dB = -std::stod(states[i]);
            const double width = std::stod(states[i].substr(states[i].find('/') + 1));
            CGenArrayOutput out;
            fltest::run(array->getGen(i), out, 88200.0, Values{}, ctx.get());
            ASSERT_EQ(out.stages.count(), 1);
            const CGenArrayElement* st = out.stages[0];
            const CZEFTAFilterKernelSet* set = st->kernels;
            ASSERT_NE(set, nullptr);
            // The coefficient operand is the numerator followed by the denominator.
            const int32_t n = st->numerator.count() + st->denominator.count();
            const ZEFTAHandle coefs = buffer(n), state = buffer(set->stateBytes / 8 + 1);
            const ZEFTAHandle in = buffer(kLength), result = buffer(kLength);
            double* c = ctx->resolve(coefs);
            for (int32_t k = 0; k < st->numerator.count(); ++k) c[k] = st->numerator[k];
            for (int32_t k = 0; k < st->denominator.count(); ++k) c[st->numerator.count() + k] = st->denominator[k];
            double* x = ctx->resolve(in);
            for (int32_t k = 0; k < kLength; ++k) x[k] = k == 0 ? 1.0 : 0.0;
            ctx->call2p(set->initKernel, n, 88200.0, state, coefs);
            ctx->makeCall3(set->processKernel, kLength, 0.0, result, state, in);
            const std::vector<double> y(ctx->resolve(result), ctx->resolve(result) + kLength);
            for (ZEFTAHandle h : {coefs, state, in, result}) ctx->releaseBuffer(h);

            EXPECT_NEAR(static_cast<double>(dtftMagnitude(y, 0)), 1.0, 1e-12) << states[i];
            EXPECT_NEAR(static_cast<double>(dtftMagnitude(y, 0.25L)), std::sqrt(0.5), 1e-12) << states[i];
            long double worst = 0;
            const long double from = 0.25L + width / 2;
            for (int32_t k = 0; k <= 400; ++k)
                worst = std::max(worst, dtftMagnitude(y, from + (0.5L - from) * k / 400));
            EXPECT_LE(20 * std::log10(static_cast<double>(worst)), -dB) << states[i];
            ++sets;
        }
    }
    EXPECT_EQ(sets, 11);
}

TEST_F(ResamplerFilterSets, LinearPhaseDesignsOfTheSteepAndSoftStages) {
    // The prototypes' defaults, designed at 44100 Hz whatever the stage's rate: "length" in
    // seconds, "freq", "power"; taps and the generator's latency (the centre tap).
    struct Design { double length; double freq; int32_t taps; int32_t latency; double passEdge; };
    const Design designs[] = {
        {0.00573696145124716553, 10788.0, 518, 258, 0.2},   // steep: 253 periods at 44.1 kHz
        {0.00068027210884353741, 12000.0, 54, 26, 0.15},    // soft: 30 periods
    };
    auto* array = find<CAudioFilterGenArray>("shared::audio.fltarray.firlp");
    ASSERT_NE(array, nullptr);
    for (const Design& d : designs) {
        CGenArrayOutput out;
        fltest::run(array->getGen(0), out, 44100.0, Values{{"length", d.length}, {"freq", d.freq}, {"power", 1}});
        ASSERT_EQ(out.stages.count(), 1);
        const CGenArrayElement* st = out.stages[0];
        ASSERT_EQ(st->numerator.count(), d.taps);
        EXPECT_EQ(out.latency, d.latency);
        std::vector<double> h(st->numerator.begin(), st->numerator.end());
        // Linear phase: symmetric about the centre tap (the last tap is the zero the power step
        // leaves).
        for (int32_t k = 0; k <= d.latency; ++k)
            EXPECT_NEAR(h[d.latency - k], h[d.latency + k], 1e-15) << d.taps << " " << k;
        EXPECT_NEAR(h.back(), 0.0, 1e-15);
        EXPECT_NEAR(static_cast<double>(dtftMagnitude(h, 0)), 1.0, 1e-4);
        for (int32_t k = 0; k <= 50; ++k)
            EXPECT_NEAR(static_cast<double>(dtftMagnitude(h, d.passEdge * k / 50)), 1.0, 1e-3);

        // Through the convolution engine with the product's latency exponent 7: an impulse
        // (after a zero, the past the engine assumes) comes out as the taps, its peak 2^7 + the
        // centre tap later (386 frames for the steep stage at twice the host's rate).
        ZEFTAHandle taps = buffer(d.taps);
        std::copy(h.begin(), h.end(), ctx->resolve(taps));
        CFirImpulseChunk chunk{ctx.get(), taps, d.taps, nullptr};
        CFirConvolver* conv = nullptr;
        ASSERT_EQ(CFirConvolver::buildPartitions(ctx.get(), 128, CFirImpulseDesc{d.taps, &chunk}, conv), nullptr);
        constexpr int32_t kLength = 1024;
        ZEFTAHandle in = buffer(kLength), result = buffer(kLength);
        double* x = ctx->resolve(in);
        for (int32_t k = 0; k < kLength; ++k) x[k] = k == 1 ? 1.0 : 0.0;
        for (int32_t at = 0; at < kLength; at += 64)
            conv->process(zeftaAdvance(in, at), zeftaAdvance(result, at), 64);
        const double* y = ctx->resolve(result);
        int32_t peak = 0;
        for (int32_t k = 0; k < kLength; ++k) {
            const int32_t t = k - 1 - 128;
            ASSERT_NEAR(y[k], t >= 0 && t < d.taps ? h[t] : 0.0, 1e-15) << k;
            if (std::fabs(y[k]) > std::fabs(y[peak])) peak = k;
        }
        EXPECT_EQ(peak, 1 + 128 + d.latency);
        delete conv;
        for (ZEFTAHandle hd : {taps, in, result}) ctx->releaseBuffer(hd);
    }
}

}  // namespace
}  // namespace resamplerfiltersetstest
}  // namespace qel
