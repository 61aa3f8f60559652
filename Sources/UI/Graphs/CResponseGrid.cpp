// Response curves: angle tables, stage evaluation, weighted and summary curves.
#include "Sources/UI/Graphs/CResponseGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Sources/Audio/Filters/CAudioFilterGen.h"

namespace qel {

namespace {

// Turns filter stages into curves for display. CResponsePlan::set lays out the display points and
// a grid seven times finer, evalBand has CResponseGrid fill its angle tables for that plan, and
// evalSection folds one stage after another into the band's power and dB arrays. weightedCurve
// then works from the power array, while summaryCurve adds up dB curves. The grid keeps its tables
// between calls, so bands evaluated with the same plan share one fill.
constexpr double kPowerFloor = 1e-200;
constexpr double kDbPerLn10 = 10.0 / std::numbers::ln10;
constexpr int32_t kSubPoints = 7;

// Squared magnitude of b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2 at grid entry k.
double biquadPower(const CResponseGrid& g, int32_t k, double b0, double b1, double b2, double a1,
                   double a2) {
    const double nr = b0 + b1 * g.cosW[k] + b2 * g.cos2W[k];
    // z^-1 is cos w - j sin w, so the true imaginary parts have the opposite sign; squaring makes
    // that irrelevant.
    const double ni = b1 * g.sinW[k] + b2 * g.sin2W[k];
    const double dr = 1.0 + a1 * g.cosW[k] + a2 * g.cos2W[k];
    const double di = a1 * g.sinW[k] + a2 * g.sin2W[k];
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

// The seven sub-values of one display point reduced to the value shown there.
double reduceSubPoints(const double* p) {
    int32_t above = 0;
    for (int32_t j = 0; j < kSubPoints; ++j) above += p[j] > 1.0 ? 1 : 0;
    // Values on both sides of unity are averaged: six values of 1 and one of 8 give 2, as exactly
    // 1 does not count as above. Otherwise the highest boost or the deepest cut wins, so a peak or
    // notch narrower than a display point still shows.
    if (above != 0 && above != kSubPoints) {
        double sum = 0.0;
        for (int32_t j = 0; j < kSubPoints; ++j) sum += p[j];
        return sum / kSubPoints;
    }
    double v = p[0];
    for (int32_t j = 1; j < kSubPoints; ++j) {
        if (above != 0 ? p[j] > v : p[j] < v) v = p[j];
    }
    return v;
}

void fold(double v, int32_t i, bool first, CDoubleArray& power, CDoubleArray& dB) {
    // The floor comes before the logarithm, which would give minus infinity for 0; 1e-200 becomes
    // -2000 dB.
    v = std::max(v, kPowerFloor);
    const double db = std::log(v) * kDbPerLn10;
    if (first) {
        power[i] = v;
        dB[i] = db;
    } else {
        power[i] *= v;
        dB[i] += db;
    }
}

}  // namespace

void CResponseGrid::update(double startAngle, double ratioStep, int32_t entryCount) {
    entryCount = std::max(entryCount, 0);
    // Exact comparison is enough, because an unchanged plan passes in the very same doubles.
    if (entryCount == entries && startAngle == start && ratioStep == ratio) return;
    entries = entryCount;
    cosW.setCount(entries);
    sinW.setCount(entries);
    cos2W.setCount(entries);
    sin2W.setCount(entries);
    start = startAngle;
    ratio = ratioStep;
    ++fills;
    double w = startAngle;
    for (int32_t k = 0; k < entries; ++k) {
        cosW[k] = std::cos(w);
        sinW[k] = std::sin(w);
        cos2W[k] = std::cos(2.0 * w);
        sin2W[k] = std::sin(2.0 * w);
        w *= ratioStep;
    }
}

bool CResponsePlan::set(double low, double high, int32_t points, double rate) {
    *this = CResponsePlan{};
    // The plan was reset just before, so rejected input leaves evalCount at 0 and evalBand then
    // yields empty curves. Two points are the least because the ratio divides by points - 1.
    if (points < 2 || !std::isfinite(low) || !std::isfinite(high) || !(low > 0.0) ||
        !(low < high) || !std::isfinite(rate) || !(rate > 0.0) || 2.0 * low > rate) {
        return false;
    }
    ratio = std::exp(std::log(high / low) / (points - 1));
    startAngle = 2.0 * std::numbers::pi * low / rate;
    // Counts the points whose angle lies below pi. With 4 points from 20 to 20000 the ratio is 10;
    // at rate 32000, log(800) / log(10) = 2.9 rounds up to 3, so the point at 20000 is left out.
    const double below = std::ceil(std::log(std::numbers::pi / startAngle) / std::log(ratio));
    evalCount = below <= 0.0 ? 0 : static_cast<int32_t>(std::min<double>(below, points));
    subStep = std::pow(ratio, 0.14285714285714285);
    // Starting three substeps early puts display point i at grid entry 7i + 3, the middle of its
    // seven angles.
    gridStart = startAngle / (subStep * subStep * subStep);
    return true;
}

void CResponseEval::evalBand(const CGenArrayOutput& stages, const CResponsePlan& plan,
                             CResponseGrid& grid, CDoubleArray& power, CDoubleArray& dB) {
    const int32_t d = plan.evalCount;
    power.setCount(d);
    dB.setCount(d);
    // Flat first: a skipped stage, wherever it stands, then leaves every point finite, and the
    // stages fold into these values exactly as a first stage would set them (1 * v, 0 + dB).
    for (int32_t i = 0; i < d; ++i) {
        power[i] = 1.0;
        dB[i] = 0.0;
    }
    if (stages.stages.isEmpty() || d == 0) return;
    grid.update(plan.gridStart, plan.subStep, kSubPoints * d);
    for (const CGenArrayElement* stage : stages.stages) {
        if (stage) evalSection(*stage, grid, plan.gridStart, plan.subStep, d, false, power, dB);
    }
}

void CResponseEval::evalSection(const CGenArrayElement& section, const CResponseGrid& grid,
                                double gridStart, double subStep, int32_t d, bool first,
                                CDoubleArray& power, CDoubleArray& dB) {
    const int32_t m = section.denominator.count();
    const int32_t n = section.numerator.count();
    const double* b = section.numerator.data();
    const double* a = section.denominator.data();
    // Limits the work to what both curves can hold, as the loops below index them directly.
    d = std::min({d, power.count(), dB.count()});
    // The denominator leaves out its leading 1, so two entries are a1 and a2. A first-order stage
    // runs through the biquad formula with b2 and a2 at 0.
    if ((m == 2 && n == 3) || (m == 1 && n == 2)) {
        if (grid.count() < kSubPoints * d) return;
        const bool bq = m == 2;
        const double b2 = bq ? b[2] : 0.0;
        const double a2 = bq ? a[1] : 0.0;
        double p[kSubPoints];
        for (int32_t i = 0; i < d; ++i) {
            for (int32_t j = 0; j < kSubPoints; ++j) {
                p[j] = biquadPower(grid, kSubPoints * i + j, b[0], b[1], b2, a[0], a2);
            }
            fold(reduceSubPoints(p), i, first, power, dB);
        }
    } else if (m == 0) {
        // subStep to the seventh power is one display point, so w visits grid entries 0, 7, 14 and
        // so on without reading the tables.
        const double step = std::exp(kSubPoints * std::log(subStep));
        double w = gridStart;
        for (int32_t i = 0; i < d; ++i, w *= step) {
            const double c1 = std::cos(w);
            const double sMinus = std::sin(-w);
            // cos(k w) and sin(k w) by the two-term recurrences from k = -1 and k = 0.
            double cPrev = std::sin(std::numbers::pi / 2.0 - w), cCur = 1.0;
            double sPrev = sMinus, sCur = 0.0;
            double re = 0.0, im = 0.0;
            for (int32_t k = 0; k < n; ++k) {
                re += b[k] * cCur;
                im += b[k] * sCur;
                // The first pass gives 2 cos w * 1 - cos w = cos w, and the sine likewise gives
                // sin w. Each coefficient thus costs a few multiplications instead of a cosine and
                // a sine.
                const double cNext = 2.0 * c1 * cCur - cPrev;
                const double sNext = 2.0 * c1 * sCur - sPrev;
                cPrev = cCur;
                cCur = cNext;
                sPrev = sCur;
                sCur = sNext;
            }
            // H = sum b_k e^{-jkw}: the imaginary part's sign does not enter |H|^2.
            fold(re * re + im * im, i, first, power, dB);
        }
    }
}

void CResponseEval::weightedCurve(double weight, const CDoubleArray& power,
                                  CDoubleArray& weighted) {
    // Below this limit 1 - weight stays above about 0.01, so the logarithm stays finite even where
    // the power is 0.
    if (weight >= 0.99 || power.isEmpty()) {
        weighted.setCount(0);
        return;
    }
    weight = std::max(weight, 0.0);  // levels are magnitudes; below 0 the blend has no meaning
    weighted.setCount(power.count());
    for (int32_t i = 0; i < power.count(); ++i) {
        // The blend is done on magnitude, not on dB: weight 0.5 and power 4 give 0.5 + 0.5 * 2 =
        // 1.5, about 3.5 dB, where the full curve has 6 dB.
        weighted[i] = std::log(1.0 - weight + weight * std::sqrt(power[i])) *
                      (20.0 / std::numbers::ln10);
    }
}

void CResponseEval::summaryCurve(const CDoubleArray* const* bandCurves, int32_t bandCount,
                                 CDoubleArray& summary) {
    // Null curves are skipped in both passes, and without any curve the summary becomes empty.
    // Curves {3, 3} and {-1} give {2, 3}.
    int32_t length = 0;
    for (int32_t b = 0; b < bandCount; ++b) {
        if (bandCurves[b]) length = std::max(length, bandCurves[b]->count());
    }
    summary.setCount(length);
    for (int32_t i = 0; i < length; ++i) summary[i] = 0.0;
    for (int32_t b = 0; b < bandCount; ++b) {
        if (!bandCurves[b]) continue;
        const CDoubleArray& curve = *bandCurves[b];
        for (int32_t i = 0; i < curve.count(); ++i) summary[i] += curve[i];
    }
}

}  // namespace qel
