// IIR filter module: responses against the cookbook formulas, coefficient glides, type cross-fades, chain length and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Audio/Processes/CModFilterIIR.h"
#include "Zefta/ZeftaBiquad.h"
#include "tests/Filters/FilterModuleTestUtil.h"
#include "tests/Zefta/ZeftaFilterTestUtil.h"

namespace qel {
namespace cmodfilteriirtest {
namespace {

using namespace filtertest;

// round(bw) identical peaking stages of one octave at "freq" with "gain": a generator whose
// stage count follows a value.
class CRepeatPeakGen : public CAudioFilterGen {
public:
    static CObject* create(CClassTable* t) { return createObject<CRepeatPeakGen>(t); }
    void generate(CGenArrayOutput& output, double rate, const double* values, int32_t count,
                  const CFilterValueNames& names, CZEFTAContext* context, const double*) const override {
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

// One stage of every kind the filter kernels run: the five biquad numerator forms around the
// peaking design at "freq" and "gain", and the three one-pole forms with their pole near "freq".
class CMixedChainGen : public CAudioFilterGen {
public:
    static CObject* create(CClassTable* t) { return createObject<CMixedChainGen>(t); }
    void generate(CGenArrayOutput& output, double rate, const double* values, int32_t count,
                  const CFilterValueNames& names, CZEFTAContext* context, const double*) const override {
        double f = 0, g = 0;
        if (!findValue(names, values, count, "freq", f) || !findValue(names, values, count, "gain", g)) return;
        CBiquadDesign d;
        double c[5];
        if (!CAudioFilterRBJGen::design(6, false, false, false, rate, f, g, 1.0, d) || !normaliseBiquad(d, c)) return;
        const double p = std::exp(-2 * kPiL * f / rate);
        for (int32_t id : {kFilterSetBiquad, kFilterSetLowPass1, kFilterSetBiquadLowPass, kFilterSetHighPass1,
                           kFilterSetBiquadHighPass, kFilterSetHighPass1Gain, kFilterSetBiquadBandPass,
                           kFilterSetBiquadNotch}) {
            if (id == kFilterSetLowPass1 || id == kFilterSetHighPass1 || id == kFilterSetHighPass1Gain) {
                CGenArrayElement* stage = appendStage(output);
                stage->kernels = CZEFTAFilterWorkspace::attach(context, id);
                stage->numerator.add(1 - p);
                stage->numerator.add(0.5 * g * p);
                stage->denominator.add(-p);
            } else {
                appendBiquad(output, c, id, context);
            }
        }
    }
};

struct IIRRig : ModuleRig<CModFilterIIRDef> {
    // Array: 0 peaking, 1 low-pass, 2 repeated peaking, 3 every stage kind; "index" smooth,
    // fade 0.015 s.
    void build(double rate, double index, double freq, double gain, double bw, const char* genArray = "^arr",
               int32_t channels = 1) {
        make<CAudioFilterRBJGen>(defRoot.root, "peak", {{"type", "6"}});
        make<CAudioFilterRBJGen>(defRoot.root, "lp", {{"type", "0"}});
        make<CRepeatPeakGen>(defRoot.root, "rep", {});
        make<CMixedChainGen>(defRoot.root, "mix", {});
        auto* arr = make<CAudioFilterGenArray>(defRoot.root, "arr", {});
        make<CAudioFilterGenArrayItem>(arr, "i0", {{"fltgen", "^^peak"}, {"index", "0"}});
        make<CAudioFilterGenArrayItem>(arr, "i1", {{"fltgen", "^^lp"}, {"index", "1"}});
        make<CAudioFilterGenArrayItem>(arr, "i2", {{"fltgen", "^^rep"}, {"index", "2"}});
        make<CAudioFilterGenArrayItem>(arr, "i3", {{"fltgen", "^^mix"}, {"index", "3"}});
        finish(arr);
        define({{"gen-array", genArray}, {"smooth-update-params", "index"}, {"xfade-length", "0.015"}});
        ModuleRig::build({{"index", index}, {"freq", freq}, {"gain", gain}, {"bw", bw}}, rate, channels);
    }
    CModFilterIIRModule* iir(int32_t slot = 0) { return module<CModFilterIIRModule>(slot); }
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

// y of the cookbook biquad c run over x from zero memory, in long double.
std::vector<long double> cookbookOutput(const long double c[6], const std::vector<double>& x) {
    std::vector<long double> y(x.size());
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        y[n] = (c[0] * x[n] + c[1] * x1 + c[2] * x2 - c[4] * y1 - c[5] * y2) / c[3];
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

// The raised-cosine fade of N frames from `from` to `to` (to alone from frame N on).
std::vector<long double> fadeFrom(const std::vector<long double>& from, const std::vector<long double>& to,
                                  int32_t frames) {
    std::vector<long double> y(to.size());
    for (size_t n = 0; n < to.size(); ++n) {
        const long double w = n < static_cast<size_t>(frames) ? 0.5L - 0.5L * std::cos(kPiL * n / frames) : 1.0L;
        y[n] = w * to[n] + (1 - w) * from[n];
    }
    return y;
}

void expectSignal(const std::vector<double>& got, const std::vector<long double>& expected, double tolerance) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t n = 0; n < got.size(); ++n)
        ASSERT_NEAR(got[n], static_cast<double>(expected[n]), tolerance) << "frame " << n;
}

// A design the generator refuses (a frequency above half the rate) leaves no filter, whatever the
// band held: the running chain fades out over the fade length and the input then passes
// unchanged. Back in range, the new chain fades in from the input, starting from zero memory.
TEST_F(IIRFixture, RefusedDesignFadesToTheUnchangedInputAndBack) {
    build(44100, 0, 1000, 4.0, 1.0);
    const std::vector<double> x = test::noise(4 * 2048, 7);
    auto part = [&](int32_t from, int32_t to) { return std::vector<double>(x.begin() + from, x.begin() + to); };
    long double peak1k[6], peak2k[6];
    cookbookPeak(1000, 4.0, 1.0, 44100, peak1k);
    cookbookPeak(2000, 4.0, 1.0, 44100, peak2k);
    const std::vector<long double> old = cookbookOutput(peak1k, part(0, 4096));
    expectSignal(run(part(0, 2048)), std::vector<long double>(old.begin(), old.begin() + 2048), 1e-9);

    set("freq", 30000);
    const std::vector<long double> oldTail(old.begin() + 2048, old.end());
    const std::vector<double> input = part(2048, 4096);
    expectSignal(run(input), fadeFrom(oldTail, std::vector<long double>(input.begin(), input.end()), 662), 1e-9);
    EXPECT_EQ(iir()->stageCount(), 0);
    EXPECT_FALSE(terminal()->slots[0]->fading);
    EXPECT_EQ(run(part(4096, 6144)), part(4096, 6144));

    set("freq", 2000);
    const std::vector<double> back = part(6144, 8192);
    expectSignal(run(back), fadeFrom(std::vector<long double>(back.begin(), back.end()), cookbookOutput(peak2k, back), 662),
                 1e-9);
    EXPECT_EQ(iir()->stageCount(), 1);
}

// A band built into a stream that already runs (a new type, a new band) fades in from its input
// instead of starting at once; one built with the stream starts at once.
TEST(CModFilterIIR, ChainJoiningARunningStreamFadesInFromItsInput) {
    for (double start : {0.0, 2.5}) {
        IIRRig rig;
        rig.startTime = start;
        rig.build(44100, 0, 1000, 4.0, 1.0);
        const std::vector<double> x = test::noise(2048, 11);
        long double peak[6];
        cookbookPeak(1000, 4.0, 1.0, 44100, peak);
        const std::vector<long double> filtered = cookbookOutput(peak, x);
        const std::vector<long double> expected =
            start > 0 ? fadeFrom(std::vector<long double>(x.begin(), x.end()), filtered, 662) : filtered;
        std::vector<double> out = rig.run(x);
        ASSERT_GE(out.size(), x.size());
        out.erase(out.begin(), out.end() - static_cast<long>(x.size()));  // the sink started at 0
        expectSignal(out, expected, 1e-9);
        EXPECT_FALSE(rig.terminal()->slots[0]->fading);
    }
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

using test::noise;

// The meaningful fields of every stage state of a module, byte by byte: the glide's only while
// it runs, the queued set's only while it waits (the rest, and the padding, hold whatever the
// pool's buffers held before).
template <class T>
void appendBytes(std::vector<uint8_t>& bytes, const T& field) {
    const auto* p = reinterpret_cast<const uint8_t*>(&field);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}
std::vector<uint8_t> stageBytes(IIRRig& rig, int32_t slot) {
    std::vector<uint8_t> bytes;
    for (const auto& s : rig.iir(slot)->states) {
        const double* p = rig.instance.kernel->resolve(s.state);
        if (s.stateBytes == kZEFTABiquadStateBytes) {
            const auto& b = *reinterpret_cast<const ZEFTABiquadState*>(p);
            appendBytes(bytes, b.current);
            appendBytes(bytes, b.stateA);
            for (int32_t f : {b.glideLeft, int32_t{b.queuedFlag}, b.glideLength}) appendBytes(bytes, f);
            if (b.glideLeft > 0) {
                appendBytes(bytes, b.target);
                appendBytes(bytes, b.stateB);
                for (double f : {b.sweep, b.sweepPrevious, b.sweepFactor}) appendBytes(bytes, f);
            }
            if (b.queuedFlag != 0) appendBytes(bytes, b.queued);
        } else {
            const auto& o = *reinterpret_cast<const ZEFTAOnePoleState*>(p);
            for (double f : {o.k, o.g, o.y}) appendBytes(bytes, f);
            for (int32_t f : {o.glideLeft, int32_t{o.queuedFlag}, o.glideLength}) appendBytes(bytes, f);
            if (o.glideLeft > 0) {
                for (double f : {o.targetK, o.targetG, o.sweep, o.sweepPrevious, o.sweepFactor}) appendBytes(bytes, f);
            }
            if (o.queuedFlag != 0) {
                for (double f : {o.queuedK, o.queuedG}) appendBytes(bytes, f);
            }
        }
    }
    return bytes;
}

// Starts a glide of every stage of one module to the coefficients it runs (the update kernel on
// its own coefficient buffer): a glide in that channel only. Twice in a row queues the second.
void glideOneChannel(IIRRig& rig, int32_t slot) {
    CModFilterIIRModule* m = rig.iir(slot);
    for (int32_t k = 0; k < m->stageCount(); ++k) {
        const CGenArrayElement* stage = m->stageList().stages[k];
        const ZEFTAHandle ops[2] = {m->states[k].state, stage->coefHandle};
        runGraphKernel(rig.instance.kernel, m->states[k].updateKernel, stage->coefCount, m->sampleRate, ops, 2);
    }
}

TEST(CModFilterIIR, ProcessPairEqualsProcessOfEachModuleBitForBit) {
    // Two identical rigs of two channels over the chain of every stage kind: one runs its
    // modules through processPair, the other through process().
    IIRRig paired, single;
    for (IIRRig* rig : {&paired, &single}) {
        rig->build(44100, 3, 1000, 2.0, 1.0, "^arr", 2);
        rig->runConstant(16, 0.0);
        ASSERT_EQ(rig->iir(0)->stageCount(), 8);
        ASSERT_EQ(rig->iir(1)->stageCount(), 8);
    }
    const int32_t slotsBefore = slotsInUse(paired.instance.kernel);
    struct Round {
        int32_t n;
        double freq;           // a value change before the round (0: none): glides in both channels
        int32_t glides[2];     // glides started in one channel's stages only
    };
    const Round rounds[] = {{1, 0, {0, 0}},    {7, 0, {0, 0}},    {512, 2000, {0, 0}}, {512, 0, {0, 0}},
                            {7, 0, {1, 0}},    {512, 0, {0, 2}},  {1, 3000, {1, 0}},   {512, 0, {0, 0}},
                            {512, 0, {0, 0}},  {7, 0, {0, 0}}};
    uint32_t seed = 1;
    for (const Round& r : rounds) {
        SCOPED_TRACE(testing::Message() << "round of " << r.n << " after seed " << seed);
        for (IIRRig* rig : {&paired, &single}) {
            if (r.freq > 0) {
                rig->set("freq", r.freq);
                rig->t->applyParamChanges();
                ASSERT_GT(rig->stageState(0).glideLeft, 0);
            }
            for (int32_t c = 0; c < 2; ++c) {
                for (int32_t g = 0; g < r.glides[c]; ++g) glideOneChannel(*rig, c);
            }
        }
        const std::vector<double> x[2] = {noise(r.n, seed), std::vector<double>(static_cast<size_t>(r.n), 0.25 * seed)};
        ++seed;
        const auto a = directRound<CModFilterIIRModule>(paired, true, x);
        const auto b = directRound<CModFilterIIRModule>(single, false, x);
        for (int32_t c = 0; c < 2; ++c) {
            ASSERT_EQ(std::memcmp(a[c].data(), b[c].data(), sizeof(double) * r.n), 0) << "channel " << c;
            EXPECT_EQ(stageBytes(paired, c), stageBytes(single, c)) << "channel " << c;
        }
        EXPECT_EQ(slotsInUse(paired.instance.kernel), slotsBefore);
        EXPECT_EQ(slotsInUse(single.instance.kernel), slotsBefore);
    }
}

TEST(CModFilterIIR, TwoChannelsThroughTheTerminalEqualOneChannelRigs) {
    // The terminal pairs the two channels' modules; each channel alone in a rig of its own
    // runs process(). Several stages, a value change gliding mid-run.
    IIRRig both, alone[2];
    both.build(48000, 2, 1500, 2.0, 3.0, "^arr", 2);
    for (IIRRig& rig : alone) rig.build(48000, 2, 1500, 2.0, 3.0);
    std::vector<double> got[2], expected[2];
    for (int32_t round = 0; round < 6; ++round) {
        const int32_t n = round == 1 ? 7 : 512;
        if (round == 2) {
            both.set("gain", 0.5);
            for (IIRRig& rig : alone) rig.set("gain", 0.5);
        }
        const std::vector<double> x[2] = {noise(n, 40 + round), noise(n, 50 + round, 0.01)};
        for (int32_t c = 0; c < 2; ++c) {
            EXPECT_TRUE(both.in->current->pushChunk(c, buffer(both.instance.kernel, x[c]), n));
            const std::vector<double> y = alone[c].run(x[c]);
            expected[c].insert(expected[c].end(), y.begin(), y.end());
        }
        both.t->process();
        both.sink->process();
    }
    ASSERT_EQ(both.iir(0)->stageCount(), 3);
    ASSERT_EQ(both.sink->received.size(), 2u);
    for (int32_t c = 0; c < 2; ++c) {
        got[c] = both.sink->received[c];
        ASSERT_EQ(got[c].size(), expected[c].size());
        EXPECT_EQ(std::memcmp(got[c].data(), expected[c].data(), sizeof(double) * got[c].size()), 0) << c;
    }
}

TEST(CModFilterIIR, ProcessPairDeclinesModulesItCannotRunTogether) {
    IIRRig rig, other, bypass;
    rig.build(44100, 3, 1000, 2.0, 1.0, "^arr", 2);
    other.build(44100, 3, 1000, 2.0, 1.0, "^arr", 2);
    bypass.build(44100, 5, 1000, 2.0, 1.0, "^arr", 2);  // no item at index 5: no stages
    for (IIRRig* r : {&rig, &other, &bypass}) r->runConstant(16, 0.0);
    CModFilterIIRModule* m0 = rig.iir(0);
    CModFilterIIRModule* m1 = rig.iir(1);
    const int32_t slots = slotsInUse(rig.instance.kernel);
    // Another kernel context; no stages; stage lists of different lengths.
    EXPECT_FALSE(m0->processPair(*other.iir(1)));
    EXPECT_FALSE(bypass.iir(0)->processPair(*bypass.iir(1)));
    const CModFilterIIRModule::CStageState last = m1->states[m1->stageCount() - 1];
    m1->states.setCount(m1->stageCount() - 1);
    EXPECT_FALSE(m0->processPair(*m1));
    m1->states.add(last);
    EXPECT_EQ(m0->channels[0].handle, kZEFTANoBuffer);
    EXPECT_EQ(m1->channels[0].handle, kZEFTANoBuffer);
    EXPECT_EQ(slotsInUse(rig.instance.kernel), slots);
}

}  // namespace
}  // namespace cmodfilteriirtest
}  // namespace qel
