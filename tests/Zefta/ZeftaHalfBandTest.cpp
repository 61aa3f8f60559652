// Tests of the half-band and rate-change kernels against the two all-pass path formula.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "Zefta/ZeftaHalfBand.h"
#include "ZeftaFilterTestUtil.h"

namespace qel {
namespace zeftahalfbandtest {
namespace {

using test::GuardedBuffer;
using test::kBlockSizes;
using test::noise;
using test::runKernel;
using test::StateBuffer;
using LD = long double;

// The product's half-band coefficient sets: path A, then path B.
struct HalfBandSet {
    // Coefficient count over both paths, half of them in each. It is the count given to init, so
    // it has to equal a.size() + b.size().
    int n;
    // init runs on the operands {state, coefficients} with the coefficient count, process on {out,
    // state, in} with the sample count.
    ZEFTAKernelFn init;
    ZEFTAKernelFn process;
    std::vector<double> a, b;
};

// The table is built on the first call and lives until the program ends, so references into it
// stay valid. Its order matters: the block splitting test picks its set by index.
const std::vector<HalfBandSet>& halfBandSets() {
    static const std::vector<HalfBandSet> sets = {
        {2, ZEFTA_flthbf2i, ZEFTA_flthbf2, {0.138024994073021350}, {0.584683257487323190}},
        {4, ZEFTA_flthbf4i, ZEFTA_flthbf4, {0.042454709865267684, 0.393319893190328010},
         {0.170739850497499070, 0.745713588720222980}},
        {6, ZEFTA_flthbf6i, ZEFTA_flthbf6,
         {0.060297390957124358, 0.412590720361056260, 0.772715653742923840},
         {0.215971444560929480, 0.604358626465836160, 0.923886138653290720}},
        {8, ZEFTA_flthbf8i, ZEFTA_flthbf8,
         {0.035832788431062100, 0.272040143396457710, 0.572057197235700250, 0.827124761997323770},
         {0.134090141943066930, 0.424324871271868350, 0.706292142138639220, 0.941503094173755220}},
        {10, ZEFTA_flthbf10i, ZEFTA_flthbf10,
         {0.023668314198834743, 0.189894762271801710, 0.431573180621185550, 0.663202022419399520,
          0.860015542499582230},
         {0.090565559049933811, 0.307857572374903960, 0.551678240250793480, 0.765214686377980620,
          0.952472837866753300}},
        {12, ZEFTA_flthbf12i, ZEFTA_flthbf12,
         {0.016774666777235565, 0.139021488197177990, 0.332501111739473050, 0.537661053144879890,
          0.721418402421580060, 0.882185840207816210},
         {0.065013192744459603, 0.230941299908409170, 0.436494234842035420, 0.632960955139934890,
          0.803780867911122350, 0.959968740480067970}},
        {14, ZEFTA_flthbf14i, ZEFTA_flthbf14,
         {0.012500522167405909, 0.105747433722917600, 0.261796878516555860, 0.440053513749852690,
          0.610578536468152080, 0.761838034206636870, 0.898198515064526860},
         {0.048836243587834394, 0.178515367048370090, 0.350431758889910900, 0.527433427130388320,
          0.688657059416373780, 0.831119517689171810, 0.965418189413303370}},
        {16, ZEFTA_flthbf16i, ZEFTA_flthbf16,
         {0.009671236272564429, 0.082947356972484801, 0.210366155920985650, 0.364041004654972740,
          0.519643573857522910, 0.663202022419399520, 0.791622976783688200, 0.910330668655478850},
         {0.037984028660154184, 0.141586217109648530, 0.285641118181376830, 0.442747446534294100,
          0.593353291960788230, 0.729134762155008610, 0.851584164747336450, 0.969559720402660590}},
    };
    return sets;
}

// Joins the paths into the single array that init reads, with path A first. In the other order the
// two paths would swap their places in the even and odd outputs.
std::vector<double> coefficients(const HalfBandSet& s) {
    std::vector<double> c = s.a;
    c.insert(c.end(), s.b.begin(), s.b.end());
    return c;
}

// A half-band state big enough for every N, initialised through the set's init kernel.
StateBuffer<ZEFTAHalfBandState<16>> initState(const HalfBandSet& s) {
    StateBuffer<ZEFTAHalfBandState<16>> st;
    std::vector<double> c = coefficients(s);
    // c ends with this function while the returned state stays in use, so nothing after this call
    // may depend on the array.
    runKernel(s.init, s.n, 0.0, {st.data(), c.data()});
    return st;
}

// The cascade of first-order all-pass sections (c + z^-1) / (1 + c z^-1) at the low rate, in
// long double: y[n] = c (v[n] - y[n-1]) + v[n-1].
std::vector<LD> allpassPath(const std::vector<double>& coef, const std::vector<LD>& x) {
    // v is the input of the current section. With no coefficients the signal comes back unchanged.
    std::vector<LD> v = x;
    for (double c : coef) {
        std::vector<LD> y(v.size());
        // Every section starts from silence, which is also where a freshly initialised kernel has
        // to start for the two to agree.
        LD vPrev = 0, yPrev = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            // For the impulse 1, 0, 0 and c = 0.3 this gives 0.3, then 0.3 * (0 - 0.3) + 1 = 0.91,
            // which is 1 - c * c, then 0.3 * (0 - 0.91) = -0.273.
            y[i] = c * (v[i] - yPrev) + vPrev;
            vPrev = v[i];
            yPrev = y[i];
        }
        v = y;
    }
    return v;
}

// H(e^{jw}) = 1/2 (A(e^{2jw}) + e^{-jw} B(e^{2jw})).
std::complex<LD> halfBandResponse(const HalfBandSet& s, LD w) {
    // One step of a path at the low rate spans two samples at the high rate, hence the angle 2w.
    const std::complex<LD> z2inv = std::polar<LD>(1.0L, -2 * w);
    auto path = [&](const std::vector<double>& cs) {
        std::complex<LD> h = 1;
        // Each factor has magnitude 1, so a path only turns the phase. The attenuation comes from
        // adding the two paths.
        for (double c : cs) h *= (static_cast<LD>(c) + z2inv) / (1.0L + static_cast<LD>(c) * z2inv);
        return h;
    };
    // At w = 0 both paths are 1 and so is the result. At w = pi the paths are 1 again but the
    // delay factor is -1, so they cancel. At pi / 2 the paths are equal, having the same number of
    // sections, and the delay sets them a quarter turn apart, which leaves a magnitude of about
    // 0.707.
    return 0.5L * (path(s.a) + std::polar<LD>(1.0L, -w) * path(s.b));
}

// Follows one impulse by hand. Path A answers at the even outputs and path B, behind its
// one-sample delay, at the odd ones, so the four expected values are 0.15, 0.35, 0.455 and 0.255.
TEST(ZeftaHalfBand, ImpulseThroughTwoCoefficientFilter) {
    const double a = 0.3, b = 0.7;
    StateBuffer<ZEFTAHalfBandState<2>> st;
    double c[2] = {a, b};
    runKernel(ZEFTA_flthbf2i, 2, 0.0, {st.data(), c});
    GuardedBuffer in(4), out(4);
    in[0] = 1.0;
    runKernel(ZEFTA_flthbf2, 4, 0.0, {out.data(), st.data(), in.data()});
    EXPECT_DOUBLE_EQ(out[0], 0.5 * a);
    EXPECT_DOUBLE_EQ(out[1], 0.5 * b);
    EXPECT_DOUBLE_EQ(out[2], 0.5 * (1 - a * a));
    EXPECT_DOUBLE_EQ(out[3], 0.5 * (1 - b * b));
    EXPECT_TRUE(out.guardsIntact());
}

TEST(ZeftaHalfBand, FrequencyResponseMatchesTwoPathFormula) {
    // The sum below stands in for an endless one, so the response must have died out by its end.
    // The largest coefficient, about 0.9696, shrinks its section's tail by that factor every two
    // samples; over 4096 such steps that is far below the 1e-10 tolerance.
    const int32_t n = 1 << 13;
    for (const HalfBandSet& s : halfBandSets()) {
        SCOPED_TRACE(s.n);
        auto st = initState(s);
        std::vector<double> in(n, 0.0), out(n);
        in[0] = 1.0;
        runKernel(s.process, n, 0.0, {out.data(), st.data(), in.data()});
        // The points cover the passband, both sides of the crossover at pi / 2, the crossover
        // itself, and the stopband up to just below pi.
        for (LD w : {0.0L, 0.1L, 0.7L, 1.4L, 1.5707963267948966L, 1.7L, 2.5L, 3.0L, 3.14159L}) {
            std::complex<LD> h = 0;
            for (int32_t k = 0; k < n; ++k) h += static_cast<LD>(out[k]) * std::polar<LD>(1.0L, -w * k);
            const std::complex<LD> ref = halfBandResponse(s, w);
            EXPECT_NEAR(static_cast<double>(h.real()), static_cast<double>(ref.real()), 1e-10) << w;
            EXPECT_NEAR(static_cast<double>(h.imag()), static_cast<double>(ref.imag()), 1e-10) << w;
        }
        // Unity at 0 Hz, a zero at half the rate.
        EXPECT_NEAR(static_cast<double>(std::abs(halfBandResponse(s, 0))), 1.0, 1e-15);
        EXPECT_NEAR(static_cast<double>(std::abs(halfBandResponse(s, std::numbers::pi_v<LD>))), 0.0, 1e-15);
    }
}

// Zero stuffing then the half-band filter: the even outputs are path A and the odd outputs
// path B, each run at the low rate (the polyphase identity of H).
TEST(ZeftaHalfBand, InterpolateEqualsInterleavedAllpassPaths) {
    for (const HalfBandSet& s : halfBandSets()) {
        SCOPED_TRACE(s.n);
        // An odd count of input samples, giving 1998 samples after zero stuffing.
        const int32_t n = 999;
        const std::vector<double> x = noise(n, 40 + s.n);
        std::vector<LD> xl(x.begin(), x.end());
        const std::vector<LD> pa = allpassPath(s.a, xl), pb = allpassPath(s.b, xl);
        auto st = initState(s);
        GuardedBuffer in(n), up(2 * n);
        for (int32_t i = 0; i < n; ++i) in[i] = x[i];
        // interp2 doubles each sample as it inserts the zeros. That cancels the filter's factor
        // 1/2, which is why the paths are compared below without scaling.
        runKernel(ZEFTA_interp2, n, 0.0, {up.data(), in.data()});
        // Run the filter over uneven blocks.
        int32_t pos = 0, k = 0;
        while (pos < 2 * n) {
            // The + 1 turns a size of 0 into a block of one sample, so the loop always advances.
            // Blocks of odd length end between an even and an odd output, so the state has to
            // carry the phase into the next call.
            const int32_t len = std::min(kBlockSizes[k++ % kBlockSizes.size()] + 1, 2 * n - pos);
            // Input and output are the same memory, so this also checks the filter in place.
            runKernel(s.process, len, 0.0, {up.data() + pos, st.data(), up.data() + pos});
            pos += len;
        }
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(up[2 * i], static_cast<double>(pa[i]), 1e-12) << i;
            ASSERT_NEAR(up[2 * i + 1], static_cast<double>(pb[i]), 1e-12) << i;
        }
        EXPECT_TRUE(up.guardsIntact());
    }
}

// The half-band filter then decimation: out[i] = 1/2 (A(even phase)[i] + B(odd phase)[i - 1])
// for the even samples, 1/2 (A(odd phase)[i] + B(even phase)[i]) for the odd ones.
TEST(ZeftaHalfBand, DecimateEqualsPolyphaseAllpassPaths) {
    for (const HalfBandSet& s : halfBandSets()) {
        SCOPED_TRACE(s.n);
        const int32_t n = 1000;
        const std::vector<double> x = noise(2 * n, 70 + s.n);
        std::vector<LD> even(n), odd(n);
        for (int32_t i = 0; i < n; ++i) {
            // Two steps at the high rate are one step of a path, so the even and the odd samples
            // pass through each path as two separate signals.
            even[i] = x[2 * i];
            odd[i] = x[2 * i + 1];
        }
        const std::vector<LD> ae = allpassPath(s.a, even), ao = allpassPath(s.a, odd);
        const std::vector<LD> be = allpassPath(s.b, even), bo = allpassPath(s.b, odd);
        auto st = initState(s);
        std::vector<double> filtered(2 * n);
        runKernel(s.process, 2 * n, 0.0, {filtered.data(), st.data(), const_cast<double*>(x.data())});
        GuardedBuffer d0(n), d1(n);
        // decim2 keeps the even filtered samples and decim2s the odd ones, so one filtered signal
        // serves both checks.
        runKernel(ZEFTA_decim2, n, 0.0, {d0.data(), filtered.data()});
        runKernel(ZEFTA_decim2s, n, 0.0, {d1.data(), filtered.data()});
        for (int32_t i = 0; i < n; ++i) {
            // Path B sees the input one sample late. Output 2 pairs x[2] in path A with x[1] in
            // path B, which is odd[0]; output 0 has only silence before it.
            const LD refEven = 0.5L * (ae[i] + (i > 0 ? bo[i - 1] : 0.0L));
            // Output 3 pairs x[3] in path A with x[2] in path B. Both have index 1 in their phase,
            // so no shift is needed here.
            const LD refOdd = 0.5L * (ao[i] + be[i]);
            ASSERT_NEAR(d0[i], static_cast<double>(refEven), 1e-12) << i;
            ASSERT_NEAR(d1[i], static_cast<double>(refOdd), 1e-12) << i;
        }
        EXPECT_TRUE(d0.guardsIntact());
        EXPECT_TRUE(d1.guardsIntact());
    }
}

TEST(ZeftaHalfBand, BlockSplittingAndSizesGiveTheSameOutput) {
    // Index 4 is the set of 10 coefficients.
    const HalfBandSet& s = halfBandSets()[4];
    const int32_t total = 5000;
    const std::vector<double> x = noise(total, 8);
    auto whole = initState(s);
    std::vector<double> ref(total);
    runKernel(s.process, total, 0.0, {ref.data(), whole.data(), const_cast<double*>(x.data())});
    auto st = initState(s);
    int32_t pos = 0;
    for (int32_t n : kBlockSizes) {
        // Once the blocks have used up the signal, the remaining ones become empty instead of
        // reading past x.
        const int32_t len = std::min(n, total - pos);
        GuardedBuffer in(len), out(len);
        for (int32_t i = 0; i < len; ++i) in[i] = x[pos + i];
        runKernel(s.process, len, 0.0, {out.data(), st.data(), in.data()});
        // The comparison is exact: cutting the signal into blocks may not change even the
        // rounding.
        for (int32_t i = 0; i < len; ++i) ASSERT_EQ(out[i], ref[pos + i]) << "n=" << n << " i=" << i;
        EXPECT_TRUE(out.guardsIntact());
        pos += len;
    }
}

// The gain at 0 Hz is 1, so a constant input of 1 ends at 1 once the start-up transient has died
// away.
TEST(ZeftaHalfBand, ConstantInputSettlesAtOneAndInitRestartsFromSilence) {
    for (const HalfBandSet& s : halfBandSets()) {
        SCOPED_TRACE(s.n);
        auto st = initState(s);
        std::vector<double> in(4000, 1.0), out(4000);
        runKernel(s.process, 4000, 0.0, {out.data(), st.data(), in.data()});
        EXPECT_NEAR(out.back(), 1.0, 1e-12);
        std::vector<double> c = coefficients(s);
        // The state is full of the constant signal here, so any memory that init left in place
        // would show up in the output for silence.
        runKernel(s.init, s.n, 0.0, {st.data(), c.data()});
        // out2 starts at 5 so that a sample the kernel fails to write is noticed.
        std::vector<double> zeros(8, 0.0), out2(8, 5.0);
        runKernel(s.process, 8, 0.0, {out2.data(), st.data(), zeros.data()});
        for (double v : out2) EXPECT_EQ(v, 0.0);
    }
}

TEST(ZeftaRateChange, InterpolateAndDecimateOverAllSizes) {
    for (int32_t n : kBlockSizes) {
        SCOPED_TRACE(n);
        // The decimators read 2n samples for n outputs, while interp2 reads the first n and writes
        // 2n.
        const std::vector<double> x = noise(2 * n, n);
        GuardedBuffer in(2 * n), up(2 * n), d0(n), d1(n);
        for (int32_t i = 0; i < 2 * n; ++i) in[i] = x[i];
        runKernel(ZEFTA_interp2, n, 0.0, {up.data(), in.data()});
        runKernel(ZEFTA_decim2, n, 0.0, {d0.data(), in.data()});
        runKernel(ZEFTA_decim2s, n, 0.0, {d1.data(), in.data()});
        for (int32_t i = 0; i < n; ++i) {
            // Doubling is exact in binary floating point, so equality can be asked for.
            ASSERT_EQ(up[2 * i], 2 * x[i]);
            ASSERT_EQ(up[2 * i + 1], 0.0);
            ASSERT_EQ(d0[i], x[2 * i]);
            ASSERT_EQ(d1[i], x[2 * i + 1]);
        }
        EXPECT_TRUE(up.guardsIntact());
        EXPECT_TRUE(d0.guardsIntact());
        EXPECT_TRUE(d1.guardsIntact());
        EXPECT_TRUE(in.guardsIntact());
    }
    // Decimation in place walks upwards.
    std::vector<double> buf = {0, 1, 2, 3, 4, 5};
    // Sample 2i is read for output i, so a write never lands on a sample still to be read. Here 2
    // and 4 move down to places 1 and 2, and the last three values stay as they were.
    runKernel(ZEFTA_decim2, 3, 0.0, {buf.data(), buf.data()});
    EXPECT_EQ(buf, (std::vector<double>{0, 2, 4, 3, 4, 5}));
}

}  // namespace
}  // namespace zeftahalfbandtest
}  // namespace qel
