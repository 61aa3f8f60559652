// The control surface's model without an audio side: the band-type table, the note read-out,
// hit tests on drawn records, layers and their point definitions, and the slider tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Surface/CControlSurfaceLayer.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace ccontrolsurfacebasetest {
namespace {

using viewtest::str;

// The static initialiser runs on the first call alone, so each test's SetUp may call this freely.
// The view creators go in before the surface rows. The swatch gets the plain CObject class table,
// while the surface and its layer bring their own.
void registerSurfaceCreators() {
    static const bool done = [] {
        viewtest::registerViewCreators();
        const viewtest::CreatorRow rows[] = {
            {"ui:control-surface", &CControlSurface::create, &CControlSurface::buildClassTable},
            {"ui:control-surface-layer", &CControlSurfaceLayer::create, &CControlSurfaceLayer::buildClassTable},
            {"ui:color-swatch", &CColorSwatch::create, &CObject::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// A surface in a view tree with a colour swatch of one entry; layers are added by the tests.
class SurfaceTree : public ::testing::Test {
protected:
    // The timer template and the swatch must stand before addSurface runs, because the surface is
    // created with attributes naming both. A failed ASSERT here keeps the test body from running
    // on a half-built tree.
    void SetUp() override {
        registerSurfaceCreators();
        ifacetest::addTemplate(tree.ui, "core:timer", "core:timer");
        CObject* swatch = statetest::addObject(tree.ui, "ui:color-swatch", "swatch");
        statetest::addObject(swatch, "core:object", "color", {{"index", "0"}, {"color", "CSPoint"}});
        // The colour entry is added after the swatch itself was created, so the swatch's children
        // are initialised by hand once the entry is in place.
        ASSERT_EQ(swatch->initChilds(), nullptr);
    }
    // Every surface makes its auto-scroll timer in init and colours its points from a swatch.
    CControlSurface* addSurface(viewtest::Attrs attrs) {
        // The defaults are filled in first and the test's own attributes second, so a test can add
        // to them. The result is kept in the member `surface`, which addLayer, addRecord and
        // addSegment dereference without a check: call this before them.
        CAttributeMap map;
        viewtest::fill(map, {{"timer-tag", "core:timer"}, {"color-swatch", "ui.swatch"}, {"width", "full"}, {"height", "full"}});
        viewtest::fill(map, attrs);
        CView* view = nullptr;
        viewtest::ViewTree::expectOk(tree.main->createChild(view, CString("ui:control-surface"), CString("surface"),
                                                            false, nullptr, &map));
        // The cast is unchecked and holds because registerSurfaceCreators ties the tag
        // "ui:control-surface" to CControlSurface.
        surface = static_cast<CControlSurface*>(view);
        return surface;
    }
    // The tests address layers by number, and that number follows the order of these calls: the
    // first layer added is layer 0.
    CControlSurfaceLayer* addLayer(const char* name, viewtest::Attrs attrs) {
        return static_cast<CControlSurfaceLayer*>(statetest::addObject(surface, "ui:control-surface-layer", name, attrs));
    }
    // A drawn point at (x, y) with a square hit box of the given size.
    void addRecord(int32_t layer, int32_t point, double x, double y, double box) {
        // The record is already in the surface's list when it is returned and is filled in place.
        // The order of the calls is therefore the drawing order, which decides hits between points
        // with the same centre.
        CControlSurfacePoint* p = surface->appendPointRecord();
        p->layer = layer;
        p->point = point;
        p->x = x;
        p->y = y;
        // The box is centred on the point: x = 100 with box = 20 spans 90 to 110.
        p->boxX = x - box / 2;
        p->boxY = y - box / 2;
        p->boxW = box;
        p->boxH = box;
    }

    // A segment from point 0 to point 1 of layer 0 between two view-local positions (segments
    // hold window coordinates).
    void addSegment(double x0, double y0, double x1, double y1) {
        // The offset comes from the laid-out area, so the tests run tree.layout() before they add
        // a segment.
        const CLayoutRect total = surface->area->totalRect;
        auto segment = std::make_unique<CControlSurfaceSegment>();
        segment->layerA = segment->layerB = 0;
        segment->pointA = 0;
        segment->pointB = 1;
        const double coords[4] = {total.x + x0, total.y + y0, total.x + x1, total.y + y1};
        std::copy(coords, coords + 4, segment->coords);
        surface->segments.push_back(std::move(segment));
    }

    viewtest::ViewTree tree{{{"width", "400"}, {"height", "300"}}};
    CControlSurface* surface = nullptr;
};

TEST(ControlSurfaceBase, AutoBandTypesComeInGroupsOfThree) {
    // A group left incomplete at the end is dropped: of seven numbers the first six make two
    // groups and the 7 is lost. Text that is no number reads as 0, and both 0x10 and #20 are read
    // as hexadecimal, giving 16 and 32.
    const struct {
        const char* text;
        std::vector<std::vector<int32_t>> records;  // from, to, type
    } cases[] = {
        {"0,100,2, 100,7000,1,  7000,96000,3", {{0, 100, 2}, {100, 7000, 1}, {7000, 96000, 3}}},
        {"1,2", {}},
        {"", {}},
        {"1,2,3,4,5,6,7", {{1, 2, 3}, {4, 5, 6}}},
        // The empty item is dropped, so the items after it shift into the first group.
        {"1,,2,3", {{1, 2, 3}}},
        {"x, 0x10 ,#20", {{0, 16, 32}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto records = CControlSurfaceBase::parseAutoBandTypes(CString(c.text));
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].fromFreq, c.records[i][0]);
            EXPECT_EQ(records[i].toFreq, c.records[i][1]);
            EXPECT_EQ(records[i].filterType, c.records[i][2]);
        }
    }
}

TEST(ControlSurfaceBase, TheNoteReadOutNamesThePitchAndItsCents) {
    // Cents count from the named pitch: 452 Hz is 1200 * log2(452 / 440) = 46.6 above A4 and reads
    // "47". 261.6 Hz lies a fraction of a cent below C4 and must read "0", without a minus sign.
    // The octave number steps between B and C, hence B4 at 493.88 Hz and C5 at 523.25 Hz.
    const struct {
        double frequency;
        const char* note;
        const char* cents;
    } cases[] = {
        {440.0, "A4", "0"},
        {261.6, "C4", "0"},
        {20.0, "D#0", "49"},
        {466.16, "A#4", "0"},
        {493.88, "B4", "0"},
        {523.25, "C5", "0"},
        {452.0, "A4", "47"},
        // No pitch at or below 0 Hz, nor for a value that is not a number.
        {0.0, "", ""},
        {-5.0, "", ""},
        {std::numeric_limits<double>::quiet_NaN(), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        CString note;
        CString cents;
        CControlSurfaceBase::noteText(c.frequency, note, cents);
        EXPECT_EQ(str(note), c.note);
        EXPECT_EQ(str(cents), c.cents);
    }
}

// The third argument of findPointAt asks for editable layers, the fourth drops the demand that the
// position lies in a hit box.
TEST_F(SurfaceTree, HitTestsPreferTheNearestPointAndTheOneDrawnLast) {
    addSurface({});
    addLayer("a", {{"is-editable", "true"}, {"point-count", "3"}});
    addRecord(0, 0, 100, 100, 20);
    addRecord(0, 1, 105, 100, 20);
    addRecord(0, 2, 105, 100, 20);  // the same centre: the later record is on top
    // x = 99 lies inside all three boxes (90 to 110 and twice 95 to 115), so distance decides: 1
    // pixel to the first point against 6 to the others.
    EXPECT_EQ(surface->findPointAt(99, 100, true, false), 0);
    EXPECT_EQ(surface->findPointAt(104, 100, true, false), 2);
    EXPECT_EQ(surface->findPointAt(130, 100, true, false), -1);  // outside every box
    EXPECT_EQ(surface->findPointAt(300, 10, true, true), 2);     // any eligible point by x
    // A layer that is not editable takes no editing hits.
    surface->layers[0]->isEditable = false;
    EXPECT_EQ(surface->findPointAt(99, 100, true, false), -1);
    // Without the editing demand the same position finds the point again.
    EXPECT_EQ(surface->findPointAt(99, 100, false, false), 0);
}

TEST_F(SurfaceTree, SegmentsAreHitNearTheLineAndAwayFromTheirEnds) {
    addSurface({});
    addLayer("a", {{"is-editable", "true"}, {"point-count", "2"}});
    tree.layout();
    addSegment(100, 100, 200, 100);
    // The line runs from x = 100 to 200 at y = 100. A hit needs less than 6 pixels of distance
    // across it: 5.9 hits and 6 does not. Near the ends the line is left to the points: 11 pixels
    // from an end misses, 12.5 and 13 hit.
    const struct {
        double x, y;
        int32_t hit;
    } cases[] = {{150, 105.9, 0}, {150, 106, -1}, {112.5, 100, 0}, {111, 100, -1}, {189, 101, -1}, {187, 101, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(surface->findSegmentAt(c.x, c.y, true), c.hit);
    }
    CViewPoint q;
    // The fraction is measured along the line: 125 is 25 of 100 pixels from the start, and the 20
    // pixels of distance across it do not count.
    EXPECT_DOUBLE_EQ(surface->getSegmentFraction(125, 120, *surface->segments[0], q), 0.25);
}

TEST_F(SurfaceTree, AHoveredPointHidesTheSegmentUnderIt) {
    addSurface({});
    addLayer("a", {{"is-editable", "true"}, {"point-count", "2"}});
    tree.layout();
    // Emptying both lists after the layout leaves just the hand-made record and segment, so index
    // 0 is sure to mean them.
    surface->points.clear();
    surface->segments.clear();
    addRecord(0, 0, 150, 100, 20);
    addSegment(100, 100, 200, 100);
    // (152, 101) is inside the point's box (140 to 160) and also 1 pixel from the line; the point
    // wins and the segment hover stays at -1.
    surface->updateHover(152, 101);
    EXPECT_EQ(surface->hoverPoint, (CControlSurfacePointRef{0, 0}));
    EXPECT_EQ(surface->hoverSegment, -1);
    // x = 125 is outside the box and 25 pixels from the segment's end, so the segment is hit. The
    // earlier point must vanish from both hoverPoint and hoverPoints.
    surface->updateHover(125, 101);
    EXPECT_FALSE(surface->hoverPoint.isValid());
    EXPECT_TRUE(surface->hoverPoints.empty());
    EXPECT_EQ(surface->hoverSegment, 0);
}

TEST_F(SurfaceTree, SortedLayersOrderTheirPointsAlongTheirAxisStably) {
    addSurface({});
    addLayer("a", {{"point-count", "4"}});
    CControlSurfaceLayerInfo& layer = *surface->layers[0];
    const double xs[4] = {0.7, 0.2, 0.7, 0.1};
    const double ys[4] = {0.1, 0.9, 0.5, 0.3};
    for (int32_t i = 0; i < 4; ++i) {
        layer.pointInfos[static_cast<size_t>(i)].x = xs[i];
        layer.pointInfos[static_cast<size_t>(i)].y = ys[i];
    }
    // The coordinates were written straight into the records, so the order is rebuilt by hand. The
    // two setters below bring the order up to date themselves.
    surface->rebuildPointOrder(0);
    EXPECT_EQ(layer.pointOrder, (std::vector<int32_t>{0, 1, 2, 3}));  // not sorted: index order
    surface->setLayerSorted(0, true);
    EXPECT_EQ(layer.pointOrder, (std::vector<int32_t>{3, 1, 0, 2}));  // equal x keep index order
    surface->setLayerVertical(0, true);
    // A vertical layer sorts by y instead: 0.1, 0.3, 0.5, 0.9 belong to points 0, 3, 2, 1.
    EXPECT_EQ(layer.pointOrder, (std::vector<int32_t>{0, 3, 2, 1}));
}

TEST_F(SurfaceTree, TheSelectionAreaTakesAMarginOnlyWhenItHasASize) {
    addSurface({});
    // The margin is 7 pixels: the near corner reaches out to 43, and the far one towards 157 and
    // 97.
    surface->selectionArea = {50, 50, 100, 40};
    EXPECT_TRUE(surface->isInSelectionArea(43, 43));
    EXPECT_FALSE(surface->isInSelectionArea(42.9, 60));
    EXPECT_TRUE(surface->isInSelectionArea(156.9, 96.9));
    surface->selectionArea = {50, 50, 0, 40};
    // (49, 60) is within 7 pixels of the rectangle, but a width of 0 means there is no area to
    // hit.
    EXPECT_FALSE(surface->isInSelectionArea(49, 60));
}

TEST_F(SurfaceTree, LayersRegisterInTreeOrderAndSpreadBalancedPoints) {
    addSurface({});
    // Three balanced points take x = i / (n - 1), giving 0, 0.5 and 1, while y keeps 0. In both
    // layers here the spread runs along the axis that is fixed.
    addLayer("a", {{"point-count", "3"}, {"is-balanced", "true"}, {"is-vertical", "true"}, {"is-fixed-x", "true"}});
    // A single point cannot use i / (n - 1), which would divide by zero; it goes to the middle,
    // 0.5.
    addLayer("b", {{"point-count", "1"}, {"is-balanced", "true"}, {"is-fixed-y", "true"}, {"base-point-num", "A"}});
    ASSERT_EQ(surface->layers.size(), 2u);
    EXPECT_EQ(str(surface->layers[1]->name), "b");
    const CControlSurfaceLayerInfo& a = *surface->layers[0];
    ASSERT_EQ(a.pointCount, 3);
    EXPECT_DOUBLE_EQ(a.pointInfos[0].x, 0.0);
    EXPECT_DOUBLE_EQ(a.pointInfos[1].x, 0.5);
    EXPECT_DOUBLE_EQ(a.pointInfos[2].x, 1.0);
    EXPECT_DOUBLE_EQ(a.pointInfos[1].y, 0.0);
    const CControlSurfaceLayerInfo& b = *surface->layers[1];
    ASSERT_EQ(b.pointCount, 1);
    EXPECT_DOUBLE_EQ(b.pointInfos[0].y, 0.5);
    EXPECT_EQ(b.pointInfos[0].labelBase, 'A');
    EXPECT_EQ(surface->findLayerByName(CString("b")), 1);
    // Names are compared with regard to case, and -1 means no such layer.
    EXPECT_EQ(surface->findLayerByName(CString("B")), -1);
}

TEST_F(SurfaceTree, OnlyTheExactKindNamesChangeAPointsKind) {
    addSurface({});
    CControlSurfaceLayer* layer = addLayer("a", {{"point-count", "1"}});
    // The same layer serves all four cases in turn, so "point" also shows the kind going back to 0
    // after the 3 that "Point" had set.
    const struct {
        const char* kind;
        int32_t expected;
    } cases[] = {{"anchor", 3}, {"Point", 3}, {"point", 0}, {"ANCHOR", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        viewtest::set(layer, "kind", c.kind);
        EXPECT_EQ(surface->layers[0]->pointInfos[0].kind, c.expected);
    }
}

TEST_F(SurfaceTree, AddingToAnEmptyPointListInSimpleXyModeAddsNothing) {
    addSurface({{"is-simple-xy-param-mode", "true"}});
    addLayer("a", {});
    // plotRect is read below, so the surface has to be laid out first.
    tree.layout();
    ASSERT_EQ(surface->layers[0]->pointCount, 0);
    const CLayoutRect plot = surface->plotRect;
    // Adding nothing is not an error: the call returns nullptr, and the invalid addedPoint tells
    // that no point was made.
    ASSERT_EQ(surface->addPoint(0, plot.x + plot.width / 2, plot.y + plot.height / 2, false, -1), nullptr);
    EXPECT_FALSE(surface->addedPoint.isValid());
    EXPECT_EQ(surface->layers[0]->pointCount, 0);
}

TEST_F(SurfaceTree, ALayerOutsideASurfaceFailsToInitialise) {
    registerSurfaceCreators();
    // The parent is a plain view, so the layer's creation itself must fail. addObjectChecked hands
    // the error back, where addObject would turn it into a test failure.
    CError* err = statetest::addObjectChecked(tree.main, "ui:control-surface-layer", "stray", {});
    ASSERT_NE(err, nullptr);
    EXPECT_NE(viewtest::takeMessage(err).find("Incompatible type of object '^'"), std::string::npos);
}

TEST_F(SurfaceTree, SelectionsAreFiledPerBandKey) {
    addSurface({});
    addLayer("a", {{"point-count", "4"}});
    surface->bandKey = CString("Group=0,Bridge=x");
    // The selection is swapped by this call and not by writing bandKey. The first sync makes group
    // 0 the current key, so that the selection made next is filed under it.
    surface->syncSelectionWithBandKey();
    surface->selection = {{0, 1}, {0, 3}};
    surface->bandKey = CString("Group=1,Bridge=x");
    surface->syncSelectionWithBandKey();
    EXPECT_TRUE(surface->selection.empty());
    // Back in group 0 with fewer points: the pair that no longer exists is dropped.
    surface->layers[0]->pointCount = 2;
    surface->bandKey = CString("Group=0,Bridge=x");
    surface->syncSelectionWithBandKey();
    ASSERT_EQ(surface->selection.size(), 1u);
    EXPECT_EQ(surface->selection[0], (CControlSurfacePointRef{0, 1}));
}

TEST_F(SurfaceTree, SliderTablesStopAtThirtyBarsAndSayItOnce) {
    ifacetest::addTemplate(tree.ui, "test:hairlines", "ui:view");
    // The capture has to exist before the surface so that no line logged on the way is missed.
    viewtest::LogCapture log;
    addSurface({{"is-slider-mode", "true"}, {"hairlines-tag", "test:hairlines"}});
    addLayer("group", {{"point-count", "31"}, {"is-editable", "true"}});
    tree.layout();
    ASSERT_EQ(surface->updateSliders(), nullptr);
    // The limit holds for the bars and their hairline views; the point records still cover all 31
    // points.
    EXPECT_EQ(surface->points.size(), 31u);
    EXPECT_EQ(surface->sliderCount, CControlSurfaceStructs::kMaxSliders);
    EXPECT_EQ(surface->hairlineViews.size(), 30u);
    int32_t overflowLines = 0;
    for (const std::string& line : log.lines()) {
        if (line.find("more than 30 slider bars") != std::string::npos) ++overflowLines;
    }
    EXPECT_EQ(overflowLines, 1);
}

}  // namespace
}  // namespace ccontrolsurfacebasetest
}  // namespace qel
