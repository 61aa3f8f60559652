// CLinearBitmap: rectangle fill, inversion, copies, cross-fades and run-length image drawing.
#include "Sources/Other/CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/Other/CColor.h"
#include "Sources/Other/CImageLayer.h"
#include "Sources/Other/CLinearBitmapRecord.h"

namespace qel {

namespace {

// Works on 32-bit pixels held in one heap block, stored blue, green, red and a fourth byte. The
// primitives turn opacities into integer weights and write straight into the rows. Rectangles
// given to the fill, inversion, copy and blend routines are not clipped, so callers must keep them
// inside the bitmap; only image drawing clips. Both copies first bring the bitmap to the source's
// size, and after a failed allocation the bitmap is empty and drawing does nothing.
int64_t roundHalfAway(double v) {
    return static_cast<int64_t>(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

// new = old + floor((src - old) x w / 2^s); the arithmetic shift floors negative products.
inline uint8_t blend(int32_t old, int32_t src, int64_t w, int32_t s) {
    // At s = 8 a weight of 255 stays just below full: 0 towards 255 gives 65025 >> 8 = 254, while
    // 255 towards 0 floors to -255 and reaches 0.
    return static_cast<uint8_t>(old + static_cast<int32_t>(((src - old) * w) >> s));
}

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CLinearBitmap::CLinearBitmap() = default;

CLinearBitmap::~CLinearBitmap() { std::free(pixels); }

// An unchanged size keeps the pixels. Any other size discards them, and the new block is
// uninitialised, so callers must fill it before reading.
CError* CLinearBitmap::resize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height) return nullptr;
    std::free(pixels);
    pixels = nullptr;
    // Clearing the sizes along with the pointer keeps them in agreement on both early returns
    // below.
    width = height = stride = 0;
    if (newWidth <= 0 || newHeight <= 0) return nullptr;
    pixels = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(newWidth) * 4 * static_cast<size_t>(newHeight)));
    if (pixels == nullptr) return nullptr;  // stays empty: every primitive then draws nothing
    width = newWidth;
    height = newHeight;
    stride = newWidth * 4;
    return nullptr;
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source) {
    if (source.width != width || source.height != height) {
        if (CError* err = resize(source.width, source.height)) {
            CError::destroy(err);
            return;
        }
    }
    // A failed allocation in resize() returns no error, so success has to be checked here through
    // the pointer and the sizes.
    if (pixels == nullptr || source.pixels == nullptr || width != source.width ||
        height != source.height)
        return;
    // Equal strides allow one block copy; otherwise each row is copied by its visible bytes alone.
    if (stride == source.stride) {
        std::memcpy(pixels, source.pixels, static_cast<size_t>(stride) * height);
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(pixel(0, y), source.pixel(0, y), static_cast<size_t>(width) * 4);
    }
}

// When the sizes differ, the resize drops the old content and only rect is defined afterwards.
void CLinearBitmap::copyRect(const CLinearBitmap& source, const CBitmapRect& rect) {
    if (source.width != width || source.height != height) {
        if (CError* err = resize(source.width, source.height)) {
            CError::destroy(err);
            return;
        }
    }
    // A negative width would become a huge byte count in the size_t cast below, hence the test on
    // rect.width.
    if (pixels == nullptr || source.pixels == nullptr || width != source.width ||
        height != source.height || rect.width <= 0)
        return;
    for (int32_t row = 0; row < rect.height; ++row) {
        std::memcpy(pixel(rect.x, rect.y + row), source.pixel(rect.x, rect.y + row),
                    static_cast<size_t>(rect.width) * 4);
    }
}

