// Envelope follower: coefficients, punch weights, rate modes, feedback, in-place updates, guards against NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Sources/Audio/Processes/CModAlphaEnv.h"
#include "Zefta/ZeftaDynamics.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodalphaenvtest {
namespace {

using namespace dyntest;

// Drives the envelope follower module directly on a test bench, and through a terminal where
// routing matters. Settings holds one set of parameters, and Follower writes them to the module,
// applies them and exposes the raw state block so that tests can compare coefficients, stage
// levels and the envelope with closed-form values. FollowerPair puts two such modules on one
// kernel context to compare the shared round with two separate ones. A follower has to be
// configured and applied before its state is read, and later blocks continue from the levels the
// earlier ones left.
struct Settings {
    double attack = 0.02;
    double release = 0.15;
    double attackMode = 1.0;
    double releaseMode = 1.0;
    double inverse = 1.0;
    double minRate = 0.2;
    double punch = 1.0;
    double feedback = 0.0;
};

struct Follower {
    explicit Follower(const Settings& s, double rate = 44100.0) {
        bench.adopt(m, rate);
        configure(s);
        // With allChanged set, applyParams builds the starting state. The flag is cleared
        // afterwards so that a later applyParams takes the path that keeps the running levels,
        // which the in-place test relies on.
        m.allChanged = true;
        m.applyParams();
        m.allChanged = false;
    }
    void configure(const Settings& s) {
        // The order is the contract here: position k is written to the module's key k, so this
        // list has to follow the module's key order and cover kKeyCount entries.
        const double values[] = {s.attack, s.release, s.attackMode, s.releaseMode, s.inverse, s.minRate, s.punch, s.feedback};
        for (int32_t k = 0; k < CModAlphaEnvModule::kKeyCount; ++k) bench.set(m, k, {values[k]});
    }
    // Views the module's own storage without copying. An applyParams replaces that block, so a
    // test that compares before and after copies the struct instead of keeping this reference.
    const ZEFTAEnvelopeState& state() const { return *reinterpret_cast<const ZEFTAEnvelopeState*>(m.state.data()); }

    ModuleBench bench;
    CModAlphaEnvModule m;
};

// The stage coefficient of a one-pole low-pass at angular frequency w (radians per sample).
double coefOf(double w) {
    // Setting the power response of y += c (x - y) to one half at w gives a quadratic whose stable
    // root is 1 - c = b - sqrt(b^2 - 1). At w = 0, b is 1 and c is 0; at w = pi, b is 3 and c is
    // sqrt(8) - 2, about 0.828.
    const double b = 2.0 - std::cos(w);
    return 1.0 - b + std::sqrt(b * b - 1.0);
}

TEST(CModAlphaEnvTest, CoefficientsOfTheProductDefaults) {
    Follower f({});
    // The state interleaves the two directions: coef[2k] is the attack of stage k and coef[2k + 1]
    // its release. For a release of 0.15 s the first stage cuts off at 8 / 0.15, about 53.3 Hz,
    // and each later stage at half the one before.
    const double attack[] = {0.05538224395385846, 0.02809113921598712, 0.014146331598634562, 0.007098448886555695};
    const double release[] = {0.007569878875717887, 0.003792143220085461, 0.0018978742807921074, 0.0009493880229293764};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(f.state().coef[2 * k], attack[k], 1e-15) << k;
        EXPECT_NEAR(f.state().coef[2 * k + 1], release[k], 1e-15) << k;
        // Stage k cuts off at 8 / 2^k divided by the time: 400, 200, 100, 50 Hz for 20 ms.
        EXPECT_NEAR(f.state().coef[2 * k], coefOf(2.0 * M_PI * (400.0 / (1 << k)) / 44100.0), 1e-15) << k;
    }
    EXPECT_EQ(f.m.followKernel, &kZEFTA_alphaenvinv);
    // Inverse starts at 1; a very short attack saturates every attack coefficient at coef(pi).
    EXPECT_EQ(f.state().envelope, 1.0);
    Settings fast;
    // 8 / 0.00001 is 800 kHz for the first stage and still 100 kHz for the fourth, far above half
    // the sample rate. Each angular frequency therefore has to be limited to pi; otherwise the
    // cosine would wrap round and give unrelated coefficients.
    fast.attack = 0.00001;
    Follower g(fast);
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(g.state().coef[2 * k], std::sqrt(8.0) - 2.0, 1e-15) << k;
}

