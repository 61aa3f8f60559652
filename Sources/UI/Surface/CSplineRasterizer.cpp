// Resampler of free-form drawing: Catmull-Rom or straight sub-steps per segment, drawn as lines
// into unset cells.
#include "Sources/UI/Surface/CSplineRasterizer.h"

#include <algorithm>
#include <cmath>

#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

// Prepares the table that rasterize() walks, so it has to run first: the record count and
// m_density both come from here. In either mode the last record, t = 1, works out to {0, 0, 1, 0},
// which puts that sub-step on the segment's end point.
void CSplineRasterizer::init(int32_t stepCount, double density, bool linear) {
    const int32_t n = std::max<int32_t>(stepCount, 1);
    m_density = density;
    m_weights.setCount(n);
    for (int32_t k = 1; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const double t2 = t * t;
        const double t3 = t2 * t;
        Weights& r = m_weights[k - 1];
        if (linear) {
            r = {{0.0, 1.0 - t, t, 0.0}};
        } else {
            r = {{-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t,
                  0.5 * t3 - 0.5 * t2}};
        }
    }
}

void CSplineRasterizer::rasterize(const double* xs, const double* ys, int32_t count, double* cells,
                                  int32_t cellCount, double fill) const {
    if (cellCount <= 0) return;
    if (count <= 1) {
        std::fill(cells, cells + cellCount, count == 1 ? ys[0] : 0.0);
        return;
    }
    // Heights must not exceed kUnsetLimit: a cell holding more still counts as unset, so later
    // lines overwrite it and the last loop replaces it with fill.
    std::fill(cells, cells + cellCount, kUnsetCell);
    const int32_t n = m_weights.count();
    double prevX = xs[0];
    double prevY = ys[0];
    for (int32_t i = 0; i + 1 < count && n > 0; ++i) {
        const double dx = xs[i + 1] - xs[i];
        const double dy = ys[i + 1] - ys[i];
        const double len = std::sqrt(dx * dx + dy * dy) * cellCount * m_density;
        int32_t steps = roundToInt32(len);
        double pos;
        double stride;
        if (steps <= 1) {
            steps = 1;
            pos = n - 1;
            stride = 0.0;
        } else if (steps < n) {
            // Spreads the steps evenly over the table: with n = 16 and steps = 4, pos runs 4, 8,
            // 12, 16 and ends on t = 1.
            pos = stride = static_cast<double>(n) / steps;
        } else {
            steps = n;
            pos = stride = 1.0;
        }
        // The first and last segments lack an outer neighbour, so their own end point is used
        // twice.
        const int32_t i0 = i > 0 ? i - 1 : 0;
        const int32_t i3 = std::min(i + 2, count - 1);
        for (int32_t s = 0; s < steps; ++s) {
            // A table of one step asks for t = 0 on short segments: that record does not exist,
            // the segment's end (the last record) stands in for it.
            const int32_t k = std::clamp(roundToInt32(pos), int32_t{1}, n);
            const double* w = m_weights[k - 1].w;
            const double x = w[0] * xs[i0] + w[1] * xs[i] + w[2] * xs[i + 1] + w[3] * xs[i3];
            const double y = w[0] * ys[i0] + w[1] * ys[i] + w[2] * ys[i + 1] + w[3] * ys[i3];
            drawLine(prevX, prevY, x, y, cells, cellCount);
            prevX = x;
            prevY = y;
            pos += stride;
        }
    }
    // drawLine() leaves out the right-hand cell of a line that spans several cells, so the curve's
    // final cell can still be unset here. This must come before the fill loop.
    const int32_t last = roundToInt32(xs[count - 1] * (cellCount - 1));
    if (last >= 0 && last < cellCount && cells[last] > kUnsetLimit) cells[last] = ys[count - 1];
    for (int32_t c = 0; c < cellCount; ++c) {
        if (cells[c] > kUnsetLimit) cells[c] = fill;
    }
}

void CSplineRasterizer::drawLine(double xa, double ya, double xb, double yb, double* cells,
                                 int32_t cellCount) const {
    const double scale = cellCount - 1;
    double ua = xa * scale;
    double ub = xb * scale;
    int32_t ca = roundToInt32(ua);
    int32_t cb = roundToInt32(ub);
    if (ca == cb) {
        if (ca >= 0 && ca < cellCount && cells[ca] > kUnsetLimit) cells[ca] = yb;
        return;
    }
    if (ca > cb) {
        std::swap(ca, cb);
        std::swap(ua, ub);
        std::swap(ya, yb);
    }
    if (ca >= cellCount || cb <= 0) return;
    // Different cells imply ua != ub, so the division is defined. atLeft moves the height from ua
    // to the centre of cell ca: from (2.2, 0) to (5, 2.8) the slope is 1, atLeft is -0.2, and
    // cells 2, 3, 4 get -0.2, 0.8, 1.8. Cell 5 is left to the next line.
    const double slope = (yb - ya) / (ub - ua);
    const double atLeft = ya - (ua - ca) * slope;
    const int32_t from = std::max(ca, int32_t{0});
    const int32_t to = std::min(cb - 1, cellCount - 1);
    for (int32_t c = from; c <= to; ++c) {
        if (cells[c] > kUnsetLimit) cells[c] = atLeft + (static_cast<double>(c) - ca) * slope;
    }
}

}  // namespace qel
