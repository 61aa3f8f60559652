// The back buffer of a root view: grid sizes and ranges, view registration by z-index, dirty
// rectangles and static layers, the hit test, and a resize whose tile cannot be made. Sector
// (c, r) covers the window pixels 128c to 128c + 127 across and 128r to 128r + 127 down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace csectormaptest {
namespace {

using viewtest::rect;
using viewtest::str;
using viewtest::takeEntries;
using viewtest::ViewTree;

using Positions = std::vector<CSectorPos>;

std::string name(const CView* v) { return v == nullptr ? "<none>" : str(v->fullName); }

// Views of one sector, bottom first.
std::vector<std::string> viewsIn(const CSectorMap& map, int32_t column, int32_t row) {
    std::vector<std::string> out;
    const CSector* s = map.sector(column, row);
    if (s == nullptr) return out;
    for (const auto& [z, list] : s->viewsByZIndex) {
        for (const CView* v : list) out.push_back(name(v));
    }
    return out;
}

// An overlay view at (x, y) of the parent, w x h, created with the further attributes (flags
// such as "is-decorative" are read at init).
CView* place(ViewTree&, CObject* parent, const char* n, int x, int y, int w, int h, viewtest::Attrs more = {}) {
    std::string border = "L";
    border.append(std::to_string(x)).append(" T").append(std::to_string(y));
    const std::string width = std::to_string(w);
    const std::string height = std::to_string(h);
    CAttributeMap map;
    viewtest::fill(map, {{"placement", "overlay"}, {"width", width.c_str()}, {"height", height.c_str()},
                         {"outer-border", border.c_str()}});
    viewtest::fill(map, more);
    CView* v = nullptr;
    ViewTree::expectOk(parent->createChild(v, CString("ui:view"), CString(n), false, nullptr, &map));
    return v;
}

TEST(SectorMap, GridSizeFromTheWindowSize) {
    struct Case {
        double width, height;
        int32_t columns, rows;
    };
    // A size that is a whole multiple of 128 gets one sector more than it needs.
    for (const Case& k : {Case{640, 128, 6, 2}, Case{639, 127, 5, 1}, Case{256, 100, 3, 1},
                          Case{127.4, 0, 1, 1}, Case{127.5, 0, 2, 1}, Case{-20, -1, 1, 1}}) {
        CSectorMap map;
        ASSERT_EQ(map.resize(nullptr, k.width, k.height), nullptr);
        EXPECT_EQ(map.columns, k.columns) << k.width;
        EXPECT_EQ(map.rows, k.rows) << k.height;
        EXPECT_EQ(map.sectors.size(), static_cast<size_t>(k.columns * k.rows));
        EXPECT_EQ(map.dirtySectors.size(), map.sectors.size()) << "a new grid is listed whole";
        for (const CSector* s : map.sectors) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->tile.width, 128);
            EXPECT_EQ(s->staticLayer.height, 128);
            EXPECT_FALSE(s->isStaticValid);
        }
    }
    CSectorMap map;
    ASSERT_EQ(map.resize(nullptr, 256, 100), nullptr);
    map.dirtySectors.clear();
    ASSERT_EQ(map.resize(nullptr, 300, 120), nullptr);
    EXPECT_EQ(map.columns, 3);
    EXPECT_TRUE(map.dirtySectors.empty()) << "the same grid changes nothing";
}

TEST(SectorMap, SectorRangeOfARectangle) {
    CSectorMap map;
    ASSERT_EQ(map.resize(nullptr, 500, 300), nullptr);  // 4 x 3 sectors
    struct Case {
        const char* what;
        CLayoutRect r;
        int32_t c0, c1, r0, r1;
    };
    const Case cases[] = {
        {"one whole sector", {0, 0, 128, 128}, 0, 0, 0, 0},
        {"128.5 wide: rounded(127.5) = 128", {0, 0, 128.5, 10}, 0, 1, 0, 0},
        {"left of the grid", {-50, 10, 20, 10}, 0, 0, 0, 0},
        {"beyond the right edge", {5000, 10, 20, 10}, 3, 3, 0, 0},
        {"beyond the bottom edge", {10, 900, 10, 10}, 0, 0, 2, 2},
        {"across everything", {-10, -10, 2000, 2000}, 0, 3, 0, 2},
        {"empty: 1e-6 wide", {10, 10, 1e-6, 50}, 0, -1, 0, -1},
    };
    for (const Case& k : cases) {
        int32_t c0, c1, r0, r1;
        map.getSectorRange(k.r, c0, c1, r0, r1);
        EXPECT_EQ((std::vector<int32_t>{c0, c1, r0, r1}), (std::vector<int32_t>{k.c0, k.c1, k.r0, k.r1})) << k.what;
    }
    CSectorMap empty;
    int32_t c0, c1, r0, r1;
    empty.getSectorRange(CLayoutRect{0, 0, 10, 10}, c0, c1, r0, r1);
    EXPECT_EQ(c1, -1) << "an empty grid has no range";
    EXPECT_EQ(empty.findViewAt(1, 1), nullptr);
}

