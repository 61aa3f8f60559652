// Spectrum curve: slot combination, tilt and FFT-size normalisation, interpolation and peaks,
// smoothing of flat and linear spectra, the Nyquist cut and the inputs that draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/UI/Graphs/CSpectrumCurve.h"

namespace qel {
namespace cspectrumcurvetest {
namespace {

// A slot item of fftSize / 2 + 1 power values from level(bin) in dB.
template <class F>
CAudioVizDataSpectrum* item(double rate, int fftSize, int type, F level) {
    auto* it = new CAudioVizDataSpectrum;
    it->sampleRate = rate;
    it->fftSize = static_cast<uint32_t>(fftSize);
    it->spectrumType = static_cast<uint32_t>(type);
    const int n = fftSize / 2 + 1;
    EXPECT_TRUE(it->setCount(n));
    for (int b = 0; b < n; ++b) it->values()[b] = std::pow(10.0, level(b) / 10.0);
    return it;
}

// A curve over 0..-100 dB mapped to rows 0..100 (one row per dB).
void frame(CSpectrumCurve& c, double lo, double hi, int points) {
    c.minFreq = lo;
    c.maxFreq = hi;
    c.pointCount = points;
    c.levelMin = -100;
    c.levelMax = 0;
    c.topY = 0;
    c.bottomY = 100;
    c.firstX = 10;
}

double levelOf(const CSpectrumCurve& c, int i) { return c.levelAt(c.points[i].y); }

TEST(CSpectrumCurveTest, SlotsCombineByMaximumOrMeanOverMatchingSlots) {
    struct Case {
        int type;
        double expectDb;
    } cases[] = {{1, -10}, {3, -10}, {0, 10 * std::log10((0.01 + 0.1 + 0.001) / 3)}, {2, 10 * std::log10(0.111 / 3)}};
    for (const Case& tc : cases) {
        CSpectrumCurve c;
        c.setSlotCount(5);
        const double levels[] = {-20, -10, -30};
        for (int s = 0; s < 3; ++s) {
            c.slotItems[s + 1] = item(48000, 256, tc.type, [&](int) { return levels[s]; });
            c.slotActive[s + 1] = 1;
        }
        c.slotItems[4] = item(44100, 256, tc.type, [](int) { return 0.0; });  // other rate: left out
        c.slotActive[4] = 1;
        c.slotItems[0] = item(48000, 256, tc.type, [](int) { return 0.0; });  // inactive
        frame(c, 100, 10000, 50);
        c.update();
        EXPECT_EQ(c.sampleRate, 48000);
        ASSERT_EQ(c.points.count(), 50);
        for (int i = 0; i < 50; ++i) EXPECT_NEAR(levelOf(c, i), tc.expectDb + 10 * std::log10(256 / 2048.0), 1e-9);
        EXPECT_EQ(c.points[3].x, 13);
    }
}

TEST(CSpectrumCurveTest, TiltTurnsAroundOneKilohertzAndNormalisesTheFftSize) {
    for (int fft : {2048, 4096, 1024}) {
        CSpectrumCurve c;
        c.setSlotCount(1);
        c.slotItems[0] = item(48000, fft, 0, [](int) { return -40.0; });
        c.slotActive[0] = 1;
        c.slope = 4.5;
        frame(c, 250, 4000, 5);  // points at 250, 500, 1000, 2000, 4000 Hz
        c.update();
        ASSERT_EQ(c.points.count(), 5);
        const double norm = 10 * std::log10(fft / 2048.0);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(levelOf(c, i), -40 + norm + 4.5 * (i - 2), 1e-9) << fft;
        // The gain shift moves the curve without recomputing the tilt; a slope change needs the
        // forced recomputation.
        c.gainShift = 2;
        c.slope = 0;
        c.update();
        EXPECT_NEAR(levelOf(c, 4), -40 + norm + 9 + 2, 1e-9);
        c.cachedMinFreq = -1;
        c.update();
        EXPECT_NEAR(levelOf(c, 4), -40 + norm + 2, 1e-9);
    }
}

// Where points are denser than bins the curve interpolates (exact on a level linear in bins);
// where bins are denser it shows each cell's peak.
TEST(CSpectrumCurveTest, InterpolatesSparseDataAndKeepsPeaksOfDenseData) {
    CSpectrumCurve c;
    c.setSlotCount(1);
    c.slotItems[0] = item(48000, 32768, 0, [](int b) { return -80 + 0.05 * b; });
    c.slotActive[0] = 1;
    frame(c, 100, 110, 200);
    c.update();
    ASSERT_EQ(c.points.count(), 200);
    const double norm = 10 * std::log10(32768 / 2048.0);
    for (int i = 0; i < 200; i += 13) {
        const double f = 100 * std::pow(1.1, i / 199.0);
        EXPECT_NEAR(levelOf(c, i), -80 + 0.05 * (f * 32768 / 48000) + norm, 1e-9) << i;
    }
    // One loud bin among quiet ones, seen by a coarse curve at full height.
    CSpectrumCurve d;
    d.setSlotCount(1);
    d.slotItems[0] = item(48000, 4096, 0, [](int b) { return b == 1000 ? -10.0 : -90.0; });
    d.slotActive[0] = 1;
    frame(d, 20, 20000, 40);
    d.update();
    double top = -1e9;
    for (int i = 0; i < d.points.count(); ++i) top = std::max(top, levelOf(d, i));
    EXPECT_NEAR(top, -10 + 10 * std::log10(2.0), 1e-9);
}

// Smoothing keeps a flat spectrum flat (both the bin sums and the interpolated sub-samples) and
// spreads a single loud bin.
TEST(CSpectrumCurveTest, SmoothingKeepsFlatSpectraAndSpreadsPeaks) {
    for (int index = 1; index < CSpectrumCurve::kSmoothingCount; ++index) {
        CSpectrumCurve c;
        c.setSlotCount(1);
        c.slotItems[0] = item(48000, 2048, 0, [](int) { return -50.0; });
        c.slotActive[0] = 1;
        c.smoothing = index;
        frame(c, 20, 20000, 300);
        c.update();
        ASSERT_EQ(c.points.count(), 300);
        for (int i = 0; i < 300; i += 7) EXPECT_NEAR(levelOf(c, i), -50, 1e-6) << index << " " << i;
    }
    auto peak = [](int index) {
        CSpectrumCurve c;
        c.setSlotCount(1);
        c.slotItems[0] = item(48000, 2048, 0, [](int b) { return b == 200 ? -10.0 : -90.0; });
        c.slotActive[0] = 1;
        c.smoothing = index;
        frame(c, 20, 20000, 300);
        c.update();
        double top = -1e9;
        for (int i = 0; i < c.points.count(); ++i) top = std::max(top, levelOf(c, i));
        return top;
    };
    EXPECT_GT(peak(0), peak(1));
    EXPECT_GT(peak(1), peak(8));
}

TEST(CSpectrumCurveTest, NothingToDrawAndTheNyquistCut) {
    struct Case {
        const char* what;
        double lo, hi;
        int points;
        double levelMin;
        bool active;
        int expect;
    } cases[] = {
        {"no active slot", 20, 20000, 100, -100, false, 0},
        {"one point", 20, 20000, 1, -100, true, 0},
        {"no points", 20, 20000, 0, -100, true, 0},
        {"low at high", 2000, 2000, 100, -100, true, 0},
        {"low above high", 3000, 2000, 100, -100, true, 0},
        {"low above Nyquist", 30000, 40000, 100, -100, true, 0},
        {"empty level range", 20, 20000, 100, 0, true, 0},
        {"range above Nyquist", 20, 40000, 101, -100, true, -1},
    };
    for (const Case& tc : cases) {
        for (int smoothing : {0, 4}) {
            CSpectrumCurve c;
            c.setSlotCount(2);
            c.slotItems[1] = item(48000, 2048, 0, [](int) { return -50.0; });
            c.slotActive[1] = tc.active ? 1 : 0;
            c.smoothing = smoothing;
            frame(c, tc.lo, tc.hi, tc.points);
            c.levelMin = tc.levelMin;
            c.update();
            if (tc.expect >= 0) {
                EXPECT_EQ(c.points.count(), tc.expect) << tc.what;
            } else {
                // Stops near half the rate: 24 kHz of 20..40 kHz on 101 points is point 93.6.
                EXPECT_GT(c.points.count(), 90) << tc.what;
                EXPECT_LT(c.points.count(), 97) << tc.what;
                for (int i = 0; i < c.points.count(); ++i) EXPECT_TRUE(std::isfinite(c.points[i].y));
            }
            if (!tc.active) {
                EXPECT_EQ(c.sampleRate, 0.0);
            }
        }
    }
}

}  // namespace
}  // namespace cspectrumcurvetest
}  // namespace qel
