// Gain stage: signed factor, pass-through by reference at unity, mute as noise, the process-wide noise seed.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "Sources/Audio/Processes/CModGain.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodgaintest {
namespace {

using namespace dyntest;

// Checks the gain stage alone on a bench and inside a terminal. The settings are reduced to one
// signed factor: unity hands the input buffer on, other factors write a new buffer, and mute
// replaces the signal with generated noise. Each noise state takes its seed from the process-wide
// g_noiseSeed when it is acquired, so tests that predict noise store a known seed before applying
// the mute.
const std::vector<double> kInput{0.5, -0.25, 1.0, 0.0};

// The noise a generator seeded with `seed` produces for n samples: s = s x 30013 + 30011,
// then +1e-11 when bit 23 of s is set, else -1e-11.
std::vector<double> noiseOf(uint32_t seed, int32_t n) {
    std::vector<double> out;
    uint32_t s = seed;
    for (int32_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is part of the sequence. From seed 0 the
        // first state is 30011, with bit 23 clear, giving -1e-11; the next is 900750154, with bit
        // 23 set, giving +1e-11.
        s = s * 30013u + 30011u;
        out.push_back((s & 0x800000u) ? 2e-11 - 1e-11 : -1e-11);
    }
    return out;
}

TEST(CModGainTest, FactorFollowsGainMuteAndPhaseInversion) {
    struct Case {
        double gain;
        double mute;
        double invert;
        double factor;
        bool passes;
    };
    // The divisor is 20 / ln 10, so this equals 10^(-18/20), about 0.1259.
    const double minus18 = std::exp(-18.0 / 8.685889638065037);
    // The switches are not plain 0 or 1: an inversion of 0.7 counts as on and a mute of 0.49 as
    // off. Inverted unity is not a pass-through, because its factor is -1.
    const Case cases[] = {
        {1.0, 0.0, 0.0, 1.0, true},
        {1.0, 0.0, 1.0, -1.0, false},
        {minus18, 0.0, 0.0, 0.12589254117941673, false},
        {minus18, 0.0, 0.7, -0.12589254117941673, false},
        {1.0 + 0x1p-52, 0.0, 0.0, 1.0 + 0x1p-52, true},  // within 2^-52 of 1: unity
        {1.0 + 0x1p-51, 0.0, 0.0, 1.0 + 0x1p-51, false},
        {1.0, 0.49, 0.0, 1.0, true},
    };
    for (const Case& c : cases) {
        ModuleBench bench;
        CModGainModule m;
        bench.adopt(m);
        bench.set(m, CModGainModule::kGain, {c.gain});
        bench.set(m, CModGainModule::kMute, {c.mute});
        bench.set(m, CModGainModule::kPhaseInvert, {c.invert});
        m.applyParams();
        EXPECT_EQ(m.active, !c.passes) << c.gain;
        bench.feed(m, {kInput});
        const ZEFTAHandle in = bench.chunks[0].handle;
        m.process();
        if (c.passes) {
            // The input buffer itself goes on, with one more reference and nothing copied.
            EXPECT_EQ(m.channels[0].handle, in);
            // One reference belongs to the bench's input chunk and one to the module's output. The
            // count has to be read before take, which gives the output's reference back.
            EXPECT_EQ(bench.kernel->slot(zeftaSlotOf(in)).refCount, 2);
        } else {
            EXPECT_NE(m.channels[0].handle, in);
        }
        const std::vector<double> out = bench.take(m, 0);
        for (size_t i = 0; i < kInput.size(); ++i) EXPECT_DOUBLE_EQ(out[i], kInput[i] * c.factor) << c.gain;
    }
}

TEST(CModGainTest, UnboundParametersPassTheInputThrough) {
    ModuleBench bench;
    CModGainModule m;
    bench.adopt(m);
    m.applyParams();
    EXPECT_FALSE(m.active);
    EXPECT_FALSE(m.muted);
    EXPECT_DOUBLE_EQ(m.factor, 1.0);
}

TEST(CModGainTest, MuteOutputsTheSeededNoiseAndIgnoresTheGain) {
    ModuleBench bench;
    CModGainModule m;
    bench.adopt(m);
    bench.set(m, CModGainModule::kGain, {4.0});
    bench.set(m, CModGainModule::kMute, {1.0});
    // The seed is drawn inside applyParams, so it has to be stored first. Acquiring the state also
    // moves the counter on by one.
    g_noiseSeed.store(0x12345678u);
    m.applyParams();
    ASSERT_TRUE(m.noise.isHeld());
    EXPECT_EQ(g_noiseSeed.load(), 0x12345679u);
    const std::vector<double> input(64, 0.75);
    std::vector<double> out = bench.run(m, input);
    std::vector<double> more = bench.run(m, input);  // the state carries on across rounds
    out.insert(out.end(), more.begin(), more.end());
    // Two blocks of 64 must match one run of 128; a generator restarted for each block would
    // differ from sample 64 on.
    const std::vector<double> expected = noiseOf(0x12345678u, 128);
    int32_t positives = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
        EXPECT_TRUE(out[i] == 1e-11 || out[i] == -1e-11) << i;
        positives += out[i] > 0.0 ? 1 : 0;
    }
    // Both signs must occur, so a constant output cannot pass as noise.
    EXPECT_GT(positives, 0);
    EXPECT_LT(positives, 128);
}

