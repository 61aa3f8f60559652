// Line primitives: aliased polylines, filled areas under curves and brush strokes.
#include <gtest/gtest.h>

#include "Sources/Core/CMemoryReader.h"
#include "Sources/Graphics/CBrushSet.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Graphics/CLinearBitmapRecord.h"
#include "tests/Graphics/GraphicsTestUtil.h"

namespace qel::test {
namespace clinearbitmaplinestest {
namespace {

class Lines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bmp.resize(40, 30), nullptr);
        std::memset(bmp.pixels, 0, static_cast<size_t>(bmp.stride) * bmp.height);
    }
    int red(int x, int y) { return bmp.pixel(x, y)[2]; }
    int count() {
        int n = 0;
        for (int y = 0; y < bmp.height; ++y)
            for (int x = 0; x < bmp.width; ++x) n += red(x, y) ? 1 : 0;
        return n;
    }
    CLinearBitmap bmp;
    const CBitmapRect all{0, 0, 40, 30};
    const CColor white = flatColor(255);
};

TEST_F(Lines, PolylineEndPixels) {
    const CBitmapPoint h[] = {{10.7, 5.5}, {20.2, 5.5}};
    bmp.drawPolyline(h, 2, 0, 0, all, &white, 10, 1.0);
    for (int x = 10; x < 20; ++x) EXPECT_EQ(red(x, 5), 255) << x;
    EXPECT_EQ(red(20, 5), 0);
    EXPECT_EQ(count(), 10);
    // Ending on the bitmap's last column draws the end pixel too.
    const CBitmapPoint edge[] = {{30.0, 7.0}, {39.5, 7.0}};
    bmp.drawPolyline(edge, 2, 0, 0, all, &white, 10, 1.0);
    EXPECT_EQ(red(39, 7), 255);
    // A vertical (y-major) segment leaves its end pixel out as well.
    const CBitmapPoint v[] = {{2.0, 10.0}, {2.0, 15.0}};
    bmp.drawPolyline(v, 2, 0, 0, all, &white, 10, 1.0);
    EXPECT_EQ(red(2, 14), 255);
    EXPECT_EQ(red(2, 15), 0);
}

TEST_F(Lines, SharedPointWrittenOnceAndColours) {
    // At opacity 0.5 a second write of the middle pixel would brighten it.
    const CBitmapPoint p[] = {{5.0, 5.0}, {10.0, 5.0}, {10.0, 12.0}};
    bmp.drawPolyline(p, 3, 0, 0, all, &white, 10, 0.5);
    EXPECT_EQ(red(10, 5), 127);
    EXPECT_EQ(red(9, 5), 127);
    // Ramp position 300 draws white.
    const CColor dark = flatColor(3);
    const CBitmapPoint q[] = {{1.0, 20.0}, {4.0, 20.0}};
    bmp.drawPolyline(q, 2, 0, 0, all, &dark, 300, 1.0);
    EXPECT_EQ(red(1, 20), 255);
}

TEST_F(Lines, PolylineClipping) {
    const CBitmapRect clip{10, 0, 20, 30};
    const CBitmapPoint left[] = {{0.0, 3.0}, {9.0, 3.0}};
    bmp.drawPolyline(left, 2, 0, 0, clip, &white, 0, 1.0);
    EXPECT_EQ(count(), 0);
    const CBitmapPoint crossing[] = {{0.0, 3.0}, {25.0, 3.0}};
    bmp.drawPolyline(crossing, 2, 0, 0, clip, &white, 0, 1.0);
    EXPECT_EQ(red(9, 3), 0);
    EXPECT_EQ(red(10, 3), 255);
    EXPECT_EQ(red(24, 3), 255);
    // Offsets move every point.
    const CBitmapPoint moved[] = {{0.0, 0.0}, {5.0, 0.0}};
    bmp.drawPolyline(moved, 2, 12, 9, clip, &white, 0, 1.0);
    EXPECT_EQ(red(12, 9), 255);
}

