// The view object: class tables and thunks, initialisation, border syntax, z-order,
// invalidation, opacity and colour tables.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "Sources/Core/CFramework.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewtest {
namespace {

using viewtest::LogCapture;
using viewtest::set;
using viewtest::str;
using viewtest::takeEntries;
using viewtest::takeMessage;
using viewtest::ViewTree;

int32_t countNodes(const CStringPtrMap& map) {
    int32_t n = 0;
    for (auto* node = map.first(); node != nullptr; node = map.next(node)) ++n;
    return n;
}

int32_t countEvents(const CEventMap& map) {
    int32_t n = 0;
    for (auto* node = map.first(); node != nullptr; node = map.next(node)) ++n;
    return n;
}

TEST(ViewClassTable, PlainViewHas39AttributesAnd30Events) {
    CClassTable a;
    CClassTable b;
    CView::buildClassTable(&a);
    CView::buildClassTable(&b);
    EXPECT_EQ(countNodes(a.attributeHandlers), 39);
    EXPECT_EQ(countEvents(a.eventMap), 30);
    struct Kind {
        const char* name;
        bool takesParams;
    };
    for (const Kind& k : {Kind{"release-child-bridged", true}, Kind{"timer", false},
                          Kind{"set-state", true}, Kind{"mouse-enter", false},
                          Kind{"mouse-press", true}, Kind{"focus", true}, Kind{"blur", false},
                          Kind{"close-window", false}, Kind{"popup-toggle", true},
                          Kind{"request-view-area-updates", false}}) {
        const CEventMap::Node* node = a.eventMap.find(CString(k.name));
        ASSERT_NE(node, nullptr) << k.name;
        EXPECT_EQ(node->value.takesParams, k.takesParams) << k.name;
    }
}

TEST(ViewClassTable, ThunkAddsOneLocationEntry) {
    ViewTree t({{"width", "10"}, {"height", "10"}});
    CView* v = t.add(t.main, "v");
    const std::vector<std::string> entries = takeEntries(v->setAttribute("alignment-v", "middle", true));
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Invalid alignment-v 'middle'.");
    EXPECT_EQ(entries[1].rfind("Sources/UI/Views/CViewBasePlacement.cpp(", 0), 0u) << entries[1];
    EXPECT_EQ(entries[2], "Sources/UI/CViewBasePlacement( 448 )");
}

TEST(ViewClassTable, NoOpEventsAndParameterShapes) {
    ViewTree t;
    CView* v = t.add(t.main, "v");
    for (const char* e : {"focus", "blur", "key-press", "key-release", "mouse-top-exit", "mouse-wheel",
                          "mouse-xbutton-press", "mouse-xbutton-release", "popup-closed",
                          "mouse-press", "mouse-cancel"}) {
        EXPECT_EQ(v->runEvent(CString(e)), nullptr) << e;
    }
    CAttributeMap params;
    params.getOrInsertCStr("x").setReal(3);
    EXPECT_EQ(v->runEventParams(CString("mouse-enter"), &params), nullptr);
    EXPECT_TRUE(v->hasState("hover"));
    EXPECT_EQ(v->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_FALSE(v->hasState("hover"));
}

TEST(ViewInit, PlainViewDefaults) {
    ViewTree t;
    CView* v = t.add(t.main, "v");
    ASSERT_NE(v->colorTable, nullptr);
    EXPECT_FALSE(v->sharesColorTable);
    EXPECT_EQ(str(v->colorTable->name), "Panel");
    EXPECT_EQ(v->colorTable->variantNames.count(), 1);
    EXPECT_EQ(v->colorTable->currentVariant, 0);
    EXPECT_EQ(v->colorTable->layerColorNames.count(), 1);
    EXPECT_EQ(v->slots.count(), 2);
    EXPECT_EQ(v->viewSlot, 1);
    EXPECT_EQ(v->slots[1]->parent, v->slots[0]);
    EXPECT_EQ(v->sectorWidth, 128);
    EXPECT_EQ(v->sectorHeight, 128);
    EXPECT_DOUBLE_EQ(v->brushSize, 1.0);
    EXPECT_FALSE(v->isClickThrough) << "no attribute: not click-through after init";
    EXPECT_EQ(v->rootCView, t.main);
    EXPECT_EQ(v->parentCView, t.main);
    EXPECT_EQ(t.main->rootCView, t.main);
    EXPECT_EQ(t.main->colorTable->rootTable, t.main->colorTable);
    EXPECT_EQ(v->colorTable->rootTable, t.main->colorTable);
    EXPECT_EQ(t.main->colorTable->dynamicPalette, t.palette);
    EXPECT_EQ(v->scrollerVTarget.tryGet(), nullptr);
}

TEST(ViewInit, ColourStatesSlotsAndSharing) {
    ViewTree t;
    CView* a = t.add(t.main, "a", {{"color-state", "active"}, {"color-slots", "|.|Outer||Inner|Text|"}});
    EXPECT_EQ(a->colorTable->variantNames.count(), 2);
    EXPECT_EQ(a->colorTable->currentVariant, 1);
    EXPECT_TRUE(a->colorTable->isDirty);
    ASSERT_EQ(a->colorTable->layerColorNames.count(), 4);
    EXPECT_EQ(str(a->colorTable->layerColorNames[0]), "");
    EXPECT_EQ(str(a->colorTable->layerColorNames[1]), "Outer");
    EXPECT_EQ(str(a->colorTable->layerColorNames[2]), "Inner");
    EXPECT_EQ(str(a->colorTable->layerColorNames[3]), "Text");

    CView* s = t.add(a, "s", {{"shared-color", "^"}, {"color-state", "other"}, {"color", "Red"}});
    EXPECT_TRUE(s->sharesColorTable);
    EXPECT_EQ(s->colorTable, a->colorTable);
    EXPECT_EQ(a->colorTable->variantNames.count(), 2) << "a sharing view registers no variant";
    EXPECT_EQ(str(a->colorTable->name), "Panel") << "and cannot rename the table";

    CView* missing = nullptr;
    EXPECT_EQ(takeMessage(t.addChecked(t.main, "m", {{"shared-color", "^nothing"}}, missing)),
              "Unable to find shared color.");
}

TEST(ViewInit, RootWithoutPaletteNeedsUiPalette) {
    viewtest::registerViewCreators();
    CObject* shared = CObject::create(&baseClassTable());
    shared->setupRoot();
    setSharedRoot(shared);
    CObject* root = CObject::create(&baseClassTable());
    root->setupRoot();
    CObject* ui = nullptr;
    ViewTree::expectOk(root->createChild(ui, CString("core:object"), CString("ui"), false));
    CAttributeMap map;
    viewtest::fill(map, {{"is-root-view", "true"}});
    CView* view = nullptr;
    EXPECT_EQ(takeMessage(ui->createChild(view, CString("ui:view"), CString("main"), false, nullptr, &map)),
              "Unable to find object 'ui.palette' ('ui.palette')");
    CObject::destroyTree(root);
    setSharedRoot(nullptr);
    CObject::destroyTree(shared);
}

TEST(BorderSyntax, WorkedExamples) {
    struct Case {
        const char* text;
        bool round;
        double l, t, r, b;
    };
    const Case cases[] = {
        {"4", true, 4, 4, 4, 4},
        {"3 B4", true, 3, 3, 3, 4},
        {"3 B4 LR0 *LT1 *RB-1", true, 1, 4, -1, 3},
        {"3 B4 *LT1 *RB-1", true, 4, 4, 2, 3},
        {"3 B4 LR4 LR0 LR4 *LT1 *RB-1", true, 5, 4, 3, 3},
        {"LR3 *LT1 *RB-1", true, 4, 1, 2, -1},
        {"LR8 TB5", true, 8, 5, 8, 5},
        {"T3 B-5", true, 0, 3, 0, -5},
        {"TR1 BL-1", true, -1, 1, 1, -1},
        {"LT2.8 R2.5 B2.5", false, 2.8, 2.8, 2.5, 2.5},
        {"LT2.8 R2.5 B2.5", true, 3, 3, 3, 3},
        {"L5.4 R5", false, 5.4, 0, 5, 0},
        {"  LR  T+2  B+ ", true, 0, 2, 0, 0},
        {"L1-2 T3", true, 0, 3, 0, 0},
        {"L-2.5", true, -3, 0, 0, 0},
    };
    for (const Case& k : cases) {
        double l, t, r, b;
        CViewBasePlacement::parseBorder(nullptr, CString(k.text), l, t, r, b, k.round, true);
        EXPECT_EQ((std::vector<double>{l, t, r, b}), (std::vector<double>{k.l, k.t, k.r, k.b})) << k.text;
    }
}

TEST(BorderSyntax, BadCharacterStopsAndLogs) {
    LogCapture log;
    double l, t, r, b;
    CViewBasePlacement::parseBorder(nullptr, CString("L4 T2x R9"), l, t, r, b, true, true);
    EXPECT_EQ((std::vector<double>{l, t, r, b}), (std::vector<double>{4, 0, 0, 0}));
    ViewTree tree;
    CView* v = tree.add(tree.main, "v");
    CViewBasePlacement::parseBorder(v, CString("1,5"), l, t, r, b, true, true);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Invalid border syntax: 'L4 T2x R9' (2)");
    EXPECT_EQ(lines[1], "Invalid border syntax: '1,5' (2) // ui.main.v");
}

TEST(ParseDecimal, Cases) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    for (const Case& k : {Case{"", true, 0}, Case{"-", true, 0}, Case{"12.", true, 12},
                          Case{"1,5", true, 1.5}, Case{"-0.25", true, -0.25}, Case{"24px", false, 0},
                          Case{"1-2", false, 0}, Case{"1.2.3", false, 0}, Case{"+3", false, 0}}) {
        double out = -99;
        EXPECT_EQ(parseDecimal(CString(k.text), out), k.ok) << k.text;
        if (k.ok) {
            EXPECT_DOUBLE_EQ(out, k.value) << k.text;
        }
    }
    double f = 0;
    EXPECT_TRUE(parsePercentage(CString("80%"), f));
    EXPECT_DOUBLE_EQ(f, 0.8);
    EXPECT_TRUE(parsePercentage(CString("%"), f));
    EXPECT_DOUBLE_EQ(f, 0.0);
}

TEST(ZOrder, Numbers) {
    LogCapture log;
    ViewTree t;
    CView* d = t.add(t.main, "d", {{"is-dynamic", "true"}});
    EXPECT_EQ(d->zOrder, 101501) << "0 + 1 + 1500 + 1 x 100000";
    CView* s = t.add(t.main, "s");
    EXPECT_EQ(s->zOrder, 201002) << "0 + 2 + 1000 + 2 x 100000";
    CView* a = t.add(s, "a");
    CView* b = t.add(s, "b", {{"z-index", "200000000"}});
    EXPECT_EQ(a->zOrder, s->zOrder + 1 + 1000);
    EXPECT_EQ(b->zOrder, s->zOrder + 2 + 1000 + 200000000);
    CView* below = t.add(s, "below", {{"z-index", "-1 ^"}});
    EXPECT_EQ(below->zOrder, s->zOrder - 1);
    CView* hex = t.add(s, "hex", {{"z-index", "0x10"}});
    EXPECT_EQ(hex->zOrder, s->zOrder + 4 + 1000 + 16);
    CView* junk = t.add(s, "junk", {{"z-index", "12ab"}});
    EXPECT_EQ(junk->zOrder, s->zOrder + 5 + 1000);
    CView* fallback = t.add(t.main, "f", {{"z-index", "-1 ^"}});
    EXPECT_EQ(fallback->zOrder, 0 + 3 + 1000 + 300000) << "target sum -1 falls back";
    CView* lost = t.add(s, "lost", {{"z-index", "5 ^nowhere"}});
    EXPECT_EQ(lost->zOrder, s->zOrder + 6 + 1000);
    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Z-index target not found: ^nowhere // ui.main.s.lost");

    CView* base = t.add(t.main, "base", {{"z-index-dynamic-childs", "110000000"}});
    CView* dyn = t.add(base, "c", {{"is-dynamic", "true"}});
    EXPECT_EQ(dyn->zOrder, 110000000 + 1 + 1500);
    CView* child = t.add(dyn, "c");
    EXPECT_TRUE(child->isDynamic) << "a dynamic parent makes its children dynamic";
    CView* forced = t.add(dyn, "n", {{"is-force-non-dynamic", "true"}});
    EXPECT_FALSE(forced->isDynamic);
}

TEST(UnclipLevel, Inheritance) {
    ViewTree t;
    CView* four = t.add(t.main, "four", {{"unclip-level", "4"}});
    EXPECT_EQ(t.add(four, "c")->area->unclipLevel, 5);
    EXPECT_EQ(t.add(four, "own", {{"unclip-level", "1"}})->area->unclipLevel, 1);
    CView* neg = t.add(t.main, "neg", {{"unclip-level", "-1"}});
    EXPECT_EQ(t.add(neg, "c")->area->unclipLevel, -1);
    EXPECT_EQ(t.add(t.main, "zero")->area->unclipLevel, 0);
}

TEST(Invalidation, RectanglesAndFullRedraw) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    CView* v = t.add(t.main, "v", {{"placement", "overlay"}, {"width", "50"}, {"height", "20"},
                                   {"outer-border", "L100 T40"}});
    t.layout();
    delete t.main->area->store->takeDirtyList();
    v->lastRenderFrame = 9;
    v->invalidateRect(0, 0, 0.000001, 5);
    EXPECT_EQ(v->lastRenderFrame, 9);
    EXPECT_EQ(t.main->area->store->dirtyList(), nullptr);
    v->invalidateRect(0, 0, 10, 5);
    ASSERT_EQ(v->dirtyRects.count(), 1);
    EXPECT_EQ(viewtest::rect(v->dirtyRects[0]), (std::vector<double>{100, 40, 10, 5}));
    EXPECT_EQ(v->lastRenderFrame, 0);
    v->invalidate();
    v->invalidate();
    EXPECT_EQ(t.main->area->store->dirtyList()->count(), 1) << "listed once";
    v->invalidateRect(1, 1, 1, 1);
    EXPECT_EQ(v->dirtyRects.count(), 1) << "full redraw with a rectangle: nothing more";
    v->clearInvalidation();
    v->invalidate();
    v->invalidateRect(1, 1, 1, 1);
    v->invalidateRect(2, 2, 1, 1);
    EXPECT_EQ(v->dirtyRects.count(), 1);
}