void CLinearBitmap::fillRect(const CBitmapRect& rect, const CColor* color, int32_t p,
                             double opacity) {
    if (color == nullptr || color->ramp() == nullptr || pixels == nullptr) return;
    // Opacity becomes 0..255: 0.5 x 1.0 gives 127.5, rounded to 128. Products that round to 0 draw
    // nothing.
    const int64_t alpha = roundHalfAway(255.0 * opacity * color->opacity);
    if (alpha <= 0) return;
    const int32_t a = static_cast<int32_t>(std::min<int64_t>(alpha, 255));
    const int32_t r = color->red(p);
    const int32_t g = color->green(p);
    const int32_t b = color->blue(p);
    for (int32_t row = 0; row < rect.height; ++row) {
        uint8_t* d = pixel(rect.x, rect.y + row);
        for (int32_t i = 0; i < rect.width; ++i, d += 4) {
            if (a == 255) {
                d[0] = static_cast<uint8_t>(b);
                d[1] = static_cast<uint8_t>(g);
                d[2] = static_cast<uint8_t>(r);
            } else {
                // The weights add up to 256, so the shift replaces a division: a = 128, colour 200
                // over 100 gives (25600 + 12800) >> 8 = 150. The fourth byte is left alone.
                d[0] = static_cast<uint8_t>((a * b + (256 - a) * d[0]) >> 8);
                d[1] = static_cast<uint8_t>((a * g + (256 - a) * d[1]) >> 8);
                d[2] = static_cast<uint8_t>((a * r + (256 - a) * d[2]) >> 8);
            }
        }
    }
}

// Applying the same masks to the same rectangle twice restores the pixels.
void CLinearBitmap::xorRect(const CBitmapRect& rect, uint8_t fourth, uint8_t red, uint8_t green,
                            uint8_t blue) {
    if (pixels == nullptr) return;
    for (int32_t row = 0; row < rect.height; ++row) {
        uint8_t* d = pixel(rect.x, rect.y + row);
        for (int32_t i = 0; i < rect.width; ++i, d += 4) {
            d[0] ^= blue;
            d[1] ^= green;
            d[2] ^= red;
            d[3] ^= fourth;
        }
    }
}

void CLinearBitmap::blendRect(const CLinearBitmap& source, double weight,
                              const CBitmapRect& rect) {
    if (source.width != width || source.height != height || pixels == nullptr) return;
    // The weight is 16.16 fixed point, so 1.0 becomes 65536 and reproduces the source exactly. It
    // must lie in 0..1, or the result below can wrap when cut to a byte.
    const int64_t w = roundHalfAway(weight * 65536.0);
    for (int32_t row = 0; row < rect.height; ++row) {
        uint8_t* d = pixel(rect.x, rect.y + row);
        const uint8_t* s = source.pixel(rect.x, rect.y + row);
        const int32_t bytes = rect.width * 4;
        for (int32_t i = 0; i < bytes; ++i) {
            const int64_t old = d[i];
            // Adding 32768 rounds to nearest. All four bytes are mixed, the fourth included: 100
            // towards 200 at 0.25 gives 125.
            d[i] = static_cast<uint8_t>((old * 65536 + w * (s[i] - old) + 32768) >> 16);
        }
    }
}

