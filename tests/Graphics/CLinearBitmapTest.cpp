// Linear bitmaps: resize, fills, inversion, cross-fades, copies and run-length image drawing.
#include <gtest/gtest.h>

#include "Sources/Graphics/CImageLayer.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "tests/Graphics/GraphicsTestUtil.h"

namespace qel::test {
namespace clinearbitmaptest {
namespace {

void clearTo(CLinearBitmap& bmp, uint8_t v) {
    std::memset(bmp.pixels, v, static_cast<size_t>(bmp.stride) * bmp.height);
}

TEST(CLinearBitmap, Resize) {
    CLinearBitmap bmp;
    ASSERT_EQ(bmp.resize(4, 3), nullptr);
    EXPECT_EQ(bmp.stride, 16);
    uint8_t* before = bmp.pixels;
    ASSERT_EQ(bmp.resize(4, 3), nullptr);
    EXPECT_EQ(bmp.pixels, before);
    ASSERT_EQ(bmp.resize(0, 3), nullptr);
    EXPECT_EQ(bmp.pixels, nullptr);
    EXPECT_EQ(bmp.width + bmp.height + bmp.stride, 0);
}

TEST(CLinearBitmap, FillRect) {
    CLinearBitmap bmp;
    ASSERT_EQ(bmp.resize(2, 2), nullptr);
    const CColor white = flatColor(255);
    const CColor tc = testColor();
    struct Case {
        double opacity;
        uint8_t expect;
    };
    // alpha = round(255 x opacity): 128 over black with source 255 gives 127; 0 writes nothing.
    const Case cases[] = {{128.0 / 255, 127}, {0.001, 0}, {1.0, 255}};
    for (const Case& c : cases) {
        clearTo(bmp, 0);
        bmp.fillRect({0, 0, 2, 2}, &white, 9, c.opacity);
        EXPECT_EQ(bmp.pixel(1, 1)[0], c.expect) << c.opacity;
        EXPECT_EQ(bmp.pixel(1, 1)[3], 0);
    }
    clearTo(bmp, 0);
    bmp.fillRect({1, 0, 1, 1}, &tc, 200, 1.0);
    EXPECT_EQ(bmp.pixel(1, 0)[2], 200);  // red
    EXPECT_EQ(bmp.pixel(1, 0)[1], 55);   // green
    EXPECT_EQ(bmp.pixel(1, 0)[0], 100);  // blue
    EXPECT_EQ(bmp.pixel(0, 0)[2], 0);
}

TEST(CLinearBitmap, XorBlendAndCopy) {
    CLinearBitmap a, b;
    ASSERT_EQ(a.resize(3, 2), nullptr);
    ASSERT_EQ(b.resize(3, 2), nullptr);
    clearTo(a, 0);
    clearTo(b, 255);
    a.xorRect({0, 0, 3, 2}, 255, 255, 255, 64);
    EXPECT_EQ(a.pixel(2, 1)[0], 64);
    a.xorRect({0, 0, 3, 2}, 255, 255, 255, 64);
    EXPECT_EQ(a.pixel(2, 1)[0], 0);

    a.blendRect(b, 0.5, {0, 0, 3, 2});
    EXPECT_EQ(a.pixel(1, 1)[3], 128);  // all four bytes
    a.blendRect(b, 0.0, {0, 0, 3, 2});
    EXPECT_EQ(a.pixel(1, 1)[0], 128);
    a.blendRect(b, 1.0, {0, 0, 3, 2});
    EXPECT_EQ(a.pixel(1, 1)[0], 255);
    CLinearBitmap other;
    ASSERT_EQ(other.resize(2, 2), nullptr);
    clearTo(other, 0);
    a.blendRect(other, 1.0, {0, 0, 2, 2});
    EXPECT_EQ(a.pixel(0, 0)[0], 255);

    CLinearBitmap copy;
    copy.copyFrom(b);
    EXPECT_EQ(copy.width, 3);
    EXPECT_EQ(copy.pixel(2, 1)[1], 255);
    clearTo(a, 0);
    copy.copyRect(a, {1, 1, 1, 1});
    EXPECT_EQ(copy.pixel(1, 1)[0], 0);
    EXPECT_EQ(copy.pixel(0, 1)[0], 255);
}

// A D = 2 layer w x 1: pixels alternate blended (alpha 128) and opaque, ramp position = x.
void stripeLayer(CImageLayer& layer, int w, int offsetX) {
    std::vector<uint8_t> px;
    for (int x = 0; x < w; ++x)
        px.insert(px.end(), {static_cast<uint8_t>(x * 10), 0, 0, static_cast<uint8_t>(x < w / 2 ? 255 : 128)});
    layer.encode(1.0, 0, px.data(), w, 1, 32, offsetX, 0, 0, 0, 0, 2, false);
}

TEST(CLinearBitmap, DrawImageOpacity) {
    CImageLayer layer;
    stripeLayer(layer, 8, 0);
    const CColor tc = testColor();
    CLinearBitmap full, nearly, none;
    for (CLinearBitmap* b : {&full, &nearly, &none}) {
        ASSERT_EQ(b->resize(8, 1), nullptr);
        clearTo(*b, 0);
    }
    full.drawImage(layer, 0, 0, {0, 0, 8, 1}, &tc, 1.0, false);
    nearly.drawImage(layer, 0, 0, {0, 0, 8, 1}, &tc, 0.997, false);  // C = 32669
    none.drawImage(layer, 0, 0, {0, 0, 8, 1}, &tc, 0.0, false);
    EXPECT_EQ(std::memcmp(full.pixels, nearly.pixels, 32), 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(none.pixels[i], 0);
    // Opaque pixel 2: ramp position 20 written directly; blended pixel 6: alpha 128 over 0.
    EXPECT_EQ(full.pixel(2, 0)[2], 20);
    EXPECT_EQ(full.pixel(6, 0)[2], 60 * 128 / 256);
    // Half opacity: opaque runs weigh C = 16384 (s = 15), blended C x a (s = 23).
    CLinearBitmap half;
    ASSERT_EQ(half.resize(8, 1), nullptr);
    clearTo(half, 0);
    half.drawImage(layer, 0, 0, {0, 0, 8, 1}, &tc, 0.5, false);
    EXPECT_EQ(half.pixel(2, 0)[2], 10);
    EXPECT_EQ(half.pixel(6, 0)[2], (60 * 16384 * 128) >> 23);
    // The ignore-opacity flag draws at full strength.
    clearTo(half, 0);
    half.drawImage(layer, 0, 0, {0, 0, 8, 1}, &tc, 0.5, true);
    EXPECT_EQ(std::memcmp(full.pixels, half.pixels, 32), 0);
}

TEST(CLinearBitmap, DrawImageClipsInsideRuns) {
    // 40 opaque pixels in one run, drawn half left of the clip.
    std::vector<uint8_t> px;
    for (int x = 0; x < 40; ++x) px.insert(px.end(), {static_cast<uint8_t>(x + 100), 0, 0, 255});
    CImageLayer layer;
    layer.encode(1.0, 0, px.data(), 40, 1, 32, 0, 0, 0, 0, 0, 2, false);
    const CColor tc = testColor();
    CLinearBitmap bmp;
    ASSERT_EQ(bmp.resize(40, 1), nullptr);
    clearTo(bmp, 0);
    bmp.drawImage(layer, -20, 0, {0, 0, 30, 1}, &tc, 1.0, false);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(bmp.pixel(x, 0)[2], x + 120) << x;
    for (int x = 20; x < 40; ++x) EXPECT_EQ(bmp.pixel(x, 0)[2], 0) << x;
    // A 1-byte layer draws ramp position 255.
    const uint8_t mask[] = {0, 0, 0, 255};
    CImageLayer glyph;
    glyph.encode(1.0, 0, mask, 1, 1, 32, 2, 0, 0, 0, 0, 1, false);
    bmp.drawImage(glyph, 30, 0, {0, 0, 40, 1}, &tc, 1.0, false);
    EXPECT_EQ(bmp.pixel(32, 0)[2], 255);
    EXPECT_EQ(bmp.pixel(32, 0)[1], 0);
}

TEST(CLinearBitmap, DrawImageClipsRowsAndColumns) {
    // A 4 x 3 direct-colour layer (D = 4) whose pixel (x, y) has red 10 y + x + 1, drawn at
    // (-1, -1) into a 2 x 2 clip at (0, 0): only layer pixels (1..2, 1..2) land.
    std::vector<uint8_t> px;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            px.push_back(0);
            px.push_back(0);
            px.push_back(static_cast<uint8_t>(10 * y + x + 1));
            px.push_back(255);
        }
    CImageLayer layer;
    layer.encode(1.0, 0, px.data(), 4, 3, 32, 0, 0, 0, 0, 0, 4, false);
    CLinearBitmap bmp;
    ASSERT_EQ(bmp.resize(4, 4), nullptr);
    clearTo(bmp, 0);
    bmp.drawImage(layer, -1, -1, {0, 0, 2, 2}, nullptr, 1.0, false);
    EXPECT_EQ(bmp.pixel(0, 0)[2], 12);
    EXPECT_EQ(bmp.pixel(1, 0)[2], 13);
    EXPECT_EQ(bmp.pixel(0, 1)[2], 22);
    EXPECT_EQ(bmp.pixel(1, 1)[2], 23);
    EXPECT_EQ(bmp.pixel(2, 0)[2], 0);
    EXPECT_EQ(bmp.pixel(0, 2)[2], 0);
    // An empty clip draws nothing.
    clearTo(bmp, 0);
    bmp.drawImage(layer, 0, 0, {0, 0, 0, 4}, nullptr, 1.0, false);
    EXPECT_EQ(bmp.pixel(0, 0)[2], 0);
}

}  // namespace
}  // namespace clinearbitmaptest
}  // namespace qel::test
