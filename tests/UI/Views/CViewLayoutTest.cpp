// Views laid out through their placement attributes: the composite layout, docking, rows,
// compact sizes and the attribute rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewlayouttest {
namespace {

using viewtest::LogCapture;
using viewtest::rect;
using viewtest::set;
using viewtest::takeMessage;
using viewtest::ViewTree;
using R = std::vector<double>;

// Root 800 x 500 with inner border 4; a top child of height 20 and full width, a left child of
// width 100 and full height, two inline children of 50 x 30, the second with outer border 2.
TEST(ViewLayout, CompositeLayout) {
    ViewTree t({{"width", "800"}, {"height", "500"}, {"inner-border", "4"}});
    CView* top = t.add(t.main, "top", {{"placement", "top"}, {"width", "full"}, {"height", "20"}});
    CView* left = t.add(t.main, "left", {{"placement", "left"}, {"width", "100"}, {"height", "full"}});
    CView* i1 = t.add(t.main, "i1", {{"placement", "inline"}, {"width", "50"}, {"height", "30"}});
    CView* i2 = t.add(t.main, "i2", {{"placement", "inline"}, {"width", "50"}, {"height", "30"},
                                     {"outer-border", "2"}});
    t.layout();
    // Content box: (4, 4, 792, 492).
    // top: slots = content box; width = 792 x 1; centred: x = round(4 + half(792 - 792)) = 4.
    EXPECT_EQ(rect(top->area->totalRect), (R{4, 4, 792, 20}));
    // Free after top: (4, 24, 792, 472). left: new run (other orientation) so its reference
    // height is 472; centred vertically: y = round(24 + half(472 - 472)) = 24.
    EXPECT_EQ(rect(left->area->totalRect), (R{4, 24, 100, 472}));
    // Free after left: (104, 24, 692, 472). One row: length 50 + 50 + 2 + 2 = 104, thickness
    // maxN(30, 34) = 34. Block centred: freeY = 24 + round(half(472 - 34)) = 243. Row centred:
    // start = 104 + half(692 - 104) = 398. i1: x = 398, y = round(243 + half(34 - 30)) = 245.
    EXPECT_EQ(rect(i1->area->totalRect), (R{398, 245, 50, 30}));
    // i2: x = round(398 + 50 + 2) = 450, y = round(243 + 2 + half(34 - 34)) = 245.
    EXPECT_EQ(rect(i2->area->totalRect), (R{450, 245, 50, 30}));
    EXPECT_EQ(rect(t.main->area->totalRect), (R{0, 0, 800, 500}));
    EXPECT_FLOAT_EQ(t.main->area->value(kVarPlacedChildCount), 4.0f);
    for (CView* v : {top, left, i1, i2}) {
        EXPECT_TRUE(v->area->clipRect.sameAs(v->area->totalRect)) << viewtest::str(v->fullName);
    }

    // Resizing the root relays out without a structural change.
    set(t.main, "width", "600");
    t.layout();
    EXPECT_EQ(rect(top->area->totalRect), (R{4, 4, 592, 20}));
    EXPECT_EQ(rect(i1->area->totalRect), (R{298, 245, 50, 30}));  // 104 + half(492 - 104)
}

TEST(ViewLayout, DockingOrderAndBalancedRuns) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    CView* left = t.add(t.main, "left", {{"placement", "left"}, {"width", "40"}, {"height", "full"}});
    CView* top = t.add(t.main, "top", {{"placement", "top"}, {"width", "full"}, {"height", "10"}});
    CView* b1 = t.add(t.main, "b1", {{"placement", "left"}, {"width", "balanced"}, {"height", "full"}});
    CView* b2 = t.add(t.main, "b2", {{"placement", "left"}, {"width", "balanced"}, {"height", "full"}});
    t.layout();
    EXPECT_EQ(rect(left->area->totalRect), (R{0, 0, 40, 200})) << "left first spans the height";
    EXPECT_EQ(rect(top->area->totalRect), (R{40, 0, 260, 10})) << "top spans what is right of it";
    // Both balanced children share the reference width 260 of the start of their run;
    // four children are counted: 260 / 4 = 65 each.
    EXPECT_FLOAT_EQ(b1->area->value(kVarReferenceWidth), 260.0f);
    EXPECT_FLOAT_EQ(b2->area->value(kVarReferenceWidth), 260.0f);
    EXPECT_EQ(rect(b1->area->totalRect), (R{40, 10, 65, 190}));
    EXPECT_EQ(rect(b2->area->totalRect), (R{105, 10, 65, 190}));
}

