// CView: image slots, their per-sector clips and the image placement helpers.
#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"
#include "Sources/Graphics/CDynamicPalette.h"
#include "Sources/Graphics/CImageSet.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Keeps a view's image slots and draws images into them, sector by sector. Setting a slot's
// rectangle cuts it to its parent slot and stores one clip for each 128-pixel sector it touches;
// drawing then only picks the clip of the current sector and narrows it to the dirty rectangle.
// The sector size must match the one render uses for its origins. Colours take a separate path:
// updateColorSlots resolves the composed names when the table is dirty or the palette has changed,
// and must run before the resolved arrays are read.
constexpr int32_t kSector = 128;

int32_t roundHalfAwayInt(double x) {
    return static_cast<int32_t>(x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x));
}

// Tenths first, then whole pixels: a value within 0.05 below a half rounds up.
int32_t roundTwice(double v) { return roundHalfAwayInt(roundHalfAwayInt(v * 10.0) * 0.1); }

int32_t clampInt(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Entry colorIndex + variant x nameCount of the resolved colours; out of range: logged with the
// message and the table's default colour.
const CColor* tableColor(const CViewColorTable* table, int32_t colorIndex, int32_t nameCount,
                         const CSmallArray<const CColor*>& colors, const char* message) {
    if (table == nullptr) return nullptr;
    // Colours are stored variant after variant. Index 2 with variant 1 and 5 names gives 2 + 1 x 5
    // = 7. The sum is 64-bit, so a large index fails the range check instead of wrapping round.
    const int64_t i = static_cast<int64_t>(colorIndex) +
                      static_cast<int64_t>(table->currentVariant) * nameCount;
    if (i < 0 || i >= colors.count()) {
        debugLog(message, static_cast<int>(colorIndex));
        if (table->palette != nullptr) return table->palette->fallbackColor();
        return table->dynamicPalette ? &table->dynamicPalette->defaultColor : nullptr;
    }
    return colors[static_cast<int32_t>(i)];
}

// The palette colour of a composed name: the table's palette, else its root colour set.
const CColor* lookUpColor(const CViewColorTable* table, const CString& name, double phase) {
    // The table must hold a palette or a dynamic palette, as the second is used without a check.
    // updateColorSlots makes sure of this before resolving names.
    if (table->palette != nullptr) return table->palette->findColor(name, phase);
    return table->dynamicPalette->findColor(name, phase);
}

// Base name + slot name (or the slot name without its "/"), then "_" + variant.
CString composeColorName(const CString& base, const CString& slot, const CString& variant) {
    // Base "Button", slot "Text" and variant "Hover" give "ButtonText_Hover"; slot "/Text" drops
    // the base and gives "Text_Hover". Without a variant there is no underscore.
    CString name;
    if (!slot.isEmpty() && slot.charAt(0) == '/') {
        name = mid(slot, 1, -1);
    } else {
        name = base;
        append(name, slot);
    }
    if (!variant.isEmpty()) {
        append(name, "_");
        append(name, variant);
    }
    return name;
}

// Resolves names x variants colours into colors, entry slot + variant x slot count.
void resolveNames(const CViewColorTable* table, const CStringArray& names,
                  CSmallArray<const CColor*>& colors) {
    const int32_t count = names.count();
    const int32_t variants = table->variantNames.count();
    // All variants are resolved at once, so a change of currentVariant only moves the index and
    // needs no new lookup. The layout must match the formula in tableColor: with 3 names, name 1
    // of variant 1 sits at 1 + 1 x 3 = 4. With no variants the array is empty and lookups end in
    // the default colour.
    colors.setCount(count * variants);
    for (int32_t i = 0; i < variants; ++i) {
        for (int32_t j = 0; j < count; ++j) {
            colors[j + i * count] = lookUpColor(
                table, composeColorName(table->name, names[j], table->variantNames[i]),
                table->gradientPosition);
        }
    }
}

const CImageLayer* firstLayer(const CImage* image) {
    return image != nullptr && !image->layers.empty() ? image->layers[0].get() : nullptr;
}

}  // namespace

