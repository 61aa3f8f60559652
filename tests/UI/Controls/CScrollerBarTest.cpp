// The scroll bar in a view tree: it follows the scrolled view's offset and ratio after a layout
// pass, writes its own changes back as the view's attributes, steps on "scroll-start" and the
// timer's ticks until "scroll-stop", and leaves a view alone where its events do not apply.
#include <gtest/gtest.h>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CScrollerBar.h"
#include "Sources/UI/Controls/CScrollerPan.h"
#include "Sources/UI/Params/CUIParam.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/UI/Controls/ControlsTestUtil.h"
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace cscrollerbartest {
namespace {

using viewtest::ViewTree;

// Runs its registration once per process, on the first SetUp. It has to come before any view of
// these classes is created.
void registerBar() {
    static const bool done = [] {
        controltest::registerControlCreators();
        const viewtest::CreatorRow rows[] = {
            {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::buildClassTable},
            {"ui:scroller-pan", &CScrollerPan::create, &CButton::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// main -> "content" (scrollable, 100 x 200) -> "scroller-v" (scrolled view "^") -> "bar".
class ScrollerBarTree : public ::testing::Test {
protected:
    // The creators and the timer template come first, because the bar names the template in its
    // "timer-tag". The bar fills its 10 x 200 picture, so its track is 200 pixels long and a ratio
    // of 0.25 makes a thumb of 50 pixels.
    void SetUp() override {
        registerBar();
        ifacetest::addTemplate(tree.ui, "timer", "core:timer");
        content = tree.add(tree.main, "content", {{"width", "100"}, {"height", "200"}, {"is-scrollable", "true"}});
        picture = tree.add(content, "scroller-v", {{"width", "10"}, {"height", "200"}, {"scrolled-view", "^"}});
        bar = static_cast<CScrollerBar*>(tree.add(
            picture, "bar", {{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"is-vertical", "true"}, {"timer-tag", "timer"},
                             {"scroll-fps", "16"}},
            "ui:scroller-bar"));
        tree.layout();
    }
    // Sends the bar an event with parameters, as a script or a button would, and requires it to
    // succeed.
    void run(const char* event, viewtest::Attrs params = {}) {
        CAttributeMap map;
        viewtest::fill(map, params);
        ViewTree::expectOk(bar->runEventParams(CString(event), &map));
    }
    // The order matters: the ratio is set on the scrolled view, the layout makes it effective, and
    // only then does the event let the bar read it. Both the picture's visibility and the bar's
    // model follow from that last step.
    void showRatio(const char* ratio) {
        viewtest::set(content, "ratio-y", ratio);
        tree.layout();
        ViewTree::expectOk(bar->runEvent(CString("update-scroller")));
    }

    ViewTree tree{{}, false, true};  // events reach their listeners
    CView* content = nullptr;
    CView* picture = nullptr;
    CScrollerBar* bar = nullptr;
};

// Offset and ratio are fractions of the whole content, so the largest offset is 1 - ratio. The
// test first checks the way from the view to the bar, then the way back through the bar's events.
TEST_F(ScrollerBarTree, FollowsTheViewAndWritesItsOwnChangesBack) {
    showRatio("0.25");
    EXPECT_NEAR(bar->model.ratio, 0.25, 1e-6);
    EXPECT_NEAR(bar->model.thumbSize, 0.25, 1e-6) << "50 pixels: above the 40-pixel minimum";
    viewtest::set(content, "ratio-y", "0.5");
    tree.layout();
    // Here the event starts at the view and not at the bar, which tests the listener connection
    // between them.
    ViewTree::expectOk(content->sendUpdateScroller());
    EXPECT_NEAR(bar->model.ratio, 0.5, 1e-6) << "the view's update-scroller reaches the bar";
    // Back to a quarter, so that the offset limit for the next steps is 0.75.
    showRatio("0.25");

    run("scroll", {{"offset", "2"}});
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.75, 1e-6) << "past the end stops at 1 - ratio";
    // A negative target stops at 0, so the relative step after it starts from a known place: 0 +
    // 0.125.
    run("scroll", {{"offset", "-0.5"}});
    EXPECT_EQ(content->getAttrDouble("offset-y"), 0.0);
    run("scroll-by", {{"delta", "0.125"}});
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.125, 1e-6);

    // Not resizeable: "change-ratio-by" and a snapshot switch change nothing.
    run("change-ratio-by", {{"delta", "0.5"}});
    ViewTree::expectOk(bar->runEvent(CString("switch-snapshot")));
    EXPECT_NEAR(bar->model.ratio, 0.25, 1e-6);
    EXPECT_NEAR(content->getAttrDouble("ratio-y"), 0.25, 1e-6);
}

// Ticks are sent by hand as "scroll-timer" events, so the test need not wait for real time. One
// unit of delta moves the view by 0.1: once at the start, then not during four ticks of delay,
// then again on the fifth.
TEST_F(ScrollerBarTree, ScrollStartStepsAtOnceThenOnTicksUntilStopped) {
    showRatio("0.25");
    run("scroll-start", {{"delta", "1"}});
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.1, 1e-6);
    for (int i = 0; i < 4; ++i) ViewTree::expectOk(bar->runEvent(CString("scroll-timer")));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.1, 1e-6) << "four delay ticks";
    ViewTree::expectOk(bar->runEvent(CString("scroll-timer")));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.2, 1e-6);
    ViewTree::expectOk(bar->runEvent(CString("scroll-stop")));
    // A second stop with nothing running must succeed too, and so must a tick that arrives after
    // the stop.
    ViewTree::expectOk(bar->runEvent(CString("scroll-stop")));
    ViewTree::expectOk(bar->runEvent(CString("scroll-timer")));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.2, 1e-6) << "no step after a stop";
}

