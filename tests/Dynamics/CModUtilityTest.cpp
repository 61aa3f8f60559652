// Multiplier and divider, anti-denormal noise and the bypass cross-fader's truth table.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/Audio/Processes/CModBypass.h"
#include "Sources/Audio/Processes/CModDenorm.h"
#include "Sources/Audio/Processes/CModMult.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodutilitytest {
namespace {

using namespace dyntest;

using Samples = std::vector<double>;

TEST(CModMultTest, MultipliesOrDividesByTheGainOfTheChannelsGroup) {
    // Port 1 carries one gain channel (key 0, group 0): both group-0 channels use it; the
    // group-1 channel has none and passes port 0 on.
    for (const char* division : {"false", "true"}) {
        TerminalGraph<CModMultDef> g;
        g.build({}, {{"is-division", division}}, 44100.0, {0, 0, 1});
        g.addSecondInput(44100.0, {{0, 0}});
        g.run({{1.0, -3.0, 0.5}, {2.0, 4.0, -1.0}, {7.0, 8.0, 9.0}}, {{0.5, 2.0, 4.0}});
        const bool divide = division[0] == 't';
        const Samples expect0 = divide ? Samples{2.0, -1.5, 0.125} : Samples{0.5, -6.0, 2.0};
        const Samples expect1 = divide ? Samples{4.0, 2.0, -0.25} : Samples{1.0, 8.0, -4.0};
        EXPECT_EQ(g.sink->received[0], expect0) << division;
        EXPECT_EQ(g.sink->received[1], expect1) << division;
        EXPECT_EQ(g.sink->received[2], (Samples{7.0, 8.0, 9.0})) << division;
    }
}

TEST(CModMultTest, WithoutPortOneTheInputBufferItselfPassesOn) {
    ModuleBench bench;
    CModMultModule m;
    bench.adopt(m);
    m.allChanged = true;
    m.applyParams();
    // Without the is-division attribute the module multiplies.
    EXPECT_EQ(m.mulKernel, &kZEFTA_mul2);
    bench.feed(m, {{1.0, 2.0}});
    m.process();
    EXPECT_EQ(m.channels[0].handle, bench.chunks[0].handle);
    // One reference belongs to the bench's input chunk and one to the module's output channel.
    // Each is released separately: take() drops the output's, the bench destructor the input's.
    EXPECT_EQ(bench.kernel->slot(zeftaSlotOf(bench.chunks[0].handle)).refCount, 2);
    bench.take(m, 0);
}

TEST(CModDenormTest, AddsTheSeededNoiseAndEachChannelHasItsOwnSequence) {
    TerminalGraph<CModDenormDef> g;
    g.build({}, {}, 44100.0, {0, 0});
    // The seed has to be stored before the first round; the channels then start from consecutive
    // values, 7 and 8.
    g_noiseSeed.store(7u);
    const Samples in{0.0, 0.0, 0.25, -1.0, 0.0, 0.0, 0.0, 0.0};
    g.run({in});
    g.run({in});  // the sequences continue across rounds
    for (int32_t k = 0; k < 2; ++k) {
        uint32_t s = 7u + static_cast<uint32_t>(k);
        const Samples& out = g.sink->received[k];
        ASSERT_EQ(out.size(), 16u);
        for (size_t i = 0; i < out.size(); ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which the sequence depends on. From 7 the
            // first value is 240102, with bit 23 clear, and the second is 2911244041, with bit 23
            // set.
            s = s * 30013u + 30011u;
            const double x = in[i % in.size()];
            // Bit 23 is worth 8388608, which scales to 2e-11, so the noise is either -1e-11 or
            // +1e-11. The order of operations matters because the comparison is exact.
            const double expected = (x - 1e-11) + static_cast<double>(s & 0x800000u) * 2.38418579101563e-18;
            EXPECT_EQ(out[i], expected) << k << " " << i;
            EXPECT_NE(out[i], 0.0);
        }
    }
    EXPECT_NE(g.sink->received[0], g.sink->received[1]);
}

// Bypass: channels of groups 0, 0, 1 on port 0; port 1 as given.
struct BypassCase {
    const char* what;
    double enable;
    Samples solo;  // group-solo value per group
    std::vector<std::pair<int32_t, int32_t>> dry;
    // A 'D' marks a channel expected to carry the dry samples of key 0, even where its own key is
    // 1.
    const char* expected;  // per channel: 'p' processed, 'd' dry, 'n' noise
};

TEST(CModBypassTest, TruthTable) {
    const std::vector<std::pair<int32_t, int32_t>> allDry{{0, 0}, {1, 0}, {2, 1}};
    // Solo decides first: once a group is soloed, the others get noise, whether enable is on or
    // off. For the remaining groups enable picks dry or processed, and a group with no dry channel
    // gets noise instead.
    const BypassCase cases[] = {
        {"off", 0.0, {0.0, 0.0}, allDry, "ppp"},
        {"on", 1.0, {0.0, 0.0}, allDry, "ddd"},
        {"solo group 1", 0.0, {0.0, 1.0}, allDry, "nnp"},
        {"solo both groups", 0.0, {1.0, 1.0}, allDry, "ppp"},
        {"on, solo group 0", 1.0, {1.0, 0.0}, allDry, "ddn"},
        {"on, group 1 without dry", 1.0, {0.0, 0.0}, {{0, 0}, {1, 0}}, "ddn"},
        {"on, only key 0 of group 0 dry", 1.0, {0.0}, {{0, 0}}, "DDn"},
    };
    const Samples processed[] = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}};
    const Samples dry[] = {{-1.0, -2.0}, {-3.0, -4.0}, {-5.0, -6.0}};
    for (const BypassCase& c : cases) {
        TerminalGraph<CModBypassDef> g;
        std::vector<Samples> soloGroups;
        // Each value becomes a parameter group of its own with a single element, so index 1 is the
        // solo switch of group 1.
        for (double v : c.solo) soloGroups.push_back({v});
        g.build({{"enable", {{c.enable}}}, {"group-solo", soloGroups}}, {{"use-all-param-groups", "true"}}, 44100.0,
                {0, 0, 1});
        g.addSecondInput(44100.0, c.dry);
        std::vector<Samples> drySamples;
        // Dry samples are picked by key, the first of the pair, so a shortened dry list still
        // gives each channel its own values.
        for (const auto& d : c.dry) drySamples.push_back(dry[d.first]);
        g.run({processed[0], processed[1], processed[2]}, drySamples);
        for (int32_t k = 0; k < 3; ++k) {
            const Samples& out = g.sink->received[k];
            switch (c.expected[k]) {
                case 'p': EXPECT_EQ(out, processed[k]) << c.what << " " << k; break;
                case 'd': EXPECT_EQ(out, dry[k]) << c.what << " " << k; break;
                case 'D': EXPECT_EQ(out, dry[0]) << c.what << " " << k; break;  // the group's last dry channel
                default:
                    // The noise has two possible values, so the sign is left open here.
                    for (double v : out) EXPECT_TRUE(v == 1e-11 || v == -1e-11) << c.what << " " << k;
            }
        }
    }
}

