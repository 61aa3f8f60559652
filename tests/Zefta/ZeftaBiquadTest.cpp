// Tests of the biquad and one-pole kernels against long-double direct-form references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "Zefta/ZeftaBiquad.h"
#include "ZeftaFilterTestUtil.h"

namespace qel {
namespace zeftabiquadtest {
namespace {

using test::GuardedBuffer;
using test::kBlockSizes;
using test::noise;
using test::runKernel;
using test::StateBuffer;
using LD = long double;

// b0 b1 b2 a1 a2 of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Coefs {
    // a1 and a2 have the signs of the denominator, so a recursion subtracts them. The kernel's
    // state holds a1 negated in current[3], as the queue test checks.
    double c[5];
};

// A resonator with poles at radius r, angle theta and the given numerator.
Coefs resonator(double r, double theta, double b0, double b1, double b2) {
    // A pole pair at r e^(+-j theta) multiplies out to 1 - 2 r cos(theta) z^-1 + r^2 z^-2. For r =
    // 0.95 and theta = 0.3 that is a1 = -1.815 and a2 = 0.9025. r must stay below 1 or the filter
    // does not decay.
    return {{b0, b1, b2, -2.0 * r * std::cos(theta), r * r}};
}

// Direct form I in long double: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
class DirectForm {
public:
    explicit DirectForm(const Coefs& c) {
        for (int i = 0; i < 5; ++i) m_c[i] = c.c[i];
    }
    // Advances the filter by one sample, so it must be called once per input in order. The history
    // starts at zero, like a freshly initialised kernel state.
    LD step(LD x) {
        const LD y = m_c[0] * x + m_c[1] * m_x1 + m_c[2] * m_x2 - m_c[3] * m_y1 - m_c[4] * m_y2;
        // The older sample is moved on before the newer one is overwritten. Swapped, x2 would
        // equal x1.
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    LD m_c[5];
    LD m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// The process kernels (one channel, paired) and the numerator each one implies from b0 (and b1
// for the notch).
struct FormCase {
    const char* name;
    ZEFTAKernelFn fn;
    ZEFTAKernelFn paired;
    // Turns the full coefficient set into the one the form really applies, so the same set can be
    // given to kernel and reference. For lp, b0 = 0.21 means the numerator 0.21, 0.42, 0.21,
    // whatever b1 and b2 hold.
    Coefs (*numerator)(Coefs);
};

// The order matters: the long-run test picks its rows by index, 0 for common up to 4 for notch.
const FormCase kForms[] = {
    {"common", ZEFTA_fltbiqcommon, ZEFTA_fltbiqcommonx2, [](Coefs c) { return c; }},
    {"lp", ZEFTA_fltbiqlp, ZEFTA_fltbiqlpx2,
     [](Coefs c) { return Coefs{{c.c[0], 2 * c.c[0], c.c[0], c.c[3], c.c[4]}}; }},
    {"hp", ZEFTA_fltbiqhp, ZEFTA_fltbiqhpx2,
     [](Coefs c) { return Coefs{{c.c[0], -2 * c.c[0], c.c[0], c.c[3], c.c[4]}}; }},
    {"bp", ZEFTA_fltbiqbp, ZEFTA_fltbiqbpx2, [](Coefs c) { return Coefs{{c.c[0], 0.0, -c.c[0], c.c[3], c.c[4]}}; }},
    {"notch", ZEFTA_fltbiqnotch, ZEFTA_fltbiqnotchx2,
     [](Coefs c) { return Coefs{{c.c[0], c.c[1], c.c[0], c.c[3], c.c[4]}}; }},
};

// For this kernel the length is the number of coefficients and the parameter the sample rate, from
// which the glide length follows.
void biquadInit(StateBuffer<ZEFTABiquadState>& st, Coefs c, double fs = 44100.0) {
    runKernel(ZEFTA_fltbiqi, 5, fs, {st.data(), c.c});
}
// The glide keeps the length set at init: the low-rate test updates through here with 44100 and
// still expects the change to finish within 32 samples.
void biquadUpdate(StateBuffer<ZEFTABiquadState>& st, Coefs c) {
    runKernel(ZEFTA_fltbiqu, 5, 44100.0, {st.data(), c.c});
}

TEST(ZeftaBiquad, EveryFormMatchesDirectFormOverAllBlockSizes) {
    // The numerator fits none of the special forms, so a form that wrongly used b1 or b2 would
    // miss its reference.
    const Coefs c = resonator(0.95, 0.3, 0.21, -0.37, 0.12);
    for (const FormCase& form : kForms) {
        const Coefs ref = form.numerator(c);
        for (int32_t n : kBlockSizes) {
            SCOPED_TRACE(testing::Message() << form.name << " n=" << n);
            // A fresh state for each size makes the block's first samples depend on the zero
            // history alone, as in the new DirectForm below.
            StateBuffer<ZEFTABiquadState> st;
            biquadInit(st, c);
            const std::vector<double> x = noise(n, 7 + n);
            GuardedBuffer in(n), out(n);
            for (int32_t i = 0; i < n; ++i) in[i] = x[i];
            runKernel(form.fn, n, 0.0, {out.data(), st.data(), in.data()});
            DirectForm df(ref);
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_NEAR(out[i], static_cast<double>(df.step(x[i])), 1e-12) << "i=" << i;
            }
            EXPECT_TRUE(in.guardsIntact());
            EXPECT_TRUE(out.guardsIntact());
        }
    }
}

TEST(ZeftaBiquad, StateCarriesOverBlocksAndRunsInPlace) {
    const Coefs c = resonator(0.99, 0.05, 0.01, 0.02, 0.01);
    const int32_t total = 4095;
    const std::vector<double> x = noise(total, 3);
    StateBuffer<ZEFTABiquadState> st;
    biquadInit(st, c);
    std::vector<double> buf = x;  // processed in place, block by block
    int32_t pos = 0, k = 0;
    while (pos < total) {
        // Cycles through the sizes and cuts the last block to what is left, so pos ends exactly at
        // total.
        const int32_t n = std::min(kBlockSizes[k++ % kBlockSizes.size()], total - pos);
        runKernel(ZEFTA_fltbiqcommon, n, 0.0, {buf.data() + pos, st.data(), buf.data() + pos});
        pos += n;
    }
    DirectForm df(c);
    // The reference runs over the whole signal in one go, so a state lost or altered at a block
    // boundary shows from that sample on.
    for (int32_t i = 0; i < total; ++i) ASSERT_NEAR(buf[i], static_cast<double>(df.step(x[i])), 1e-11);
}

// Cookbook designs (b0 b1 b2 a1 a2, normalised to a0 = 1) for the kernel form that fits each.
enum class Design { LowPass, HighPass, BandPass, Notch, Peaking };

Coefs cookbook(Design design, double freq, double q, double fs, double gainDb = 0.0) {
    const double w = 2.0 * std::numbers::pi * freq / fs;
    // The gain is split between numerator and denominator: at the centre frequency the peaking
    // filter has (alpha a) / (alpha / a) = a^2. For +12 dB, a = 10^0.3 = 1.995 and a^2 = 3.98.
    const double cs = std::cos(w), alpha = std::sin(w) / (2.0 * q), a = std::pow(10.0, gainDb / 40.0);
    // These denominator terms hold for four of the designs. Peaking replaces them with its own.
    double b[3], a0 = 1.0 + alpha, a2 = 1.0 - alpha;
    switch (design) {
        // The numerator sums to 2 (1 - cos w), as does the denominator at z = 1, so the gain at DC
        // is 1.
        case Design::LowPass: b[0] = b[2] = (1.0 - cs) / 2.0, b[1] = 1.0 - cs; break;
        case Design::HighPass: b[0] = b[2] = (1.0 + cs) / 2.0, b[1] = -(1.0 + cs); break;
        case Design::BandPass: b[0] = alpha, b[1] = 0.0, b[2] = -alpha; break;
        case Design::Notch: b[0] = b[2] = 1.0, b[1] = -2.0 * cs; break;
        case Design::Peaking:
            b[0] = 1.0 + alpha * a, b[1] = -2.0 * cs, b[2] = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a, a2 = 1.0 - alpha / a;
            break;
    }
    // The kernels have no a0, so all five are divided by it here. a1 is -2 cos(w) before the
    // division in each design.
    return {{b[0] / a0, b[1] / a0, b[2] / a0, -2.0 * cs / a0, a2 / a0}};
}

// Long runs of filters with poles close to the unit circle (low corners at high rates, high Q),
// where the recursion amplifies rounding most and the steady loop's look-ahead coefficients
// lose precision: every form of the steady loop (one channel; two channels side by side in the
// widest form the processor has and in the SSE2 one), over blocks of even and odd lengths,
// stays within a small error of the long-double recursion on the same coefficients, relative to
// the output's peak, for up to a million samples (the state must not drift): -160 dB, or -140 dB
// for the resonant low-pass at 768 kHz, whose output is small next to its state.
TEST(ZeftaBiquad, LongRunsNearTheUnitCircleFollowLongDoubleRecursion) {
    struct Case {
        const char* name;
        // Must fit the design: the special forms rebuild the numerator from b0 (and b1 for the
        // notch), while a peaking numerator has no such shape and needs form 0.
        int form;  // index into kForms
        Coefs c;
        int32_t samples;
        // An amplitude ratio to the peak: 20 log10(1e-8) = -160 dB. A row can widen it with a
        // fifth value.
        double limit = 1e-8;
    };
    const Case cases[] = {
        {"peaking 20 Hz Q 10 +6 dB at 192 kHz", 0, cookbook(Design::Peaking, 20, 10, 192000, 6), 100000},
        {"peaking 10 Hz Q 20 +12 dB at 192 kHz", 0, cookbook(Design::Peaking, 10, 20, 192000, 12), 100000},
        {"peaking 20 Hz Q 10 +12 dB at 768 kHz", 0, cookbook(Design::Peaking, 20, 10, 768000, 12), 1000000},
        {"peaking 20 Hz Q 20 -12 dB at 768 kHz", 0, cookbook(Design::Peaking, 20, 20, 768000, -12), 1000000},
        {"peaking 1 kHz Q 0.5 -9 dB at 48 kHz", 0, cookbook(Design::Peaking, 1000, 0.5, 48000, -9), 100000},
        {"low-pass 10 Hz at 48 kHz", 1, cookbook(Design::LowPass, 10, 0.7071, 48000), 100000},
        {"low-pass 5 Hz at 192 kHz", 1, cookbook(Design::LowPass, 5, 0.7071, 192000), 100000},
        {"low-pass 20 Hz Q 10 at 768 kHz", 1, cookbook(Design::LowPass, 20, 10, 768000), 1000000, 1e-7},
        {"low-pass 20 kHz Q 2 at 44.1 kHz", 1, cookbook(Design::LowPass, 20000, 2, 44100), 100000},
        {"high-pass 20 Hz at 192 kHz", 2, cookbook(Design::HighPass, 20, 0.7071, 192000), 100000},
        {"high-pass 10 Hz at 768 kHz", 2, cookbook(Design::HighPass, 10, 0.7071, 768000), 1000000},
        {"band-pass 5 kHz Q 50 at 44.1 kHz", 3, cookbook(Design::BandPass, 5000, 50, 44100), 100000},
        {"notch 50 Hz Q 30 at 96 kHz", 4, cookbook(Design::Notch, 50, 30, 96000), 100000},
    };
    enum class Run { OneChannel, Paired, PairedSse2 };
    for (const Case& k : cases) {
        const int32_t total = k.samples;
        // The lanes get different noise, so output that ended up in the wrong lane would fail.
        const std::vector<double> x[2] = {noise(total, 31), noise(total, 32)};
        std::vector<LD> ref[2];
        for (int32_t lane = 0; lane < 2; ++lane) {
            // The reference takes the numerator the form implies, not the designed one, so
            // rounding in the design does not count as kernel error. It is computed once and
            // serves all three runs.
            DirectForm df(kForms[k.form].numerator(k.c));
            ref[lane].resize(static_cast<size_t>(total));
            for (int32_t i = 0; i < total; ++i) ref[lane][i] = df.step(x[lane][i]);
        }
        for (const Run run : {Run::OneChannel, Run::Paired, Run::PairedSse2}) {
            const char* form = run == Run::OneChannel ? "" : run == Run::Paired ? " (paired)" : " (paired, SSE2)";
            SCOPED_TRACE(testing::Message() << k.name << form);
            // The setting outlives the loop, so the test resets it at its end. The checks are
            // EXPECT and not ASSERT, which would return before that reset.
            zeftaBiquadUseBaselineForTests(run == Run::PairedSse2);
            StateBuffer<ZEFTABiquadState> st[2];
            std::vector<double> out[2] = {std::vector<double>(total), std::vector<double>(total)};
            for (int32_t lane = 0; lane < 2; ++lane) biquadInit(st[lane], k.c);
            for (int32_t pos = 0, b = 0; pos < total; ++b) {
                // Alternates 512 and 301 samples, so later blocks start at both even and odd
                // positions: 0, 512, 813, 1325.
                const int32_t n = std::min(b % 2 == 0 ? 512 : 301, total - pos);
                // The cast is there because operands are passed as double*. The kernels must leave
                // the input alone, since the next run reads it again.
                double* in[2] = {const_cast<double*>(x[0].data()) + pos, const_cast<double*>(x[1].data()) + pos};
                if (run == Run::OneChannel) {
                    for (int32_t lane = 0; lane < 2; ++lane) {
                        runKernel(kForms[k.form].fn, n, 0.0, {out[lane].data() + pos, st[lane].data(), in[lane]});
                    }
                } else {
                    // A paired call takes the three operands of lane 0 and then those of lane 1,
                    // each lane with its own state.
                    runKernel(kForms[k.form].paired, n, 0.0,
                              {out[0].data() + pos, st[0].data(), in[0], out[1].data() + pos, st[1].data(), in[1]});
                }
                pos += n;
            }
            for (int32_t lane = 0; lane < 2; ++lane) {
                LD peak = 0, worst = 0;
                for (int32_t i = 0; i < total; ++i) {
                    peak = std::max(peak, std::fabs(ref[lane][i]));
                    // The worst error is set against the peak of the whole run, not against its
                    // own sample, which may be close to zero.
                    worst = std::max(worst, std::fabs(out[lane][i] - ref[lane][i]));
                }
                EXPECT_LT(static_cast<double>(worst / peak), k.limit)
                    << "lane " << lane << ", peak " << static_cast<double>(peak);
            }
        }
    }
    zeftaBiquadUseBaselineForTests(false);
}

TEST(ZeftaBiquad, InitStateGivesSilenceAndLengthZeroChangesNothing) {
    StateBuffer<ZEFTABiquadState> st;
    biquadInit(st, resonator(0.9, 1.0, 1.0, 0.5, 0.25));
    // The output starts at 9.0, so the zeros found below must have been written by the kernel.
    GuardedBuffer in(64), out(64, 9.0);
    runKernel(ZEFTA_fltbiqcommon, 64, 0.0, {out.data(), st.data(), in.data()});
    for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(out[i], 0.0);
    // Copies the state's whole memory, so a zero-length call may not touch any field, whether or
    // not it affects the output.
    const std::vector<double> before = st.mem;
    GuardedBuffer out0(4, 5.0);
    runKernel(ZEFTA_fltbiqcommon, 0, 0.0, {out0.data(), st.data(), in.data()});
    EXPECT_EQ(st.mem, before);
    EXPECT_EQ(out0[0], 5.0);
}

TEST(ZeftaBiquad, ConstantInputLowPassFormEqualsGeneralForm) {
    // 0.03, 0.06, 0.03 is just the b0, 2 b0, b0 shape that the low-pass form implies, so both
    // kernels run the same filter and may differ by rounding alone.
    const Coefs c = resonator(0.8, 0.4, 0.03, 0.06, 0.03);
    StateBuffer<ZEFTABiquadState> a, b;
    biquadInit(a, c);
    biquadInit(b, c);
    GuardedBuffer in(200, 1.0), outA(200), outB(200);
    runKernel(ZEFTA_fltbiqlp, 200, 0.0, {outA.data(), a.data(), in.data()});
    runKernel(ZEFTA_fltbiqcommon, 200, 0.0, {outB.data(), b.data(), in.data()});
    for (int32_t i = 0; i < 200; ++i) EXPECT_NEAR(outA[i], outB[i], 1e-14);
}

// Long-double model of the coefficient glide with the sweep evaluated in closed form,
// w(k) = 0.5 cos(pi k / N), and a queue of one pending set.
class GlideModel {
public:
    // n is the glide length in samples and must be the one the kernel's state uses, 1103 at 44.1
    // kHz.
    GlideModel(const Coefs& c, int32_t n) : m_n(n) { load(m_cur, c); }
    // While a glide runs the new set just replaces the queued one, so of several updates the last
    // survives. Otherwise the glide starts with the next sample.
    void update(const Coefs& c) {
        if (m_left > 0) {
            load(m_queued, c);
            m_hasQueued = true;
        } else {
            start(c);
        }
    }
    LD step(LD x) {
        // Outside a glide one recursion is enough. m_b is left stale until start() copies it
        // again.
        if (m_left == 0) return run(m_a, m_cur, x);
        const LD w = 0.5L * std::cos(std::numbers::pi_v<LD> * m_k / m_n);
        // u is the weight of the target and v that of the old set; they add up to 1. At k = 0 they
        // are 0 and 1, halfway through 0.5 each.
        const LD u = 0.5L - w, v = 0.5L + w;
        LD blend[5];
        for (int i = 0; i < 5; ++i) blend[i] = u * m_target[i] + v * m_cur[i];
        // Two recursions run side by side, one on the blended coefficients and one on the old
        // ones, and their outputs are mixed with the same weights. Blending the coefficients of a
        // single recursion would be a different filter and miss the kernel's output.
        const LD y = u * run(m_a, blend, x) + v * run(m_b, m_cur, x);
        // At the last step k is n - 1 and the weights are still just short of the target, so the
        // target is copied to land on it exactly. A queued set starts here and takes effect from
        // the next sample, with no steady sample in between.
        if (++m_k == m_n) {
            for (int i = 0; i < 5; ++i) m_cur[i] = m_target[i];
            m_left = 0;
            if (m_hasQueued) {
                m_hasQueued = false;
                Coefs q;
                for (int i = 0; i < 5; ++i) q.c[i] = static_cast<double>(m_queued[i]);
                start(q);
            }
        }
        return y;
    }

private:
    static void load(LD* dst, const Coefs& c) {
        for (int i = 0; i < 5; ++i) dst[i] = c.c[i];
    }
    void start(const Coefs& c) {
        load(m_target, c);
        // Both recursions need the same history at the start. The first sample has v = 1 and comes
        // wholly from m_b, so a stale m_b would make the output jump.
        m_b[0] = m_a[0];
        m_b[1] = m_a[1];
        m_k = 0;
        m_left = m_n;
    }
    // Canonical form with denominator a1, a2 of 1 + a1 z^-1 + a2 z^-2.
    static LD run(LD* s, const LD* c, LD x) {
        // The history holds the recursion's inner value and not past outputs, so it does not
        // depend on the numerator. That lets start() hand one recursion's history to the other.
        const LD w0 = x - c[3] * s[0] - c[4] * s[1];
        const LD y = c[0] * w0 + c[1] * s[0] + c[2] * s[1];
        // s[1] must take the old s[0] before w0 replaces it.
        s[1] = s[0];
        s[0] = w0;
        return y;
    }
    int32_t m_n;
    LD m_cur[5], m_target[5] = {}, m_queued[5] = {};
    LD m_a[2] = {0, 0}, m_b[2] = {0, 0};
    // m_k is the position in the sweep. m_left is only tested against 0 and tells whether a glide
    // is running.
    int32_t m_k = 0, m_left = 0;
    bool m_hasQueued = false;
};

TEST(ZeftaBiquad, GlideLengthsAtCommonRates) {
    // 25 ms at 44.1 kHz is 1102.5 samples and 15 ms is 661.5; both must come out as the next whole
    // number. The rates at 48 kHz divide evenly.
    EXPECT_EQ(zeftaGlideLength(kZEFTABiquadGlideSeconds, 44100.0), 1103);
    EXPECT_EQ(zeftaGlideLength(kZEFTAOnePoleGlideSeconds, 44100.0), 662);
    EXPECT_EQ(zeftaGlideLength(kZEFTABiquadGlideSeconds, 48000.0), 1200);
    EXPECT_EQ(zeftaGlideLength(kZEFTAOnePoleGlideSeconds, 48000.0), 720);
    StateBuffer<ZEFTABiquadState> st;
    biquadInit(st, resonator(0.5, 1.0, 1, 0, 0));
    EXPECT_EQ(st->glideLength, 1103);
}

TEST(ZeftaBiquad, UpdateGlidesExactlyOverGlideLength) {
    const Coefs oldC = resonator(0.9, 0.2, 0.1, 0.2, 0.1);
    const Coefs newC = resonator(0.7, 1.1, 0.5, -0.3, 0.2);
    StateBuffer<ZEFTABiquadState> st;
    biquadInit(st, oldC);
    const std::vector<double> x = noise(3000, 11);
    GlideModel model(oldC, 1103);
    std::vector<double> out(3000);
    runKernel(ZEFTA_fltbiqcommon, 500, 0.0, {out.data(), st.data(), const_cast<double*>(x.data())});
    // The model is stepped for its history only, to bring it to the same sample as the kernel
    // before the update.
    for (int i = 0; i < 500; ++i) model.step(x[i]);

    biquadUpdate(st, newC);
    model.update(newC);
    // An update sets the counter but processes nothing, so the full length is still to come.
    EXPECT_EQ(st->glideLeft, 1103);
    // Right after the update the output is the old filter's (target weight 0).
    DirectForm oldRef(oldC);
    // The old filter's reference also needs the 500 earlier samples, or its history would not
    // match at sample 500.
    for (int i = 0; i < 500; ++i) oldRef.step(x[i]);
    runKernel(ZEFTA_fltbiqcommon, 1, 0.0, {out.data() + 500, st.data(), const_cast<double*>(x.data()) + 500});
    EXPECT_NEAR(out[500], static_cast<double>(oldRef.step(x[500])), 1e-13);
    EXPECT_NEAR(out[500], static_cast<double>(model.step(x[500])), 1e-13);
    // The glide ends exactly at the last of its 1103 samples, across uneven blocks.
    int32_t pos = 501;
    for (int32_t n : {100, 999, 1, 1}) {
        runKernel(ZEFTA_fltbiqcommon, n, 0.0, {out.data() + pos, st.data(), const_cast<double*>(x.data()) + pos});
        pos += n;
    }
    // Sample 500 plus blocks of 100 + 999 + 1 + 1 make 1102 samples of the glide, one short of its
    // end.
    EXPECT_EQ(pos, 500 + 1103 - 1);
    EXPECT_EQ(st->glideLeft, 1);
    runKernel(ZEFTA_fltbiqcommon, 1, 0.0, {out.data() + pos, st.data(), const_cast<double*>(x.data()) + pos});
    ++pos;
    EXPECT_EQ(st->glideLeft, 0);
    // Compared exactly: the end of a glide must copy the target, not leave the last blended value.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(st->current[i], st->target[i]);
    runKernel(ZEFTA_fltbiqcommon, 3000 - pos, 0.0,
              {out.data() + pos, st.data(), const_cast<double*>(x.data()) + pos});
    // The model has already done samples 0 to 500, so it goes on from 501 and covers the rest of
    // the glide and the steady part after it.
    for (int i = 501; i < 3000; ++i) ASSERT_NEAR(out[i], static_cast<double>(model.step(x[i])), 1e-11) << i;
}

TEST(ZeftaBiquad, UpdatesDuringGlideQueueLatestWins) {
    const Coefs c0 = resonator(0.9, 0.2, 0.1, 0.2, 0.1);
    const Coefs c1 = resonator(0.8, 0.5, 0.3, 0.1, 0.0);
    // The large numerator would throw the output far off if this set were ever used, even for part
    // of a glide.
    const Coefs dropped = resonator(0.1, 2.0, 9.0, 9.0, 9.0);
    const Coefs c2 = resonator(0.6, 1.5, 0.7, -0.2, 0.4);
    StateBuffer<ZEFTABiquadState> st;
    biquadInit(st, c0);
    GlideModel model(c0, 1103);
    const int32_t total = 4000;
    const std::vector<double> x = noise(total, 5);
    std::vector<double> out(total);
    auto run = [&](int32_t from, int32_t n) {
        runKernel(ZEFTA_fltbiqcommon, n, 0.0, {out.data() + from, st.data(), const_cast<double*>(x.data()) + from});
    };
    biquadUpdate(st, c1);
    model.update(c1);
    // 300 samples are fewer than the 1103 of the glide, so the next two updates find it still
    // running.
    run(0, 300);
    biquadUpdate(st, dropped);
    biquadUpdate(st, c2);
    // The model is not told of the dropped set. It would have been overwritten in the queue by
    // this one before any sample ran.
    model.update(c2);
    EXPECT_EQ(st->queuedFlag, 1);
    // The two glides take 2 * 1103 = 2206 samples, which leaves 1794 steady ones within the 4000.
    run(300, total - 300);  // both glides, the second starting right after the first
    EXPECT_EQ(st->glideLeft, 0);
    EXPECT_EQ(st->queuedFlag, 0);
    for (int i = 0; i < total; ++i) ASSERT_NEAR(out[i], static_cast<double>(model.step(x[i])), 1e-11) << i;
    const Coefs c2n = c2;
    // The state keeps a1 with its sign turned, so that the recursion can add the term.
    EXPECT_EQ(st->current[3], -c2n.c[3]);
}

// A sample rate too low for a 25 ms glide would give N = 0: no sweep factor, and an update
// that never takes effect. The glide is at least one sample long.
TEST(ZeftaBiquad, TooLowSampleRateStillGlidesInOneSample) {
    // 10 Hz gives a quarter of a sample, the negative rate a negative count, and NaN fails any
    // comparison; each must end up as a length of 1.
    for (double fs : {0.0, 10.0, -44100.0, std::nan("")}) {
        SCOPED_TRACE(fs);
        StateBuffer<ZEFTABiquadState> st;
        const Coefs c0 = resonator(0.5, 0.3, 1, 0, 0), c1 = resonator(0.2, 0.9, 0.5, 0.5, 0);
        biquadInit(st, c0, fs);
        EXPECT_EQ(st->glideLength, 1);
        biquadUpdate(st, c1);
        // The first of the 32 samples is the whole glide and the others run steady, so a zero
        // length used as a divisor would surface as a non-finite output.
        GuardedBuffer in(32, 1.0), out(32);
        runKernel(ZEFTA_fltbiqcommon, 32, 0.0, {out.data(), st.data(), in.data()});
        for (int32_t i = 0; i < 32; ++i) ASSERT_TRUE(std::isfinite(out[i]));
        EXPECT_EQ(st->glideLeft, 0);
        // b0 is 1 in the first set and 0.5 in the second, so this shows that the update took
        // effect.
        EXPECT_EQ(st->current[0], 0.5);
        StateBuffer<ZEFTAOnePoleState> op;
        double lp[3] = {0.5, 0.0, -0.5};
        runKernel(ZEFTA_fltlphp1i, 3, fs, {op.data(), lp});
        EXPECT_EQ(op->glideLength, 1);
    }
}

// One-pole low-pass designed as the one-pole generator does: pole p with q = 1 - p.
struct OnePoleDesign {
    // p is the pole and q = 1 - p the input gain; s and c are the sine and cosine of the corner,
    // which the high-pass gain needs.
    double p, q, s, c;
};
OnePoleDesign onePoleDesign(double freq, double fs) {
    const double w0 = freq * 2 * std::numbers::pi / fs;
    const double c = std::cos(w0);
    const double g = 2 - c;
    // Setting q^2 / (1 + p^2 - 2 p c) to 1/2 with q = 1 - p gives p^2 - 2 g p + 1 = 0. The two
    // roots multiply to 1, and p = g - sqrt(g^2 - 1) is the stable one. For 11025 Hz at 44100, c =
    // 0 and g = 2, so p = 0.268 and q = 0.732.
    const double q = 1 - g + std::sqrt(g * g - 1);
    return {1 - q, q, std::sin(w0), c};
}

// |H(e^{jw})| of the kernel measured from its impulse response in long double.
double magnitudeAt(ZEFTAKernelFn fn, double* coefs, double w) {
    // The response must have died out within these 16384 samples, as the sum stops there. The
    // slowest pole used, about 0.993 for 50 Hz, has decayed to roughly e^-117 by then.
    const int32_t n = 1 << 14;
    StateBuffer<ZEFTAOnePoleState> st;
    runKernel(ZEFTA_fltlphp1i, 3, 44100.0, {st.data(), coefs});
    std::vector<double> in(n, 0.0), out(n);
    in[0] = 1.0;
    runKernel(fn, n, 0.0, {out.data(), st.data(), in.data()});
    std::complex<LD> h = 0;
    // Sums h[k] e^(-jwk), the definition of the frequency response at w.
    for (int32_t k = 0; k < n; ++k) h += static_cast<LD>(out[k]) * std::polar<LD>(1.0L, -w * k);
    return static_cast<double>(std::abs(h));
}

TEST(ZeftaOnePole, MinusThreeDecibelPoint) {
    const double fs = 44100.0;
    for (double freq : {50.0, 1000.0, 11025.0, 18000.0}) {
        SCOPED_TRACE(freq);
        const OnePoleDesign d = onePoleDesign(freq, fs);
        const double w = 2 * std::numbers::pi * freq / fs;
        double lp[3] = {d.q, 0.0, -d.p};
        // At w = 0 the gain is q / (1 - p) = 1.
        EXPECT_NEAR(magnitudeAt(ZEFTA_fltlp1, lp, 0.0), 1.0, 1e-9);
        EXPECT_NEAR(magnitudeAt(ZEFTA_fltlp1, lp, w), 1.0 / std::sqrt(2.0), 1e-9);
        // The shared coefficient formula places the same point.
        double viaCoef[3] = {0.0, 0.0, onePoleCoef(w) - 1.0};
        // b0 is 0 here and the point is still met, so this kernel takes its input gain from the
        // pole alone. onePoleCoef(w) stands for q, hence a1 = q - 1 = -p.
        EXPECT_NEAR(magnitudeAt(ZEFTA_fltlp1, viaCoef, w), 1.0 / std::sqrt(2.0), 1e-9);
        // High-pass with gain correction: 10^(-3/20) at freq.
        const double mag1 = std::sqrt(((d.p - d.p * d.c) * (d.p - d.p * d.c) + d.p * d.s * d.p * d.s) /
                                      ((1 - d.p * d.c) * (1 - d.p * d.c) + d.p * d.s * d.p * d.s));
        // mag1 is the magnitude at w of p (1 - z^-1) / (1 - p z^-1), which is the input minus the
        // low-pass. Dividing by it puts the corner at the wanted level.
        const double k = 0.7079457843841379 / mag1;
        // The kernel's gain is b1 / a1 = -p k / -p = k, so p cancels out.
        double hpg[3] = {d.p * k, -d.p * k, -d.p};
        EXPECT_NEAR(magnitudeAt(ZEFTA_flthp1g, hpg, w), 0.7079457843841379, 1e-9);
    }
}

TEST(ZeftaOnePole, FormsMatchRecursionOverAllBlockSizes) {
    const double p = 0.93;
    double coefs[3] = {0.4, -0.4 * 0.8, -p};  // g = b1 / a1
    // Here -0.32 / -0.93 = 0.344. Only the form with kind 2 applies it.
    const LD g = static_cast<LD>(coefs[1]) / coefs[2];
    struct Form {
        ZEFTAKernelFn fn;
        int kind;
    };
    for (const Form& form : {Form{ZEFTA_fltlp1, 0}, Form{ZEFTA_flthp1, 1}, Form{ZEFTA_flthp1g, 2}}) {
        for (int32_t n : kBlockSizes) {
            SCOPED_TRACE(testing::Message() << "form " << form.kind << " n=" << n);
            StateBuffer<ZEFTAOnePoleState> st;
            runKernel(ZEFTA_fltlphp1i, 3, 44100.0, {st.data(), coefs});
            const std::vector<double> x = noise(n, 100 + n);
            GuardedBuffer in(n), out(n);
            for (int32_t i = 0; i < n; ++i) in[i] = x[i];
            runKernel(form.fn, n, 0.0, {out.data(), st.data(), in.data()});
            LD y = 0;
            for (int32_t i = 0; i < n; ++i) {
                y = (1 - p) * static_cast<LD>(x[i]) + p * y;  // out = (1 - p) x + p y
                // Kind 0 is the low-pass, 1 the input minus it, and 2 that difference times g. All
                // three share the one recursion for y.
                const LD ref = form.kind == 0 ? y : form.kind == 1 ? x[i] - y : (x[i] - y) * g;
                ASSERT_NEAR(out[i], static_cast<double>(ref), 1e-13) << i;
            }
            EXPECT_TRUE(in.guardsIntact());
            EXPECT_TRUE(out.guardsIntact());
        }
    }
}

TEST(ZeftaOnePole, UpdateGlidesOverGlideLengthWithQueue) {
    StateBuffer<ZEFTAOnePoleState> st;
    // The state works with k = 1 + a1 and g = b1 / a1, so these sets mean k = 0.1, 0.5, 0.8 and g
    // = 0, -0.4, -1.5.
    double c0[3] = {0.0, 0.0, -0.9}, c1[3] = {0.0, 0.2, -0.5}, c2[3] = {0.0, 0.3, -0.2};
    runKernel(ZEFTA_fltlphp1i, 3, 44100.0, {st.data(), c0});
    EXPECT_EQ(st->glideLength, 662);
    runKernel(ZEFTA_fltlphp1u, 3, 44100.0, {st.data(), c1});
    // No sample has run since the first update, so its glide is still pending and this set goes to
    // the queue.
    runKernel(ZEFTA_fltlphp1u, 3, 44100.0, {st.data(), c2});
    const int32_t total = 662 * 2 + 100;
    const std::vector<double> x = noise(total, 9);
    std::vector<double> out(total);
    // One sample short of the first glide. The next call then crosses its last sample, the whole
    // queued glide and 100 steady samples.
    runKernel(ZEFTA_flthp1g, 661, 0.0, {out.data(), st.data(), const_cast<double*>(x.data())});
    EXPECT_EQ(st->glideLeft, 1);
    runKernel(ZEFTA_flthp1g, total - 661, 0.0, {out.data() + 661, st.data(), const_cast<double*>(x.data()) + 661});
    EXPECT_EQ(st->glideLeft, 0);
    EXPECT_EQ(st->k, 0.8);
    // Reference with the sweep in closed form.
    LD k = 0.1L, g = 0.0L / -0.9L, y = 0;
    LD tk = 0.5L, tg = 0.2L / -0.5L;
    int32_t step = 0;
    bool queued = true;
    for (int32_t i = 0; i < total; ++i) {
        LD kc = k, gc = g;
        const bool gliding = step < 662;
        if (gliding) {
            const LD w = 0.5L * std::cos(std::numbers::pi_v<LD> * step / 662);
            // Unlike the biquad model, this blends k and g themselves and runs one recursion, with
            // no second history.
            kc = (0.5L - w) * tk + (0.5L + w) * k;
            gc = (0.5L - w) * tg + (0.5L + w) * g;
        }
        y += (x[i] - y) * kc;
        ASSERT_NEAR(out[i], static_cast<double>((x[i] - y) * gc), 1e-11) << i;
        // Counted after the sample is checked, so step 661 is the last blended one and the queued
        // set starts on the following sample with weight 0.
        if (gliding && ++step == 662) {
            k = tk;
            g = tg;
            if (queued) {
                tk = 0.8L;
                tg = 0.3L / -0.2L;
                step = 0;
                queued = false;
            }
        }
    }
}

// The paired kernels against two calls of the one-channel kernel: every output sample and
// both state records equal bit for bit, over a schedule of calls with coefficient updates
// (glides in one lane, in both, queued ones) before some of them.
struct PairKernel {
    const char* name;
    ZEFTAKernelFn single;
    ZEFTAKernelFn paired;
    bool biquad;  // else one-pole
};

const PairKernel kPairKernels[] = {
    {"common", ZEFTA_fltbiqcommon, ZEFTA_fltbiqcommonx2, true},
    {"lp", ZEFTA_fltbiqlp, ZEFTA_fltbiqlpx2, true},
    {"hp", ZEFTA_fltbiqhp, ZEFTA_fltbiqhpx2, true},
    {"bp", ZEFTA_fltbiqbp, ZEFTA_fltbiqbpx2, true},
    {"notch", ZEFTA_fltbiqnotch, ZEFTA_fltbiqnotchx2, true},
    {"lp1", ZEFTA_fltlp1, ZEFTA_fltlp1x2, false},
    {"hp1", ZEFTA_flthp1, ZEFTA_flthp1x2, false},
    {"hp1g", ZEFTA_flthp1g, ZEFTA_flthp1gx2, false},
};

enum class Signal { Noise, Steps, Silence, Large, Tiny };

std::vector<double> pairSignal(Signal kind, int32_t n, uint32_t seed) {
    std::vector<double> x = noise(n, seed);
    // Noise is generated for each kind and then kept, scaled or replaced. Steps changes level
    // every 37 samples, so its edges fall at varying places within the calls.
    for (int32_t i = 0; i < n; ++i) {
        switch (kind) {
            case Signal::Noise: break;
            case Signal::Steps: x[i] = (i / 37) % 2 == 0 ? 0.7 : -0.4; break;
            case Signal::Silence: x[i] = 0.0; break;
            case Signal::Large: x[i] *= 1e300; break;
            case Signal::Tiny: x[i] *= 1e-306; break;  // subnormal states
        }
    }
    return x;
}

// One call of the schedule: its length, and how many updates each lane gets before it (two in
// a row: the second waits as the queued set).
struct PairStep {
    int32_t n;
    // Applied to the single and the paired states alike, before the call runs.
    int32_t updates0, updates1;
};

struct PairCase {
    const char* name;
    double fs0, fs1;  // sets the glide lengths: 10 samples at 400 Hz, 25 at 1000 Hz
    Signal sig0, sig1;
    bool inPlace;
    std::vector<PairStep> steps;
};

// Each schedule must be long enough for its glides to finish, since the check ends by asserting
// that none is left. In the long one the biquad glide of 1103 samples starts at the first call; 7
// + 512 + 512 = 1031 samples later it is still running, and it ends 72 samples into the fourth
// call.
const PairCase kPairCases[] = {
    {"steady", 44100, 48000, Signal::Noise, Signal::Steps, false, {{1, 0, 0}, {7, 0, 0}, {512, 0, 0}, {7, 0, 0}}},
    {"glide in lane 0", 400, 44100, Signal::Steps, Signal::Noise, false,
     {{1, 1, 0}, {7, 0, 0}, {512, 0, 0}, {1, 0, 0}, {7, 0, 0}}},
    {"long glide in lane 1", 400, 44100, Signal::Silence, Signal::Noise, true,
     {{7, 0, 1}, {512, 0, 0}, {512, 0, 0}, {512, 0, 0}, {7, 0, 0}}},
    {"both gliding", 400, 1000, Signal::Noise, Signal::Tiny, false,
     {{7, 1, 1}, {1, 0, 0}, {512, 0, 0}, {7, 1, 0}, {512, 0, 1}, {1, 0, 0}}},
    {"queued", 400, 1000, Signal::Large, Signal::Noise, false,
     {{1, 2, 0}, {7, 0, 2}, {512, 0, 0}, {7, 3, 1}, {512, 0, 0}}},
    {"length zero", 400, 400, Signal::Tiny, Signal::Steps, true, {{0, 1, 0}, {7, 0, 0}, {0, 0, 0}, {512, 0, 0}}},
};

// Coefficient sets by lane and update count: b0 b1 b2 a1 a2 (one-pole: b0 b1 a1).
void pairCoefs(bool biquad, int32_t lane, int32_t version, double* c) {
    // The radius shrinks with each update and must stay between 0 and 1. The highest version in
    // the schedules is 5, lane 0 of "queued", which gives 0.95 - 0.35 = 0.60.
    const double r = 0.95 - 0.1 * lane - 0.07 * version, theta = 0.2 + 0.3 * version + 0.15 * lane;
    if (biquad) {
        const Coefs k = resonator(r, theta, 0.2 + 0.1 * version, -0.3 + 0.05 * lane, 0.1);
        std::copy_n(k.c, 5, c);
    } else {
        const double p = r;
        c[0] = 1.0 - p;
        // Chosen so that b1 / a1, the gain, is 0.4 + 0.1 * version and changes with each update.
        c[1] = -(0.4 + 0.1 * version) * p;
        c[2] = -p;
    }
}

// Keeps two sets of states, one driven by single calls and one by paired calls, feeds both the
// same updates and samples, and compares after each step. State must be the record type of the
// kernel's family; the caller picks it from kernel.biquad.
template <class State>
void checkPairedEqualsSingles(const PairKernel& kernel, const PairCase& pc) {
    const int32_t coefCount = kernel.biquad ? 5 : 3;
    const ZEFTAKernelFn init = kernel.biquad ? ZEFTA_fltbiqi : ZEFTA_fltlphp1i;
    const ZEFTAKernelFn update = kernel.biquad ? ZEFTA_fltbiqu : ZEFTA_fltlphp1u;
    StateBuffer<State> single[2], paired[2];
    int32_t version[2] = {0, 0};
    double c[5];
    for (int32_t lane = 0; lane < 2; ++lane) {
        pairCoefs(kernel.biquad, lane, 0, c);
        runKernel(init, coefCount, lane == 0 ? pc.fs0 : pc.fs1, {single[lane].data(), c});
        runKernel(init, coefCount, lane == 0 ? pc.fs0 : pc.fs1, {paired[lane].data(), c});
    }
    int32_t total = 0;
    for (const PairStep& step : pc.steps) total += step.n;
    const std::vector<double> x[2] = {pairSignal(pc.sig0, total, 21), pairSignal(pc.sig1, total, 22)};
    std::vector<double> singleOut[2], pairedOut[2];
    for (int32_t lane = 0; lane < 2; ++lane) {
        singleOut[lane].assign(static_cast<size_t>(total), 0.0);
        pairedOut[lane].assign(static_cast<size_t>(total), 0.0);
        // In place, the output buffers start as the input and are filtered where they lie.
        if (pc.inPlace) singleOut[lane] = pairedOut[lane] = x[lane];
    }
    int32_t pos = 0;
    for (const PairStep& step : pc.steps) {
        const int32_t updates[2] = {step.updates0, step.updates1};
        for (int32_t lane = 0; lane < 2; ++lane) {
            for (int32_t u = 0; u < updates[lane]; ++u) {
                // Counts up first, because version 0 was used for the init. The number goes on
                // across steps, so each update brings a new set.
                pairCoefs(kernel.biquad, lane, ++version[lane], c);
                runKernel(update, coefCount, 0.0, {single[lane].data(), c});
                runKernel(update, coefCount, 0.0, {paired[lane].data(), c});
            }
        }
        double* in[2];
        for (int32_t lane = 0; lane < 2; ++lane) {
            // In place, each variant reads its own buffer. With a shared one, the single call
            // would have filtered the samples before the paired call read them.
            in[lane] = pc.inPlace ? pairedOut[lane].data() + pos : const_cast<double*>(x[lane].data()) + pos;
            double* singleIn = pc.inPlace ? singleOut[lane].data() + pos : in[lane];
            runKernel(kernel.single, step.n, 0.0, {singleOut[lane].data() + pos, single[lane].data(), singleIn});
        }
        runKernel(kernel.paired, step.n, 0.0,
                  {pairedOut[0].data() + pos, paired[0].data(), in[0], pairedOut[1].data() + pos, paired[1].data(), in[1]});
        pos += step.n;
        for (int32_t lane = 0; lane < 2; ++lane) {
            SCOPED_TRACE(testing::Message() << "lane " << lane << " after " << pos << " samples");
            // Compares all total samples and not just those up to pos, so a write past the end of
            // the block shows at once.
            ASSERT_EQ(std::memcmp(singleOut[lane].data(), pairedOut[lane].data(), sizeof(double) * total), 0);
            // Includes fields that do not affect the output yet, such as a queued set or the glide
            // counter.
            ASSERT_EQ(std::memcmp(single[lane].data(), paired[lane].data(), sizeof(State)), 0);
        }
    }
    // Every schedule ends with its glides over: the last calls ran the paired steady loop.
    EXPECT_EQ(single[0]->glideLeft, 0);
    EXPECT_EQ(single[1]->glideLeft, 0);
}

TEST(ZeftaBiquadPaired, EqualsTwoSingleCallsBitForBit) {
    for (bool baseline : {false, true}) {
        // Covers both variants of the paired loop. A failed ASSERT in the helper returns from the
        // helper alone, so the reset at the end is still reached.
        zeftaBiquadUseBaselineForTests(baseline);
        for (const PairKernel& kernel : kPairKernels) {
            for (const PairCase& pc : kPairCases) {
                SCOPED_TRACE(testing::Message() << kernel.name << ": " << pc.name << (baseline ? " (SSE2)" : ""));
                if (kernel.biquad) {
                    checkPairedEqualsSingles<ZEFTABiquadState>(kernel, pc);
                } else {
                    checkPairedEqualsSingles<ZEFTAOnePoleState>(kernel, pc);
                }
            }
        }
    }
    zeftaBiquadUseBaselineForTests(false);
}

// Lanes that share memory: lane 1 filtering lane 0's output (a two-stage chain), and both lanes
// on one state. The paired call gives what the two calls one after the other give.
TEST(ZeftaBiquadPaired, LanesSharingMemoryRunAsTwoCallsInTurn) {
    constexpr int32_t n = 512;
    const std::vector<double> x = noise(n, 31);
    double c[5];
    pairCoefs(true, 0, 0, c);
    for (const bool oneState : {false, true}) {
        SCOPED_TRACE(oneState ? "one state" : "chained");
        StateBuffer<ZEFTABiquadState> single[2], paired[2];
        for (int32_t k = 0; k < 2; ++k) {
            runKernel(ZEFTA_fltbiqi, 5, 48000.0, {single[k].data(), c});
            runKernel(ZEFTA_fltbiqi, 5, 48000.0, {paired[k].data(), c});
        }
        // With one state, the second stage goes on from the history that the first left behind.
        // The unused second records stay as initialised and compare equal.
        double* s1 = oneState ? single[0].data() : single[1].data();
        double* p1 = oneState ? paired[0].data() : paired[1].data();
        std::vector<double> singleOut[2] = {std::vector<double>(n), std::vector<double>(n)};
        std::vector<double> pairedOut[2] = {std::vector<double>(n), std::vector<double>(n)};
        double* in = const_cast<double*>(x.data());
        runKernel(ZEFTA_fltbiqcommon, n, 0.0, {singleOut[0].data(), single[0].data(), in});
        // In both modes the second stage filters the first one's output, so the order of these two
        // calls is part of the expected result.
        runKernel(ZEFTA_fltbiqcommon, n, 0.0, {singleOut[1].data(), s1, singleOut[0].data()});
        // pairedOut[0] is lane 0's output and lane 1's input. It holds zeros until lane 0 has
        // written it, so loading both lanes' inputs side by side would filter zeros in lane 1.
        runKernel(ZEFTA_fltbiqcommonx2, n, 0.0,
                  {pairedOut[0].data(), paired[0].data(), in, pairedOut[1].data(), p1, pairedOut[0].data()});
        for (int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(std::memcmp(singleOut[k].data(), pairedOut[k].data(), sizeof(double) * n), 0);
            EXPECT_EQ(std::memcmp(single[k].data(), paired[k].data(), sizeof(ZEFTABiquadState)), 0);
        }
    }
}

}  // namespace
}  // namespace zeftabiquadtest
}  // namespace qel
