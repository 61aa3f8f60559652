// The control surface's input level on its own: free-form thinning, the area rectangle and its
// zoom label, zoom and pan of the base views, the update and unhold timers, the sweep's groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Sources/UI/Surface/CControlSurfaceEvents.h"
#include "tests/UI/Surface/SurfaceHarness.h"

namespace qel {
namespace ccontrolsurfaceeventstest {
namespace {

using surfacetest::SurfaceHarness;
using viewtest::set;

TEST(CControlSurfaceEvents, ThinningDropsPointsNearTheLineThroughTheirNeighbours) {
    struct Case {
        std::vector<double> xs, ys;
        size_t kept;
    };
    // Sixty points on y = 0.2 + 0.5 x. Each lies on the line through its neighbours, up to
    // rounding, so the inner 58 must go.
    std::vector<double> lineX, lineY;
    for (int i = 0; i < 60; ++i) {
        lineX.push_back(i / 59.0);
        lineY.push_back(0.2 + 0.5 * i / 59.0);
    }
    const Case cases[] = {
        {{0.0, 0.5, 1.0}, {0.0, 0.04, 0.0}, 2},   // 0.04 from the line: dropped
        {{0.0, 0.5, 1.0}, {0.0, 0.06, 0.0}, 3},   // 0.06: kept
        {lineX, lineY, 2},                         // a straight run collapses to its ends
        {{0.3, 0.5, 0.3}, {0.3, 0.9, 0.3}, 3},     // neighbours coincide: no line, the point stays
        {{0.5}, {0.5}, 1},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        // Thinning edits both vectors in place, so it works on copies and the originals stay for
        // the comparison of the ends. The two vectors are parallel: a point dropped from one must
        // be dropped from the other.
        std::vector<double> xs = c.xs, ys = c.ys;
        CControlSurfaceEvents::thinFreeformPoints(xs, ys, 0.05);
        ASSERT_EQ(xs.size(), c.kept) << c.xs.size() << " points";
        ASSERT_EQ(ys.size(), c.kept);
        // The first and last points have a neighbour on one side only and are kept, so a thinned
        // stroke still spans its full length.
        if (c.kept >= 2) {
            EXPECT_EQ(xs.front(), c.xs.front());
            EXPECT_EQ(xs.back(), c.xs.back());
            EXPECT_EQ(ys.back(), c.ys.back());
        }
    }
}

TEST(CControlSurfaceEvents, AreaRectangleTakesThePointerPixelAndShowsTheZoomLabelPastTenPixels) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    s->areaAnchor = {50.0, 50.0};
    // The extra pixel is added per axis: 60 - 50 + 1 = 11 wide and 70 - 50 + 1 = 21 high.
    ASSERT_EQ(s->updateAreaRect(60.0, 70.0), nullptr);
    EXPECT_EQ(s->selectionArea.x, 50.0);
    EXPECT_EQ(s->selectionArea.y, 50.0);
    EXPECT_EQ(s->selectionArea.width, 11.0) << "right of the anchor: one pixel further";
    EXPECT_EQ(s->selectionArea.height, 21.0);
    ASSERT_EQ(s->updateAreaRect(40.0, 30.0), nullptr);
    EXPECT_EQ(s->selectionArea.x, 40.0) << "left of and above the anchor: exactly at the pointer";
    EXPECT_EQ(s->selectionArea.y, 30.0);
    EXPECT_EQ(s->selectionArea.width, 10.0);
    EXPECT_EQ(s->selectionArea.height, 20.0);

