// Cookbook biquad generator: designs against the cookbook formulas in long double, settings and edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Audio/FilterGenTestUtil.h"

namespace qel {
namespace caudiofilterrbjgentest {
namespace {

using namespace fltest;

// The three ways to turn bw into alpha. Octaves is the form used when neither flag is set; Q and
// Type2 correspond to the is-q and is-type2 settings, which the tests never switch on together.
enum class Form { Octaves, Q, Type2 };

// The cookbook, written out independently in long double: normalised b0 b1 b2 a1 a2.
void cookbook(int type, Form form, long double fs, long double f0, long double dBgain,
              long double bw, long double out[5]) {
    // Dividing by 40 makes A the square root of the amplitude gain. For 9 dB, A is 1.679 and the
    // peak reaches A^2 = 2.818. The generator takes that linear gain instead of decibels, so the
    // caller converts.
    const long double A = std::pow(10.0L, dBgain / 40);
    const long double w0 = 2 * kPiL * f0 / fs;
    const long double c = std::cos(w0), s = std::sin(w0);
    long double alpha = 0;
    switch (form) {
        // The factor w0 / s compensates the frequency warping. At a quarter of the rate with bw =
        // 1 it is 1.571 and alpha is 0.572, against 0.354 in the Type2 form. It grows without
        // bound as s goes to 0 near half the rate.
        case Form::Octaves: alpha = s * std::sinh(std::log(2.0L) / 2 * bw * w0 / s); break;
        // In this form bw holds Q itself, so a larger value means a narrower band, the opposite of
        // the two octave forms.
        case Form::Q: alpha = s / (2 * bw); break;
        case Form::Type2: alpha = s * std::sinh(std::log(2.0L) / 2 * bw); break;
    }
    const long double sa = 2 * std::sqrt(A) * alpha;
    long double b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    switch (type) {
        case 0: b0 = (1 - c) / 2; b1 = 1 - c; b2 = b0; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 1: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = b0; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 2: b0 = alpha; b1 = 0; b2 = -alpha; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 3: b0 = s / 2; b1 = 0; b2 = -s / 2; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 4: b0 = 1; b1 = -2 * c; b2 = 1; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        // The numerator is the denominator in reverse order, which gives magnitude 1 at every
        // frequency and leaves only the phase to change.
        case 5: b0 = 1 - alpha; b1 = -2 * c; b2 = 1 + alpha; a0 = 1 + alpha; a1 = -2 * c; a2 = 1 - alpha; break;
        case 6:
            // At w0 the common terms cancel and the ratio is alpha A over alpha / A, which is A^2,
            // the full gain. At 0 Hz and half the rate the alpha terms cancel instead and the gain
            // is 1.
            b0 = 1 + alpha * A; b1 = -2 * c; b2 = 1 - alpha * A;
            a0 = 1 + alpha / A; a1 = -2 * c; a2 = 1 - alpha / A;
            break;
        case 7:
            // Low shelf: at 0 Hz the numerator sums to 4 A^2 (1 - c) and the denominator to 4 (1 -
            // c), so the gain is A^2. At half the rate the sums are equal and it is 1.
            b0 = A * ((A + 1) - (A - 1) * c + sa);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - sa);
            a0 = (A + 1) + (A - 1) * c + sa;
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - sa;
            break;
        case 8:
            // The high shelf is the low shelf with c replaced by -c and the signs of b1 and a1
            // turned, which swaps the two ends of the spectrum.
            b0 = A * ((A + 1) + (A - 1) * c + sa);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - sa);
            a0 = (A + 1) - (A - 1) * c + sa;
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - sa;
            break;
    }
    // Division by a0 matches the stored form, where the leading 1 of the denominator is left out.
    // Only types 0 to 8 have a case above; any other would leave a0 at 0, so callers must stay in
    // that range.
    out[0] = b0 / a0; out[1] = b1 / a0; out[2] = b2 / a0; out[3] = a1 / a0; out[4] = a2 / a0;
}

struct RBJFixture : ::testing::Test {
    // The flags default to the octave form without inversion. Settings go in as attribute text, so
    // the same parsing is exercised as for any other object.
    CAudioFilterRBJGen* make(const char* type, bool isQ = false, bool isType2 = false,
                             bool isInverted = false) {
        CError* err = nullptr;
        auto* gen = makeObject<CAudioFilterRBJGen>(
            tree.root, "rbj", {{"type", type}, {"is-q", isQ ? "true" : "false"},
                               {"is-type2", isType2 ? "true" : "false"},
                               {"is-inverted", isInverted ? "true" : "false"}},
            &err);
        EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
        return gen;
    }
    Tree tree;
};

TEST_F(RBJFixture, CookbookTypesMatchTheFormulasOverFrequenciesGainsAndWidths) {
    // 20000 Hz is close to half the rate, where the octave form is most extreme: w0 / s is about
    // 9.9, and with bw = 3 alpha reaches about 4200 but stays finite.
    const double freqs[] = {30.0, 1000.0, 9000.0, 20000.0};
    const double gainsDb[] = {-12.0, 0.5, 9.0};
    const double widths[] = {0.3, 1.0, 3.0};
    const Form forms[] = {Form::Octaves, Form::Q, Form::Type2};
    int checked = 0;
    for (int type = 0; type <= 8; ++type) {
        for (Form form : forms) {
            // One generator serves all 36 value combinations of a type and form, so a result that
            // depended on an earlier run would fail here.
            CAudioFilterRBJGen* gen = make(std::to_string(type).c_str(), form == Form::Q,
                                           form == Form::Type2);
            for (double f : freqs) {
                for (double dB : gainsDb) {
                    for (double bw : widths) {
                        CGenArrayOutput out;
                        // The same gain is given in two units: linear here, 10^(dB / 20), and in
                        // decibels to the reference. 9 dB is passed as 2.818.
                        run(gen, out, 44100.0,
                            Values{{"freq", f}, {"gain", std::pow(10.0, dB / 20)}, {"bw", bw}});
                        ASSERT_EQ(out.stages.count(), 1);
                        const CGenArrayElement* st = out.stages[0];
                        ASSERT_EQ(st->numerator.count(), 3);
                        ASSERT_EQ(st->denominator.count(), 2);
                        long double ref[5];
                        cookbook(type, form, 44100.0L, f, dB, bw, ref);
                        const double got[5] = {st->numerator[0], st->numerator[1], st->numerator[2],
                                               st->denominator[0], st->denominator[1]};
                        for (int i = 0; i < 5; ++i) {
                            // The tolerance is absolute for coefficients near 0 and relative for
                            // large ones, since shelf numerators can exceed 1 by a good margin.
                            EXPECT_NEAR(got[i], static_cast<double>(ref[i]),
                                        1e-11 * (1 + std::fabs(static_cast<double>(ref[i]))))
                                << "type " << type << " form " << int(form) << " f " << f
                                << " dB " << dB << " bw " << bw << " coef " << i;
                        }
                        EXPECT_EQ(out.latency, 0);
                        ++checked;
                    }
                }
            }
        }
    }
    // 972 designs; the count shows that no loop was cut short.
    EXPECT_EQ(checked, 9 * 3 * 4 * 3 * 3);
}

TEST_F(RBJFixture, OwnDesignsAllPassByRadiusAndUnitEdgeResonance) {
    // Type 9: flat magnitude, poles at radius B (a2 = B^2); B = 1 puts them on the unit circle.
    CAudioFilterRBJGen* allPass = make("9");
    for (double radius : {0.5, 0.9, 1.0}) {
        CGenArrayOutput out;
        // For this type bw carries the pole radius, not a width: 0.9 must give a2 = 0.81.
        run(allPass, out, 48000.0, Values{{"freq", 3000.0}, {"gain", 1.0}, {"bw", radius}});
        ASSERT_EQ(out.stages.count(), 1);
        EXPECT_NEAR(out.stages[0]->denominator[1], radius * radius, 1e-15);
        for (double x : {0.0, 0.01, 0.0625, 0.2, 0.5}) {
            EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], x)), 1.0, 1e-12) << radius;
        }
    }
    // Type 10: 1 at 0 Hz and at half the sample rate, s / alpha at w0 (2Q in the Q form).
    CAudioFilterRBJGen* resonance = make("10", true);
    CGenArrayOutput out;
    run(resonance, out, 48000.0, Values{{"freq", 6000.0}, {"gain", 1.0}, {"bw", 3.0}});
    ASSERT_EQ(out.stages.count(), 1);
    EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], 0.0)), 1.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], 0.5)), 1.0, 1e-12);
    // 0.125 is the centre, 6000 / 48000. With Q = 3, alpha is s / 6, so s / alpha is 6.
    EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], 0.125)), 6.0, 1e-9);
}