TEST(CModBypassTest, SwitchingCrossFadesAlongARaisedCosine) {
    TerminalGraph<CModBypassDef> g;
    g.build({{"enable", {{0.0}}}, {"group-solo", {{0.0}}}},
            {{"use-all-param-groups", "true"}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}}, 44100.0, {0});
    g.addSecondInput(44100.0, {{0, 0}});
    // A first round with bypass off makes the processed signal the settled starting point; the
    // fade then begins at output index 64.
    g.run({Samples(64, 1.0)}, {Samples(64, -1.0)});
    g.change(0, {1.0});
    // 4 rounds of 256 give 1024 frames, enough to finish the fade, and the fade crosses round
    // boundaries on the way.
    for (int32_t r = 0; r < 4; ++r) g.run({Samples(256, 1.0)}, {Samples(256, -1.0)});
    const Samples& out = g.sink->received[0];
    // 0.015 s at 44100 Hz is 661.5 frames, which becomes 662.
    const int32_t n = 662;
    for (int32_t i : {0, 100, 331, 600}) {
        // Weight of the dry signal, from 0 to 1. At i = 331, half way, it is 0.5, so the inputs 1
        // and -1 cancel to 0.
        const double w = 0.5 - 0.5 * std::cos(M_PI * i / n);
        EXPECT_NEAR(out[64 + i], (1.0 - w) * 1.0 + w * -1.0, 1e-9) << i;
    }
    // Once the fade is over the dry signal must come through exactly, with no remainder of the
    // weights.
    EXPECT_EQ(out.back(), -1.0);
}

}  // namespace
}  // namespace cmodutilitytest
}  // namespace qel
