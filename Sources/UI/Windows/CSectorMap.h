// CSectorMap: the back-buffer map of a root view: 128-pixel sectors, the views registered in
// each and the dirty-sector list. A headless stand-in of the window side (no tiles yet).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/UI/Views/CViewAreaUpdateHandler.h"

namespace qel {

class CViewBasePlacement;

// Owned by a root view. GUI thread only.
class CSectorMap {
public:
    static constexpr int32_t kSectorSize = 128;

    struct Sector {
        bool fullRepaint = false;
        std::vector<CLayoutRect> dirtyRects;
        std::vector<CViewBasePlacement*> views;  // ascending z-order
    };
    using Key = std::pair<int32_t, int32_t>;  // column, row

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Flags every sector the rectangle touches for full repaint and lists each once;
    // a rectangle under 1e-5 wide or high is ignored.
    void invalidateRect(double x, double y, double width, double height);
    // Adds the rectangle to the dirty rectangles of the touched sectors and lists them.
    void invalidateViewRect(const CLayoutRect& r, CViewBasePlacement* view);
    // Dirties the old rectangle and moves the view's registration to the sectors of the new.
    void moveView(CViewBasePlacement* view, const CLayoutRect& oldRect, const CLayoutRect& newRect);
    // Removes the view from every sector the rectangle covered.
    void removeView(CViewBasePlacement* view, const CLayoutRect& r);
    // Top-most visible view registered under the point whose clip holds it, or null.
    CViewBasePlacement* findViewAt(double x, double y);

    const std::vector<Key>& dirtySectors() const { return m_dirty; }
    const Sector* sector(int32_t column, int32_t row) const;
    void clearDirty();

private:
    template <class F>
    void forEachSector(const CLayoutRect& r, F f);
    void listDirty(const Key& key);

    std::map<Key, Sector> m_sectors;
    std::vector<Key> m_dirty;
};

}  // namespace qel
