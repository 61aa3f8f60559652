// Views and their window: popups, close requests, pointer operations and error messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewpopuptest {
namespace {

using viewtest::LogCapture;
using viewtest::set;
using viewtest::str;
using viewtest::takeMessage;
using viewtest::ViewTree;

// The -12345 fallback matches no coordinate or width expected in these tests, so an attribute that
// is missing or not a number cannot pass for a real one. Absence itself is tested with find on the
// map, since the lookup used here may insert the key.
double real(CAttributeMap& m, const char* key) { return m.getOrInsertCStr(key).getReal(-12345); }
std::string text(CAttributeMap& m, const char* key) { return str(m.getOrInsertCStr(key).toString()); }

// Root 400 high at window origin (100, 50); a view of height 20 at y 300.
struct PopupTree : ViewTree {
    PopupTree() : ViewTree({{"width", "400"}, {"height", "400"}}, true) {
        v = add(main, "v", {{"placement", "overlay"}, {"width", "120"}, {"height", "20"},
                            {"outer-border", "L10 T300"}});
        layout();
        renderer->actualX = 100;
        renderer->actualY = 50;
        // The views work with the origin taken over by this call, not with actualX and actualY
        // directly. A test that moves the window later has to update the origin again, as
        // WarpAndCursor does through setCursorPosWithOriginUpdate.
        ViewTree::expectOk(renderer->updateWindowOrigin());
    }
    // Runs the toggle event on v with a parameter map that lives only for this call. The tests
    // read the recorded request after the map is gone, so the request has to hold its own
    // attributes. The result is null on success.
    CError* toggle(viewtest::Attrs attrs) {
        CAttributeMap p;
        viewtest::fill(p, attrs);
        return v->runEventParams(CString("popup-toggle"), &p);
    }
    CView* v = nullptr;
};

TEST(Popup, GeometryBelowAndAbove) {
    PopupTree t;
    ASSERT_EQ(t.toggle({{"popup-tag", "ui:list"}, {"shift-y", "-1"}, {"tag", "x"}, {"item", "7"}}), nullptr);
    ASSERT_EQ(t.opener->requests.size(), 1u);
    CWindowOpenerRecord& r = (*t.opener->requests[0]);
    EXPECT_EQ(str(r.childName), "popup-1");
    EXPECT_EQ(str(r.sourceViewName), "ui.main.v");
    // Window origin 100 plus the left border of 10.
    EXPECT_DOUBLE_EQ(real(r.attributes, "window-x"), 110);
    EXPECT_DOUBLE_EQ(real(r.attributes, "window-y"), 369) << "50 + 300 + 20 - 1";
    EXPECT_DOUBLE_EQ(real(r.attributes, "constrain-y"), 352) << "50 + 300 + 1 + 1";
    // Without is-same-width the popup width is a word; SameWidthAtScale covers the case where it
    // is a number.
    EXPECT_EQ(text(r.attributes, "popup-width"), "compact");
    EXPECT_EQ(text(r.attributes, "opener"), "ui.main.v");
    EXPECT_EQ(text(r.attributes, "item"), "7");
    EXPECT_EQ(r.attributes.find(CString("tag")), nullptr) << "steering keys are removed";
    EXPECT_EQ(r.attributes.find(CString("shift-y")), nullptr);

    // The second toggle uses the same tag while the first request is still pending. The list stays
    // at one entry, but its child name moves on to popup-2, so the record is fetched again instead
    // of being read through r.
    ASSERT_EQ(t.toggle({{"popup-tag", "ui:list"}, {"shift-y", "-1"}, {"is-manual-coords", "true"}}), nullptr);
    ASSERT_EQ(t.opener->requests.size(), 1u) << "one request per opener and tag";
    CWindowOpenerRecord& m = (*t.opener->requests[0]);
    EXPECT_EQ(str(m.childName), "popup-2");
    // With manual coordinates the view's own position and height stay out of the sum: window
    // origin 50 plus the shift of -1 gives 49.
    EXPECT_DOUBLE_EQ(real(m.attributes, "window-y"), 49);
    EXPECT_EQ(m.attributes.find(CString("constrain-y")), nullptr);
}

TEST(Popup, SameWidthAtScale) {
    // The scale is shared by all trees, so it is set before they are built and put back to 1.0
    // once both scopes have destroyed theirs. A scale left at 1.25 would shift the pixel numbers
    // the other tests expect.
    setLayoutUiScale(1.25);
    {
        PopupTree t;
        ASSERT_EQ(t.toggle({{"popup-tag", "ui:list"}, {"is-same-width", "true"}, {"width-modif", "-3"}}),
                  nullptr);
        // The view is 120 x 1.25 = 150 pixels wide: (150 - 3.75) / 1.25 = 117.
        EXPECT_DOUBLE_EQ(real((*t.opener->requests[0]).attributes, "popup-width"), 117.0);
    }
    {
        // A view exactly 120 pixels wide (match placement keeps the scale out of its width).
        PopupTree t;
        // The declared width of 96 is scaled like any other here: 96 x 1.25 = 120 pixels.
        CView* w = t.add(t.main, "w", {{"placement", "overlay"}, {"width", "96"}, {"height", "10"}});
        t.layout();
        CAttributeMap p;
        viewtest::fill(p, {{"popup-tag", "ui:list"}, {"is-same-width", "true"}, {"width-modif", "-3"}});
        ASSERT_EQ(w->runEventParams(CString("popup-toggle"), &p), nullptr);
        EXPECT_DOUBLE_EQ(w->area->totalRect.width, 120.0);
        // (120 - 3.75) / 1.25 = 93, which is the declared 96 with the unscaled modification of -3
        // applied.
        EXPECT_DOUBLE_EQ(real((*t.opener->requests.back()).attributes, "popup-width"), 93.0);
    }
    setLayoutUiScale(1.0);
}

TEST(Popup, ToggleClosesAnOpenPopup) {
    PopupTree t;
    // The child's full name becomes ui.main.v.popup-1, the very name the popup-created event
    // reports as its window.
    CView* popup = t.add(t.v, "popup-1", {});
    CAttributeMap created;
    viewtest::fill(created, {{"window", "ui.main.v.popup-1"}, {"is-popup", "true"}});
    ASSERT_EQ(t.v->runEventParams(CString("popup-created"), &created), nullptr);
    EXPECT_TRUE(t.v->popupOpen);
    (void)popup;
    ASSERT_EQ(t.toggle({{"popup-tag", "ui:list"}}), nullptr);
    EXPECT_TRUE(t.v->popupWindowName.isEmpty());
    EXPECT_FALSE(t.v->popupOpen);
    EXPECT_TRUE(t.opener->requests.empty()) << "closing only";

    ASSERT_EQ(t.v->runEventParams(CString("popup-created"), &created), nullptr);
    // With this flag the toggle does not stop at closing. It also files a new request, whose
    // waitForName is the window of the popup that was open.
    ASSERT_EQ(t.toggle({{"popup-tag", "ui:list"}, {"is-popup-toggle-always-create", "true"}}), nullptr);
    ASSERT_EQ(t.opener->requests.size(), 1u);
    EXPECT_EQ(str((*t.opener->requests[0]).waitForName), "ui.main.v.popup-1");
}

TEST(Popup, ResultLoopsAreCaught) {
    LogCapture log;
    PopupTree t;
    CAttributeMap p;
    // The result claims to come from v itself, so v recognises the loop at once: it logs its own
    // name, closes nothing and still returns no error.
    p.getOrInsertCStr("source").setText(CString("ui.main.v"));
    ASSERT_EQ(t.v->runEventParams(CString("popup-result"), &p), nullptr);
    EXPECT_EQ(t.renderer->popupCloseCount, 0);

    // A cycle through two views: a -> b -> a.
    CView* a = t.add(t.main, "a", {{"popup-result-target", "^b"}});
    CView* b = t.add(t.main, "b", {{"popup-result-target", "^a"}});
    (void)b;
    CAttributeMap q;
    q.getOrInsertCStr("item").setInt(3);
    // The result starts at a without a source, goes on to b and from there back to a, where the
    // loop is logged under a's name. The event returns null even so, because a loop is reported in
    // the log only.
    ASSERT_EQ(a->runEventParams(CString("popup-result"), &q), nullptr);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Infinite loop caused by popup-result-target // ui.main.v");
    EXPECT_EQ(lines[1], "Infinite loop caused by popup-result-target // ui.main.a");
    EXPECT_EQ(t.renderer->popupCloseCount, 2) << "b and a each close their popup";
}

TEST(CloseRequest, AnswersTheCloser) {
    PopupTree t;
    CAttributeMap p;
    viewtest::fill(p, {{"window-closer", "nowhere"}, {"queue-id", "4"}});
    // A closer that cannot be found makes the event itself fail, with the name that was looked up
    // in the message.
    EXPECT_EQ(takeMessage(t.v->runEventParams(CString("pre-close-window"), &p)),
              "Unable to find object 'nowhere' ('.nowhere')");
    EXPECT_EQ(t.v->runEvent(CString("close-window")), nullptr);
    // The count covers both events, so the failed pre-close-window above has not asked the
    // renderer to close.
    EXPECT_EQ(t.renderer->closeRequestCount, 1);
}

TEST(Pointer, MousePositionTolerance) {
    PopupTree t;
    t.renderer->isContentShown = true;
    CViewPoint p;
    // The view's total rectangle starts at (10, 300) in the window at (100, 50).
    t.shared->hidInfo.x = 100 + 10 + 120;
    t.shared->hidInfo.y = 50 + 300 + 5;
    // x = 120 is exactly the right edge of the view and still counts as inside.
    EXPECT_TRUE(t.v->getMousePosInView(p, false));
    EXPECT_DOUBLE_EQ(p.x, 120.0);
    // The pointer is now at 120.02, beyond the edge plus its tolerance of 0.01.
    t.shared->hidInfo.x += 0.02;
    EXPECT_FALSE(t.v->getMousePosInView(p, false));
    t.renderer->isContentShown = false;
    EXPECT_FALSE(t.v->getMousePosInView(p, false));
    // While no content is shown the output is set to -1 instead of keeping the last position. A
    // pointer that is merely outside still gets its true coordinates, as the next test checks.
    EXPECT_DOUBLE_EQ(p.x, -1.0);
}

// Inside with a tolerance of 0.01 pixel on every side of the 120 x 20 view at window (10, 300).
TEST(Pointer, MousePositionToleranceOnEachSide) {
    PopupTree t;
    t.renderer->isContentShown = true;
    struct Case {
        double x, y;  // relative to the view
        bool inside;
    };
    // Each side has one point 0.009 out and one 0.011 out, with the other coordinate at 5, well
    // inside, so that a failure points to a single edge.
    for (const Case& k : {Case{-0.009, 5, true}, Case{-0.011, 5, false}, Case{120.009, 5, true},
                          Case{120.011, 5, false}, Case{5, -0.009, true}, Case{5, -0.011, false},
                          Case{5, 20.009, true}, Case{5, 20.011, false}, Case{0, 0, true}}) {
        t.shared->hidInfo.x = 100 + 10 + k.x;
        t.shared->hidInfo.y = 50 + 300 + k.y;
        CViewPoint p;
        EXPECT_EQ(t.v->getMousePosInView(p, false), k.inside) << k.x << ", " << k.y;
        // The position is checked for outside points too. Adding and subtracting the window
        // offsets leaves rounding errors, hence no exact comparison.
        EXPECT_NEAR(p.x, k.x, 1e-9);
        EXPECT_NEAR(p.y, k.y, 1e-9);
    }
}

TEST(Pointer, WarpAndCursor) {
    // The pointer record outlives a single test, so the counts below are only right after a reset.
    platform::resetPointerRecord();
    PopupTree t;
    struct Drag : CHIDInfoUpdateHandler {
        void handleHIDInfoUpdate() override { ++calls; }
        int calls = 0;
    } drag;
    t.shared->hidInfo.updateHandlers.push_back(&drag);
    skipNextPointerMove = false;
    // A negative coordinate is refused as a whole: no warp, no flag and no call of the update
    // handler.
    t.v->setCursorPos(CViewPoint{10.5, -0.5}, true);
    EXPECT_EQ(platform::pointerRecord().warpCount, 0);
    EXPECT_FALSE(skipNextPointerMove);
    t.v->setCursorPos(CViewPoint{10.5, 3.49}, true);
    EXPECT_EQ(platform::pointerRecord().warpCount, 1);
    // setCursorPos adds neither window origin nor view position. The platform gets rounded values,
    // 10.5 to 11 and 3.49 to 3, while prevX below keeps the unrounded 10.5.
    EXPECT_EQ(platform::pointerRecord().x, 11);
    EXPECT_EQ(platform::pointerRecord().y, 3);
    EXPECT_TRUE(skipNextPointerMove);
    EXPECT_EQ(drag.calls, 1);
    EXPECT_DOUBLE_EQ(t.shared->hidInfo.prevX, 10.5);

    t.renderer->actualX = 200;
    t.v->setCursorPosWithOriginUpdate(CViewPoint{1, 2}, false);
    EXPECT_EQ(platform::pointerRecord().x, 200 + 10 + 1);
    EXPECT_EQ(platform::pointerRecord().y, 50 + 300 + 2);
    // The second argument is written to the flag, so false also clears the true left by the
    // earlier call.
    EXPECT_FALSE(skipNextPointerMove);

    t.v->showCursor(false);
    // Hiding an already hidden cursor does not reach the platform, so a single show is enough to
    // bring it back.
    t.v->showCursor(false);
    t.v->showCursor(true);
    EXPECT_EQ(platform::pointerRecord().hideCount, 1);
    EXPECT_EQ(platform::pointerRecord().showCount, 1);
    // drag is declared after the tree and is destroyed before it, so the list must let go of its
    // pointer here.
    t.shared->hidInfo.updateHandlers.clear();
}

TEST(ErrorMessage, OpensTheErrorWindow) {
    PopupTree t;
    set(t.v, "win-error-message-tag", "ui:win-error-message");
    // Without an error there is nothing to show: the call returns false and files no request, as
    // the count of 1 further down confirms.
    EXPECT_FALSE(t.v->showErrorMessage(nullptr, CString("t"), true));
    CError* err = QEL_ERROR("First line");
    // Passing the error on gives it a second entry, so that the title-message check can tell the
    // first entry from the whole chain.
    err = QEL_PASS(err);
    EXPECT_TRUE(t.v->showErrorMessage(err, CString("  Title \r\n"), false));
    ASSERT_EQ(t.opener->requests.size(), 1u);
    CAttributeMap& a = (*t.opener->requests[0]).attributes;
    EXPECT_EQ(text(a, "title"), "Title");
    EXPECT_EQ(text(a, "title-message"), "First line") << "only the first entry without a log";
    EXPECT_EQ(text(a, "owner-window"), "ui.main");
    // The fallback is false, so a missing attribute would fail here.
    EXPECT_TRUE(a.getOrInsertCStr("is-copy-to-clipboard-hidden").getBool(false));
    EXPECT_EQ(str((*t.opener->requests[0]).templateName), "ui:win-error-message");
}

TEST(Window, HandleBoundsAndFocus) {
    PopupTree t;
    t.renderer->window = 77;
    EXPECT_EQ(t.v->getWindowHandle(), 77u);
    set(t.main, "width", "500");
    t.layout();
    EXPECT_EQ(t.renderer->boundsUpdateCount, 1) << "the root reports its bounds";
    EXPECT_EQ(t.renderer->contentReadyCount, 0) << "the renderer came after the first layout";
    EXPECT_EQ(t.v->sendFocusLost(), nullptr);
    EXPECT_EQ(t.renderer->focusLostCount, 1);
    ViewTree bare;
    CView* v = bare.add(bare.main, "v");
    // This tree has no window to ask: the handle is 0, and reporting lost focus still succeeds.
    EXPECT_EQ(v->getWindowHandle(), 0u);
    EXPECT_EQ(v->sendFocusLost(), nullptr);
}

}  // namespace
}  // namespace cviewpopuptest
}  // namespace qel

