// CLinearBitmap: rectangle fill, inversion, copies, cross-fades and run-length image drawing.
#include "Sources/Graphics/CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CImageLayer.h"
#include "Sources/Graphics/CLinearBitmapRecord.h"

namespace qel {

namespace {

// Owns the pixel storage and changes it with integer arithmetic: copies, fills, inversion,
// weighted mixes and run-length image blocks. For an image, drawImage trims the layer to the clip,
// folds both opacities into one fixed-point factor, picks a blended and an opaque run function for
// that factor and pixel size, and then decodes each visible row from its first command. An empty
// bitmap has null pixels, which the drawing methods test before they touch memory.
int64_t roundHalfAway(double v) {
    return static_cast<int64_t>(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

// new = old + floor((src - old) x w / 2^s); the arithmetic shift floors negative products.
inline uint8_t blend(int32_t old, int32_t src, int64_t w, int32_t s) {
    // Callers keep w at or below 2^s, so the result stays between old and src. Flooring is uneven:
    // with w = 1, old 10 and src 9 give 9, but old 9 and src 10 stay at 9.
    return static_cast<uint8_t>(old + static_cast<int32_t>(((src - old) * w) >> s));
}

// One run of drawImage: count pixels from dst on, their stored bytes from data.
struct RunContext {
    const uint8_t* ramp;  // null only for 4-byte layers
    int64_t strength;     // the global opacity C (1/32768 steps)
};
using RunFunction = void (*)(uint8_t* dst, const uint8_t* data, int32_t count, const RunContext& ctx);

// D bytes per stored pixel, Op 1 (blended) or 2 (opaque), Global: the opacity factor applies.
// Source colour: 1-byte layers ramp position 255, 2-byte layers the stored ramp position,
// 4-byte layers the stored blue, green, red.
template <int D, int Op, bool Global>
void drawRun(uint8_t* dst, const uint8_t* data, int32_t count, const RunContext& ctx) {
    // An opaque run stores no alpha, so its step is one byte shorter. For 1-byte layers that makes
    // it 0, and data is not read.
    constexpr int kStep = Op == 1 ? D : D - 1;
    const uint8_t* ramp = ctx.ramp;
    for (int32_t i = 0; i < count; ++i, dst += 4, data += kStep) {
        int32_t sb, sg, sr;
        if constexpr (D == 4) {
            sb = data[0];
            sg = data[1];
            sr = data[2];
        } else {
            // The ramp is read as three planes of 256 bytes, red, green, blue, while the bitmap
            // stores blue first.
            const int32_t p = D == 2 ? data[0] : 255;
            sr = ramp[p];
            sg = ramp[256 + p];
            sb = ramp[512 + p];
        }
        if constexpr (Op == 1) {
            const int32_t a = data[D - 1];
            if (a == 0) continue;
            if constexpr (Global) {
                // Alpha adds 8 fraction bits to the 15 of strength, hence the shift by 23:
                // strength 16384 and alpha 128 give 2097152, a quarter of 2^23.
                const int64_t w = ctx.strength * a;
                dst[0] = blend(dst[0], sb, w, 23);
                dst[1] = blend(dst[1], sg, w, 23);
                dst[2] = blend(dst[2], sr, w, 23);
            } else {
                // Alpha is taken over 256, so 255 does not quite reach the source: 0 moving
                // towards 255 becomes 254.
                dst[0] = static_cast<uint8_t>(dst[0] + (((sb - dst[0]) * a) >> 8));
                dst[1] = static_cast<uint8_t>(dst[1] + (((sg - dst[1]) * a) >> 8));
                dst[2] = static_cast<uint8_t>(dst[2] + (((sr - dst[2]) * a) >> 8));
            }
        } else if constexpr (Global) {
            dst[0] = blend(dst[0], sb, ctx.strength, 15);
            dst[1] = blend(dst[1], sg, ctx.strength, 15);
            dst[2] = blend(dst[2], sr, ctx.strength, 15);
        } else {
            dst[0] = static_cast<uint8_t>(sb);
            dst[1] = static_cast<uint8_t>(sg);
            dst[2] = static_cast<uint8_t>(sr);
        }
    }
}

template <int D>
RunFunction runFunctionFor(int op, bool global) {
    if (op == 1) return global ? &drawRun<D, 1, true> : &drawRun<D, 1, false>;
    return global ? &drawRun<D, 2, true> : &drawRun<D, 2, false>;
}

// Turns the run-time pixel size into a template argument, so that drawRun tests neither format nor
// opacity per pixel. Sizes other than 1 and 2 get the 4-byte functions.
RunFunction runFunction(int d, int op, bool global) {
    if (d == 1) return runFunctionFor<1>(op, global);
    if (d == 2) return runFunctionFor<2>(op, global);
    return runFunctionFor<4>(op, global);
}

// Builds the little-endian value byte by byte, because the row offsets start 2 bytes into the
// block and may be unaligned.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CLinearBitmap::CLinearBitmap() = default;

CLinearBitmap::~CLinearBitmap() { std::free(pixels); }

CError* CLinearBitmap::resize(int32_t newWidth, int32_t newHeight) {
    if (newWidth == width && newHeight == height) return nullptr;
    // The old storage goes first and the geometry is zeroed with it, so each early return below
    // leaves a consistent empty bitmap. The old picture is lost even when the new allocation
    // fails.
    std::free(pixels);
    pixels = nullptr;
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
    // The sizes are compared again because resize reports success even when it ran out of memory
    // and left the bitmap empty.
    if (pixels == nullptr || source.pixels == nullptr || width != source.width ||
        height != source.height)
        return;
    if (stride == source.stride) {
        std::memcpy(pixels, source.pixels, static_cast<size_t>(stride) * height);
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(pixel(0, y), source.pixel(0, y), static_cast<size_t>(width) * 4);
    }
}

// On a size mismatch the storage is replaced first, so afterwards only the pixels inside rect are
// defined.
void CLinearBitmap::copyRect(const CLinearBitmap& source, const CBitmapRect& rect) {
    if (source.width != width || source.height != height) {
        if (CError* err = resize(source.width, source.height)) {
            CError::destroy(err);
            return;
        }
    }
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
    // Opacity 0.5 on a fully opaque colour gives 127.5, rounded to 128, which is exactly half in
    // the 256-based mix below.
    const int64_t alpha = roundHalfAway(255.0 * opacity * color->opacity);
    if (alpha <= 0) return;
    const int32_t a = static_cast<int32_t>(std::min<int64_t>(alpha, 255));
    const int32_t r = color->red(p);
    const int32_t g = color->green(p);
    const int32_t b = color->blue(p);
    for (int32_t row = 0; row < rect.height; ++row) {
        uint8_t* d = pixel(rect.x, rect.y + row);
        for (int32_t i = 0; i < rect.width; ++i, d += 4) {
            // Full alpha is written directly, since a weight of 255/256 would leave a trace of the
            // old pixel.
            if (a == 255) {
                d[0] = static_cast<uint8_t>(b);
                d[1] = static_cast<uint8_t>(g);
                d[2] = static_cast<uint8_t>(r);
            } else {
                d[0] = static_cast<uint8_t>((a * b + (256 - a) * d[0]) >> 8);
                d[1] = static_cast<uint8_t>((a * g + (256 - a) * d[1]) >> 8);
                d[2] = static_cast<uint8_t>((a * r + (256 - a) * d[2]) >> 8);
            }
        }
    }
}

// A second call with the same rectangle and values restores the pixels.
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
    // Weights outside 0..1 are not meaningful; kept inside, the sums fit 32 bits.
    const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(roundHalfAway(weight * 65536.0), 0, 65536));
    for (int32_t row = 0; row < rect.height; ++row) {
        // The __restrict qualifiers promise that the two rows do not overlap, so source must not
        // be this bitmap.
        uint8_t* __restrict d = pixel(rect.x, rect.y + row);
        const uint8_t* __restrict s = source.pixel(rect.x, rect.y + row);
        const int32_t bytes = rect.width * 4;
        for (int32_t i = 0; i < bytes; ++i) {
            const int32_t old = d[i];
            // Adding 32768 rounds to nearest: old 10, source 13 and w = 32768 give 11.5, stored as
            // 12. Weight 65536 yields the source exactly. The loop runs over bytes, so the fourth
            // one is mixed too.
            d[i] = static_cast<uint8_t>((old * 65536 + w * (s[i] - old) + 32768) >> 16);
        }
    }
}

// The command loop does no bounds checks of its own: the block must already satisfy validateBlock
// for this geometry, and clip must lie inside the bitmap.
void CLinearBitmap::drawImage(const CImageLayer& layer, int32_t x, int32_t y,
                              const CBitmapRect& clip, const CColor* color, double opacity,
                              bool ignoreOpacity) {
    const uint8_t* block = layer.block();
    if (clip.width == 0 || clip.height == 0 || block == nullptr || pixels == nullptr) return;
    const int32_t d = layer.bytesPerPixel;
    const uint8_t* ramp = color != nullptr ? color->ramp() : nullptr;
    // Layers of 4 bytes per pixel carry their own colour and can be drawn without a ramp; a colour
    // given for them contributes its opacity only.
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
    // An end column within the layer, not a count; columns cut off on the left are still included.
    // With left 90, width 20 and a clip ending at 100, it is 20 - 10 = 10.
    const int32_t visible = w - std::max(0, left + w - (clip.x + clip.width));
    if (visible < 1) return;
    int32_t firstRow = 0;
    if (top < clip.y) {
        firstRow = clip.y - top;
        if (firstRow >= h) return;
    }
    const int32_t rows = h - std::max(0, top + h - (clip.y + clip.height));
    if (rows < 1 || firstRow >= rows) return;

    int64_t c = static_cast<int64_t>(std::floor(32768.0 * (color ? color->opacity : 1.0) * opacity));
    bool global = true;
    // From 32640 on (255/256 of full) the factor is dropped and the faster functions run: a
    // combined opacity of 0.997 gives 32669 and counts as full, while 0.996 gives 32636 and is
    // applied. Since ignoreOpacity clears global, such a call draws even at opacity 0.
    if (c > 32768 || ignoreOpacity) {
        c = 32768;
        global = false;
    } else if (c >= 32640) {
        global = false;
    }
    if (global && c <= 0) return;  // fully transparent: nothing changes

    const RunContext ctx{ramp, c};
    const RunFunction blended = runFunction(d, 1, global);
    const RunFunction opaque = runFunction(d, 2, global);

    for (int32_t r = firstRow; r < rows; ++r) {
        const uint32_t offset = readU32(block + 2 + 4 * r);
        if (offset == 0) continue;
        const uint8_t* cmd = block + offset;
        uint8_t* rowStart = pixels + static_cast<ptrdiff_t>(top + r) * stride;
        int32_t column = 0;  // pixels of the row passed so far (skipped ones included)
        // Rows can only be decoded from their start, so commands left of the clip are still parsed
        // and their payload stepped over.
        while (column < visible) {
            uint32_t v = cmd[0];
            // Bytes 0x26, 0x01 make v = 0x126: class 2, length 36.
            if (v & 4) {
                v |= static_cast<uint32_t>(cmd[1]) << 8;
                cmd += 2;
            } else {
                cmd += 1;
            }
            const int32_t op = static_cast<int32_t>(v & 3);
            const int32_t length = static_cast<int32_t>(v >> 3);
            const int32_t bytesPer = op == 1 ? d : op == 2 ? d - 1 : 0;
            const uint8_t* data = cmd;
            cmd += static_cast<ptrdiff_t>(length) * bytesPer;
            int32_t start = column;
            int32_t end = column + length;
            // Both column and cmd are already past this command here, so the skips below cannot
            // lose the position.
            column = end;
            if (op == 0 || end <= skipStart) continue;
            if (start < skipStart) {
                // The payload must advance with the start column, or colours would shift: a
                // blended 4-byte run starting at 3 with skipStart 5 drops 2 pixels, 8 bytes.
                data += static_cast<ptrdiff_t>(skipStart - start) * bytesPer;
                start = skipStart;
            }
            if (end > visible) end = visible;
            if (end <= start) continue;
            (op == 1 ? blended : opaque)(rowStart + static_cast<ptrdiff_t>(left + start) * 4, data,
                                         end - start, ctx);
        }
    }
}

}  // namespace qel