    CView* label = t.view(t.main, "zoom-in-label", 0, 0, 40, 12, {{"title", "Zoom in"}}, "ui:text-view");
    s->zoomInLabel.init(s, label->fullName, CString(), nullptr, CString());
    // The rectangle now serves zooming, and the label is linked, so updateAreaRect also has the
    // label's visibility to set.
    s->isZoomArea = true;
    s->areaAnchor = {0.0, 0.0};
    struct Case {
        double x, y;
        int hidden;
    };
    // The rectangle's diagonal decides, with the pointer pixel counted in. From the anchor (0, 0),
    // (7, 5) gives 8 by 6 and a diagonal of exactly 10, which already shows the label; (5, 5)
    // gives 6 by 6, about 8.5, and hides it. (30, 2) shows that one long side is enough. The cases
    // alternate, so the label has to switch both ways.
    for (const Case& c : {Case{5, 5, 1}, Case{7, 5, 0}, Case{2, 1, 1}, Case{30, 2, 0}}) {
        ASSERT_EQ(s->updateAreaRect(c.x, c.y), nullptr);
        EXPECT_EQ(label->getAttrInt("is-hidden"), c.hidden) << c.x << "," << c.y;
    }
}

TEST(CControlSurfaceEvents, ZoomToAreaWritesRatioAndOffsetWithinTheMinimumRatio) {
    struct Case {
        double anchorX, atX, minRatio;
        double ratio, offset;
    };
    // The ratio is the distance between the two positions and the offset the smaller of them: 0.2
    // and 0.6 give 0.4 and 0.2 in either direction. In the last case the distance 0.1 is raised to
    // 0.25, and the offset 0.9 is pulled back to 1 - 0.25 = 0.75.
    const Case cases[] = {
        {0.2, 0.6, 0.0001, 0.4, 0.2},
        {0.6, 0.2, 0.0001, 0.4, 0.2},    // dragged to the left
        {0.9, 1.0, 0.25, 0.25, 0.75},    // below the minimum ratio, kept inside the content
    };
    for (const Case& c : cases) {
        // Each case gets a new harness, so the ratio and offset written by one case cannot reach
        // the next.
        SurfaceHarness t;
        CControlSurface* s = t.surface;
        CView* zoomed = t.view(t.main, "zoomed", 0, 0, 10, 10, {{"is-scrollable", "true"}});
        zoomed->area->minRatioX = c.minRatio;
        s->scrollerBaseViewX.init(s, zoomed->fullName, CString(), nullptr, CString());
        // Positions are fractions of the plot, but the minimum drag is in pixels, so the plot
        // needs a known size: the shortest drag of the table, 0.1, is 30 pixels here.
        s->plotRect = {0.0, 0.0, 300.0, 200.0};
        // Both ends have y = 0.5. A drag without height still zooms, because its diagonal is long
        // enough.
        s->zoomAnchor = {c.anchorX, 0.5};
        ASSERT_EQ(s->zoomToArea({c.atX, 0.5}), nullptr);
        EXPECT_NEAR(zoomed->getAttrDouble("ratio-x"), c.ratio, 1e-12) << c.anchorX;
        EXPECT_NEAR(zoomed->getAttrDouble("offset-x"), c.offset, 1e-12) << c.anchorX;
    }
    // A diagonal under 10 pixels does not zoom.
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    CView* zoomed = t.view(t.main, "zoomed", 0, 0, 10, 10, {{"is-scrollable", "true"}, {"ratio-x", "0.5"}});
    s->scrollerBaseViewX.init(s, zoomed->fullName, CString(), nullptr, CString());
    s->plotRect = {0.0, 0.0, 300.0, 200.0};
    s->zoomAnchor = {0.5, 0.5};
    // 0.02 of 300 by 200 pixels is 6 by 4, a diagonal of about 7.2, so the ratio must keep its
    // 0.5. Too short a drag is no error either.
    ASSERT_EQ(s->zoomToArea({0.52, 0.52}), nullptr);
    EXPECT_EQ(zoomed->getAttrDouble("ratio-x"), 0.5);
}

TEST(CControlSurfaceEvents, PanKeepsTheOffsetInsideTheContent) {
    struct Case {
        const char* ratio;
        const char* offset;
        double dx;
        double expected;
    };
    // The offset may run from 0 to 1 - ratio. With a ratio of 0.2, 0.75 + 0.1 = 0.85 is cut to 0.8
    // and 0.1 - 0.3 is cut to 0; with 0.5 the end is 0.5, and 0.3 passes unchanged.
    const Case cases[] = {
        {"0.2", "0.75", 0.1, 0.8},   // would pass the end: stops at 1 - size
        {"0.2", "0.1", -0.3, 0.0},   // would pass the start
        {"0.5", "0.2", 0.1, 0.3},
    };
    for (const Case& c : cases) {
        SurfaceHarness t;
        CControlSurface* s = t.surface;
        CView* zoomed = t.view(t.main, "zoomed", 0, 0, 100, 100, {{"is-scrollable", "true"}});
        set(zoomed, "ratio-x", c.ratio);
        set(zoomed, "offset-x", c.offset);
        s->scrollerBaseViewX.init(s, zoomed->fullName, CString(), nullptr, CString());
        // The arguments are fractions of the content, not pixels.
        ASSERT_EQ(s->panBaseViews(c.dx, 0.0), nullptr);
        EXPECT_NEAR(zoomed->getAttrDouble("offset-x"), c.expected, 1e-6) << c.offset << " + " << c.dx;
    }
}

TEST(CControlSurfaceEvents, UpdateFpsCreatesRetimesAndReleasesTheUpdateTimer) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    // The timer is looked up by name on each call, so the checks see the present child and not a
    // remembered pointer.
    auto timer = [&] { return s->findObject(CString(".update-timer")); };
    set(s, "update-fps", "40");
    ASSERT_NE(timer(), nullptr);
    EXPECT_EQ(timer()->getAttrInt("fps"), 40);
    // Kept to compare addresses: a change of rate must set the running timer's fps and not replace
    // the object.
    CObject* first = timer();
    set(s, "update-fps", "15");
    EXPECT_EQ(timer(), first) << "a new rate keeps the timer";
    EXPECT_EQ(first->getAttrInt("fps"), 15);
    set(s, "update-fps", "0");
    // The release need not be complete when the attribute write returns, so pending work is run
    // before the timer is looked for.
    platform::pump();
    EXPECT_EQ(timer(), nullptr);
    // The surface's own link has to be empty too, or it would still lead to the released timer.
    EXPECT_EQ(s->updateTimerLink.tryGet(), nullptr);
    set(s, "update-fps", "not a number");
    // Text that is no number gives no timer, just as 0 does.
    platform::pump();
    EXPECT_EQ(timer(), nullptr);
    set(s, "update-fps", "10");
    // A valid rate after a release has to create the timer again.
    ASSERT_NE(timer(), nullptr);
    EXPECT_EQ(timer()->getAttrInt("fps"), 10);
}

TEST(CControlSurfaceEvents, AGestureEndWhileTheUnholdTimerWaitsStartsAFreshOne) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    ASSERT_EQ(s->startUnholdTimer(), nullptr);
    CObject* first = s->unholdTimerLink.tryGet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getAttrDouble("interval"), 0.2);
    // The second start comes while the first timer is still waiting, as when two gestures end
    // shortly after each other.
    ASSERT_EQ(s->startUnholdTimer(), nullptr);
    CObject* second = s->unholdTimerLink.tryGet();
    ASSERT_NE(second, nullptr);
    // The first timer's release may finish here. It must not clear the link, which by now belongs
    // to the second timer.
    platform::pump();
    EXPECT_EQ(s->unholdTimerLink.tryGet(), second) << "the waiting timer is released, the new one stays";
}