TEST(Invalidation, DisabledTree) {
    ViewTree t;
    CView* p = t.add(t.main, "p");
    CObject* plain = nullptr;
    ViewTree::expectOk(p->createChild(plain, CString("core:object"), CString("state"), false));
    CView* c = t.add(p, "c");
    CView* below = nullptr;
    EXPECT_EQ(takeMessage(t.addChecked(plain, "below", {}, below)), "Unable to locate parent view.");
    delete t.main->area->store->takeDirtyList();
    c->runEvent(CString("mouse-enter"));
    EXPECT_EQ(p->setDisabled(true), nullptr);
    EXPECT_TRUE(c->isDisabledInTree());
    EXPECT_FALSE(c->isDisabled);
    EXPECT_TRUE(c->needsFullRedraw);
    EXPECT_TRUE(p->needsFullRedraw);
    EXPECT_EQ(t.main->area->store->dirtyList()->count(), 2);
    delete t.main->area->store->takeDirtyList();
    EXPECT_EQ(p->setDisabled(true), nullptr);
    EXPECT_EQ(t.main->area->store->dirtyList(), nullptr) << "no change: nothing invalidated";
}

TEST(Opacity, Products) {
    ViewTree t;
    CView* p = t.add(t.main, "p");
    CView* c = t.add(p, "c", {{"opacity", "0.5"}});
    set(p, "opacity", "50%");
    EXPECT_DOUBLE_EQ(c->effectiveOpacity, 0.25);
    delete t.main->area->store->takeDirtyList();
    c->needsFullRedraw = false;
    set(p, "opacity", "0.5");
    EXPECT_EQ(t.main->area->store->dirtyList(), nullptr) << "same value: no invalidation";
    p->setOpacity(1.5);
    EXPECT_DOUBLE_EQ(p->ownOpacity, 1.5) << "the operation does not clamp";
    EXPECT_FALSE(c->needsFullRedraw) << "only the parent is invalidated";
    struct Case {
        const char* attr;
        const char* text;
        double want;
    };
    for (const Case& k : {Case{"opacity", "1.5", 1}, Case{"opacity", "-0.2", 0}, Case{"opacity", "x", 0},
                          Case{"draw-opacity", "x", 1}, Case{"draw-opacity", "50%", 1},
                          Case{"draw-opacity", "0.25", 0.25}}) {
        set(c, k.attr, k.text);
        EXPECT_DOUBLE_EQ(std::string(k.attr) == "opacity" ? c->ownOpacity : c->ownDrawOpacity, k.want)
            << k.attr << " " << k.text;
    }
    CView* g = t.add(c, "g");
    EXPECT_DOUBLE_EQ(g->effectiveDrawOpacity, 0.25) << "a new view starts with the product";
}

