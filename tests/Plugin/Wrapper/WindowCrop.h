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
#include "tests/Skin/GoldenImage.h"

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
    copyBgrx(all, width, height, static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), out);
}

}  // namespace qel::test