TEST(CControlSurfaceEvents, SweepGroupsComeFromTheItemsAfterTheirLastSemicolon) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    CValueList* list = nullptr;
    SurfaceHarness::expectOk(s->createChild(list, CString("ui:value-list-manual"), CString("groups"), false));
    CStringArray items;
    // The number after the last semicolon is stored less one: 1 becomes 0, 3 becomes 2, 0 becomes
    // -1, and 0x2 is read as hexadecimal and becomes 1. The second 3 is a duplicate and is left
    // out, and "Ends;", "No group" and "Bad;2x" bring no new entry.
    for (const char* item : {"Main;Bus;1", "Side;3", "Again;3", "Zero;0", "Ends;", "No group", "Hex;0x2", "Bad;2x"})
        items.add(CString(item));
    ASSERT_EQ(list->setEntries(items), nullptr);
    s->tempPoint.audioGroups.init(s, list->fullName, CString(), nullptr, CString());
    s->currentLayer = 5;  // no such layer: nothing added for it
    s->collectSweepGroups();
    // The groups keep the order in which they first appear in the list; they are not sorted.
    EXPECT_EQ(s->tempPoint.audioGroupList, (std::vector<int32_t>{0, 2, -1, 1}));
}

// Gestures sent through the window renderer, on a surface without points.
TEST(CControlSurfacePointer, RubberBandFollowsThePointerUntilTheRelease) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    // Without this flag a press on empty space starts no rectangle, as the next test shows.
    s->isSelectionAreaEnabled = true;
    ASSERT_EQ(t.moveTo(50, 60), nullptr);
    // The surface has no points, so the press lands on empty space and its position becomes the
    // anchor.
    ASSERT_EQ(t.press('L', 50, 60), nullptr);
    EXPECT_TRUE(s->isAreaDragActive);
    EXPECT_TRUE(s->isPointDragArmed);
    EXPECT_TRUE(s->dragInfo.isActive);
    EXPECT_EQ(s->areaAnchor.x, 50.0);
    EXPECT_EQ(s->areaAnchor.y, 60.0);
    ASSERT_EQ(t.moveTo(80, 90), nullptr);
    EXPECT_EQ(s->selectionArea.x, 50.0);
    // 80 - 50 + 1 = 31, and the height likewise from 60 to 90.
    EXPECT_EQ(s->selectionArea.width, 31.0);
    EXPECT_EQ(s->selectionArea.height, 31.0);
    ASSERT_EQ(t.release('L', 80, 90), nullptr);
    // The release must clear all three states; one left set would let later moves without a button
    // carry the gesture on.
    EXPECT_FALSE(s->isAreaDragActive);
    EXPECT_FALSE(s->isPointDragArmed);
    EXPECT_FALSE(s->dragInfo.isActive);
    EXPECT_NE(s->unholdTimerLink.tryGet(), nullptr) << "the gesture's end starts the unhold timer";
}