void alignedImagePosition(const CLayoutRect& slotRect, double layerWidth, double layerHeight,
                          int32_t alignH, int32_t alignV, int32_t& x, int32_t& y) {
    double px = slotRect.x;
    double py = slotRect.y;
    // 0 centres, 1 aligns to the far edge, and other values keep the near edge. A layer 31 wide
    // centred in a slot at 10 with width 100 lands at 44.5, which rounds to 45.
    if (alignH == 0) px += (slotRect.width - layerWidth) * 0.5;
    else if (alignH == 1) px += slotRect.width - layerWidth;
    if (alignV == 0) py += (slotRect.height - layerHeight) * 0.5;
    else if (alignV == 1) py += slotRect.height - layerHeight;
    x = roundHalfAwayInt(px);
    y = roundHalfAwayInt(py);
}

void getAlignedImageCoords(CView* view, int32_t frame, bool useRange, int32_t alignH,
                           int32_t alignV, int32_t slotIndex, int32_t& x, int32_t& y) {
    if (slotIndex == 0) debugLogNamed(view->fullName, "getAlignedImageCoords CLIP 0");
    const CImageLayer* layer = firstLayer(view->findFrameImage(frame, useRange));
    // x and y stay untouched when there is no image or slot, so the caller must give them values
    // beforehand.
    if (layer == nullptr || slotIndex < 0 || slotIndex >= view->slots.count()) return;
    alignedImagePosition(view->slots[slotIndex]->rect, layer->width, layer->height, alignH, alignV,
                         x, y);
}

CImage* CView::findFrameImage(int32_t frame, bool useRange) {
    if (imageSet == nullptr) return nullptr;
    int64_t base = 0;
    if (useRange) {
        // The range of the visual state being painted goes before the view's own range. An unknown
        // name leaves the base at 0, so frame then counts from the start of the whole set.
        const CString& name = stateRangeName.isEmpty() ? imageSetRange : stateRangeName;
        if (const CImageSet::Range* range = imageSet->findRange(name)) {
            base = range->first;
        } else if (!name.isEmpty() && debugLogEnabled()) {
            debugLog("Range not found <%s>", utf8FromString(name).c_str());
        }
    }
    // A range starting at 12 turns frame 3 into image 15. Only the bounds of the set are checked,
    // so a large frame can run past the end of its range.
    const int64_t index = base + frame;
    if (index < 0 || index >= imageSet->imageCount()) return nullptr;
    CImage* image = imageSet->image(static_cast<int32_t>(index));
    // An image without a usable first layer counts as missing, so callers may rely on that layer.
    // Later layers can still be null and are checked in the drawing loops.
    return firstLayer(image) != nullptr ? image : nullptr;
}

