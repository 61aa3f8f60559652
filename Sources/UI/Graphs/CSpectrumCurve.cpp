// CSpectrumCurve: slot combination, tilt table, smoothing grid and the point walk.
#include "Sources/UI/Graphs/CSpectrumCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Sources/Audio/Interface/CAudioVizData.h"

namespace qel {

namespace {

// Turns the active slots' power spectra into a polyline of pixel points. update drives it: combine
// folds the slots into one row of powers and sets binCount and sampleRate, which smoothRow and the
// point walk then rely on. The row becomes dB either bin by bin or through smoothRow's semitone
// grid, and the walk reads that row at logarithmic steps, adding tilt and gain shift before
// mapping to pixel rows. The 1e-20 in toDb keeps the logarithm finite, so a zero power reads as
// -200 dB.
double toDb(double v) { return 10.0 * std::log10(std::fabs(v) + 1e-20); }

}  // namespace

const double CSpectrumCurve::kSmoothingWidths[kSmoothingCount] = {
    0.0, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 3.0 / 4, 1.0, 1.5, 2.0, 2.5};

CSpectrumCurve::~CSpectrumCurve() {
    setSlotCount(0);
    delete combined;
}

void CSpectrumCurve::setSlotCount(int32_t count) {
    count = std::max(count, 0);
    // Surplus items must be deleted before setCount drops their pointers; the destructor relies on
    // this by passing zero.
    for (int32_t i = count; i < slotItems.count(); ++i) delete slotItems[i];
    const int32_t old = slotItems.count();
    slotItems.setCount(count);
    slotActive.setCount(count);
    for (int32_t i = old; i < count; ++i) {
        slotItems[i] = nullptr;
        slotActive[i] = 0;
    }
}

double CSpectrumCurve::levelAt(double y) const {
    // An empty pixel range would divide by zero below. Otherwise the mapping is linear: with rows
    // 0 to 100 and levels -90 to 0, row 25 gives -90 + 0.75 * 90 = -22.5.
    if (bottomY == topY) return levelMin;
    return levelMin + (bottomY - y) / (bottomY - topY) * (levelMax - levelMin);
}

double CSpectrumCurve::interpolate(const double* row, int32_t count, double p) {
    int32_t k = static_cast<int32_t>(std::floor(p));
    k = std::clamp(k, 0, count - 1);
    // The fraction is taken after the clamp, so it lies in 0..1 between entries; 0 returns row[k]
    // and 1 returns row[k + 1], which makes neighbouring segments join.
    const double f = p - k;
    const double y0 = row[k];
    const double ym = k > 0 ? row[k - 1] : y0;
    const double y1 = k + 1 < count ? row[k + 1] : y0;
    const double y2 = k + 2 < count ? row[k + 2] : y1;
    return y0 + f * ((y1 - ym) / 2 +
                     f * ((ym - 2.5 * y0 + 2 * y1 - 0.5 * y2) + f * (1.5 * (y0 - y1) + 0.5 * (y2 - ym))));
}

void CSpectrumCurve::combine() {
    combined->setCount(0);
    int32_t first = -1;
    for (int32_t i = 0; i < slotItems.count() && first < 0; ++i) {
        if (slotActive[i] && slotItems[i]) first = i;
    }
    if (first < 0) return;
    const CAudioVizDataSpectrum& lead = *slotItems[first];
    combined->sampleRate = lead.sampleRate;
    combined->fftSize = lead.fftSize;
    combined->spectrumType = lead.spectrumType;
    sampleRate = lead.sampleRate;
    binCount = lead.count();
    // A failed allocation zeroes binCount, which makes update stop without points.
    if (binCount == 0 || !combined->setCount(binCount)) {
        binCount = 0;
        return;
    }
    const bool maximum = lead.spectrumType == 1 || lead.spectrumType == 3;
    double* out = combined->values();
    int32_t taken = 0;
    for (int32_t i = first; i < slotItems.count(); ++i) {
        const CAudioVizDataSpectrum* item = slotItems[i];
        // Bins of an item with another count or rate would stand for other frequencies, so they
        // cannot be merged index by index.
        if (!slotActive[i] || !item || item->count() != binCount || item->sampleRate != sampleRate)
            continue;
        const double* v = item->values();
        // The lead item matches itself and is therefore copied first, which initialises every
        // output bin before later items are merged.
        if (taken++ == 0) {
            std::copy(v, v + binCount, out);
        } else if (maximum) {
            for (int32_t b = 0; b < binCount; ++b) out[b] = std::max(out[b], v[b]);
        } else {
            for (int32_t b = 0; b < binCount; ++b) out[b] += v[b];
        }
    }
    // Divides by the items actually merged, not by the slot count. The mean is taken on powers: 1
    // and 0.01 give 0.505, about -3 dB, not the -10 dB a mean of levels would give.
    if (!maximum && taken > 1) {
        const double scale = 1.0 / taken;
        for (int32_t b = 0; b < binCount; ++b) out[b] *= scale;
    }
}

// The semitone grid of the smoothed path: entry m at 1000 * 2^((m - (a + 1)) / 12), each the
// dB of the squared-Hann weighted mean of the combined powers over a window 1.5 w octaves either
// side in bins (sub-sampled through the interpolation where the window holds fewer than 12).
void CSpectrumCurve::smoothRow(CDoubleArray& row, int32_t a, double width) const {
    const double* v = combined->values();
    const int32_t B = binCount;
    // Bins 0 to B - 1 span 0 Hz to half the sample rate: 1025 bins at 48000 Hz put 1000 Hz at bin
    // 42.67.
    const double binPerHz = 2.0 * (B - 1) / sampleRate;
    CDoubleArray amplitudeDb;  // the combined values as 20 log10, for the sub-sampled windows
    for (int32_t m = 0; m < row.count(); ++m) {
        const double C = 1000.0 * std::exp2((m - (a + 1)) / 12.0) * binPerHz;
        const double H = C / std::exp2(1.5 * width);
        // The upper edge mirrors the lower one around C in bins, so the weight peaks at C. A width
        // of 1/3 gives a window from 0.707 C to 1.293 C.
        const double J = 2.0 * C - H;
        const int32_t I = static_cast<int32_t>(std::ceil(H));
        // A window starting past the last bin, or one without extent, gets the same floor that
        // toDb gives a zero power.
        if (I >= B || !(J > H)) {
            row[m] = -200.0;
            continue;
        }
        int32_t E = static_cast<int32_t>(std::floor(J));
        E = std::min(std::max(E, I), B - 1);
        double sum = 0.0, weights = 0.0;
        if (E - I >= 12) {
            // Weight (0.5 - 0.5 cos phase)^2 with the phase advanced by a cosine recurrence.
            const double step = 2.0 * std::numbers::pi / (J - H);
            const double twoCos = 2.0 * std::cos(step);
            // The recurrence needs the cosines of two successive bins, so it is seeded at I - 1
            // and I; the phase is 0 at H, where the weight is 0.
            double cPrev = std::cos((I - 1 - H) * step), c = std::cos((I - H) * step);
            for (int32_t x = I; x <= E; ++x) {
                const double w = (0.5 - 0.5 * c) * (0.5 - 0.5 * c);
                sum += w * v[x];
                weights += w;
                const double next = twoCos * c - cPrev;
                cPrev = c;
                c = next;
            }
        } else {
            if (amplitudeDb.isEmpty()) {
                amplitudeDb.setCount(B);
                // Doubling toDb gives 20 log10, which the division by 20 below undoes.
                // Interpolating in dB also keeps each resampled power positive.
                for (int32_t b = 0; b < B; ++b) amplitudeDb[b] = 2.0 * toDb(v[b]);
            }
            const double twoCos = 2.0 * std::cos(std::numbers::pi / 6.0);
            // Twelve samples at 30 degree steps cover one window: k = 0 has weight 0 and k = 6, at
            // the centre, weight 1.
            double cPrev = std::cos(-std::numbers::pi / 6.0), c = 1.0;
            for (int32_t k = 0; k < 12; ++k) {
                const double x = H + k * (J - H) / 12.0;
                if (!(x < J) || std::floor(x) >= B) break;
                const double w = (0.5 - 0.5 * c) * (0.5 - 0.5 * c);
                sum += w * std::pow(10.0, interpolate(amplitudeDb.data(), B, x) / 20.0);
                weights += w;
                const double next = twoCos * c - cPrev;
                cPrev = c;
                c = next;
            }
        }
        row[m] = toDb(weights > 0.0 ? sum / weights : 0.0);
    }
}

void CSpectrumCurve::update() {
    // Cleared first, so that each early return below leaves no points.
    points.setCount(0);
    if (!combined) combined = new CAudioVizDataSpectrum;
    sampleRate = 0.0;
    binCount = 0;
    combine();
    const int32_t P = pointCount;
    // The negated comparisons also reject NaN, which would pass a plain "minFreq <= 0" test.
    if (binCount == 0 || P < 2 || !(minFreq > 0.0) || !(minFreq < maxFreq) || !std::isfinite(maxFreq) ||
        sampleRate < 2.0 * minFreq) {
        return;
    }
    // Frequency ratio between neighbouring points: 20 to 20000 Hz over 4 points gives 10.
    const double g = std::pow(maxFreq / minFreq, 1.0 / (P - 1));
    const int32_t N = static_cast<int32_t>(combined->fftSize);
    if (tilt.count() != P || cachedMinFreq != minFreq || cachedMaxFreq != maxFreq || cachedFftSize != N) {
        cachedFftSize = N;
        cachedMinFreq = minFreq;
        cachedMaxFreq = maxFreq;
        tilt.setCount(P);
        // Equals 10 log10(N / 2048), so an FFT size of 8192 adds about 6.02 dB; a size of 0 adds
        // nothing.
        const double norm = N > 0 ? 20.0 * std::log10(1.0 / std::sqrt(2048.0 / N)) : 0.0;
        for (int32_t i = 0; i < P; ++i)
            tilt[i] = slope * std::log2(minFreq * std::pow(g, i) / 1000.0) + norm;
    }

    const int32_t index = std::clamp(smoothing, 0, kSmoothingCount - 1);
    CDoubleArray smoothed;
    const double* V = nullptr;
    int32_t length = 0;
    double p = 0.0, t = 0.0, Z = 0.0, o = 0.0;
    const bool direct = index == 0;
    if (direct) {
        double* values = combined->values();
        // Overwrites the combined powers with dB in place, so combine has to refill them before
        // each walk.
        for (int32_t b = 0; b < binCount; ++b) values[b] = toDb(values[b]);
        V = values;
        length = binCount;
        p = minFreq * 2.0 * (binCount - 1) / sampleRate;
        // Cells reach half a step to either side of their point, here geometrically: from p /
        // sqrt(g) to p * sqrt(g).
        t = p / std::sqrt(g);
        Z = binCount;
    } else {
        // Whole semitones from minFreq up to 1 kHz, which sits at entry a + 1. For 20 Hz, 67.73
        // rounds up to 68 and the walk starts at p = 69 - 67.73 = 1.27, leaving an entry below it
        // for the interpolation.
        const int32_t a = static_cast<int32_t>(std::ceil(12.0 * std::log2(1000.0 / minFreq)));
        const int32_t b = static_cast<int32_t>(std::ceil(12.0 * std::log2(maxFreq / 1000.0)));
        smoothed.setCount(std::max(a + b + 4, 1));
        smoothRow(smoothed, a, kSmoothingWidths[index]);
        V = smoothed.data();
        length = smoothed.count();
        o = 12.0 * std::log2(maxFreq / minFreq) / (P - 1);
        p = (a + 1) - 12.0 * std::log2(1000.0 / minFreq);
        t = p - o / 2.0;
        // Grid position of half the sample rate plus one point step, so the curve may run just
        // past that frequency before it ends.
        Z = (a + 1) - 12.0 * std::log2(1000.0 / (sampleRate / 2.0)) + o;
    }
    // The row mapping below divides by this range.
    if (std::fabs(levelMax - levelMin) <= 2.220446049250313e-16) return;

    points.setCount(P);
    for (int32_t i = 0; i < P; ++i) {
        // The data ends before maxFreq: the points made so far are kept and the rest dropped.
        if (p >= Z) {
            points.setCount(i);
            break;
        }
        const double tNext = direct ? t * g : t + o;
        const double W = tNext - t;
        double A = 0.0, D = 0.0;
        if (W >= 1.0) {
            const int32_t s = std::min(std::max(static_cast<int32_t>(std::floor(t)), 0), length - 1);
            // The end entry is excluded because the next cell starts with it: a cell from 10.3 to
            // 13.6 takes the peak of entries 10, 11 and 12.
            const int32_t e = std::min(static_cast<int32_t>(std::floor(tNext)), length);
            A = V[s];
            for (int32_t j = s + 1; j < e; ++j) A = std::max(A, V[j]);
        }
        if (W < 4.0) D = interpolate(V, length, p);
        // Fades from interpolation to peak as cells widen, avoiding a jump along the curve; a
        // width of 2.5 takes half of each.
        double u = W < 1.0 ? D : W < 4.0 ? A * ((W - 1.0) / 3.0) + D * (1.0 - (W - 1.0) / 3.0) : A;
        u += tilt[i] + gainShift;
        // levelMax lands on topY and levelMin on bottomY. Nothing is clamped, so levels outside
        // the range give rows outside it.
        points[i] = {firstX + i,
                     (bottomY - topY) * (1.0 - (u - levelMin) / (levelMax - levelMin)) + topY};
        // Equal frequency ratios multiply a bin position but add to a semitone position.
        p = direct ? p * g : p + o;
        t = tNext;
    }
}

}  // namespace qel
