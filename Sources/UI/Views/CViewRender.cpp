// CView: rendering into a back-buffer sector.
#include "Sources/UI/Views/CView.h"

#include "Sources/UI/Views/CLinearBitmapViewOps.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {
// Paints a view into one sector of the back buffer through the installed bitmap operations, or
// through the built-in linear ones when none are installed. render stores the tile, the sector's
// origin and the dirty rectangle in the view and then calls paint. The slot drawing methods read
// that state, so they depend on render having run first. Each of them asks slotClipInSector for
// its clip and draws nothing without one. Layer and cross-fade bitmaps work by redirecting
// renderTarget while paint runs.
CViewBitmapOps* g_installedOps = nullptr;  // constant-initialised: no static initialiser
}

void setViewBitmapOps(CViewBitmapOps* ops) { g_installedOps = ops; }

CViewBitmapOps* viewBitmapOps() {
    return g_installedOps != nullptr ? g_installedOps : &CLinearBitmapViewOps::instance();
}

void CView::xorSlot(int32_t index) {
    SectorClip clip;
    if (renderTarget == nullptr || !slotClipInSector(index, clip)) return;
    viewBitmapOps()->xorRect(renderTarget, clip, 0xFF, 0xFF, 0xFF, 0x40);
}

void CView::render(CLinearBitmap* tile, int32_t column, int32_t row, const SectorClip& d) {
    if (area == nullptr || area->clipRect.width <= 0.1 || area->clipRect.height <= 0.1 ||
        effectiveOpacity < 0.001) {
        return;
    }
    renderTarget = tile;
    sectorColumn = column;
    sectorRow = row;
    // Sectors are 128 pixels wide and high, so column 3 starts at 384. Drawing subtracts this
    // origin to turn back-buffer coordinates into tile coordinates.
    sectorX = 128 * column;
    sectorY = 128 * row;
    sectorDirtyRect[0] = d.x;
    sectorDirtyRect[1] = d.y;
    sectorDirtyRect[2] = d.width;
    sectorDirtyRect[3] = d.height;
    CViewBitmapOps* ops = viewBitmapOps();
    const bool layered = effectiveOpacity < 0.999 && layerBitmap != nullptr;
    if (layered) {
        // The layer starts as a copy of the tile, so pixels that paint leaves alone match what is
        // underneath when the layer is blended back.
        ops->copyRect(layerBitmap, tile, d);
        renderTarget = layerBitmap;
    }
    // Worked out once per render, before paint, because the fill and image methods read it for
    // each call.
    disabledInTree = isDisabledInTree();
    auto selectVariant = [this](const CString& colorState) {
        // A colour table shared with others keeps its variant; only a table of the view's own
        // follows the visual state.
        if (!sharesColorTable && colorTable != nullptr) {
            colorTable->currentVariant = colorTable->selectVariant(colorState);
        }
    };
    const bool fading = crossFadeRunning && morphBitmapA != nullptr &&
                        morphBitmapB != nullptr;
    if (fading) {
        CLinearBitmap* base = renderTarget;
        const double t = crossFadeProgress;
        struct Half {
            CLinearBitmap* bitmap;
            const CStateVisual* visual;
            double weight;
        };
        // The halves run one after the other on the same base. At t = 0.25 the current visual is
        // blended with weight 0.75, then the target starts from that result and is blended with
        // 0.25. A half weighing 0.01 or less is not painted.
        for (const Half& half : {Half{morphBitmapA, &currentVisual, 1.0 - t},
                                 Half{morphBitmapB, &targetVisual, t}}) {
            ops->copyRect(half.bitmap, base, d);
            renderTarget = half.bitmap;
            stateRangeName = half.visual->imageSetRange;
            if (half.weight > 0.01) {
                selectVariant(half.visual->colorState);
                paint();
                ops->blendRect(base, half.bitmap, half.weight, d);
            }
        }
        // Both halves redirected the target, so it has to be restored before the debug outline and
        // any later drawing.
        renderTarget = base;
    } else {
        stateRangeName = currentVisual.imageSetRange;
        selectVariant(currentVisual.colorState);
        paint();
    }
    if (debugArea) xorSlot(viewSlot);
    // Last, so that the debug marking in the layer is blended into the tile with everything else.
    if (layered) ops->blendRect(tile, layerBitmap, effectiveOpacity, d);
}

}  // namespace qel

