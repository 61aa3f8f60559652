// FIR low-pass generator: windowed-sinc taps, the self-convolution power step and its real FFT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CFIRLPDesignCache.h"
#include "Zefta/CZEFTAContext.h"
#include "tests/Audio/FilterGenTestUtil.h"

namespace qel {
namespace caudiofilterfirlpgentest {
namespace {

using namespace fltest;

constexpr double kSteepLength = 0.00573696145124716553;  // 253 periods of 44100 Hz
constexpr double kSoftLength = 0.00068027210884353741;   // 30 periods of 44100 Hz

// The windowed sinc written out in long double.
std::vector<long double> windowedSinc(long double fs, long double length, long double f) {
    // X is the window's half-width in samples and need not be whole. Flooring it keeps the taps
    // inside the window, which falls to 0.42 - 0.5 + 0.08 = 0 at n = X. An X below 1 leaves only
    // the centre tap.
    const long double X = fs * fs * length / f / 8;
    const long double w = 2 * kPiL * f / fs;
    const int v = static_cast<int>(std::floor(X));
    std::vector<long double> taps;
    for (int n = -v; n <= v; ++n) {
        const long double win = 0.42L + 0.5L * std::cos(kPiL * n / X) + 0.08L * std::cos(2 * kPiL * n / X);
        // The quotient is 0 / 0 at the centre, so that tap takes the limit w / pi, which is 2 * f
        // / fs.
        taps.push_back(n == 0 ? w * win / kPiL : std::sin(w * n) * win / (kPiL * n));
    }
    return taps;
}

// A direct sum over all pairs, so the reference shares no step with an FFT. The inputs must not
// both be empty, or the unsigned size wraps round.
std::vector<long double> convolve(const std::vector<long double>& a, const std::vector<long double>& b) {
    std::vector<long double> out(a.size() + b.size() - 1, 0.0L);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    return out;
}

// Each test gets a new tree and generator. The design cache is static and outlives them, so tests
// that depend on what is kept empty it first.
struct FIRFixture : ::testing::Test {
    FIRFixture() {
        CError* err = nullptr;
        gen = makeObject<CAudioFilterFIRLPGen>(tree.root, "firlp", {}, &err);
        EXPECT_EQ(err, nullptr);
    }
    Tree tree;
    CAudioFilterFIRLPGen* gen = nullptr;
};

// A power left out acts as 0, which gives the plain 2 * 129 + 1 = 259 taps. A symmetric FIR delays
// by its centre index, so 129 is added to the latency already there.
TEST_F(FIRFixture, SteepDefaultsWithoutPowerAreTheWindowedSinc) {
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    out.latency = 5;  // generators add to what is there
    run(gen, out, 44100.0, Values{{"length", kSteepLength}, {"freq", 10788.0}}, context);
    ASSERT_EQ(out.stages.count(), 1);
    const CGenArrayElement* st = out.stages[0];
    EXPECT_EQ(st->kernels, nullptr);  // FIR stages never get a kernel set
    EXPECT_EQ(st->denominator.count(), 0);
    ASSERT_EQ(st->numerator.count(), 259);
    EXPECT_EQ(out.latency, 5 + 129);
    EXPECT_NEAR(st->numerator[129], 2 * 10788.0 / 44100.0, 1e-15);
    const std::vector<long double> ref = windowedSinc(44100.0L, kSteepLength, 10788.0L);
    long double dc = 0;
    for (int k = 0; k < 259; ++k) {
        EXPECT_NEAR(st->numerator[k], static_cast<double>(ref[k]), 1e-14) << k;
        EXPECT_NEAR(st->numerator[k], st->numerator[258 - k], 1e-15) << k;
        dc += st->numerator[k];
    }
    // Nothing scales the taps to a unit sum. The formula only comes close to 1, hence the wide
    // tolerance.
    EXPECT_NEAR(static_cast<double>(dc), 1.0, 1e-3);
    delete context;
}

// 259 taps convolved with themselves make 517, but the generator hands out 2 * 259 = 518 with a
// zero at the end. The centre moves from 129 to 258, and the extra tap does not count towards the
// latency.
TEST_F(FIRFixture, PowerOneIsTheSelfConvolutionFollowedByOneZeroTap) {
    CGenArrayOutput out;
    run(gen, out, 44100.0, Values{{"length", kSteepLength}, {"freq", 10788.0}, {"power", 1.0}});
    ASSERT_EQ(out.stages.count(), 1);
    const CGenArrayElement* st = out.stages[0];
    ASSERT_EQ(st->numerator.count(), 518);
    EXPECT_EQ(out.latency, 258);
    const std::vector<long double> h = windowedSinc(44100.0L, kSteepLength, 10788.0L);
    const std::vector<long double> ref = convolve(h, h);
    ASSERT_EQ(ref.size(), 517u);
    for (int k = 0; k < 517; ++k) EXPECT_NEAR(st->numerator[k], static_cast<double>(ref[k]), 1e-14) << k;
    EXPECT_NEAR(st->numerator[517], 0.0, 1e-15);
}

TEST_F(FIRFixture, PowerRoundsHalfAwayFromZero) {
    // 0.5 becomes 1 and doubles the taps, where rounding half to even would give 0. A negative
    // power acts as no power step. Only the first element names its type; the others are converted
    // to that pair.
    for (const auto& [power, taps] : {std::pair{0.4, 259}, {0.5, 518}, {-3.0, 259}, {1.49, 518}}) {
        CGenArrayOutput out;
        run(gen, out, 44100.0, Values{{"length", kSteepLength}, {"freq", 10788.0}, {"power", power}});
        ASSERT_EQ(out.stages.count(), 1);
        EXPECT_EQ(out.stages[0]->numerator.count(), taps) << power;
    }
}

TEST_F(FIRFixture, SoftDefaultsAndHigherPowers) {
    CFIRLPPlan plan;
    // The half-width is 44100 * 30 / 12000 / 8 = 13.78125, floored to 13: 27 taps, or 54 after one
    // power step. The work buffer is longer, 64, a power of two for the FFT.
    ASSERT_TRUE(CAudioFilterFIRLPGen::plan(44100.0, kSoftLength, 12000.0, 1, plan));
    EXPECT_NEAR(plan.halfWidth, 13.78125, 1e-9);
    EXPECT_EQ(plan.half, 13);
    EXPECT_EQ(plan.tapCount, 54);
    EXPECT_EQ(plan.workCount, 64);

    const std::vector<long double> h = windowedSinc(44100.0L, kSoftLength, 12000.0L);
    ASSERT_EQ(h.size(), 27u);
    std::vector<long double> ref = h;
    for (int power = 1; power <= 3; ++power) {
        // ref is convolved with itself, not with h, so 27 taps grow to 53, 105 and 209.
        ref = convolve(ref, ref);
        CGenArrayOutput out;
        run(gen, out, 44100.0,
            Values{{"length", kSoftLength}, {"freq", 12000.0}, {"power", double(power)}});
        ASSERT_EQ(out.stages.count(), 1);
        const CGenArrayElement* st = out.stages[0];
        // Each step doubles the generator's length to 54, 108 and 216, so 1, 3 and 7 places beyond
        // the reference must be zero. The latency doubles as well: 26, 52, 104.
        const int count = 27 << power;
        ASSERT_EQ(st->numerator.count(), count);
        EXPECT_EQ(out.latency, 13 << power);
        for (int k = 0; k < count; ++k) {
            const double expected = k < static_cast<int>(ref.size()) ? static_cast<double>(ref[k]) : 0.0;
            EXPECT_NEAR(st->numerator[k], expected, 1e-14) << power << " " << k;
        }
    }
}

TEST_F(FIRFixture, ShortWindowGivesOneTapAndMissingValuesNothing) {
    // One output serves the whole test, so its stage count and latency are running totals.
    CGenArrayOutput out;
    // X = 44100^2 * 1e-6 / 5000 / 8 = 0.0486...: a single tap w / pi.
    run(gen, out, 44100.0, Values{{"length", 1e-6}, {"freq", 5000.0}});
    ASSERT_EQ(out.stages.count(), 1);
    ASSERT_EQ(out.stages[0]->numerator.count(), 1);
    EXPECT_NEAR(out.stages[0]->numerator[0], 2 * 5000.0 / 44100.0, 1e-15);
    EXPECT_EQ(out.latency, 0);
    // A cut-off above half the sample rate is not refused.
    run(gen, out, 44100.0, Values{{"length", 0.001}, {"freq", 30000.0}});
    EXPECT_EQ(out.stages.count(), 2);
    EXPECT_EQ(out.latency, 8);  // X = 8.1
    // Missing values, non-positive inputs and a power beyond indexing: nothing.
    run(gen, out, 44100.0, Values{{"freq", 10000.0}});
    run(gen, out, 44100.0, Values{{"length", 0.001}});
    run(gen, out, 44100.0, Values{{"length", 0.001}, {"freq", 0.0}});
    run(gen, out, 44100.0, Values{{"length", -0.001}, {"freq", 1000.0}});
    run(gen, out, 0.0, Values{{"length", 0.001}, {"freq", 1000.0}});
    run(gen, out, 44100.0, Values{{"length", 0.001}, {"freq", 1000.0}, {"power", 1e12}});
    EXPECT_EQ(out.stages.count(), 2);
    EXPECT_EQ(out.latency, 8);
}

// The taps the generator appends for these values (its one stage's numerator).
std::vector<double> generated(CAudioFilterFIRLPGen* gen, double length, double freq, double power) {
    CGenArrayOutput out;
    run(gen, out, 44100.0, Values{{"length", length}, {"freq", freq}, {"power", power}});
    EXPECT_EQ(out.stages.count(), 1);
    // EXPECT_EQ records a failure and goes on, so the count is tested again before stage 0 is
    // read.
    if (out.stages.count() != 1) return {};
    const auto& n = out.stages[0]->numerator;
    return std::vector<double>(n.data(), n.data() + n.count());
}

// The design of a plan computed here, without the cache.
std::vector<double> designed(const CFIRLPPlan& plan) {
    // design works in a buffer of workCount values, which can exceed tapCount. The taps lie at the
    // front, so shortening the vector afterwards leaves just them.
    std::vector<double> work(static_cast<size_t>(plan.workCount));
    CAudioFilterFIRLPGen::design(plan, work.data());
    work.resize(static_cast<size_t>(plan.tapCount));
    return work;
}

// Stricter than comparing values, since memcmp tells 0.0 from -0.0. The sizes go first so that it
// cannot read past the shorter vector.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A design asked for again is the kept one, bit for bit, and still the formula; designs of other
// plans are kept apart.
TEST_F(FIRFixture, DesignsAskedForAgainAreCopiesOfTheKeptOnes) {
    CFIRLPDesignCache::forgetAll();
    CFIRLPPlan plan;
    ASSERT_TRUE(CAudioFilterFIRLPGen::plan(44100.0, kSteepLength, 10788.0, 1, plan));
    std::vector<double> kept(static_cast<size_t>(plan.tapCount));
    EXPECT_FALSE(CFIRLPDesignCache::find(plan, kept.data()));
    const std::vector<long double> h = windowedSinc(44100.0L, kSteepLength, 10788.0L);
    const std::vector<long double> ref = convolve(h, h);
    std::vector<double> first;
    // Round 0 designs and keeps; the later rounds meet the kept design. The lookup after each run
    // shows that the generator itself stored it under this plan.
    for (int round = 0; round < 3; ++round) {
        const std::vector<double> taps = generated(gen, kSteepLength, 10788.0, 1.0);
        ASSERT_EQ(taps.size(), 518u);
        for (int k = 0; k < 517; ++k) EXPECT_NEAR(taps[k], static_cast<double>(ref[k]), 1e-14) << round << " " << k;
        ASSERT_TRUE(CFIRLPDesignCache::find(plan, kept.data())) << round;
        EXPECT_TRUE(sameBits(kept, taps)) << round;
        if (round == 0) first = taps;
        EXPECT_TRUE(sameBits(first, taps)) << round;
    }
    // The same window without the power step, and another cut-off: their own designs.
    for (const auto& [freq, power] : {std::pair{10788.0, 0.0}, {12000.0, 1.0}, {10788.0, 0.0}}) {
        CFIRLPPlan other;
        ASSERT_TRUE(CAudioFilterFIRLPGen::plan(44100.0, kSteepLength, freq, static_cast<int32_t>(power), other));
        EXPECT_TRUE(sameBits(generated(gen, kSteepLength, freq, power), designed(other))) << freq << " " << power;
    }
    EXPECT_TRUE(sameBits(generated(gen, kSteepLength, 10788.0, 1.0), first));
}

// Plans beyond the cache's room, in taps or in entries, are designed afresh each time, rightly.
TEST_F(FIRFixture, PlansBeyondTheCachesRoomAreDesignedEachTime) {
    CFIRLPDesignCache::forgetAll();
    // 40 times the steep window: 2 x 5171 + 1 taps.
    CFIRLPPlan large;
    // The half-width is 40 * 129.28, about 5171.2, which makes 10343 taps, more than the cache
    // takes.
    ASSERT_TRUE(CAudioFilterFIRLPGen::plan(44100.0, 40 * kSteepLength, 10788.0, 0, large));
    ASSERT_GT(large.tapCount, CFIRLPDesignCache::kMaxTaps);
    const std::vector<long double> ref = windowedSinc(44100.0L, 40 * kSteepLength, 10788.0L);
    for (int round = 0; round < 2; ++round) {
        const std::vector<double> taps = generated(gen, 40 * kSteepLength, 10788.0, 0.0);
        ASSERT_EQ(taps.size(), ref.size());
        for (size_t k = 0; k < taps.size(); k += 97) EXPECT_NEAR(taps[k], static_cast<double>(ref[k]), 1e-14) << k;
        std::vector<double> kept(taps.size());
        EXPECT_FALSE(CFIRLPDesignCache::find(large, kept.data()));
    }
    // Every entry taken by another cut-off, then one more: designed, not kept, and right.
    for (int i = 0; i <= CFIRLPDesignCache::kEntries; ++i) {
        // Steps of 10 Hz make kEntries + 1 different plans. The oversized design took no entry, so
        // the first kEntries plans are kept and the last, at i == kEntries, finds no room.
        const double freq = 9000.0 + 10.0 * i;
        CFIRLPPlan plan;
        ASSERT_TRUE(CAudioFilterFIRLPGen::plan(44100.0, kSteepLength, freq, 0, plan));
        const std::vector<double> taps = generated(gen, kSteepLength, freq, 0.0);
        EXPECT_TRUE(sameBits(taps, designed(plan))) << i;
        std::vector<double> kept(taps.size());
        EXPECT_EQ(CFIRLPDesignCache::find(plan, kept.data()), i < CFIRLPDesignCache::kEntries) << i;
    }
    CFIRLPDesignCache::forgetAll();
}

// Threads that ask for the same and for different designs at once each get the design of their
// plan (instances are made on any thread of a host).
TEST(FIRLPDesignCache, ThreadsAskingAtOnceGetTheirPlansDesigns) {
    CFIRLPDesignCache::forgetAll();
    std::vector<CFIRLPPlan> plans;
    std::vector<std::vector<double>> expected;
    // i % 3 picks 44100, 88200 or 132300 Hz and i / 3 picks power 0 or 1: six plans. The threads
    // only read these vectors, which are complete before the first one starts.
    for (int i = 0; i < 6; ++i) {
        CFIRLPPlan plan;
        ASSERT_TRUE(CAudioFilterFIRLPGen::plan(44100.0 * (1 + i % 3), kSoftLength, 12000.0, i / 3, plan));
        plans.push_back(plan);
        expected.push_back(designed(plan));
    }
    // One counter per thread, so no two threads write the same element; they are read after the
    // joins.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The offset t starts the threads on different plans, and in 200 rounds each
                // thread goes through all six many times.
                const size_t i = static_cast<size_t>(round + t) % plans.size();
                std::vector<double> taps(static_cast<size_t>(plans[i].workCount));
                // Find, design and keep are separate calls, so two threads can both miss on one
                // plan and both keep it. Either way the taps must have the expected bits.
                if (!CFIRLPDesignCache::find(plans[i], taps.data())) {
                    CAudioFilterFIRLPGen::design(plans[i], taps.data());
                    CFIRLPDesignCache::keep(plans[i], taps.data());
                }
                taps.resize(static_cast<size_t>(plans[i].tapCount));
                if (!sameBits(taps, expected[i])) ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
    std::vector<double> kept(static_cast<size_t>(plans[0].tapCount));
    EXPECT_TRUE(CFIRLPDesignCache::find(plans[0], kept.data()));
    CFIRLPDesignCache::forgetAll();
}

TEST(FIRLPRealFFT, MatchesANaiveDFTAndInvertsExactly) {
    for (int n : {2, 4, 8, 16, 64, 1024}) {
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * i * i + 1.0) + 0.25 * (i % 3);
        std::vector<double> data = x;
        CAudioFilterFIRLPGen::realFFT(data.data(), n);
        for (int k = 0; k <= n / 2; ++k) {
            cplx sum = 0;
            // The cast gives both factors of the complex product the same precision. The long
            // double factor in front keeps k * i / n from being an integer division.
            for (int i = 0; i < n; ++i) sum += (long double)x[i] * std::polar(1.0L, -2 * kPiL * k * i / n);
            double re, im;
            // realFFT packs n / 2 + 1 bins into n values. Bins 0 and n / 2 of a real signal have
            // no imaginary part, so bin n / 2 sits at index 1, where that of bin 0 would be.
            if (k == 0) { re = data[0]; im = 0; }
            else if (k == n / 2) { re = data[1]; im = 0; }
            else { re = data[2 * k]; im = data[2 * k + 1]; }
            EXPECT_NEAR(re, static_cast<double>(sum.real()), 1e-11) << n << " " << k;
            EXPECT_NEAR(im, static_cast<double>(sum.imag()), 1e-11) << n << " " << k;
        }
        // The result is compared without any factor, so the inverse must include the scaling by
        // the length.
        CAudioFilterFIRLPGen::realInverseFFT(data.data(), n);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(data[i], x[i], 1e-14) << n << " " << i;
    }
}

}  // namespace
}  // namespace caudiofilterfirlpgentest
}  // namespace qel
