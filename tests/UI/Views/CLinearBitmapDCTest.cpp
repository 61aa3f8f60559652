// Back-buffer tiles: surface life cycle, failures and the copy to a window buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CLinearBitmapDC.h"

namespace qel {
namespace clinearbitmapdctest {
namespace {

// Takes over the error: it copies the first entry's text and then destroys the error, so the
// caller must not use the pointer again. Null gives an empty string, so an unexpected success
// shows up as a text mismatch.
std::string takeFirst(CError* err) {
    std::string out;
    if (err == nullptr) return out;
    for (int32_t i = 0; i < err->entry(0).length(); ++i) out += static_cast<char>(err->entry(0).charAt(i));
    CError::destroy(err);
    return out;
}

TEST(CLinearBitmapDC, ResizeKeepsReleasesAndFails) {
    CLinearBitmapDC tile;
    ASSERT_EQ(tile.resize(128, 128), nullptr);
    EXPECT_EQ(tile.stride, 512);
    tile.pixel(3, 0)[0] = 9;
    uint8_t* before = tile.pixels;
    ASSERT_EQ(tile.resize(128, 128), nullptr);
    EXPECT_EQ(tile.pixels, before);
    EXPECT_EQ(tile.pixel(3, 0)[0], 9);

    ASSERT_EQ(tile.resize(0, 0), nullptr);
    EXPECT_FALSE(tile.hasSurface());
    CLinearBitmap window;
    ASSERT_EQ(window.resize(4, 4), nullptr);
    // 64 bytes are 4 x 4 pixels of 4 bytes; the 7s would change if a tile without a surface wrote
    // anything.
    std::memset(window.pixels, 7, 64);
    tile.blitTo(window, 0, 0);
    EXPECT_EQ(window.pixels[0], 7);

    // Gives the tile a surface first, so the checks below show that a failed resize drops the old
    // one too.
    ASSERT_EQ(tile.resize(8, 8), nullptr);
    EXPECT_EQ(takeFirst(tile.resize(CLinearBitmapDC::kMaxSide + 1, 5)),
              "Surface allocation error 22 (width=16385, height=5).");
    EXPECT_FALSE(tile.hasSurface());
    EXPECT_EQ(tile.width, 0);
}

TEST(CLinearBitmapDC, CopyFromFailingResizeCopiesNothing) {
    CLinearBitmap huge;
    // The plain bitmap accepts a side that the tile refuses, which makes the resize inside
    // copyFrom fail.
    ASSERT_EQ(huge.resize(CLinearBitmapDC::kMaxSide + 1, 1), nullptr);
    CLinearBitmapDC tile;
    ASSERT_EQ(tile.resize(4, 4), nullptr);
    tile.copyFrom(huge);
    EXPECT_FALSE(tile.hasSurface());
}

TEST(CLinearBitmapDC, BlitIsTopDownAndClipped) {
    CLinearBitmapDC tile;
    ASSERT_EQ(tile.resize(2, 2), nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) tile.pixel(x, y)[2] = static_cast<uint8_t>(10 * y + x + 1);
    CLinearBitmap window;
    ASSERT_EQ(window.resize(3, 3), nullptr);
    std::memset(window.pixels, 0, 36);
    // Tile column 1 falls right of the window and tile row 0 above it, leaving one visible pixel:
    // 10 * 1 + 0 + 1 = 11.
    tile.blitTo(window, 2, -1);
    EXPECT_EQ(window.pixel(2, 0)[2], 11);  // tile row 1 lands on window row 0
    EXPECT_EQ(window.pixel(1, 0)[2], 0);
    tile.blitTo(window, 0, 1);
    EXPECT_EQ(window.pixel(0, 1)[2], 1);
    EXPECT_EQ(window.pixel(1, 2)[2], 12);
}

}  // namespace
}  // namespace clinearbitmapdctest
}  // namespace qel
