// Image layers: the run-length encoder, the stored layer reader and writer, block checks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Sources/Core/CMemoryReader.h"
#include "Sources/Graphics/CImageLayer.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Graphics/CResourceScale.h"
#include "tests/Graphics/GraphicsTestUtil.h"

namespace qel::test {
namespace cimagelayertest {
namespace {

// One row of n 32-bit pixels of the given alpha; byte 0 = 7.
std::vector<uint8_t> rowOf(int n, uint8_t alpha) {
    std::vector<uint8_t> px(static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // The first three bytes differ, so a payload that takes the wrong one is noticed.
        px[i] = 7;
        px[i + 1] = 8;
        px[i + 2] = 9;
        px[i + 3] = alpha;
    }
    return px;
}

std::vector<uint8_t> encodeBlock(const std::vector<uint8_t>& px, int w, int h, int d,
                                 int bits = 32) {
    // The block belongs to this local layer, so its bytes are copied into the returned vector.
    CImageLayer layer;
    layer.encode(1.0, 0, px.data(), w, h, bits, 0, 0, 0, 0, 0.0, d, false);
    return std::vector<uint8_t>(layer.block(), layer.block() + layer.blockLength());
}

// A block opens with a two-byte row count, followed by a four-byte offset for each row, counted
// from the start of the block. With one row the commands thus begin at 2 + 4 = 6. The offsets are
// not aligned for a 32-bit read, hence the memcpy.
uint32_t rowOffset(const std::vector<uint8_t>& b, int r) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + 2 + 4 * r, 4);
    return v;
}

TEST(CImageLayerEncode, RunLengthCommands) {
    struct Case {
        int pixels;
        std::vector<uint8_t> command;  // opaque class 2 with D = 1 (no payload)
    };
    // The low two bits hold the class and the top five the length, up to 31. Bit 2 marks the
    // two-byte form, whose second byte holds the length divided by 32: 32 pixels give 0 in the top
    // bits and 1 in the second byte. These 13 bits end at 8191, so 8192 pixels need another
    // command of length 1.
    const Case cases[] = {
        {31, {0xF8 | 2}},
        {32, {0x04 | 2, 0x01}},
        {8191, {0xFC | 2, 0xFF}},
        {8192, {0xFC | 2, 0xFF, 0x08 | 2}},
    };
    for (const Case& c : cases) {
        const auto block = encodeBlock(rowOf(c.pixels, 255), c.pixels, 1, 1);
        ASSERT_EQ(block.size(), 6 + c.command.size()) << c.pixels;
        EXPECT_EQ(rowOffset(block, 0), 6u);
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 6, block.end()), c.command) << c.pixels;
    }
}

TEST(CImageLayerEncode, AlphaClasses) {
    // The values sit on both sides of each limit: up to 3 is transparent, 4 to 248 is blended and
    // 249 upwards is opaque.
    const std::pair<uint8_t, int> cases[] = {{0, 0}, {3, 0}, {4, 1}, {248, 1}, {249, 2}, {255, 2}};
    for (auto [alpha, kind] : cases) {
        const auto block = encodeBlock(rowOf(2, alpha), 2, 1, 2);
        const auto px = decodeBlock(block.data(), 2, 2, 1);
        EXPECT_EQ(px[0].kind, kind) << int(alpha);
        if (kind == 1) {
            // With two bytes per pixel a blended pixel stores its first colour byte and then its
            // alpha.
            EXPECT_EQ(px[0].b[0], 7);
            EXPECT_EQ(px[0].b[1], alpha);
        }
    }
    // A 24-bit source is opaque; with D = 1 the run has no payload.
    const std::vector<uint8_t> rgb(3 * 5, 100);
    EXPECT_EQ(encodeBlock(rgb, 5, 1, 1, 24), (std::vector<uint8_t>{1, 0, 6, 0, 0, 0, 5 * 8 | 2}));
}

