// The numeric core of the equaliser's response curves: the cached angle tables of the display
// grid, the band evaluation of generator stages into power and dB curves, and the weighted and
// summary curves derived from them.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"

namespace qel {

class CGenArrayElement;
struct CGenArrayOutput;

// cos w, sin w, cos 2w and sin 2w over the geometric angle grid w_k = start * ratio^k
// (k = 0 .. count-1, radians per sample). One grid serves every band of a response calculator;
// it is refilled only when its count, start or ratio changes.
class CResponseGrid {
public:
    // Makes the tables describe start * ratio^k for k < count (a negative count is taken as 0).
    // Angles are produced by successive multiplication. Nothing happens when count, start and
    // ratio all equal the stored ones (doubles compared exactly).
    void update(double startAngle, double ratioStep, int32_t entryCount);

    int32_t count() const { return entries; }
    int32_t refills() const { return fills; }

    CDoubleArray cosW, sinW, cos2W, sin2W;

private:
    double start = 0.0;
    double ratio = 0.0;
    int32_t entries = 0;
    int32_t fills = 0;  // how often the tables were filled (a count for tests and benches)
};

// Where a band's curve points lie. Display point i stands for low * r^i; only the points below
// half the sample rate are evaluated (evalCount of them, at most pointCount).
struct CResponsePlan {
    double ratio = 1.0;       // r between neighbouring display points
    double startAngle = 0.0;  // w0 = 2 pi low / rate
    double subStep = 1.0;     // r^(1/7): each display point owns seven grid angles
    double gridStart = 0.0;   // w0 / subStep^3
    int32_t evalCount = 0;    // d

    // False, with the plan giving no points, unless 2 <= points, 0 < low < high, the rate is
    // finite and positive and twice low does not exceed the rate.
    bool set(double low, double high, int32_t points, double rate);
};

// Evaluation of generator stages over a plan's display points.
//
// Stage shapes follow the denominator and numerator counts: 2 / 3 biquad, 1 / 2 first order,
// 0 / any FIR; every other stage is skipped and contributes nothing, wherever it stands.
// Biquads and first-order stages are evaluated at the seven grid angles of a display point and
// reduced to one value (their mean when they lie on both sides of unity, else the most extreme
// one, the first of equals), floored at 1e-200; FIR stages once per point at its lowest grid
// angle, floored the same way so that a zero of the response stays finite in dB. The band's
// power is the product and its dB value the sum of the stages' values.
class CResponseEval {
public:
    // Curves of one band: both are set to plan.evalCount entries; no stage at all gives power 1
    // and 0 dB everywhere. grid is updated to the plan first.
    static void evalBand(const CGenArrayOutput& stages, const CResponsePlan& plan,
                         CResponseGrid& grid, CDoubleArray& power, CDoubleArray& dB);

    // Folds one stage into curves of d entries (the first stage sets them when first is true).
    static void evalSection(const CGenArrayElement& section, const CResponseGrid& grid,
                            double gridStart, double subStep, int32_t d, bool first,
                            CDoubleArray& power, CDoubleArray& dB);

    // weighted[i] = 20 log10(1 - w + w sqrt(power[i])); emptied when w >= 0.99 or power is empty
    // (the caller then shows the plain dB curve).
    static void weightedCurve(double weight, const CDoubleArray& power, CDoubleArray& weighted);

    // The dB sum of the bands' curves. Its length is that of the longest curve; every band adds
    // over its own entries only, so an empty or shorter curve reads nothing past its end and
    // counts as 0 dB there.
    static void summaryCurve(const CDoubleArray* const* bandCurves, int32_t bandCount,
                             CDoubleArray& summary);
};

}  // namespace qel
