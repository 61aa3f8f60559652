// Tests of the meter, RMS, spectrum accumulator and window kernels against direct computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaMeter.h"
#include "ZeftaFilterTestUtil.h"

namespace qel {
namespace zeftametertest {
namespace {

using test::GuardedBuffer;
using test::kBlockSizes;
using test::noise;
using test::runKernel;
using test::StateBuffer;
using LD = long double;

// Plain values for one meter, copied into the kernel's state by Meter and read by MeterReference,
// so both sides run from the same settings.
struct MeterSetup {
    double initial;
    // The history counts segments and the segment counts samples. 5 and 64 make a window of 320
    // samples.
    int32_t history, segment;
    double integration, release, slow;
    // In the minimum meter a set mode divides the squared input by its slow average before it is
    // followed.
    bool mode;
};

// Owns the state and the history buffer that the kernels work on together. Both carry on from call
// to call, so a test feeds one Meter its blocks in signal order.
struct Meter {
    StateBuffer<ZEFTAMeterState> st;
    GuardedBuffer history;
    // The buffer gets one entry per segment of the window, the same number that is written to
    // historyLength below.
    explicit Meter(const MeterSetup& s, double fs = 48000.0) : history(s.history) {
        st->initialLevel = s.initial;
        st->historyLength = s.history;
        st->segmentLength = s.segment;
        st->integrationTime = s.integration;
        st->releaseTime = s.release;
        st->slowTime = s.slow;
        st->mode = s.mode ? 1 : 0;
        // Runs last because it works from the fields set above and the sample rate. The
        // coefficients it leaves in the state are what MeterReference reads.
        runKernel(ZEFTA_meteri, 0, fs, {history.data(), st.data()});
    }
};

// The meter computed directly: per-sample recursions in long double, and the result as the
// extreme of the last N segment extremes (the history starting at the initial level).
class MeterReference {
public:
    // Takes the smoothing coefficients from the meter's state, so it has to be built after the
    // Meter. The tests using it therefore check the recursions and the window, not how the
    // coefficients are derived from the times.
    MeterReference(const MeterSetup& s, const ZEFTAMeterState& coefs, bool minimum)
        : m_s(s), m_min(minimum), m(s.initial), mb(s.initial), f(s.initial), slow(s.initial),
          e(s.initial), result(s.initial), ic(coefs.integrationCoef), rc(coefs.releaseCoef),
          sc(coefs.slowCoef), m_segments(static_cast<size_t>(s.history), s.initial) {}

    // The order matters: the mean square moves first, the follower uses its new value and the
    // segment extreme uses the new follower. With ic = 0.5, rc = 0.25 and all levels at 0, an
    // input of 1 gives m = 0.5, f = 0.5, e = 1; a following 0 gives m = 0.25, f = 0.4375, e = 1.
    void peak(LD x) {
        const LD x2 = x * x;
        m += (x2 - m) * ic;
        // Rises to the mean square at once and falls towards it at the release rate.
        f = m > f ? m : f + (m - f) * rc;
        // The raw square takes part as well, so a single loud sample counts in full although the
        // mean square smooths it.
        e = std::max({f, x2, e});
        count();
    }
    // The mirror image of peak: the follower drops at once and climbs at the release rate, and the
    // extremes are minima.
    void minimum(LD x) {
        const LD x2 = x * x;
        LD o = x2;
        if (m_s.mode) {
            // Divides by the slow average as it stood before this sample, and only then updates
            // it. Swapping the two lines would let the sample weigh in its own reference.
            o = x2 / slow;
            slow += (x2 - slow) * sc;
        }
        m += (o - m) * ic;
        f = m < f ? m : f + (m - f) * rc;
        e = std::min({f, o, e});
        count();
    }
    // Follows the ratio of the two mean squares relative to its own slow average. Unlike in
    // minimum, the slow average is updated before the division, and the release coefficient plays
    // no part.
    void ratio(LD a, LD b) {
        m += (a * a - m) * ic;
        mb += (b * b - mb) * ic;
        // A second input with no energy yet counts as a ratio of 1, which avoids dividing by zero.
        const LD o = mb == 0 ? 1 : m / mb;
        slow += (o - slow) * sc;
        f = o / slow;
        e = std::min(f, e);
        count();
    }

