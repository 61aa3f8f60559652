// CLinearBitmap line primitives: aliased polylines, filled areas under curves and brush strokes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sources/Graphics/CBrush.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Graphics/CLinearBitmapRecord.h"

namespace qel {

namespace {

// Draws curves in three ways: thin lines, columns filled from each point down to the clip's
// bottom, and brush strokes. Lines and fills blend straight into the bitmap. A stroke goes through
// a coverage buffer in a fixed order: prepare sizes it, stampPolyline empties its rows and merges
// brush masks into them by maximum, and composite blends the result into the bitmap once, so
// overlapping stamps do not add up. Buffer rows and columns lie 8 further on than the bitmap's,
// which leaves masks room to hang over the edges.
int64_t roundHalfAway(double v) {
    return static_cast<int64_t>(v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v));
}

struct Bounds {
    double xMin, yMin, xMax, yMax;
};

// Points exactly on a bound count as inside, so an end that clipSegment has moved onto a bound
// loses that bit.
int outcode(double x, double y, const Bounds& b) {
    int code = 0;
    if (x < b.xMin) code |= 8;
    if (x > b.xMax) code |= 4;
    if (y < b.yMin) code |= 2;
    if (y > b.yMax) code |= 1;
    return code;
}

// Cohen-Sutherland: moves the end points onto the bounds; false when nothing remains.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, const Bounds& b) {
    // NaN fails each comparison in outcode and would pass as inside, then reach the integer casts
    // of the callers.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    int c0 = outcode(x0, y0, b);
    int c1 = outcode(x1, y1, b);
    // Each pass puts one end on one bound. The limit ends the loop should rounding keep an end
    // outside.
    for (int guard = 0; guard < 16; ++guard) {
        if ((c0 | c1) == 0) return true;
        // Both ends lie beyond the same bound, so the segment cannot cross the rectangle.
        if (c0 & c1) return false;
        const int code = c0 ? c0 : c1;
        double& x = c0 ? x0 : x1;
        double& y = c0 ? y0 : y1;
        // Taken before x and y change, as these refer to the end points themselves. The divisor
        // used below is not zero: the other end is not beyond the same bound, so the two differ in
        // that coordinate.
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        if (code & 8) {
            // The other coordinate moves first because it needs the old x. For xMin 0, the segment
            // (-10, 0) to (10, 20) gets y = 0 + 10 * 20 / 20 = 10 and starts at (0, 10).
            y += (b.xMin - x) * dy / dx;
            x = b.xMin;
        } else if (code & 4) {
            y += (b.xMax - x) * dy / dx;
            x = b.xMax;
        } else if (code & 2) {
            x += (b.yMin - y) * dx / dy;
            y = b.yMin;
        } else {
            x += (b.yMax - y) * dx / dy;
            y = b.yMax;
        }
        if (c0) {
            c0 = outcode(x0, y0, b);
        } else {
            c1 = outcode(x1, y1, b);
        }
    }
    return false;
}

struct LineColour {
    int32_t r = 255, g = 255, b = 255;
};

// Falls back to white without a colour or ramp, or when p lies outside 0..255.
LineColour lineColour(const CColor* color, int32_t p) {
    LineColour c;
    if (color != nullptr && color->ramp() != nullptr && p >= 0 && p <= 255) {
        c.r = color->red(p);
        c.g = color->green(p);
        c.b = color->blue(p);
    }
    return c;
}

}  // namespace