TEST(CImageLayerEncode, TransparentRows) {
    // Row 0 ends transparent, row 1 is transparent: row 1 has offset 0 but its 0xA0 is written.
    std::vector<uint8_t> px = rowOf(19, 255);
    // With the 19 opaque pixels before them, these 21 fill the last pixel of row 0 and all 20 of
    // row 1, so the transparent run crosses the row boundary.
    auto clear = rowOf(21, 0);
    px.insert(px.end(), clear.begin(), clear.end());
    auto block = encodeBlock(px, 20, 2, 2);
    EXPECT_NE(rowOffset(block, 0), 0u);
    EXPECT_EQ(rowOffset(block, 1), 0u);
    // 0xA0 is 20 x 8 with class 0, a transparent run over the whole row. Offset 0 already marks
    // the row as empty, so the byte has to be looked up at the block's end and not through the
    // offset.
    EXPECT_EQ(block.back(), 0xA0);

    // Row 0 ends opaque, row 1 starts transparent: row 1 begins with 0x02 (opaque, length 0).
    px = rowOf(4, 255);
    auto mixed = rowOf(2, 0);
    px.insert(px.end(), mixed.begin(), mixed.end());
    auto rest = rowOf(2, 255);
    px.insert(px.end(), rest.begin(), rest.end());
    block = encodeBlock(px, 4, 2, 2);
    // This row has opaque pixels further on, so it gets a real offset and its first command can be
    // read through it.
    EXPECT_EQ(block[rowOffset(block, 1)], 0x02);
}

TEST(CImageLayerEncode, RandomLayersDecodeToTheirPixels) {
    // The fixed seed makes each run test the same 40 layers, so a reported round and pixel can be
    // reproduced.
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(rng() % 70);
        const int h = 1 + static_cast<int>(rng() % 9);
        const int d = (int[]){1, 2, 4}[rng() % 3];
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            // Long runs of the same alpha class as well as noise.
            px[i] = static_cast<uint8_t>((i % 4 == 3 && rng() % 3) ? (rng() % 2 ? 0 : 255) : rng());
        }
        const auto block = encodeBlock(px, w, h, d);
        // The check used when reading must accept whatever the encoder writes, or stored layers
        // could not be loaded again.
        ASSERT_TRUE(CImageLayer::validateBlock(block.data(), static_cast<int32_t>(block.size()),
                                               d, w, h));
        const auto got = decodeBlock(block.data(), d, w, h);
        for (int i = 0; i < w * h; ++i) {
            const uint8_t* s = &px[static_cast<size_t>(i) * 4];
            DecodedPixel want;
            want.kind = s[3] < 4 ? 0 : s[3] > 248 ? 2 : 1;
            // A blended pixel stores d bytes, an opaque one d - 1 because its alpha is implied,
            // and a transparent one none. With d = 1 that leaves the alpha alone for a blended
            // pixel and nothing for an opaque one.
            const int per = want.kind == 1 ? d : want.kind == 2 ? d - 1 : 0;
            const uint8_t full[4] = {s[0], s[1], s[2], s[3]};
            for (int k = 0; k < per; ++k) want.b[k] = full[k];
            // The last stored byte is the alpha whatever d is; with d = 2 it replaces the second
            // colour byte copied just above.
            if (want.kind == 1) want.b[d - 1] = s[3];
            ASSERT_EQ(got[static_cast<size_t>(i)], want) << "round " << round << " pixel " << i;
        }
    }
}

// A stored layer with the three usual scales; variant i has data width 2 + i.
std::vector<uint8_t> storedLayer() {
    CImageLayer layer;
    const double scales[] = {0.8, 1.0, 1.25};
    for (int i = 0; i < 3; ++i) {
        const auto px = rowOf(2 + i, 255);
        // The 3 and 4 are added to the data size, so the layer reads back 3 wider than its data
        // and 1 + 4 = 5 high. The advance of 7.4 reads back as the whole number 7.
        layer.encode(scales[i], 5, px.data(), 2 + i, 1, 32, -1, -2, 3, 4, 7.4, 2, true);
    }
    VectorWriter out;
    EXPECT_EQ(layer.write(out), nullptr);
    return out.bytes;
}

