// CSectorMap: sector grid, view registration by z-index, dirty sectors and the hit test.
#include "Sources/UI/Windows/CSectorMap.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

CError* defaultTileAllocator(CLinearBitmapDC& tile) {
    return tile.resize(CSectorMap::kSectorSize, CSectorMap::kSectorSize);
}

// Never null, as setTileAllocator puts the default back for null; resize calls it unchecked.
CSectorMap::TileAllocator g_tileAllocator = &defaultTileAllocator;

bool isVisible(const CView* view) { return view->area != nullptr && view->area->visible; }

// Reads the area without a test, so isVisible has to be asked first.
const CLayoutRect& visibleRect(const CView* view) { return view->area->clipRect; }

// The sector of the axis for a rounded pixel position: negative positions count as 0.
int32_t sectorOf(double v) { return std::max(0, roundToInt32(v)) >> CSectorMap::kSectorShift; }

}  // namespace

void CSectorMap::setTileAllocator(TileAllocator allocator) {
    g_tileAllocator = allocator != nullptr ? allocator : &defaultTileAllocator;
}

CSectorMap::~CSectorMap() {
    for (auto it = sectors.rbegin(); it != sectors.rend(); ++it) delete *it;
}

void CSectorMap::getSectorRange(const CLayoutRect& r, int32_t& firstColumn, int32_t& lastColumn,
                                int32_t& firstRow, int32_t& lastRow) const {
    // The ranges include both ends. Last -1 below first 0 makes the callers' `<=` loops run zero
    // times.
    if (r.isEmpty() || columns == 0 || rows == 0) {
        firstColumn = firstRow = 0;
        lastColumn = lastRow = -1;
        return;
    }
    // Positions beyond the grid fall on its edge sectors. The last pixel covered is x + width - 1,
    // so a rectangle at 0 that is exactly one sector wide stays in column 0.
    firstColumn = std::min(sectorOf(r.x), columns - 1);
    lastColumn = std::min(sectorOf(r.x + r.width - 1.0), columns - 1);
    firstRow = std::min(sectorOf(r.y), rows - 1);
    lastRow = std::min(sectorOf(r.y + r.height - 1.0), rows - 1);
}

CSector* CSectorMap::sector(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
    const size_t index = static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(columns);
    return index < sectors.size() ? sectors[index] : nullptr;
}

// Keeps each position in the list once, however many rectangles touch the sector.
void CSectorMap::listSector(const CSectorPos& pos) {
    if (std::find(dirtySectors.begin(), dirtySectors.end(), pos) == dirtySectors.end()) {
        dirtySectors.push_back(pos);
    }
}

void CSectorMap::addDirtyRect(CSector& sector, const CLayoutRect& r) {
    CLayoutRect& d = sector.dirtyRect;
    if (d.isEmpty()) {
        d = r;
        return;
    }
    if (r.isEmpty()) return;
    // Grows to the box around both rectangles, including the gap between them: {0, 0, 10, 10} and
    // {20, 5, 10, 10} give {0, 0, 30, 15}.
    const double x = std::min(d.x, r.x);
    const double y = std::min(d.y, r.y);
    const double right = std::max(d.x + d.width, r.x + r.width);
    const double bottom = std::max(d.y + d.height, r.y + r.height);
    d = CLayoutRect{x, y, right - x, bottom - y};
}

// ---- Sizing ------------------------------------------------------------------------------------

void CSectorMap::registerTree(CSector& sector, int32_t column, int32_t row, CView* view) const {
    if (isVisible(view)) {
        int32_t c0, c1, r0, r1;
        getSectorRange(visibleRect(view), c0, c1, r0, r1);
        if (c0 <= column && column <= c1 && r0 <= row && row <= r1) {
            std::vector<CView*>& list = sector.viewsByZIndex[view->zOrder];
            if (std::find(list.begin(), list.end(), view) == list.end()) list.push_back(view);
        }
    }
    // Children are visited even when the view itself is hidden or outside the sector, since each
    // is tested by its own rectangle. A parent is listed before its children, so among equal
    // z-orders the hit test, which reads backwards, meets the child first.
    for (int32_t i = 0; i < view->children.count(); ++i) {
        auto* child = dynamic_cast<CView*>(view->children[i]);
        if (child != nullptr && child->parentView != nullptr) registerTree(sector, column, row, child);
    }
}

