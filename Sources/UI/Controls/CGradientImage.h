// CGradientImage: the run-time image of the gradient overlay, a private one-image set.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Graphics/CImageSet.h"

namespace qel {

// A 32-pixel-wide layer (2 bytes per pixel, ramp position 255, colour index 0) whose alpha
// rises from 0 at the top row to 255 in the middle row and falls again to the bottom row:
//   n = min(round(area height), kMaxRows); half = ceil(n / 2); step = floor((2^32 - 1) / half)
//   row k: alpha = floor(k x step / 2^24) for k <= half, floor((2 half - k) x step / 2^24) after
// computed with one 32-bit accumulator. The image set (drawn with its image 0 and the empty
// range) lives as long as the object.
//
// Threads: GUI thread only.
class CGradientImage {
public:
    static constexpr int32_t kWidth = 32;
    static constexpr int32_t kMaxRows = 512;

    CGradientImage();

    // Regenerates the layer for an area of that height unless the clamped row count moved by
    // one row or less since the last generation (0 at start). A height that is not a positive
    // number counts as 0 rows (an empty layer draws nothing). True when it regenerated.
    bool update(double areaHeight);

    // The alpha of every row for n rows (0 <= n <= kMaxRows).
    static std::vector<uint8_t> rowAlphas(int32_t rows);

    CImageSet& imageSet() { return set_; }
    const CImageLayer& layer() const { return *layer_; }
    int32_t generatedHeight() const { return generatedHeight_; }

private:
    CImageSet set_;
    CImageLayer* layer_ = nullptr;  // owned through set_
    int32_t generatedHeight_ = 0;
};

// Image position of the global-light overlay: the picture's aligned position (x, y) moved so
// that the light's centre sits at (window size x pos) shifted by a quarter of the view's own
// window position (ax, ay); (w, h) is the light image's size. Rounding half away from zero:
//   x' = x - round(ax) + round(W x posX - w x 0.5 + ax x 0.25), likewise y'.
void globalLightPosition(int32_t& x, int32_t& y, double ax, double ay, double windowWidth,
                         double windowHeight, double imageWidth, double imageHeight, double posX,
                         double posY);

}  // namespace qel