TEST(CImageLayerRead, NearestVariant) {
    const auto body = storedLayer();
    // Halfway scales take the smaller variant: 0.9 gives the one for 0.8, with data width 2.
    // Requests of 0 and -2 are replaced by 1.0 and so give width 3.
    const std::pair<double, int> cases[] = {{0.9, 2}, {1.125, 3}, {0.85, 2}, {1.5, 4},
                                            {1.0, 3}, {0.0, 3},   {-2.0, 3}};
    for (auto [scale, dataWidth] : cases) {
        // Reading picks the variant, so the scale has to be set before layer.read.
        ScopedResourceScale s(scale);
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        CImageLayer layer;
        ASSERT_EQ(layer.read(reader), nullptr);
        EXPECT_EQ(layer.dataWidth, dataWidth) << scale;
        EXPECT_EQ(layer.width, dataWidth + 3);
        EXPECT_EQ(layer.height, 5);
        EXPECT_EQ(layer.advance, 7.0);
        EXPECT_EQ(layer.offsetX, -1);
        EXPECT_EQ(layer.colorIndex, 5);
        // Memory-backed: the block stays in place.
        EXPECT_GE(layer.block(), body.data());
        // The block lies inside the body's bytes, which must therefore live as long as the layer
        // is used.
        EXPECT_LT(layer.block(), body.data() + body.size());
        // A layer that was read writes no variants.
        VectorWriter out;
        ASSERT_EQ(layer.write(out), nullptr);
        // What remains is the colour index 5, the 2 bytes per pixel and a variant count of 0.
        EXPECT_EQ(out.bytes, (Body().i32(5).i32(2).u32(0).bytes));
    }
}

TEST(CImageLayerRead, FillRampPosition) {
    // First row starts with a two-byte opaque command of ramp position 210.
    std::vector<uint8_t> px;
    for (int i = 0; i < 40; ++i) px.insert(px.end(), {210, 0, 0, 255});
    CImageLayer layer;
    // A run of 40 is past the one-byte limit of 31 and is written as 0x46, 0x01, with the payload
    // 210 after it. The scan must step over the second command byte, or it would return 1.
    layer.encode(1.0, 0, px.data(), 40, 1, 32, 0, 0, 0, 0, 0, 2, true);
    VectorWriter out;
    ASSERT_EQ(layer.write(out), nullptr);
    CMemoryReader reader(out.bytes.data(), static_cast<int32_t>(out.bytes.size()));
    CImageLayer read;
    ASSERT_EQ(read.read(reader), nullptr);
    EXPECT_EQ(read.fillRampPosition, 210);

    const uint8_t noRows[] = {0, 0};
    // A block without rows yields 255, while a row whose commands end before an opaque one yields
    // 128, as checked below. The two fallbacks differ, so a caller's result depends on which case
    // applies.
    EXPECT_EQ(CImageLayer::scanFillRampPosition(noRows, 2), 255);
    // The scan stops at the block's end: a transparent first command and nothing after it.
    const uint8_t shortRow[] = {1, 0, 6, 0, 0, 0, 0x08};
    EXPECT_EQ(CImageLayer::scanFillRampPosition(shortRow, sizeof shortRow), 128);
}

