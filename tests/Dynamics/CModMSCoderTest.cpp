// Mid/side coder: coding on exactly representable values, pairing by the "pairs" parameter, bypass.
#include <gtest/gtest.h>

#include "Sources/Audio/Processes/CModMSCoder.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodmscodertest {
namespace {

using namespace dyntest;

using Samples = std::vector<double>;

// Puts the three parameter values into group 0 and gives every channel group 0 as well, at 44100
// Hz. Element k of pairs is the pair number of channel k.
struct Coder : TerminalGraph<CModMSCoderDef> {
    Coder(Samples pairs, double mode, double bypass, int32_t channels) {
        build({{"pairs", {pairs}}, {"mode", {{mode}}}, {"bypass", {{bypass}}}}, {}, 44100.0,
              std::vector<int32_t>(static_cast<size_t>(channels), 0));
    }
    // The downcast needs build() to have created t; it lets a test read the pair tables directly.
    CModMSCoder* coder() { return static_cast<CModMSCoder*>(t); }
};

TEST(CModMSCoderTest, EncodeAndDecodeExactlyRepresentableValues) {
    const Samples x0{0.75, 1.0, -2.0}, x1{0.25, -0.5, 4.0}, x2{3.0, 5.0, 7.0};
    Coder enc({1, 1, 0}, 0.0, 0.0, 3);
    enc.run({x0, x1, x2});
    // Encoding gives (x0 + x1) / 2 and (x0 - x1) / 2: 0.75 and 0.25 become 0.5 and 0.25. These
    // short binary fractions stay exact, so no tolerance is needed.
    EXPECT_EQ(enc.sink->received[0], (Samples{0.5, 0.25, 1.0}));
    EXPECT_EQ(enc.sink->received[1], (Samples{0.25, 0.75, -3.0}));
    EXPECT_EQ(enc.sink->received[2], x2);
    // Mode 1 decodes as sum and difference without the half: 0.5 + 0.25 gives 0.75 back, and 0.5 -
    // 0.25 gives 0.25.
    Coder dec({1, 1, 0}, 1.0, 0.0, 3);
    dec.run({enc.sink->received[0], enc.sink->received[1], x2});
    EXPECT_EQ(dec.sink->received[0], x0);
    EXPECT_EQ(dec.sink->received[1], x1);
    EXPECT_EQ(dec.sink->received[2], x2);
}

TEST(CModMSCoderTest, PairingRules) {
    struct Case {
        Samples pairs;
        double bypass;
        std::vector<std::pair<int32_t, int32_t>> expectedPairs;
        std::vector<int32_t> passing;
    };
    // A pair takes two channels: in {1, 1, 1} the third finds no partner left, in {1, 0, 0} the 1
    // is alone and the zeros stay unpaired.
    const Case cases[] = {
        {{1, 1, 1}, 0.0, {{0, 1}}, {2}},
        {{1, 0, 0}, 0.0, {}, {0, 1, 2}},
        {{2, 1, 2, 1}, 0.0, {{0, 2}, {1, 3}}, {}},  // pair 2 first: the order of first members
        {{0.4, 0.6, 0.6}, 0.0, {{1, 2}}, {0}},      // 0.4 rounds to 0, 0.6 to 1
        {{1, 1, 2, 2}, 1.0, {}, {0, 1, 2, 3}},      // bypass: everything passes
    };
    for (const Case& c : cases) {
        const int32_t channels = static_cast<int32_t>(c.pairs.size());
        Coder g(c.pairs, 0.0, c.bypass, channels);
        g.run({Samples{1.0, 2.0}});
        CModMSCoder* m = g.coder();
        // This must stop the test on a mismatch, because the loop below indexes expectedPairs by
        // the module's own count.
        ASSERT_EQ(m->pairCount, static_cast<int32_t>(c.expectedPairs.size())) << c.pairs[0];
        for (int32_t p = 0; p < m->pairCount; ++p) {
            EXPECT_EQ(m->pairs[p].first, c.expectedPairs[p].first);
            EXPECT_EQ(m->pairs[p].second, c.expectedPairs[p].second);
        }
        EXPECT_EQ(std::vector<int32_t>(m->passThrough, m->passThrough + m->passThroughCount), c.passing);
        // Every input channel has its output channel under the same key.
        ASSERT_EQ(g.sink->received.size(), static_cast<size_t>(channels));
        // run() repeats its single sample list on each channel, so a passing channel must show
        // exactly that list.
        for (int32_t i : c.passing) EXPECT_EQ(g.sink->received[i], (Samples{1.0, 2.0}));
    }
}

}  // namespace
}  // namespace cmodmscodertest
}  // namespace qel
