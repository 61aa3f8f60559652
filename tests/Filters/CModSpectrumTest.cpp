// Spectrum analyser module: items through the collector, the defaults without parameters, a bin-centred sine, and the block size, type, reset and secondary parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Processes/CModSpectrum.h"
#include "tests/Filters/FilterModuleTestUtil.h"

namespace qel {
namespace cmodspectrumtest {
namespace {

using namespace filtertest;

struct Spectrum {
    std::vector<double> values;
    double time, sampleRate, duration;
    uint32_t fftSize, type;
    int32_t channel, group;
};

// Parameters in the module's units, in key order.
struct Settings {
    double blockSize = 5, overlap = 0.5, avgTime = 0.5, type = 0, reset = 0, secType = 3, secEnable = 0;
};

struct SpectrumRig : ModuleRig<CModSpectrumDef> {
    // withParams false: a definition without parameters (every unit on its fallbacks).
    void build(const Settings& s, bool withParams = true, int32_t channels = 1, double rate = 44100.0) {
        viz = static_cast<CAudioVizCollector*>(CAudioVizCollector::create(table()));
        objtest::linkChild(defRoot.root, "viz", viz);
        instance.context.vizCollector = viz;
        instance.inst.env->vizFps = 30.0;
        define({});
        std::vector<Alloc> allocs;
        if (withParams) {
            allocs = {{"block-size", s.blockSize}, {"overlap", s.overlap}, {"avgtime", s.avgTime}, {"type", s.type},
                      {"reset", s.reset},          {"sectype", s.secType}, {"secenable", s.secEnable}};
        }
        ModuleRig::build(allocs, rate, channels);
        primary = viz->acquireItem(CString("t"));
        secondary = viz->acquireItem(CString("t-sec"));
        stockSpectra();
    }
    // The editor's part: the audio side takes its spectrum items from a stock that the UI
    // thread keeps (without one it drops the snapshots).
    void stockSpectra() { viz->reserveSpectra(8, 16385); }
    // Runs n frames of x(n) through every channel in blocks of 512; collects the items.
    void feed(int64_t n, const std::function<double(int64_t)>& x) {
        for (int64_t done = 0; done < n; done += 512) {
            const int32_t m = static_cast<int32_t>(std::min<int64_t>(512, n - done));
            std::vector<double> block(static_cast<size_t>(m));
            for (int32_t i = 0; i < m; ++i) block[i] = x(position + i);
            run(block);
            position += m;
            collect(primary, primaryItems);
            collect(secondary, secondaryItems);
            viz->clearData();
            stockSpectra();
        }
    }
    void collect(CVizItem* item, std::vector<Spectrum>& into) {
        CAudioVizCollector::DataMap* pending = viz->pendingData.load();
        if (pending == nullptr) return;
        auto* node = pending->find(item);
        if (node == nullptr) return;
        for (CAudioVizData* d : node->value) {
            EXPECT_EQ(d->kind, kVizSpectrum);
            auto* s = static_cast<CAudioVizDataSpectrum*>(d);
            into.push_back({std::vector<double>(s->values(), s->values() + s->count()), s->time, s->sampleRate,
                            s->duration, s->fftSize, s->spectrumType, s->channel, s->group});
        }
    }
    CModSpectrumEngine* engine(int32_t slot = 0) { return module<CModSpectrumModule>(slot)->engine; }