TEST(ViewLayout, RightAndAlignments) {
    ViewTree t({{"width", "100"}, {"height", "100"}});
    CView* right = t.add(t.main, "r", {{"placement", "right"}, {"width", "10"}, {"height", "20"},
                                       {"alignment-v", "bottom"}});
    CView* full = t.add(t.main, "f", {{"placement", "full"}, {"width", "30"}, {"height", "30"},
                                      {"alignment-h", "right"}, {"alignment-v", "top"}});
    CView* over = t.add(t.main, "o", {{"placement", "overlay"}, {"width", "10"}, {"height", "10"},
                                      {"alignment-h", "right"}, {"outer-border", "L3 T1"}});
    t.layout();
    EXPECT_EQ(rect(right->area->totalRect), (R{90, 80, 10, 20}));
    // After the right child: free width 90; full child at round(0 + 90 - 30) = 60.
    EXPECT_EQ(rect(full->area->totalRect), (R{60, 0, 30, 30}));
    EXPECT_EQ(rect(over->area->totalRect), (R{3, 1, 10, 10})) << "overlay ignores alignment";
}

TEST(ViewLayout, InlineRowsAndColumns) {
    ViewTree t({{"width", "200"}, {"height", "100"}, {"inline-alignment-h", "left"},
                {"inline-alignment-v", "top"}});
    CView* a = t.add(t.main, "a", {{"width", "120"}, {"height", "20"}, {"placement", "inline"}});
    CView* hidden = t.add(t.main, "h", {{"width", "5"}, {"height", "5"}, {"placement", "inline"},
                                        {"is-new-inline-row", "true"}, {"is-hidden", "true"}});
    CView* b = t.add(t.main, "b", {{"width", "80"}, {"height", "30"}, {"placement", "inline"}});
    t.layout();
    ASSERT_EQ(t.main->area->inlineRows.count(), 2) << "the hidden child breaks the row";
    EXPECT_EQ(rect(a->area->totalRect), (R{0, 0, 120, 20}));
    EXPECT_EQ(rect(b->area->totalRect), (R{0, 20, 80, 30}));
    EXPECT_TRUE(hidden->area->totalRect.isEmpty());
    // Compact: the longest row and the sum of the thicknesses.
    EXPECT_FLOAT_EQ(t.main->area->value(kVarCompactWidth), 120.0f);
    EXPECT_FLOAT_EQ(t.main->area->value(kVarCompactHeight), 50.0f);

    set(t.main, "is-inline-vertical", "true");
    t.layout();
    EXPECT_FLOAT_EQ(t.main->area->value(kVarCompactWidth), 200.0f);   // 120 + 80 side by side
    EXPECT_FLOAT_EQ(t.main->area->value(kVarCompactHeight), 30.0f);   // the longer column
    EXPECT_EQ(rect(b->area->totalRect), (R{120, 0, 80, 30}));
}

