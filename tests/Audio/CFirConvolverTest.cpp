// Partitioned convolution against direct linear convolution: plans, block groupings, priming.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Audio/Processes/CFirSharedSpectra.h"
#include "tests/Support/HeapInUse.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace cfirconvolvertest {
namespace {

using Plan = std::vector<std::pair<int32_t, int32_t>>;  // (partition size, count)

Plan planOf(int32_t taps, int32_t firstSize) {
    CIntArray path;
    CFirConvolver::planPartitions(taps, std::countr_zero(static_cast<uint32_t>(firstSize)) - 5, path);
    Plan out;
    for (int32_t i = 0; i + 1 < path.count(); i += 2) out.emplace_back(1 << (path[i] + 5), path[i + 1]);
    return out;
}

TEST(CFirConvolverPlan, WorkedGroupings) {
    struct Case { int32_t taps; int32_t firstSize; Plan plan; };
    const Case cases[] = {
        {30, 128, {{128, 1}}},
        {128, 128, {{128, 1}}},
        {259, 128, {{128, 3}}},
        {2000, 128, {{128, 3}, {512, 4}}},
        {20000, 128, {{128, 3}, {512, 3}, {2048, 3}, {8192, 2}}},
        {1000, 32, {{32, 1}, {64, 3}, {256, 4}}},
        {100000, 8192, {{8192, 1}, {16384, 6}}},
        {50000, 16384, {{16384, 4}}},
        {1, 16384, {{16384, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(planOf(c.taps, c.firstSize), c.plan) << c.taps << " @ " << c.firstSize;
    EXPECT_TRUE(planOf(0, 128).empty());
}

class CFirConvolverTest : public zeftatest::ZeftaContextTest {
protected:
    ~CFirConvolverTest() override {
        for (ZEFTAHandle h : held) ctx->releaseBuffer(h);
    }

    ZEFTAHandle hold(const std::vector<double>& values, int32_t minSize = 1) {
        const int32_t n = std::max<int32_t>(static_cast<int32_t>(values.size()), minSize);
        ZEFTAHandle h = buffer(n);
        std::copy(values.begin(), values.end(), data(h));
        held.push_back(h);
        return h;
    }

    // The response as chunks of the given lengths (the rest in one last chunk).
    CFirImpulseDesc impulse(const std::vector<double>& taps, std::vector<int32_t> splits = {}) {
        chunks.clear();
        chunks.reserve(splits.size() + 1);
        int32_t at = 0;
        splits.push_back(static_cast<int32_t>(taps.size()));
        for (int32_t len : splits) {
            len = std::min<int32_t>(len, static_cast<int32_t>(taps.size()) - at);
            if (len <= 0) break;
            std::vector<double> part(taps.begin() + at, taps.begin() + at + len);
            chunks.push_back(CFirImpulseChunk{ctx.get(), hold(part), len, nullptr});
            at += len;
        }
        for (size_t i = 0; i + 1 < chunks.size(); ++i) chunks[i].next = &chunks[i + 1];
        return CFirImpulseDesc{static_cast<int32_t>(taps.size()), chunks.empty() ? nullptr : &chunks[0]};
    }

    CFirConvolver* build(const std::vector<double>& taps, int32_t firstSize,
                         std::vector<int32_t> splits = {}) {
        CFirConvolver* conv = nullptr;
        CError* e = CFirConvolver::buildPartitions(ctx.get(), firstSize, impulse(taps, splits), conv);
        EXPECT_EQ(e, nullptr);
        CError::destroy(e);
        return conv;
    }

    // Runs x through the convolver in blocks of the given sizes (repeated), returns the output.
    std::vector<double> run(CFirConvolver* conv, const std::vector<double>& x,
                            const std::vector<int32_t>& blocks) {
        const int32_t n = static_cast<int32_t>(x.size());
        ZEFTAHandle in = buffer(n), out = buffer(n);
        std::copy(x.begin(), x.end(), data(in));
        std::fill(data(out), data(out) + n, std::nan(""));
        int32_t at = 0;
        for (size_t b = 0; at < n; ++b) {
            const int32_t len = std::min(blocks[b % blocks.size()], n - at);
            conv->process(zeftaAdvance(in, at), zeftaAdvance(out, at), len);
            at += len;
        }
        std::vector<double> y(data(out), data(out) + n);
        ctx->releaseBuffer(in);
        ctx->releaseBuffer(out);
        return y;
    }

    std::vector<ZEFTAHandle> held;
    std::vector<CFirImpulseChunk> chunks;
};

std::vector<double> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& s : v) s = d(rng);
    return v;
}

// y[n] = sum_k h[k] x[n - delay - k], the input extended into the past by x[0].
double direct(const std::vector<double>& h, const std::vector<double>& x, int32_t delay, int32_t n) {
    long double sum = 0;
    for (int32_t k = 0; k < static_cast<int32_t>(h.size()); ++k) {
        const int32_t i = n - delay - k;
        sum += static_cast<long double>(h[k]) * (i < 0 ? x[0] : x[i]);
    }
    return static_cast<double>(sum);
}

TEST_F(CFirConvolverTest, EqualsDirectConvolutionDelayedByTheFirstPartition) {
    struct Case { int32_t taps; int32_t firstSize; std::vector<int32_t> blocks; int32_t length; int32_t stride; };
    const Case cases[] = {
        {30, 128, {1}, 700, 1},
        {259, 128, {64, 1, 127, 300}, 2000, 1},
        {2000, 128, {128}, 5000, 1},
        {2000, 128, {1}, 5000, 3},
        {1000, 32, {5, 77, 1, 256, 33}, 4000, 1},
        {20000, 128, {1000, 1, 4097}, 30000, 11},
        {20000, 128, {1}, 30000, 37},
        {300, 16384, {700}, 33000, 29},
    };
    for (const Case& c : cases) {
        const std::vector<double> h = noise(c.taps, 11u + c.taps);
        const std::vector<double> x = noise(c.length, 7u + c.length);
        CFirConvolver* conv = build(h, c.firstSize, {c.taps / 3, 17});
        const std::vector<double> y = run(conv, x, c.blocks);
        double worst = 0;
        for (int32_t n = 0; n < c.length; n += (n < 2 * c.firstSize ? 1 : c.stride))
            worst = std::max(worst, std::fabs(y[n] - direct(h, x, c.firstSize, n)));
        EXPECT_LT(worst, 1e-11 * std::sqrt(static_cast<double>(c.taps))) << c.taps << " @ " << c.firstSize;
        delete conv;
    }
}

// Two channels' convolvers of one response, run as a pair with their transforms paired: each
// channel equals direct convolution as a single convolver does, also after a reset and with
// blocks that end mid-partition. Also where only every second output is asked for (the even or
// the odd samples of the stream, as a decimator keeps them; each call names the parity from its
// own first sample), which the same taps make from spectra folded onto half the bins, also for
// zero-stuffed inputs.
TEST_F(CFirConvolverTest, PairsEqualDirectConvolutionPerChannel) {
    struct Case { int32_t taps; int32_t firstSize; std::vector<int32_t> blocks; int32_t length; };
    const Case cases[] = {
        {518, 128, {512}, 3000},
        {259, 128, {64, 1, 127, 300}, 2000},
        {2000, 32, {5, 77, 1, 256, 33}, 5000},
        {30, 128, {1}, 400},
    };
    // The same taps in both channels (whose products share the partition spectra) and
    // different ones.
    for (int32_t kept : {-1, 0, 1})
    for (bool sameTaps : {true, false})
    for (const Case& c : cases) {
        const std::vector<double> h = noise(c.taps, 31u + c.taps);
        const std::vector<double> hb = sameTaps ? h : noise(c.taps, 71u + c.taps);
        CFirConvolver* a = build(h, c.firstSize);
        CFirConvolver* b = build(hb, c.firstSize);
        for (int round = 0; round < 2; ++round) {
            std::vector<double> x[2] = {noise(c.length, 41u + round), noise(c.length, 51u + round)};
            // The second round zero-stuffed where only some outputs are asked for.
            for (int32_t i = 1; kept >= 0 && round == 1 && i < c.length; i += 2) x[0][i] = x[1][i] = 0.0;
            ZEFTAHandle in[2], out[2];
            for (int ch = 0; ch < 2; ++ch) {
                in[ch] = hold(x[ch]);
                out[ch] = hold(std::vector<double>(c.length, std::nan("")));
            }
            int32_t at = 0;
            for (size_t k = 0; at < c.length; ++k) {
                const int32_t len = std::min(c.blocks[k % c.blocks.size()], c.length - at);
                ASSERT_TRUE(a->canPairWith(*b)) << c.taps << " block " << k;
                a->processPair(*b, zeftaAdvance(in[0], at), zeftaAdvance(out[0], at), zeftaAdvance(in[1], at),
                               zeftaAdvance(out[1], at), len, kept < 0 ? -1 : (kept - at) & 1);
                at += len;
            }
            for (int ch = 0; ch < 2; ++ch) {
                double worst = 0;
                const std::vector<double>& taps = ch == 0 ? h : hb;
                for (int32_t n = kept < 0 ? 0 : kept; n < c.length; n += kept < 0 ? 1 : 2)
                    worst = std::max(worst, std::fabs(data(out[ch])[n] - direct(taps, x[ch], c.firstSize, n)));
                EXPECT_LT(worst, 1e-11 * std::sqrt(static_cast<double>(c.taps)))
                    << c.taps << " channel " << ch << (sameTaps ? " (same taps)" : " (other taps)") << " kept "
                    << kept;
            }
            a->reset();
            b->reset();
        }
        delete a;
        delete b;
    }
}

// Channels with the same taps share their transforms while they run as a pair; each keeps its
// own history when the pair changes roles, runs alone in between, or loses its partner. Also
// for zero-stuffed inputs (every second sample zero), whose blocks transform at half size and
// whose spectra, all repeating once the pair has run a while, are summed from their lower
// halves; a stretch that is not stuffed (plain) breaks that run while the pair lasts.
TEST_F(CFirConvolverTest, PairedChannelsKeepTheirOwnHistoryWhenThePairingChanges) {
    struct Case {
        int32_t taps;
        int32_t firstSize;
        std::vector<int32_t> blocks;
        int32_t length;
        bool stuffed;
        int32_t plainFrom = 0, plainTo = 0;
    };
    const Case cases[] = {
        {518, 128, {300, 128, 77, 1, 256}, 4000, false},
        {2000, 32, {5, 77, 1, 256, 33}, 6000, false},
        {518, 128, {512, 256, 2, 1024}, 6000, true},
        {2000, 32, {6, 78, 2, 256, 34}, 6000, true},
        {518, 128, {4096, 2, 1024, 4096}, 12000, true, 1500, 1700},
        {2000, 32, {3000, 6, 90, 3000}, 12000, true, 1001, 1003},
    };
    for (const Case& c : cases) {
        const std::vector<double> h = noise(c.taps, 83u + c.taps);
        CFirConvolver* a = build(h, c.firstSize);
        CFirConvolver* b = build(h, c.firstSize);
        std::vector<double> x[2] = {noise(c.length, 85), noise(c.length, 86)};
        for (int32_t n = 1; c.stuffed && n < c.length; n += 2) {
            if (n < c.plainFrom || n >= c.plainTo) x[0][n] = x[1][n] = 0.0;
        }
        ZEFTAHandle in[2], out[2];
        for (int ch = 0; ch < 2; ++ch) {
            in[ch] = hold(x[ch]);
            out[ch] = hold(std::vector<double>(c.length, std::nan("")));
        }
        // a leads, b leads, each alone, a leads again; b goes away after half the input.
        const int32_t half = c.length / 2;
        int32_t at = 0;
        for (size_t k = 0; at < c.length; ++k) {
            const int32_t len = std::min(c.blocks[k % c.blocks.size()], (at < half ? half : c.length) - at);
            const ZEFTAHandle x0 = zeftaAdvance(in[0], at), y0 = zeftaAdvance(out[0], at);
            const ZEFTAHandle x1 = zeftaAdvance(in[1], at), y1 = zeftaAdvance(out[1], at);
            if (b == nullptr) {
                a->process(x0, y0, len);
            } else if (k % 4 == 1) {
                ASSERT_TRUE(b->canPairWith(*a));
                b->processPair(*a, x1, y1, x0, y0, len);
            } else if (k % 4 == 2) {
                a->process(x0, y0, len);
                b->process(x1, y1, len);
            } else {
                ASSERT_TRUE(a->canPairWith(*b));
                a->processPair(*b, x0, y0, x1, y1, len);
            }
            at += len;
            if (at == half) {
                delete b;
                b = nullptr;
            }
        }
        for (int ch = 0; ch < 2; ++ch) {
            double worst = 0;
            for (int32_t n = 0; n < (ch == 0 ? c.length : half); ++n)
                worst = std::max(worst, std::fabs(data(out[ch])[n] - direct(h, x[ch], c.firstSize, n)));
            EXPECT_LT(worst, 1e-11 * std::sqrt(static_cast<double>(c.taps))) << c.taps << " channel " << ch;
        }
        delete a;
    }
}

TEST_F(CFirConvolverTest, ConvolversPairOnlyWithTheSamePartitionsAtTheSamePlace) {
    const std::vector<double> h = noise(518, 61);
    CFirConvolver* a = build(h, 128);
    CFirConvolver* b = build(h, 128);
    CFirConvolver* longer = build(noise(2000, 62), 128);
    CFirConvolver* smaller = build(h, 64);
    EXPECT_TRUE(a->canPairWith(*b));
    EXPECT_FALSE(a->canPairWith(*a));
    EXPECT_FALSE(a->canPairWith(*longer));
    EXPECT_FALSE(a->canPairWith(*smaller));
    run(a, noise(100, 63), {100});  // a is 100 samples into its blocks, b still to be primed
    EXPECT_FALSE(a->canPairWith(*b));
    run(b, noise(100, 64), {60, 40});
    EXPECT_TRUE(a->canPairWith(*b));
    a->reset();  // a starts its blocks again; b stays 100 samples in
    EXPECT_FALSE(a->canPairWith(*b));
    b->reset();
    EXPECT_TRUE(a->canPairWith(*b));
    for (CFirConvolver* conv : {a, b, longer, smaller}) delete conv;
}

// Convolvers of one response in the kernel contexts of two instances read one copy of its
// spectra, built once while any of them holds it: each still equals direct convolution, also
// after the convolver that built the copy is gone, and a response with other taps has its own.
TEST_F(CFirConvolverTest, ConvolversOfOneResponseInTwoContextsShareItsSpectra) {
    CZEFTAContext second;
    auto buildIn = [](CZEFTAContext* c, const std::vector<double>& taps) {
        const int32_t n = static_cast<int32_t>(taps.size());
        ZEFTAHandle h = kZEFTANoBuffer;
        EXPECT_EQ(c->acquireBuffer(n * 8, h), nullptr);
        std::copy(taps.begin(), taps.end(), c->resolve(h));
        CFirImpulseChunk chunk{c, h, n, nullptr};
        CFirConvolver* conv = nullptr;
        EXPECT_EQ(CFirConvolver::buildPartitions(c, 128, CFirImpulseDesc{n, &chunk}, conv), nullptr);
        c->releaseBuffer(h);
        return conv;
    };
    auto runIn = [](CZEFTAContext* c, CFirConvolver* conv, const std::vector<double>& x) {
        const int32_t n = static_cast<int32_t>(x.size());
        ZEFTAHandle in = kZEFTANoBuffer, out = kZEFTANoBuffer;
        EXPECT_EQ(c->acquireBuffer(n * 8, in), nullptr);
        EXPECT_EQ(c->acquireBuffer(n * 8, out), nullptr);
        std::copy(x.begin(), x.end(), c->resolve(in));
        for (int32_t at = 0; at < n; at += 333) conv->process(zeftaAdvance(in, at), zeftaAdvance(out, at), std::min(333, n - at));
        std::vector<double> y(c->resolve(out), c->resolve(out) + n);
        c->releaseBuffer(in);
        c->releaseBuffer(out);
        return y;
    };
    auto worstError = [](const std::vector<double>& h, const std::vector<double>& x, const std::vector<double>& y) {
        double worst = 0;
        for (int32_t n = 0; n < static_cast<int32_t>(x.size()); n += 7) worst = std::max(worst, std::fabs(y[n] - direct(h, x, 128, n)));
        return worst;
    };
    const double tolerance = 1e-11 * std::sqrt(2000.0);
    const std::vector<double> h = noise(2000, 71);
    const std::vector<double> other = noise(2000, 72);
    const std::vector<double> x = noise(4000, 73);
    const std::vector<double> x2 = noise(4000, 74);
    CFirConvolver* first = buildIn(ctx.get(), h);
    CFirConvolver* further = buildIn(&second, h);
    CFirConvolver* unlike = buildIn(&second, other);
    ASSERT_EQ(first->segmentCount(), further->segmentCount());
    ASSERT_EQ(first->segmentCount(), unlike->segmentCount());
    for (int32_t i = 0; i < first->segmentCount(); ++i) {
        ASSERT_NE(first->segment(i)->spectra(), nullptr);
        EXPECT_EQ(first->segment(i)->spectra(), further->segment(i)->spectra()) << i;
        EXPECT_NE(first->segment(i)->spectra(), unlike->segment(i)->spectra()) << i;
    }
    EXPECT_LT(worstError(h, x, runIn(ctx.get(), first, x)), tolerance);
    delete first;
    // A design built meanwhile frees only designs nobody holds.
    CFirConvolver* rebuilt = buildIn(ctx.get(), noise(2000, 75));
    EXPECT_LT(worstError(h, x2, runIn(&second, further, x2)), tolerance);
    EXPECT_LT(worstError(other, x, runIn(&second, unlike, x)), tolerance);
    delete further;
    CFirConvolver* again = buildIn(ctx.get(), h);
    EXPECT_LT(worstError(h, x2, runIn(ctx.get(), again, x2)), tolerance);
    for (CFirConvolver* conv : {unlike, rebuilt, again}) delete conv;
}

// Instances are made on any thread: convolvers of one response built on several threads at once,
// each in its own context, read one copy of its spectra and each equals direct convolution.
TEST(CFirConvolverThreads, ConvolversBuiltOnSeveralThreadsAtOnceShareOneCopy) {
    constexpr int kThreads = 4;
    const std::vector<double> h = noise(1000, 81);
    const std::vector<double> x = noise(3000, 82);
    const CFirSharedSpectra* first[kThreads] = {};
    double worst[kThreads] = {};
    std::barrier alive(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            CZEFTAContext c;
            const int32_t n = static_cast<int32_t>(h.size());
            const int32_t frames = static_cast<int32_t>(x.size());
            ZEFTAHandle taps = kZEFTANoBuffer, in = kZEFTANoBuffer, out = kZEFTANoBuffer;
            EXPECT_EQ(c.acquireBuffer(n * 8, taps), nullptr);
            EXPECT_EQ(c.acquireBuffer(frames * 8, in), nullptr);
            EXPECT_EQ(c.acquireBuffer(frames * 8, out), nullptr);
            std::copy(h.begin(), h.end(), c.resolve(taps));
            std::copy(x.begin(), x.end(), c.resolve(in));
            CFirImpulseChunk chunk{&c, taps, n, nullptr};
            CFirConvolver* conv = nullptr;
            EXPECT_EQ(CFirConvolver::buildPartitions(&c, 64, CFirImpulseDesc{n, &chunk}, conv), nullptr);
            first[t] = conv->segment(0)->spectra();
            conv->process(in, out, frames);
            const double* y = c.resolve(out);
            for (int32_t i = 0; i < frames; i += 5) worst[t] = std::max(worst[t], std::fabs(y[i] - direct(h, x, 64, i)));
            // Every thread's convolver lives until all have taken their spectra.
            alive.arrive_and_wait();
            delete conv;
            for (ZEFTAHandle handle : {taps, in, out}) c.releaseBuffer(handle);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_NE(first[t], nullptr) << t;
        EXPECT_EQ(first[t], first[0]) << t;
        EXPECT_LT(worst[t], 1e-11 * std::sqrt(1000.0)) << t;
    }
}

TEST_F(CFirConvolverTest, ImpulseAfterLeadingZerosReproducesTheTaps) {
    const std::vector<double> h = noise(2000, 3);
    std::vector<double> x(5000, 0.0);
    x[333] = 1.0;
    CFirConvolver* conv = build(h, 128);
    const std::vector<double> y = run(conv, x, {100});
    for (int32_t n = 0; n < 5000; ++n) {
        const int32_t k = n - 333 - 128;
        EXPECT_NEAR(y[n], k >= 0 && k < 2000 ? h[k] : 0.0, 1e-13) << n;
    }
    delete conv;
}

TEST_F(CFirConvolverTest, ConstantInputGivesItsSteadyValueFromTheFirstSampleAlsoAfterReset) {
    for (int32_t taps : {30, 2000, 20000}) {
        const std::vector<double> h = noise(taps, 5u + taps);
        long double sum = 0;
        for (double v : h) sum += v;
        CFirConvolver* conv = build(h, 128);
        for (double c : {0.75, -2.5}) {
            const std::vector<double> y = run(conv, std::vector<double>(20000, c), {1, 130, 999});
            for (int32_t n = 0; n < 20000; ++n)
                ASSERT_NEAR(y[n], c * static_cast<double>(sum), 1e-10) << taps << " sample " << n;
            conv->reset();
        }
        delete conv;
    }
}

TEST_F(CFirConvolverTest, AfterResetTheInputIsExtendedByItsFirstSample) {
    const std::vector<double> h = noise(2000, 21);
    CFirConvolver* conv = build(h, 128);
    run(conv, noise(3333, 22), {200});  // leaves every segment mid-block
    conv->reset();
    const std::vector<double> x = noise(4000, 23);
    const std::vector<double> y = run(conv, x, {1, 50});
    for (int32_t n = 0; n < 4000; ++n) ASSERT_NEAR(y[n], direct(h, x, 128, n), 1e-11) << n;
    delete conv;
}

TEST_F(CFirConvolverTest, ShapesOfTheResponse) {
    // 0 taps: no segment, silence. Fewer taps than N0: one partition of N0.
    CFirConvolver* empty = build({}, 128);
    EXPECT_EQ(empty->segmentCount(), 0);
    for (double v : run(empty, noise(300, 1), {64})) EXPECT_EQ(v, 0.0);
    delete empty;
    CFirConvolver* shortOne = build(noise(30, 2), 128);
    ASSERT_EQ(shortOne->segmentCount(), 1);
    EXPECT_EQ(shortOne->segment(0)->partitionSize(), 128);
    EXPECT_EQ(shortOne->segment(0)->partitionCount(), 1);
    EXPECT_TRUE(shortOne->segment(0)->isFirst());
    delete shortOne;
    // An empty chunk ends the response: the taps behind it are not read.
    const std::vector<double> h = noise(100, 4);
    CFirImpulseDesc desc = impulse(h, {40});
    CFirImpulseChunk empty0{ctx.get(), kZEFTANoBuffer, 0, desc.first->next};
    desc.first->next = &empty0;
    CFirConvolver* cut = nullptr;
    ASSERT_EQ(CFirConvolver::buildPartitions(ctx.get(), 32, desc, cut), nullptr);
    std::vector<double> imp(300, 0.0);
    imp[10] = 1.0;
    const std::vector<double> r = run(cut, imp, {300});
    for (int32_t k = 0; k < 100; ++k) EXPECT_NEAR(r[10 + 32 + k], k < 40 ? h[k] : 0.0, 1e-14) << k;
    delete cut;
}

TEST_F(CFirConvolverTest, FirstPartitionSizeOutsideThirtyTwoTo16384IsRefused) {
    for (int32_t size : {0, -128, 16, 31, 100, 129, 32768}) {
        CFirConvolver* conv = reinterpret_cast<CFirConvolver*>(1);
        CError* e = CFirConvolver::buildPartitions(ctx.get(), size, impulse({1.0}), conv);
        ASSERT_NE(e, nullptr) << size;
        EXPECT_EQ(conv, nullptr);
        CError::destroy(e);
    }
    for (int32_t size : {32, 16384}) delete build({1.0, 0.5}, size);
}

TEST_F(CFirConvolverTest, ProcessingAllocatesNothingAndDestructionReturnsEverySlot) {
    auto inUse = [&] {  // a free slot's count field links the free list
        int32_t free = 0;
        for (int32_t i = ctx->freeHead(); i >= 0; i = ctx->slot(i).refCount) ++free;
        return CZEFTAContext::kSlotCount - free;
    };
    const std::vector<double> h = noise(20000, 9);
    const int32_t before = inUse();
    CFirConvolver* conv = build(h, 128);
    const int32_t built = inUse();
    run(conv, noise(20000, 10), {333});  // warm-up: call records
    const size_t heap = test::heapBytesInUse();
    run(conv, noise(20000, 10), {1, 333, 4096});
    EXPECT_EQ(test::heapBytesInUse(), heap);  // no heap block taken or given back
    EXPECT_EQ(inUse(), built);
    delete conv;
    // Only the response's chunk and the pooled plans (two slots each, orders 8, 10, 12 and 14)
    // stay.
    EXPECT_EQ(inUse(), before + 1 + 8);
}

// A convolver built on the audio thread while another thread builds a design waits for nothing:
// it builds a copy of its own, which the next convolver of the same taps then shares.
TEST(CFirConvolverThreads, ABuildWhileAnotherThreadBuildsWaitsForNothingAndIsSharedAfter) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool go = false;
        bool timedOut = false;
    } gate;
    // The other thread's build: it stays inside the lock until the test lets it go (at most
    // five seconds, so a build that waits for it ends the test instead of hanging it).
    auto heldBuild = [](void* state, double* const*, double* const*, double& dcSum) -> CError* {
        Gate& g = *static_cast<Gate*>(state);
        std::unique_lock<std::mutex> guard(g.mutex);
        g.inside = true;
        g.changed.notify_all();
        g.timedOut = !g.changed.wait_for(guard, std::chrono::seconds(5), [&] { return g.go; });
        dcSum = 1.0;
        return nullptr;
    };
    auto plainBuild = [](void* state, double* const* packed, double* const*, double& dcSum) -> CError* {
        packed[0][0] = *static_cast<double*>(state);
        dcSum = 2.0;
        return nullptr;
    };
    const std::vector<double> heldTaps = noise(64, 91);
    const std::vector<double> taps = noise(64, 92);
    const CFirSharedSpectra* held = nullptr;
    std::thread other([&] {
        EXPECT_EQ(CFirSharedSpectra::acquire(6, 1, heldTaps.data(), heldBuild, &gate, held), nullptr);
    });
    {
        std::unique_lock<std::mutex> guard(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(5), [&] { return gate.inside; }));
    }
    double marker = 0.25;
    const CFirSharedSpectra* apart = nullptr;
    const bool wasRealTime = poolSetRealTime(true);
    EXPECT_EQ(CFirSharedSpectra::acquire(6, 1, taps.data(), plainBuild, &marker, apart), nullptr);
    poolSetRealTime(wasRealTime);
    {
        std::lock_guard<std::mutex> guard(gate.mutex);
        gate.go = true;
    }
    gate.changed.notify_all();
    other.join();
    // The other build ran to its end only when let go, so the build above did not wait for it.
    EXPECT_FALSE(gate.timedOut);
    ASSERT_NE(apart, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(apart->dcSum(), 2.0);
    EXPECT_EQ(apart->packed(0)[0], 0.25);
    EXPECT_EQ(held->dcSum(), 1.0);
    // Built apart, then shared: the next convolver of the same taps reads the same copy.
    marker = 0.5;
    const CFirSharedSpectra* again = nullptr;
    EXPECT_EQ(CFirSharedSpectra::acquire(6, 1, taps.data(), plainBuild, &marker, again), nullptr);
    EXPECT_EQ(again, apart);
    EXPECT_EQ(again->packed(0)[0], 0.25);
    for (const CFirSharedSpectra* spectra : {held, apart, again}) spectra->release();
}

}  // namespace
}  // namespace cfirconvolvertest
}  // namespace qel