void CView::drawSlot(int32_t frame, bool useRange, int32_t px, int32_t py, int32_t index,
                     double opacity, bool tileX, bool tileY, bool ignoreColorOpacity) {
    CViewBitmapOps* ops = viewBitmapOps();
    const CImage* image = findFrameImage(frame, useRange);
    SectorClip clip;
    if (image == nullptr || renderTarget == nullptr || !slotClipInSector(index, clip)) return;
    const double strength = opacity * effectiveDrawOpacity;
    // Has to come before the layer colours are looked up, since it may rebuild the arrays that
    // layerColor reads.
    updateColorSlots();
    const int32_t layerNames = colorTable ? colorTable->layerColorNames.count() : 0;
    auto layerColor = [&](const CImageLayer& layer) -> const CColor* {
        if (colorTable == nullptr) return nullptr;
        if (disabledInTree && colorTable->disabledColor != nullptr) return colorTable->disabledColor;
        return tableColor(colorTable, layer.colorIndex, layerNames, colorTable->layerColors,
                          "WRONG SLOT INDEX %i");
    };
    if (!tileX && !tileY) {
        for (const auto& layer : image->layers) {
            if (layer == nullptr) continue;
            ops->drawImage(renderTarget, *layer, px - sectorX, py - sectorY, clip, layerColor(*layer),
                           strength, ignoreColorOpacity);
        }
        return;
    }
    const CImageLayer* first = firstLayer(image);
    // The first layer's size sets the tile step for all layers, so they stay aligned with each
    // other from tile to tile. A size of zero gives no step to advance by, hence the return below.
    const double w = first->width;
    const double h = first->height;
    if (first->width == 0 || first->height == 0) return;
    for (const auto& layer : image->layers) {
        if (layer == nullptr) continue;
        const CColor* color = layerColor(*layer);
        // drawRow places one row and drawAt one tile in it. An axis that is not tiled calls its
        // step once with the given position, so the same code covers one or both directions. The
        // tile starts are asked for with the sector's bounds, so the work is tied to the sector
        // and not to the whole slot.
        auto drawRow = [&](double rowY) {
            auto drawAt = [&](double colX) {
                ops->drawImage(renderTarget, *layer, static_cast<int32_t>(colX) - sectorX,
                               static_cast<int32_t>(rowY) - sectorY, clip, color, strength,
                               ignoreColorOpacity);
            };
            if (tileX) forEachTileStart(px, w, sectorX, sectorWidth, drawAt);
            else drawAt(px);
        };
        if (tileY) forEachTileStart(py, h, sectorY, sectorHeight, drawRow);
        else drawRow(py);
    }
}

void CView::drawImageInSlot(const CImageLayer* layer, int32_t px, int32_t py, int32_t index,
                            const CColor* color, double opacity, bool useDisabledText,
                            bool ignoreColorOpacity) {
    SectorClip clip;
    if (layer == nullptr || renderTarget == nullptr || !slotClipInSector(index, clip)) return;
    // The table is needed only for a disabled view, because otherwise the caller's colour is used
    // as it is. If the chosen disabled colour is null, the caller's colour stays too.
    if (disabledInTree && colorTable != nullptr) {
        updateColorSlots();
        const CColor* disabled = useDisabledText ? colorTable->disabledTextColor : colorTable->disabledColor;
        if (disabled != nullptr) color = disabled;
    }
    viewBitmapOps()->drawImage(renderTarget, *layer, px - sectorX, py - sectorY, clip, color,
                               opacity * effectiveDrawOpacity, ignoreColorOpacity);
}

void CView::getFrameFillColor(int32_t frame, bool useRange, const CColor*& color, int32_t& ramp) {
    // Reset first, so a missing image leaves a null colour and ramp 0 rather than old values.
    color = nullptr;
    ramp = 0;
    const CImageLayer* layer = firstLayer(findFrameImage(frame, useRange));
    if (layer == nullptr) return;
    if (colorTable != nullptr) {
        updateColorSlots();
        // The layer's index is looked up among the slot colours here, while drawSlot looks the
        // same index up among the layer colours.
        color = tableColor(colorTable, layer->colorIndex, colorTable->slotNames.count(),
                           colorTable->slotColors, "WRONG COLOR INDEX %i");
    }
    ramp = layer->fillRampPosition;
}

void CView::setColorSlot(int32_t index, const CString& slotName) {
    if (colorTable == nullptr || index < 0) return;
    CStringArray& names = colorTable->slotNames;
    if (index >= names.count()) {
        while (names.count() <= index) names.add(CString());
        // Gaps are filled with empty names: setting index 4 in a list of 2 leaves entries 2 and 3
        // empty. Marking the table dirty is enough, since the colours are resolved at the next
        // lookup.
        colorTable->isDirty = true;
    }
    // Setting the same name again does not mark the table dirty, so repeating the call during
    // painting causes no new resolving.
    if (!(names[index] == slotName)) {
        names[index] = slotName;
        colorTable->isDirty = true;
    }
}

const CColor* CView::getSlotColor(int32_t index) {
    if (colorTable == nullptr) return nullptr;
    updateColorSlots();
    return tableColor(colorTable, index, colorTable->slotNames.count(), colorTable->slotColors,
                      "WRONG COLOR INDEX %i");
}