namespace qel {
namespace cviewpopuptest {
namespace {

TEST(Hover, ShownUnderARestingPointer) {
    PopupTree t;
    CView* w = t.add(t.main, "w", {{"placement", "overlay"}, {"width", "50"}, {"height", "50"},
                                   {"outer-border", "L200 T20"}, {"is-hidden", "true"}});
    t.layout();
    t.sizeBackBuffer();
    // The pointer is placed while w is still hidden and does not move afterwards. Root position
    // (210, 30) lies within w's 200 to 250 by 20 to 70, so showing w must be enough to hover it.
    t.shared->hidInfo.x = 100 + 210;  // window origin 100, view from x 200
    t.shared->hidInfo.y = 50 + 30;
    set(w, "is-hidden", "false");
    EXPECT_TRUE(w->hasState("hover"));
    EXPECT_TRUE(t.main->hasState("hover")) << "the whole chain is hovered";
    // Clearing the mouse view takes the state from the whole chain, not just from the innermost
    // view.
    ASSERT_EQ(t.shared->setMouseView(nullptr), nullptr);
    EXPECT_FALSE(w->hasState("hover"));
    EXPECT_FALSE(t.main->hasState("hover"));
}

}  // namespace
}  // namespace cviewpopuptest
}  // namespace qel