// A bar that cannot be resized shows its picture only while the ratio is below 1. Nothing is shown
// at first, as the content still fits.
TEST_F(ScrollerBarTree, PictureShowsWhileTheContentDoesNotFitAndDragsIgnoreUpdates) {
    EXPECT_FALSE(picture->hasState("shown"));
    showRatio("0.25");
    EXPECT_TRUE(picture->hasState("shown"));
    showRatio("1");
    EXPECT_FALSE(picture->hasState("shown"));

    // Setting the zone directly puts the bar in the middle of a drag without any mouse events.
    bar->dragZone = CScrollerModel::BodyZone;
    showRatio("0.5");
    EXPECT_DOUBLE_EQ(bar->model.ratio, 1.0) << "a running drag keeps the bar's own values";
    // The update ignored during the drag is not made up for by itself here; the bar gets a new
    // event once the zone is cleared and then takes the 0.5.
    bar->dragZone = CScrollerModel::NoZone;
    ViewTree::expectOk(bar->runEvent(CString("update-scroller")));
    EXPECT_NEAR(bar->model.ratio, 0.5, 1e-6);
}

// A second, resizeable bar works on the same content. Unlike the fixture's bar it may change the
// ratio, and its picture stays visible even when the whole content is shown.
TEST_F(ScrollerBarTree, ZoomBarSwitchesBetweenTheWholeContentAndTheStoredView) {
    CView* zoomPicture = tree.add(content, "zoom", {{"width", "10"}, {"height", "200"}, {"scrolled-view", "^"}});
    auto* zoom = static_cast<CScrollerBar*>(
        tree.add(zoomPicture, "bar",
                 {{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"is-vertical", "true"},
                  {"is-resizeable", "true"}, {"is-snapshots-enabled", "true"}, {"timer-tag", "timer"}},
                 "ui:scroller-bar"));
    tree.layout();
    EXPECT_TRUE(zoomPicture->hasState("shown")) << "a resizeable bar's picture shows from the start";
    // The event in showRatio goes to the fixture's bar, so the zoom bar is given its own after
    // each layout.
    auto sync = [&] {
        tree.layout();
        ViewTree::expectOk(zoom->runEvent(CString("update-scroller")));
    };
    showRatio("0.25");
    sync();
    CAttributeMap by;
    viewtest::fill(by, {{"delta", "0.25"}});
    // The view covers 0 to 0.25 with its centre at 0.125. Growing to 0.5 about that centre would
    // start at -0.125, which is limited to 0.
    ViewTree::expectOk(zoom->runEventParams(CString("change-ratio-by"), &by));
    EXPECT_NEAR(content->getAttrDouble("ratio-y"), 0.5, 1e-6) << "zoomed out about the centre";
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.0, 1e-6);
    sync();

    // The first switch keeps the current view, offset 0 and ratio 0.5, before showing everything;
    // the second one brings it back. Each needs a sync before the model can be compared with the
    // content.
    ViewTree::expectOk(zoom->runEvent(CString("switch-snapshot")));
    sync();
    EXPECT_NEAR(zoom->model.ratio, 1.0, 1e-6) << "the first switch shows the whole content";
    ViewTree::expectOk(zoom->runEvent(CString("switch-snapshot")));
    sync();
    EXPECT_NEAR(zoom->model.ratio, 0.5, 1e-6) << "the second restores the zoom";
    EXPECT_TRUE(zoomPicture->hasState("shown")) << "and the picture never hides";
}