TEST_F(RBJFixture, ResponsesAtTheCentreFrequency) {
    const double fs = 44100.0, f = 2500.0;
    const double x = f / fs;
    // Type 2 has unity gain at w0; type 3 has s / (2 alpha), which is Q in the Q form.
    CGenArrayOutput out;
    // The run order fixes the stage indices used below. The width of 1.5 should not show in the
    // result, as this type peaks at 1 for any alpha.
    run(make("2"), out, fs, Values{{"freq", f}, {"gain", 1.0}, {"bw", 1.5}});
    run(make("3", true), out, fs, Values{{"freq", f}, {"gain", 1.0}, {"bw", 4.0}});
    // Peak gain at the centre for the peaking type.
    run(make("6"), out, fs, Values{{"freq", f}, {"gain", 3.0}, {"bw", 1.0}});
    ASSERT_EQ(out.stages.count(), 3);
    EXPECT_NEAR(static_cast<double>(magnitude(out.stages[0], x)), 1.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(magnitude(out.stages[1], x)), 4.0, 1e-9);
    EXPECT_NEAR(static_cast<double>(magnitude(out.stages[2], x)), 3.0, 1e-9);
}

// A gain of 1 makes A = 1, so alpha A equals alpha / A and each (A - 1) term in the shelves
// vanishes. Numerator and denominator become the same polynomial.
TEST_F(RBJFixture, UnityGainMakesPeakAndShelvesFlat) {
    for (const char* type : {"6", "7", "8"}) {
        CGenArrayOutput out;
        run(make(type), out, 44100.0, Values{{"freq", 800.0}, {"gain", 1.0}, {"bw", 2.0}});
        ASSERT_EQ(out.stages.count(), 1);
        const CGenArrayElement* st = out.stages[0];
        EXPECT_NEAR(st->numerator[0], 1.0, 1e-14) << type;
        // The indices are shifted by one because the denominator starts at a1: numerator[1] pairs
        // with denominator[0].
        EXPECT_NEAR(st->numerator[1], st->denominator[0], 1e-14) << type;
        EXPECT_NEAR(st->numerator[2], st->denominator[1], 1e-14) << type;
    }
}