TEST(CModAlphaEnvTest, PunchWeights) {
    struct Case {
        double punch;
        double w1, w2, w3;
    };
    // The norm divides by the three weights plus a fixed 1, the share of stage 4. Punch 0.5 gives
    // 1 / (1 + 0.5 + 1 + 1), about 0.286, while from 11/12 up the three weights are 0 and the norm
    // is 1.
    const Case cases[] = {{0.0, 1, 0, 0}, {0.25, 1, 1, 0}, {0.5, 0.5, 1, 1}, {11.0 / 12.0, 0, 0, 0}, {1.0, 0, 0, 0}};
    for (const Case& c : cases) {
        Settings s;
        s.punch = c.punch;
        Follower f(s);
        EXPECT_NEAR(f.state().weight[0], c.w1, 1e-15) << c.punch;
        EXPECT_NEAR(f.state().weight[1], c.w2, 1e-15) << c.punch;
        EXPECT_NEAR(f.state().weight[2], c.w3, 1e-15) << c.punch;
        EXPECT_NEAR(f.state().norm, 1.0 / (1.0 + c.w1 + c.w2 + c.w3), 1e-15) << c.punch;
    }
}

TEST(CModAlphaEnvTest, NormalModeStartsAGainDropAtTheMinimumRate) {
    Follower f({});
    const double c1 = f.state().coef[0];
    // A single sample is enough: the inverse envelope starts at 1, so the input ratio is 0.1,
    // below the minimum rate of 0.2. Stage 1 then moves by 0.9 x 0.2 x 0.05538 and lands near
    // 0.99003.
    const std::vector<double> out = f.bench.run(f.m, {0.1});
    // Stage 1: factor max(0.2, 0.1 / 1) = 0.2 of its coefficient.
    EXPECT_NEAR(f.state().level[0], 1.0 + (0.1 - 1.0) * 0.2 * c1, 1e-15);
    EXPECT_DOUBLE_EQ(out[0], f.state().level[3]);  // punch 100 %: stage 4 alone
    EXPECT_LT(out[0], 1.0);
}

TEST(CModAlphaEnvTest, ConstantInputsConvergeAndFeedbackSettlesAtTheSquareRoot) {
    for (double feedback : {0.0, 1.0}) {
        for (double inverse : {0.0, 1.0}) {
            Settings s;
            s.feedback = feedback;
            s.inverse = inverse;
            s.attack = 0.001;
            s.release = 0.005;
            Follower f(s);
            std::vector<double> out;
            // 200 blocks of 512 samples are about 2.3 s at 44.1 kHz, against times of 1 and 5 ms,
            // so the remaining distance falls well below the 1e-9 tolerance.
            for (int32_t r = 0; r < 200; ++r) out = f.bench.run(f.m, std::vector<double>(512, 0.25));
            EXPECT_NEAR(out.back(), 0.25, 1e-9) << feedback << inverse;
            // With feedback the stored envelope is not the output: it settles at 0.5, whose square
            // is the output of 0.25. Without feedback both settle at 0.25.
            EXPECT_NEAR(f.state().envelope, feedback > 0.5 ? 0.5 : 0.25, 1e-9) << feedback << inverse;
        }
    }
}

TEST(CModAlphaEnvTest, ZeroEnvelopeAndZeroInputsGiveNoNaNOrInfinity) {
    for (double inverse : {0.0, 1.0}) {
        for (double feedback : {0.0, 1.0}) {
            Settings s;
            s.inverse = inverse;
            s.feedback = feedback;
            Follower f(s);
            // The three blocks run through one follower, so the last zeros start from the state
            // left by a full-scale sample, a zero and 1e-300. That exercises ratios with a zero or
            // minute operand on either side.
            for (const std::vector<double>& in :
                 {std::vector<double>(64, 0.0), std::vector<double>{1.0, 0.0, 1e-300, 0.5}, std::vector<double>(64, 0.0)}) {
                for (double v : f.bench.run(f.m, in)) EXPECT_TRUE(std::isfinite(v)) << inverse << feedback;
            }
            // Outputs alone are not enough, since a non-finite stage level would be carried into
            // later blocks.
            for (double l : f.state().level) EXPECT_TRUE(std::isfinite(l)) << inverse << feedback;
        }
    }
}

