// Brushes: variant choice by scale, in-place masks, damaged mask counts, writing.
#include <gtest/gtest.h>

#include "Sources/Graphics/CBrushSet.h"
#include "tests/Graphics/GraphicsTestUtil.h"

namespace qel::test {
namespace cbrushsettest {
namespace {

// The shipped geometry: sizes 0, 1.48, 2.5 and 4.5 at the scales 0.8, 1.0 and 1.25.
std::vector<uint8_t> brushSetBody() {
    CBrushSet set;
    for (double size : {0.0, 1.48, 2.5, 4.5}) {
        auto brush = std::make_unique<CBrush>();
        brush->nominalSize = size;
        // Four bits give 16 offsets along each axis and so 16 x 16 = 256 masks per variant.
        brush->subPixelBits = 4;
        for (double scale : {0.8, 1.0, 1.25}) addDiscVariant(*brush, scale);
        set.brushes.push_back(std::move(brush));
    }
    VectorWriter out;
    EXPECT_EQ(set.write(out), nullptr);
    return out.bytes;
}

TEST(CBrushSet, VariantByScale) {
    const auto body = brushSetBody();
    struct Case {
        double scale;
        int n;
        double centre;
    };
    // The scales 0.9 and 1.125 lie halfway between two stored ones and take the smaller, 0.8 and
    // 1.0. The scale 1.5 is past the largest and takes 1.25.
    const Case cases[] = {{1.0, 5, 1.75}, {1.25, 6, 2.0625}, {0.9, 4, 1.5}, {1.125, 5, 1.75},
                          {1.5, 6, 2.0625}};
    for (const Case& c : cases) {
        // The scale must be in force before the load, because loading picks one variant and keeps
        // no others to choose from later.
        ScopedResourceScale s(c.scale);
        CBrushSet set;
        ASSERT_EQ(set.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
        ASSERT_EQ(set.brushes.size(), 4u);
        const CBrush& b = *set.brushes[2];
        EXPECT_EQ(b.nominalSize, 2.5);
        EXPECT_EQ(b.maskSize, c.n) << c.scale;
        EXPECT_EQ(b.centreOffset, c.centre) << c.scale;
        // The masks point into the loaded bytes, so the body has to outlive the set.
        EXPECT_GE(b.masks(), body.data());
        EXPECT_LT(b.masks(), body.data() + body.size());
        EXPECT_TRUE(b.variants.empty());
    }
}

TEST(CBrushSet, MaskOrder) {
    const auto body = brushSetBody();
    CBrushSet set;
    ASSERT_EQ(set.loadFromMemory(body.data(), static_cast<int32_t>(body.size())), nullptr);
    const CBrush& b = *set.brushes[3];
    const int n = b.maskSize, nn = n * n;
    // Coverage centroid of a mask: offset (1, 0) is index 1, (0, 1) index 16.
    auto centroid = [&](int index, bool vertical) {
        double sum = 0, weighted = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Masks lie one after another, each row by row. The half pixel added below puts
                // the weight at the pixel's centre and cancels out in the differences.
                const double w = b.masks()[index * nn + y * n + x];
                sum += w;
                weighted += w * ((vertical ? y : x) + 0.5);
            }
        return weighted / sum;
    };
    EXPECT_NEAR(centroid(1, false) - centroid(0, false), 1.0 / 16, 0.01);
    // A horizontal step must leave the vertical centroid alone, which catches swapped axes that a
    // check of the moved axis alone might not explain.
    EXPECT_NEAR(centroid(1, true) - centroid(0, true), 0.0, 0.01);
    EXPECT_NEAR(centroid(16, true) - centroid(0, true), 1.0 / 16, 0.01);
}

TEST(CBrushSet, VersionsDamageAndWriting) {
    CBrushSet set;
    // A body with a leading 0 loads without error and yields no brushes, although a 5 follows.
    const auto v0 = Body().u32(0).u32(5).bytes;
    ASSERT_EQ(set.loadFromMemory(v0.data(), static_cast<int32_t>(v0.size())), nullptr);
    EXPECT_TRUE(set.brushes.empty());

    // A byte count that is not 256 x n x n is refused; the brushes before it stay.
    const auto bad = Body()
                         .u32(1)
                         .u32(2)
                         .f64(0)
                         .u32(4)
                         .u32(1)
                         .f64(1.0)
                         .u32(2)
                         .f64(0.5)
                         .u32(1024)
                         .fill(1024, 0)
                         .f64(1)
                         .u32(4)
                         .u32(1)
                         .f64(1.0)
                         .u32(3)
                         .f64(1.0)
                         .u32(4)
                         .fill(4, 0)
                         .bytes;
    // The first brush is consistent: size 2 needs 256 x 2 x 2 = 1024 bytes. The second has size 3
    // and would need 2304, but states 4.
    const std::string err = firstEntry(set.loadFromMemory(bad.data(), static_cast<int32_t>(bad.size())));
    EXPECT_EQ(err, "Invalid brush masks (4 bytes for size 3).");
    EXPECT_EQ(set.brushes.size(), 1u);

    // A brush that was read writes no variants.
    VectorWriter out;
    ASSERT_EQ(set.write(out), nullptr);
    // The surviving brush keeps its nominal size 0 and its 4 bits; the last 0 is its variant
    // count.
    EXPECT_EQ(out.bytes, (Body().u32(1).u32(1).f64(0).u32(4).u32(0).bytes));
}

}  // namespace
}  // namespace cbrushsettest
}  // namespace qel::test