    CAudioVizCollector* viz = nullptr;
    CVizItem* primary = nullptr;
    CVizItem* secondary = nullptr;
    int64_t position = 0;
    std::vector<Spectrum> primaryItems, secondaryItems;
};

// A sine of amplitude 1 exactly on bin k of an N-point frame.
std::function<double(int64_t)> binSine(int32_t k, int32_t n) {
    return [k, n](int64_t i) { return std::sin(2 * M_PI * k * static_cast<double>(i % n) / n); };
}

TEST(CModSpectrum, WithoutParametersEveryUnitRunsOnItsFallbacks) {
    SpectrumRig rig;
    rig.build(Settings{}, false, 2);
    rig.feed(44100, [](int64_t) { return 0.0; });
    for (int32_t slot = 0; slot < 2; ++slot) {
        CModSpectrumEngine* e = rig.engine(slot);
        EXPECT_EQ(e->fftSize(), 2048);
        EXPECT_EQ(e->hop(), 1024);
        EXPECT_NEAR(e->alpha(), 0.299835, 5e-7);  // 0.3 s at 44100 Hz
        EXPECT_EQ(e->type(), 0);
        EXPECT_FALSE(e->isSecondaryOn());
        EXPECT_EQ(rig.module<CModSpectrumModule>(slot)->channelCount, 0);  // no outputs
    }
    // About 21.5 items per second and unit at 30 per second: every second 1024-frame hop.
    int32_t perChannel[2] = {};
    for (const Spectrum& s : rig.primaryItems) {
        ASSERT_TRUE(s.channel == 0 || s.channel == 1);
        ++perChannel[s.channel];
        EXPECT_EQ(s.fftSize, 2048u);
        EXPECT_EQ(s.values.size(), 1025u);
        EXPECT_EQ(s.sampleRate, 44100.0);
        EXPECT_EQ(s.duration, 0.3);  // RT Avg: the averaging time
    }
    EXPECT_GE(perChannel[0], 21);
    EXPECT_LE(perChannel[0], 22);
    EXPECT_EQ(perChannel[1], perChannel[0]);
    EXPECT_TRUE(rig.secondaryItems.empty());
}

TEST(CModSpectrum, ProductDefaultsAndABinCentredSine) {
    SpectrumRig rig;
    rig.build(Settings{});
    rig.feed(4096, [](int64_t) { return 0.0; });
    EXPECT_NEAR(rig.engine()->alpha(), 0.192542, 5e-7);  // 0.5 s at 44100 Hz, N = 2048
    // Averaging time far below a hop: alpha 1, every item shows the last frame's power.
    rig.set("avgtime", 1e-12);
    const int32_t k = 100;
    rig.feed(44100, binSine(k, 2048));
    ASSERT_FALSE(rig.primaryItems.empty());
    const Spectrum& s = rig.primaryItems.back();
    for (int32_t b = 0; b < 1025; ++b) {
        const double expected = b == k ? 0.5 : (b == k - 1 || b == k + 1) ? 0.125 : 0.0;
        ASSERT_NEAR(s.values[b], expected, 1e-9) << b;
    }
}

TEST(CModSpectrum, BlockSizeTypeResetAndSecondaryChanges) {
    Settings settings;
    settings.type = 1;  // Max
    SpectrumRig rig;
    rig.build(settings);
    const int32_t k = 64;
    rig.feed(22050, binSine(k, 2048));
    ASSERT_FALSE(rig.primaryItems.empty());
    EXPECT_EQ(rig.primaryItems.back().type, 1u);
    EXPECT_NEAR(rig.primaryItems.back().values[k], 0.5, 1e-9);
    const double startDuration = rig.primaryItems.back().duration;
    EXPECT_NEAR(startDuration, rig.primaryItems.back().time, 1e-12);  // Max: time since the start

    // Any change of "reset" zeroes the accumulators: a Max of silence is 0 everywhere.
    rig.instance.inst.env->runningTime = 0.25;
    rig.set("reset", 1.0);
    rig.primaryItems.clear();
    rig.feed(22050, [](int64_t) { return 0.0; });
    ASSERT_FALSE(rig.primaryItems.empty());
    for (double v : rig.primaryItems.back().values) ASSERT_EQ(v, 0.0);
    EXPECT_NEAR(rig.primaryItems.back().duration, rig.primaryItems.back().time - 0.25, 1e-12);

    // The process's reset does the same.
    rig.feed(22050, binSine(k, 2048));
    EXPECT_NEAR(rig.primaryItems.back().values[k], 0.5, 1e-9);
    rig.t->reset();
    rig.primaryItems.clear();
    rig.feed(22050, [](int64_t) { return 0.0; });
    for (double v : rig.primaryItems.back().values) ASSERT_EQ(v, 0.0);

    // Block size index 3: 512-point frames, 257 bins; the sine on bin 16 of them.
    rig.set("block-size", 3);
    rig.set("type", 0);
    rig.set("avgtime", 1e-12);
    rig.primaryItems.clear();
    rig.feed(22050, binSine(16, 512));
    ASSERT_FALSE(rig.primaryItems.empty());
    EXPECT_EQ(rig.primaryItems.back().fftSize, 512u);
    ASSERT_EQ(rig.primaryItems.back().values.size(), 257u);
    EXPECT_EQ(rig.primaryItems.back().type, 0u);
    EXPECT_NEAR(rig.primaryItems.back().values[16], 0.5, 1e-9);
    EXPECT_NEAR(rig.primaryItems.back().values[17], 0.125, 1e-9);
    EXPECT_TRUE(rig.secondaryItems.empty());

    // The secondary spectrum: items under "-sec" with the secondary type, as often as primaries.
    rig.set("secenable", 1.0);
    rig.primaryItems.clear();
    rig.feed(22050, binSine(16, 512));
    ASSERT_FALSE(rig.secondaryItems.empty());
    EXPECT_EQ(rig.secondaryItems.size(), rig.primaryItems.size());
    EXPECT_EQ(rig.secondaryItems.back().type, 3u);  // RT Max
    EXPECT_NEAR(rig.secondaryItems.back().values[16], 0.5, 1e-9);
}

}  // namespace
}  // namespace cmodspectrumtest
}  // namespace qel