TEST_F(Lines, FillUnderPolyline) {
    const CBitmapRect clip{0, 5, 40, 20};
    const CBitmapPoint p[] = {{3.0, -4.0}, {4.0, 10.0}, {5.0, 27.0}, {50.0, 8.0}};
    bmp.fillUnderPolyline(p, 4, 0, 0, clip, &white, 0, 0.5);
    EXPECT_EQ(red(3, 4), 0);
    EXPECT_EQ(red(3, 5), 128);  // above the clip: the whole column
    EXPECT_EQ(red(3, 24), 128);
    EXPECT_EQ(red(3, 25), 0);
    EXPECT_EQ(red(4, 9), 0);
    EXPECT_EQ(red(4, 10), 128);
    for (int y = 0; y < 30; ++y) EXPECT_EQ(red(5, y), 0) << y;  // below the clip bottom
}

class Strokes : public Lines {
protected:
    void SetUp() override {
        Lines::SetUp();
        CBrushSet source;
        for (double size : {0.0, 2.5}) {
            auto brush = std::make_unique<CBrush>();
            brush->nominalSize = size;
            brush->subPixelBits = 4;
            addDiscVariant(*brush, 1.0);
            source.brushes.push_back(std::move(brush));
        }
        VectorWriter out;
        ASSERT_EQ(source.write(out), nullptr);
        body = out.bytes;
        ASSERT_EQ(brushes.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
    }
    std::vector<uint8_t> body;
    CBrushSet brushes;
};

TEST_F(Strokes, NothingForEmptyOrShortStrokes) {
    const CBitmapPoint p[] = {{5.0, 5.0}, {30.0, 20.0}};
    bmp.strokePolyline(p, 2, 0, 0, *brushes.brushes[0], all, &white, 255, 1.0);
    EXPECT_EQ(count(), 0);
    const CBitmapPoint shortSeg[] = {{5.0, 5.0}, {5.6, 5.0}};  // under 2.5 / 4
    bmp.strokePolyline(shortSeg, 2, 0, 0, *brushes.brushes[1], all, &white, 255, 1.0);
    EXPECT_EQ(count(), 0);
}

TEST_F(Strokes, CoverageBufferAndStamps) {
    const CBrush& brush = *brushes.brushes[1];
    // Exactly two steps long: stamps at 0 and a third of the length.
    const CBitmapPoint p[] = {{10.0, 10.0}, {11.25, 10.0}};
    bmp.strokePolyline(p, 2, 0, 0, brush, all, &white, 255, 1.0);
    const CLinearBitmapRecord* rec = bmp.coverageBuffer();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->rowStride(), 64 + 24);  // width 40: 2^6 columns
    EXPECT_GT(count(), 0);
    // The row through the centre: stamps start at 10 - c + 8 in buffer columns.
    const int row = 10 + 8;
    const int start = rec->spanStart(row);
    EXPECT_EQ(start, static_cast<int>(std::floor(10.0 + 8 - brush.centreOffset)));
    EXPECT_EQ(rec->spanEnd(row), start + brush.maskSize);  // the second stamp is 5/12 px on
    // The coverage follows the masks: the stroke's centre pixel is fully covered.
    EXPECT_EQ(red(10, 10), 254);  // 255 weighs 255/256

    CLinearBitmap tile;
    ASSERT_EQ(tile.resize(128, 128), nullptr);
    tile.strokePolyline(p, 2, 0, 0, brush, {0, 0, 128, 128}, &white, 255, 1.0);
    EXPECT_EQ(tile.coverageBuffer()->rowStride(), 256 + 24);
    const CLinearBitmapRecord* first = tile.coverageBuffer();
    tile.strokePolyline(p, 2, 0, 0, brush, {0, 0, 128, 128}, &white, 255, 1.0);
    EXPECT_EQ(tile.coverageBuffer(), first);
}

TEST_F(Strokes, CrossingStrokesTakeTheMaximum) {
    const CBrush& brush = *brushes.brushes[1];
    const CBitmapPoint cross[] = {{5.0, 15.0}, {35.0, 15.0}, {20.0, 15.0}, {20.0, 2.0}, {20.0, 28.0}};
    bmp.strokePolyline(cross, 5, 0, 0, brush, all, &white, 255, 0.5);
    // Half opacity everywhere: a crossing pixel is no darker (no double blend).
    EXPECT_EQ(red(20, 15), red(12, 15));
    EXPECT_EQ(red(20, 15), red(20, 8));
    EXPECT_EQ(red(20, 15), (255 * 16384 * 255) >> 23);
}

}  // namespace
}  // namespace clinearbitmaplinestest
}  // namespace qel::test
