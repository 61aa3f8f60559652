// View areas: setters, size expressions, placement and clipping, the layout pass driver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewareatest {
namespace {

using viewtest::LogCapture;
using viewtest::rect;

// Records every report.
class Recorder : public CViewAreaUpdateHandler {
public:
    // Records the report before handing it to the base class, so the base behaviour stays in force
    // and any error it returns reaches the layout pass.
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override {
        ++reports;
        lastTotal = total;
        lastClip = clip;
        return CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip);
    }
    int reports = 0;
    CLayoutRect lastTotal;
    CLayoutRect lastClip;
};

// Writes straight to the store and so goes round the rounding and limits that the area's setters
// apply. Tests use it to stand in for values that a parent's layout would compute.
void setVar(CViewArea* a, int32_t index, double v) { a->store->setValue(a->variableId(index), v); }

// Position constants and a fixed size, as the parent's layout would leave them.
void setBox(CViewArea* a, double x, double y, double width, double height) {
    setVar(a, kVarX, x);
    setVar(a, kVarY, y);
    a->setWidth(width);
    a->setHeight(height);
}

// The handlers are declared before the areas, so they outlive them. Parent and child share one
// store, which is why tests can look for the child in the parent's queues.
struct Pair {
    Recorder parentHandler;
    Recorder childHandler;
    CViewArea* parent = new CViewArea(&parentHandler, nullptr, false);
    CViewArea* child = new CViewArea(&childHandler, parent, false);
    ~Pair() {
        // The child goes first, because deleting an area takes it out of its parent's child list
        // and lists the parent for relayout.
        delete child;
        delete parent;
    }
};

TEST(ViewArea, ConstructionListsParentAndChild) {
    Recorder h1, h2;
    CViewArea root(&h1, nullptr, false);
    // Taking a queue hands its ownership to the caller, hence the delete. Starting from empty
    // queues means that the entries checked below come from constructing the child.
    delete root.store->takeRelayoutQueue();
    delete root.store->takePlacementQueue();
    CViewArea* child = new CViewArea(&h2, &root, false);
    ASSERT_NE(root.store->relayoutQueue(), nullptr);
    EXPECT_TRUE(root.store->relayoutQueue()->contains(&root));
    ASSERT_NE(root.store->placementQueue(), nullptr);
    EXPECT_TRUE(root.store->placementQueue()->contains(child));
    EXPECT_FLOAT_EQ(child->value(kVarMaxWidth), 9999.0f);
    EXPECT_EQ(root.placement, kPlacementFull);
    // Empties the relayout queue again, so that finding the root in it afterwards shows that the
    // child's destructor listed it.
    delete root.store->takeRelayoutQueue();
    delete child;
    EXPECT_EQ(root.children.count(), 0);
    ASSERT_NE(root.store->relayoutQueue(), nullptr);
    EXPECT_TRUE(root.store->relayoutQueue()->contains(&root));
    // The pointer serves as a key here and is not dereferenced; an entry left behind would make a
    // later pass use a deleted area.
    EXPECT_FALSE(root.store->placementQueue()->contains(child));
}

TEST(ViewArea, Setters) {
    Pair p;
    CExpressionStore* s = p.parent->store;
    // Construction has already listed areas; without this the null check below could not show that
    // an unchanged alignment lists nothing.
    delete s->takeRelayoutQueue();
    p.child->setAlignmentH(0);
    EXPECT_EQ(s->relayoutQueue(), nullptr) << "unchanged alignment lists nothing";
    p.child->setInlineAlignmentH(0);
    ASSERT_NE(s->relayoutQueue(), nullptr);
    EXPECT_TRUE(s->relayoutQueue()->contains(p.child));

    // The minimum ratio is kept within 1e-4 to 1. A ratio set later is raised to this minimum, so
    // the division by the ratio that gives the scrolled content's size stays away from zero.
    p.child->setMinRatioX(-3);
    EXPECT_DOUBLE_EQ(p.child->minRatioX, 1e-4);
    p.child->setMinRatioX(2);
    EXPECT_DOUBLE_EQ(p.child->minRatioX, 1.0);
    p.child->setMaxWidth(-10);
    EXPECT_FLOAT_EQ(p.child->value(kVarMaxWidth), 0.0f);
    p.child->setOffsetX(0.5);  // not scrollable: ignored (the variable does not exist)
    EXPECT_FALSE(p.child->scrollable);

    Recorder h;
    CViewArea scroll(&h, nullptr, true);
    scroll.setMinRatioX(0.6);
    // 0.5 lies below the minimum of 0.6 and is raised to it.
    scroll.setRatioX(0.5);
    EXPECT_FLOAT_EQ(scroll.value(kVarRatioX), 0.6f);
}

