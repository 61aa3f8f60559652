// Leveler: linked level by maximum, minimum and mean, per-channel blends, layouts, no input at all.
#include <gtest/gtest.h>

#include "Sources/Audio/Processes/CModLeveler.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodlevelertest {
namespace {

using namespace dyntest;

using Samples = std::vector<double>;

// Feeds small sample columns to the leveler and compares its outputs with levels worked out by
// hand. For each sample the module finds a level across the channels, from the maximum or minimum
// according to mode, blended towards the mean by mix, and linking then blends each channel towards
// that level. Full linking yields one shared output, partial linking one per channel, and no
// linking passes the inputs on. In run the inputs are fed before the parameters are applied, and
// outputs are taken after processing.
struct Leveler {
    Leveler(double mode, double mix, double linking) {
        bench.adopt(m);
        bench.set(m, CModLevelerModule::kMode, {mode});
        bench.set(m, CModLevelerModule::kMix, {mix});
        bench.set(m, CModLevelerModule::kLinking, {linking});
    }
    std::vector<Samples> run(const std::vector<Samples>& in) {
        bench.feed(m, in);
        m.allChanged = true;
        m.applyParams();
        m.process();
        std::vector<Samples> out;
        for (int32_t k = 0; k < m.channelCount; ++k) out.push_back(bench.take(m, k));
        return out;
    }
    ModuleBench bench;
    CModLevelerModule m;
};

const std::vector<Samples> kFive{{1, 8, 3}, {2, 7, 9}, {5, 6, 1}, {4, 5, 2}, {3, 9, 0.5}};

TEST(CModLevelerTest, LinkedLevel) {
    struct Case {
        const char* what;
        double mode, mix, linking;
        size_t channels;
        std::vector<Samples> expected;
    };
    // For the first sample of four channels, 1, 2, 5 and 4, the maximum is 5 and the mean 3, so
    // halfway gives 4. With two channels at linking 0.5, channel 0 moves from 1 halfway to the
    // maximum 2, giving 1.5. The values are exact in binary, so plain equality works.
    const Case cases[] = {
        {"two, maximum", 0, 0, 1, 2, {{2, 8, 9}}},
        {"five, maximum", 0, 0, 1, 5, {{5, 9, 9}}},
        {"five, minimum", 1, 0, 1, 5, {{1, 5, 0.5}}},
        {"four, mean", 0, 1, 1, 4, {{3, 6.5, 3.75}}},
        {"four, halfway", 0, 0.5, 1, 4, {{4, 7.25, 6.375}}},
        {"two, linking 0.5", 0, 0, 0.5, 2, {{1.5, 8, 6}, {2, 7.5, 9}}},
    };
    for (const Case& c : cases) {
        Leveler l(c.mode, c.mix, c.linking);
        const std::vector<Samples> in(kFive.begin(), kFive.begin() + static_cast<long>(c.channels));
        const int32_t before = slotsInUse(l.bench.kernel);
        EXPECT_EQ(l.run(in), c.expected) << c.what;
        EXPECT_EQ(slotsInUse(l.bench.kernel), before + static_cast<int32_t>(c.channels)) << c.what;  // only the inputs stay
        EXPECT_EQ(l.m.channels[0].key, 0) << c.what;
    }
}

TEST(CModLevelerTest, UnlinkedAndSingleChannelsPassByReference) {
    // Two separate reasons for a pass-through: linking 0 with several channels, and a single
    // channel, whose linked level is its own signal.
    for (const auto& [linking, channels] : {std::pair<double, int32_t>{0.0, 3}, {1.0, 1}}) {
        Leveler l(0, 0, linking);
        l.bench.feed(l.m, std::vector<Samples>(kFive.begin(), kFive.begin() + channels));
        l.m.allChanged = true;
        l.m.applyParams();
        l.m.process();
        ASSERT_EQ(l.m.channelCount, channels);
        for (int32_t k = 0; k < channels; ++k) {
            EXPECT_EQ(l.m.channels[k].handle, l.bench.chunks[k].handle);
            EXPECT_EQ(l.bench.kernel->slot(zeftaSlotOf(l.bench.chunks[k].handle)).refCount, 2);
            // Gives back the output's reference, leaving the input's reference to the bench.
            l.bench.take(l.m, k);
        }
    }
}

TEST(CModLevelerTest, NoInputChannelDoesNothing) {
    Leveler l(0, 0.5, 0.5);
    const int32_t before = slotsInUse(l.bench.kernel);
    EXPECT_TRUE(l.run({}).empty());
    EXPECT_EQ(l.m.channelCount, 0);
    EXPECT_EQ(slotsInUse(l.bench.kernel), before);
    CModLevelerModule unbound;  // no parameter storage at all: pass-through settings
    l.bench.adopt(unbound);
    unbound.allChanged = true;
    unbound.applyParams();
    EXPECT_FALSE(unbound.linked);
}

TEST(CModLevelerTest, TerminalFollowsTheLinkingLayout) {
    TerminalGraph<CModLevelerDef> g;
    g.build({{"mode", {{0.0}}}, {"mix", {{0.0}}}, {"linking", {{1.0}}}}, {{"is-terminal-whole", "true"}}, 44100.0,
            {0, 0});
    g.run({{1.0, 4.0}, {3.0, 2.0}});
    ASSERT_EQ(g.sink->received.size(), 1u);
    EXPECT_EQ(g.sink->received[0], (Samples{3.0, 4.0}));
    g.change(2, {0.5});
    g.run({{1.0, 4.0}, {3.0, 2.0}});
    ASSERT_EQ(g.sink->received.size(), 2u);
    // Row 0 also holds the first round, so only its last two samples are compared: (1 + 3) / 2 = 2
    // and (4 + 4) / 2 = 4. Row 1 first appears once linking is partial and holds just this round:
    // (3 + 3) / 2 and (2 + 4) / 2, both 3.
    EXPECT_EQ(std::vector<double>(g.sink->received[0].end() - 2, g.sink->received[0].end()), (Samples{2.0, 4.0}));
    EXPECT_EQ(g.sink->received[1], (Samples{3.0, 3.0}));
}

}  // namespace
}  // namespace cmodlevelertest
}  // namespace qel
