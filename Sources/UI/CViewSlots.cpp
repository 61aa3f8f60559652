// CView: image slots, their per-sector clips and the image placement helpers.
#include <cmath>

#include "Sources/Core/CDebugLog.h"
#include "Sources/UI/CView.h"

namespace qel {

namespace {

// Turns a slot's floating-point rectangle into integer clips, one for each 128-pixel square sector
// it touches, so that drawing a sector needs a lookup and one more cut. Setting or clearing a
// rectangle runs updateSlotClip, which cuts it to the parent's visible part and fills the clip
// grid. slotClipInSector later picks the entry for the view's current sector and cuts it to the
// dirty rectangle. updateSlotClip reads the parent's visible rectangle as it stands and recomputes
// no children, so a parent has to be updated before them.
constexpr int32_t kSector = 128;

int32_t roundHalfAwayInt(double x) {
    // Mirrors the sign so that halves move away from zero on both sides: 2.5 gives 3 and -2.5
    // gives -3, where floor(x + 0.5) alone would give -2.
    return static_cast<int32_t>(x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x));
}

// Tenths first, then whole pixels: a value within 0.05 below a half rounds up.
int32_t roundTwice(double v) { return roundHalfAwayInt(roundHalfAwayInt(v * 10.0) * 0.1); }

int32_t clampInt(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void alignedImagePosition(const CLayoutRect& slotRect, double layerWidth, double layerHeight,
                          int32_t alignH, int32_t alignV, int32_t& x, int32_t& y) {
    double px = slotRect.x;
    double py = slotRect.y;
    // A code other than 0 or 1 leaves the image at the left or top edge. An image larger than the
    // slot gets a negative offset: 40 wide, centred in 30, starts 5 pixels to the left of it.
    if (alignH == 0) px += (slotRect.width - layerWidth) * 0.5;
    else if (alignH == 1) px += slotRect.width - layerWidth;
    if (alignV == 0) py += (slotRect.height - layerHeight) * 0.5;
    else if (alignV == 1) py += slotRect.height - layerHeight;
    x = roundHalfAwayInt(px);
    y = roundHalfAwayInt(py);
}

int32_t CView::addSlot() {
    CViewSlot* slot = appendSlot();
    const int32_t index = slots.count() - 1;
    // The first slot stays without a parent, so its rectangle is not cut; each later one is cut to
    // slot 0.
    if (index >= 1) slot->parent = slots[0];
    return index;
}

void CView::setSlotRect(int32_t index, double x, double y, double width, double height) {
    if (index <= viewSlot || index >= slots.count()) return;
    const CLayoutRect& total = area->totalRect;
    // Callers pass positions relative to the view, while the stored rectangle includes the area's
    // origin: x = 10 with total.x = 100 is kept as 110.
    slots[index]->rect = CLayoutRect{x + total.x, y + total.y, width, height};
    updateSlotClip(slots[index]);
}

void CView::clearSlotRect(int32_t index) {
    if (index <= viewSlot || index >= slots.count()) return;
    slots[index]->rect = CLayoutRect();
    updateSlotClip(slots[index]);
}

void CView::updateSlotClip(CViewSlot* s) {
    s->visible = s->rect;
    CLayoutRect& v = s->visible;
    if (s->parent != nullptr) {
        if (v.width < 1e-5) {
            // Zero columns marks a slot with nothing to draw. The other grid fields keep their old
            // values on this path, so sectorColumns must be tested before they are used.
            s->sectorColumns = 0;
            return;
        }
        if (v.height >= 1e-5) {
            const CLayoutRect& p = s->parent->visible;
            if (p.width < 1e-5 || p.height < 1e-5) {
                v = CLayoutRect();
            } else {
                // Both edges are clamped, not the size. With a parent from 0 to 100, a slot from
                // 90 to 130 becomes 90 to 100, and one from 120 to 150 collapses to width 0, which
                // the next test catches.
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
    // Edges are rounded, not sizes, so two slots that share an edge meet on the same pixel. An
    // edge at 10.46 goes to 105 tenths and then to 11, where rounding once would give 10.
    const int32_t x1 = roundTwice(v.x);
    const int32_t y1 = roundTwice(v.y);
    const int32_t x2 = roundTwice(v.x + v.width);
    const int32_t y2 = roundTwice(v.y + v.height);
    s->firstColumn = (x1 > 0 ? x1 : 0) / kSector;
    s->firstRow = (y1 > 0 ? y1 : 0) / kSector;
    // Both end sectors are counted: edges 100 and 300 give columns 0 to 2, so three. A right edge
    // exactly on 256 also counts column 2, whose entry then has width 0 and is turned down by
    // slotClipInSector.
    s->sectorColumns = (x2 > 0 ? x2 : 0) / kSector - s->firstColumn + 1;
    s->sectorRows = (y2 > 0 ? y2 : 0) / kSector - s->firstRow + 1;
    s->clips.setCount(s->sectorColumns * s->sectorRows);
    for (int32_t r = 0; r < s->sectorRows; ++r) {
        for (int32_t c = 0; c < s->sectorColumns; ++c) {
            const int32_t ox = (s->firstColumn + c) * kSector;
            const int32_t oy = (s->firstRow + r) * kSector;
            SectorClip& e = s->clips[r * s->sectorColumns + c];
            // A thin slot can pass the 1e-5 tests and still round to no pixels: 10.1 to 10.3 gives
            // 10 and 10.
            if (x2 == x1 || y2 == y1) {
                e = SectorClip{x1 - ox, y1 - oy, x2 - x1, y2 - y1};
            } else {
                const int32_t left = clampInt(x1, ox, ox + kSector);
                const int32_t top = clampInt(y1, oy, oy + kSector);
                const int32_t right = clampInt(x2, ox, ox + kSector);
                const int32_t bottom = clampInt(y2, oy, oy + kSector);
                // Entries are relative to their own sector. Edges 100 and 300 give x 100 width 28,
                // then x 0 width 128, then x 0 width 44.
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
    // On each false return the caller's clip is left untouched.
    if (d[2] == 0 || d[3] == 0 || s->sectorColumns == 0) return false;
    const int32_t c = sectorColumn - s->firstColumn;
    const int32_t r = sectorRow - s->firstRow;
    if (c < 0 || r < 0 || c >= s->sectorColumns || r >= s->sectorRows) return false;
    const SectorClip& e = s->clips[r * s->sectorColumns + c];
    if (e.width == 0 || e.height == 0) return false;
    const int32_t left = clampInt(e.x, d[0], d[0] + d[2]);
    const int32_t top = clampInt(e.y, d[1], d[1] + d[3]);
    const int32_t right = clampInt(e.x + e.width, d[0], d[0] + d[2]);
    const int32_t bottom = clampInt(e.y + e.height, d[1], d[1] + d[3]);
    // An entry that misses the dirty rectangle clamps to zero width or height and still returns
    // true.
    clip = SectorClip{left, top, right - left, bottom - top};
    return true;
}

}  // namespace qel