TEST(ViewArea, ScrollerPlacementNeedsAScrollableParent) {
    LogCapture log;
    Pair p;
    // The request falls back to inline placement but still sets scrollerFlag. The setter returns
    // no error, so the log line is how the caller can learn of it.
    p.child->setPlacement(kPlacementScrollerV);
    EXPECT_EQ(p.child->placement, kPlacementInline);
    EXPECT_TRUE(p.child->scrollerFlag);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "Invalid placement 11, parent view does not support scrolling");
}

TEST(ViewArea, VisibilityFollowsAncestors) {
    Recorder h[3];
    CViewArea root(&h[0], nullptr, false);
    CViewArea* mid = new CViewArea(&h[1], &root, false);
    CViewArea* leaf = new CViewArea(&h[2], mid, false);
    // Each area has its own flag besides the effective visible value, which also depends on its
    // ancestors. Hiding the leaf before its parent shows that the leaf's flag survives the parent
    // being hidden and shown again.
    leaf->setVisible(false);
    mid->setVisible(false);
    EXPECT_FALSE(leaf->visible);
    mid->setVisible(true);
    EXPECT_FALSE(leaf->visible) << "hidden by its own flag";
    leaf->setVisible(true);
    mid->setVisible(false);
    EXPECT_FALSE(leaf->visible);
    mid->setVisible(true);
    EXPECT_TRUE(leaf->visible);
    delete leaf;
    delete mid;
}

// ---- Size expressions (reference size set by hand, as the parent's pass would) -------------

TEST(SizeExpressions, FixedAndRatio) {
    Pair p;
    CViewArea* a = p.child;
    struct Case {
        double pixels;
        float want;
    };
    // Fixed sizes are rounded to whole pixels with halves going up, and negative ones become 0.
    for (const Case& k : {Case{-5, 0}, Case{10.5, 11}, Case{10.49, 10}}) {
        a->setWidth(k.pixels);
        EXPECT_FLOAT_EQ(a->value(kVarWidth), k.want) << k.pixels;
    }
    EXPECT_EQ(a->widthKind, kSizeFixed);
    setVar(a, kVarReferenceWidth, 101);
    a->setWidthRatio(0.5);
    EXPECT_FLOAT_EQ(a->value(kVarWidth), 50.5f) << "ratio sizes keep fractions";
    EXPECT_EQ(a->widthKind, kSizeRatio);
    // Ratios are limited to 0 to 1, so 1.5 gives the full reference of 101.
    a->setWidthRatio(1.5);
    EXPECT_FLOAT_EQ(a->value(kVarWidth), 101.0f);
    setVar(a, kVarOuterBorderLeft, 3);
    setVar(a, kVarOuterBorderRight, 2);
    // The minimum is moved far below zero so that it cannot hide a negative result. The ratio -0.2
    // counts as 0, and the outer borders are then subtracted: 0 x 101 - 3 - 2 = -5.
    setVar(a, kVarMinWidth, -100);
    a->setWidthRatio(-0.2);
    EXPECT_FLOAT_EQ(a->value(kVarWidth), -5.0f);
    // A minimum above the maximum is a conflict that the maximum must win for each of the five
    // ways to set a width.
    a->setMinWidth(100);
    a->setMaxWidth(50);
    for (int kind = 0; kind < 5; ++kind) {
        switch (kind) {
            case 0: a->setWidth(10); break;
            case 1: a->setWidthRatio(1); break;
            case 2: a->setWidthBalanced(); break;
            case 3: a->setWidthCompact(); break;
            default: a->setWidthFullCompact(); break;
        }
        EXPECT_FLOAT_EQ(a->value(kVarWidth), 50.0f) << "maximum wins, kind " << kind;
    }
    // A balanced minimum is stored as a program; setting a number afterwards must replace that
    // program, or the constant 7 would be computed over.
    a->setMinWidthBalanced();
    const int32_t kindBefore = a->widthKind;
    a->setMinWidth(7);
    EXPECT_EQ(a->widthKind, kindBefore) << "limits leave the kind alone";
    EXPECT_FALSE(a->store->hasProgram(a->variableId(kVarMinWidth)));
}

