// The window shared data's pointer side: the view under a point across windows, the hover
// chain, the key focus and the hint in the status line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Windows/InputTestUtil.h"

namespace qel {
namespace cwindowshareddatainputtest {
namespace {

using inputtest::InputTree;
using viewtest::set;
using viewtest::str;
using viewtest::takeMessage;
using Lines = std::vector<std::string>;

// Gives the last segment of the found view's full name, or "-" when no view is hit, so that hits
// and misses compare as plain strings.
std::string nameAt(CWindowSharedData* shared, double x, double y, bool hint = false) {
    CView* v = shared->findViewAt(x, y, hint);
    return v != nullptr ? inputtest::lastSegment(v->fullName) : "-";
}

TEST(FindViewAt, FrameBandBlockedWindowsAndStacking) {
    InputTree t;
    t.view(t.main, "all", 0, 0, 400, 300);
    t.layoutMain();
    // Without inner border: the left column and top row are the frame, the right and bottom
    // ones are not.
    struct Case {
        double x, y;
        const char* want;
    };
    // The window covers x from 100 up to but not including 500, and y from 50 up to 350. Column
    // 100 and row 50 belong to the frame, so (101, 51) is the first point that hits the view and
    // (499, 349) the last.
    for (const Case& k : {Case{100, 120, "-"}, Case{150, 50, "-"}, Case{101, 51, "all"}, Case{499, 349, "all"},
                          Case{500, 120, "-"}}) {
        EXPECT_EQ(nameAt(t.shared, k.x, k.y), k.want) << k.x << "," << k.y;
    }
    // A later window above the main one wins; a blocked one is passed over.
    CWindowRenderer* top = t.window(t.main, "top", 300, 100, 100, 100);
    // The upper window spans 300 to 400 by 100 to 200 on screen, so (350, 150) lies inside both
    // windows and only stacking and blocking decide the result.
    t.view(top->parent, "topview", 0, 0, 100, 100);
    InputTree::layoutWindow(top);
    EXPECT_EQ(nameAt(t.shared, 350, 150), "topview");
    set(top, "is-blocked", "true");
    EXPECT_EQ(nameAt(t.shared, 350, 150), "all");
    set(t.renderer, "is-blocked", "true");
    EXPECT_EQ(nameAt(t.shared, 350, 150), "-") << "only blocked windows there";
}

TEST(FindViewAt, InnerBorderWidensTheFrame) {
    InputTree t;
    set(t.main, "inner-border", "2");
    // The view fills what a border of 2 on each side leaves: 400 - 4 = 396 and 300 - 4 = 296.
    t.view(t.main, "all", 0, 0, 396, 296);
    t.layoutMain();
    // The border adds to the frame column at x = 100, so columns 100 to 102 miss and 103 is the
    // first to hit.
    EXPECT_EQ(nameAt(t.shared, 102, 150), "-");
    EXPECT_EQ(nameAt(t.shared, 103, 150), "all");
}

TEST(HoverChain, EnterExitAndTopExitAlongTheChain) {
    InputTree t;
    CView* p = t.view(t.main, "p", 10, 10, 200, 100);
    CView* c = t.view(p, "c", 10, 10, 50, 50);
    CView* d = t.view(t.main, "d", 250, 10, 100, 100, {{"is-disabled", "true"}});
    t.layoutMain();
    inputtest::take();  // disabling d ran its exit handling
    // The chain runs from the innermost view outwards: c is entered before its parent p. As p is
    // not the innermost view, it also gets a top exit.
    ASSERT_EQ(t.shared->setMouseView(c), nullptr);
    EXPECT_EQ(inputtest::take(), (Lines{"c mouse-enter", "p mouse-enter", "p mouse-top-exit"}));
    ASSERT_EQ(t.shared->setMouseView(c), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{}) << "the same view twice";
    // Moving from c to its parent only removes c. p is already in the chain, so it is not entered
    // a second time.
    ASSERT_EQ(t.shared->setMouseView(p), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"c mouse-exit"});
    ASSERT_EQ(t.shared->setMouseView(d), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"p mouse-exit"}) << "a disabled view is not entered";
    // Although d got no enter event, it did join the chain, which is why leaving it still reports
    // an exit.
    ASSERT_EQ(t.shared->setMouseView(nullptr), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"d mouse-exit"});
    EXPECT_TRUE(t.shared->hoverChain.empty());

    // A destroyed innermost view drops out silently; its parent still gets its exit.
    ASSERT_EQ(t.shared->setMouseView(c), nullptr);
    // Empties the log of the enter events, so the check below sees only what happens after the
    // destruction.
    inputtest::take();
    // The chain holds names, not pointers, so the entry for c simply no longer resolves to a view.
    CObject::destroyTree(c);
    ASSERT_EQ(t.shared->setMouseView(nullptr), nullptr);
    EXPECT_EQ(inputtest::take(), Lines{"p mouse-exit"});
    EXPECT_TRUE(t.shared->hoverChain.empty());
}