TEST(ViewRender, UpdateRenderOnce) {
    struct Counting : CView {
        bool updateRender(int32_t) override {
            ++calls;
            return calls % 2 == 1;
        }
        int calls = 0;
    } v;
    EXPECT_TRUE(v.updateRenderOnce(3));
    EXPECT_TRUE(v.updateRenderOnce(3));
    EXPECT_TRUE(v.updateRenderOnce(2));
    EXPECT_EQ(v.calls, 1);
    v.lastRenderFrame = 0;  // as an invalidation does
    EXPECT_FALSE(v.updateRenderOnce(3));
    EXPECT_EQ(v.calls, 2);
}

TEST(ViewRender, AutoRatioOfScrollableView) {
    ViewTree t({{"width", "400"}, {"height", "400"}});
    CView* s = t.add(t.main, "s", {{"is-scrollable", "true"}, {"is-auto-ratio", "true"},
                                   {"placement", "top"}, {"width", "150"}, {"height", "100"},
                                   {"compact-width", "300"}, {"compact-height", "0.5"},
                                   {"offset-x", "0.9"}});
    t.layout();
    EXPECT_DOUBLE_EQ(s->getAttrDouble("ratio-x"), 0.5);
    EXPECT_DOUBLE_EQ(s->getAttrDouble("ratio-y"), 1.0);
    EXPECT_DOUBLE_EQ(s->getAttrDouble("offset-x"), 0.5);
    EXPECT_FLOAT_EQ(s->area->value(kVarRatioX), 0.5f);
}

