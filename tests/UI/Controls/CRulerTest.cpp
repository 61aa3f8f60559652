// The ruler view: its attributes and stepping lists, rebuild requests, the update that places
// tick points and label views on the ruled view's edge, the tick positions for the graph grid,
// the channel hint and the tick images it paints.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/Support/AllocationCounting.h"
#include "tests/UI/Controls/ControlsTestUtil.h"

namespace qel {
namespace crulertest {
namespace {

using viewtest::Attrs;
using viewtest::ViewTree;

// The static initialiser runs the registration once per process, so each test may call this
// freely. It must run before the first createChild or add that names one of these classes.
void registerRulerCreators() {
    static const bool done = [] {
        controltest::registerControlCreators();
        const viewtest::CreatorRow rows[] = {
            {"ui:ruler", &CRuler::create, &CRuler::buildClassTable},
            {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
            {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
            {"ui:textview-p", &CObject::create, &CObject::buildClassTable},
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Narrows each character with a plain cast, so only text within the range of char survives
// unchanged; the titles and hints compared here are plain ASCII.
std::string narrow(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// main (400 x 300) holds the range "range" and, in this order, the ruler and the ruled view
// "surface" (created after the ruler, as "center" after "ruler1").
struct RulerTree : ViewTree {
    // The ruler is built before the view its "^surface" path names, so that path can only lead to
    // the view after the constructor has added it. The layout at the end is therefore the first
    // update that can place ticks on it.
    RulerTree(const char* placement, Attrs rulerAttrs, const char* min = "-18", const char* max = "18",
              bool labelsFail = false)
        : ViewTree({{"width", "400"}, {"height", "300"}}, false, true) {
        registerRulerCreators();
        ifacetest::addTemplate(ui, "ui:ruler-label", "ui:textview");
        CAttributeMap rangeMap;
        viewtest::fill(rangeMap, {{"min", min}, {"max", max}});
        expectOk(main->createChild(range, CString("ui:min-max"), CString("range"), false, nullptr, &rangeMap));
        // A ruler at the left or right is 30 wide and as high as main; at the top or bottom the
        // two sizes swap.
        const bool vertical = std::string(placement) == "left" || std::string(placement) == "right";
        CAttributeMap map;
        viewtest::fill(map, {{"placement", placement}, {"width", vertical ? "30" : "full"},
                             {"height", vertical ? "full" : "30"}, {"min-max", "^range"},
                             {"ruled-view", "^surface"}, {"ruler-size", "30"}, {"label-size", "13"},
                             {"label-tag", "ui:ruler-label"}, {"is-show-labels", "true"},
                             {"is-show-hairlines", "true"}, {"is-hairline-inward", "true"},
                             {"label-format", "%.0f"}, {"ruler-stepping", "1/3 3/6 6/12"},
                             {"step-major", "6"}, {"step-minor", "3"}});
        // Filled last so that a test's own attributes replace the defaults above: {"label-size",
        // "12.5"} takes the place of "13".
        viewtest::fill(map, rulerAttrs);
        CView* made = nullptr;
        expectOk(main->createChild(made, CString("ui:ruler"), CString("ruler"), false, nullptr, &map));
        ruler = static_cast<CRuler*>(made);
        surface = add(main, "surface", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
        // With a label tag that cannot be created the first update returns an error, so its text
        // is kept for the test to examine rather than counted as a failure.
        if (labelsFail) {
            firstLayout = objtest::takeMessage(main->area->update());
        } else {
            layout();
        }
    }
    // Gives the titles in the order of labelViews, not by position on screen. Views left over from
    // an earlier, longer set of labels stay in the list with a low opacity, so they are skipped
    // here.
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (CView* v : ruler->labelViews) {
            if (v->ownOpacity > 0.5) out.push_back(narrow(v->getAttrString("title")));
        }
        return out;
    }
    // Error text of the first update; stays empty unless labelsFail is set.
    std::string firstLayout;
    CMinMax* range = nullptr;
    CRuler* ruler = nullptr;
    CView* surface = nullptr;
};

// One ruler takes all the texts in turn, so each parse also has to drop the pairs of the one
// before. A comma counts as a decimal point and a number may lack digits on one side of it. Text
// that is no plain number reads as 0, so "+1/1e2" gives {0, 0}, while a missing side or a second
// lone slash fails.
TEST(Ruler, SteppingListsParseOrFailKeepingTheAcceptedPairs) {
    struct Case {
        const char* text;
        std::vector<std::pair<double, double>> pairs;
        bool fails;
    };
    const Case cases[] = {
        {"1/3 3/6 6/12", {{1, 3}, {3, 6}, {6, 12}}, false},
        {"  1/3    3/6 ", {{1, 3}, {3, 6}}, false},
        {"1//3", {{1, 3}}, false},
        {"0,5/1", {{0.5, 1}}, false},
        {",5/5.", {{0.5, 5}}, false},
        {"-1.5/x", {{-1.5, 0}}, false},
        {"+1/1e2", {{0, 0}}, false},
        {"", {}, false},
        {"1/3 4", {{1, 3}}, true},
        {"1/2/3", {}, true},
        {"/3", {}, true},
        {"3/", {}, true},
    };
    RulerTree t("left", {});
    for (const Case& c : cases) {
        // The error is taken as text because a failing parse still leaves its result to check:
        // "1/3 4" reports the bad second entry yet keeps {1, 3}.
        const std::string message = objtest::takeMessage(t.ruler->setAttribute("ruler-stepping", c.text, true));
        std::vector<std::pair<double, double>> got;
        // The text puts the minor step before the major one, so "1/3" means minor 1 and major 3.
        for (const CRulerStep& s : t.ruler->scale.stepping) got.emplace_back(s.minor, s.major);
        EXPECT_EQ(got, c.pairs) << c.text;
        EXPECT_EQ(message.find("Invalid ruler-stepping format.") != std::string::npos, c.fails) << c.text << message;
    }
}

// The steps build on each other, since every value is compared with what the previous steps left.
// Label sizes are compared after rounding: "12.6" becomes the 13 already set and asks for nothing,
// while "14" does. The label shift has no tolerance, and setting "min-max" requests a rebuild even
// with the same path.
TEST(Ruler, AttributesRequestARebuildOnlyWhenTheyChange) {
    RulerTree t("left", {});
    CViewArea* area = t.ruler->area;
    ASSERT_FALSE(area->forceNotify);
    struct Step {
        const char* name;
        const char* value;
        bool rebuild;
    };
    const Step steps[] = {
        {"label-shift", "0", false},          {"label-shift", "0.000000001", true},
        {"label-format", "%.0f", false},      {"label-format", "%.1f", true},
        {"step-major", "6", false},           {"step-major", "12", true},
        {"step-minor", "3", false},           {"step-minor", "2", true},
        {"label-size", "12.6", false},        {"label-size", "14", true},
        {"min-max", "^range", true},
    };
    for (const Step& s : steps) {
        viewtest::set(t.ruler, s.name, s.value);
        EXPECT_EQ(area->forceNotify, s.rebuild) << s.name << " " << s.value;
        // The layout consumes the request, so the next step starts with forceNotify cleared.
        t.layout();
    }
    // Only init sets the stepping threshold.
    EXPECT_EQ(t.ruler->scale.labelSize, 14.0);
    // 15.6 is 1.2 times the initial label size of 13; had the later size of 14 been used, it would
    // be 16.8.
    EXPECT_NEAR(t.ruler->scale.steppingThreshold, 15.6, 1e-12);
}

// The size is multiplied by the scale and then rounded: 12.5 * 0.8 = 10, 13 * 1.25 = 16.25 gives
// 16, and -2.5 gives -3.
TEST(Ruler, LabelSizeFollowsTheUiScaleRoundedHalfAwayFromZero) {
    struct Case {
        double uiScale;
        const char* size;
        double expected;
    };
    const Case cases[] = {{1.0, "12.5", 13}, {0.8, "12.5", 10}, {1.0, "-2.5", -3}, {1.25, "13", 16}};
    for (const Case& c : cases) {
        // The scale is global and has to be set before the tree reads its attributes. The inner
        // block destroys the tree before the scale returns to 1, and a failed EXPECT does not skip
        // that reset, so later tests see the normal scale.
        setLayoutUiScale(c.uiScale);
        {
            RulerTree t("left", {{"label-size", c.size}});
            EXPECT_EQ(t.ruler->scale.labelSize, c.expected) << c.uiScale << " " << c.size;
        }
        setLayoutUiScale(1.0);
    }
}

// The 300 pixel edge runs from pixel 0 for 18 to pixel 299 for -18, so a value v lies at (18 - v)
// / 36 * 299. For 12 that is 49.83, and for 0 it is 149.5.
TEST(Ruler, UpdatePlacesTicksAndLabelsOnTheRuledViewsEdge) {
    RulerTree t("left", {});
    const CLayoutRect& s = t.surface->area->totalRect;
    ASSERT_EQ(s.height, 300);
    ASSERT_EQ(t.ruler->area->totalRect.width, 30);
    EXPECT_TRUE(t.ruler->isVertical);
    // Ends and zero on level 2, at x = the surface's left edge.
    const std::vector<CRuler::Point>& ends = t.ruler->tickPoints[2];
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].x, static_cast<int32_t>(s.x));
    EXPECT_EQ(ends[0].y, static_cast<int32_t>(s.y));
    EXPECT_EQ(ends[1].y, static_cast<int32_t>(s.y) + 299);
    EXPECT_EQ(ends[2].y, static_cast<int32_t>(s.y) + 150);  // 149.5 rounds away from zero
    // Titles come level by level: the ends and zero, then the multiples of 6, then those of 3. A
    // value already used by a higher level is not repeated, so 18, 0 and -18 are missing from the
    // major ticks and 12 from the minor ones.
    EXPECT_EQ(t.shownTitles(), (std::vector<std::string>{"18", "-18", "0", "12", "6", "-6", "-12", "15", "9", "3",
                                                         "-3", "-9", "-15"}));
    // Labels stand left of the ruler's edge, centred on their tick.
    // The label "12" (value 12 at 49.83, its tick at the same place): 50 - 13 / 2 rounded + 1.
    CView* twelve = t.ruler->labelViews[3];
    EXPECT_EQ(twelve->area->value(kVarOuterBorderLeft), s.x - 30 - t.ruler->area->totalRect.x);
    // The tick rounds to 50, half the label size of 13 rounds from 6.5 to 7, and 50 - 7 + 1 = 44.
    EXPECT_EQ(twelve->area->value(kVarOuterBorderTop), 44);

    std::vector<double> fractions;
    t.ruler->getHairlinePositions(fractions);
    // Four major, six minor and three end ticks. The ends come last, hence the indices from 10.
    ASSERT_EQ(fractions.size(), 4u + 6u + 3u);
    EXPECT_NEAR(fractions[10], 0.0, 1e-12);   // the top end
    EXPECT_NEAR(fractions[11], 1.0, 1e-12);   // the bottom end
    // The fraction is taken from the rounded tick, 150, and not from the exact 149.5, so a grid
    // line at zero meets the drawn tick instead of lying at 0.5.
    EXPECT_NEAR(fractions[12], 150.0 / 299.0, 1e-12);
}

TEST(Ruler, RangeChangesReuseAndHideLabelViews) {
    RulerTree t("left", {});
    const size_t views = t.ruler->labelViews.size();
    ASSERT_EQ(views, 13u);
    // The maximum goes down first and the minimum follows, and below the minimum moves first, so
    // the range passes through -18..0, 0..0 and -6..0 and is never inverted.
    viewtest::set(t.range, "max", "0");
    viewtest::set(t.range, "min", "0");
    t.layout();
    EXPECT_TRUE(t.shownTitles().empty());
    // An empty range leaves no ticks, so there is nothing to render and no fraction to compute;
    // this also keeps the zero span from being used as a divisor.
    EXPECT_FALSE(t.ruler->updateRender(1));
    std::vector<double> fractions;
    t.ruler->getHairlinePositions(fractions);
    EXPECT_TRUE(fractions.empty());
    viewtest::set(t.range, "min", "-6");
    viewtest::set(t.range, "max", "6");
    t.layout();
    EXPECT_EQ(t.ruler->labelViews.size(), views) << "views are reused, never destroyed";
    // The first view, which showed "18" before, now carries the new top end.
    EXPECT_EQ(t.shownTitles().front(), "6");
}

// Labels and their titles are kept in two lists that must stay the same length. A creation that
// fails must add to neither, and the second attempt shows that the next update tries again and
// reports the error again.
TEST(Ruler, AFailedLabelCreationLeavesNoEntryBehind) {
    RulerTree t("left", {{"label-tag", "ui:no-such-label"}}, "-18", "18", true);
    EXPECT_NE(t.firstLayout.find("ui:no-such-label"), std::string::npos) << t.firstLayout;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string message = objtest::takeMessage(
            t.ruler->handleViewAreaUpdate(t.ruler->area->totalRect, t.ruler->area->clipRect));
        EXPECT_NE(message.find("ui:no-such-label"), std::string::npos) << message;
        EXPECT_TRUE(t.ruler->labelViews.empty());
        EXPECT_TRUE(t.ruler->labelTitles.empty());
    }
}

// The first layout may allocate, as it creates the labels and grows the lists. Each later update,
// paint and position query of the same ruler must then work within the memory already held.
TEST(Ruler, RebuildingAnUnchangedRulerAndPaintingAllocateNothing) {
    for (const char* placement : {"left", "bottom"}) {
        RulerTree t(placement, {}, "20", "20000");
        t.range->isLog = std::string(placement) == "bottom";
        // Writing isLog straight to the field announces no change, so the rebuild is requested by
        // hand.
        t.ruler->requestRebuild();
        t.layout();
        std::vector<double> fractions;
        // Space for the results and the recorded calls is reserved outside the counted sections,
        // so the test's own containers do not add to the counts.
        fractions.reserve(256);
        controltest::RecordingScope rec;
        rec.ops.calls.reserve(256);
        int64_t counts[3] = {};
        for (int i = 0; i < 3; ++i) {
            test::beginAllocationCount();
            ViewTree::expectOk(t.ruler->handleViewAreaUpdate(t.ruler->area->totalRect, t.ruler->area->clipRect));
            counts[0] += test::endAllocationCount();
            test::beginAllocationCount();
            t.ruler->paint();
            counts[1] += test::endAllocationCount();
            test::beginAllocationCount();
            t.ruler->getHairlinePositions(fractions);
            counts[2] += test::endAllocationCount();
        }
        EXPECT_EQ(counts[0], 0) << placement;
        EXPECT_EQ(counts[1], 0) << placement;
        EXPECT_EQ(counts[2], 0) << placement;
        // Guards against a ruler without ticks, which would pass the zero counts without doing any
        // work.
        EXPECT_FALSE(fractions.empty()) << placement;
    }
}

TEST(Ruler, HorizontalLogRulerAndExternalSpan) {
    RulerTree t("bottom", {{"ruler-stepping", ""}, {"step-minor", "1"}, {"label-size", "20"}}, "20", "20000");
    t.range->isLog = true;
    // The log flag was written directly to the field, so the maximum is moved away and back to
    // give the range real changes to announce; it ends at the same 20000.
    viewtest::set(t.range, "max", "20001");
    viewtest::set(t.range, "max", "20000");
    t.layout();
    EXPECT_FALSE(t.ruler->isVertical);
    const std::vector<std::string> titles = t.shownTitles();
    ASSERT_GE(titles.size(), 3u);
    // The maximum's title comes first, as on a vertical ruler, and thousands are shortened to "k"
    // despite the "%.0f" format.
    EXPECT_EQ(titles[0], "20k");
    EXPECT_EQ(titles[1], "20");
    std::vector<double> fractions;
    t.ruler->getHairlinePositions(fractions);
    ASSERT_FALSE(fractions.empty());
    for (double f : fractions) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    // An owner's span is kept by the update and read without the ruled view's offset.
    t.ruler->scale.start = 100;
    t.ruler->scale.end = 0;
    t.ruler->isExternalSpan = true;
    t.ruler->requestRebuild();
    t.layout();
    EXPECT_EQ(t.ruler->scale.start, 100);
    EXPECT_NEAR(t.ruler->valueToPos(20000, false), 100, 1e-9);
}

// Each "%s" in the hint is replaced by the whole joined list, or by "N/A" when the list is empty;
// a hint without "%s" is left as it is. The result is read back from the same "hint" attribute.
TEST(Ruler, ChannelHintListsTheRoutingLabels) {
    struct Case {
        const char* hint;
        std::vector<const char*> entries;
        const char* expected;
    };
    const Case cases[] = {
        {"Channels: %s", {"L", "R"}, "Channels: L, R"},
        {"Channels: %s", {}, "Channels: N/A"},
        {"%s and %s", {"C"}, "C and C"},
        {"No list here", {"C"}, "No list here"},
    };
    for (const Case& c : cases) {
        ViewTree tree({{"width", "100"}, {"height", "100"}}, false, true);
        // This test builds a bare ViewTree without RulerTree, so it has to register the classes
        // itself.
        registerRulerCreators();
        CValueList* list = nullptr;
        ViewTree::expectOk(tree.main->createChild(list, CString("ui:value-list-manual"), CString("labels"), false));
        CStringArray texts;
        for (const char* e : c.entries) texts.add(CString(e));
        // The entries are set before the ruler is created, so the hint can be checked right
        // afterwards with no layout call here.
        ViewTree::expectOk(list->setEntries(texts));
        CView* ruler = tree.add(tree.main, "ruler",
                                {{"is-export-channels-to-hint", "true"}, {"audio-routing-labels", "^labels"},
                                 {"hint", c.hint}},
                                "ui:ruler");
        EXPECT_EQ(narrow(ruler->getAttrString("hint")), c.expected) << c.hint;
    }
}

// Image number (its width - 40) and window position of every image drawn into a sector that
// its 40 x 40 square, centred on the point, reaches; each once.
struct ImageOps : controltest::RecordingOps {
    void drawImage(CLinearBitmap*, const CImageLayer& layer, int32_t x, int32_t y, const SectorClip& clip,
                   const CColor*, double, bool) override {
        // A square that only touches the sector's border does not count. For a sector of 0..128, x
        // = -20 and x = 148 are rejected while -19 and 147 are kept.
        if (x + 20 <= clip.x || x - 20 >= clip.x + clip.width || y + 20 <= clip.y || y - 20 >= clip.y + clip.height) {
            return;
        }
        // The origin turns sector coordinates into window coordinates, so an image drawn in two
        // neighbouring sectors gives the same entry twice and the set keeps one.
        drawn.insert({layer.width - 40, x + originX, y + originY});
    }
    // Window position of the sector being rendered; the test has to set both before each render
    // call.
    int32_t originX = 0;
    int32_t originY = 0;
    std::set<std::tuple<int32_t, int32_t, int32_t>> drawn;
};
// Installs the recording operations for its lifetime. They are global, so the destructor removes
// them before ops itself goes away.
struct ImageLog {
    ImageLog() { setViewBitmapOps(&ops); }
    ~ImageLog() { setViewBitmapOps(nullptr); }
    ImageOps ops;
};

TEST(Ruler, PaintDrawsTheTickImageOfEachLevelAndSide) {
    struct Case {
        const char* placement;
        const char* inward;
        // The expected numbers follow 8 * level, plus 4 for inward, plus the side: left 0, top 1,
        // right 2, bottom 3. A major tick on the right, inward, is 8 + 4 + 2 = 14. Three levels of
        // eight make the 24 images below.
        int32_t minor, major, ends;
    };
    const Case cases[] = {
        {"left", "true", 4, 12, 20},
        {"right", "true", 6, 14, 22},
        {"top", "false", 1, 9, 17},
        {"bottom", "false", 3, 11, 19},
    };
    for (const Case& c : cases) {
        RulerTree t(c.placement, {{"is-hairline-inward", c.inward}});
        CImageSet images;
        std::vector<controltest::ImageSize> sizes;
        // Each image gets its own width, 40 to 63, which is how drawImage recognises its number.
        for (int32_t i = 0; i < 24; ++i) sizes.push_back({40 + i, 40});
        controltest::addImages(images, 0, sizes);
        for (int32_t i = 0; i < 24; ++i) {
            images.image(i)->layers[0]->offsetX = -20;
            images.image(i)->layers[0]->offsetY = -20;
        }
        t.ruler->imageSet = &images;
        ASSERT_TRUE(t.ruler->updateRender(1));
        ImageLog rec;
        // Four by three sectors of 128 pixels cover 512 x 384, enough for the whole 400 x 300
        // window.
        for (int32_t column = 0; column < 4; ++column) {
            for (int32_t row = 0; row < 3; ++row) {
                rec.ops.originX = 128 * column;
                rec.ops.originY = 128 * row;
                // ImageOps::drawImage ignores its bitmap argument, so a made-up non-null pointer
                // is enough.
                t.ruler->render(reinterpret_cast<CLinearBitmap*>(0x10), column, row, SectorClip{0, 0, 128, 128});
            }
        }
        std::set<std::tuple<int32_t, int32_t, int32_t>> expected;
        for (int32_t level = 0; level < kRulerLevels; ++level) {
            for (const CRuler::Point& p : t.ruler->tickPoints[static_cast<size_t>(level)]) {
                expected.insert({level == 0 ? c.minor : level == 1 ? c.major : c.ends, p.x, p.y});
            }
        }
        // Six minor, four major and three end ticks; the fixed count keeps two empty sets from
        // comparing equal.
        EXPECT_EQ(expected.size(), 13u) << c.placement;
        EXPECT_EQ(rec.ops.drawn, expected) << c.placement;
        // The image set is declared after the tree and so is destroyed before it; the ruler must
        // not keep the pointer.
        t.ruler->imageSet = nullptr;
    }
}

}  // namespace
}  // namespace crulertest
}  // namespace qel