    // A copy, so the reference does not depend on the lifetime of the setup it was built from.
    const MeterSetup m_s;
    const bool m_min;
    LD m, mb, f, slow, e, result, ic, rc, sc;
    // Lets a test make sure that its signal was long enough to replace the whole window.
    int32_t segmentsDone = 0;

private:
    // Runs once per sample, after the levels are updated. The result changes only when a segment
    // closes, so between closings e holds what the window does not show yet.
    void count() {
        // A segment of 64 closes on its 64th sample. A length of 0 closes on every sample, just as
        // 1 does.
        if (++m_inSegment < m_s.segment) return;
        m_inSegment = 0;
        // One entry in and one out keeps the window at its fixed length. An extreme therefore
        // leaves after exactly as many segments as the history is long.
        m_segments.push_back(e);
        m_segments.pop_front();
        result = m_min ? *std::min_element(m_segments.begin(), m_segments.end())
                       : *std::max_element(m_segments.begin(), m_segments.end());
        // The next segment starts from the follower rather than from zero, so a level that lasts
        // across the border counts in both segments.
        e = f;
        ++segmentsDone;
    }
    int32_t m_inSegment = 0;
    std::deque<LD> m_segments;
};

// Bursts of noise with quiet gaps, so the window extreme rises, holds and leaves.
std::vector<double> bursts(int32_t n, uint32_t seed) {
    std::vector<double> x = noise(n, seed);
    // The gain changes every 700 samples: full in stretches 0, 3, 6 and so on, and 0.05 to 0.25
    // between them. Stretch 1 gets 0.1 and stretch 2 gets 0.15. The count starts anew with each
    // call, so up to 700 samples are all at full level.
    for (int32_t i = 0; i < n; ++i) x[i] *= ((i / 700) % 3 == 0) ? 1.0 : 0.05 * (1 + (i / 700) % 5);
    return x;
}

// Three shapes of window are tried, among them the smallest, with one segment of one sample and no
// release time. The block sizes do not follow the segment lengths, so segments have to continue
// across calls.
TEST(ZeftaMeter, PeakMeterMatchesDirectComputationOverAllBlockSizes) {
    for (const MeterSetup& s : {MeterSetup{0.0, 5, 64, 0.01, 0.3, 1.0, false},
                                MeterSetup{0.0, 1, 1, 0.002, 0.0, 1.0, false},
                                MeterSetup{0.0, 12, 100, 0.05, 1.5, 1.0, false}}) {
        Meter meter(s);
        MeterReference ref(s, *meter.st.get(), false);
        int32_t total = 0;
        for (int32_t n : kBlockSizes) {
            const std::vector<double> x = bursts(n, 5 + n);
            GuardedBuffer in(n);
            for (int32_t i = 0; i < n; ++i) in[i] = x[i];
            // The same state and history go into every call, and the reference is fed the same
            // samples right after, so both stand at the same sample when compared.
            runKernel(ZEFTA_meter, n, 0.0, {meter.history.data(), meter.st.data(), in.data()});
            for (double v : x) ref.peak(v);
            total += n;
            ASSERT_NEAR(meter.st->meanSquare, static_cast<double>(ref.m), 1e-13) << total;
            ASSERT_NEAR(meter.st->follower, static_cast<double>(ref.f), 1e-13) << total;
            ASSERT_NEAR(meter.st->result, static_cast<double>(ref.result), 1e-13) << total;
            EXPECT_TRUE(meter.history.guardsIntact());
        }
        // Guards the test itself: for a history of 12, more than 36 segments must have closed, so
        // every entry has been replaced several times.
        EXPECT_GT(ref.segmentsDone, 3 * s.history);
    }
}

// The loud sample falls in the first of seven segments. With a history of 4 its entry is the
// newest after segment 0 and the oldest after segment 3, and it is dropped when segment 4 closes.
// From then on the decaying mean square sets the result.
TEST(ZeftaMeter, LoudSampleHoldsForHistoryThenRescans) {
    const MeterSetup s{0.0, 4, 10, 0.001, 0.0, 1.0, false};
    Meter meter(s);
    MeterReference ref(s, *meter.st.get(), false);
    std::vector<double> x(10, 0.0);
    x[0] = 1.0;
    for (int seg = 0; seg < 7; ++seg) {
        runKernel(ZEFTA_meter, 10, 0.0, {meter.history.data(), meter.st.data(), x.data()});
        for (double v : x) ref.peak(v);
        if (seg < 4) {
            // Exact, because the square of 1.0 is 1.0 and taking a maximum does not round.
            EXPECT_EQ(meter.st->result, 1.0) << seg;
        } else {
            EXPECT_LT(meter.st->result, 1.0) << seg;
        }
        EXPECT_NEAR(meter.st->result, static_cast<double>(ref.result), 1e-15) << seg;
        // A release time of 0: the follower is the mean square.
        EXPECT_EQ(meter.st->follower, meter.st->meanSquare);
        // From the second round on the input is silence.
        std::fill(x.begin(), x.end(), 0.0);
    }
    // Decaying entries: the oldest is always the largest, so each rescan holds for 0 segments.
    EXPECT_EQ(meter.st->hold, 0);
}

TEST(ZeftaMeter, MinimumAndRatioMetersMatchDirectComputation) {
    for (bool mode : {false, true}) {
        const MeterSetup s{1.0, 6, 50, 0.005, 0.1, 0.5, mode};
        // Two meters with the same setup, one for each kernel form. A shared one would take in
        // every sample twice.
        Meter meter(s), sub(s);
        MeterReference ref(s, *meter.st.get(), true);
        double pair[2] = {};
        for (int32_t n : kBlockSizes) {
            std::vector<double> x = bursts(n, 900 + n);
            // Lifts the input to at least 0.2, so its squares are at least 0.04 and neither the
            // minimum nor the slow average it is divided by gets near zero.
            for (double& v : x) v = 0.2 + 0.5 * std::fabs(v);
            runKernel(ZEFTA_meterc, n, 0.0, {meter.history.data(), meter.st.data(), x.data()});
            // The 2.0 is a scale on the pair: both values are roots of levels multiplied by 2.
            runKernel(ZEFTA_metersubc, n, 2.0, {sub.history.data(), sub.st.data(), pair, x.data()});
            for (double v : x) ref.minimum(v);
            ASSERT_NEAR(meter.st->follower, static_cast<double>(ref.f), 1e-12) << n;
            ASSERT_NEAR(meter.st->result, static_cast<double>(ref.result), 1e-12) << n;
            if (n > 0) {
                EXPECT_NEAR(pair[0], 2.0 * std::sqrt(static_cast<double>(ref.f)), 1e-12);
                // Takes in the unfinished segment too. result alone would miss a new minimum until
                // the segment of 50 samples closes.
                EXPECT_NEAR(pair[1], 2.0 * std::sqrt(static_cast<double>(std::min(ref.e, ref.result))), 1e-12);
            }
        }
    }
}

TEST(ZeftaMeter, TwoInputRatioMeter) {
    const MeterSetup s{1.0, 3, 40, 0.005, 0.1, 0.2, true};
    Meter meter(s);
    MeterReference ref(s, *meter.st.get(), true);
    double pair[2] = {};
    for (int32_t n : kBlockSizes) {
        // Different generators and seeds keep the two inputs apart, since equal inputs would leave
        // the ratio at 1 and test little.
        const std::vector<double> a = bursts(n, n), b = noise(n, 77 + n);
        // The scalar is 0.0 here, yet the expected values are plain roots: this form takes no
        // scale from it.
        runKernel(ZEFTA_metersubd, n, 0.0,
                  {meter.history.data(), meter.st.data(), pair, const_cast<double*>(a.data()), const_cast<double*>(b.data())});
        for (int32_t i = 0; i < n; ++i) ref.ratio(a[i], b[i]);
        if (n == 0) continue;
        ASSERT_NEAR(pair[0], std::sqrt(static_cast<double>(ref.f)), 1e-11) << n;
        ASSERT_NEAR(pair[1], std::sqrt(static_cast<double>(std::min(ref.e, ref.result))), 1e-11) << n;
    }
    // Mode clear and silent inputs: both values are 1.
    Meter quiet(MeterSetup{0.0, 3, 40, 0.005, 0.1, 0.2, false});
    // With an initial level of 0 and silent inputs both mean squares stay at 0, the case in which
    // the ratio is defined as 1.
    std::vector<double> zeros(100, 0.0);
    runKernel(ZEFTA_metersubd, 100, 0.0, {quiet.history.data(), quiet.st.data(), pair, zeros.data(), zeros.data()});
    EXPECT_EQ(pair[0], 1.0);
    EXPECT_EQ(pair[1], 1.0);
}

TEST(ZeftaMeter, PeakSubFormScalesSquareRoots) {
    const MeterSetup s{0.0, 4, 32, 0.01, 0.2, 1.0, false};
    Meter meter(s);
    MeterReference ref(s, *meter.st.get(), false);
    const std::vector<double> x = bursts(1000, 4);
    double pair[2] = {};
    // 1000 samples are 31 segments of 32 and 8 samples more, so the second value has to include a
    // segment that is still open.
    runKernel(ZEFTA_metersub, 1000, 0.5, {meter.history.data(), meter.st.data(), pair, const_cast<double*>(x.data())});
    for (double v : x) ref.peak(v);
    EXPECT_NEAR(pair[0], 0.5 * std::sqrt(static_cast<double>(ref.f)), 1e-13);
    EXPECT_NEAR(pair[1], 0.5 * std::sqrt(static_cast<double>(std::max(ref.e, ref.result))), 1e-13);
}

// A segment length of 0 has no path in the meter; it must not spin forever.
TEST(ZeftaMeter, ZeroSegmentLengthRunsAsOne) {
    Meter meter(MeterSetup{0.0, 2, 0, 0.01, 0.1, 1.0, false});
    std::vector<double> x(10, 0.5);
    runKernel(ZEFTA_meter, 10, 0.0, {meter.history.data(), meter.st.data(), x.data()});
    // The initial level is 0 and the result moves only when a segment closes, so a positive value
    // shows that at least one closed within the 10 samples.
    EXPECT_GT(meter.st->result, 0.0);
}

// A NaN or an infinity that reaches a meter's levels (peak, minimum with its ratio form, ratio
// of two inputs, both of its modes) puts them and the history back at the initial level by the
// end of the call; the next block meters as before, every level finite.
TEST(ZeftaMeter, NonFiniteLevelsStartAgainFromTheInitialLevel) {
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    const ZEFTAKernelFn kernels[] = {ZEFTA_meter, ZEFTA_meterc, ZEFTA_meterd};
    for (ZEFTAKernelFn kernel : kernels) {
        for (bool mode : {false, true}) {
            for (double special : specials) {
                SCOPED_TRACE(testing::Message() << (kernel == ZEFTA_meter ? "peak" : kernel == ZEFTA_meterc ? "minimum" : "ratio")
                                                << " mode " << mode << " " << special);
                // The initial level is small but not zero, so a return to it can be told from
                // memory that was merely cleared.
                Meter m({1e-10, 6, 16, 0.01, 0.2, 0.5, mode});
                std::vector<double> a = noise(200, 3, 0.5), b = noise(200, 4, 0.5);
                // Sample 77 lies inside the fifth segment of 16, and 122 ordinary samples follow
                // it. The levels are still expected at the initial value afterwards, so the
                // restart has to come after those samples.
                a[77] = special;
                // Both inputs are passed to each kernel, so one call serves the forms with one
                // input and the form with two.
                runKernel(kernel, 200, 0.0, {m.history.data(), m.st.data(), a.data(), b.data()});
                // A reference, so the checks after the second call see the levels that call leaves
                // behind.
                const ZEFTAMeterState& st = *m.st.get();
                // The comparison is exact because the levels are put back, not computed anew.
                for (double level : {st.meanSquare, st.meanSquareB, st.follower, st.slowAverage, st.result,
                                     st.segmentExtreme, st.windowExtreme}) {
                    EXPECT_EQ(level, 1e-10);
                }
                for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(m.history[i], 1e-10) << i;
                EXPECT_TRUE(m.history.guardsIntact());
                // 300 samples close 18 segments of 16, enough to replace the whole history of 6.
                const std::vector<double> next = noise(300, 5, 0.5);
                runKernel(kernel, 300, 0.0, {m.history.data(), m.st.data(), const_cast<double*>(next.data()),
                                             const_cast<double*>(next.data())});
                EXPECT_TRUE(std::isfinite(st.result) && std::isfinite(st.follower) && std::isfinite(st.meanSquare));
                // Only the peak meter has to climb away from the tiny initial level; the other two
                // follow minima, which may stay there.
                if (kernel == ZEFTA_meter) {
                    EXPECT_GT(st.result, 1e-3);
                }
            }
        }
    }
}

TEST(ZeftaRms, DetectorsMatchDirectComputation) {
    // One state per kernel, because each call moves its state on. The settings are equal, so one
    // reference coefficient serves both.
    StateBuffer<ZEFTARmsState> a, b;
    a->frequency = b->frequency = 20.0;
    runKernel(ZEFTA_rmsi, 0, 44100.0, {a.data()});
    runKernel(ZEFTA_rmsi, 0, 44100.0, {b.data()});
    const LD w = 2 * std::numbers::pi_v<LD> * 20 / 44100;
    // The coefficient at which a one-pole smoother passes half the power at w. It solves p * p - 2
    // * (2 - cos w) * p + 1 = 0 for the pole p and takes 1 - p; for 20 Hz at 44100 Hz that is
    // about 0.0028455.
    const LD c = (std::cos(w) - 1) + std::sqrt((2 - std::cos(w)) * (2 - std::cos(w)) - 1);
    // Compares the quotient with 1, which makes the tolerance relative. The coefficient is so
    // small that the same absolute tolerance would let much larger errors pass.
    EXPECT_NEAR(a->coef / static_cast<double>(c), 1.0, 1e-8);
    LD m1 = 0, m2 = 0;
    for (int32_t n : kBlockSizes) {
        const std::vector<double> x = noise(n, n + 1);
        GuardedBuffer in(n), o1(n), o2(n);
        for (int32_t i = 0; i < n; ++i) in[i] = x[i];
        runKernel(ZEFTA_rms, n, 0.0, {o1.data(), a.data(), in.data()});
        runKernel(ZEFTA_rms2, n, 0.0, {o2.data(), b.data(), in.data()});
        const LD k = a->coef;
        for (int32_t i = 0; i < n; ++i) {
            m1 += (static_cast<LD>(x[i]) * x[i] - m1) * k;
            // The second smoother runs on the first one's new value, before any root is taken, so
            // the order of these two lines matters.
            m2 += (m1 - m2) * k;
            // The small constant is added after the root. It keeps the output above zero in
            // silence.
            ASSERT_NEAR(o1[i], static_cast<double>(std::sqrt(m1) + 1e-15L), 1e-13);
            ASSERT_NEAR(o2[i], static_cast<double>(std::sqrt(m2) + 1e-15L), 1e-13);
        }
        EXPECT_TRUE(o1.guardsIntact());
        EXPECT_TRUE(o2.guardsIntact());
    }
    // After the reset, silence has to give exactly that constant, which shows that nothing of the
    // earlier signal is left.
    runKernel(ZEFTA_rmsc, 0, 0.0, {a.data()});
    std::vector<double> zeros(8, 0.0), out(8);
    runKernel(ZEFTA_rms, 8, 0.0, {out.data(), a.data(), zeros.data()});
    for (double v : out) EXPECT_EQ(v, 1e-15);
}

// Lane signals of the paired detectors: each reaches a different part of the recursion.
enum class Signal { Noise, Steps, Silence, Large, Tiny, Overflow };

std::vector<double> signalOf(Signal kind, int32_t n, uint32_t seed) {
    std::vector<double> x = noise(n, seed);
    for (int32_t i = 0; i < n; ++i) {
        switch (kind) {
            case Signal::Noise: break;
            // Repeats every 150 samples: 50 at 0, 50 at 0.8 and 50 at -0.3.
            case Signal::Steps: x[i] = (i / 50) % 3 == 0 ? 0.0 : ((i / 50) % 3 == 1 ? 0.8 : -0.3); break;
            case Signal::Silence: x[i] = 0.0; break;
            case Signal::Large: x[i] *= 1e150; break;                    // squares near 1e300
            case Signal::Tiny: x[i] *= 1e-160; break;                    // squares denormal or 0
            // The square of 1e200 overflows to infinity and the mean square with it. At the next
            // sample the difference is minus infinity, and adding that to infinity gives NaN,
            // which then stays.
            case Signal::Overflow: x[i] = i == n / 2 ? 1e200 : x[i]; break;  // inf, then NaN
        }
    }
    return x;
}

// The same detector in two forms: single takes {out, state, in}, paired takes those three operands
// for lane 0 and then for lane 1.
struct RmsPair {
    ZEFTAKernelFn single, paired;
};
const RmsPair kRmsPairs[] = {{ZEFTA_rms, ZEFTA_rmsx2}, {ZEFTA_rms2, ZEFTA_rms2x2}};

// Two detectors of different cutoffs, once for the single kernel and once for the paired one.
struct RmsLanes {
    StateBuffer<ZEFTARmsState> single[2], paired[2];
    RmsLanes() {
        // The lanes differ in both cutoff and sample rate, so a paired kernel that mixed up their
        // coefficients would be noticed.
        const double freq[2] = {8000.0, 100.0}, rate[2] = {48000.0, 44100.0};
        for (int32_t k = 0; k < 2; ++k) {
            single[k]->frequency = paired[k]->frequency = freq[k];
            runKernel(ZEFTA_rmsi, 0, rate[k], {single[k].data()});
            runKernel(ZEFTA_rmsi, 0, rate[k], {paired[k].data()});
        }
    }
    bool statesEqual(int32_t k) {
        // Compares bytes rather than values, since a NaN is unequal to itself under == and the
        // overflow signal leaves one in the state.
        return std::memcmp(single[k].get(), paired[k].get(), sizeof(ZEFTARmsState)) == 0;
    }
};

TEST(ZeftaRms, PairedDetectorsEqualTwoSingleCallsBitForBit) {
    // Each kind of signal appears once in lane 0 and once in lane 1, next to a different kind.
    const Signal rows[][2] = {{Signal::Noise, Signal::Steps},  {Signal::Silence, Signal::Large},
                              {Signal::Tiny, Signal::Noise},   {Signal::Overflow, Signal::Silence},
                              {Signal::Steps, Signal::Tiny},   {Signal::Large, Signal::Overflow}};
    // The lengths add up to 1065, the length of the signals. The overflow at sample 532 falls in
    // the block of 33, which covers 520 to 552, so the last block starts from a state that already
    // holds NaN.
    const int32_t lengths[] = {1, 7, 512, 0, 33, 512};  // one run, the states carried on
    // The roots in every vector width the processor has, the recursions with fused
    // multiply-adds where it has them and without.
    const std::pair<int32_t, bool> forms[] = {{512, false}, {256, false}, {128, false},
                                              {512, true},  {256, true},  {128, true}};
    for (const auto& [width, hideFma] : forms) {
        SCOPED_TRACE(testing::Message() << "roots in " << width << " bits" << (hideFma ? ", FMA hidden" : ""));
        // Both switches are set before any kernel runs, so the single and the paired calls work in
        // the same form.
        gZeftaCpuHideFmaForTests = hideFma;
        zeftaRmsRootsWidthForTests(width);
        for (const RmsPair& kernels : kRmsPairs) {
            for (const auto& row : rows) {
                // Fresh states for every row, so a NaN from one pair of signals does not reach the
                // next.
                RmsLanes lanes;
                const std::vector<double> x0 = signalOf(row[0], 1065, 11), x1 = signalOf(row[1], 1065, 12);
                int32_t at = 0;
                for (int32_t n : lengths) {
                    // The buffers have exactly the block's length, so a vector loop that writes
                    // past an odd remainder meets the guards.
                    GuardedBuffer s0(n), s1(n), p0(n), p1(n);
                    double* in0 = const_cast<double*>(x0.data() + at);
                    double* in1 = const_cast<double*>(x1.data() + at);
                    runKernel(kernels.single, n, 0.0, {s0.data(), lanes.single[0].data(), in0});
                    runKernel(kernels.single, n, 0.0, {s1.data(), lanes.single[1].data(), in1});
                    runKernel(kernels.paired, n, 0.0,
                              {p0.data(), lanes.paired[0].data(), in0, p1.data(), lanes.paired[1].data(), in1});
                    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
                    EXPECT_EQ(std::memcmp(s0.data(), p0.data(), bytes), 0) << n;
                    EXPECT_EQ(std::memcmp(s1.data(), p1.data(), bytes), 0) << n;
                    EXPECT_TRUE(lanes.statesEqual(0) && lanes.statesEqual(1)) << n;
                    EXPECT_TRUE(p0.guardsIntact() && p1.guardsIntact());
                    at += n;
                }
            }
        }
    }
    // The settings outlast the test, so they are put back for whatever runs next. The checks above
    // are EXPECTs, which carry on after a failure, so these lines are still reached.
    zeftaRmsRootsWidthForTests(0);
    gZeftaCpuHideFmaForTests = false;
}

// Lanes that share memory see each other's results, as the two calls one after the other do.
// Operands as offsets (in doubles) into one pool of four 80-sample buffers, and state numbers.
TEST(ZeftaRms, PairedDetectorsOnSharedMemoryEqualTwoSingleCalls) {
    struct Case {
        // Offsets of the operands in the pool; st0 and st1 say which state each lane uses, and may
        // be equal.
        int32_t out0, in0, out1, in1, st0, st1;
    };
    const Case cases[] = {
        {0, 0, 80, 80, 0, 1},     // in place per lane: side by side
        {0, 80, 160, 0, 0, 1},    // lane 1 reads lane 0's output
        {0, 80, 160, 240, 0, 0},  // one state for both lanes
        {0, 80, 81, 160, 0, 1},   // lane 1 writes lane 0's input one sample ahead
        {0, 80, 160, 1, 0, 1},    // lane 1 reads lane 0's output one sample behind
    };
    constexpr int32_t n = 64;
    for (const RmsPair& kernels : kRmsPairs) {
        for (const Case& c : cases) {
            // Both pools start with the same content, so any later difference comes from the
            // kernels.
            std::vector<double> single = noise(320, 9), paired = single;
            RmsLanes lanes;
            auto op = [](std::vector<double>& pool, int32_t at) { return pool.data() + at; };
            // Lane 0 runs over its whole block before lane 1 starts. This order defines the
            // expected result, also where lane 1 reads or overwrites lane 0's memory.
            runKernel(kernels.single, n, 0.0,
                      {op(single, c.out0), lanes.single[c.st0].data(), op(single, c.in0)});
            runKernel(kernels.single, n, 0.0,
                      {op(single, c.out1), lanes.single[c.st1].data(), op(single, c.in1)});
            runKernel(kernels.paired, n, 0.0,
                      {op(paired, c.out0), lanes.paired[c.st0].data(), op(paired, c.in0),
                       op(paired, c.out1), lanes.paired[c.st1].data(), op(paired, c.in1)});
            // Compares the whole pool, including the 16 samples left between neighbouring blocks
            // of 64, so a stray write shows up as well.
            EXPECT_EQ(std::memcmp(single.data(), paired.data(), single.size() * sizeof(double)), 0)
                << c.out1 << " " << c.in1 << " " << c.st1;
            EXPECT_TRUE(lanes.statesEqual(0) && lanes.statesEqual(1)) << c.out1 << " " << c.in1;
        }
    }
}

TEST(ZeftaSpectrum, AccumulatorsMatchDirectComputation) {
    struct Kind {
        ZEFTAKernelFn fn;
        double a;
        int op;  // 0 avg, 1 add, 2 max, 3 peak with release
    };
    // The release form is also run at both ends of its factor: 0 holds the old peak like a plain
    // maximum, and 1 takes over the new value at once.
    for (const Kind& kind : {Kind{ZEFTA_specavg, 0.3, 0}, Kind{ZEFTA_specadd, 0.0, 1},
                             Kind{ZEFTA_specmax, 0.0, 2}, Kind{ZEFTA_specrtmax, 0.2, 3},
                             Kind{ZEFTA_specrtmax, 0.0, 3}, Kind{ZEFTA_specrtmax, 1.0, 3}}) {
        for (int32_t bins : {2, 3, 17, 65, 4097}) {
            // A spectrum of 3 bins takes 4 numbers: the two end bins are real and share the first
            // two places, and each bin between them has a real and an imaginary part.
            const int32_t points = 2 * (bins - 1);
            const std::vector<double> spectrum = noise(points, bins), acc0 = noise(bins, 3 * bins, 0.5);
            GuardedBuffer acc(bins), packed(points);
            // Squared, so the accumulator starts from non-negative values, as powers are.
            for (int32_t k = 0; k < bins; ++k) acc[k] = acc0[k] * acc0[k];
            for (int32_t k = 0; k < points; ++k) packed[k] = spectrum[k];
            runKernel(kind.fn, bins, kind.a, {acc.data(), packed.data()});
            for (int32_t k = 0; k < bins; ++k) {
                LD p;
                // Place 0 holds the first bin and place 1 the last. With 2 bins these are the
                // whole spectrum.
                if (k == 0) p = static_cast<LD>(spectrum[0]) * spectrum[0];
                else if (k == bins - 1) p = static_cast<LD>(spectrum[1]) * spectrum[1];
                else p = static_cast<LD>(spectrum[2 * k]) * spectrum[2 * k] + static_cast<LD>(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
                const LD old = static_cast<LD>(acc0[k]) * acc0[k];
                LD ref = 0;
                switch (kind.op) {
                    case 0: ref = old + (p - old) * kind.a; break;
                    case 1: ref = old + p; break;
                    case 2: ref = std::max(old, p); break;
                    // A louder bin is taken at once, a quieter one is approached by the factor:
                    // from 0.5 towards 0.1 with 0.2 gives 0.42.
                    default: ref = p > old ? p : old + (p - old) * kind.a; break;
                }
                ASSERT_NEAR(acc[k], static_cast<double>(ref), 1e-15) << "bins " << bins << " k " << k;
            }
            EXPECT_TRUE(acc.guardsIntact());
            EXPECT_TRUE(packed.guardsIntact());
        }
    }
}

TEST(ZeftaWindow, HannWeightsMatchCosineFormula) {
    for (int32_t len : {1, 2, 16, 1000, 4096}) {
        const double amp = 1.7;
        StateBuffer<ZEFTAWindowState> st;
        // The amplitude is given here alone; the calls below pass 0.0, so the state has to carry
        // it.
        runKernel(ZEFTA_windowi, len, amp, {st.data()});
        std::vector<double> out;
        // The frame in uneven blocks, one sample past the length.
        int32_t pos = 0, b = 0;
        // An input of ones makes the output equal to the weights themselves.
        std::vector<double> ones(len + 1, 1.0);
        out.resize(len + 1);
        while (pos < len + 1) {
            const int32_t n = std::min(kBlockSizes[b++ % kBlockSizes.size()], len + 1 - pos);
            GuardedBuffer o(n);
            runKernel(ZEFTA_window, n, 0.0, {o.data(), st.data(), ones.data() + pos});
            EXPECT_TRUE(o.guardsIntact());
            std::copy_n(o.data(), n, out.data() + pos);
            pos += n;
        }
        for (int32_t k = 0; k <= len; ++k) {
            // The squared sine is the Hann curve (1 - cos(2 pi k / len)) / 2. For a length of 16
            // the weight at k = 4 is 0.5, so 0.85 after the amplitude. The extra sample at k = len
            // is back at zero.
            const LD s = std::sin(std::numbers::pi_v<LD> * k / len);
            // The sweep's rounding grows along the frame: 1e-10 over 4096 samples.
            ASSERT_NEAR(out[k], static_cast<double>(amp * s * s), 1e-10) << "len " << len << " k " << k;
        }
        EXPECT_EQ(out[0], 0.0);
        // Only an even length has a sample exactly at the peak.
        if (len % 2 == 0) {
            EXPECT_NEAR(out[len / 2], amp, 1e-12);
        }
    }
}

}  // namespace
}  // namespace zeftametertest
}  // namespace qel