// ratio-x = clip width / compact width (1 below a compact width of 1), in [0, 1], above 0.99
// taken as 1; offset-x is capped at 1 - ratio-x.
TEST(ViewRender, AutoRatioCases) {
    struct Case {
        const char* width;
        const char* compactWidth;
        double ratio;
    };
    for (const Case& k : {Case{"150", "300", 0.5}, Case{"297", "300", 297.0 / 300.0}, Case{"298", "300", 1.0},
                          Case{"150", "0.5", 1.0}, Case{"400", "300", 1.0}}) {
        ViewTree t({{"width", "400"}, {"height", "400"}});
        CView* s = t.add(t.main, "s", {{"is-scrollable", "true"}, {"is-auto-ratio", "true"},
                                       {"placement", "top"}, {"width", k.width}, {"height", "100"},
                                       {"compact-width", k.compactWidth}, {"offset-x", "0.9"}});
        t.layout();
        EXPECT_DOUBLE_EQ(s->getAttrDouble("ratio-x"), k.ratio) << k.width << " / " << k.compactWidth;
        EXPECT_NEAR(s->getAttrDouble("offset-x"), std::min(0.9, 1.0 - k.ratio), 1e-12) << k.width;
    }
}

TEST(ViewDestruction, ColourTablesAndSectors) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    CView* v = t.add(t.main, "v", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
    t.layout();
    t.sizeBackBuffer();
    EXPECT_EQ(t.main->sectorMap->findViewAt(10, 10), v);
    CObject::destroyTree(v);
    EXPECT_EQ(t.main->sectorMap->findViewAt(10, 10), t.main);
    EXPECT_EQ(t.main->area->children.count(), 0);
}

}  // namespace
}  // namespace cviewtest
}  // namespace qel