TEST(CModAlphaEnvTest, InPlaceUpdateKeepsTheEnvelopeAndClearRestartsIt) {
    Follower f({});
    // Moves the levels away from their starting value of 1, so that keeping them and restarting
    // them give different results below.
    f.bench.run(f.m, std::vector<double>(256, 0.1));
    const ZEFTAEnvelopeState before = f.state();
    Settings slower;
    slower.attack = 0.1;
    f.configure(slower);
    const int32_t slots = slotsInUse(f.bench.kernel);
    f.m.applyParams();  // not all-changed: coefficients only
    EXPECT_EQ(slotsInUse(f.bench.kernel), slots);  // the old state was released
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(f.state().level[k], before.level[k]);
    EXPECT_EQ(f.state().envelope, before.envelope);
    // Guards against an update that changes nothing: a longer attack must give a smaller
    // coefficient, even though levels and envelope stay as they were.
    EXPECT_LT(f.state().coef[0], before.coef[0]);
    f.m.resetState();
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(f.state().level[k], 1.0);
    // The restart resets the levels but keeps the newer settings: an attack of 0.1 s means 80 Hz
    // for stage 1, which is 400 / 5.
    EXPECT_NEAR(f.state().coef[0], coefOf(2.0 * M_PI * 400.0 / 5.0 / 44100.0), 1e-15);
}

TEST(CModAlphaEnvTest, SecondInputHoldsTheStageOneReleaseOfTheInverseFollower) {
    // The first run pulls stage 1 from 1 towards 0.5, so s1 lies between the two. A ceiling of 0.1
    // is then below s1 and one of 2.0 above it, which selects the two branches at the end.
    for (double ceiling : {0.1, 2.0}) {
        TerminalGraph<CModAlphaEnvDef> g;
        g.build({{"attack", {{0.02}}}, {"release", {{0.15}}}, {"attackmode", {{1.0}}}, {"releasemode", {{1.0}}},
                 {"inverse", {{1.0}}}, {"minrate", {{0.2}}}, {"punch", {{1.0}}}, {"feedback", {{0.0}}}},
                {}, 44100.0, {0});
        g.addSecondInput(44100.0, {{0, 0}});
        g.run({std::vector<double>(64, 0.5)}, {std::vector<double>(64, ceiling)});
        auto* m = static_cast<CModAlphaEnvModule*>(g.terminal()->slots[0]->current);
        EXPECT_EQ(m->followKernel, &kZEFTA_alphaenvinv2);
        const auto* st = reinterpret_cast<const ZEFTAEnvelopeState*>(m->state.data());
        const double s1 = st->level[0];
        EXPECT_LT(s1, 1.0);
        // The input rises to 1.0, so stage 1 would release upwards. No parameter changes between
        // the two runs, so st still points at the state in use.
        g.run({std::vector<double>(64, 1.0)}, {std::vector<double>(64, ceiling)});
        if (ceiling < s1) {
            EXPECT_EQ(st->level[0], s1);  // above the ceiling stage 1 holds
        } else {
            EXPECT_GT(st->level[0], s1);
        }
    }
}

// Two followers on one kernel context with one channel each, fed their own chunks, as the
// terminal runs the channels of one definition.
struct FollowerPair {
    FollowerPair(const Settings& a, const Settings& b) {
        // Both modules are adopted by the same bench because a paired round needs them on one
        // kernel context. The values follow the same key order as in Follower.
        const Settings* s[2] = {&a, &b};
        for (int j = 0; j < 2; ++j) {
            bench.adopt(m[j]);
            const double values[] = {s[j]->attack, s[j]->release, s[j]->attackMode, s[j]->releaseMode,
                                     s[j]->inverse, s[j]->minRate, s[j]->punch, s[j]->feedback};
            for (int32_t k = 0; k < CModAlphaEnvModule::kKeyCount; ++k) bench.set(m[j], k, {values[k]});
            m[j].allChanged = true;
            m[j].applyParams();
            m[j].allChanged = false;
        }
    }
    // The body runs before the members are destroyed, so the input buffers go back while the
    // bench's kernel still exists.
    ~FollowerPair() { release(); }
    void feed(const std::vector<double>& x0, const std::vector<double>& x1) {
        // Returns the previous round's inputs before their handles are overwritten; without this
        // each round would leak two buffers.
        release();
        const std::vector<double>* x[2] = {&x0, &x1};
        for (int j = 0; j < 2; ++j) {
            chunk[j].key = 0;
            chunk[j].handle = buffer(bench.kernel, *x[j]);
            chunk[j].frames = static_cast<int32_t>(x[j]->size());
            chunkPtr[j] = &chunk[j];
            // The module keeps a pointer into this object's chunkPtr, which in turn points into
            // chunk. Copying or moving a FollowerPair after a feed would leave those pointers at
            // the old object.
            m[j].inputs[0] = &chunkPtr[j];
            m[j].inputCount = 1;
            m[j].channelCount = 1;
            m[j].channels[0].key = 0;
            m[j].channels[0].handle = kZEFTANoBuffer;
            m[j].frames = chunk[j].frames;
        }
        fed = true;
    }
    // Copies the output before giving its buffer back, then clears the handle. Call it once per
    // lane after a successful round; a second call would have no buffer to resolve.
    std::vector<double> take(int j) {
        const double* s = bench.kernel->resolve(m[j].channels[0].handle);
        std::vector<double> out(s, s + m[j].frames);
        bench.kernel->releaseBuffer(m[j].channels[0].handle);
        m[j].channels[0].handle = kZEFTANoBuffer;
        return out;
    }
    void release() {
        // The flag makes release harmless before the first feed, when the handles are not yet set,
        // and when it is repeated.
        if (!fed) return;
        for (const CChannelChunk& c : chunk) bench.kernel->releaseBuffer(c.handle);
        fed = false;
    }
    const ZEFTAEnvelopeState& state(int j) const { return *reinterpret_cast<const ZEFTAEnvelopeState*>(m[j].state.data()); }