TEST(SizeExpressions, BalancedCompactFullCompact) {
    Pair p;
    CViewArea* a = p.child;
    setVar(a, kVarReferenceWidth, 300);
    setVar(p.parent, kVarPlacedChildCount, 3);
    a->setWidthBalanced();
    EXPECT_FLOAT_EQ(a->value(kVarWidth), 100.0f);
    // No setter runs on the child between these checks: its width is an expression that reads the
    // parent's count, so changing the count is enough.
    setVar(p.parent, kVarPlacedChildCount, 4);
    EXPECT_FLOAT_EQ(a->value(kVarWidth), 75.0f) << "follows the parent's count";
    setVar(p.parent, kVarPlacedChildCount, 0);
    EXPECT_FLOAT_EQ(a->value(kVarWidth), 300.0f) << "no counted child: the whole reference";

    // A compact width is the content plus the inner borders: 200 + 4 + 4 = 208.
    setVar(a, kVarCompactWidth, 200);
    a->setInnerBorderLeft(4);
    a->setInnerBorderRight(4);
    a->setWidthCompact();
    EXPECT_FLOAT_EQ(a->value(kVarWidth), 208.0f);
    EXPECT_EQ(a->widthKind, kSizeCompact);

    Recorder hs;
    // A scrollable area also reserves room for its scroller: 200 + 4 + 4 + 12 = 220.
    CViewArea* scroll = new CViewArea(&hs, p.parent, true);
    setVar(scroll, kVarCompactWidth, 200);
    scroll->setInnerBorderLeft(4);
    scroll->setInnerBorderRight(4);
    scroll->setScrollerWidth(12);
    scroll->setWidthCompact();
    EXPECT_FLOAT_EQ(scroll->value(kVarWidth), 220.0f);
    delete scroll;

    CViewArea* f = new CViewArea(&hs, p.parent, false);
    // Full-compact takes the larger of the parent's compact width and the reference width less the
    // outer borders. First 120 beats 100; then 200 - 5 - 5 = 190 beats 120.
    setVar(p.parent, kVarCompactWidth, 120);
    setVar(f, kVarReferenceWidth, 100);
    f->setWidthFullCompact();
    EXPECT_FLOAT_EQ(f->value(kVarWidth), 120.0f);
    setVar(f, kVarReferenceWidth, 200);
    f->setOuterBorderLeft(5);
    f->setOuterBorderRight(5);
    EXPECT_FLOAT_EQ(f->value(kVarWidth), 190.0f);
    delete f;

    Recorder hr;
    // A root has no parent whose children could be counted, so a balanced width is 0 and just the
    // minimum can raise it. A balanced minimum is 0 for the same reason.
    CViewArea root(&hr, nullptr, false);
    root.setWidthBalanced();
    EXPECT_FLOAT_EQ(root.value(kVarWidth), 0.0f);
    root.setMinWidth(30);
    EXPECT_FLOAT_EQ(root.value(kVarWidth), 30.0f);
    root.setMinWidthBalanced();
    EXPECT_FLOAT_EQ(root.value(kVarMinWidth), 0.0f);
}

// ---- Placement --------------------------------------------------------------------------------

