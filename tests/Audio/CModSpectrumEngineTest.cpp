// Spectrum analysis: smoothing constants, bin powers of known signals, accumulators, snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Sources/Audio/Processes/CModSpectrumEngine.h"
#include "tests/Support/HeapInUse.h"
#include "tests/Zefta/ZeftaTestSupport.h"

namespace qel {
namespace cmodspectrumenginetest {
namespace {

using Engine = CModSpectrumEngine;

struct Captured {
    CModSpectrumSnapshotInfo info;
    std::vector<double> values;
};

struct Sink : CModSpectrumSink {
    void onSpectrumSnapshot(const CModSpectrumSnapshotInfo& s) override {
        snapshots.push_back({s, std::vector<double>(s.values, s.values + s.bins)});
        snapshots.back().info.values = nullptr;
    }
    std::vector<Captured> snapshots;
    std::vector<Captured> of(bool secondary) const {
        std::vector<Captured> out;
        for (const Captured& c : snapshots)
            if (c.info.secondary == secondary) out.push_back(c);
        return out;
    }
};

constexpr uint32_t kAll = (1u << Engine::kParamCount) - 1;

class CModSpectrumEngineTest : public zeftatest::ZeftaContextTest {
protected:
    CModSpectrumEngineTest() { std::copy(Engine::kFallback, Engine::kFallback + Engine::kParamCount, values); }
    ~CModSpectrumEngineTest() override { engine.reset(); }

    void apply(uint32_t changed, bool fresh = false) {
        CError* e = engine->applyParams(values, changed, fresh, env);
        EXPECT_EQ(e, nullptr);
        CError::destroy(e);
    }
    // A later application, at the running time the host has reached.
    void set(Engine::Param p, double v) {
        env.runningTime = engine->unitClock();
        values[p] = v;
        apply(1u << p);
    }
    // Feeds the samples in blocks of block frames (each copied into one block buffer: a handle
    // reaches 65536 doubles past its slot's start at most).
    void feed(const std::vector<double>& x, int32_t block = 512) {
        const int32_t n = static_cast<int32_t>(x.size());
        ZEFTAHandle in = buffer(block);
        for (int32_t at = 0; at < n; at += block) {
            const int32_t len = std::min(block, n - at);
            std::copy(x.begin() + at, x.begin() + at + len, data(in));
            engine->process(in, len, sink);
        }
        ctx->releaseBuffer(in);
    }
    // The DC power of a frame whose samples from..N-1 are 1 and the rest 0: the square of
    // that part of the window w[i] = sqrt(2) / N (1 - cos(2 pi i / N)).
    static double onesPower(int32_t from, int32_t n) {
        long double sum = 0;
        for (int32_t i = from; i < n; ++i)
            sum += std::sqrt(2.0L) / n * (1 - std::cos(2 * std::numbers::pi_v<long double> * i / n));
        return static_cast<double>(sum * sum);
    }
    std::vector<double> sine(int32_t n, double cyclesPerSample) {
        std::vector<double> x(n);
        for (int32_t i = 0; i < n; ++i) x[i] = std::sin(2 * std::numbers::pi * cyclesPerSample * i);
        return x;
    }