CError* CSectorMap::resize(CView* root, double width, double height) {
    // The added one gives at least one column even for width 0, and one spare column when the
    // width is an exact multiple of the sector size.
    const int32_t wantColumns = (std::max(0, roundToInt32(width)) >> kSectorShift) + 1;
    const int32_t wantRows = (std::max(0, roundToInt32(height)) >> kSectorShift) + 1;
    // An unchanged grid returns early, with its sectors, registrations and dirty list untouched.
    if (wantColumns == columns && wantRows == rows) return nullptr;
    isResizing = true;
    const int32_t oldColumns = columns;
    const int32_t oldRows = rows;
    auto inOld = [&](int32_t c, int32_t r) { return c < oldColumns && r < oldRows; };

    // Every missing sector is made before the grid changes, so that a failure can fall back to
    // the part of the old grid inside the new one, which needs no new sector.
    CError* err = nullptr;
    std::vector<CSector*> made;
    for (int32_t r = 0; r < wantRows && err == nullptr; ++r) {
        for (int32_t c = 0; c < wantColumns; ++c) {
            if (inOld(c, r)) continue;
            auto* s = new CSector();
            if (CError* tileErr = g_tileAllocator(s->tile)) {
                err = QEL_PASS(tileErr);
                delete s;
                break;
            }
            // An error of the static layer is discarded and the sector is still used; only a
            // failed tile stops the resize.
            CError::destroy(s->staticLayer.resize(kSectorSize, kSectorSize));
            made.push_back(s);
        }
    }
    int32_t newColumns = wantColumns;
    int32_t newRows = wantRows;
    if (err != nullptr) {
        for (CSector* s : made) delete s;
        made.clear();
        // Example: growing from 4 x 3 to 6 x 2 fails, so the grid becomes 4 x 2. Each slot of it
        // comes from the old grid, and `made`, now empty, is never read below.
        newColumns = std::min(oldColumns, wantColumns);
        newRows = std::min(oldRows, wantRows);
    }

    std::vector<CSector*> old;
    old.swap(sectors);
    sectors.assign(static_cast<size_t>(newColumns) * static_cast<size_t>(newRows), nullptr);
    columns = newColumns;
    rows = newRows;
    // New sectors were made row by row, and this loop visits the slots in the same order, so a
    // running index is enough to match them.
    size_t next = 0;
    for (int32_t r = 0; r < newRows; ++r) {
        for (int32_t c = 0; c < newColumns; ++c) {
            CSector*& slot = sectors[static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(newColumns)];
            if (inOld(c, r)) {
                CSector*& previous = old[static_cast<size_t>(c) + static_cast<size_t>(r) * static_cast<size_t>(oldColumns)];
                slot = previous;
                // Marks the sector as taken over; the deletion after the loop then frees only
                // those that fell outside the new grid.
                previous = nullptr;
            } else {
                slot = made[next++];
            }
            slot->isStaticValid = false;
            // Registrations are rebuilt from the view tree; without a root the sectors stay empty
            // of views.
            slot->viewsByZIndex.clear();
            if (root != nullptr) registerTree(*slot, c, r, root);
            listSector(CSectorPos{c, r});
        }
    }
    for (auto it = old.rbegin(); it != old.rend(); ++it) delete *it;
    // Positions listed before a shrink that now lie outside the grid are gone with their sectors.
    std::erase_if(dirtySectors, [&](const CSectorPos& p) { return p.column >= columns || p.row >= rows; });
    std::erase_if(redrawnSectors, [&](const CSectorPos& p) { return p.column >= columns || p.row >= rows; });
    isResizing = false;
    // An error can come back although the grid has changed: it then has the reduced size set
    // above.
    return err != nullptr ? QEL_PASS(err) : nullptr;
}

// ---- Invalidation and registration -------------------------------------------------------------

void CSectorMap::invalidateRect(double x, double y, double width, double height) {
    int32_t c0, c1, r0, r1;
    getSectorRange(CLayoutRect{x, y, width, height}, c0, c1, r0, r1);
    for (int32_t c = c0; c <= c1; ++c) {
        for (int32_t r = r0; r <= r1; ++r) {
            // No view is known here, so the static layer is always rebuilt, whereas
            // invalidateViewRect does so only for a view that is part of it.
            if (CSector* s = sector(c, r)) s->isStaticValid = false;
            listSector(CSectorPos{c, r});
        }
    }
}

void CSectorMap::invalidateViewRect(const CLayoutRect& rect, CView* view) {
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t c = c0; c <= c1; ++c) {
        for (int32_t r = r0; r <= r1; ++r) {
            CSector* s = sector(c, r);
            if (s == nullptr) continue;
            if (isInStaticLayer(CSectorPos{c, r}, view)) s->isStaticValid = false;
            // The whole rectangle is added to each sector it touches, not cut to the sector's
            // bounds.
            addDirtyRect(*s, rect);
            listSector(CSectorPos{c, r});
        }
    }
}

bool CSectorMap::isInStaticLayer(const CSectorPos& pos, CView* view) const {
    if (view->isDynamic) return false;
    const CSector* s = sector(pos.column, pos.row);
    if (s == nullptr) return false;
    // The static layer ends below the first visible dynamic view. With A at z 0, a dynamic B at z
    // 1 and C at z 2, A belongs to it but C does not, because C is drawn over B.
    for (const auto& [z, list] : s->viewsByZIndex) {
        for (CView* v : list) {
            if (!isVisible(v)) continue;
            if (v->isDynamic) return false;
            if (v == view) return true;
        }
    }
    return false;
}