TEST(CModGainTest, MuteOffReleasesTheNoiseStateAndMutingAgainTakesALaterSeed) {
    ModuleBench bench;
    CModGainModule m;
    bench.adopt(m);
    bench.set(m, CModGainModule::kMute, {1.0});
    // Counted before the mute is applied, so the noise state shows up as exactly one extra slot
    // and its release as a return to this number.
    const int32_t before = slotsInUse(bench.kernel);
    g_noiseSeed.store(100u);
    m.applyParams();
    EXPECT_EQ(m.noise.word(), 100u);
    EXPECT_EQ(slotsInUse(bench.kernel), before + 1);
    bench.set(m, CModGainModule::kMute, {0.0});
    m.applyParams();
    EXPECT_FALSE(m.noise.isHeld());
    EXPECT_EQ(slotsInUse(bench.kernel), before);
    // The first module drew 100, this one draws 101, and the first gets 102 when muted again: its
    // old seed is not reused.
    CModGainModule other;  // a second module muted in between
    bench.adopt(other);
    bench.set(other, CModGainModule::kMute, {1.0});
    other.applyParams();
    bench.set(m, CModGainModule::kMute, {1.0});
    m.applyParams();
    EXPECT_EQ(other.noise.word(), 101u);
    EXPECT_EQ(m.noise.word(), 102u);
}

TEST(CModGainTest, NoiseSeedsStayDistinctAcrossTwoAudioThreads) {
    // Each thread has its own context, leaving the seed counter as the state they share. The
    // contexts are deleted after both joins, when no worker can still use them.
    CZEFTAContext* a = new CZEFTAContext;
    CZEFTAContext* b = new CZEFTAContext;
    std::vector<uint32_t> seedsA, seedsB;
    auto worker = [](CZEFTAContext* context, std::vector<uint32_t>* seeds) {
        for (int32_t i = 0; i < 2000; ++i) {
            CNoiseState s;
            // A failed acquire ends the worker early, which then shows as fewer than 4000 seeds in
            // the checks below.
            if (!s.acquire(context)) return;
            seeds->push_back(s.word());
        }
    };
    g_noiseSeed.store(0u);
    std::thread ta(worker, a, &seedsA);
    std::thread tb(worker, b, &seedsB);
    ta.join();
    tb.join();
    // The set drops duplicates, so a seed handed to both threads would lower its size. With 2 x
    // 2000 draws from 0, both the size and the final counter are 4000.
    std::set<uint32_t> all(seedsA.begin(), seedsA.end());
    all.insert(seedsB.begin(), seedsB.end());
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(g_noiseSeed.load(), 4000u);
    delete a;
    delete b;
}

TEST(CModGainTest, TerminalAppliesEachGroupsFactorAndPassesUnityGroupsOn) {
    TerminalGraph<CModGainDef> g;
    // Gain has a value for each group, while mute and phase inversion give a single one that
    // serves both.
    g.build({{"gain", {{1.0}, {0.5}}}, {"mute", {{0.0}}}, {"phaseinvert", {{0.0}}}}, {}, 44100.0, {0, 1});
    g.run({{1.0, 2.0, 3.0}});
    ASSERT_EQ(g.sink->received.size(), 2u);
    EXPECT_EQ(g.sink->received[0], (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(g.sink->received[1], (std::vector<double>{0.5, 1.0, 1.5}));
    g.change(2, {1.0}, 0);  // phase inversion of group 0 applies from the next round, as a step
    g.run({{1.0, 2.0, 3.0}});
    // The sink appends each round to the same row, so the first three samples are still those of
    // the round before the change.
    EXPECT_EQ(std::vector<double>(g.sink->received[0].begin() + 3, g.sink->received[0].end()),
              (std::vector<double>{-1.0, -2.0, -3.0}));
}

}  // namespace
}  // namespace cmodgaintest
}  // namespace qel
