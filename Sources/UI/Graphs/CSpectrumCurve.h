// CSpectrumCurve: the polyline of a spectrum view, built from the spectrum items of its channel
// slots on a logarithmic frequency axis, tilted by a slope around 1 kHz, normalised to an FFT
// size of 2048, optionally smoothed over a fraction of an octave and mapped to pixel rows.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioVizDataSpectrum;

// One point of the curve in pixels.
struct CCurvePoint {
    double x = 0.0;
    double y = 0.0;
};

// A plain value object owned by a spectrum view: the view fills the inputs and the slots, calls
// update and reads points back (as does the equaliser surface, for the level under the pointer).
//
// Slots of another sample rate or bin count than the first active one are left out of the
// combination; spectrum types 1 and 3 combine by maximum, the others by mean. Point i lies at
// firstX + i; where the data is denser than the points each point shows its cell's peak, where
// it is sparser a Catmull-Rom interpolation, cross-faded over cell widths 1 to 4.
//
// Inputs that leave nothing to draw give no points: no active slot, fewer than two points, a
// range that is not 0 < minFreq < maxFreq, a sample rate below twice minFreq, or an empty
// level range. Smoothing indexes outside 0..11 count as the nearest end.
//
// Threads: GUI thread only.
class CSpectrumCurve {
public:
    static constexpr int32_t kSmoothingCount = 12;
    // Octave width of each smoothing index (0 = off).
    static const double kSmoothingWidths[kSmoothingCount];

    CSpectrumCurve() = default;
    ~CSpectrumCurve();
    CSpectrumCurve(const CSpectrumCurve&) = delete;
    CSpectrumCurve& operator=(const CSpectrumCurve&) = delete;

    // Grows or shrinks the slots to count (new ones empty and inactive; surplus items deleted).
    void setSlotCount(int32_t count);
    int32_t slotCount() const { return slotItems.count(); }

    // Rebuilds the combined spectrum, the tilt table when stale and the points.
    void update();

    // Level in dB of a pixel row, the inverse of the row mapping of the points.
    double levelAt(double y) const;

    CPtrArrayOf<CAudioVizDataSpectrum> slotItems;  // owned; null while a slot has none
    CSmallArray<uint8_t> slotActive;
    CSmallArray<CCurvePoint> points;

    double slope = 0.0;  // dB per octave around 1 kHz
    int32_t smoothing = 0;
    double minFreq = 20.0;
    double maxFreq = 20000.0;
    int32_t pointCount = 0;
    double levelMin = -90.0;
    double levelMax = 0.0;
    double gainShift = 0.0;
    double firstX = 0.0;
    double topY = 0.0;
    double bottomY = 0.0;

    // Tilt cache: set cachedMinFreq to -1 to force a recomputation (a slope change).
    CDoubleArray tilt;
    int32_t cachedFftSize = 0;
    double cachedMinFreq = -1.0;
    double cachedMaxFreq = -1.0;

    double sampleRate = 0.0;  // of the combined spectrum; 0 while no slot is active
    int32_t binCount = 0;
    CAudioVizDataSpectrum* combined = nullptr;  // owned; made on first update

    // The Catmull-Rom interpolation of row (count entries, at least one) at position p, with
    // the row's ends repeated beyond it.
    static double interpolate(const double* row, int32_t count, double p);

private:
    void combine();
    void smoothRow(CDoubleArray& row, int32_t a, double width) const;
};

}  // namespace qel