TEST(CControlSurfacePointer, WithoutTheSelectionRectangleAPressOnEmptySpaceDragsNothing) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    // isSelectionAreaEnabled is left as the harness gives it, and neither a rectangle nor a drag
    // may start.
    ASSERT_EQ(t.moveTo(50, 60), nullptr);
    ASSERT_EQ(t.press('L', 50, 60), nullptr);
    EXPECT_FALSE(s->isAreaDragActive);
    EXPECT_FALSE(s->dragInfo.isActive);
    ASSERT_EQ(t.release('L', 50, 60), nullptr);
}

TEST(CControlSurfacePointer, AltRightDragPansTheZoomedViewAndItsReleaseDoesNothingElse) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    s->isZoomingEnabled = true;
    // The plot's width turns pixels into offset, so it is fixed before the drag.
    s->plotRect = {0.0, 0.0, 300.0, 200.0};
    CView* zoomed = t.view(t.main, "zoomed", 0, 0, 100, 100, {{"is-scrollable", "true"}});
    set(zoomed, "ratio-x", "0.5");
    set(zoomed, "offset-x", "0.2");
    s->scrollerBaseViewX.init(s, zoomed->fullName, CString(), nullptr, CString());
    ASSERT_EQ(t.moveTo(100, 100), nullptr);
    // The right button together with Alt chooses the pan.
    ASSERT_EQ(t.press('R', 100, 100, {.alt = true}), nullptr);
    EXPECT_TRUE(s->isPanActive);
    ASSERT_EQ(t.moveTo(130, 100, {.alt = true}), nullptr);
    // The step is 30 / 300 = 0.1 of the whole content, not scaled by the ratio of 0.5, and 0.2 +
    // 0.1 stays below the end at 0.5.
    EXPECT_NEAR(zoomed->getAttrDouble("offset-x"), 0.3, 1e-6) << "30 pixels of a 300-pixel plot";
    // Alt is no longer held here, and the pan must end all the same.
    ASSERT_EQ(t.release('R', 130, 100), nullptr);
    EXPECT_FALSE(s->isPanActive);
    EXPECT_EQ(s->unholdTimerLink.tryGet(), nullptr) << "a pan holds and releases no notifications";
}

