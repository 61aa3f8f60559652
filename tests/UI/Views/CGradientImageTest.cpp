// Overlay images: the gradient's generated rows and regeneration rule, the global light's place.
#include <gtest/gtest.h>

#include <cstring>

#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CGradientImage.h"

namespace qel {
namespace cgradientimagetest {
namespace {

TEST(CGradientImage, RowAlphas) {
    const auto a = CGradientImage::rowAlphas(100);
    ASSERT_EQ(a.size(), 100u);
    const uint64_t step = 85899345;  // floor((2^32 - 1) / 50)
    for (int k = 0; k < 100; ++k) {
        const uint64_t units = k <= 50 ? k : 100 - k;
        EXPECT_EQ(a[static_cast<size_t>(k)], (units * step) >> 24) << k;
    }
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[50], 255);
    EXPECT_EQ(a[51], 250);
    EXPECT_EQ(a[99], 5);
    EXPECT_EQ(CGradientImage::rowAlphas(7), (std::vector<uint8_t>{0, 63, 127, 191, 255, 191, 127}));
    EXPECT_TRUE(CGradientImage::rowAlphas(0).empty());
}

TEST(CGradientImage, RegeneratesOnlyForRealChanges) {
    CGradientImage g;
    EXPECT_EQ(g.layer().block(), nullptr);
    EXPECT_FALSE(g.update(1.0));  // a one-row change from 0
    EXPECT_TRUE(g.update(100.0));
    const uint8_t* block = g.layer().block();
    EXPECT_FALSE(g.update(101.0));
    EXPECT_EQ(g.layer().block(), block);
    EXPECT_TRUE(g.update(102.0));
    EXPECT_TRUE(g.update(1000.0));
    EXPECT_EQ(g.generatedHeight(), 512);
    EXPECT_EQ(g.layer().dataHeight, 512);
    EXPECT_TRUE(g.update(0.0));  // shrinking to nothing: an empty layer
    EXPECT_EQ(g.layer().dataHeight, 0);
    EXPECT_FALSE(g.update(-50.0));
    EXPECT_EQ(g.imageSet().image(0)->layers[0].get(), &g.layer());
}

TEST(CGradientImage, DrawsThroughRampTop) {
    CGradientImage g;
    ASSERT_TRUE(g.update(7.0));
    uint8_t ramp[768];
    for (int p = 0; p < 256; ++p) ramp[p] = ramp[256 + p] = ramp[512 + p] = static_cast<uint8_t>(p == 255 ? 200 : 0);
    CColor c;
    c.setOwnedRamp(ramp);
    CLinearBitmap bmp;
    ASSERT_EQ(bmp.resize(32, 7), nullptr);
    std::memset(bmp.pixels, 0, 32 * 4 * 7);
    bmp.drawImage(g.layer(), 0, 0, {0, 0, 32, 7}, &c, 1.0, false);
    EXPECT_EQ(bmp.pixel(5, 0)[0], 0);                 // alpha 0: transparent
    EXPECT_EQ(bmp.pixel(5, 1)[0], 200 * 63 / 256);    // blended
    EXPECT_EQ(bmp.pixel(5, 4)[0], 200);               // alpha 255: opaque
}

TEST(GlobalLight, LeftEdge) {
    int32_t x = 400, y = 50;
    globalLightPosition(x, y, 400, 50, 1000, 600, 200, 200, 0.3, 0.2);
    EXPECT_EQ(x, 300);  // 400 - 400 + round(300 - 100 + 100)
    EXPECT_EQ(y, 50 - 50 + 33);  // round(120 - 100 + 12.5) = 33
}

}  // namespace
}  // namespace cgradientimagetest
}  // namespace qel