TEST(CImageLayerRead, DamagedBlocksAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int w, h;
    };
    // Each block breaks one rule for a 2 x 1 layer with one byte per pixel. The intact command is
    // 0x12, two opaque pixels; 0x1A says three and 0x0A one. 0x11 is a blended run of two that
    // needs two payload bytes but has one, and 0x06 announces a second command byte that is not
    // there.
    const Case cases[] = {
        {"row count differs", {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x12}, 2, 1},
        {"offset past end", {1, 0, 99, 0, 0, 0, 0x12}, 2, 1},
        {"run too long", {1, 0, 6, 0, 0, 0, 0x1A}, 2, 1},
        {"run too short", {1, 0, 6, 0, 0, 0, 0x0A}, 2, 1},
        {"payload past end", {1, 0, 6, 0, 0, 0, 0x11, 1}, 2, 1},
        {"class 3", {1, 0, 6, 0, 0, 0, 0x13}, 2, 1},
        {"cut two-byte command", {1, 0, 6, 0, 0, 0, 0x06}, 2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CImageLayer::validateBlock(c.block.data(),
                                                static_cast<int32_t>(c.block.size()), 1, c.w,
                                                c.h))
            << c.what;
        // The geometry is valid and agrees with the case's size, so the error can come from the
        // pixel block alone.
        const auto body = Body()
                              .i32(0)
                              .i32(1)
                              .u32(1)
                              .f64(1.0)
                              .i32(c.w)
                              .i32(c.h)
                              .f64(0)
                              .i32(0)
                              .i32(0)
                              .i32(c.w)
                              .i32(c.h)
                              .u32(static_cast<uint32_t>(c.block.size()))
                              .raw(c.block)
                              .bytes;
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        CImageLayer layer;
        EXPECT_NE(firstEntry(layer.read(reader)).find("Damaged pixel block"), std::string::npos)
            << c.what;
        // A refused layer must not leave a block behind that a later draw would decode.
        EXPECT_EQ(layer.block(), nullptr) << c.what;
    }
    // The control case: the same header with a correct command passes, so the refusals above come
    // from the changed bytes.
    const uint8_t good[] = {1, 0, 6, 0, 0, 0, 0x12};
    EXPECT_TRUE(CImageLayer::validateBlock(good, sizeof good, 1, 2, 1));
}

// A stored layer of one variant with the given geometry and a valid 2 x 1 block (a blended run
// of two mask pixels), for the geometry checks.
std::vector<uint8_t> layerWithGeometry(const CLayerGeometry& g) {
    // 0x11 is two pixels of class 1; at one byte per pixel, 200 and 100 are their alphas. The
    // block stays 2 x 1 whatever geometry is passed, so callers that expect a successful read must
    // keep the data size at that.
    const std::vector<uint8_t> block = {1, 0, 6, 0, 0, 0, 0x11, 200, 100};
    return Body()
        .i32(0)
        .i32(1)
        .u32(1)
        .f64(1.0)
        .i32(g.width)
        .i32(g.height)
        .f64(g.advance)
        .i32(g.offsetX)
        .i32(g.offsetY)
        .i32(g.dataWidth)
        .i32(g.dataHeight)
        .u32(static_cast<uint32_t>(block.size()))
        .raw(block)
        .bytes;
}