// Free-form strokes over three bands of a vertical layer drawn at x = 100, 140 and 200 pixels
// (a 300 x 200 plot), all at y = 0.5, and one band of a layer that is not editable at x = 130.
struct StrokeSurface {
    StrokeSurface() {
        s = t.surface;
        s->plotRect = {0.0, 0.0, 300.0, 200.0};
        // A stroke has to cover this many pixels before it changes a band.
        s->freehandRightButtonDelta = 3.0;
        // The pointer is kept while the second layer is added below, so layer records must not
        // move in memory when a layer is added.
        bands = s->layerAt(s->addLayer(CString("bands")));
        bands->isEditable = true;
        bands->isVertical = true;
        // The count and the vector are set together by hand and have to agree.
        bands->pointCount = 3;
        bands->pointInfos.assign(3, CControlSurfacePointInfo{});
        for (auto& p : bands->pointInfos) p.y = 0.5;
        other = s->layerAt(s->addLayer(CString("other")));
        other->isVertical = true;
        other->pointCount = 1;
        other->pointInfos.assign(1, CControlSurfacePointInfo{});
        other->pointInfos[0].y = 0.5;
        const double xs[] = {100.0, 140.0, 200.0};
        for (int32_t i = 0; i < 3; ++i) draw(0, i, xs[i]);
        // The band that is not editable stands between the first two, where strokes pass, so a
        // wrong write to it would show.
        draw(1, 0, 130.0);
    }
    // The record gets a centre but no hit box: the stroke finds its bands by their x, not by hit
    // tests.
    void draw(int32_t layer, int32_t point, double x) {
        auto p = std::make_unique<CControlSurfacePoint>();
        p->layer = layer;
        p->point = point;
        p->x = x;
        p->y = 100.0;
        s->points.push_back(std::move(p));
    }
    // One step from (fromX, fromY) to (toX, toY), with the path so far.
    void step(double fromX, double fromY, double toX, double toY, double pathSoFar) {
        // The stroke's start and its length so far are put in place directly, so that one call can
        // be checked without the moves before it.
        s->strokeLastPos = {fromX, fromY};
        s->strokeLength = pathSoFar;
        s->strokeFreeform(toX, toY, false);
    }
    // The fourth value belongs to the layer that is not editable and has to stay 0.5 in each case.
    std::vector<double> ys() const {
        return {bands->pointInfos[0].y, bands->pointInfos[1].y, bands->pointInfos[2].y, other->pointInfos[0].y};
    }

    SurfaceHarness t;
    CControlSurface* s = nullptr;
    CControlSurfaceLayerInfo* bands = nullptr;
    CControlSurfaceLayerInfo* other = nullptr;
};

TEST(CControlSurfaceStroke, EachCrossedOrCapturedBandTakesTheStrokesHeightThere) {
    struct Case {
        double fromX, fromY, toX, toY, pathSoFar;
        std::vector<double> expected;
    };
    // Heights are 1 - y / 200. In the first case the line meets x = 100 at y = 90, giving 0.55,
    // and the pointer at y = 60 gives 0.7. In the second it meets x = 140 at y = 140, giving 0.3.
    // It also crosses the band at 200, at y = 20, but there the pointer's own height of 1.0 wins
    // over the crossing's 0.9.
    const Case cases[] = {
        // Crossing the first band a quarter of the way (h = 0.25: height 90); the second band's
        // capture band (120 .. 170) holds the pointer (height 60); the third stays.
        {90, 100, 130, 60, 10, {0.55, 0.7, 0.5, 0.5}},
        // A fast move over the second band sets it where the line crosses it (h = 0.3); the
        // last band's capture band reaches without end to the right and takes the pointer.
        {110, 200, 210, 0, 10, {0.5, 0.3, 1.0, 0.5}},
        // The path is still shorter than the delta: nothing changes, even across a band.
        {99, 100, 101, 101, 0, {0.5, 0.5, 0.5, 0.5}},
    };
    for (const Case& c : cases) {
        StrokeSurface f;
        f.step(c.fromX, c.fromY, c.toX, c.toY, c.pathSoFar);
        const std::vector<double> ys = f.ys();
        for (size_t i = 0; i < ys.size(); ++i) EXPECT_NEAR(ys[i], c.expected[i], 1e-12) << c.fromX << "->" << c.toX << " band " << i;
        // The length grows by the step even when no band changes: the third case records about
        // 2.24 pixels, still below the delta of 3. Short steps thus add up until the stroke begins
        // to act.
        EXPECT_NEAR(f.s->strokeLength, c.pathSoFar + std::hypot(c.toX - c.fromX, c.toY - c.fromY), 1e-12);
    }
}