TEST_F(RBJFixture, InvertedNegatesOnlyTheLowAndHighPassNumerators) {
    const Values v{{"freq", 1200.0}, {"gain", 2.0}, {"bw", 1.0}};
    for (const char* type : {"0", "1", "6"}) {
        CGenArrayOutput plain, inverted;
        run(make(type), plain, 44100.0, v);
        run(make(type, false, false, true), inverted, 44100.0, v);
        // Compared as std::string, since == on the two char pointers would compare addresses. Type
        // 6 stands for the types on which the setting has no effect.
        const double sign = std::string(type) == "6" ? 1.0 : -1.0;
        // Exact comparison is possible because changing the sign of a double never rounds.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inverted.stages[0]->numerator[i], sign * plain.stages[0]->numerator[i]);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(inverted.stages[0]->denominator[i], plain.stages[0]->denominator[i]);
    }
}

TEST_F(RBJFixture, CookbookWidthIsWiderThanType2TowardsHalfTheRate) {
    // Same freq and bw: the warping factor w0 / sin w0 makes alpha (a2 = (1 - alpha) / (1 +
    // alpha) smaller) larger, increasingly so near half the sample rate.
    double ratioLow = 0, ratioHigh = 0;
    // The factor w0 / sin w0 is about 1.003 at 1000 Hz and 4.7 at 18000 Hz, so the two alpha
    // ratios come out near 1.004 and 6.9.
    for (double f : {1000.0, 18000.0}) {
        CGenArrayOutput cook, t2;
        const Values v{{"freq", f}, {"gain", 1.0}, {"bw", 1.0}};
        run(make("2"), cook, 44100.0, v);
        run(make("2", false, true), t2, 44100.0, v);
        // Band-pass b0 = alpha / (1 + alpha).
        const double alphaCook = cook.stages[0]->numerator[0] / (1 - cook.stages[0]->numerator[0]);
        // Solves b0 = alpha / (1 + alpha) for alpha, since the stage keeps only normalised
        // coefficients. An alpha of 0.5 gives b0 = 1/3, and (1/3) / (2/3) gives 0.5 back.
        const double alphaT2 = t2.stages[0]->numerator[0] / (1 - t2.stages[0]->numerator[0]);
        EXPECT_GT(alphaCook, alphaT2);
        (f < 2000 ? ratioLow : ratioHigh) = alphaCook / alphaT2;
    }
    EXPECT_GT(ratioHigh, ratioLow);
}

