// CGradientImage: generating the gradient overlay's layer; the global light's position.
#include "Sources/UI/Controls/CGradientImage.h"

#include <cmath>

namespace qel {

namespace {
double roundHalfAway(double v) { return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }
}  // namespace

// The raw pointer is taken before the image moves into the set. It stays valid because the move
// transfers ownership and leaves the layer where it is on the heap.
CGradientImage::CGradientImage() {
    auto image = std::make_unique<CImage>();
    image->layers.push_back(std::make_unique<CImageLayer>());
    layer_ = image->layers[0].get();
    set_.images.resize(1);
    set_.images[0] = std::move(image);
}

std::vector<uint8_t> CGradientImage::rowAlphas(int32_t rows) {
    std::vector<uint8_t> alphas(static_cast<size_t>(rows > 0 ? rows : 0));
    const uint32_t half = static_cast<uint32_t>(rows + 1) / 2;
    // Rounding the step down keeps half x step within 32 bits, so the accumulator does not wrap at
    // the peak. Four rows give half 2 and the alphas 0, 127, 255, 127.
    const uint32_t step = half ? 0xFFFFFFFFu / half : 0;
    uint32_t accumulator = 0;
    for (int32_t i = 0; i < rows; ++i) {
        alphas[static_cast<size_t>(i)] = static_cast<uint8_t>(accumulator >> 24);
        if (static_cast<uint32_t>(i) + 1 <= half) {
            accumulator += step;
        } else {
            accumulator -= step;
        }
    }
    return alphas;
}

bool CGradientImage::update(double areaHeight) {
    const double t = std::isfinite(areaHeight) && areaHeight > 0 ? roundHalfAway(areaHeight) : 0.0;
    // Clamped while still a double, so that a huge height cannot overflow the conversion.
    const int32_t n = static_cast<int32_t>(std::fmin(t, kMaxRows));
    // The comparison is with the last generated height, so slow growth adds up: from 100 rows, 101
    // is kept and 102 regenerates.
    if (std::abs(n - generatedHeight_) <= 1) return false;
    const std::vector<uint8_t> alphas = rowAlphas(n);
    // All bytes start at 255; the loop then replaces each pixel's fourth byte, the alpha.
    std::vector<uint8_t> pixels(static_cast<size_t>(n) * kWidth * 4, 255);
    for (int32_t row = 0; row < n; ++row)
        for (int32_t x = 0; x < kWidth; ++x)
            pixels[(static_cast<size_t>(row) * kWidth + x) * 4 + 3] = alphas[static_cast<size_t>(row)];
    layer_->encode(1.0, 0, pixels.data(), kWidth, n, 32, 0, 0, 0, 0, 0.0, 2, false);
    generatedHeight_ = n;
    return true;
}

void globalLightPosition(int32_t& x, int32_t& y, double ax, double ay, double windowWidth,
                         double windowHeight, double imageWidth, double imageHeight, double posX,
                         double posY) {
    // With x and ax 100, a window 800 wide, posX 0.5 and an image 200 wide: 100 - 100 + round(400
    // - 100 + 25) = 325, which puts the light's centre at 425.
    x = static_cast<int32_t>(x - roundHalfAway(ax) +
                             roundHalfAway(windowWidth * posX - imageWidth * 0.5 + ax * 0.25));
    y = static_cast<int32_t>(y - roundHalfAway(ay) +
                             roundHalfAway(windowHeight * posY - imageHeight * 0.5 + ay * 0.25));
}

}  // namespace qel