void CView::updateColorSlots() {
    CViewColorTable* table = colorTable;
    if (table == nullptr) return;
    const CViewColorTable* root = table->rootTable;
    if (root == nullptr) {
        debugLog("RootColors IS NULL");
        return;
    }
    if (table->isDirty) {
        // The time is taken only when the table was dirty; a mere change of palette resolves the
        // colours again but keeps the earlier time.
        table->resolveTime = uiClock;
    } else if (table->palette == root->palette && table->dynamicPalette == root->dynamicPalette) {
        return;
    }
    // Cleared and stored before the check for a missing palette. While the root has none, later
    // calls return early and the message is not repeated; once the root gets one, the comparison
    // differs and the names are resolved.
    table->isDirty = false;
    table->palette = root->palette;
    table->dynamicPalette = root->dynamicPalette;
    if (table->palette == nullptr && table->dynamicPalette == nullptr) {
        debugLog("PALETTE IS NULL");
        return;
    }
    resolveNames(table, table->slotNames, table->slotColors);
    resolveNames(table, table->layerColorNames, table->layerColors);
    table->disabledColor = lookUpColor(table, CString("Disabled"), 0.0);
    table->disabledTextColor = lookUpColor(table, CString("DisabledText"), 0.0);
}

void CView::getSlotImageRect(int32_t frame, bool useRange, double& width, double& height) {
    const CImageLayer* layer = firstLayer(findFrameImage(frame, useRange));
    width = layer ? layer->width : 0.0;
    height = layer ? layer->height : 0.0;
}

int32_t CView::addSlot() {
    CViewSlot* slot = appendSlot();
    const int32_t index = slots.count() - 1;
    // Slot 0 becomes the parent of each later slot added here, so their visible parts are limited
    // to its own.
    if (index >= 1) slot->parent = slots[0];
    return index;
}

void CView::setSlotRect(int32_t index, double x, double y, double width, double height) {
    // viewSlot and the slots before it cannot be changed here. The coordinates are relative to the
    // view and are shifted by its total rectangle before they are stored.
    if (index <= viewSlot || index >= slots.count()) return;
    const CLayoutRect& total = area->totalRect;
    slots[index]->rect = CLayoutRect{x + total.x, y + total.y, width, height};
    updateSlotClip(slots[index]);
}

void CView::clearSlotRect(int32_t index) {
    if (index <= viewSlot || index >= slots.count()) return;
    // The empty rectangle gives the slot no sectors, so slotClipInSector refuses it until a new
    // rectangle is set.
    slots[index]->rect = CLayoutRect();
    updateSlotClip(slots[index]);
}