void CLinearBitmap::drawPolyline(const CBitmapPoint* points, int32_t count, int32_t offsetX,
                                 int32_t offsetY, const CBitmapRect& clip, const CColor* color,
                                 int32_t rampPosition, double opacity) {
    if (pixels == nullptr || points == nullptr || count < 2) return;
    const LineColour c = lineColour(color, rampPosition);
    // Opacity in steps of 1/2^23. Only the argument counts here; the colour's own opacity is not
    // applied, unlike in composite.
    const int64_t l = roundHalfAway(8388608.0 * opacity);
    if (l <= 0) return;
    const bool direct = l >= 8388608;
    auto put = [&](int32_t x, int32_t y) {
        uint8_t* d = pixel(x, y);
        if (direct) {
            d[0] = static_cast<uint8_t>(c.b);
            d[1] = static_cast<uint8_t>(c.g);
            d[2] = static_cast<uint8_t>(c.r);
            return;
        }
        d[0] = static_cast<uint8_t>(d[0] + (((c.b - d[0]) * l) >> 23));
        d[1] = static_cast<uint8_t>(d[1] + (((c.g - d[1]) * l) >> 23));
        d[2] = static_cast<uint8_t>(d[2] + (((c.r - d[2]) * l) >> 23));
    };
    // The small inset keeps floor inside the clip: for x 0 and width 100 the largest coordinate is
    // 99.99999, so the last column is 99.
    const Bounds bounds{clip.x + 0.00001, clip.y + 0.00001, clip.x + clip.width - 0.00001,
                        clip.y + clip.height - 0.00001};
    for (int32_t i = 0; i + 1 < count; ++i) {
        double fx0 = points[i].x + offsetX, fy0 = points[i].y + offsetY;
        double fx1 = points[i + 1].x + offsetX, fy1 = points[i + 1].y + offsetY;
        if (!clipSegment(fx0, fy0, fx1, fy1, bounds)) continue;
        int32_t x = static_cast<int32_t>(std::floor(fx0));
        int32_t y = static_cast<int32_t>(std::floor(fy0));
        const int32_t x1 = static_cast<int32_t>(std::floor(fx1));
        const int32_t y1 = static_cast<int32_t>(std::floor(fy1));
        put(x, y);
        const int32_t adx = std::abs(x1 - x), ady = std::abs(y1 - y);
        const int32_t sx = x1 >= x ? 1 : -1, sy = y1 >= y ? 1 : -1;
        if (ady < adx) {
            // The end pixel is normally left to the next segment, which starts by drawing it;
            // drawing it here too would blend it twice. From x 2 to 5 this gives 2, 3 and 4. An
            // end on the bitmap's first or last column is drawn at once.
            const bool endOnBorder = x1 == 0 || x1 == width - 1;
            const int32_t steps = endOnBorder ? adx : adx - 1;
            // Doubled error terms keep the line in integers: adx 4 and ady 2 start at 0, and y
            // moves on the first and third step.
            int32_t err = 2 * ady - adx;
            for (int32_t s = 0; s < steps; ++s) {
                x += sx;
                if (err >= 0) {
                    y += sy;
                    err -= 2 * adx;
                }
                err += 2 * ady;
                put(x, y);
            }
        } else if (ady > 0) {
            // Steep and exactly diagonal segments step along y. A segment within one pixel enters
            // neither branch and keeps its single put.
            const bool endOnBorder = y1 == 0 || y1 == height - 1;
            const int32_t steps = endOnBorder ? ady : ady - 1;
            int32_t err = 2 * adx - ady;
            for (int32_t s = 0; s < steps; ++s) {
                y += sy;
                if (err >= 0) {
                    x += sx;
                    err -= 2 * ady;
                }
                err += 2 * adx;
                put(x, y);
            }
        }
    }
}

void CLinearBitmap::fillUnderPolyline(const CBitmapPoint* points, int32_t count,
                                      int32_t offsetX, int32_t offsetY, const CBitmapRect& clip,
                                      const CColor* color, int32_t rampPosition,
                                      double opacity) {
    if (pixels == nullptr || points == nullptr) return;
    const LineColour c = lineColour(color, rampPosition);
    const int64_t t = roundHalfAway(65536.0 * opacity);
    if (t <= 0) return;
    const int32_t bottom = clip.y + clip.height - 1;
    // Works on points, not segments: each fills just its own column, so an area without gaps needs
    // a point for each column.
    for (int32_t i = 0; i < count; ++i) {
        const double fx = std::floor(points[i].x + offsetX);
        const double fy = std::floor(points[i].y + offsetY);
        // The negated tests also reject NaN, and they run on doubles so that only values within
        // the clip are cast. A point above the clip passes and fills the whole column.
        if (!(fx >= clip.x && fx <= clip.x + clip.width - 1) || !(fy <= bottom)) continue;
        const int32_t x = static_cast<int32_t>(fx);
        const int32_t first = fy < clip.y ? clip.y : static_cast<int32_t>(fy);
        for (int32_t y = first; y <= bottom; ++y) {
            uint8_t* d = pixel(x, y);
            if (t >= 65536) {
                d[0] = static_cast<uint8_t>(c.b);
                d[1] = static_cast<uint8_t>(c.g);
                d[2] = static_cast<uint8_t>(c.r);
                continue;
            }
            const int32_t src[3] = {c.b, c.g, c.r};
            for (int k = 0; k < 3; ++k) {
                const int64_t old = d[k];
                // Rounds to nearest: old 0, source 255 and t = 32768 give 128.
                d[k] = static_cast<uint8_t>((old * 65536 + t * (src[k] - old) + 32768) >> 16);
            }
        }
    }
}

