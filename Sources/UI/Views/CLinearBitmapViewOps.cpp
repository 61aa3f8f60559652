// CLinearBitmapViewOps: the views' bitmap operations carried out by the linear-bitmap primitives.
#include "Sources/UI/Views/CLinearBitmapViewOps.h"

#include <cmath>

#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CBrush.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CLinearBitmap.h"

namespace qel {

namespace {

CBitmapRect toRect(const SectorClip& r) { return CBitmapRect{r.x, r.y, r.width, r.height}; }

int32_t toOffset(double offset) { return static_cast<int32_t>(roundToInt(offset)); }

}  // namespace

CLinearBitmapViewOps& CLinearBitmapViewOps::instance() {
    static CLinearBitmapViewOps ops;
    return ops;
}

void CLinearBitmapViewOps::copyRect(CLinearBitmap* to, const CLinearBitmap* from,
                                    const SectorClip& r) {
    if (to == nullptr || from == nullptr) return;
    to->copyRect(*from, toRect(r));
}

void CLinearBitmapViewOps::blendRect(CLinearBitmap* to, const CLinearBitmap* from, double weight,
                                     const SectorClip& r) {
    if (to == nullptr || from == nullptr) return;
    to->blendRect(*from, weight, toRect(r));
}

void CLinearBitmapViewOps::xorRect(CLinearBitmap* bitmap, const SectorClip& r, uint8_t a,
                                   uint8_t b, uint8_t c, uint8_t d) {
    if (bitmap != nullptr) bitmap->xorRect(toRect(r), a, b, c, d);
}

int32_t CLinearBitmapViewOps::fillRect(CLinearBitmap* bitmap, const SectorClip& r,
                                       const CColor* color, int32_t ramp, double factor) {
    if (bitmap == nullptr || color == nullptr || color->ramp() == nullptr) return 0;
    const double raw = 255.0 * factor * color->opacity;
    const double rounded = raw >= 0.0 ? std::floor(raw + 0.5) : -std::floor(0.5 - raw);
    if (!(rounded > 0.0)) return 0;
    bitmap->fillRect(toRect(r), color, ramp, factor);
    return rounded > 255.0 ? 255 : static_cast<int32_t>(rounded);
}

void CLinearBitmapViewOps::drawImage(CLinearBitmap* bitmap, const CImageLayer& layer, int32_t x,
                                     int32_t y, const SectorClip& clip, const CColor* color,
                                     double opacity, bool ignoreOpacity) {
    if (bitmap != nullptr) bitmap->drawImage(layer, x, y, toRect(clip), color, opacity, ignoreOpacity);
}

void CLinearBitmapViewOps::drawPolyline(CLinearBitmap* bitmap, const CViewPoint* points,
                                        int32_t count, double offsetX, double offsetY,
                                        const SectorClip& clip, const CColor* color, int32_t ramp,
                                        double opacity, bool fillUnder) {
    if (bitmap == nullptr) return;
    if (fillUnder) {
        bitmap->fillUnderPolyline(points, count, toOffset(offsetX), toOffset(offsetY),
                                  toRect(clip), color, ramp, opacity);
    } else {
        bitmap->drawPolyline(points, count, toOffset(offsetX), toOffset(offsetY),
                             toRect(clip), color, ramp, opacity);
    }
}

void CLinearBitmapViewOps::fillPolygon(CLinearBitmap* bitmap, const CViewPoint* points,
                                       int32_t count, double offsetX, double offsetY,
                                       CBrush* brush, const SectorClip& clip, const CColor* color,
                                       int32_t ramp, double opacity) {
    if (bitmap == nullptr || brush == nullptr) return;
    bitmap->strokePolyline(points, count, toOffset(offsetX), toOffset(offsetY), *brush,
                           toRect(clip), color, ramp, opacity);
}

}  // namespace qel