// A view that moves the hover again from inside its "mouse-enter".
class RedirectingView : public inputtest::RecordingView {
public:
    static CObject* create(CClassTable* table) { return createObject<RedirectingView>(table); }
    // Records its own event first, then asks for a move to "other" while the update that entered
    // this view is still running. The error of that inner call is passed back to the running
    // update.
    CError* onMouseEnter() override {
        inputtest::RecordingView::onMouseEnter();
        auto* shared = dynamic_cast<CWindowSharedData*>(findObject(CString("ui.window-shared-data")));
        return shared->setMouseView(dynamic_cast<CView*>(findObject(CString("ui.main.other"))));
    }
};

TEST(HoverChain, AnUpdateAskedForDuringOneRunsAfterIt) {
    // The static initializer registers the creator once per process, even if the test is run
    // repeatedly.
    static const bool registered = [] {
        const viewtest::CreatorRow rows[] = {
            {"test:redirecting-view", &RedirectingView::create, &inputtest::RecordingView::buildClassTable}};
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)registered;
    InputTree t;
    CView* r = t.view(t.main, "r", 10, 10, 50, 50, {}, "test:redirecting-view");
    t.view(t.main, "other", 100, 10, 50, 50);
    t.layoutMain();
    ASSERT_EQ(t.shared->setMouseView(r), nullptr);
    // The inner request is held until the update for r has finished. Only then does r get its exit
    // and "other" its enter, so the events never interleave.
    EXPECT_EQ(inputtest::take(), (Lines{"r mouse-enter", "r mouse-exit", "other mouse-enter"}));
    // The front of the chain is the innermost view, here the target of the deferred request.
    EXPECT_EQ(str(t.shared->hoverChain.front()), "ui.main.other");
    EXPECT_FALSE(t.shared->mouseUpdateBusy);
}

TEST(Hints, ParentHintsStatusViewAndSwitch) {
    InputTree t;
    CView* status = t.view(t.main, "status", 0, 280, 400, 20);
    CView* p = t.view(t.main, "p", 10, 10, 200, 100, {{"hint", "Parent"}});
    CView* c = t.view(p, "c", 10, 10, 50, 50);
    set(t.main, "window-status-path", "status");
    t.layoutMain();
    // c has no hint of its own, so the search goes up to p, but the view remembered by name is c.
    ASSERT_EQ(t.shared->setHintView(c, nullptr), nullptr);
    EXPECT_EQ(str(status->getAttrString("title")), "Parent") << "a view without a hint shows its parent's";
    EXPECT_EQ(str(t.shared->hintWindowName), "ui.main.window-renderer");

    CAttributeValue off;
    off.setBool(false);
    ASSERT_EQ(t.shared->attrIsShowHints(&off), nullptr);
    // With hints off the call succeeds without clearing the remembered view, which the refresh
    // below depends on.
    ASSERT_EQ(t.shared->setHintView(nullptr, nullptr), nullptr);
    EXPECT_EQ(str(t.shared->hintViewName), "ui.main.p.c") << "hints off: nothing changes";
    set(p, "hint", "Changed");
    // The refresh starts again from the remembered c and reads p's current hint, regardless of the
    // switch.
    ASSERT_EQ(t.shared->refreshHint(), nullptr);
    EXPECT_EQ(str(status->getAttrString("title")), "Changed") << "the refresh still writes";

    CAttributeValue on;
    on.setBool(true);
    ASSERT_EQ(t.shared->attrIsShowHints(&on), nullptr);
    set(t.main, "window-status-path", "missing");
    // The new names are stored before the status view is looked up, so a failed lookup reports an
    // error but does not roll them back.
    EXPECT_EQ(takeMessage(t.shared->setHintView(p, nullptr)), "Unable to find window status object.");
    EXPECT_EQ(str(t.shared->hintViewName), "ui.main.p") << "the names keep their new values";
}

TEST(FocusView, FocusUpdatesAreNotReentered) {
    InputTree t;
    CView* f = t.view(t.main, "f", 10, 10, 50, 50, {{"is-focusable", "true"}});
    t.layoutMain();
    // Setting the flag by hand stands for a focus move in progress, without needing a view that
    // calls back.
    t.shared->focusUpdateBusy = true;
    // The ignored call returns null just like a successful one, so only the focus names show that
    // nothing happened.
    ASSERT_EQ(t.shared->setFocusView(t.renderer, f, false), nullptr);
    EXPECT_TRUE(t.shared->focusViewName.isEmpty()) << "ignored while a move runs";
    t.shared->focusUpdateBusy = false;
    ASSERT_EQ(t.shared->setFocusView(t.renderer, f, false), nullptr);
    EXPECT_EQ(str(t.shared->focusViewName), "ui.main.f");
    EXPECT_EQ(str(t.shared->focusWindowName), "ui.main.window-renderer");
    // Passing no window and no view clears the focus.
    ASSERT_EQ(t.shared->setFocusView(nullptr, nullptr, false), nullptr);
    EXPECT_TRUE(t.shared->focusWindowName.isEmpty());
}

}  // namespace
}  // namespace cwindowshareddatainputtest
}  // namespace qel
