// Image slots: visible parts, per-sector clips, clips in the render sector, tiling and
// aligned image positions.
#include <gtest/gtest.h>

#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewslottest {
namespace {

using viewtest::LogCapture;
using viewtest::ViewTree;
using C = std::vector<int32_t>;

C clipOf(const CViewSlot* s, int32_t column, int32_t row) {
    const SectorClip& e = s->clips[(row - s->firstRow) * s->sectorColumns + (column - s->firstColumn)];
    return {e.x, e.y, e.width, e.height};
}

struct SlotTree : ViewTree {
    SlotTree() : ViewTree({{"width", "600"}, {"height", "400"}}) {
        v = add(main, "v", {{"placement", "overlay"}, {"width", "600"}, {"height", "400"}});
        layout();
        slot = v->addSlot();
    }
    CViewSlot* set(double x, double y, double w, double h) {
        v->setSlotRect(slot, x, y, w, h);
        return v->slots[slot];
    }
    CView* v = nullptr;
    int32_t slot = 0;
};

TEST(ViewSlots, SectorClips) {
    SlotTree t;
    EXPECT_EQ(t.slot, 2);
    EXPECT_EQ(t.v->slots[2]->parent, t.v->slots[0]);

    CViewSlot* s = t.set(120, 0, 20, 10);
    ASSERT_EQ(s->sectorColumns, 2);
    EXPECT_EQ(clipOf(s, 0, 0), (C{120, 0, 8, 10}));
    EXPECT_EQ(clipOf(s, 1, 0), (C{0, 0, 12, 10}));

    s = t.set(0, 0, 256, 10);
    ASSERT_EQ(s->sectorColumns, 3);
    EXPECT_EQ(clipOf(s, 2, 0)[2], 0) << "touching the edge gives a zero-width clip";

    s = t.set(10.2, 0, 0.1, 20);
    ASSERT_EQ(s->sectorColumns, 1);
    EXPECT_EQ(clipOf(s, 0, 0)[2], 0) << "visible but rounds to zero width";

    // R(v): tenths first, then whole pixels, halves away from zero.
    s = t.set(2.46, 2.44, 10, 10);
    EXPECT_EQ(clipOf(s, 0, 0)[0], 3);
    EXPECT_EQ(clipOf(s, 0, 0)[1], 2);

    s = t.set(700, 0, 20, 20);
    EXPECT_EQ(s->sectorColumns, 0) << "outside slot 0's visible part";
    EXPECT_DOUBLE_EQ(s->visible.width, 0.0);
}

TEST(ViewSlots, FixedSlotsAndBadIndexes) {
    LogCapture log;
    SlotTree t;
    const CLayoutRect before = t.v->slots[1]->rect;
    t.v->setSlotRect(1, 5, 5, 5, 5);
    t.v->setSlotRect(0, 5, 5, 5, 5);
    t.v->setSlotRect(99, 5, 5, 5, 5);
    t.v->clearSlotRect(-1);
    EXPECT_TRUE(t.v->slots[1]->rect.sameAs(before));
    t.v->sectorDirtyRect[2] = t.v->sectorDirtyRect[3] = 128;
    SectorClip clip;
    EXPECT_FALSE(t.v->slotClipInSector(7, clip));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "WRONG SLOT INDEX 7");
}

TEST(ViewSlots, ClipInRenderSector) {
    SlotTree t;
    t.set(120, 10, 20, 30);
    t.v->sectorColumn = 1;
    t.v->sectorRow = 0;
    int32_t* d = t.v->sectorDirtyRect;
    d[0] = 5, d[1] = 0, d[2] = 100, d[3] = 128;
    SectorClip clip;
    ASSERT_TRUE(t.v->slotClipInSector(t.slot, clip));
    EXPECT_EQ((C{clip.x, clip.y, clip.width, clip.height}), (C{5, 10, 7, 30})) << "cut to the dirty part";
    d[2] = 0;
    EXPECT_FALSE(t.v->slotClipInSector(t.slot, clip));
    d[2] = 100;
    t.v->sectorColumn = 3;
    EXPECT_FALSE(t.v->slotClipInSector(t.slot, clip)) << "outside the slot's grid";
}

TEST(ViewSlots, TilesAndAlignment) {
    std::vector<double> starts;
    forEachTileStart(50, 30, 128, 128, [&](double s) { starts.push_back(s); });
    EXPECT_EQ(starts, (std::vector<double>{110, 140, 170, 200, 230}));
    starts.clear();
    forEachTileStart(300, 30, 128, 128, [&](double s) { starts.push_back(s); });
    EXPECT_EQ(starts.front(), 120);
    starts.clear();
    forEachTileStart(0, 0, 0, 128, [&](double s) { starts.push_back(s); });
    EXPECT_TRUE(starts.empty());

    const CLayoutRect slot{100, 50, 41, 30};
    struct Case {
        int32_t h, v, x, y;
    };
    for (const Case& k : {Case{0, 0, 111, 60}, Case{1, 1, 121, 70}, Case{2, -1, 100, 50}}) {
        int32_t x = -1, y = -1;
        alignedImagePosition(slot, 20, 10, k.h, k.v, x, y);
        EXPECT_EQ((C{x, y}), (C{k.x, k.y})) << k.h << " " << k.v;
    }
}

}  // namespace
}  // namespace cviewslottest
}  // namespace qel