TEST(Placement, ScrollableArea) {
    Recorder h;
    CViewArea a(&h, nullptr, true);
    setVar(&a, kVarX, 100);
    a.setWidth(200);
    a.setHeight(50);
    a.setScrollerWidth(10);
    // Set before the ratio, because setRatioX raises its value to the minimum in force at that
    // moment.
    a.setMinRatioX(0.1);
    a.setRatioX(0.5);
    a.setOffsetX(0.25);
    ASSERT_EQ(a.update(), nullptr);
    // The scroller leaves 200 - 10 = 190 pixels visible. At ratio 0.5 the content is 190 / 0.5 =
    // 380 wide, and the offset is a fraction of that: x = 100 - 0.25 x 380 = 5.
    EXPECT_DOUBLE_EQ(a.totalRect.x, 5.0);
    EXPECT_DOUBLE_EQ(a.totalRect.width, 380.0);
    EXPECT_DOUBLE_EQ(a.clipRect.width, 190.0);
    EXPECT_EQ(h.reports, 1);
}

TEST(Placement, SpreadsAndTrace) {
    LogCapture log;
    Recorder h;
    h.debug = true;
    h.name = CString("t.v");
    CViewArea a(&h, nullptr, false);
    setVar(&a, kVarX, 5);
    setVar(&a, kVarY, 5);
    a.setWidth(10);
    a.setHeight(10);
    // Goes through the four spread setters by member pointer. Two pixels on each side turn the box
    // (5, 5, 10 x 10) into (3, 3, 14 x 14), for the clip rectangle as well as the total.
    for (auto set : {&CViewArea::setSpreadLeft, &CViewArea::setSpreadTop, &CViewArea::setSpreadRight,
                     &CViewArea::setSpreadBottom}) {
        (a.*set)(2);
    }
    ASSERT_EQ(a.update(), nullptr);
    EXPECT_EQ(rect(a.clipRect), (std::vector<double>{3, 3, 14, 14}));
    EXPECT_EQ(rect(a.totalRect), (std::vector<double>{3, 3, 14, 14}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "handleViewAreaUpdate \"t.v\" Total=(3.00 3.00; 14.00 x 14.00) Clip=no");

    // Unchanged: no report; after setUnclipLevel a report even without change.
    ASSERT_EQ(a.update(), nullptr);
    EXPECT_EQ(h.reports, 1);
    a.setUnclipLevel(0);
    ASSERT_EQ(a.update(), nullptr);
    EXPECT_EQ(h.reports, 2);
}

TEST(Placement, EmptyAreaIsNotWidened) {
    Recorder h;
    CViewArea a(&h, nullptr, false);
    // The width stays 0, so the area is empty. Adding the left spread regardless would give it a
    // visible width of 3.
    a.setHeight(10);
    a.setSpreadLeft(3);
    ASSERT_EQ(a.update(), nullptr);
    EXPECT_DOUBLE_EQ(a.clipRect.width, 0.0);
}

// Root 0..100, parent (10,10 80x80, inner border 5), child reaching to x 95.
struct Nest {
    Recorder h[4];
    CViewArea root{&h[0], nullptr, false};
    CViewArea* parent = new CViewArea(&h[1], &root, false);
    CViewArea* child = new CViewArea(&h[2], parent, false);
    Nest() {
        root.setWidth(100);
        root.setHeight(100);
        // The parent's content box ends at 10 + 80 - 5 = 85, the child at 50 + 45 = 95 and the
        // root at 100. The right edge of the child's clip rectangle therefore tells which
        // ancestors cut it.
        setBox(parent, 10, 10, 80, 80);
        parent->setInnerBorderRight(5);
        setBox(child, 50, 20, 45, 10);
    }
    ~Nest() {
        delete child;
        delete parent;
    }
    // Places by hand (no relayout: the positions above stay constants).
    void place() {
        // The root first: window-overlay and level -2 use its current clip rectangle.
        ASSERT_EQ(CViewArea::place(&root), nullptr);
        // Marks both as pending so that placing the child has to compute them again; the call on
        // the child alone also places its pending parent. The ASSERT macros return from the
        // enclosing function, so this helper must be void.
        for (CViewArea* a : {parent, child}) a->placementPending = true;
        ASSERT_EQ(CViewArea::place(child), nullptr);
    }
};

TEST(Placement, UnclipLevels) {
    {
        Nest n;
        n.place();
        EXPECT_DOUBLE_EQ(n.child->clipRect.x + n.child->clipRect.width, 85.0) << "parent content box";
        EXPECT_FALSE(n.parent->placementPending) << "pending ancestors are placed first";
    }
    {
        Nest n;
        n.child->setUnclipLevel(1);
        n.place();
        EXPECT_DOUBLE_EQ(n.child->clipRect.x + n.child->clipRect.width, 95.0) << "only the root clips";
    }
    {
        Nest n;
        n.child->setUnclipLevel(-2);
        n.place();
        EXPECT_DOUBLE_EQ(n.child->clipRect.x + n.child->clipRect.width, 95.0);
    }
    {
        Nest n;
        n.child->setPlacement(kPlacementWindowOverlay);
        // The child now spans 90 to 120. The root cuts it at 100, while the parent's edge at 85
        // has no effect.
        setVar(n.child, kVarX, 90);
        n.child->setWidth(30);
        n.place();
        EXPECT_DOUBLE_EQ(n.child->clipRect.x + n.child->clipRect.width, 100.0) << "root clip only";
    }
    {
        Nest n;
        n.child->setUnclipLevel(-1);  // no scrollable ancestor: nothing clips
        n.place();
        EXPECT_DOUBLE_EQ(n.child->clipRect.x + n.child->clipRect.width, 95.0);
    }
}

// Root 0..200; a scrollable area (10, 10, 80 x 80, zoom 1, no scroller room); inside it a plain
// area (20, 20, 30 x 30); its child at x 30 reaching to x 95.
TEST(Placement, UnclipLevelMinusOneIsCutOnlyByScrollingAncestors) {
    struct Case {
        int32_t level;
        double right;
        const char* why;
    };
    for (const Case& k : {Case{0, 50, "the plain parent's content box cuts"},
                          Case{-1, 90, "the plain parent is passed over, the scroll view cuts"},
                          Case{2, 95, "two levels left out: only the root clips, beyond the child"}}) {
        Recorder h[4];
        CViewArea root(&h[0], nullptr, false);
        CViewArea* scroll = new CViewArea(&h[1], &root, true);
        CViewArea* plain = new CViewArea(&h[2], scroll, false);
        CViewArea* child = new CViewArea(&h[3], plain, false);
        root.setWidth(200);
        root.setHeight(200);
        setBox(scroll, 10, 10, 80, 80);
        // A ratio of 1 makes the content as large as the scroll view, so its right edge is simply
        // 10 + 80 = 90. The plain area ends at 20 + 30 = 50 and the child at 30 + 65 = 95, which
        // gives each level a different result.
        scroll->setRatioX(1);
        scroll->setRatioY(1);
        setBox(plain, 20, 20, 30, 30);
        setBox(child, 30, 30, 65, 10);
        child->setUnclipLevel(k.level);
        ASSERT_EQ(CViewArea::place(&root), nullptr);
        for (CViewArea* a : {scroll, plain, child}) a->placementPending = true;
        ASSERT_EQ(CViewArea::place(child), nullptr);
        EXPECT_DOUBLE_EQ(child->clipRect.x + child->clipRect.width, k.right) << k.why;
        // Deleted from the innermost outwards, so that each area's parent still exists when its
        // destructor unlinks it.
        delete child;
        delete plain;
        delete scroll;
    }
}

TEST(Placement, HiddenAreaReportsEmpty) {
    Nest n;
    n.place();
    n.child->setVisible(false);
    // place() is called directly here instead of through update(), so the flag is set by hand to
    // have the area computed again.
    n.child->placementPending = true;
    ASSERT_EQ(CViewArea::place(n.child), nullptr);
    EXPECT_EQ(rect(n.h[2].lastTotal), (std::vector<double>{0, 0, 0, 0}));
    n.child->setVisible(true);
    // Counts from after the empty report. Showing the area brings back its earlier rectangle,
    // which must be reported because the handler was last told it was empty.
    const int before = n.h[2].reports;
    n.place();
    EXPECT_EQ(n.h[2].reports, before + 1) << "shown again: reported";
}

// A handler that fails.
class Failing : public CViewAreaUpdateHandler {
public:
    CError* handleViewAreaUpdate(const CLayoutRect&, const CLayoutRect&) override {
        return QEL_ERROR("failed here");
    }
};

TEST(LayoutPass, HandlerErrorEndsThePassWithLocations) {
    Failing f;
    CViewArea a(&f, nullptr, false);
    a.setWidth(10);
    a.setHeight(10);
    // takeEntries turns the error into strings. The handler's message stays first and locations
    // are appended on the way up, so the last entry names the layout source.
    const std::vector<std::string> entries = viewtest::takeEntries(a.update());
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "failed here");
    EXPECT_NE(entries.back().find("Sources/UI/Views/CViewAreaLayout.cpp"), std::string::npos);
}