    ModuleBench bench;
    CModAlphaEnvModule m[2];
    CChannelChunk chunk[2];
    CChannelChunk* chunkPtr[2] = {};
    bool fed = false;
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // Compares bytes, not values, so 0.0 and -0.0 count as different, which == would accept. The
    // size test comes first to keep memcmp within both arrays.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Followers of the same direction with different modes, minimum rates, punch and feedback:
// the pair's rounds equal each follower's own rounds, outputs and states bit for bit.
TEST(CModAlphaEnvTest, PairedRoundsEqualEachFollowersOwnRounds) {
    Settings plain;
    plain.attackMode = 0.0;
    plain.releaseMode = 2.0;
    plain.feedback = 1.0;
    plain.punch = 0.3;
    Settings noMinimum;
    noMinimum.minRate = 0.0;
    noMinimum.attack = 0.002;
    for (double inverse : {0.0, 1.0}) {
        Settings a, b = plain, c = noMinimum;
        // All three settings share one direction, since processPair refuses followers whose
        // directions differ.
        a.inverse = b.inverse = c.inverse = inverse;
        // The cycle a-b, b-c, c-a puts each setting once in lane 0 and once in lane 1.
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
            FollowerPair paired(x, y), single(x, y);
            int32_t t = 0;
            // The lengths include a single sample and an odd count, and t runs on across them, so
            // the blocks form one continuous signal of 584 samples with the state carried over.
            for (int32_t n : {1, 7, 512, 64}) {
                std::vector<double> in0(n), in1(n);
                for (int32_t i = 0; i < n; ++i, ++t) {
                    in0[i] = 0.5 + 0.45 * std::sin(t * 0.05);
                    in1[i] = (t / 50) % 2 ? 0.8 : 1e-6;
                }
                paired.feed(in0, in1);
                single.feed(in0, in1);
                // An assertion, because a refused pair leaves both output handles empty and take
                // would then have nothing to read.
                ASSERT_TRUE(paired.m[0].processPair(paired.m[1]));
                single.m[0].process();
                single.m[1].process();
                for (int j = 0; j < 2; ++j) {
                    EXPECT_TRUE(sameBits(paired.take(j), single.take(j))) << inverse << " n " << n << " lane " << j;
                    // The running fields (the records' padding comes from the pool as it was).
                    const ZEFTAEnvelopeState &p = paired.state(j), &q = single.state(j);
                    EXPECT_EQ(std::memcmp(p.level, q.level, sizeof(p.level)), 0) << inverse << " n " << n;
                    EXPECT_EQ(std::memcmp(&p.envelope, &q.envelope, sizeof(double)), 0) << inverse << " n " << n;
                }
            }
            // Outputs have been taken and both sides still hold their last inputs, so a difference
            // would mean that the paired round kept or lost a buffer.
            EXPECT_EQ(slotsInUse(paired.bench.kernel), slotsInUse(single.bench.kernel));
        }
    }
}