void CLinearBitmap::drawImage(const CImageLayer& layer, int32_t x, int32_t y,
                              const CBitmapRect& clip, const CColor* color, double opacity,
                              bool ignoreOpacity) {
    const uint8_t* block = layer.block();
    if (clip.width == 0 || clip.height == 0 || block == nullptr || pixels == nullptr) return;
    const int32_t d = layer.bytesPerPixel;
    const uint8_t* ramp = color != nullptr ? color->ramp() : nullptr;
    // Only 4-byte layers carry their own colours; the others take them from the ramp.
    if (d != 4 && ramp == nullptr) return;
    const int32_t left = x + layer.offsetX;
    const int32_t top = y + layer.offsetY;
    const int32_t w = layer.dataWidth;
    const int32_t h = layer.dataHeight;
    int32_t skipStart = 0;
    if (left < clip.x) {
        skipStart = clip.x - left;
        if (skipStart >= w) return;
    }
    // One past the last visible layer column. With left = 4, w = 40 and a clip from 10 to 30,
    // skipStart is 6 and visible is 26, so columns 6..25 land on pixels 10..29.
    const int32_t visible = w - std::max(0, left + w - (clip.x + clip.width));
    if (visible < 1) return;
    int32_t firstRow = 0;
    if (top < clip.y) {
        firstRow = clip.y - top;
        if (firstRow >= h) return;
    }
    const int32_t rows = h - std::max(0, top + h - (clip.y + clip.height));
    if (rows < 1 || firstRow >= rows) return;

    // Overall opacity in 1/32768 steps; 0.5 gives 16384. While global is true it scales each
    // pixel.
    int64_t c = static_cast<int64_t>(std::floor(32768.0 * (color ? color->opacity : 1.0) * opacity));
    bool global = true;
    if (c > 32768 || ignoreOpacity) {
        c = 32768;
        global = false;
    } else if (c >= 32640) {
        // From 32640, about 99.6 %, the image counts as opaque and the cheaper paths below are
        // used.
        global = false;
    }
    if (global && c <= 0) return;  // fully transparent: nothing changes

    // Source colour of ramp position p (1-byte layers use position 255).
    auto shade = [&](int32_t p, int32_t& r, int32_t& g, int32_t& b) {
        // The ramp is three planes of 256 bytes: red, green, blue.
        r = ramp[p];
        g = ramp[256 + p];
        b = ramp[512 + p];
    };
    int32_t topR = 0, topG = 0, topB = 0;
    if (ramp != nullptr) shade(255, topR, topG, topB);

    for (int32_t r = firstRow; r < rows; ++r) {
        // Two bytes precede the table of little-endian row offsets, which count from the start of
        // the block. Zero marks a row with nothing to draw.
        const uint32_t offset = readU32(block + 2 + 4 * r);
        if (offset == 0) continue;
        const uint8_t* cmd = block + offset;
        uint8_t* rowStart = pixels + static_cast<ptrdiff_t>(top + r) * stride;
        int32_t column = 0;  // pixels of the row passed so far (skipped ones included)
        // Rows have no end mark here: the commands must cover every column up to visible.
        while (column < visible) {
            uint32_t v = cmd[0];
            // Bit 2 marks a two-byte command. Bits 0-1 are the operation and the rest is the
            // length: 42 is operation 2 with length 5, and bytes 5, 1 form 261, operation 1 with
            // length 32.
            if (v & 4) {
                v |= static_cast<uint32_t>(cmd[1]) << 8;
                cmd += 2;
            } else {
                cmd += 1;
            }
            const int32_t op = static_cast<int32_t>(v & 3);
            const int32_t length = static_cast<int32_t>(v >> 3);
            // Operation 1 stores an alpha byte last in each pixel; operation 2 omits it, and
            // operation 0 skips pixels without data.
            const int32_t bytesPer = op == 1 ? d : op == 2 ? d - 1 : 0;
            const uint8_t* data = cmd;
            // The command pointer passes the whole run before any clipping, so hidden or cut runs
            // cannot put the stream out of step.
            cmd += static_cast<ptrdiff_t>(length) * bytesPer;
            int32_t start = column;
            int32_t end = column + length;
            column = end;
            if (end <= skipStart) continue;
            if (start < skipStart) {
                // A run starting at column 4 with skipStart = 6 drops the data of two pixels.
                data += static_cast<ptrdiff_t>(skipStart - start) * bytesPer;
                start = skipStart;
            }
            if (end > visible) end = visible;
            if (op == 0) continue;
            uint8_t* px = rowStart + static_cast<ptrdiff_t>(left + start) * 4;
            for (int32_t i = start; i < end; ++i, px += 4, data += bytesPer) {
                int32_t sr = topR, sg = topG, sb = topB;
                int32_t a = 255;
                if (d == 2) {
                    shade(data[0], sr, sg, sb);
                } else if (d == 4) {
                    sb = data[0];
                    sg = data[1];
                    sr = data[2];
                }
                if (op == 1) {
                    a = data[d - 1];
                    if (a == 0) continue;
                    if (global) {
                        // Scales of 15 and 8 bits multiply, hence the shift by 23: c = 16384 with
                        // a = 128 is a weight of one quarter.
                        const int64_t wgt = c * a;
                        px[0] = blend(px[0], sb, wgt, 23);
                        px[1] = blend(px[1], sg, wgt, 23);
                        px[2] = blend(px[2], sr, wgt, 23);
                    } else {
                        px[0] = blend(px[0], sb, a, 8);
                        px[1] = blend(px[1], sg, a, 8);
                        px[2] = blend(px[2], sr, a, 8);
                    }
                } else if (global) {
                    px[0] = blend(px[0], sb, c, 15);
                    px[1] = blend(px[1], sg, c, 15);
                    px[2] = blend(px[2], sr, c, 15);
                } else {
                    px[0] = static_cast<uint8_t>(sb);
                    px[1] = static_cast<uint8_t>(sg);
                    px[2] = static_cast<uint8_t>(sr);
                }
            }
        }
    }
}

}  // namespace qel
