// Test support: the pixels of one view of a headless editor window, cut out as a bitmap for
// the golden-image comparison (tests/Skin/GoldenImage.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"

namespace qel::test {

// The view's total rectangle of `window` in `out` (blue, green, red; the fourth byte 0); pixels
// outside the window read as black.
inline void cropView(CLinearBitmap& out, platform::WindowHandle window, CView* view) {
    ASSERT_NE(view, nullptr);
    const CLayoutRect r = view->area->totalRect;
    std::vector<uint32_t> all;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(platform::headless::windowPixels(window, all, width, height));
    ASSERT_EQ(out.resize(static_cast<int32_t>(r.width), static_cast<int32_t>(r.height)), nullptr);
    for (int32_t y = 0; y < out.height; ++y) {
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t sx = static_cast<int32_t>(r.x) + x, sy = static_cast<int32_t>(r.y) + y;
            const uint32_t p = sx < width && sy < height ? all[static_cast<size_t>(sy) * width + sx] : 0u;
            uint8_t* q = out.pixel(x, y);
            q[0] = static_cast<uint8_t>(p & 0xFF);
            q[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
            q[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
            q[3] = 0;
        }
    }
}

}  // namespace qel::test