TEST(ViewLayout, CompactSizes) {
    {
        ViewTree t({{"width", "400"}, {"height", "400"}});
        CView* box = t.add(t.main, "box", {{"placement", "top"}, {"width", "compact"},
                                           {"height", "compact"}, {"inner-border", "3"}});
        t.add(box, "l", {{"placement", "left"}, {"width", "40"}, {"height", "25"},
                         {"outer-border", "LR2"}});
        t.add(box, "i", {{"placement", "inline"}, {"width", "100"}, {"height", "10"}});
        t.layout();
        // 100 (row) + 40 + 2 + 2 = 144; height max(row 10, left 25) = 25.
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactWidth), 144.0f);
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactHeight), 25.0f);
        EXPECT_FLOAT_EQ(box->area->value(kVarWidth), 150.0f) << "compact plus inner borders";
    }
    {
        ViewTree t({{"width", "400"}, {"height", "400"}});
        CView* box = t.add(t.main, "box", {{"placement", "top"}, {"width", "compact"}, {"height", "20"}});
        t.add(box, "t", {{"placement", "top"}, {"width", "70"}, {"height", "5"}, {"outer-border", "LR1"}});
        t.layout();
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactWidth), 72.0f) << "top child alone is R";
    }
    {
        ViewTree t({{"width", "400"}, {"height", "400"}});
        CView* box = t.add(t.main, "box", {{"placement", "top"}, {"width", "full"}, {"height", "50"}});
        t.add(box, "b", {{"placement", "bottom"}, {"width", "balanced"}, {"height", "5"}});
        t.add(box, "i", {{"placement", "inline"}, {"width", "100"}, {"height", "10"}});
        t.layout();
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactWidth), 100.0f) << "balanced bottom child left out";
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactHeight), 15.0f);
    }
    {
        ViewTree t({{"width", "400"}, {"height", "400"}});
        t.layout();
        EXPECT_FLOAT_EQ(t.main->area->value(kVarCompactWidth), 0.0f);
    }
}

// Balanced sizes divide the offered width by the parent's counted children: visible children of
// any size kind placed inline or docked count; hidden and overlay children do not.
TEST(ViewLayout, BalancedSharesFollowTheCountedChildren) {
    struct Case {
        const char* what;
        const char* extraPlacement;  // a fourth child of fixed width 40, or none
        bool hideThird;
        float want;
    };
    const Case cases[] = {
        {"three balanced: 300 / 3", nullptr, false, 100.0f},
        {"one hidden after the first pass: 300 / 2", nullptr, true, 150.0f},
        {"a fixed 40 counts, its width is not subtracted: 300 / 4", "inline", false, 75.0f},
        {"an overlay child is not counted", "overlay", false, 100.0f},
    };
    for (const Case& k : cases) {
        ViewTree t({{"width", "300"}, {"height", "100"}});
        std::vector<CView*> b;
        for (const char* name : {"b1", "b2", "b3"}) {
            b.push_back(t.add(t.main, name, {{"placement", "inline"}, {"width", "balanced"}, {"height", "10"}}));
        }
        if (k.extraPlacement != nullptr) {
            t.add(t.main, "fixed", {{"placement", k.extraPlacement}, {"width", "40"}, {"height", "10"}});
        }
        t.layout();
        if (k.hideThird) {
            set(b[2], "is-hidden", "true");
            t.layout();
        }
        EXPECT_FLOAT_EQ(b[0]->area->value(kVarWidth), k.want) << k.what;
        EXPECT_FLOAT_EQ(b[1]->area->value(kVarWidth), k.want) << k.what;
    }
}