TEST_F(RBJFixture, FrequencyLimitAndMissingValues) {
    CAudioFilterRBJGen* gen = make("0");
    CGenArrayOutput out;
    // Twice 22050.5 is 44101, just above the rate, so no stage is made.
    run(gen, out, 44100.0, Values{{"freq", 22050.5}, {"gain", 1.0}, {"bw", 1.0}});
    EXPECT_EQ(out.stages.count(), 0);
    // Each of these three runs leaves out one value. Gain is required even for this low-pass,
    // whose formulas do not use it.
    run(gen, out, 44100.0, Values{{"gain", 1.0}, {"bw", 1.0}});
    run(gen, out, 44100.0, Values{{"freq", 1000.0}, {"bw", 1.0}});
    run(gen, out, 44100.0, Values{{"freq", 1000.0}, {"gain", 1.0}});
    EXPECT_EQ(out.stages.count(), 0);
    // An index equal to the value count counts as missing.
    Values v{{"freq", 1000.0}, {"gain", 1.0}, {"bw", 1.0}};
    // The map holds indices into the value list. Three values allow 0 to 2, so 3 is the first
    // index that must be refused instead of read.
    v.names.find(CString("freq"))->value = 3;
    run(gen, out, 44100.0, v);
    EXPECT_EQ(out.stages.count(), 0);
    EXPECT_EQ(out.latency, 0);
    // 2 freq equal to the rate still designs (type-2 form: finite there).
    run(make("0", false, true), out, 44100.0, Values{{"freq", 22050.0}, {"gain", 1.0}, {"bw", 1.0}});
    EXPECT_EQ(out.stages.count(), 1);
}

