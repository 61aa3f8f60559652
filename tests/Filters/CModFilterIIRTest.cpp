// IIR filter module: responses against the cookbook formulas, coefficient glides, type cross-fades, chain length and reset.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Processes/CModFilterIIR.h"
#include "Zefta/ZeftaBiquad.h"
#include "tests/Filters/FilterModuleTestUtil.h"

namespace qel {
namespace {

using namespace filtertest;

// round(bw) identical peaking stages of one octave at "freq" with "gain": a generator whose
// stage count follows a value.
class CRepeatPeakGen : public CAudioFilterGen {
public:
    static CObject* create(CClassTable* t) { return createObject<CRepeatPeakGen>(t); }
    void generate(CGenArrayOutput& output, double rate, const double* values, int32_t count,
                  const CFilterValueNames& names, CZEFTAContext* context) const override {
        double f = 0, g = 0, bw = 0;
        if (!findValue(names, values, count, "freq", f) || !findValue(names, values, count, "gain", g) ||
            !findValue(names, values, count, "bw", bw))
            return;
        CBiquadDesign d;
        double c[5];
        if (!CAudioFilterRBJGen::design(6, false, false, false, rate, f, g, 1.0, d) || !normaliseBiquad(d, c)) return;
        for (int32_t i = 0; i < static_cast<int32_t>(std::lround(bw)); ++i) appendBiquad(output, c, 11, context);
    }
};

struct IIRRig : ModuleRig<CModFilterIIRDef> {
    // Array: 0 peaking, 1 low-pass, 2 repeated peaking; "index" smooth, fade 0.015 s.
    void build(double rate, double index, double freq, double gain, double bw, const char* genArray = "^arr") {
        make<CAudioFilterRBJGen>(defRoot.root, "peak", {{"type", "6"}});
        make<CAudioFilterRBJGen>(defRoot.root, "lp", {{"type", "0"}});
        make<CRepeatPeakGen>(defRoot.root, "rep", {});
        auto* arr = make<CAudioFilterGenArray>(defRoot.root, "arr", {});
        make<CAudioFilterGenArrayItem>(arr, "i0", {{"fltgen", "^^peak"}, {"index", "0"}});
        make<CAudioFilterGenArrayItem>(arr, "i1", {{"fltgen", "^^lp"}, {"index", "1"}});
        make<CAudioFilterGenArrayItem>(arr, "i2", {{"fltgen", "^^rep"}, {"index", "2"}});
        finish(arr);
        define({{"gen-array", genArray}, {"smooth-update-params", "index"}, {"xfade-length", "0.015"}});
        ModuleRig::build({{"index", index}, {"freq", freq}, {"gain", gain}, {"bw", bw}}, rate);
    }
    CModFilterIIRModule* iir() { return module<CModFilterIIRModule>(); }
    const ZEFTABiquadState& stageState(int32_t k) {
        return *reinterpret_cast<const ZEFTABiquadState*>(instance.kernel->resolve(iir()->states[k].state));
    }
};

struct IIRFixture : ::testing::Test, IIRRig {};

// The measured response at a few frequencies against the product of `stages` cookbook stages.
void expectResponse(const std::vector<double>& h, const long double c[6], int32_t stages, double rate) {
    for (double f : {20.0, 300.0, 1000.0, 2500.0, 8000.0, 15000.0}) {
        const cplx expected = std::pow(biquadResponse(c, f, rate), stages);
        const cplx got = measuredResponse(h, f, rate);
        EXPECT_NEAR(static_cast<double>(std::abs(got)), static_cast<double>(std::abs(expected)),
                    1e-9 * static_cast<double>(std::abs(expected)) + 1e-12)
            << f;
    }
}

TEST(CModFilterIIR, MagnitudeResponseMatchesTheCookbookDesign) {
    struct Case {
        double rate, index, freq, gain, bw;
        int32_t stages;
    };
    const Case cases[] = {{44100, 0, 1000, 4.0, 1.0, 1}, {48000, 0, 3000, 0.25, 2.7, 1},
                          {44100, 1, 2000, 1.0, 1.0, 1}, {96000, 1, 8000, 1.0, 0.5, 1},
                          {44100, 2, 1500, 2.0, 3.0, 3}};
    for (const Case& c : cases) {
        IIRRig rig;
        rig.build(c.rate, c.index, c.freq, c.gain, c.bw);
        const std::vector<double> h = rig.impulse(16384);
        long double ref[6];
        if (c.index == 1) {
            cookbookLowPass(c.freq, c.bw, c.rate, ref);
        } else {
            cookbookPeak(c.freq, c.gain, c.index == 2 ? 1.0 : c.bw, c.rate, ref);
        }
        ASSERT_EQ(rig.iir()->stageCount(), c.stages);
        expectResponse(h, ref, c.stages, c.rate);
    }
}

TEST(CModFilterIIR, ValueChangeGlidesToTheNewCoefficientsOverRound0025Fs) {
    for (double rate : {44100.0, 48000.0}) {
        IIRRig rig;
        rig.build(rate, 0, 1000, 4.0, 1.0);
        rig.runConstant(64, 0.5);
        CModFilterIIRModule* before = rig.iir();
        rig.set("freq", 2000);
        const int32_t glide = static_cast<int32_t>(std::floor(0.025 * rate + 0.5));  // 1103, 1200
        rig.runConstant(glide - 1, 0.5);
        // Updated in place, no cross-fade.
        EXPECT_EQ(rig.iir(), before);
        EXPECT_FALSE(rig.terminal()->slots[0]->fading);
        EXPECT_EQ(rig.stageState(0).glideLeft, 1);
        rig.runConstant(1, 0.5);
        EXPECT_EQ(rig.stageState(0).glideLeft, 0);
        long double ref[6];
        cookbookPeak(2000, 4.0, 1.0, rate, ref);
        const ZEFTABiquadState& s = rig.stageState(0);
        const long double expected[5] = {ref[0] / ref[3], ref[1] / ref[3], ref[2] / ref[3], -ref[4] / ref[3], -ref[5] / ref[3]};
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.current[i], static_cast<double>(expected[i]), 1e-12) << i;
        // Afterwards the chain filters with the new response.
        rig.t->reset();
        expectResponse(rig.impulse(16384), ref, 1, rate);
    }
}

TEST_F(IIRFixture, TypeChangeCrossFadesToAFreshChain) {
    build(44100, 0, 1000, 4.0, 1.0);
    runConstant(256, 1.0);
    CModFilterIIRModule* old = iir();
    set("index", 1);
    runConstant(16, 1.0);
    ASSERT_TRUE(terminal()->slots[0]->fading);
    EXPECT_NE(iir(), old);
    EXPECT_EQ(iir()->stageCount(), 1);
    // 0.015 s at 44100 Hz: 662 frames of fade; afterwards only the low-pass runs (DC gain 1,
    // like the peaking filter, so a constant input stays 1 through the fade).
    const std::vector<double> out = runConstant(2048, 1.0);
    EXPECT_FALSE(terminal()->slots[0]->fading);
    EXPECT_EQ(terminal()->crossfadeFrames, 662);
    EXPECT_NEAR(out.back(), 1.0, 1e-9);
    t->reset();
    long double ref[6];
    cookbookLowPass(1000, 1.0, 44100, ref);
    expectResponse(impulse(16384), ref, 1, 44100);
}

TEST_F(IIRFixture, ChainIsCutToTheStageCountOfTheLatestGeneration) {
    build(44100, 2, 1500, 2.0, 3.0);
    runConstant(64, 0.0);
    ASSERT_EQ(iir()->stageCount(), 3);
    set("bw", 1.0);
    runConstant(64, 0.0);
    EXPECT_EQ(iir()->stageCount(), 1);
    t->reset();
    long double ref[6];
    cookbookPeak(1500, 2.0, 1.0, 44100, ref);
    expectResponse(impulse(16384), ref, 1, 44100);
}

TEST_F(IIRFixture, FrequencyAboveHalfTheRateKeepsTheLastFilter) {
    build(44100, 0, 1000, 4.0, 1.0);
    runConstant(64, 0.0);
    set("freq", 30000);
    runConstant(4096, 0.0);
    ASSERT_EQ(iir()->stageCount(), 1);
    t->reset();
    long double ref[6];
    cookbookPeak(1000, 4.0, 1.0, 44100, ref);
    expectResponse(impulse(16384), ref, 1, 44100);
}

TEST(CModFilterIIR, PassesItsInputThroughWithoutAFilter) {
    struct Case {
        double index, freq;
        const char* genArray;
        bool logged;
    };
    // No item at the index; a fresh instance at a frequency above half the rate; no array.
    const Case cases[] = {{5, 1000, "^arr", false}, {-1, 1000, "^arr", false}, {0, 30000, "^arr", false},
                          {0, 1000, "^nothing", true}, {0, 1000, "", true}};
    for (const Case& c : cases) {
        LogCapture log;
        IIRRig rig;
        rig.build(44100, c.index, c.freq, 4.0, 1.0, c.genArray);
        const std::vector<double> x = {1.0, -0.5, 0.25, 0.75, 0.0, 3.0};
        EXPECT_EQ(rig.run(x), x) << c.index << " " << c.genArray;
        EXPECT_EQ(rig.iir()->stageCount(), 0);
        const bool found = log.text().find("The 'gen-array' '" + std::string(c.genArray) + "' not found in 't'.") !=
                           std::string::npos;
        EXPECT_EQ(found, c.logged) << c.genArray;
    }
}

TEST_F(IIRFixture, ResetDuringAGlideRestartsFromZeroMemoryWithTheNewCoefficients) {
    build(44100, 0, 1000, 4.0, 1.0);
    runConstant(64, 1.0);
    set("gain", 0.5);
    runConstant(100, 1.0);
    ASSERT_GT(stageState(0).glideLeft, 0);
    t->reset();
    const ZEFTABiquadState& s = stageState(0);
    EXPECT_EQ(s.glideLeft, 0);
    EXPECT_EQ(s.stateA[0], 0.0);
    EXPECT_EQ(s.stateA[1], 0.0);
    long double ref[6];
    cookbookPeak(1000, 0.5, 1.0, 44100, ref);
    EXPECT_NEAR(s.current[0], static_cast<double>(ref[0] / ref[3]), 1e-12);
    expectResponse(impulse(16384), ref, 1, 44100);
}

}  // namespace
}  // namespace qel
