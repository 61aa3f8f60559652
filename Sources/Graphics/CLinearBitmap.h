// CLinearBitmap: the editor's 32-bit raster surface and its integer fixed-point primitives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CBrush;
class CColor;
class CError;
class CImageLayer;
class CLinearBitmapRecord;

// A rectangle in bitmap pixels.
struct CBitmapRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A point of a polyline, in view coordinates.
struct CBitmapPoint {
    double x = 0.0;
    double y = 0.0;
};

// Pixels: 4 bytes in memory order blue, green, red, fourth byte; rows top-down with a stride of
// width x 4 bytes. Only xorRect and blendRect change the fourth byte. A new or resized bitmap
// has undefined contents.
//
// Blending: a channel moves as new = old + floor((src - old) x w / 2^s) with 8-bit alpha or
// coverage (s = 8), opacity in 1/32768 steps (s = 15), both (s = 23), or 2^23 steps for lines;
// blendRect and fillUnderPolyline round instead (16.16 weights). Full opacity writes directly.
//
// fillRect, xorRect, copyRect and blendRect expect the rectangle inside the bitmap (callers
// clip); drawImage and the line primitives clip to their clip rectangle, which must lie inside
// the bitmap.
//
// Threads: GUI thread only.
class CLinearBitmap : public CCheckedObject {
public:
    CLinearBitmap();
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;
    ~CLinearBitmap() override;

    // Same size: nothing changes. Otherwise new storage (undefined contents); a zero width or
    // height leaves an empty bitmap. Never fails for this class.
    virtual CError* resize(int32_t width, int32_t height);

    void copyFrom(const CLinearBitmap& source);
    void copyRect(const CLinearBitmap& source, const CBitmapRect& rect);
    void fillRect(const CBitmapRect& rect, const CColor* color, int32_t rampPosition,
                  double opacity);
    void xorRect(const CBitmapRect& rect, uint8_t fourth, uint8_t red, uint8_t green,
                 uint8_t blue);
    void blendRect(const CLinearBitmap& source, double weight, const CBitmapRect& rect);
    void drawImage(const CImageLayer& layer, int32_t x, int32_t y, const CBitmapRect& clip,
                   const CColor* color, double opacity, bool ignoreOpacity);

    // Lines (CLinearBitmapLines.cpp).
    void drawPolyline(const CBitmapPoint* points, int32_t count, int32_t offsetX,
                      int32_t offsetY, const CBitmapRect& clip, const CColor* color,
                      int32_t rampPosition, double opacity);
    void fillUnderPolyline(const CBitmapPoint* points, int32_t count, int32_t offsetX,
                           int32_t offsetY, const CBitmapRect& clip, const CColor* color,
                           int32_t rampPosition, double opacity);
    void strokePolyline(const CBitmapPoint* points, int32_t count, int32_t offsetX,
                        int32_t offsetY, const CBrush& brush, const CBitmapRect& clip,
                        const CColor* color, int32_t rampPosition, double opacity);

    uint8_t* pixel(int32_t x, int32_t y) {
        return pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4;
    }
    const uint8_t* pixel(int32_t x, int32_t y) const {
        return pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4;
    }
    const CLinearBitmapRecord* coverageBuffer() const { return coverage_.get(); }

    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;

protected:
    std::unique_ptr<CLinearBitmapRecord> coverage_;
};

}  // namespace qel
