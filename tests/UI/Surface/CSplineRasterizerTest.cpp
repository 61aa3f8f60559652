// The free-form resampler against closed forms and a dense long-double evaluation of the curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sources/UI/Surface/CSplineRasterizer.h"

namespace qel {
namespace csplinerasterizertest {
namespace {

// Cells with guard values on both sides, so a write outside the array shows.
struct Cells {
    static constexpr double kGuard = -12345.0;
    explicit Cells(int32_t n) : data(static_cast<size_t>(n) + 2, kGuard), count(n) {}
    double* cells() { return data.data() + 1; }
    double operator[](int32_t c) const { return data[static_cast<size_t>(c) + 1]; }
    bool guardsIntact() const { return data.front() == kGuard && data.back() == kGuard; }
    std::vector<double> data;
    int32_t count;
};

void run(const CSplineRasterizer& r, const std::vector<double>& xs, const std::vector<double>& ys, Cells& out,
         double fill = 0.0) {
    r.rasterize(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), out.cells(), out.count, fill);
}

TEST(CSplineRasterizer, DegenerateInputsFillEveryCell) {
    struct Case {
        std::vector<double> xs, ys;
        double expected;
    };
    const Case cases[] = {
        {{}, {}, 0.0},                        // no point: 0
        {{0.3}, {0.7}, 0.7},                  // one point: its y everywhere
        {{0.0, 1.0}, {0.5, 0.5}, 0.5},        // a flat line over the whole range
    };
    CSplineRasterizer r;
    r.init(60, 0.5, false);
    for (const Case& c : cases) {
        Cells out(60);
        run(r, c.xs, c.ys, out);
        for (int32_t i = 0; i < 60; ++i) EXPECT_DOUBLE_EQ(out[i], c.expected) << c.xs.size() << " points, cell " << i;
        EXPECT_TRUE(out.guardsIntact());
    }
}

TEST(CSplineRasterizer, LinearModeIsThePolylineThroughThePoints) {
    const std::vector<double> xs = {0.0, 0.5, 1.0};
    const std::vector<double> ys = {0.0, 1.0, 0.25};
    // Sub-steps longer than a cell, so every cell lies on a drawn line (a sub-step within one
    // cell writes its end value there instead).
    CSplineRasterizer r;
    r.init(64, 0.25, true);
    Cells out(21);
    run(r, xs, ys, out);
    for (int32_t c = 0; c < 21; ++c) {
        const long double x = c / 20.0L;
        const long double y = x <= 0.5L ? 2.0L * x : 1.0L - 1.5L * (x - 0.5L);
        EXPECT_NEAR(out[c], static_cast<double>(y), 1e-12) << "cell " << c;
    }
}

// The Catmull-Rom curve evaluated densely in long double: y where the curve's x reaches cell x.
double referenceCatmullRom(const std::vector<double>& xs, const std::vector<double>& ys, long double cellX) {
    const int n = static_cast<int>(xs.size());
    for (int i = 0; i + 1 < n; ++i) {
        const int i0 = i > 0 ? i - 1 : 0;
        const int i3 = i + 2 < n ? i + 2 : n - 1;
        long double px = xs[i], py = ys[i];
        for (int k = 1; k <= 20000; ++k) {
            const long double t = k / 20000.0L;
            const long double t2 = t * t, t3 = t2 * t;
            const long double w0 = -0.5L * t3 + t2 - 0.5L * t, w1 = 1.5L * t3 - 2.5L * t2 + 1.0L;
            const long double w2 = -1.5L * t3 + 2.0L * t2 + 0.5L * t, w3 = 0.5L * t3 - 0.5L * t2;
            const long double x = w0 * xs[i0] + w1 * xs[i] + w2 * xs[i + 1] + w3 * xs[i3];
            const long double y = w0 * ys[i0] + w1 * ys[i] + w2 * ys[i + 1] + w3 * ys[i3];
            if (cellX >= px && cellX <= x) return static_cast<double>(py + (y - py) * (cellX - px) / (x - px));
            px = x;
            py = y;
        }
    }
    return ys.back();
}

TEST(CSplineRasterizer, CatmullRomFollowsTheSmoothCurveThroughEveryPoint) {
    const std::vector<double> xs = {0.0, 0.2, 0.45, 0.7, 1.0};
    const std::vector<double> ys = {0.5, 0.9, 0.1, 0.6, 0.4};
    // Fine cells: the drawn chords lie within a thousandth of the curve.
    CSplineRasterizer r;
    r.init(256, 0.25, false);
    Cells fine(1001);
    run(r, xs, ys, fine);
    EXPECT_TRUE(fine.guardsIntact());
    for (int32_t c = 0; c < 1001; c += 25)
        EXPECT_NEAR(fine[c], referenceCatmullRom(xs, ys, c / 1000.0L), 1e-3) << "cell " << c;
    // The drawing setting: 60 samples that keep the end points and pass near every point.
    r.init(60, 0.5, false);
    Cells out(60);
    run(r, xs, ys, out);
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_DOUBLE_EQ(out[0], 0.5);
    EXPECT_DOUBLE_EQ(out[59], 0.4);
    for (size_t i = 1; i + 1 < xs.size(); ++i) EXPECT_NEAR(out[static_cast<int32_t>(xs[i] * 59 + 0.5)], ys[i], 0.05) << i;
}

TEST(CSplineRasterizer, OneStepTableDrawsShortSegmentsToTheirEnds) {
    // Each segment is shorter than a step, so it is drawn with one sub-step: with a table of one
    // record that is t = 1, the segment's end, never a record before the table.
    CSplineRasterizer r;
    r.init(1, 0.1, true);
    Cells out(3);
    run(r, {0.0, 1.0}, {0.0, 1.0}, out, -1.0);
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 0.5);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
    r.init(0, 0.5, false);
    EXPECT_EQ(r.stepCount(), 1);
}

TEST(CSplineRasterizer, CurvesOutsideTheRangeWriteOnlyCellsInside) {
    struct Case {
        std::vector<double> xs, ys;
    };
    const Case cases[] = {
        {{-0.5, 0.2, 1.5}, {0.1, 0.9, 0.3}},
        {{-3.0, -2.0}, {0.2, 0.4}},       // wholly left of the cells
        {{2.0, 3.0}, {0.2, 0.4}},         // wholly right
        {{0.9, 0.1, 0.5}, {0.2, 0.8, 0.5}},  // runs back over itself: first pass wins
        {{0.0, 1e12}, {0.0, 1.0}},
    };
    CSplineRasterizer r;
    r.init(60, 0.5, false);
    for (const Case& c : cases) {
        Cells out(60);
        run(r, c.xs, c.ys, out, 0.25);
        EXPECT_TRUE(out.guardsIntact()) << c.xs.front();
        for (int32_t i = 0; i < 60; ++i) EXPECT_LE(out[i], CSplineRasterizer::kUnsetLimit);
    }
    // The cells the two outside cases never reach take the fill.
    Cells left(60);
    run(r, {-3.0, -2.0}, {0.2, 0.4}, left, 0.25);
    EXPECT_DOUBLE_EQ(left[30], 0.25);
}

}  // namespace
}  // namespace csplinerasterizertest
}  // namespace qel
