// The frequency graph over a response calculator of flat test bands: the points it strokes
// against the closed form of the gain mapping, the records of single-band and show-all modes,
// the cross-fade of the current band on the UI clock, and the empty and stale cases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/UI/Graphs/GraphTestUtil.h"

namespace qel {
namespace cgraphtest {
namespace {

using viewtest::ViewTree;

class GraphTest : public ::testing::Test, public graphtest::ResponseTree {
protected:
    GraphTest() {
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
                {"ui:graph", &CGraph::create, &CGraph::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        uiClock = 10.0;
        static CClassTable* selectorTable = [] {
            auto* t = new CClassTable;
            CParamGroupSelector::buildClassTable(t);
            return t;
        }();
        objtest::linkChild(tree.ui, "groupsel", CParamGroupSelector::create(selectorTable));
        viewtest::set(tree.main, "width", "400");
        viewtest::set(tree.main, "height", "200");
        range("min-max-freq", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}, {"scale-power", "1"}});
        range("min-max-gain", {{"min", "-18"}, {"max", "18"}});
    }
    ~GraphTest() override { uiClock = savedClock; }

    void range(const char* name, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        CObject* made = nullptr;
        ViewTree::expectOk(tree.ui->createChild(made, CString("ui:min-max"), CString(name), false, nullptr, &map));
    }
    CGraph* graph(viewtest::Attrs attrs = {}) {
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                             {"filter-response", "ui.response"}, {"min-max-freq", "ui.min-max-freq"},
                             {"min-max-gain", "ui.min-max-gain"}, {"group-selector", "ui.groupsel"},
                             {"timer-tag", "core:timer"}, {"fade-fps", "20"}, {"fade-time", "0.1"},
                             {"is-empty-filter-response-shown", "true"}});
        viewtest::fill(map, attrs);
        CView* made = nullptr;
        ViewTree::expectOk(tree.main->createChild(made, CString("ui:graph"), CString("graph"), false, nullptr, &map));
        tree.layout();
        auto* g = static_cast<CGraph*>(made);
        g->updateRender(1);
        return g;
    }
    // kind:band of every record in drawing order.
    static std::vector<std::pair<int, int>> kinds(const CGraph* g) {
        std::vector<std::pair<int, int>> out;
        for (const CGraphRecord& r : g->records) out.emplace_back(r.kind, r.band);
        return out;
    }
    const CGraphRecord* record(const CGraph* g, int kind, int band) {
        for (const CGraphRecord& r : g->records) {
            if (r.kind == kind && r.band == band) return &r;
        }
        return nullptr;
    }
    void setCurrent(CGraph* g, const char* band) {
        viewtest::set(g, "current-graph", band);
        g->updateRender(2);
    }

    double savedClock = uiClock;
};

TEST_F(GraphTest, SummaryPointsMapLinearlyThroughTheGainRange) {
    withBands({2.0, 4.0}, {1.0, 1.0});
    CGraph* g = graph();
    ASSERT_EQ(kinds(g), (std::vector<std::pair<int, int>>{{2, -1}}));  // current band -1: the summary only
    const CGraphRecord& summary = g->records[0];
    const CLayoutRect& t = g->area->totalRect;
    ASSERT_EQ(summary.points.size(), 400u);  // one point per visible column
    const long double v = 20.0L * std::log10(8.0L);
    const long double y = t.y + (1.0L - (v + 18.0L) / 36.0L) * t.height;
    for (size_t j = 0; j < summary.points.size(); ++j) {
        ASSERT_EQ(summary.points[j].x, t.x + static_cast<double>(j));
        ASSERT_NEAR(summary.points[j].y, static_cast<double>(y), 1e-9);
    }
    EXPECT_FALSE(summary.isFlat);
    EXPECT_TRUE(summary.isColumnwise);
    EXPECT_EQ(g->recordOpacity(summary), 1.0);
}