// Automatic compact sizes of a compact box at the top of a 400 x 400 root.
TEST(ViewLayout, CompactSizeWorkedExamples) {
    using AttrList = std::vector<std::pair<const char*, const char*>>;
    struct Child {
        const char* name;
        AttrList attrs;  // set in order after creation
    };
    struct Case {
        const char* what;
        AttrList box;
        std::vector<Child> children;
        const char* hideAfterFirstPass;
        float width, height;
    };
    const Case cases[] = {
        // Columns stand side by side: width = sum of the column thicknesses 20 + 30; height =
        // the longest column, max(120, 80).
        {"columns",
         {{"is-inline-vertical", "true"}},
         {{"a", {{"placement", "inline"}, {"width", "20"}, {"height", "120"}}},
          {"b", {{"placement", "inline"}, {"width", "30"}, {"height", "80"}, {"is-new-inline-row", "true"}}}},
         nullptr, 50, 120},
        // Width: maxN(longest row 100, top candidate 200). Height: row thickness 10 + the top
        // child's height 15 (top children stack with the rows).
        {"top child wider than the row",
         {},
         {{"t", {{"placement", "top"}, {"width", "200"}, {"height", "15"}}},
          {"i", {{"placement", "inline"}, {"width", "100"}, {"height", "10"}}}},
         nullptr, 200, 25},
        // No rows: the left child is summed with its compact width 60 plus inner borders 5 + 5
        // standing in for its width; height: its 10 as R and as a left candidate.
        {"full-compact child",
         {},
         {{"f", {{"placement", "left"}, {"width", "full-compact"}, {"height", "10"}, {"compact-width", "60"},
                 {"inner-border", "LR5"}}}},
         nullptr, 70, 10},
        // Two left children 40 + 30 side by side; hiding one relays out the box: 40.
        {"hidden child dropped",
         {},
         {{"l1", {{"placement", "left"}, {"width", "40"}, {"height", "10"}}},
          {"l2", {{"placement", "left"}, {"width", "30"}, {"height", "10"}}}},
         "l2", 40, 10},
    };
    for (const Case& k : cases) {
        ViewTree t({{"width", "400"}, {"height", "400"}});
        CView* box = t.add(t.main, "box", {{"placement", "top"}, {"width", "compact"}, {"height", "compact"}});
        for (const auto& [key, value] : k.box) set(box, key, value);
        CView* hide = nullptr;
        for (const Child& c : k.children) {
            CView* v = t.add(box, c.name);
            for (const auto& [key, value] : c.attrs) set(v, key, value);
            if (k.hideAfterFirstPass != nullptr && std::string(c.name) == k.hideAfterFirstPass) hide = v;
        }
        t.layout();
        if (hide != nullptr) {
            set(hide, "is-hidden", "true");
            t.layout();
        }
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactWidth), k.width) << k.what;
        EXPECT_FLOAT_EQ(box->area->value(kVarCompactHeight), k.height) << k.what;
    }
}

TEST(ViewLayout, ScrollersAndMatch) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    CView* s = t.add(t.main, "s", {{"is-scrollable", "true"}, {"placement", "full"}, {"width", "full"},
                                   {"height", "full"}, {"scroller-width", "10"},
                                   {"scroller-height", "8"}});
    CView* bar = t.add(s, "v", {{"placement", "scroller-v"}, {"width", "10"}, {"height", "full"}});
    CView* h = t.add(s, "h", {{"placement", "scroller-h"}, {"width", "full"}, {"height", "8"}});
    CView* m = t.add(t.main, "m", {{"placement", "match"}, {"placement-match", "^s"}});
    t.layout();
    EXPECT_EQ(rect(bar->area->totalRect), (R{290, 0, 10, 192}));
    EXPECT_EQ(rect(h->area->totalRect), (R{0, 192, 290, 8}));
    EXPECT_EQ(rect(m->area->totalRect), (R{0, 0, 300, 200}));
    set(m, "width", "full");
    EXPECT_EQ(m->area->widthKind, kSizeNotSet) << "a matched view ignores width";
}

TEST(ViewLayout, DestroyedMatchTargetIsForgotten) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    // The matching view comes first, so the tree destroys its target before it.
    CView* m = t.add(t.main, "m", {{"placement-match", "^s"}});
    CView* s = t.add(t.main, "s", {{"placement", "top"}, {"width", "50"}, {"height", "20"}});
    set(m, "placement", "match");
    t.layout();
    EXPECT_EQ(m->area->matchArea, s->area);
    CObject::destroyTree(s);
    EXPECT_EQ(m->area->matchArea, nullptr);
    t.layout();  // relays out the parent without touching the destroyed area
    EXPECT_EQ(m->area->placement, kPlacementMatch);
}