TEST_F(ScrollerBarTree, TrackPressPagesUntilReleaseAndThumbPressDrags) {
    showRatio("0.25");  // thumb 0 .. 50 pixels of 200
    // Passes a position in pixels to the left or right button handler. The string made by
    // to_string lives until the fill call ends, which is as long as the pointer to it is needed.
    auto press = [&](bool right, double y) {
        CAttributeMap p;
        viewtest::fill(p, {{"x", "5"}, {"y", std::to_string(y).c_str()}});
        ViewTree::expectOk(right ? bar->onMousePressR(&p) : bar->onMousePress(&p));
    };
    auto release = [&](bool right) {
        CAttributeMap p;
        ViewTree::expectOk(right ? bar->onMouseReleaseR(&p) : bar->onMouseRelease(&p));
    };
    // At 150 the pointer is past the thumb. The right button neither pages nor starts a drag
    // there.
    press(true, 150.0);
    EXPECT_EQ(content->getAttrDouble("offset-y"), 0.0) << "a right press on the track does not page";
    EXPECT_EQ(bar->dragZone, CScrollerModel::NoZone);
    release(true);

    // A page is as large as the visible part, so the offset grows by the ratio, from 0 to 0.25.
    press(false, 150.0);
    EXPECT_TRUE(bar->isPressed);
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.25, 1e-6) << "one visible page towards the pointer";
    release(false);
    EXPECT_FALSE(bar->isPressed);
    // Paging that still ran would step on the fifth tick, as in the scroll-start test; six ticks
    // are enough to notice it.
    for (int i = 0; i < 6; ++i) ViewTree::expectOk(bar->runEvent(CString("scroll-timer")));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.25, 1e-6) << "the release stopped paging";

    tree.layout();
    ViewTree::expectOk(bar->runEvent(CString("update-scroller")));
    // The thumb now covers pixels 50 to 100, so 10 lies before it and the page goes back to 0.
    press(false, 10.0);
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.0, 1e-6) << "before the thumb pages back";
    release(false);

    // The page back has put the thumb at 0 to 50 again, so 20 hits its body and the press starts a
    // drag rather than another page.
    press(false, 20.0);
    EXPECT_EQ(bar->dragZone, CScrollerModel::BodyZone) << "a press on the thumb drags it";
    release(false);
    EXPECT_EQ(bar->dragZone, CScrollerModel::NoZone);

    CAttributeMap move;
    viewtest::fill(move, {{"x", "5"}, {"y", "20"}});
    // Moving without a pressed button only marks the zone under the pointer, and leaving the bar
    // clears it.
    ViewTree::expectOk(bar->onMouseMove(&move));
    EXPECT_EQ(bar->hoverZone, CScrollerModel::BodyZone);
    ViewTree::expectOk(bar->onMouseExit());
    EXPECT_EQ(bar->hoverZone, CScrollerModel::NoZone);
}