// A handler that keeps changing its own size: the nested runs stop and log.
class Oscillating : public CViewAreaUpdateHandler {
public:
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect&) override {
        // Each report makes the area one pixel wider, which calls for another placement, so the
        // layout would never settle by itself.
        area->setWidth(total.width + 1.0);
        return nullptr;
    }
    CViewArea* area = nullptr;
};

TEST(LayoutPass, NestedRunsAreCapped) {
    LogCapture log;
    Oscillating o;
    CViewArea a(&o, nullptr, false);
    // The area needs its handler at construction, so the link back is set afterwards. It must be
    // there before update(), because the handler uses it without a null check.
    o.area = &a;
    a.setHeight(10);
    a.setWidth(1);
    // Reaching the limit is logged and not returned as an error; the remaining work stays queued.
    ASSERT_EQ(a.update(), nullptr);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Layout pass stopped after 64 nested runs");
    EXPECT_NE(a.store->placementQueue(), nullptr) << "left for the next update";
}

TEST(LayoutPass, UiScaleRoundsTheFreeOrigin) {
    for (double scale : {0.8, 0.9, 1.1, 1.25}) {
        setLayoutUiScale(scale);
        Recorder h[2];
        CViewArea root(&h[0], nullptr, false);
        CViewArea* child = new CViewArea(&h[1], &root, false);
        child->setPlacement(kPlacementOverlay);
        setVar(&root, kVarX, 0.4);
        root.setWidth(100);
        root.setHeight(100);
        ASSERT_EQ(root.update(), nullptr);
        // The comparisons are strict, so 0.9 and 1.1 themselves keep the fraction. At 0.8 and 1.25
        // the root's origin of 0.4 is rounded to 0 before it reaches the child.
        const bool rounded = scale < 0.9 || scale > 1.1;
        EXPECT_FLOAT_EQ(child->value(kVarX), rounded ? 0.0f : 0.4f) << scale;
        delete child;
    }
    setLayoutUiScale(1.0);
}