void CLinearBitmap::strokePolyline(const CBitmapPoint* points, int32_t count, int32_t offsetX,
                                   int32_t offsetY, const CBrush& brush, const CBitmapRect& clip,
                                   const CColor* color, int32_t rampPosition, double opacity) {
    if (pixels == nullptr || points == nullptr || color == nullptr || color->ramp() == nullptr ||
        rampPosition < 0 || rampPosition > 255)
        return;
    // Created by the first stroke and kept for later ones.
    if (!coverage_) coverage_ = std::make_unique<CLinearBitmapRecord>();
    coverage_->prepare(width, height);
    coverage_->stampPolyline(points, count, offsetX, offsetY, brush, clip);
    coverage_->composite(*this, clip, *color, rampPosition, opacity);
}

// Bits needed for v, at least 1: 0 gives 1, 640 gives 10. v must stay below 2^31, since a shift by
// 32 is undefined.
uint32_t CLinearBitmapRecord::bitLength(uint32_t v) {
    uint32_t bits = 1;
    while (v >> bits) ++bits;
    return bits;
}

// Each row begins with two integers, the start and end of its covered columns; a start of -1 marks
// the row empty. They lie in byte storage, hence memcpy.
int32_t CLinearBitmapRecord::rowInt(int32_t r, int32_t which) const {
    int32_t v = 0;
    std::memcpy(&v, storage_.data() + static_cast<size_t>(r) * rowStride_ + 4 * which, 4);
    return v;
}

void CLinearBitmapRecord::setRowInt(int32_t r, int32_t which, int32_t value) {
    std::memcpy(storage_.data() + static_cast<size_t>(r) * rowStride_ + 4 * which, &value, 4);
}

// Sizes are rounded up to powers of two, so 640 x 480 gets 1024 x 512 and small size changes reuse
// the storage. Old coverage then remains, which is harmless only because stampPolyline empties the
// rows first.
void CLinearBitmapRecord::prepare(int32_t bitmapWidth, int32_t bitmapHeight) {
    const uint32_t fw = bitLength(static_cast<uint32_t>(std::max(bitmapWidth, 0)));
    const uint32_t fh = bitLength(static_cast<uint32_t>(std::max(bitmapHeight, 0)));
    if (fw == fw_ && fh == fh_ && !storage_.empty()) return;
    fw_ = fw;
    fh_ = fh;
    columns_ = 1 << fw;
    rows_ = 1 << fh;
    // 8 bytes for the two row integers plus a margin of 8 columns on each side.
    rowStride_ = columns_ + 24;
    storage_.assign(static_cast<size_t>(rowStride_) * (rows_ + 16), 0);
}

// Takes the mask's top-left corner with 22 fraction bits. With 2 sub-pixel bits, x = 10.5 becomes
// qx = 42: column 10, phase 2. With y phase 1 the mask index is 1 * 4 + 2 = 6.
void CLinearBitmapRecord::stamp(int64_t px, int64_t py) {
    const int64_t qx = px >> shift_;
    const int64_t qy = py >> shift_;
    const int32_t column = static_cast<int32_t>(qx >> bits_);
    const int32_t row = static_cast<int32_t>(qy >> bits_);
    const int32_t index = static_cast<int32_t>(((qy & phaseMask_) << bits_) + (qx & phaseMask_));
    const uint8_t* mask = masks_ + static_cast<size_t>(index) * nn_;
    const int32_t columnEnd = column + n_;
    for (int32_t i = 0; i < n_; ++i, mask += n_) {
        const int32_t r = row + i;
        uint8_t* bytes = storage_.data() + static_cast<size_t>(r) * rowStride_ + 8;
        int32_t start = rowInt(r, 0);
        int32_t end = rowInt(r, 1);
        if (start == -1) {
            std::memcpy(bytes + column, mask, static_cast<size_t>(n_));
            setRowInt(r, 0, column);
            setRowInt(r, 1, columnEnd);
            continue;
        }
        for (int32_t k = column; k < columnEnd; ++k) {
            const uint8_t m = mask[k - column];
            // Bytes outside start..end may be left over from an earlier stroke, so they are
            // overwritten; the maximum applies only inside.
            bytes[k] = (k >= start && k < end) ? std::max(bytes[k], m) : m;
        }
        // A gap between the old range and this stamp joins the range and must be cleared of old
        // bytes: for a range from 40 and a stamp ending at 30, columns 30 to 39.
        if (columnEnd < start) std::memset(bytes + columnEnd, 0, static_cast<size_t>(start - columnEnd));
        if (column > end) std::memset(bytes + end, 0, static_cast<size_t>(column - end));
        start = std::min(start, column);
        end = std::max(end, columnEnd);
        setRowInt(r, 0, start);
        setRowInt(r, 1, end);
    }
}