TEST_F(GraphTest, CurrentBandCrossFadesOnTheClock) {
    // Clock steps are binary fractions so that the fade positions are exact.
    withBands({2.0, 4.0, 8.0}, {1.0, 1.0, 1.0});
    CGraph* g = graph({{"fade-time", "0.125"}});
    uiClock += 1.0;  // long after the group change of init
    setCurrent(g, "2");
    EXPECT_EQ(kinds(g), (std::vector<std::pair<int, int>>{{2, -1}, {0, 2}}));
    const struct {
        double step;
        double current;
        bool fading;
    } ticks[] = {{0.0, 0.0, true}, {0.0625, 0.5, true}, {0.0625, 1.0, true}, {0.015625, 1.0, false}};
    for (const auto& tick : ticks) {
        uiClock += tick.step;
        g->onFadeTimer();
        EXPECT_DOUBLE_EQ(g->recordOpacity(*record(g, 0, 2)), tick.current) << tick.step;
        EXPECT_EQ(g->isFading, tick.fading);
    }
    // 2 -> 0: band 0 rises while band 2 falls; the summary stays at full strength.
    uiClock += 1.0;
    setCurrent(g, "0");
    EXPECT_EQ(kinds(g), (std::vector<std::pair<int, int>>{{2, -1}, {0, 0}, {0, 2}}));
    uiClock += 0.03125;
    g->onFadeTimer();
    EXPECT_DOUBLE_EQ(g->recordOpacity(*record(g, 0, 0)), 0.25);
    EXPECT_DOUBLE_EQ(g->recordOpacity(*record(g, 0, 2)), 0.75);
    EXPECT_DOUBLE_EQ(g->recordOpacity(*record(g, 2, -1)), 1.0);
    // Just after a group change the chosen band shows at once, with no previous band.
    g->onGroupChange();
    g->updateRender(3);
    EXPECT_EQ(g->currentBand, 0);
    EXPECT_EQ(g->previousBand, -1);
    EXPECT_EQ(g->recordOpacity(*record(g, 0, 0)), 1.0);
}

TEST_F(GraphTest, ZeroFadeTimeSwitchesAtOnce) {
    withBands({2.0}, {1.0});
    CGraph* g = graph({{"fade-time", "0"}});
    uiClock += 1.0;
    setCurrent(g, "0");
    EXPECT_EQ(g->recordOpacity(*record(g, 0, 0)), 1.0);
    uiClock += 0.05;
    g->onFadeTimer();  // no division by a zero fade time
    EXPECT_EQ(g->fadePosition, 1.0);
    EXPECT_FALSE(g->isFading);
}

TEST_F(GraphTest, ShowAllDrawsEveryBandButFlatOnes) {
    // Band 1 is "Off" (exactly 0 dB): not drawn unless current; the others at half strength.
    withBands({2.0, 4.0, 8.0}, {1.0, 0.0, 1.0});
    CGraph* g = graph({{"is-show-all-graphs", "true"}});
    setCurrent(g, "2");
    EXPECT_EQ(kinds(g), (std::vector<std::pair<int, int>>{{2, -1}, {0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(g->recordOpacity(*record(g, 0, 0)), 0.5);
    EXPECT_EQ(g->recordOpacity(*record(g, 0, 1)), 0.0);
    EXPECT_EQ(g->recordOpacity(*record(g, 0, 2)), 1.0);
    setCurrent(g, "1");
    EXPECT_EQ(g->recordOpacity(*record(g, 0, 1)), 1.0);
}

TEST_F(GraphTest, NoBandsGiveTheMiddleLineAndStaleBandsAreDimmed) {
    CFilterResponse* none = withBands({2.0}, {1.0});
    gain->active = false;
    none->onUIParamDeactivated(gain);
    ASSERT_EQ(none->getBandCount(), 0);
    CGraphRecord empty;
    {
        CGraph* g = graph();
        // No curve: the flat middle line across the area in the summary colour.
        ASSERT_EQ(kinds(g), (std::vector<std::pair<int, int>>{{2, -1}}));
        const CLayoutRect& t = g->area->totalRect;
        ASSERT_EQ(g->records[0].points.size(), 2u);
        EXPECT_EQ(g->records[0].points[0].y, t.y + 0.5 * t.height);
        EXPECT_EQ(g->records[0].points[1].x, t.x + t.width);
        empty = g->records[0];
        EXPECT_FALSE(empty.isColumnwise);
    }
    // A band whose generators cannot be reached keeps its old curve, drawn dimmed.
    CFilterResponse* r = withBands({2.0, 4.0}, {1.0, 1.0}, "response2");
    CGraph* g = graph({{"filter-response", "ui.response2"}});
    g->setCurrentBand(1);
    g->updateRender(4);
    ASSERT_EQ(r->setAttribute("gen-array", "^missing", false), nullptr);
    r->performHandleUIParam(gain, 1, 1);
    g->updateRender(5);
    ASSERT_NE(record(g, 0, 1), nullptr);
    EXPECT_TRUE(record(g, 0, 1)->isStale);
    EXPECT_TRUE(record(g, 2, -1)->isStale);
    EXPECT_LT(g->recordOpacity(*record(g, 2, -1)), 0.5);
}

}  // namespace
}  // namespace cgraphtest
}  // namespace qel