namespace qel {

// Assumes one point per pixel column from firstX on and finds the part within left to right, both
// included. With firstX 100.4, 50 points, left 128 and right 256, it skips 28 points and keeps the
// remaining 22. The 64-bit sums keep large offsets from overflowing. On false, first and kept are
// not to be used.
bool columnPointRange(double firstX, int32_t count, int32_t left, int32_t right, int32_t& first,
                      int32_t& kept) {
    const int64_t f = static_cast<int64_t>(std::floor(firstX));
    if (count <= 0 || f > right) return false;
    int64_t skipped = 0;
    if (f < left) {
        skipped = left - f;
        if (skipped >= count) return false;
    }
    const int64_t room = static_cast<int64_t>(right) + 1 - (f + skipped);
    first = static_cast<int32_t>(skipped);
    kept = static_cast<int32_t>(std::min<int64_t>(count - skipped, room));
    return kept > 0;
}

int32_t CView::fillSlot(int32_t index, const CColor* color, int32_t ramp) {
    SectorClip clip;
    if (renderTarget == nullptr || !slotClipInSector(index, clip)) return 0;
    // A disabled view overrides the caller's colour, but only if its table has a disabled colour.
    if (disabledInTree && colorTable != nullptr && colorTable->disabledColor != nullptr) {
        color = colorTable->disabledColor;
    }
    return viewBitmapOps()->fillRect(renderTarget, clip, color, ramp, effectiveDrawOpacity);
}

void CView::drawPolylineInSlot(const CViewPoint* points, int32_t count, double opacity,
                               const CColor* color, int32_t ramp, bool onePerColumn,
                               bool fillUnder) {
    SectorClip clip;
    if (count <= 0 || renderTarget == nullptr ||
        !slotClipInSector(viewSlot, clip)) {
        return;
    }
    int32_t first = 0;
    int32_t kept = count;
    // The right bound is one column past the clip, which keeps the segment that crosses the clip's
    // right edge.
    if (onePerColumn &&
        !columnPointRange(points[0].x, count, clip.x + sectorX, clip.x + clip.width + sectorX, first, kept)) {
        return;
    }
    viewBitmapOps()->drawPolyline(renderTarget, points + first, kept, -sectorX, -sectorY, clip, color, ramp,
                              opacity * effectiveDrawOpacity, fillUnder);
}

void CView::fillPolygonInSlot(const CViewPoint* points, int32_t count, double opacity,
                              const CColor* color, int32_t ramp, bool onePerColumn) {
    SectorClip clip;
    if (brush == nullptr || count <= 0 || renderTarget == nullptr ||
        !slotClipInSector(viewSlot, clip)) {
        return;
    }
    int32_t first = 0;
    int32_t kept = count;
    if (onePerColumn) {
        // A brush centred outside the clip can still reach into it, so the range grows on both
        // sides. A brush size of 5 gives ceil(2.5) + 1 = 4 columns.
        const int32_t reach = static_cast<int32_t>(std::ceil(brushSize * 0.5)) + 1;
        if (!columnPointRange(points[0].x, count, clip.x + sectorX - reach,
                              clip.x + clip.width + sectorX + reach, first, kept)) {
            return;
        }
    }
    viewBitmapOps()->fillPolygon(renderTarget, points + first, kept, -sectorX, -sectorY, brush, clip, color,
                             ramp, opacity * effectiveDrawOpacity);
}

}  // namespace qel