    double values[Engine::kParamCount];
    Engine::CEnv env;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(ctx.get());
    Sink sink;
};

TEST_F(CModSpectrumEngineTest, SmoothingConstantOfTheProductDefaults) {
    struct Case { double rate; double avgTime; double alpha; };
    for (const Case& c : {Case{44100, 0.5, 0.192542}, Case{48000, 0.5, 0.178388}, Case{44100, 0.3, 0.299835}}) {
        env.sampleRate = c.rate;
        values[Engine::kAvgTime] = c.avgTime;
        apply(kAll, true);
        EXPECT_EQ(engine->fftSize(), 2048);
        EXPECT_EQ(engine->bins(), 1025);
        EXPECT_EQ(engine->hop(), 1024);
        EXPECT_NEAR(engine->alpha(), c.alpha, 5e-7) << c.rate << " " << c.avgTime;
        // alpha = 1 - 0.01^(hop / (rate T)): an old frame has 1 % weight after T.
        EXPECT_NEAR(std::pow(1 - engine->alpha(), c.rate * c.avgTime / engine->hop()), 0.01, 1e-12);
    }
}

TEST_F(CModSpectrumEngineTest, BlockSizeOrderAndHopStayInRange) {
    struct Case { double blockSize; double overlap; int32_t order; int32_t hop; };
    const Case cases[] = {
        {0, 0.5, 6, 32},      {9, 0.9375, 15, 2048}, {-3, 0.5, 6, 32},     {42, 0.5, 15, 16384},
        {std::nan(""), 0.5, 6, 32}, {5, 1.0, 11, 1},  {5, 3.0, 11, 1},      {5, -7.0, 11, 2048},
    };
    for (const Case& c : cases) {
        values[Engine::kBlockSize] = c.blockSize;
        values[Engine::kOverlap] = c.overlap;
        apply(kAll, true);
        EXPECT_EQ(engine->order(), c.order) << c.blockSize;
        EXPECT_EQ(engine->hop(), c.hop) << c.blockSize << " / " << c.overlap;
        feed(std::vector<double>(3000, 0.25), 1000);  // always makes progress
    }
}

TEST_F(CModSpectrumEngineTest, BinCentredSinePowers) {
    env.vizFps = 1e9;  // a snapshot after every frame
    values[Engine::kAvgTime] = 1e-12;  // RT Avg with alpha 1: the last frame's power
    values[Engine::kSecEnable] = 1;
    values[Engine::kSecType] = 1;  // Max
    apply(kAll, true);
    ASSERT_DOUBLE_EQ(engine->alpha(), 1.0);
    const int32_t n = 2048, k = 100;
    feed(sine(6 * n, static_cast<double>(k) / n));
    const std::vector<Captured> frames = sink.of(false);
    ASSERT_FALSE(frames.empty());
    const std::vector<double>& p = frames.back().values;
    ASSERT_EQ(p.size(), 1025u);
    for (int32_t b = 0; b < 1025; ++b) {
        const double expected = b == k ? 0.5 : (b == k - 1 || b == k + 1) ? 0.125 : 0.0;
        EXPECT_NEAR(p[b], expected, 1e-10) << b;  // the window is a recurrence
    }
    const std::vector<Captured> maxima = sink.of(true);
    ASSERT_EQ(maxima.size(), frames.size());
    EXPECT_NEAR(maxima.back().values[k], 0.5, 1e-10);
    EXPECT_EQ(maxima.back().info.spectrumType, 1);
}

TEST_F(CModSpectrumEngineTest, AverageOfFramePowersSinceTheStartWithItsDuration) {
    // A constant 1 gives a full frame the DC power (sum of the window)^2 = 2; the first frame
    // holds N - hop zeros and then hop ones.
    env.vizFps = 1e9;
    env.runningTime = 10.0;
    values[Engine::kType] = 2;
    apply(kAll, true);
    feed(std::vector<double>(5 * 1024, 1.0), 700);
    const std::vector<Captured> snaps = sink.of(false);
    ASSERT_EQ(snaps.size(), 5u);
    const double first = onesPower(1024, 2048);
    for (size_t i = 0; i < snaps.size(); ++i) {
        const double frames = static_cast<double>(i + 1);
        EXPECT_NEAR(snaps[i].values[0], (first + 2.0 * (frames - 1)) / frames, 1e-10) << i;
        const double centre = 10.0 + (1024.0 * frames - 1024.0) / 44100.0;
        EXPECT_NEAR(snaps[i].info.time, centre, 1e-12);
        EXPECT_NEAR(snaps[i].info.duration, centre - 10.0, 1e-12);
        EXPECT_EQ(snaps[i].info.fftSize, 2048);
        EXPECT_EQ(snaps[i].info.sampleRate, 44100.0);
    }
    // Overlap and averaging time keep the accumulation; a reset change restarts it.
    set(Engine::kOverlap, 0.75);
    EXPECT_EQ(engine->hop(), 512);
    sink.snapshots.clear();
    feed(std::vector<double>(1536, 1.0), 1536);  // the running countdown, then the new hop
    ASSERT_EQ(sink.snapshots.size(), 2u);
    EXPECT_NEAR(sink.snapshots.back().values[0], (first + 2.0 * 6) / 7, 1e-10);
    set(Engine::kReset, 0.0);
    sink.snapshots.clear();
    feed(std::vector<double>(512, 1.0), 512);
    ASSERT_EQ(sink.snapshots.size(), 1u);
    // Restarted ring and count: 1536 zeros, then the 512 ones.
    EXPECT_NEAR(sink.snapshots.back().values[0], onesPower(1536, 2048), 1e-10);
}

TEST_F(CModSpectrumEngineTest, PublicationRateAndSecondarySwitch) {
    apply(kAll, true);  // 44100 Hz, N 2048, hop 1024, 30 snapshots per second at most
    feed(std::vector<double>(86 * 1024, 0.1), 441);
    EXPECT_EQ(sink.snapshots.size(), 43u);  // every second frame
    EXPECT_TRUE(sink.of(true).empty());
    engine->process(kZEFTANoBuffer, 0, sink);  // a pass of 0 frames analyses nothing
    EXPECT_EQ(sink.snapshots.size(), 43u);

    sink.snapshots.clear();
    values[Engine::kBlockSize] = 9;
    values[Engine::kSecEnable] = 1;
    apply((1u << Engine::kBlockSize) | (1u << Engine::kSecEnable));
    EXPECT_EQ(engine->fftSize(), 32768);
    feed(std::vector<double>(4 * 16384, 0.1), 4096);
    EXPECT_EQ(sink.of(false).size(), 4u);  // every frame publishes
    EXPECT_EQ(sink.of(true).size(), 4u);

    // Without publication rate nothing is ever taken.
    sink.snapshots.clear();
    env.vizFps = 0;
    apply(kAll, true);
    feed(std::vector<double>(100000, 0.1), 4096);
    EXPECT_TRUE(sink.snapshots.empty());
}

TEST_F(CModSpectrumEngineTest, SteadyProcessingAllocatesNothing) {
    values[Engine::kSecEnable] = 1;
    apply(kAll, true);
    ZEFTAHandle in = buffer(512);
    for (int32_t i = 0; i < 512; ++i) data(in)[i] = std::sin(0.3 * i);
    struct Counter : CModSpectrumSink {
        void onSpectrumSnapshot(const CModSpectrumSnapshotInfo&) override { ++count; }
        int32_t count = 0;
    } counter;
    for (int32_t i = 0; i < 200; ++i) engine->process(in, 512, counter);  // warm-up
    const size_t heap = test::heapBytesInUse();
    for (int32_t i = 0; i < 2000; ++i) engine->process(in, 512, counter);
    EXPECT_EQ(test::heapBytesInUse(), heap);
    EXPECT_GT(counter.count, 2 * 450);  // snapshots were taken and published meanwhile
    ctx->releaseBuffer(in);
}

TEST_F(CModSpectrumEngineTest, ResetZeroesTheAccumulatorsAndKeepsTheCountdown) {
    values[Engine::kType] = 1;  // Max
    apply(kAll, true);
    feed(std::vector<double>(4096 + 100, 1.0), 4096 + 100);
    const double* acc = data(engine->primaryAccumulator());
    EXPECT_NEAR(acc[0], 2.0, 1e-10);
    ASSERT_EQ(engine->reset(3.0), nullptr);
    acc = data(engine->primaryAccumulator());
    for (int32_t b = 0; b < engine->bins(); ++b) ASSERT_EQ(acc[b], 0.0);
    // 924 samples were still due before the next frame.
    feed(std::vector<double>(923, 1.0), 923);
    EXPECT_EQ(data(engine->primaryAccumulator())[0], 0.0);
    feed(std::vector<double>(1, 1.0), 1);
    EXPECT_GT(data(engine->primaryAccumulator())[0], 0.0);
}

}  // namespace
}  // namespace cmodspectrumenginetest
}  // namespace qel