// A pair the paired kernel cannot run is refused untouched: followers of different directions,
// a follower without a state, a module of another kind, a module of two channels.
TEST(CModAlphaEnvTest, PairIsRefusedWhenTheFollowersCannotShareAKernel) {
    Settings rising;
    rising.inverse = 0.0;
    FollowerPair p({}, rising);
    const std::vector<double> x(16, 0.5);
    p.feed(x, x);
    const int32_t slots = slotsInUse(p.bench.kernel);
    const ZEFTAEnvelopeState before = p.state(0);
    EXPECT_FALSE(p.m[0].processPair(p.m[1]));
    CAudioModule other;
    other.kernel = p.bench.kernel;
    // Kernel and channel count match the follower's, leaving the kind of module as the reason for
    // the refusal.
    other.channelCount = 1;
    EXPECT_FALSE(p.m[0].processPair(other));

    FollowerPair q({}, {});
    q.feed(x, x);
    q.m[1].channelCount = 2;
    EXPECT_FALSE(q.m[0].processPair(q.m[1]));
    // Restores the single channel so that the following refusals come from the missing state. They
    // are tried in both orders, as either module may be the caller.
    q.m[1].channelCount = 1;
    q.m[1].state.reset();
    EXPECT_FALSE(q.m[0].processPair(q.m[1]));
    EXPECT_FALSE(q.m[1].processPair(q.m[0]));

    EXPECT_EQ(slotsInUse(p.bench.kernel), slots);
    EXPECT_EQ(std::memcmp(&p.state(0), &before, sizeof(before)), 0);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(p.m[j].channels[0].handle, kZEFTANoBuffer);
}

// Through the terminal: two channels of different settings (groups 0 and 1) with the hold
// input on both, or on channel 0 only, give what each channel gives in a terminal of its own.
TEST(CModAlphaEnvTest, TwoChannelTerminalEqualsOneTerminalPerChannel) {
    const std::vector<TerminalGraph<CModAlphaEnvDef>::Param> params = {
        {"attack", {{0.02}, {0.004}}},   {"release", {{0.15}, {0.05}}}, {"attackmode", {{1.0}, {0.0}}},
        {"releasemode", {{1.0}, {2.0}}}, {"inverse", {{1.0}, {1.0}}},  {"minrate", {{0.2}, {0.1}}},
        {"punch", {{1.0}, {0.4}}},       {"feedback", {{0.0}, {1.0}}}};
    for (bool holdBoth : {true, false}) {
        TerminalGraph<CModAlphaEnvDef> both;
        both.build(params, {}, 44100.0, {0, 1});
        if (holdBoth) {
            both.addSecondInput(44100.0, {{0, 0}, {1, 1}});
        } else {
            both.addSecondInput(44100.0, {{0, 0}});
        }
        TerminalGraph<CModAlphaEnvDef> one[2];
        for (int32_t k = 0; k < 2; ++k) {
            // The lone channel keeps group k, so it reads the same column of the parameter table
            // as channel k of the shared terminal.
            one[k].build(params, {}, 44100.0, {k});
            if (k == 0 || holdBoth) one[k].addSecondInput(44100.0, {{0, k}});
        }
        for (int32_t r = 0; r < 6; ++r) {
            std::vector<double> x0(128), x1(128), h0(128), h1(128);
            for (int32_t i = 0; i < 128; ++i) {
                const int32_t t = 128 * r + i;
                x0[i] = (t / 90) % 2 ? 1.0 : 0.2;
                x1[i] = 0.5 + 0.4 * std::sin(t * 0.03);
                // The ceiling is 0.1 for t from 200 to 399, while x0 jumps to 1.0 at t = 270, so
                // the hold takes effect in the middle of a block.
                h0[i] = (t / 200) % 2 ? 0.1 : 2.0;
                h1[i] = 0.6;
            }
            using Rows = std::vector<std::vector<double>>;
            both.run({x0, x1}, holdBoth ? Rows{h0, h1} : Rows{h0});
            one[0].run({x0}, {h0});
            one[1].run({x1}, holdBoth ? Rows{h1} : Rows{});
        }
        // Confirms that the different settings gave two single-channel modules; otherwise the
        // comparison would not cover two followers side by side.
        ASSERT_EQ(both.terminal()->activeModules.count(), 2);
        for (int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(both.terminal()->activeModules[k]->channelCount, 1);
            EXPECT_TRUE(sameBits(both.sink->received[k], one[k].sink->received[0])) << holdBoth << " channel " << k;
        }
    }
}

}  // namespace
}  // namespace cmodalphaenvtest
}  // namespace qel
