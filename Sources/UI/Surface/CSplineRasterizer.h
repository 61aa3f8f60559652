// Resampler of free-form drawing: draws a polyline or a Catmull-Rom spline through (x, y)
// points into equally spaced cells over x from 0 to 1, cell by cell.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"

namespace qel {

// Cells: cell c of cellCount stands for x = c / (cellCount - 1). A pass starts with every cell
// unset (kUnsetCell); a cell is written only while it is unset, so where the curve runs back
// over itself the first pass wins. GUI thread; a local of its caller; the weight table stays
// inline for one record and moves to the heap beyond that.
class CSplineRasterizer {
public:
    // Weights (w0, w1, w2, w3) of the four control points around a segment for one curve
    // parameter t.
    struct Weights {
        double w[4];
    };

    static constexpr double kUnsetCell = 10000000.0;
    // A cell holding more than this counts as unset.
    static constexpr double kUnsetLimit = 100000.0;

    // Builds the weight table: record k - 1 holds the weights for t = k / stepCount,
    // k = 1 .. stepCount (no record for t = 0: each segment starts where the previous one
    // ended). linear gives straight interpolation between the two middle points, otherwise
    // Catmull-Rom with tension 0.5. A stepCount below 1 is taken as 1. density is the number
    // of sub-steps per cell of segment length.
    void init(int32_t stepCount, double density, bool linear);

    // Writes cellCount cells from count points (xs sorted or not; curves that leave 0..1 in x
    // write only cells inside the array). No point: every cell 0; one point: every cell ys[0];
    // otherwise cells the curve misses get fill. Never reads outside the weight table, also
    // for a table of one step.
    void rasterize(const double* xs, const double* ys, int32_t count, double* cells, int32_t cellCount,
                   double fill) const;

    int32_t stepCount() const { return m_weights.count(); }
    double density() const { return m_density; }
    const Weights& weightsAt(int32_t k) const { return m_weights[k - 1]; }

private:
    void drawLine(double xa, double ya, double xb, double yb, double* cells, int32_t cellCount) const;

    double m_density = 0.0;
    CSmallArray<Weights> m_weights;
};

}  // namespace qel