TEST(SectorMap, EmptyRectanglesChangeNothing) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    CView* v = place(t, t.main, "v", 10, 10, 20, 20);
    t.layout();
    t.sizeBackBuffer();
    CSectorMap& map = *t.main->sectorMap;
    map.dirtySectors.clear();
    const CLayoutRect thin{10, 10, 1e-6, 50};
    map.invalidateRect(thin.x, thin.y, thin.width, thin.height);
    map.invalidateViewRect(thin, v);
    map.removeView(v, thin);
    EXPECT_TRUE(map.dirtySectors.empty());
    EXPECT_EQ(viewsIn(map, 0, 0), (std::vector<std::string>{"ui.main", "ui.main.v"}));
}

TEST(SectorMap, GrowingKeepsOldTilesAndRegistersAgain) {
    ViewTree t({{"width", "200"}, {"height", "100"}});  // 2 x 1 sectors
    place(t, t.main, "a", 150, 10, 200, 150);
    t.layout();
    CSectorMap& map = *t.main->sectorMap;
    ASSERT_EQ(map.resize(t.main, 200, 100), nullptr);
    const CSector* first = map.sector(0, 0);
    const CSector* second = map.sector(1, 0);
    map.dirtySectors.clear();
    ASSERT_EQ(map.resize(t.main, 300, 200), nullptr);  // 3 x 2
    EXPECT_EQ(map.sector(0, 0), first);
    EXPECT_EQ(map.sector(1, 0), second);
    EXPECT_EQ(map.dirtySectors.size(), 6u);
    // "a" covers x 150..350 and y 10..160 of the root, which is itself clipped to 200 x 100.
    EXPECT_EQ(viewsIn(map, 0, 0), (std::vector<std::string>{"ui.main"}));
    EXPECT_EQ(viewsIn(map, 1, 0), (std::vector<std::string>{"ui.main", "ui.main.a"}));
    EXPECT_EQ(viewsIn(map, 2, 1), (std::vector<std::string>{}));
    ASSERT_EQ(map.resize(t.main, 100, 100), nullptr);  // 1 x 1
    EXPECT_EQ(map.sectors.size(), 1u);
    EXPECT_EQ(map.sector(0, 0), first);
    EXPECT_EQ(map.sector(1, 0), nullptr);
    EXPECT_EQ(map.dirtySectors, (Positions{{0, 0}})) << "positions outside the grid leave the list";
    EXPECT_EQ(viewsIn(map, 0, 0), (std::vector<std::string>{"ui.main", "ui.main.a"}))
        << "a view beyond the right edge belongs to the last column";
}

TEST(SectorMap, MovingViewsBetweenSectors) {
    ViewTree t({{"width", "400"}, {"height", "200"}});
    CView* v = place(t, t.main, "v", 10, 10, 20, 20);
    t.layout();
    t.sizeBackBuffer();
    CSectorMap& map = *t.main->sectorMap;
    map.dirtySectors.clear();

    // Within the same sector: the old rectangle is only added to its dirty rectangle.
    map.moveView(v, CLayoutRect{10, 10, 20, 20}, CLayoutRect{40, 10, 20, 20});
    EXPECT_EQ(map.dirtySectors, (Positions{{0, 0}}));
    EXPECT_EQ(viewsIn(map, 0, 0), (std::vector<std::string>{"ui.main", "ui.main.v"}));
    EXPECT_EQ(rect(map.sector(0, 0)->dirtyRect), (std::vector<double>{10, 10, 20, 20}));

    // To sector (2, 0): appended there, gone from (0, 0) whose node stays with an empty list.
    map.moveView(v, CLayoutRect{40, 10, 20, 20}, CLayoutRect{260, 10, 20, 20});
    EXPECT_EQ(viewsIn(map, 2, 0), (std::vector<std::string>{"ui.main", "ui.main.v"}));
    EXPECT_EQ(viewsIn(map, 0, 0), (std::vector<std::string>{"ui.main"}));
    EXPECT_EQ(map.sector(0, 0)->viewsByZIndex.count(v->zOrder), 1u);
    EXPECT_EQ(rect(map.sector(0, 0)->dirtyRect), (std::vector<double>{10, 10, 50, 20})) << "the union";

    // An empty new rectangle takes the view out; an empty old one registers it again.
    map.moveView(v, CLayoutRect{260, 10, 20, 20}, CLayoutRect{});
    EXPECT_EQ(viewsIn(map, 2, 0), (std::vector<std::string>{"ui.main"}));
    map.moveView(v, CLayoutRect{}, CLayoutRect{140, 140, 20, 20});
    EXPECT_EQ(viewsIn(map, 1, 1), (std::vector<std::string>{"ui.main", "ui.main.v"}));
}