// A positive wheel delta lowers the offset, by 0.1 for one unit. The start value 0.5 is the
// largest offset at a ratio of 0.5, so the step has room in that direction only.
TEST_F(ScrollerBarTree, WheelScrollsTowardsTheStart) {
    showRatio("0.5");
    run("scroll", {{"offset", "0.5"}});
    CAttributeMap wheel;
    viewtest::fill(wheel, {{"delta", "1"}});
    ViewTree::expectOk(bar->onMouseWheel(&wheel));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.4, 1e-6);
}

// The pan finds the two bars by path and passes its events on to both. The added bar has no
// "is-vertical", so it stands for the horizontal direction.
TEST_F(ScrollerBarTree, PanHandsEveryEventToBothBarsAsAPanGesture) {
    CView* hPicture = tree.add(content, "scroller-h", {{"width", "100"}, {"height", "10"}, {"scrolled-view", "^"}});
    auto* hBar = static_cast<CScrollerBar*>(tree.add(
        hPicture, "bar", {{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"timer-tag", "timer"}},
        "ui:scroller-bar"));
    auto* pan = static_cast<CScrollerPan*>(tree.add(
        content, "pan", {{"width", "10"}, {"height", "10"}, {"scroller-h", "^.scroller-h.bar"}, {"scroller-v", "^.scroller-v.bar"}},
        "ui:scroller-pan"));
    tree.layout();
    showRatio("0.25");

    CAttributeMap press;
    // The point lies far outside the 100 x 200 content, so a hit test on either thumb would fail;
    // the drag has to start from the pan mark alone.
    viewtest::fill(press, {{"x", "500"}, {"y", "500"}});
    ViewTree::expectOk(pan->onMousePress(&press));
    // The pan writes "is-pan" into the very map it was given. The result of find is used without a
    // check, so the key has to be there.
    EXPECT_EQ(press.find(CString("is-pan"))->value.toString(), CString("1"));
    EXPECT_EQ(hBar->dragZone, CScrollerModel::BodyZone) << "a pan drags the body wherever the pointer is";
    EXPECT_EQ(bar->dragZone, CScrollerModel::BodyZone);
    EXPECT_EQ(bar->hoverZone, CScrollerModel::BodyZone);
    EXPECT_EQ(content->getAttrDouble("offset-y"), 0.0) << "and never pages";

    CAttributeMap release;
    // One release ends the drag in both bars and also clears the hover mark set by the press.
    ViewTree::expectOk(pan->onMouseRelease(&release));
    EXPECT_EQ(hBar->dragZone, CScrollerModel::NoZone);
    EXPECT_EQ(bar->dragZone, CScrollerModel::NoZone);
    EXPECT_EQ(bar->hoverZone, CScrollerModel::NoZone);

    CAttributeMap doubleClick;
    viewtest::fill(doubleClick, {{"is-double-click", "true"}});
    ViewTree::expectOk(pan->onMousePress(&doubleClick));
    EXPECT_EQ(bar->dragZone, CScrollerModel::NoZone) << "a double click switches snapshots instead of dragging";
    // The release that follows a double click finds no drag to end and must still succeed.
    ViewTree::expectOk(pan->onMouseRelease(&release));
}

