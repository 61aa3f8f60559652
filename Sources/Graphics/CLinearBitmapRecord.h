// CLinearBitmapRecord: the coverage buffer a brush stroke stamps its masks into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

class CBrush;
class CColor;
class CLinearBitmap;
struct CBitmapPoint;
struct CBitmapRect;

// Row layout (rowStride = 2^fw + 24 bytes):
//   +0  i32  span start (-1: empty row)
//   +4  i32  span end (exclusive)
//   +8  2^fw + 16 coverage bytes; bytes outside the span are undefined
// Buffer column k holds bitmap column k - 8 and buffer row r bitmap row r - 8 (an 8-pixel
// margin on every side); the buffer has 2^fh + 16 rows. fw = bitlen(bitmap width), fh =
// bitlen(bitmap height), bitlen(0) = 1.
//
// Stamps merge by maximum, so overlapping stamps never darken each other; composite then
// blends the colour once per covered pixel.
class CLinearBitmapRecord {
public:
    // Most stamps one segment may get (a brush of absurdly small size would otherwise stamp
    // without end).
    static constexpr int64_t kMaxStampsPerSegment = 1 << 20;

    // Sizes the buffer for a bitmap (reallocating only when fw or fh change).
    void prepare(int32_t bitmapWidth, int32_t bitmapHeight);
    // Empties every span, then stamps the brush along each clipped segment.
    void stampPolyline(const CBitmapPoint* points, int32_t count, double offsetX,
                       double offsetY, const CBrush& brush, const CBitmapRect& clip);
    // Blends the colour through the coverage into bitmap rows clip.y .. clip.y + height - 1.
    void composite(CLinearBitmap& bitmap, const CBitmapRect& clip, const CColor& color,
                   int32_t rampPosition, double opacity) const;

    int32_t rowStride() const { return rowStride_; }
    int32_t rowCount() const { return rows_ + 16; }
    // Span and coverage of buffer row r (tests and diagnostics).
    int32_t spanStart(int32_t r) const { return rowInt(r, 0); }
    int32_t spanEnd(int32_t r) const { return rowInt(r, 1); }
    uint8_t coverage(int32_t r, int32_t column) const {
        return storage_[static_cast<size_t>(r) * rowStride_ + 8 + column];
    }

    static uint32_t bitLength(uint32_t v);

private:
    int32_t rowInt(int32_t r, int32_t which) const;
    void setRowInt(int32_t r, int32_t which, int32_t value);
    void stamp(int64_t px, int64_t py);

    double xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
    const uint8_t* masks_ = nullptr;
    double step_ = 0;
    int32_t n_ = 0, nn_ = 0, bits_ = 0, phaseMask_ = 0, shift_ = 22;
    uint32_t fw_ = 0, fh_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    int32_t rowStride_ = 0;
    std::vector<uint8_t> storage_;
};

}  // namespace qel