TEST(LayoutScale, IsSanitised) {
    // Zero, negative and NaN scales fall back to 1, while a huge one is cut to the maximum.
    for (double bad : {0.0, -2.0, std::nan("")}) {
        setLayoutUiScale(bad);
        EXPECT_DOUBLE_EQ(layoutUiScale(), 1.0);
    }
    setLayoutUiScale(1e9);
    EXPECT_DOUBLE_EQ(layoutUiScale(), kMaxLayoutScale);
    setLayoutUiScale(1.0);
}

}  // namespace
}  // namespace cviewareatest
}  // namespace qel

namespace qel {
namespace cviewareatest {
namespace {

TEST(LayoutPass, ChildListedBeforeItsParentIsPlacedAfterIt) {
    Recorder h[3];
    CViewArea root(&h[0], nullptr, false);
    CViewArea* parent = new CViewArea(&h[1], &root, false);
    CViewArea* child = new CViewArea(&h[2], parent, false);
    root.setWidth(100);
    root.setHeight(100);
    parent->setPlacement(kPlacementFull);
    parent->setWidthRatio(1);
    parent->setHeightRatio(1);
    child->setPlacement(kPlacementOverlay);
    child->setWidth(10);
    child->setHeight(10);
    ASSERT_EQ(root.update(), nullptr);
    // The first update settles the layout, so the counts taken here separate its reports from
    // those caused by the move.
    const int parentReports = h[1].reports;
    const int childReports = h[2].reports;
    // Move the parent; list the child first.
    root.store->listPlacement(child);
    // Moves the parent from x 0 to 7. Placing the child in queue order would use the parent's old
    // position; exactly one more report each shows that the child was not placed twice.
    parent->setOuterBorderLeft(7);
    ASSERT_EQ(root.update(), nullptr);
    EXPECT_EQ(h[1].reports, parentReports + 1);
    EXPECT_EQ(h[2].reports, childReports + 1);
    EXPECT_DOUBLE_EQ(child->totalRect.x, 7.0) << "computed after the parent's placement";
    delete child;
    delete parent;
}

// A handler that grows a sibling the first time it is told of a placement.
class GrowingSibling : public CViewAreaUpdateHandler {
public:
    CError* handleViewAreaUpdate(const CLayoutRect&, const CLayoutRect&) override {
        // Works once: the pointer is cleared after the first report, so later placements leave the
        // sibling alone.
        if (sibling != nullptr) {
            sibling->setWidth(30);
            sibling = nullptr;
        }
        return nullptr;
    }
    CViewArea* sibling = nullptr;
};

TEST(LayoutPass, SizeChangedDuringPlacementIsPlacedInTheSameUpdate) {
    Recorder h[2];
    GrowingSibling g;
    CViewArea root(&h[0], nullptr, false);
    CViewArea* a = new CViewArea(&g, &root, false);
    CViewArea* b = new CViewArea(&h[1], &root, false);
    root.setWidth(100);
    root.setHeight(100);
    for (CViewArea* c : {a, b}) {
        c->setPlacement(kPlacementOverlay);
        c->setWidth(10);
        c->setHeight(10);
    }
    // Set just before the update, so b grows from 10 to 30 while the pass is already placing
    // areas. The pass must pick up that new entry and leave the queue empty.
    g.sibling = b;
    ASSERT_EQ(root.update(), nullptr);
    EXPECT_DOUBLE_EQ(b->totalRect.width, 30.0);
    EXPECT_EQ(root.store->placementQueue(), nullptr);
    delete b;
    delete a;
}

}  // namespace
}  // namespace cviewareatest
}  // namespace qel