// Positions, sizes and advances past what drawing can add up in 32 bits are refused when read;
// the largest accepted ones draw (clipped away here) without overflow.
TEST(CImageLayerRead, GeometryBeyondTheDrawableRangeIsRefused) {
    constexpr int32_t kMax = CImageLayer::kMaxExtent;
    // Starts from a geometry that fits and applies the case's change, so a refusal can be traced
    // to the changed field.
    const auto with = [](auto change) {
        CLayerGeometry g{2, 1, 0.0, 0, 0, 2, 1};
        change(g);
        return g;
    };
    struct Case {
        const char* what;
        CLayerGeometry g;
    };
    const Case refused[] = {
        {"offsetX near 2^31", with([](CLayerGeometry& g) { g.offsetX = 0x7FFFFFF0; })},
        {"offsetX past the limit", with([](CLayerGeometry& g) { g.offsetX = kMax + 1; })},
        {"offsetY at INT32_MIN", with([](CLayerGeometry& g) { g.offsetY = INT32_MIN; })},
        {"offsetY below the limit", with([](CLayerGeometry& g) { g.offsetY = -kMax - 1; })},
        {"width near 2^31", with([](CLayerGeometry& g) { g.width = 0x7FFFFFFF; })},
        {"height below the limit", with([](CLayerGeometry& g) { g.height = -kMax - 1; })},
        {"advance not finite", with([](CLayerGeometry& g) { g.advance = std::nan(""); })},
        {"advance infinite", with([](CLayerGeometry& g) { g.advance = -INFINITY; })},
        {"advance past the limit", with([](CLayerGeometry& g) { g.advance = 3e9; })},
    };
    for (const Case& c : refused) {
        const auto body = layerWithGeometry(c.g);
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        CImageLayer layer;
        // The block itself is valid, and the message must name the geometry, which shows that the
        // range check made the refusal.
        EXPECT_NE(firstEntry(layer.read(reader)).find("Invalid layer geometry"), std::string::npos) << c.what;
        EXPECT_EQ(layer.block(), nullptr) << c.what;
    }
    // A block wider than the limit, every row empty, is refused by its geometry too.
    EXPECT_FALSE(CImageLayer::geometryFits(with([](CLayerGeometry& g) { g.dataWidth = kMax + 1; })));

    // The limits are inclusive on both sides, as kMax + 1 and -kMax - 1 are refused above. A
    // negative width is accepted too, down to -kMax.
    const Case accepted[] = {
        {"offsets at the limit", with([](CLayerGeometry& g) { g.offsetX = kMax, g.offsetY = -kMax; })},
        {"sizes at the limit", with([](CLayerGeometry& g) { g.width = -kMax, g.height = kMax; })},
        {"advance at the limit", with([](CLayerGeometry& g) { g.advance = -kMax; })},
    };
    CLinearBitmap bitmap;
    ASSERT_EQ(bitmap.resize(8, 8), nullptr);
    const CColor color = testColor();
    for (const Case& c : accepted) {
        const auto body = layerWithGeometry(c.g);
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        CImageLayer layer;
        ASSERT_EQ(layer.read(reader), nullptr) << c.what;
        // The same value serves as both coordinates. Around plus and minus 2^30 it meets offsets
        // of either sign at the limit, which brings the sums close to the ends of the 32-bit
        // range.
        for (int32_t x : {0, INT32_MAX / 2, INT32_MIN / 2}) {
            bitmap.drawImage(layer, x, x, CBitmapRect{0, 0, 8, 8}, &color, 1.0, false);
        }
    }
}

}  // namespace
}  // namespace cimagelayertest
}  // namespace qel::test

namespace qel::test {
namespace cimagelayertest {
namespace {

TEST(CResourceScale, OnlySaneScalesReachTheVariantChoice) {
    const double scales[] = {0.8, 1.0, 1.25};
    const std::pair<double, int> nearest[] = {{0.9, 0}, {1.125, 1}, {0.85, 0}, {1.5, 2}};
    // The result is an index into the ascending scales. The halfway values 0.9 and 1.125 go to the
    // lower index, and 1.5, past the end, takes the last.
    for (auto [scale, index] : nearest) EXPECT_EQ(nearestVariant(scales, 3, scale), index) << scale;
    // An empty list gives -1, so the result must be checked before it is used as an index.
    EXPECT_EQ(nearestVariant(scales, 0, 1.0), -1);
    // Zero, negative, NaN and infinite requests fall back to 1.0, whereas finite positive ones
    // outside the range are clamped to its nearer end: 1e9 becomes the maximum and not 1.0. A
    // value within the range, such as 1.25, is used as it is.
    const std::pair<double, double> sane[] = {
        {0.0, 1.0}, {-1.25, 1.0}, {std::nan(""), 1.0}, {HUGE_VAL, 1.0}, {1e9, kMaxResourceScale},
        {1e-9, kMinResourceScale}, {1.25, 1.25}};
    for (auto [requested, used] : sane) {
        ScopedResourceScale s(requested);
        EXPECT_EQ(resourceScale(), used) << requested;
    }
}

}  // namespace
}  // namespace cimagelayertest
}  // namespace qel::test
