// Glowrine tube stage: worked numbers with the tree defaults, the curves at their knees, the transfer against a reference, silence, no control link, inverted feed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Sources/Audio/Processes/CModGlowrine.h"
#include "Zefta/ZeftaGlowrine.h"
#include "tests/Filters/FilterModuleTestUtil.h"
#include "tests/Zefta/ZeftaFilterTestUtil.h"

namespace qel {
namespace cmodglowrinetest {
namespace {

using namespace filtertest;

// The tree defaults, in key order ("type" 1).
struct Settings {
    // The order of the fields matters: TransferMatchesTheReferenceForBothInputs fills its second
    // record by position, so a field inserted or moved here shifts its numbers onto other
    // parameters without an error.
    double ratioA = 1 / 1.05, ratioB = 1 / 1.1, kneeA = 3.5, kneeB = 4.8, biasI = -1.8, biasV = 0.5, gainI = 1.0,
           gainV = 0.15, autoGainPoint = 1.009, feedFreq = 50, feedInv = 0, type = 1, makeup = 1.0;
};

// Curve X from its ratio and knee, written from the transfer's geometry: the unity line below
// x1 = -knee / 2, the line of slope s through the origin above x2, a circular arc tangent to
// both between.
struct Curve {
    Curve(double ratio, double knee) {
        // The offset b = slope - 1 is kept off zero: at b = 0 the angle phi would be pi / 2 and
        // its tangent, hence g, would blow up. A ratio of 1.0 therefore gives s = 0.9999, and
        // ratios up to 0.002 give a flat upper line, s = 0.
        const double b = ratio > 0.9999 ? 0.9999 - 1 : ratio <= 0.002 ? -1.0 : ratio - 1;
        s = b + 1;
        x1 = -knee / 2;
        const double phi = (M_PI - std::atan(-b)) / 2;
        // g is the negated radius of the arc. For ratio 1 / 1.05 and knee 3.5: x1 = -1.75, b =
        // -0.047619, phi = 1.547005, so g is about -73.54 and x2 = 0.047565 * 73.54 - 1.75, about
        // 1.748.
        g = std::tan(phi) * x1;
        x2 = std::sin(2 * phi) * -g + x1;
    }
    double operator()(double v) const {
        if (v <= x1) return v;
        if (v >= x2) return s * v;
        // As g is negative, g + sqrt(g * g) is 0 at x1, so the arc leaves the unity line without a
        // step and falls further below it up to x2.
        return v + g + std::sqrt(g * g - (v - x1) * (v - x1));
    }
    double s, x1, g, x2;
};

struct GlowrineRig : ModuleRig<CModGlowrineDef> {
    // With linkPort1 false, control stays null; run() and run2() still work then, but pairRound
    // dereferences control and also needs two channels.
    void build(const Settings& p, double rate, bool linkPort1 = true, int32_t channels = 1) {
        define({{"is-smooth-update", "true"}, {"xfade-length", "0.015"}});
        ModuleRig::build({{"ratio-a", p.ratioA},
                          {"ratio-b", p.ratioB},
                          {"knee-a", p.kneeA},
                          {"knee-b", p.kneeB},
                          {"bias-I", p.biasI},
                          {"bias-V", p.biasV},
                          {"gain-I", p.gainI},
                          {"gain-V", p.gainV},
                          {"auto-gain-point", p.autoGainPoint},
                          {"feed-freq", p.feedFreq},
                          {"feed-freq-inv", p.feedInv},
                          {"type", p.type},
                          {"makeup-gain", p.makeup}},
                         rate, channels);
        if (linkPort1) {
            control = t->addInputFeed(1, 0, 0.0);
            control->acquireSegment(rate);
            for (int32_t k = 0; k < channels; ++k) control->current->addChannel(k, 0, 0);
        }
    }
    // The control chunk goes in before run(), so both ports hold data when the pass is processed.
    // It feeds channel 0 only, and c should be as long as x.
    std::vector<double> run2(const std::vector<double>& x, const std::vector<double>& c) {
        if (control != nullptr) {
            EXPECT_TRUE(control->current->pushChunk(0, buffer(instance.kernel, c), static_cast<int32_t>(c.size())));
        }
        return run(x);
    }
    // The state handle is resolved afresh on each call. A module needs a pass before its state is
    // read, which is why the tests run frames first.
    const ZEFTAGlowrineState& state(int32_t slot = 0) {
        return *reinterpret_cast<const ZEFTAGlowrineState*>(
            instance.kernel->resolve(module<CModGlowrineModule>(slot)->state));
    }
    // One round of the two channels' modules by hand, through processPair or through process()
    // on each; their outputs are appended to out[0] and out[1].
    void pairRound(const std::vector<double> x[2], const std::vector<double> c[2], bool paired,
                   std::vector<double> out[2]) {
        // The one length n, taken from x[0], is used for all four chunks, so the vectors in x and
        // c must be equally long.
        const int32_t n = static_cast<int32_t>(x[0].size());
        for (int32_t k = 0; k < 2; ++k) {
            EXPECT_TRUE(in->current->pushChunk(k, buffer(instance.kernel, x[k]), n));
            EXPECT_TRUE(control->current->pushChunk(k, buffer(instance.kernel, c[k]), n));
        }
        ASSERT_TRUE(t->processAvailable());
        CModGlowrineModule* m[2] = {module<CModGlowrineModule>(0), module<CModGlowrineModule>(1)};
        // The modules are driven by hand here, so they get the frame count by hand too;
        // processPair refuses two modules whose counts differ.
        m[0]->frames = m[1]->frames = t->frames;
        if (paired) {
            ASSERT_TRUE(m[0]->processPair(*m[1]));
        } else {
            m[0]->process();
            m[1]->process();
        }
        for (int32_t k = 0; k < 2; ++k) {
            // The samples are copied out before the buffer is released, and the handle is then
            // cleared so that no later step finds a released buffer in it.
            const double* y = instance.kernel->resolve(m[k]->channels[0].handle);
            out[k].insert(out[k].end(), y, y + t->frames);
            instance.kernel->releaseBuffer(m[k]->channels[0].handle);
            m[k]->channels[0].handle = kZEFTANoBuffer;
        }
        // This comes last because the copy loop above still reads t->frames for the current block.
        t->advanceBlock();
    }
    CProcessLink* control = nullptr;
};

TEST(CModGlowrine, TreeDefaultsAt44100GiveTheWorkedNumbers) {
    GlowrineRig rig;
    rig.build(Settings{}, 44100);
    rig.run2({0.0}, {0.0});
    const ZEFTAGlowrineState& s = rig.state();
    EXPECT_NEAR(s.curveA.x0, -1.75, 1e-12);
    EXPECT_NEAR(s.curveB.x0, -2.4, 1e-12);
    EXPECT_NEAR(s.curveA.cy, -73.5416430729, 1e-9);
    EXPECT_NEAR(s.curveA.x1, 1.74801924102, 1e-10);
    EXPECT_NEAR(s.curveB.cy, -52.9088664412, 1e-9);
    EXPECT_NEAR(s.curveB.x1, 2.39014369552, 1e-10);
    // At rest, curve A gives a(-1.8) = -1.8, still on its unity line, and curve B gives about
    // -1.803402, already 0.6 into its arc. The even blend (bias-V 0.5) is -1.801701.
    EXPECT_NEAR(s.offset, -1.80170109284, 1e-10);
    EXPECT_NEAR(s.normGain, 1.00747375051, 1e-10);
    // With u = 1 - cos(2 pi * 50 / 44100), about 0.00002537, k is sqrt(2u + u * u) - u, about
    // 0.0070984.
    EXPECT_NEAR(s.k, 0.00709844888656, 1e-13);
    EXPECT_EQ(s.running, 0.0);
}

TEST(CModGlowrine, CurvesMeetBothLinesAtTheirKnees) {
    const Settings d;
    for (const Curve& c : {Curve(d.ratioA, d.kneeA), Curve(d.ratioB, d.kneeB), Curve(1.0, 3.0), Curve(0.02, 40.0)}) {
        const double h = 1e-7;
        // Values: the unity line at x1, the sloped line at x2.
        EXPECT_NEAR(c(c.x1 + h), c.x1 + h, 1e-6);
        EXPECT_NEAR(c(c.x2 - h), c.s * (c.x2 - h), 1e-6);
        // Slopes: 1 just inside x1, s just inside x2.
        const double e = 1e-4;
        // Both sample points lie inside the arc, so the quotient measures the arc and not the line
        // next to it. The tolerance covers the bend over those few steps.
        EXPECT_NEAR((c(c.x1 + 2 * e) - c(c.x1 + e)) / e, 1.0, 1e-3);
        EXPECT_NEAR((c(c.x2 - e) - c(c.x2 - 2 * e)) / e, c.s, 1e-3);
    }
    EXPECT_DOUBLE_EQ(Curve(1.0, 3.0).s, 0.9999);  // "1:1" still bends above the knee
}

TEST(CModGlowrine, TransferMatchesTheReferenceForBothInputs) {
    // The second record moves the ratios, knees, biases, gains, feed frequency and makeup gain
    // away from the defaults; auto-gain-point, feed-freq-inv and type stay the same.
    for (const Settings& p : {Settings{}, Settings{0.6725686520465526, 0.12120419454863748, 14.433620739432778,
                                                   10.485482784505034, -2.725806886197981, 0.053908273831142606,
                                                   0.8206886198733022, 0.6048699936483772, 1.009, 1059.4938297216484,
                                                   0, 1, 1.3631274185637674}}) {
        GlowrineRig rig;
        rig.build(p, 48000);
        const Curve a(p.ratioA, p.kneeA), b(p.ratioB, p.kneeB);
        // w0 is the blended output at zero input and zero control. Subtracting it below removes
        // the constant the bias would leave in the output.
        const double w0 = a(p.biasI) + (b(p.biasI) - a(p.biasI)) * p.biasV;
        const double cs = std::cos(2 * M_PI * p.feedFreq / 48000);
        const double k = 1 - (2 - cs) + std::sqrt((2 - cs) * (2 - cs) - 1);
        std::vector<double> x(3000), c(3000);
        for (size_t n = 0; n < x.size(); ++n) {
            x[n] = 3.0 * std::sin(0.013 * n);
            c[n] = 0.8 * std::sin(0.002 * n + 0.4);
        }
        // The signal goes through in passes of 1000 and 2000 frames while the reference below runs
        // straight through, so a control state lost between passes would show from frame 1000 on.
        std::vector<double> y = rig.run2(std::vector<double>(x.begin(), x.begin() + 1000), std::vector<double>(c.begin(), c.begin() + 1000));
        const auto rest = rig.run2(std::vector<double>(x.begin() + 1000, x.end()), std::vector<double>(c.begin() + 1000, c.end()));
        y.insert(y.end(), rest.begin(), rest.end());
        ASSERT_EQ(y.size(), x.size());
        double fb = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            // fb is updated before it is used, so the current control sample already counts in the
            // difference below. A steady control makes c - fb fade to 0, leaving the blend at
            // bias-V.
            fb += (c[n] - fb) * k;
            const double v = x[n] * p.gainI + p.biasI;
            const double m = (c[n] - fb) * p.gainV + p.biasV;
            // This is a + (b - a) * m - w0: m = 0 gives curve A alone and m = 1 curve B alone.
            // Only the makeup gain scales it; the auto-gain point has no part in the expected
            // value.
            const double expected = ((a(v) - w0) + (b(v) - a(v)) * m) * p.makeup;
            ASSERT_NEAR(y[n], expected, 1e-9) << n;
        }
    }
}

TEST(CModGlowrine, SilenceStaysSilentAndLowLevelsPassLinearly) {
    GlowrineRig rig;
    const Settings p;
    rig.build(p, 44100);
    for (double v : rig.run2(std::vector<double>(64, 0.0), std::vector<double>(64, 0.0))) EXPECT_NEAR(v, 0.0, 1e-12);
    // Far below both knees (v <= -2.4) with a silent control: out = v - w0.
    const Curve a(p.ratioA, p.kneeA), b(p.ratioB, p.kneeB);
    const double w0 = a(p.biasI) + (b(p.biasI) - a(p.biasI)) * p.biasV;
    // Here v = -1.5 - 1.8 = -3.3, where both curves return v itself. Their difference is 0, so the
    // blend drops out and the output is about -1.498299.
    for (double v : rig.run2(std::vector<double>(8, -1.5), std::vector<double>(8, 0.0))) EXPECT_NEAR(v, -1.5 + p.biasI - w0, 1e-12);
}

TEST(CModGlowrine, WithoutAControlLinkThePortZeroInputIsCopied) {
    GlowrineRig rig;
    rig.build(Settings{}, 44100, false);
    const std::vector<double> x = {0.5, -3.0, 7.0, 0.0};
    // The comparison is exact: neither bias, curves nor gains may touch the samples, although 7.0
    // would otherwise land far above both knees.
    EXPECT_EQ(rig.run(x), x);
}

TEST(CModGlowrine, InvertedFeedFrequencyStaysBounded) {
    Settings p;
    p.feedInv = 1;
    p.feedFreq = 5000;
    GlowrineRig rig;
    rig.build(p, 44100);
    double largest = 0;
    // In the reference recurrence above, a negative k would multiply fb's distance from the
    // control by 1 + |k| per frame. The 200 blocks give 102400 frames for such growth to show.
    for (int32_t block = 0; block < 200; ++block) {
        for (double v : rig.run2(std::vector<double>(512, 0.5), std::vector<double>(512, 1.0))) {
            // This check has to precede std::max, which keeps its first argument when the second
            // is NaN and would so hide it from the bound below.
            ASSERT_TRUE(std::isfinite(v));
            largest = std::max(largest, std::fabs(v));
        }
    }
    EXPECT_LT(rig.state().k, 0.0);
    EXPECT_LT(largest, 10.0);
}

TEST(CModGlowrine, ResetClearsTheControlPath) {
    GlowrineRig rig;
    rig.build(Settings{}, 44100);
    rig.run2(std::vector<double>(256, 0.0), std::vector<double>(256, 1.0));
    EXPECT_GT(rig.state().running, 0.0);
    // No pass runs between the reset and the next read, so the reset itself must have zeroed the
    // value.
    rig.t->reset();
    EXPECT_EQ(rig.state().running, 0.0);
}

// Two state records hold the same bytes, the padding after "invert" aside (the slot buffers
// are not cleared).
bool sameState(const ZEFTAGlowrineState& a, const ZEFTAGlowrineState& b) {
    const auto* x = reinterpret_cast<const char*>(&a);
    const auto* y = reinterpret_cast<const char*>(&b);
    // The skipped bytes run from the end of the one-byte "invert" to feedFrequency. A field added
    // between the two would go uncompared.
    const size_t padding = offsetof(ZEFTAGlowrineState, invert) + 1, next = offsetof(ZEFTAGlowrineState, feedFrequency);
    return std::memcmp(x, y, padding) == 0 && std::memcmp(x + next, y + next, sizeof(ZEFTAGlowrineState) - next) == 0;
}

// Both forms, inverted and not, over rounds of 1, 7, 512 and 100 frames with different
// signals per channel: a pass of processPair gives bit for bit what process() on each module
// gives, outputs and kernel states.
TEST(CModGlowrine, PairedPassEqualsOneProcessPerChannel) {
    Settings selfFed;
    selfFed.type = 0;
    Settings inverted;
    inverted.feedInv = 1;
    inverted.feedFreq = 3000;
    Settings selfFedInverted = inverted;
    selfFedInverted.type = 0;
    for (const Settings& p : {Settings{}, selfFed, inverted, selfFedInverted}) {
        // Each rig keeps its own kernel state through all four rounds, so a difference left by one
        // round can also surface in the next.
        GlowrineRig pair, each;
        pair.build(p, 48000, true, 2);
        each.build(p, 48000, true, 2);
        std::vector<double> pairOut[2], eachOut[2];
        // The seed keeps counting across rounds and channels, so no two of the 16 signals under
        // one setting share a seed.
        uint32_t seed = 0;
        for (int32_t n : {1, 7, 512, 100}) {
            SCOPED_TRACE(n);
            std::vector<double> x[2], c[2];
            for (int32_t k = 0; k < 2; ++k) {
                x[k] = test::noise(n, ++seed, k == 0 ? 6.0 : 2.0);
                c[k] = test::noise(n, ++seed, k == 0 ? 1.0 : 3.0);
            }
            pair.pairRound(x, c, true, pairOut);
            each.pairRound(x, c, false, eachOut);
            for (int32_t k = 0; k < 2; ++k) {
                ASSERT_EQ(pairOut[k].size(), eachOut[k].size());
                // memcmp is stricter than ==, as it also tells 0.0 from -0.0. The vectors hold all
                // rounds so far.
                EXPECT_EQ(std::memcmp(pairOut[k].data(), eachOut[k].data(), pairOut[k].size() * sizeof(double)), 0) << k;
                EXPECT_TRUE(sameState(pair.state(k), each.state(k))) << k;
            }
        }
        // If both channels ended in equal states, a pass that mixed them up could go unnoticed.
        EXPECT_NE(pair.state(0).running, pair.state(1).running);
    }
}

// processPair declines (doing nothing) unless both are glowrine stages of one kernel context
// with a state, a control link and the same form.
TEST(CModGlowrine, PairedPassNeedsTwoBlendingStagesOfOneForm) {
    GlowrineRig rig, other, unlinked;
    rig.build(Settings{}, 48000, true, 2);
    other.build(Settings{}, 48000, true, 2);
    unlinked.build(Settings{}, 48000, false, 2);
    const std::vector<double> x[2] = {{0.5, 1.0}, {-0.5, 2.0}}, c[2] = {{0.1, 0.2}, {0.3, 0.4}};
    std::vector<double> out[2];
    rig.pairRound(x, c, true, out);  // sets the modules up
    other.pairRound(x, c, true, out);
    // run() is used because this rig has no control link for pairRound to push to.
    unlinked.run(x[0]);
    CModGlowrineModule* m0 = rig.module<CModGlowrineModule>(0);
    CModGlowrineModule* m1 = rig.module<CModGlowrineModule>(1);
    const double running = rig.state(1).running;
    EXPECT_FALSE(m0->processPair(*other.module<CModGlowrineModule>(1)));  // another context
    EXPECT_FALSE(m0->processPair(*unlinked.module<CModGlowrineModule>(1)));
    EXPECT_FALSE(unlinked.module<CModGlowrineModule>(0)->processPair(*unlinked.module<CModGlowrineModule>(1)));
    CAudioModule plain;
    EXPECT_FALSE(m0->processPair(plain));
    // From here on, one property of m1 at a time is changed and then restored before the next, so
    // each refusal has a single cause.
    m1->processKernel = &kZEFTA_glowrine;
    EXPECT_FALSE(m0->processPair(*m1));
    m1->processKernel = &kZEFTA_glowrine2;
    const ZEFTAHandle state = m1->state;
    m1->state = kZEFTANoBuffer;
    EXPECT_FALSE(m0->processPair(*m1));
    // The missing state must be refused on the calling module as well as on the argument.
    EXPECT_FALSE(m1->processPair(*m0));
    m1->state = state;
    m1->frames = m0->frames + 1;
    EXPECT_FALSE(m0->processPair(*m1));
    m1->frames = m0->frames;
    // pairRound left both handles cleared, so they show that no refused call attached an output
    // buffer.
    EXPECT_EQ(m0->channels[0].handle, kZEFTANoBuffer);
    EXPECT_EQ(m1->channels[0].handle, kZEFTANoBuffer);
    EXPECT_EQ(rig.state(1).running, running);
}

}  // namespace
}  // namespace cmodglowrinetest
}  // namespace qel