namespace qel {
namespace cviewareatest {
namespace {

// Measures its content when asked: a compact width of 40.
class Measuring : public CViewAreaUpdateHandler {
public:
    // Stands in for content that knows its own size: it stores the width as the area's compact
    // width, from which a compact area takes its width.
    CError* updateCompactSize() override {
        ++measured;
        area->setCompactWidth(40);
        return nullptr;
    }
    CViewArea* area = nullptr;
    int measured = 0;
};

TEST(LayoutPass, ContentUpdatesMeasureAndRelayout) {
    Measuring m;
    CViewArea root(&m, nullptr, false);
    m.area = &root;
    root.setHeight(10);
    root.setWidthCompact();
    ASSERT_EQ(root.update(), nullptr);
    // An ordinary update does not measure content, even for a compact width; that needs the
    // request queued below.
    EXPECT_EQ(m.measured, 0);
    queueAreaContentUpdate(root.store, &root);
    ASSERT_EQ(root.update(), nullptr);
    EXPECT_EQ(m.measured, 1);
    // The measured 40 has to pass through relayout and placement within this one update, so that
    // no second call is needed to see it.
    EXPECT_DOUBLE_EQ(root.totalRect.width, 40.0) << "placed in the same update";
}

}  // namespace
}  // namespace cviewareatest
}  // namespace qel