void CView::updateSlotClip(CViewSlot* s) {
    s->visible = s->rect;
    CLayoutRect& v = s->visible;
    if (s->parent != nullptr) {
        if (v.width < 1e-5) {
            // A column count of 0 marks the slot as not visible. The row count and clips keep old
            // values then, so readers must test sectorColumns first, as slotClipInSector does.
            s->sectorColumns = 0;
            return;
        }
        if (v.height >= 1e-5) {
            // The parent's visible rectangle must already be up to date, because this method does
            // not refresh it or go on to the children.
            const CLayoutRect& p = s->parent->visible;
            if (p.width < 1e-5 || p.height < 1e-5) {
                v = CLayoutRect();
            } else {
                // Both edges are clamped to the parent, so a slot lying outside gets a zero size
                // and not a negative one. With a parent from 0 to 100, a slot from 120 to 150 has
                // both edges at 100 and width 0.
                const double left = std::fmin(std::fmax(v.x, p.x), p.x + p.width);
                const double top = std::fmin(std::fmax(v.y, p.y), p.y + p.height);
                const double right = std::fmin(std::fmax(v.x + v.width, p.x), p.x + p.width);
                const double bottom = std::fmin(std::fmax(v.y + v.height, p.y), p.y + p.height);
                v = CLayoutRect{left, top, right - left, bottom - top};
            }
            if (v.width < 1e-5) {
                s->sectorColumns = 0;
                return;
            }
        }
    }
    if (v.width < 1e-5 || v.height < 1e-5) {
        s->sectorColumns = 0;
        return;
    }
    // Edges are rounded, not sizes, so slots that share an edge meet on the same pixel. For
    // example, 10.46 becomes 105 tenths, then 10.5, then 11.
    const int32_t x1 = roundTwice(v.x);
    const int32_t y1 = roundTwice(v.y);
    const int32_t x2 = roundTwice(v.x + v.width);
    const int32_t y2 = roundTwice(v.y + v.height);
    // From x 100 to 300 the slot spans columns 0 to 2, three in all. An end exactly at 256 also
    // counts column 2, whose clip has zero width and is refused later. Parts left of or above the
    // back buffer are dropped by starting at 0.
    s->firstColumn = (x1 > 0 ? x1 : 0) / kSector;
    s->firstRow = (y1 > 0 ? y1 : 0) / kSector;
    s->sectorColumns = (x2 > 0 ? x2 : 0) / kSector - s->firstColumn + 1;
    s->sectorRows = (y2 > 0 ? y2 : 0) / kSector - s->firstRow + 1;
    s->clips.setCount(s->sectorColumns * s->sectorRows);
    for (int32_t r = 0; r < s->sectorRows; ++r) {
        for (int32_t c = 0; c < s->sectorColumns; ++c) {
            const int32_t ox = (s->firstColumn + c) * kSector;
            const int32_t oy = (s->firstRow + r) * kSector;
            SectorClip& e = s->clips[r * s->sectorColumns + c];
            // A slot that rounds to no width or no height keeps that empty size in its entries, so
            // it is not drawn.
            if (x2 == x1 || y2 == y1) {
                e = SectorClip{x1 - ox, y1 - oy, x2 - x1, y2 - y1};
            } else {
                // Clips are relative to their sector. For x 100 to 300, column 0 gets 100 with
                // width 28, column 1 gets 0 with width 128, and column 2 gets 0 with width 44.
                const int32_t left = clampInt(x1, ox, ox + kSector);
                const int32_t top = clampInt(y1, oy, oy + kSector);
                const int32_t right = clampInt(x2, ox, ox + kSector);
                const int32_t bottom = clampInt(y2, oy, oy + kSector);
                e = SectorClip{left - ox, top - oy, right - left, bottom - top};
            }
        }
    }
}

bool CView::slotClipInSector(int32_t index, SectorClip& clip) {
    if (index < 0 || index >= slots.count()) {
        debugLog("WRONG SLOT INDEX %i", static_cast<int>(index));
        return false;
    }
    const CViewSlot* s = slots[index];
    const int32_t* d = sectorDirtyRect;
    // An empty dirty rectangle or an invisible slot ends the search before the stored clips are
    // touched.
    if (d[2] == 0 || d[3] == 0 || s->sectorColumns == 0) return false;
    const int32_t c = sectorColumn - s->firstColumn;
    const int32_t r = sectorRow - s->firstRow;
    if (c < 0 || r < 0 || c >= s->sectorColumns || r >= s->sectorRows) return false;
    const SectorClip& e = s->clips[r * s->sectorColumns + c];
    if (e.width == 0 || e.height == 0) return false;
    // Clip and dirty rectangle both count from the sector's origin, so they can be compared
    // directly. A clip from 0 to 44 and a dirty part from 20 to 70 leave 20 with width 24. If they
    // do not overlap, the edges coincide and the result is true with an empty clip.
    const int32_t left = clampInt(e.x, d[0], d[0] + d[2]);
    const int32_t top = clampInt(e.y, d[1], d[1] + d[3]);
    const int32_t right = clampInt(e.x + e.width, d[0], d[0] + d[2]);
    const int32_t bottom = clampInt(e.y + e.height, d[1], d[1] + d[3]);
    clip = SectorClip{left, top, right - left, bottom - top};
    return true;
}

}  // namespace qel