void CLinearBitmapRecord::stampPolyline(const CBitmapPoint* points, int32_t count,
                                        double offsetX, double offsetY, const CBrush& brush,
                                        const CBitmapRect& clip) {
    // Must come before the early return below, or composite would draw the previous stroke again.
    for (int32_t r = 0; r < rows_ + 16; ++r) setRowInt(r, 0, -1);
    step_ = 0.25 * brush.nominalSize;
    masks_ = brush.masks();
    n_ = brush.maskSize;
    nn_ = n_ * n_;
    bits_ = brush.subPixelBits;
    phaseMask_ = (1 << bits_) - 1;
    shift_ = 22 - bits_;
    // A brush without masks or without size stamps nothing (a zero step never advances).
    if (masks_ == nullptr || n_ <= 0 || !(step_ > 0.0) || points == nullptr) return;
    xMin_ = clip.x + 0.00001;
    // Leaves room for the whole mask: with clip 0..100 and a mask of 9, the last column is 106 and
    // the mask ends at 115, within the 116 the margin allows.
    xMax_ = clip.x + clip.width - n_ + 16 - 0.00001;
    yMin_ = clip.y + 0.00001;
    yMax_ = clip.y + clip.height - n_ + 16 - 0.00001;
    const Bounds bounds{xMin_, yMin_, xMax_, yMax_};
    const double c = brush.centreOffset;
    constexpr double kFixed = 4194304.0;  // 2^22
    for (int32_t i = 0; i + 1 < count; ++i) {
        // Moves from the curve point to the mask's top-left corner, 8 into the buffer's margin.
        double x0 = points[i].x + offsetX + 8 - c, y0 = points[i].y + offsetY + 8 - c;
        double x1 = points[i + 1].x + offsetX + 8 - c, y1 = points[i + 1].y + offsetY + 8 - c;
        if (!clipSegment(x0, y0, x1, y1, bounds)) continue;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double len = std::sqrt(dx * dx + dy * dy) / step_;
        // The cap at 1e18 keeps the cast in range. A segment shorter than one step, a quarter of
        // the nominal size, stamps nothing.
        int64_t k = static_cast<int64_t>(std::floor(std::min(len, 1e18)));
        if (k <= 0) continue;
        k = std::min(k, kMaxStampsPerSegment);
        // Dividing by k + 1 keeps the spacing below the step unless k was capped: length 10 and
        // step 2 give k = 5 and a spacing of 1.67. The end point gets no stamp; a following
        // segment starts there.
        const double stamps = static_cast<double>(k + 1);
        const int64_t dxs = roundHalfAway(dx / stamps * kFixed);
        const int64_t dys = roundHalfAway(dy / stamps * kFixed);
        const int64_t px = static_cast<int64_t>(std::floor(x0 * kFixed));
        const int64_t py = static_cast<int64_t>(std::floor(y0 * kFixed));
        for (int64_t j = 0; j < k; ++j) stamp(px + j * dxs, py + j * dys);
    }
}

void CLinearBitmapRecord::composite(CLinearBitmap& bitmap, const CBitmapRect& clip,
                                   const CColor& color, int32_t p, double opacity) const {
    const int32_t red = color.red(p), green = color.green(p), blue = color.blue(p);
    const int64_t m = roundHalfAway(32768.0 * opacity * color.opacity);
    if (m <= 0) return;
    for (int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        const int32_t r = y + 8;
        const int32_t start = rowInt(r, 0);
        if (start == -1) continue;
        const int32_t end = rowInt(r, 1);
        const uint8_t* bytes = storage_.data() + static_cast<size_t>(r) * rowStride_ + 8;
        // Converts buffer columns to bitmap columns and cuts off what hangs over the clip.
        const int32_t from = std::max(start - 8, clip.x);
        const int32_t to = std::min(end - 8, clip.x + clip.width);
        uint8_t* d = bitmap.pixel(from, y);
        for (int32_t x = from; x < to; ++x, d += 4) {
            const int64_t w = bytes[x + 8];
            if (w == 0) continue;
            // At full opacity the coverage alone is the weight, over 256; otherwise the 15 opacity
            // bits join its 8, hence the shift of 23.
            const int64_t weight = m >= 32768 ? w : m * w;
            const int32_t s = m >= 32768 ? 8 : 23;
            d[0] = static_cast<uint8_t>(d[0] + (((blue - d[0]) * weight) >> s));
            d[1] = static_cast<uint8_t>(d[1] + (((green - d[1]) * weight) >> s));
            d[2] = static_cast<uint8_t>(d[2] + (((red - d[2]) * weight) >> s));
        }
    }
}

}  // namespace qel