TEST(SectorMap, StaticLayerAndDirtyRectangles) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    CView* low = place(t, t.main, "low", 0, 0, 20, 20);
    place(t, t.main, "anim", 0, 0, 20, 20, {});
    CView* high = place(t, t.main, "high", 0, 0, 20, 20);
    t.layout();
    t.sizeBackBuffer();
    CSectorMap& map = *t.main->sectorMap;
    CView* anim = dynamic_cast<CView*>(t.main->findObject(CString(".anim")));
    ASSERT_NE(anim, nullptr);
    anim->isDynamic = true;  // "is-dynamic" is read once, at init
    EXPECT_TRUE(map.isInStaticLayer(CSectorPos{0, 0}, low));
    EXPECT_FALSE(map.isInStaticLayer(CSectorPos{0, 0}, high)) << "drawn above a dynamic view";
    EXPECT_FALSE(map.isInStaticLayer(CSectorPos{0, 0}, anim));
    EXPECT_FALSE(map.isInStaticLayer(CSectorPos{5, 0}, low)) << "outside the grid";

    CSector& s = *map.sector(0, 0);
    s.isStaticValid = true;
    s.dirtyRect = CLayoutRect{};
    map.invalidateViewRect(CLayoutRect{0, 0, 20, 20}, high);
    EXPECT_TRUE(s.isStaticValid) << "a view above the static layer only dirties its rectangle";
    EXPECT_EQ(rect(s.dirtyRect), (std::vector<double>{0, 0, 20, 20}));
    map.invalidateViewRect(CLayoutRect{5, 5, 30, 5}, low);
    EXPECT_FALSE(s.isStaticValid);
    EXPECT_EQ(rect(s.dirtyRect), (std::vector<double>{0, 0, 35, 20}));

    // A hidden dynamic view no longer splits the layers.
    anim->area->visible = false;
    EXPECT_TRUE(map.isInStaticLayer(CSectorPos{0, 0}, high));
    anim->area->visible = true;

    s.isStaticValid = true;
    map.dirtySectors.clear();
    map.invalidateRect(100, 100, 50, 50);  // sectors (0, 0) to (1, 1)
    EXPECT_FALSE(s.isStaticValid);
    EXPECT_EQ(map.dirtySectors, (Positions{{0, 0}, {0, 1}, {1, 0}, {1, 1}})) << "columns outer, rows inner";
    map.invalidateRect(100, 100, 50, 50);
    EXPECT_EQ(map.dirtySectors.size(), 4u) << "each listed once";
}