// The two parameters hold the zoom bar's position. Values flow from them to the view when the
// editor opens, from the bar to them on its own changes, and back to the view when a whole
// parameter changes outside a drag.
TEST_F(ScrollerBarTree, ZoomBarKeepsItsPositionInItsTwoUIParameters) {
    EXPECT_FALSE(bar->isDisabled) << "a bar without UI parameters stays enabled";
    CView* zoomPicture = tree.add(content, "zoom", {{"width", "10"}, {"height", "200"}, {"scrolled-view", "^"}});
    auto* zoom = static_cast<CScrollerBar*>(
        tree.add(zoomPicture, "bar",
                 {{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"is-vertical", "true"},
                  {"is-resizeable", "true"}, {"timer-tag", "timer"}},
                 "ui:scroller-bar"));
    // The parameter becomes a child of the zoom bar under the given name and has a range of 0 to
    // 1, which suits both the offset and the ratio.
    auto addParam = [&](const char* name, const char* value) {
        return static_cast<CUIParam*>(statetest::addObject(
            zoom, "test:ui-param", name,
            {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "1"},
             {"shared-attribute-value", value}}));
    };
    CUIParam* offset = addParam("ui-param-offset", "0.25");
    CUIParam* ratio = addParam("ui-param-ratio", "0.5");
    auto sync = [&] {
        tree.layout();
        ViewTree::expectOk(zoom->runEvent(CString("update-scroller")));
    };
    // The content has had no ratio or offset set in this test, so the 0.5 and 0.25 it shows after
    // this first update can only come from the parameters.
    sync();
    EXPECT_NEAR(content->getAttrDouble("ratio-y"), 0.5, 1e-6) << "an opened editor takes the stored zoom";
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.25, 1e-6);
    EXPECT_NEAR(zoom->model.offset, 0.25, 1e-6);

    // The bar's own changes go to both parameters.
    CAttributeMap by;
    viewtest::fill(by, {{"delta", "0.25"}});
    // The view from 0.25 to 0.75 has its centre at 0.5. With a ratio of 0.75 it starts at 0.5 -
    // 0.375 = 0.125, and both values are stored as text with four decimals.
    ViewTree::expectOk(zoom->runEventParams(CString("change-ratio-by"), &by));
    EXPECT_EQ(ratio->valueText, CString("0.7500"));
    EXPECT_EQ(offset->valueText, CString("0.1250")) << "zoomed out about the centre";
    sync();
    CAttributeMap scroll;
    // With a ratio of 0.75 the largest offset is 0.25, so 0.2 is taken unchanged.
    viewtest::fill(scroll, {{"offset", "0.2"}});
    ViewTree::expectOk(zoom->runEventParams(CString("scroll"), &scroll));
    EXPECT_EQ(offset->valueText, CString("0.2000"));
    sync();

    // A change of a run of elements is not a whole-parameter change: nothing moves.
    ViewTree::expectOk(offset->setAttribute(CString("shared-attribute-value"), CString("0"), false));
    offset->valueText = CString("0");
    // The last argument tells the cases apart: 1 stands for a run of one element and is ignored, 0
    // for the whole parameter. The view stays at 0.2 although the parameter already holds 0.
    ViewTree::expectOk(zoom->handleUIParam(offset, 0, 1));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.2, 1e-6);
    zoom->dragZone = CScrollerModel::BodyZone;
    ViewTree::expectOk(zoom->handleUIParam(offset, 0, 0));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.2, 1e-6) << "nor while the bar drags";
    zoom->dragZone = CScrollerModel::NoZone;
    ViewTree::expectOk(zoom->handleUIParam(offset, 0, 0));
    EXPECT_NEAR(content->getAttrDouble("offset-y"), 0.0, 1e-6) << "a whole-parameter change moves the view";
    sync();
    EXPECT_NEAR(zoom->model.offset, 0.0, 1e-6);
    // Only the offset parameter was changed, so the ratio keeps the value from the earlier zoom.
    EXPECT_NEAR(zoom->model.ratio, 0.75, 1e-6);
}

}  // namespace
}  // namespace cscrollerbartest
}  // namespace qel
