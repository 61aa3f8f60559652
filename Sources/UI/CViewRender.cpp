// CView: rendering into a back-buffer sector.
#include "Sources/UI/CView.h"

namespace qel {

namespace {
// Paints one view into a 128-pixel back-buffer sector through the installed bitmap operations. The
// sector state is stored in the view first, because paint() takes no arguments and draws into
// renderTarget. That target is redirected to scratch bitmaps for translucency and cross-fades,
// then blended back.
CViewBitmapOps* g_bitmapOps = nullptr;
}

void setViewBitmapOps(CViewBitmapOps* ops) { g_bitmapOps = ops; }

CViewBitmapOps* viewBitmapOps() { return g_bitmapOps; }

void CView::xorSlot(int32_t index) {
    SectorClip clip;
    if (g_bitmapOps == nullptr || renderTarget == nullptr || !slotClipInSector(index, clip)) return;
    g_bitmapOps->xorRect(renderTarget, clip, 0xFF, 0xFF, 0xFF, 0x40);
}

void CView::render(CLinearBitmap* tile, int32_t column, int32_t row, const SectorClip& d) {
    // Nothing has been stored yet, so an invisible view keeps the sector fields of its previous
    // render.
    if (area == nullptr || area->clipRect.width <= 0.1 || area->clipRect.height <= 0.1 ||
        effectiveOpacity < 0.001) {
        return;
    }
    renderTarget = tile;
    sectorColumn = column;
    sectorRow = row;
    sectorX = 128 * column;
    sectorY = 128 * row;
    sectorDirtyRect[0] = d.x;
    sectorDirtyRect[1] = d.y;
    sectorDirtyRect[2] = d.width;
    sectorDirtyRect[3] = d.height;
    CViewBitmapOps* ops = g_bitmapOps;
    // Without operations or a layer bitmap the view paints straight into the tile, at full
    // strength.
    const bool layered = effectiveOpacity < 0.999 && ops != nullptr && layerBitmap != nullptr;
    if (layered) {
        // The layer starts as a copy of the tile, so the final blend changes only what the view
        // painted and fades it as a whole.
        ops->copyRect(layerBitmap, tile, d);
        renderTarget = layerBitmap;
    }
    disabledInTree = isDisabledInTree();
    auto selectVariant = [this](const CString& colorState) {
        // A shared table is left alone, since switching its variant would affect the other views
        // using it.
        if (!sharesColorTable && colorTable != nullptr) {
            colorTable->currentVariant = colorTable->selectVariant(colorState);
        }
    };
    const bool fading = crossFadeRunning && ops != nullptr && morphBitmapA != nullptr &&
                        morphBitmapB != nullptr;
    if (fading) {
        CLinearBitmap* base = renderTarget;
        const double t = crossFadeProgress;
        struct Half {
            CLinearBitmap* bitmap;
            const CStateVisual* visual;
            double weight;
        };
        // The second half copies base after the first was blended in, so the order matters.
        for (const Half& half : {Half{morphBitmapA, &currentVisual, 1.0 - t},
                                 Half{morphBitmapB, &targetVisual, t}}) {
            ops->copyRect(half.bitmap, base, d);
            renderTarget = half.bitmap;
            stateRangeName = half.visual->imageSetRange;
            // At t = 0.995 the outgoing half weighs 0.005 and is not painted.
            if (half.weight > 0.01) {
                selectVariant(half.visual->colorState);
                paint();
                ops->blendRect(base, half.bitmap, half.weight, d);
            }
        }
        renderTarget = base;
    } else {
        stateRangeName = currentVisual.imageSetRange;
        selectVariant(currentVisual.colorState);
        paint();
    }
    // Runs before the layer is blended, so the marking fades with the view.
    if (debugArea) xorSlot(viewSlot);
    if (layered) ops->blendRect(tile, layerBitmap, effectiveOpacity, d);
}

}  // namespace qel