TEST(SectorMap, HitTestOrderDecorativeViewsHintsAndRedirects) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    place(t, t.main, "button", 10, 10, 100, 30, {{"hint", "Press"}});
    place(t, t.main, "deco", 10, 10, 50, 30, {{"is-decorative", "true"}, {"hint", "Deco"}});
    place(t, t.main, "mute", 60, 10, 50, 30, {{"is-decorative", "true"}});
    place(t, t.main, "label", 150, 10, 60, 20, {{"redirect-get-view-at", "^button"}});
    CView* panel = place(t, t.main, "panel", 10, 100, 100, 50, {{"hint", "Panel"}});
    place(t, panel, "child", 0, 0, 40, 40);
    t.layout();
    t.sizeBackBuffer();
    const CSectorMap& map = *t.main->sectorMap;
    struct Case {
        double x, y;
        bool forHint;
        const char* want;
    };
    const Case cases[] = {
        {20, 20, false, "ui.main.button"},   // the decorative view on top is passed over
        {20, 20, true, "ui.main.deco"},      // ... unless it has a hint
        {70, 20, true, "ui.main.button"},    // a decorative view without a hint never counts
        {160, 15, false, "ui.main.button"},  // the label redirects to its button
        {160, 15, true, "<none>"},           // no hint on the label or above it
        {20, 110, false, "ui.main.panel.child"},
        {20, 110, true, "ui.main.panel"},    // climbs to the nearest view with a hint
        {250, 150, false, "ui.main"},
        {-0.4, 10, false, "<none>"},         // sector (0, 0), but no view holds x = -0.4
        {299.9, 10, false, "ui.main"},
        {300, 10, false, "<none>"},          // past the root's right edge
        {400, 10, false, "<none>"},          // outside the grid
    };
    for (const Case& k : cases) {
        EXPECT_EQ(name(map.findViewAt(k.x, k.y, k.forHint)), k.want) << k.x << ", " << k.y << " hint " << k.forHint;
    }
}

// Tiles fail after a number of good ones.
int g_goodTiles = 0;
CError* failingTiles(CLinearBitmapDC& tile) {
    if (g_goodTiles-- <= 0) return QEL_ERROR("No tile");
    return tile.resize(CSectorMap::kSectorSize, CSectorMap::kSectorSize);
}

TEST(SectorMap, AFailedResizeKeepsAConsistentSmallerGrid) {
    ViewTree t({{"width", "200"}, {"height", "100"}});
    place(t, t.main, "v", 150, 10, 20, 20);
    t.layout();
    CSectorMap& map = *t.main->sectorMap;
    ASSERT_EQ(map.resize(t.main, 200, 100), nullptr);  // 2 x 1

    // 3 x 2 needs four new tiles and the third fails: the old 2 x 1 grid stays. 1 x 3 shrinks
    // one axis and grows the other; its second new tile fails: what both grids share, 1 x 1.
    struct Case {
        double width, height;
        int goodTiles;
        int32_t columns, rows;
    };
    for (const Case& k : {Case{300, 200, 2, 2, 1}, Case{100, 300, 1, 1, 1}}) {
        g_goodTiles = k.goodTiles;
        CSectorMap::setTileAllocator(&failingTiles);
        map.dirtySectors.clear();
        const std::vector<std::string> entries = takeEntries(map.resize(t.main, k.width, k.height));
        CSectorMap::setTileAllocator(nullptr);
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[0], "No tile");
        EXPECT_NE(entries[2].find("Sources/UI/Windows/CSectorMap.cpp"), std::string::npos);
        EXPECT_NE(entries[3].find("Sources/UI/Windows/CSectorMap.cpp"), std::string::npos);
        EXPECT_FALSE(map.isResizing) << "render passes and paints go on";
        EXPECT_EQ(map.columns, k.columns) << k.width;
        EXPECT_EQ(map.rows, k.rows);
        ASSERT_EQ(map.sectors.size(), static_cast<size_t>(k.columns * k.rows));
        for (const CSector* s : map.sectors) ASSERT_NE(s, nullptr);
        EXPECT_EQ(map.dirtySectors.size(), map.sectors.size()) << "drawn whole next pass";
    }
    EXPECT_EQ(map.sector(0, 0)->viewsByZIndex.empty(), false);
    // The next resize with tiles to spare reaches the size asked for.
    ASSERT_EQ(map.resize(t.main, 200, 100), nullptr);
    EXPECT_EQ(map.columns, 2);
    EXPECT_EQ(viewsIn(map, 1, 0), (std::vector<std::string>{"ui.main", "ui.main.v"}));

    // From an empty grid the fallback is the empty grid.
    CSectorMap fresh;
    g_goodTiles = 0;
    CSectorMap::setTileAllocator(&failingTiles);
    CError* err = fresh.resize(t.main, 200, 100);
    CSectorMap::setTileAllocator(nullptr);
    ASSERT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_EQ(fresh.columns, 0);
    EXPECT_FALSE(fresh.isResizing);
    EXPECT_EQ(fresh.findViewAt(10, 10), nullptr);
    ASSERT_EQ(fresh.resize(t.main, 200, 100), nullptr);
    EXPECT_EQ(fresh.columns, 2);
}

}  // namespace
}  // namespace csectormaptest
}  // namespace qel
