// CSectorMap: sector registration and dirty sectors of a root view's back buffer.
#include "Sources/UI/Windows/CSectorMap.h"

#include <algorithm>
#include <cmath>

#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/CViewBasePlacement.h"

namespace qel {

template <class F>
void CSectorMap::forEachSector(const CLayoutRect& r, F f) {
    if (r.isEmpty()) return;
    const int32_t c0 = static_cast<int32_t>(std::floor(std::max(0.0, r.x) / kSectorSize));
    const int32_t r0 = static_cast<int32_t>(std::floor(std::max(0.0, r.y) / kSectorSize));
    const double right = r.x + r.width;
    const double bottom = r.y + r.height;
    if (right <= 0.0 || bottom <= 0.0) return;
    const int32_t c1 = static_cast<int32_t>(std::ceil(right / kSectorSize)) - 1;
    const int32_t r1 = static_cast<int32_t>(std::ceil(bottom / kSectorSize)) - 1;
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t col = c0; col <= c1; ++col) f(Key{col, row});
    }
}

void CSectorMap::listDirty(const Key& key) {
    if (std::find(m_dirty.begin(), m_dirty.end(), key) == m_dirty.end()) m_dirty.push_back(key);
}

void CSectorMap::invalidateRect(double x, double y, double width, double height) {
    forEachSector(CLayoutRect{x, y, width, height}, [&](const Key& key) {
        m_sectors[key].fullRepaint = true;
        listDirty(key);
    });
}

void CSectorMap::invalidateViewRect(const CLayoutRect& r, CViewBasePlacement* /*view*/) {
    forEachSector(r, [&](const Key& key) {
        m_sectors[key].dirtyRects.push_back(r);
        listDirty(key);
    });
}

void CSectorMap::moveView(CViewBasePlacement* view, const CLayoutRect& oldRect,
                          const CLayoutRect& newRect) {
    invalidateViewRect(oldRect, view);
    removeView(view, oldRect);
    forEachSector(newRect, [&](const Key& key) {
        std::vector<CViewBasePlacement*>& views = m_sectors[key].views;
        if (std::find(views.begin(), views.end(), view) != views.end()) return;
        auto at = std::upper_bound(views.begin(), views.end(), view,
                                   [](const CViewBasePlacement* a, const CViewBasePlacement* b) {
                                       return a->zOrder < b->zOrder;
                                   });
        views.insert(at, view);
    });
}

void CSectorMap::removeView(CViewBasePlacement* view, const CLayoutRect& r) {
    forEachSector(r, [&](const Key& key) {
        auto found = m_sectors.find(key);
        if (found == m_sectors.end()) return;
        std::vector<CViewBasePlacement*>& views = found->second.views;
        views.erase(std::remove(views.begin(), views.end(), view), views.end());
    });
}

CViewBasePlacement* CSectorMap::findViewAt(double x, double y) {
    if (x < 0.0 || y < 0.0) return nullptr;
    const Key key{static_cast<int32_t>(x / kSectorSize), static_cast<int32_t>(y / kSectorSize)};
    auto found = m_sectors.find(key);
    if (found == m_sectors.end()) return nullptr;
    const std::vector<CViewBasePlacement*>& views = found->second.views;
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const CViewArea* area = (*it)->area;
        if (area == nullptr || !area->visible) continue;
        const CLayoutRect& c = area->clipRect;
        if (x >= c.x && y >= c.y && x < c.x + c.width && y < c.y + c.height) return *it;
    }
    return nullptr;
}

const CSectorMap::Sector* CSectorMap::sector(int32_t column, int32_t row) const {
    auto found = m_sectors.find(Key{column, row});
    return found == m_sectors.end() ? nullptr : &found->second;
}

void CSectorMap::clearDirty() {
    for (const Key& key : m_dirty) {
        Sector& s = m_sectors[key];
        s.fullRepaint = false;
        s.dirtyRects.clear();
    }
    m_dirty.clear();
}

}  // namespace qel
