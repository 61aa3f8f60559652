// CSectorMap: the back buffer of one window: 128-pixel sectors, each with its tile, its cached
// static layer, its dirty rectangle and its views by z-index; the dirty-sector list; the hit test.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Views/CLinearBitmapDC.h"
#include "Sources/UI/Views/CViewAreaUpdateHandler.h"

namespace qel {

class CError;
class CView;

// A sector position: column and row. Sector (c, r) covers the window pixels x from 128c to
// 128c + 127 and y from 128r to 128r + 127.
struct CSectorPos {
    int32_t column = 0;
    int32_t row = 0;
    bool operator==(const CSectorPos&) const = default;
};

// One sector. Views are borrowed (the view tree owns them).
//
//   viewsByZIndex:  z-index (ascending, bottom first) -> views (later entries lie above)
//   static layer:   the views drawn before the first visible dynamic view of the sector
struct CSector {
    CLinearBitmapDC tile;              // 128 x 128 back-buffer pixels
    CLayoutRect dirtyRect;             // window pixels; all zero once drawn
    bool isStaticValid = false;        // staticLayer holds the current static layer
    CLinearBitmap staticLayer;         // the tile as it was after the static layer was drawn
    std::map<int32_t, std::vector<CView*>> viewsByZIndex;  // nodes stay until resize clears them
    std::vector<CView*> renderList;    // the render pass's list, bottom first

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

// Owned by a root view, created empty at its placement init; sized by the window renderer.
// GUI thread only; no lock.
//
// Rectangles are window pixels (x, y, width, height); one is empty when its width or height is
// below 1e-5. Rounding is half away from zero. Operations that take a rectangle do nothing for
// an empty rectangle or an empty grid; positions outside the grid and empty grid entries count
// as sectors without views.
class CSectorMap {
public:
    static constexpr int32_t kSectorSize = 128;
    static constexpr int32_t kSectorShift = 7;

    // Gives a new sector's tile its 128 x 128 surface; tests install one that fails. Null
    // restores the default (CLinearBitmapDC::resize).
    using TileAllocator = CError* (*)(CLinearBitmapDC& tile);
    static void setTileAllocator(TileAllocator allocator);

    CSectorMap() = default;
    // Frees every sector, last index first.
    ~CSectorMap();
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Sizes the grid for a window of width x height: (rounded(size) >> 7) + 1 sectors per axis
    // (640 gives 6, 639 gives 5). The same grid again changes nothing. Otherwise keeps the old
    // sectors inside the new grid, creates the missing ones, drops every static layer,
    // registers the visible views of the root's tree in each sector again and lists every
    // sector. When a tile cannot be made, the grid becomes the part of the old grid that lies
    // inside the new one (every entry a live sector, views registered, all listed), the
    // resizing flag is cleared and the error is returned: rendering goes on in that grid and
    // the next resize tries again.
    CError* resize(CView* root, double width, double height);

    // The columns and rows a rectangle touches: first and last, clamped into the grid;
    // 0 to -1 (nothing) for an empty rectangle or an empty grid.
    void getSectorRange(const CLayoutRect& r, int32_t& firstColumn, int32_t& lastColumn,
                        int32_t& firstRow, int32_t& lastRow) const;
    // The sector, or null outside the grid.
    CSector* sector(int32_t column, int32_t row) const;

    // Drops the static layer of every sector the rectangle touches and lists them (drawn whole).
    void invalidateRect(double x, double y, double width, double height);
    // Adds the rectangle to the dirty rectangles of the touched sectors and lists them; drops
    // the static layer where the view belongs to it.
    void invalidateViewRect(const CLayoutRect& r, CView* view);
    // Dirties the old rectangle's sectors and moves the view's registration from the sectors of
    // the old rectangle to those of the new one.
    void moveView(CView* view, const CLayoutRect& oldRect, const CLayoutRect& newRect);
    // Takes the view out of the sectors of the rectangle, dirtying them.
    void removeView(CView* view, const CLayoutRect& r);
    // True when the view is drawn before the first visible dynamic view of the sector.
    bool isInStaticLayer(const CSectorPos& pos, CView* view) const;
    // The top-most visible view whose visible rectangle holds the point: decorative views are
    // passed over unless forHint and they carry a hint; forHint then climbs to the nearest view
    // with a hint. A resolving "redirect-get-view-at" replaces the result. Null when none.
    CView* findViewAt(double x, double y, bool forHint = false) const;

    // ---- The record, in declaration order ----------------------------------------------------
    std::vector<CSectorPos> redrawnSectors;  // redrawn by the current render pass; may repeat
    bool isResizing = false;                 // render pass and paint do nothing while set
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<CSectorPos> dirtySectors;    // each position once, in first-listed order
    std::vector<CSector*> sectors;           // owned; sector (c, r) at c + r * columns

private:
    void listSector(const CSectorPos& pos);
    static void addDirtyRect(CSector& sector, const CLayoutRect& r);
    // Registers the visible views of the tree whose sector range holds (column, row).
    void registerTree(CSector& sector, int32_t column, int32_t row, CView* view) const;
    // Takes the view out of one sector of its old rectangle (moveView, removeView).
    void leaveSector(const CSectorPos& pos, CView* view, const CLayoutRect& r);
    void buildSectors(CView* root, const std::vector<CSector*>& old, int32_t oldColumns,
                      int32_t oldRows, CError*& err);
};

}  // namespace qel
