// Test support: golden PNG images in tests/, compared per channel with a tolerance. On a
// mismatch the rendering is written beside the golden image as <name>.actual.png;
// QEL_UPDATE_GOLDEN=1 rewrites the golden image instead.
#pragma once

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <png.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sources/Graphics/CLinearBitmap.h"
#include "tests/Support/TestPaths.h"
#if defined(_WIN32)
#include "tools/vsthost/PngFile.h"
#endif

namespace qel::test {

#if defined(_WIN32)
// On Windows, where libpng is not built, through the command-line host's PNG files (stb).
inline bool writePng(const std::string& path, const CLinearBitmap& bmp) {
    vsthost::RgbImage image;
    image.width = bmp.width;
    image.height = bmp.height;
    image.rgb.reserve(static_cast<size_t>(bmp.width) * static_cast<size_t>(bmp.height) * 3);
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            const uint8_t* p = bmp.pixel(x, y);  // blue, green, red
            image.rgb.insert(image.rgb.end(), {p[2], p[1], p[0]});
        }
    std::string error;
    return vsthost::writePng(path, image, error);
}

inline bool readPng(const std::string& path, std::vector<uint8_t>& pixels, int& w, int& h) {
    vsthost::RgbImage image;
    std::string error;
    if (!vsthost::readPng(path, image, error)) return false;
    w = image.width;
    h = image.height;
    pixels.resize(image.rgb.size() / 3 * 4);
    for (size_t i = 0, n = image.rgb.size() / 3; i < n; ++i) {
        pixels[4 * i] = image.rgb[3 * i + 2];
        pixels[4 * i + 1] = image.rgb[3 * i + 1];
        pixels[4 * i + 2] = image.rgb[3 * i];
        pixels[4 * i + 3] = 255;
    }
    return true;
}
#else
inline bool writePng(const std::string& path, const CLinearBitmap& bmp) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bmp.width);
    image.height = static_cast<png_uint_32>(bmp.height);
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(bmp.pixels, bmp.pixels + static_cast<size_t>(bmp.stride) * bmp.height);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // the fourth byte is not alpha
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), bmp.stride, nullptr) != 0;
}

inline bool readPng(const std::string& path, std::vector<uint8_t>& pixels, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

#endif

// Whether the golden images are being rewritten (QEL_UPDATE_GOLDEN=1) rather than compared.
inline bool updatingGolden() {
    const char* update = std::getenv("QEL_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

// tests/Skin/golden/<name><suffix> in the source folder.
inline std::string goldenPath(const std::string& name, const char* suffix) {
    return std::string(sourceDir()) + "/tests/Skin/golden/" + name + suffix;
}

// The pixels of the bitmap unlike tests/Skin/golden/<name>.png beyond tolerance in blue, green
// or red, with the largest channel difference in `worst`; -1 when the golden image is missing
// or of another size.
inline int goldenDifferences(const CLinearBitmap& bmp, const std::string& name, int tolerance, int& worst) {
    std::vector<uint8_t> expected;
    int w = 0, h = 0;
    worst = 0;
    if (!readPng(goldenPath(name, ".png"), expected, w, h)) return -1;
    if (w != bmp.width || h != bmp.height) return -1;
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(bmp.pixel(x, y)[c] - expected[(static_cast<size_t>(y) * w + x) * 4 + c]);
                worst = std::max(worst, d);
                differing += d > tolerance ? 1 : 0;
            }
    return differing;
}

// Compares the bitmap with tests/Skin/golden/<name>.png (blue, green and red within tolerance).
inline void expectGolden(const CLinearBitmap& bmp, const std::string& name, int tolerance) {
    const std::string golden = goldenPath(name, ".png");
    const std::string actual = goldenPath(name, ".actual.png");
    if (updatingGolden()) {
        ASSERT_TRUE(writePng(golden, bmp));
        GTEST_SKIP() << "golden image rewritten: " << golden;
    }
    std::vector<uint8_t> expected;
    int w = 0, h = 0;
    ASSERT_TRUE(readPng(golden, expected, w, h)) << "cannot read " << golden;
    ASSERT_EQ(w, bmp.width);
    ASSERT_EQ(h, bmp.height);
    int worst = 0;
    const int differing = goldenDifferences(bmp, name, tolerance, worst);
    if (differing > 0) writePng(actual, bmp);
    EXPECT_EQ(differing, 0) << "largest channel difference " << worst << "; rendering written to " << actual;
}

// Fills `out` (already sized) from the BGRX pixels of a width x height picture, row by row,
// starting at (left, top); what lies outside the picture reads black.
inline void copyBgrx(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int32_t left, int32_t top,
                     CLinearBitmap& out) {
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t sx = left + x;
            const int32_t sy = top + y;
            const uint32_t p = sx >= 0 && sy >= 0 && sx < width && sy < height
                                   ? pixels[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)]
                                   : 0u;
            uint8_t* q = out.pixel(x, y);
            q[0] = static_cast<uint8_t>(p & 0xFF);
            q[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
            q[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
            q[3] = 0;
        }
}

}  // namespace qel::test