void CSectorMap::leaveSector(const CSectorPos& pos, CView* view, const CLayoutRect& r) {
    CSector* s = sector(pos.column, pos.row);
    if (s == nullptr) return;
    // The view is looked up under its present zOrder, so it must leave before that value changes.
    auto node = s->viewsByZIndex.find(view->zOrder);
    if (node == s->viewsByZIndex.end()) return;
    // Has to be asked before the view is erased below, as the answer depends on finding it in the
    // lists.
    if (isInStaticLayer(pos, view)) {
        s->isStaticValid = false;
    } else {
        addDirtyRect(*s, r);
    }
    listSector(pos);
    std::vector<CView*>& list = node->second;
    auto at = std::find(list.begin(), list.end(), view);
    if (at != list.end()) list.erase(at);
}

void CSectorMap::moveView(CView* view, const CLayoutRect& oldRect, const CLayoutRect& newRect) {
    int32_t oc0, oc1, or0, or1, nc0, nc1, nr0, nr1;
    getSectorRange(oldRect, oc0, oc1, or0, or1);
    getSectorRange(newRect, nc0, nc1, nr0, nr1);
    for (int32_t c = oc0; c <= oc1; ++c) {
        for (int32_t r = or0; r <= or1; ++r) {
            CSector* s = sector(c, r);
            if (s == nullptr) continue;
            addDirtyRect(*s, oldRect);
            listSector(CSectorPos{c, r});
        }
    }
    // A move within the same sectors needs no change of registration.
    if (oc0 == nc0 && oc1 == nc1 && or0 == nr0 && or1 == nr1) return;
    auto outside = [](int32_t c, int32_t r, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
        return c < c0 || c > c1 || r < r0 || r > r1;
    };
    for (int32_t c = nc0; c <= nc1; ++c) {
        for (int32_t r = nr0; r <= nr1; ++r) {
            // Only the difference is handled: from columns 1-2 to 2-3, column 3 gains the view,
            // column 1 loses it and column 2 is left alone. An empty old rectangle registers the
            // view everywhere in the new range, an empty new one removes it from the old range.
            if (!outside(c, r, oc0, oc1, or0, or1)) continue;
            CSector* s = sector(c, r);
            if (s == nullptr) continue;
            std::vector<CView*>& list = s->viewsByZIndex[view->zOrder];
            if (std::find(list.begin(), list.end(), view) == list.end()) list.push_back(view);
        }
    }
    for (int32_t c = oc0; c <= oc1; ++c) {
        for (int32_t r = or0; r <= or1; ++r) {
            if (outside(c, r, nc0, nc1, nr0, nr1)) leaveSector(CSectorPos{c, r}, view, oldRect);
        }
    }
}

// `rect` must cover the sectors the view is registered in; any sector outside it keeps its pointer
// to the view.
void CSectorMap::removeView(CView* view, const CLayoutRect& rect) {
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t c = c0; c <= c1; ++c) {
        for (int32_t r = r0; r <= r1; ++r) leaveSector(CSectorPos{c, r}, view, rect);
    }
}

// ---- Hit test ----------------------------------------------------------------------------------

CView* CSectorMap::findViewAt(double x, double y, bool forHint) const {
    const int32_t px = roundToInt32(x);
    const int32_t py = roundToInt32(y);
    if (px < 0 || py < 0) return nullptr;
    const CSector* s = sector(px >> kSectorShift, py >> kSectorShift);
    if (s == nullptr) return nullptr;
    CView* hit = nullptr;
    // Runs from the highest z-order down, and within one from the last registered view to the
    // first, so the first match is the topmost view.
    for (auto node = s->viewsByZIndex.rbegin(); node != s->viewsByZIndex.rend() && hit == nullptr; ++node) {
        const std::vector<CView*>& list = node->second;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            CView* v = *it;
            if (!isVisible(v)) continue;
            // Decorative views let the pointer through, except that a hint search accepts one with
            // a hint of its own.
            if (v->isDecorative && !(forHint && !v->hint.isEmpty())) continue;
            const CLayoutRect& c = visibleRect(v);
            // The right and bottom edges are excluded, so on the border of two adjoining views
            // only one matches.
            if (x >= c.x && y >= c.y && x < c.x + c.width && y < c.y + c.height) {
                hit = v;
                break;
            }
        }
    }
    if (hit == nullptr) return nullptr;
    // A hint may come from an ancestor: a label without one inside a panel with one yields the
    // panel, and no hint up to the root yields null.
    if (forHint) {
        while (hit != nullptr && hit->hint.isEmpty()) hit = hit->parentCView;
        if (hit == nullptr) return nullptr;
    }
    // The redirect comes last and its target is returned as it is, without a test of visibility,
    // position or hint.
    if (CView* redirect = hit->redirectTarget.tryGet()) return redirect;
    return hit;
}

}  // namespace qel