TEST(PlacementAttributes, KeywordsAndNumbers) {
    ViewTree t({{"width", "100"}, {"height", "100"}});
    CView* v = t.add(t.main, "v", {{"placement", "inline"}});
    EXPECT_EQ(takeMessage(v->setAttribute("alignment-h", "Left", true)), "Invalid alignment-h 'Left'.");
    EXPECT_EQ(v->area->alignmentH, 0);
    EXPECT_EQ(takeMessage(v->setAttribute("inline-alignment-v", "", true)),
              "Invalid inline-alignment-v ''.");
    EXPECT_EQ(takeMessage(v->setAttribute("placement", "sideways", true)),
              "Invalid placement 'sideways'.");
    EXPECT_EQ(takeMessage(v->setAttribute("placement", "match", true)), "Invalid match ''.");
    ViewTree::expectOk(t.main->setAttribute("placement", "sideways", true));  // root: ignored

    struct WidthCase {
        const char* text;
        float want;
    };
    for (const WidthCase& k : {WidthCase{"24px", 0}, WidthCase{"1,5", 2}, WidthCase{"-", 0},
                               WidthCase{"12.", 12}}) {
        set(v, "width", k.text);
        EXPECT_FLOAT_EQ(v->area->value(kVarWidth), k.want) << k.text;
    }
    set(v, "compact-width", "40");
    set(v, "compact-width", "auto");
    EXPECT_FLOAT_EQ(v->area->value(kVarCompactWidth), 40.0f);
    EXPECT_FALSE(v->area->autoCompactWidth);
    set(v, "compact-width", "");
    EXPECT_FLOAT_EQ(v->area->value(kVarCompactWidth), 0.0f);

    set(v, "placement", "inline");
    set(v, "width", "full-compact");
    EXPECT_EQ(viewtest::str(v->getAttrString("placement")), "top");
    EXPECT_EQ(v->area->placement, kPlacementTop);
    EXPECT_EQ(v->area->widthKind, kSizeFullCompact);

    set(v, "max-width", "%");
    EXPECT_TRUE(v->area->store->hasProgram(v->area->variableId(kVarMaxWidth)));
    set(v, "max-width", "80");
    EXPECT_FLOAT_EQ(v->area->value(kVarMaxWidth), 80.0f);
}

TEST(PlacementAttributes, BordersAtScale) {
    setLayoutUiScale(1.25);
    ViewTree t({{"width", "100"}, {"height", "100"}});
    CView* v = t.add(t.main, "v", {{"inner-border", "3 B4"}, {"spread", "L5.4 R5"},
                                   {"outer-border", "L5.4 R5"}});
    const CViewArea* a = v->area;
    EXPECT_FLOAT_EQ(a->value(kVarInnerBorderLeft), 4.0f);  // 3.75 rounded
    EXPECT_FLOAT_EQ(a->value(kVarInnerBorderTop), 4.0f);
    EXPECT_FLOAT_EQ(a->value(kVarInnerBorderRight), 4.0f);
    EXPECT_FLOAT_EQ(a->value(kVarInnerBorderBottom), 5.0f);
    EXPECT_FLOAT_EQ(a->spreadLeft, static_cast<float>(5.4 * 1.25));
    EXPECT_FLOAT_EQ(a->spreadRight, 6.25f);
    EXPECT_FLOAT_EQ(a->value(kVarOuterBorderLeft), 7.0f);  // 6.75 rounded
    setLayoutUiScale(1.0);
}

TEST(PlacementAttributes, HiddenAndVisible) {
    ViewTree t({{"width", "100"}, {"height", "100"}});
    CView* v = t.add(t.main, "v", {{"placement", "inline"}, {"width", "10"}, {"height", "10"}});
    t.layout();
    t.sizeBackBuffer();
    t.main->sectorMap->dirtySectors.clear();
    set(v, "is-visible", "false");
    EXPECT_EQ(v->getAttrInt("is-hidden"), 1);
    EXPECT_FALSE(v->area->visible);
    EXPECT_TRUE(v->area->totalRect.isEmpty()) << "is-hidden runs the layout pass";
    EXPECT_FALSE(t.main->sectorMap->dirtySectors.empty()) << "the place it left is dirty";
    set(v, "is-visible", "true");
    EXPECT_EQ(v->getAttrInt("is-hidden"), 0);
    EXPECT_TRUE(v->area->visible);
}

}  // namespace
}  // namespace cviewlayouttest
}  // namespace qel
