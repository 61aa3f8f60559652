// CLinearBitmapViewOps: the views' bitmap operations carried out by the linear-bitmap primitives.
#pragma once

#include "Sources/UI/Views/CView.h"

namespace qel {

// The operations every view draws through unless a test installs others (setViewBitmapOps).
// Sector clips map one to one onto bitmap rectangles; offsets of point lists are whole sector
// origins, so they are passed on as integers.
//
// Threads: GUI thread only; stateless.
class CLinearBitmapViewOps : public CViewBitmapOps {
public:
    // The process-wide instance views use by default.
    static CLinearBitmapViewOps& instance();

    void copyRect(CLinearBitmap* to, const CLinearBitmap* from, const SectorClip& r) override;
    void blendRect(CLinearBitmap* to, const CLinearBitmap* from, double weight,
                   const SectorClip& r) override;
    void xorRect(CLinearBitmap* bitmap, const SectorClip& r, uint8_t a, uint8_t b, uint8_t c,
                 uint8_t d) override;
    // The fill's alpha: 255 x factor x colour opacity rounded half away from zero, capped at
    // 255; 0 (nothing filled) without a colour ramp.
    int32_t fillRect(CLinearBitmap* bitmap, const SectorClip& r, const CColor* color,
                     int32_t ramp, double factor) override;
    void drawImage(CLinearBitmap* bitmap, const CImageLayer& layer, int32_t x, int32_t y,
                   const SectorClip& clip, const CColor* color, double opacity,
                   bool ignoreOpacity) override;
    void drawPolyline(CLinearBitmap* bitmap, const CViewPoint* points, int32_t count,
                      double offsetX, double offsetY, const SectorClip& clip, const CColor* color,
                      int32_t ramp, double opacity, bool fillUnder) override;
    void fillPolygon(CLinearBitmap* bitmap, const CViewPoint* points, int32_t count,
                     double offsetX, double offsetY, CBrush* brush, const SectorClip& clip,
                     const CColor* color, int32_t ramp, double opacity) override;
};

}  // namespace qel
