// Meter module: reading timing, RMS and peak of a sine, hold and release against closed forms, the compression and difference forms, the guarded interval and bias.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Processes/CModMeter.h"
#include "tests/Filters/FilterModuleTestUtil.h"

namespace qel {
namespace cmodmetertest {
namespace {

using namespace filtertest;

struct Reading {
    double v1, v2, time;
    int32_t channel, group;
};

// Ballistics in the module's units (seconds, linear factors), in key order.
struct Ballistics {
    double peakTime = 1.0, rmsTime = 0.1, gain = 1.0, biasTime = 2.0, useBias = 0.0, release = 0.5,
           peakGain = 1.0, rmsTime2 = 0.1, release2 = 0.5, useTime2 = 0.0;
};

// A meter over host parameters with a visualisation collector; port 1 fed when asked.
struct MeterRig : ModuleRig<CModMeterDef> {
    void build(std::initializer_list<std::pair<const char*, const char*>> attrs, const Ballistics& b,
               double rate = 44100.0, bool linkPort1 = false, double vizFps = 30.0) {
        viz = static_cast<CAudioVizCollector*>(CAudioVizCollector::create(table()));
        objtest::linkChild(defRoot.root, "viz", viz);
        instance.context.vizCollector = viz;
        instance.inst.env->vizFps = vizFps;
        define(attrs);
        ModuleRig::build({{"peak-time", b.peakTime},
                          {"rms-time", b.rmsTime},
                          {"gain", b.gain},
                          {"bias-time", b.biasTime},
                          {"use-bias", b.useBias},
                          {"release", b.release},
                          {"peakgain", b.peakGain},
                          {"rms-time2", b.rmsTime2},
                          {"release2", b.release2},
                          {"use-time2", b.useTime2}},
                         rate);
        if (linkPort1) {
            reference = t->addInputFeed(1, 0, 0.0);
            reference->acquireSegment(rate);
            reference->current->addChannel(0, 0, 0);
        }
        item = viz->acquireItem(CString("t"));
    }
    // Runs n frames of signal a (and b on port 1) in blocks; the readings they produce are
    // appended to `readings`, block by block.
    void feed(int64_t n, const std::function<double(int64_t)>& a, const std::function<double(int64_t)>& b = {},
              int32_t block = 512) {
        for (int64_t done = 0; done < n; done += block) {
            const int32_t m = static_cast<int32_t>(std::min<int64_t>(block, n - done));
            std::vector<double> x(static_cast<size_t>(m)), y(static_cast<size_t>(m));
            for (int32_t i = 0; i < m; ++i) {
                x[i] = a(position + i);
                y[i] = b ? b(position + i) : 0.0;
            }
            if (reference != nullptr) {
                EXPECT_TRUE(reference->current->pushChunk(0, buffer(instance.kernel, y), m));
            }
            run(x);
            position += m;
            collect();
        }
    }
    void collect() {
        CAudioVizCollector::DataMap* pending = viz->pendingData.load();
        if (pending == nullptr) return;
        if (auto* node = pending->find(item)) {
            for (CAudioVizData* d : node->value) {
                EXPECT_EQ(d->kind, kVizMeter);
                auto* m = static_cast<CAudioVizDataMeter*>(d);
                readings.push_back({m->value1, m->value2, m->time, m->channel, m->group});
            }
        }
        viz->clearData();
    }