TEST(CControlSurfaceStroke, InSliderModeTheFirstStepActsAtOnce) {
    StrokeSurface f;
    f.s->isSliderMode = true;
    // A purely vertical step on the second band crosses nothing sideways, so the band takes the
    // pointer's height: 1 - 50 / 200 = 0.75.
    f.step(140, 100, 140, 50, 0);
    EXPECT_NEAR(f.ys()[1], 0.75, 1e-12);
}

// Point drags through the pointer on a layer of three points at x = 0.3, 0.5 and 0.7, y = 0.5,
// of a 300 x 200 plot, drawn with 10-pixel hit boxes; points keep 0.05 apart along x.
struct DragSurface {
    // The model and the drawn records are both made by hand and must match: x = 0.3 of 300 pixels
    // is drawn at 90, and y = 0.5 at 100. A press at a record's centre then hits the point of the
    // same index.
    DragSurface() {
        s = t.surface;
        s->plotRect = {0.0, 0.0, 300.0, 200.0};
        layer = s->layerAt(s->addLayer(CString("points")));
        layer->isEditable = true;
        layer->minDistance = 0.05;
        layer->pointCount = 3;
        layer->pointInfos.assign(3, CControlSurfacePointInfo{});
        for (int32_t i = 0; i < 3; ++i) {
            layer->pointInfos[static_cast<size_t>(i)] = CControlSurfacePointInfo{};
            layer->pointInfos[static_cast<size_t>(i)].x = 0.3 + 0.2 * i;
            layer->pointInfos[static_cast<size_t>(i)].y = 0.5;
            auto p = std::make_unique<CControlSurfacePoint>();
            p->layer = 0;
            p->point = i;
            p->x = (0.3 + 0.2 * i) * 300.0;
            p->y = 100.0;
            p->boxX = p->x - 5.0;
            p->boxY = p->y - 5.0;
            p->boxW = 10.0;
            p->boxH = 10.0;
            s->points.push_back(std::move(p));
        }
    }
    // Press on point i, move by (dx, dy) pixels in steps, release; returns the point's record.
    CControlSurfacePointInfo drag(int32_t i, double dx, double dy, surfacetest::Keys keys = {}) {
        // The start is copied before the first event, because the drag may change the record it is
        // read from. The checks are EXPECT, since a fatal ASSERT cannot be used in a function that
        // returns a value.
        const double x = s->points[static_cast<size_t>(i)]->x;
        const double y = s->points[static_cast<size_t>(i)]->y;
        EXPECT_EQ(t.moveTo(x, y), nullptr);
        EXPECT_EQ(t.press('L', x, y, keys), nullptr);
        // Ten moves, each measured from the start, so rounding does not build up and the last one
        // lands exactly on (dx, dy).
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(t.moveTo(x + dx * k / 10, y + dy * k / 10, keys), nullptr);
        // Copied before the release, so the result shows what the moves alone have done.
        const CControlSurfacePointInfo moved = layer->pointInfos[static_cast<size_t>(i)];
        EXPECT_EQ(t.release('L', x + dx, y + dy, keys), nullptr);
        return moved;
    }

    SurfaceHarness t;
    CControlSurface* s = nullptr;
    CControlSurfaceLayerInfo* layer = nullptr;
};