TEST_F(RBJFixture, NoNaNOrInfinityAtHalfTheRateOrWithABadSampleRate) {
    // The cookbook bandwidth form overflows at exactly half the rate (sin w0 vanishes); such a
    // design, a zero width or a sample rate that is not positive appends nothing.
    struct Case { double fs, freq, bw; };
    // Rounded sin(pi) is about 1.2e-16 and not 0, so w0 / s is finite but huge, and sinh overflows
    // even for a width of 0.01. The 22049.99999 row gets the same overflow just below the limit,
    // where a plain frequency check would let it through.
    const Case cases[] = {{44100.0, 22050.0, 1.0}, {48000.0, 24000.0, 0.01}, {44100.0, 22049.99999, 7.0},
                          {0.0, 0.0, 1.0},         {-44100.0, 100.0, 1.0},   {44100.0, 0.0, 1.0},
                          {44100.0, 1000.0, 0.0}};
    for (int type = 0; type <= 10; ++type) {
        for (Form form : {Form::Octaves, Form::Q, Form::Type2}) {
            CAudioFilterRBJGen* gen =
                make(std::to_string(type).c_str(), form == Form::Q, form == Form::Type2);
            for (const Case& c : cases) {
                CGenArrayOutput out;
                run(gen, out, c.fs, Values{{"freq", c.freq}, {"gain", 4.0}, {"bw", c.bw}});
                // An empty output passes this loop, so the rows only demand that whatever is
                // appended is finite.
                for (const CGenArrayElement* st : out.stages) {
                    for (double x : st->numerator) EXPECT_TRUE(std::isfinite(x)) << type;
                    for (double x : st->denominator) EXPECT_TRUE(std::isfinite(x)) << type;
                }
            }
            CGenArrayOutput atHalf;
            run(gen, atHalf, 44100.0, Values{{"freq", 22050.0}, {"gain", 4.0}, {"bw", 1.0}});
            // Type 9 is exempt because bw is its pole radius and no alpha is computed. The other
            // two forms stay finite at this point, and their count is not fixed here.
            if (form == Form::Octaves && type != 9) {
                EXPECT_EQ(atHalf.stages.count(), 0) << type;
            }
        }
    }
}

TEST_F(RBJFixture, KernelSetFollowsTheNumeratorKind) {
    CZEFTAContext* context = new CZEFTAContext;
    // The process kernel follows the numerator's shape: b0 (1, 2, 1) for low-pass, b0 (1, -2, 1)
    // for high-pass and (b0, 0, -b0) for both band-passes, hence one kernel for types 2 and 3. The
    // peaking numerator has no such pattern and takes the general kernel.
    const struct { const char* type; const CZEFTAKernelDesc* process; } cases[] = {
        {"0", &kZEFTA_fltbiqlp}, {"1", &kZEFTA_fltbiqhp},     {"2", &kZEFTA_fltbiqbp},
        {"3", &kZEFTA_fltbiqbp}, {"4", &kZEFTA_fltbiqnotch}, {"6", &kZEFTA_fltbiqcommon}};
    for (const auto& c : cases) {
        // Local to the loop, so each output is destroyed before the context is deleted at the end.
        CGenArrayOutput out;
        run(make(c.type), out, 44100.0, Values{{"freq", 500.0}, {"gain", 2.0}, {"bw", 1.0}}, context);
        ASSERT_EQ(out.stages.count(), 1);
        const CZEFTAFilterKernelSet* set = out.stages[0]->kernels;
        ASSERT_NE(set, nullptr);
        // Init, update and state size are the same for every type listed, so only the process
        // kernel varies with the type.
        EXPECT_EQ(set->initKernel, &kZEFTA_fltbiqi);
        EXPECT_EQ(set->updateKernel, &kZEFTA_fltbiqu);
        EXPECT_EQ(set->processKernel, c.process) << c.type;
        EXPECT_EQ(set->stateBytes, 200);
    }
    CGenArrayOutput noContext;
    // Without a context the design is still appended, with a null kernel set that callers must
    // check for.
    run(make("0"), noContext, 44100.0, Values{{"freq", 500.0}, {"gain", 2.0}, {"bw", 1.0}});
    EXPECT_EQ(noContext.stages[0]->kernels, nullptr);
    delete context;
}

TEST_F(RBJFixture, TypeOutsideTheTableFailsWithTheAttributeText) {
    // One value past each end of the valid range 0 to 10. The message quotes the attribute as
    // written, including the minus sign.
    for (const char* type : {"11", "-1"}) {
        CError* err = nullptr;
        makeObject<CAudioFilterRBJGen>(tree.root, "bad", {{"type", type}}, &err);
        EXPECT_EQ(objtest::takeMessage(err),
                  std::string("Invalid filter type '") + type + "' specified.");
    }
}

}  // namespace
}  // namespace caudiofilterrbjgentest
}  // namespace qel