    CAudioVizCollector* viz = nullptr;
    CVizItem* item = nullptr;
    CProcessLink* reference = nullptr;
    int64_t position = 0;
    std::vector<Reading> readings;
};

double silence(int64_t) { return 0.0; }

// The meter's one-pole coefficient for a time T (seconds) at rate fs, written out.
double meterCoefficient(double fs, double seconds) {
    const double c = std::cos(2 * M_PI / (fs * 1.3643161 * seconds));
    return c - 1 + std::sqrt((2 - c) * (2 - c) - 1);
}

TEST(CModMeter, ReadingsFallEveryIntervalWhateverTheBlocks) {
    struct Case {
        const char* fps;
        double envFps;
        int32_t block;
        int32_t interval;
    };
    // 30 per second: 1470 frames; "150": 294; no number: 30; a rate too high for the rate:
    // the floor of 32 frames; a comma as decimal point; an environment without a rate.
    const Case cases[] = {{"", 30.0, 512, 1470},    {"150", 30.0, 100, 294},    {"x3", 30.0, 512, 1470},
                          {"200000", 30.0, 77, 32}, {"12,5", 30.0, 1000, 3528}, {"", 0.0, 512, 1470},
                          {"-", 30.0, 512, 1470}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        MeterRig rig;
        rig.build({{"fps", c.fps}}, Ballistics{}, 44100.0, false, c.envFps);
        rig.feed(3 * c.block, silence, {}, c.block);
        const int64_t expectFirst = 3 * c.block / c.interval;
        ASSERT_EQ(static_cast<int64_t>(rig.readings.size()), expectFirst);
        rig.readings.clear();
        const int64_t total = 10 * 1470 + 17;
        rig.feed(total - 3 * c.block, silence, {}, c.block);
        EXPECT_EQ(static_cast<int64_t>(rig.readings.size()), total / c.interval - expectFirst);
        for (const Reading& r : rig.readings) EXPECT_EQ(r.v1, 0.0);  // silence on a level meter
        if (c.interval == 32) {
            // The hold window still counts intervals of at least one frame: 44100 in 1 s.
            EXPECT_EQ(rig.module<CModMeterModule>()->intervalFrames, 1);
            EXPECT_EQ(rig.module<CModMeterModule>()->windowLength, 44100);
        }
    }
    // Blocks of 512 at 30 per second: the first reading 446 frames into the third block, stamped
    // with the clock at the end of its pass.
    MeterRig rig;
    rig.build({}, Ballistics{});
    rig.feed(1024, silence);
    EXPECT_TRUE(rig.readings.empty());
    rig.feed(512, silence);
    ASSERT_EQ(rig.readings.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.readings[0].time, 1536 / 44100.0);
    EXPECT_EQ(rig.readings[0].channel, 0);
    EXPECT_EQ(rig.module<CModMeterModule>()->windowLength, 30);  // peak time 1 s
    EXPECT_EQ(rig.module<CModMeterModule>()->channelCount, 0);   // a meter feeds nothing
}

TEST(CModMeter, SineReadsItsRmsAndPeakWithGains) {
    // 1102.5 Hz has a period of exactly 40 frames at 44100 Hz, sample 0 on the crest.
    const double a = 0.8, gain = 2.0, peakGain = 0.5;
    Ballistics b;
    b.gain = gain;
    b.peakGain = peakGain;
    MeterRig rig;
    rig.build({}, b);
    rig.feed(2 * 44100, [a](int64_t n) { return a * std::cos(2 * M_PI * static_cast<double>(n) / 40); });
    ASSERT_GE(rig.readings.size(), 50u);
    const Reading& r = rig.readings.back();
    EXPECT_NEAR(r.v1, a / std::sqrt(2.0) * gain, 0.005 * a * gain);
    EXPECT_NEAR(r.v2, a * gain * peakGain, 1e-12);
}

TEST(CModMeter, PeakHoldsForItsWindowAndTheLevelReleasesAtItsRate) {
    // Peak time 0.5 s: 15 intervals of 1470 frames. Fast integration, so after the sine the
    // level follows the release alone.
    Ballistics b;
    b.peakTime = 0.5;
    b.rmsTime = 0.0001;
    b.release = 0.5;
    MeterRig rig;
    rig.build({}, b);
    // Pulses of height a every 40 frames: sample peaks of a, a level well below it.
    const double a = 0.6;
    rig.feed(20 * 1470, [a](int64_t n) { return n % 40 == 0 ? a : 0.0; });
    ASSERT_EQ(rig.readings.size(), 20u);
    rig.feed(20 * 1470, silence);
    ASSERT_EQ(rig.readings.size(), 40u);
    // Reading k ends interval k (1-based). The last pulse interval, 20, is held through 34.
    for (int32_t k = 20; k <= 34; ++k) EXPECT_DOUBLE_EQ(rig.readings[k - 1].v2, a) << k;
    EXPECT_LT(rig.readings[34].v2, 0.9 * a);
    // Release: two readings apart by one interval, long after the mean square has gone.
    const double p = 1 - meterCoefficient(44100, 0.5);
    for (int32_t k = 23; k < 30; ++k) {
        const double ratio = rig.readings[k].v1 / rig.readings[k - 1].v1;
        EXPECT_NEAR(ratio, std::pow(p, 1470 / 2.0), 1e-9) << k;
    }
}

TEST(CModMeter, CompressionFormFallsAtOnceRisesTimedAndHoldsTheMinimum) {
    Ballistics b;
    b.rmsTime = 0.0001;
    b.release = 0.2;
    b.peakTime = 0.2;  // 6 intervals
    MeterRig rig;
    rig.build({{"is-compression", "true"}}, b);
    auto level = [](int64_t n) { return n < 44100 ? 1.0 : n < 2 * 44100 ? 0.5 : 1.0; };
    rig.feed(3 * 44100, level, {}, 490);
    ASSERT_EQ(rig.readings.size(), 90u);
    EXPECT_NEAR(rig.readings[28].v1, 1.0, 1e-12);
    EXPECT_NEAR(rig.readings[31].v1, 0.5, 1e-9);  // the fall is immediate
    // Back at 1.0 after reading 60: t samples later the mean square lacks 0.75 q^t and the
    // level, rising through the release, 0.75 p^t + 0.75 r q (p^t - q^t) / (p - q).
    const double r = meterCoefficient(44100, 0.2), p = 1 - r, q = 1 - meterCoefficient(44100, 0.0001);
    for (int32_t k = 61; k <= 70; ++k) {
        const double t = (k - 60) * 1470.0;
        const double lack = 0.75 * std::pow(p, t) + 0.75 * r * q * (std::pow(p, t) - std::pow(q, t)) / (p - q);
        EXPECT_NEAR(rig.readings[k - 1].v1, std::sqrt(1 - lack), 1e-9) << k;
    }
    // The minimum: interval 61 starts from the level at 0.25, and six intervals hold it.
    for (int32_t k = 61; k <= 66; ++k) EXPECT_NEAR(rig.readings[k - 1].v2, 0.5, 1e-9) << k;
    EXPECT_GT(rig.readings[66].v2, 0.6);
}

TEST(CModMeter, DifferenceFormReadsTheRatioOfPort0OverPort1) {
    Ballistics b;
    b.rmsTime = 0.01;
    b.gain = 3.0;  // not applied to a difference
    auto tone = [](int64_t n) { return std::sin(0.05 * static_cast<double>(n)); };
    {
        MeterRig rig;  // equal signals
        rig.build({{"is-diff", "true"}}, b, 44100, true);
        rig.feed(44100, tone, tone);
        EXPECT_DOUBLE_EQ(rig.readings.back().v1, 1.0);
        EXPECT_DOUBLE_EQ(rig.readings.back().v2, 1.0);
    }
    {
        MeterRig rig;  // half the reference, inverted with a peak gain
        b.peakGain = 1.5;
        rig.build({{"is-diff", "true"}, {"is-inverted", "true"}}, b, 44100, true);
        rig.feed(44100, [&](int64_t n) { return 0.5 * tone(n); }, tone);
        EXPECT_NEAR(rig.readings.back().v1, 2.0, 1e-9);
        EXPECT_NEAR(rig.readings.back().v2, 1.5 / 0.5, 1e-9);
    }
    {
        MeterRig rig;  // no port-1 feed: port 0 against itself
        b.peakGain = 1.0;
        rig.build({{"is-diff", "true"}}, b);
        rig.feed(8192, tone);
        EXPECT_DOUBLE_EQ(rig.readings.back().v1, 1.0);
    }
}

TEST(CModMeter, ABiasThatDecaysToZeroLeavesTheReadingsFinite) {
    // A very short bias time lets the bias reach exactly 0 within the silence; the readings
    // must stay numbers, and return to 1 (steady signal over its own average) afterwards.
    Ballistics b;
    b.useBias = 1.0;
    b.biasTime = 0.00001;
    b.rmsTime = 0.001;
    b.release = 0.0;
    b.peakTime = 0.05;
    for (const char* kind : {"is-compression", "is-diff"}) {
        SCOPED_TRACE(kind);
        MeterRig rig;
        rig.build({{kind, "true"}}, b, 44100, true);
        rig.feed(44100, silence, [](int64_t) { return 1.0; });
        rig.feed(44100, [](int64_t) { return 1.0; }, [](int64_t) { return 1.0; });
        for (const Reading& r : rig.readings) {
            ASSERT_TRUE(std::isfinite(r.v1));
            ASSERT_TRUE(std::isfinite(r.v2));
        }
        EXPECT_NEAR(rig.readings.back().v1, 1.0, 1e-6);
    }
}

TEST(CModMeter, ResetRestartsTheStatisticsAndTheReadingClock) {
    MeterRig rig;
    rig.build({}, Ballistics{});
    rig.feed(1000, [](int64_t) { return 1.0; });
    rig.t->reset();
    rig.instance.inst.env->runningTime = 2.0;
    rig.t->reset();
    rig.feed(1470, silence);
    ASSERT_EQ(rig.readings.size(), 1u);
    EXPECT_EQ(rig.readings[0].v1, 0.0);  // the level from before the reset is gone
    EXPECT_DOUBLE_EQ(rig.readings[0].time, 2.0 + 1470 / 44100.0);
}

}  // namespace
}  // namespace cmodmetertest
}  // namespace qel