TEST(CControlSurfaceDrag, PointsFollowThePointerWithinTheirLayersRules) {
    struct Case {
        const char* what;
        int32_t point;
        double dx, dy;
        bool fixedX;
        surfacetest::Keys keys;
        double x, y;
    };
    // 15 pixels are 15 / 300 = 0.05 in x, and 20 pixels upwards are 20 / 200 = 0.1 more in y. In
    // the second case 60 pixels would bring point 0 to 0.5, right onto its neighbour, so it stops
    // at 0.5 - 0.05 = 0.45.
    const Case cases[] = {
        {"free move", 1, 15, -20, false, {}, 0.55, 0.6},
        {"onto the next point: stops the minimum distance before it", 0, 60, 0, false, {}, 0.45, 0.5},
        {"fixed in x: only vertical", 2, 30, -20, true, {}, 0.7, 0.6},
        {"Ctrl: vertical only", 1, 15, -20, false, {.ctrl = true}, 0.5, 0.6},
        {"Ctrl and Alt: horizontal only", 1, 15, -20, false, {.ctrl = true, .alt = true}, 0.55, 0.5},
        {"less than a pixel: nothing moves", 1, 0.4, 0.4, false, {}, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        DragSurface f;
        // Set on the dragged point alone and before the press; the other points stay free.
        f.layer->pointInfos[static_cast<size_t>(c.point)].isFixedX = c.fixedX;
        const CControlSurfacePointInfo moved = f.drag(c.point, c.dx, c.dy, c.keys);
        EXPECT_NEAR(moved.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(moved.y, c.y, 1e-9) << c.what;
    }
}

// Auto-scroll during a rectangle drag: the base view's content is 1000 pixels wide and the
// surface 200 pixels, so the pointer at surface x maps to content pixel 5x.
TEST(CControlSurfaceAutoScroll, TheRectangleDragKeepsThePointerTwentyPixelsInside) {
    struct Case {
        const char* ratio;
        const char* offset;
        double pointerX;
        double target;
    };
    // With ratio 0.5 and offset 0.2 the view shows content pixels 200 to 700. The pointer at 695
    // needs 20 pixels beyond it, so the far edge goes to 715 and the target to 0.2 + 15 / 1000 =
    // 0.215. At 205 the near edge goes to 185, giving 0.185.
    const Case cases[] = {
        {"0.5", "0.2", 139, 0.215},   // content 695 lies within 20 of the far edge 700
        {"0.5", "0.2", 41, 0.185},    // content 205: within 20 of the near edge 200
        {"0.5", "0.2", 100, 0.2},     // well inside: the target stays where the view is
        {"1", "0", 199, 0.0},         // not zoomed: never scrolls
    };
    for (const Case& c : cases) {
        SurfaceHarness t({}, 200.0, 100.0);
        CControlSurface* s = t.surface;
        CView* zoomed = t.view(t.main, "zoomed", 0, 0, 100, 100, {{"is-scrollable", "true"}});
        set(zoomed, "ratio-x", c.ratio);
        set(zoomed, "offset-x", c.offset);
        // The content width is written over the laid-out one to get the round factor of 5 between
        // surface and content.
        zoomed->area->totalRect.width = 1000.0;
        s->scrollerBaseViewX.init(s, zoomed->fullName, CString(), nullptr, CString());
        ASSERT_EQ(t.moveTo(c.pointerX, 50), nullptr);
        // The drag flag is set directly instead of through a press, so no other gesture state
        // takes part.
        s->isAreaDragActive = true;
        // The target starts at the present offset, so the cases that must not scroll can be told
        // from those that do.
        s->autoScrollTarget.x = std::atof(c.offset);
        // One call is one tick. In the first case it moves the view from 0.2 to 0.15 * 0.215 +
        // 0.85 * 0.2 = 0.20225.
        ASSERT_EQ(s->onAutoScrollTimer(), nullptr);
        EXPECT_NEAR(s->autoScrollTarget.x, c.target, 1e-6) << c.pointerX;
        // The view eases there by 15 % of the distance per tick.
        EXPECT_NEAR(zoomed->getAttrDouble("offset-x"), 0.15 * c.target + 0.85 * std::atof(c.offset), 1e-6) << c.pointerX;
    }
}

TEST(CControlSurfaceAutoScroll, AnIdleSurfaceTickDoesNothing) {
    SurfaceHarness t;
    CControlSurface* s = t.surface;
    CView* zoomed = t.view(t.main, "zoomed", 0, 0, 100, 100, {{"is-scrollable", "true"}});
    set(zoomed, "ratio-x", "0.5");
    set(zoomed, "offset-x", "0.3");
    s->scrollerBaseViewX.init(s, zoomed->fullName, CString(), nullptr, CString());
    // With no drag running and following switched off, nothing asks for a scroll. The ratio of 0.5
    // leaves room on both sides of 0.3, so an unwanted move would show in the offset.
    s->isFollowingPoints = false;
    ASSERT_EQ(s->onAutoScrollTimer(), nullptr);
    EXPECT_NEAR(zoomed->getAttrDouble("offset-x"), 0.3, 1e-9);
}

}  // namespace
}  // namespace ccontrolsurfaceeventstest
}  // namespace qel
