// The equaliser display's response curves, per frame, at the graph's width (844 columns, one
// display point each, 20 Hz to 20 kHz at 48 kHz processing rate), seven bands as the product's
// default band set (shelves, peaks and a 24 dB/octave low-pass of two stages).
// - ResponseAllBands: every band evaluated and the summary summed (a range or rate change, or
//   the first frame); the angle tables stay cached.
// - ResponseOneBand: one band re-evaluated and the summary summed (a knob drag on one band).
// - ResponseGridRefill: the angle tables refilled for a new display range.
// - SpectrumCurve/0 and /4: a spectrum frame's curve built from two channel slots of a
//   4096-point analysis (2049 bins), unsmoothed and smoothed over 1/3 octave.
// Goal: the response curves and a spectrum frame together under 1 ms per frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/UI/Graphs/CResponseGrid.h"
#include "Sources/UI/Graphs/CSpectrumCurve.h"

namespace {

using namespace qel;

constexpr int32_t kWidth = 844;
constexpr int32_t kBands = 7;
constexpr double kRate = 48000.0;

struct BandSetting {
    int32_t type;  // cookbook type: 6 peaking, 7 low shelf, 8 high shelf, 0 low-pass
    double freq, gainDb, q;
    int32_t stages;
};

constexpr std::array<BandSetting, kBands> kSettings = {{
    {7, 31, 3, 0.7, 1},
    {6, 125, -4, 1.0, 1},
    {6, 250, 2, 2.0, 1},
    {6, 500, -6, 4.0, 1},
    {6, 1000, 5, 1.4, 1},
    {8, 2000, -3, 0.7, 1},
    {0, 8000, 1, 0.7, 2},
}};

struct Display {
    Display() {
        for (int32_t b = 0; b < kBands; ++b) {
            const BandSetting& s = kSettings[b];
            CBiquadDesign design;
            double coefs[5];
            CAudioFilterRBJGen::design(s.type, true, false, false, kRate, s.freq,
                                       std::pow(10.0, s.gainDb / 20.0), s.q, design);
            CAudioFilterGen::normaliseBiquad(design, coefs);
            for (int32_t k = 0; k < s.stages; ++k)
                CAudioFilterGen::appendBiquad(stages[b], coefs, 0, nullptr);
            curves[b] = &dB[b];
        }
        plan.set(20.0, 20000.0, kWidth, kRate);
    }
    void band(int32_t b) { CResponseEval::evalBand(stages[b], plan, grid, power[b], dB[b]); }
    void summary() { CResponseEval::summaryCurve(curves.data(), kBands, sum); }

    std::array<CGenArrayOutput, kBands> stages;
    std::array<CDoubleArray, kBands> power, dB;
    std::array<const CDoubleArray*, kBands> curves{};
    CDoubleArray sum;
    CResponsePlan plan;
    CResponseGrid grid;
};

void ResponseAllBands(benchmark::State& state) {
    Display d;
    for (auto _ : state) {
        for (int32_t b = 0; b < kBands; ++b) d.band(b);
        d.summary();
        benchmark::DoNotOptimize(d.sum.data());
    }
}
BENCHMARK(ResponseAllBands)->Unit(benchmark::kMicrosecond);

void ResponseOneBand(benchmark::State& state) {
    Display d;
    for (int32_t b = 0; b < kBands; ++b) d.band(b);
    for (auto _ : state) {
        d.band(4);
        d.summary();
        benchmark::DoNotOptimize(d.sum.data());
    }
}
BENCHMARK(ResponseOneBand)->Unit(benchmark::kMicrosecond);

void ResponseGridRefill(benchmark::State& state) {
    CResponseGrid grid;
    CResponsePlan plan;
    double low = 20.0;
    for (auto _ : state) {
        low = low == 20.0 ? 21.0 : 20.0;  // a new range every frame: the tables are refilled
        plan.set(low, 20000.0, kWidth, kRate);
        grid.update(plan.gridStart, plan.subStep, 7 * plan.evalCount);
        benchmark::DoNotOptimize(grid.cosW.data());
    }
}
BENCHMARK(ResponseGridRefill)->Unit(benchmark::kMicrosecond);

void SpectrumCurve(benchmark::State& state) {
    CSpectrumCurve curve;
    curve.setSlotCount(2);
    for (int32_t s = 0; s < 2; ++s) {
        auto* item = new CAudioVizDataSpectrum;
        item->sampleRate = kRate;
        item->fftSize = 4096;
        item->setCount(2049);
        for (int32_t b = 0; b < 2049; ++b) item->values()[b] = 1e-6 * (1.0 + (b * 7919 % 101)) / (1.0 + b);
        curve.slotItems[s] = item;
        curve.slotActive[s] = 1;
    }
    curve.smoothing = static_cast<int32_t>(state.range(0));
    curve.slope = 4.5;
    curve.pointCount = kWidth;
    curve.minFreq = 20.0;
    curve.maxFreq = 20000.0;
    curve.levelMin = -90.0;
    curve.bottomY = 610.0;
    for (auto _ : state) {
        curve.update();
        benchmark::DoNotOptimize(curve.points.data());
    }
}
BENCHMARK(SpectrumCurve)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
