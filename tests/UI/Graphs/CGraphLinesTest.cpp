// The grid and the Nyquist lines of the frequency display: positions from the ranges against
// closed forms, and the one-pixel slot rectangles they become.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sources/Core/CFramework.h"
#include "Sources/UI/Graphs/CGraphLogLines.h"
#include "Sources/UI/Graphs/CGraphSampleRate.h"
#include "Sources/UI/Meters/CSampleRateMonitor.h"
#include "Sources/UI/Params/CMinMax.h"
#include "tests/Support/TreeLink.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace cgraphlinestest {
namespace {

using viewtest::ViewTree;

TEST(GraphLogLines, FrequencyLinesOnTheProductRange) {
    // 20 to 38000 Hz, logarithmic: both edges, then 30 .. 90, 100 .. 900, 1000 .. 9000, 10000,
    // 20000 and 30000 Hz inside; 20 Hz itself is an edge and not added twice.
    std::vector<double> out;
    CGraphLogLines::frequencyPositions(20.0, 38000.0, true, 1.0, out);
    std::vector<double> inside;
    for (size_t i = 2; i < out.size(); ++i) {
        if (out[i] > 0.0 && out[i] < 1.0) inside.push_back(out[i]);
    }
    std::vector<long double> expected;
    for (long double d = 1; d <= 10000; d *= 10) {
        for (int j = 1; j <= 9; ++j) {
            const long double v = j * d;
            if (v > 20 && v < 38000) expected.push_back(std::log(v / 20.0L) / std::log(1900.0L));
        }
    }
    ASSERT_EQ(out.size() >= 2, true);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
    ASSERT_EQ(inside.size(), expected.size());
    EXPECT_EQ(expected.size(), 7u + 9u + 9u + 3u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(inside[i], static_cast<double>(expected[i]), 1e-12) << i;
    // 1 to 10 Hz and 40 to 90 kHz stay in the list outside 0..1: clipping removes their lines.
    EXPECT_EQ(out.size() - 2 - inside.size(), 16u);
}

TEST(GraphLogLines, GainLinesAndDegenerateRanges) {
    struct Case {
        double min, max, step, power, freqMin, freqMax;
        bool isLog;
        size_t gainLines;
        double spacing;
        bool freqLines;
    };
    const Case cases[] = {
        {-18, 18, 3, 1, 0, 24000, false, 13, 1.0 / 12, true},  // thirteen lines every 3 dB
        {-20, 0, 3, 1, 20, 20, true, 8, 1.0 / 7, false},       // n = 7; max = min: no frequency lines
        {-1, 0, 3, 1, 0, 0, false, 0, 0, false},               // n = 0 would divide 0 by 0
        {-18, 18, 0, 1, -5, 100, true, 0, 0, false},           // no step; a non-positive log range
    };
    for (const Case& c : cases) {
        std::vector<double> gain;
        CGraphLogLines::gainPositions(c.min, c.max, c.step, gain);
        ASSERT_EQ(gain.size(), c.gainLines) << c.min << " " << c.max;
        for (size_t i = 0; i < gain.size(); ++i) EXPECT_NEAR(gain[i], i * c.spacing, 1e-15);
        std::vector<double> freq;
        CGraphLogLines::frequencyPositions(c.freqMin, c.freqMax, c.isLog, c.power, freq);
        for (double t : freq) EXPECT_TRUE(std::isfinite(t));
        EXPECT_EQ(!freq.empty(), c.freqLines) << c.freqMin << " " << c.freqMax;
    }
}

// A main view of 400 x 200 with a range and a sample-rate monitor set by hand.
class LinesTree {
public:
    LinesTree(viewtest::Attrs range) {
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
                {"ui:graph-log-lines", &CGraphLogLines::create, &CGraphLogLines::buildClassTable},
                {"ui:graph-sample-rate", &CGraphSampleRate::create, &CGraphSampleRate::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        viewtest::set(tree.main, "width", "400");
        viewtest::set(tree.main, "height", "200");
        CAttributeMap map;
        viewtest::fill(map, range);
        ViewTree::expectOk(tree.main->createChild(minMax, CString("ui:min-max"), CString("range"), false, nullptr, &map));
        monitor = static_cast<CSampleRateMonitor*>(CObject::createObject<CSampleRateMonitor>(&baseClassTable()));
        objtest::linkChild(tree.main, "monitor", monitor);
    }
    template <class T>
    T* add(const char* tag, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}});
        viewtest::fill(map, attrs);
        CView* made = nullptr;
        ViewTree::expectOk(tree.main->createChild(made, CString(tag), CString("lines"), false, nullptr, &map));
        tree.layout();
        return static_cast<T*>(made);
    }
    ViewTree tree{{}, false, true};
    CMinMax* minMax = nullptr;
    CSampleRateMonitor* monitor = nullptr;
};

TEST(GraphLogLines, SlotsAreOnePixelLinesAcrossTheArea) {
    LinesTree t({{"min", "-18"}, {"max", "18"}});
    auto* grid = t.add<CGraphLogLines>("ui:graph-log-lines", {{"min-max-gain", "^range"}, {"gain-step", "3"}});
    EXPECT_TRUE(grid->updateRender(1));
    ASSERT_EQ(grid->drawnSlots.size(), 13u);
    const CLayoutRect& top = grid->slots[grid->drawnSlots.front()]->rect;
    const CLayoutRect& bottom = grid->slots[grid->drawnSlots.back()]->rect;
    const CLayoutRect& total = grid->area->totalRect;
    EXPECT_EQ(viewtest::rect(top), (std::vector<double>{total.x, total.y, 400, 1}));
    EXPECT_EQ(viewtest::rect(bottom), (std::vector<double>{total.x, total.y + 199, 400, 1}));
    // A resize moves the rectangles without new positions; the pool keeps its slots.
    const size_t pool = grid->slotPool.size();
    viewtest::set(t.tree.main, "height", "100");
    t.tree.layout();
    grid->updateRender(2);
    EXPECT_EQ(grid->slots[grid->drawnSlots.back()]->rect.y, grid->area->totalRect.y + 99);
    EXPECT_EQ(grid->slotPool.size(), pool);
}

TEST(GraphSampleRate, NyquistLinesAtEachRateAndFactor) {
    struct Case {
        double host, processing;
        bool processingSeen, hostSeen;
    };
    const Case cases[] = {
        {44100, 44100, true, true},    // both at ln(22050 / 20) / ln(1900) of the width
        {44100, 88200, false, true},   // 2x: the processing line lies past the range
        {48000, 96000, false, true},
        {48000, 48000, true, true},
        {96000, 96000, false, false},  // 48 kHz is past 38 kHz
        {96000, 192000, false, false},
        {-1, -1, false, false},        // not computed yet
    };
    LinesTree t({{"min", "20"}, {"max", "38000"}, {"is-log", "true"}, {"scale-power", "1"}});
    auto* view = t.add<CGraphSampleRate>("ui:graph-sample-rate", {{"sample-rate-monitor", "^monitor"}, {"min-max-freq", "^range"}});
    const CLayoutRect& total = view->area->totalRect;
    for (const Case& c : cases) {
        t.monitor->hostSampleRate = c.host;
        t.monitor->processingSampleRate = c.processing;
        view->onSampleRateUpdate();
        view->updateRender(1);
        const double rates[] = {c.processing, c.host};
        const bool seen[] = {c.processingSeen, c.hostSeen};
        for (int line = 0; line < 2; ++line) {
            const CLayoutRect& r = view->slots[view->lineSlots[line]]->rect;
            const long double t0 = c.host > 0 ? std::log(0.5L * rates[line] / 20.0L) / std::log(1900.0L) : -1;
            const bool inside = r.width == 1.0 && r.x - total.x < total.width;
            EXPECT_EQ(inside, seen[line]) << c.host << " " << c.processing << " line " << line;
            if (c.host > 0) {
                EXPECT_NEAR(r.x - total.x, static_cast<double>(t0 * 400), 1e-9);
            } else {
                EXPECT_EQ(r.width, 0.0);
            }
        }
    }
}

TEST(GraphSampleRate, PositionTable) {
    struct Case {
        double f, min, max, power;
        bool isLog, has;
        double t;
    };
    const Case cases[] = {
        {24000, 0, 24000, 1, false, true, 1.0},   // just past the last column
        {5, 20, 38000, 2, true, true, 0.0},       // below the range with a skew: clamped to 0
        {1000, 100, 100, 1, true, false, 0.0},    // equal ends
        {-0.5, 20, 38000, 1, true, false, 0.0},   // rate not known
        {1000, 0, 38000, 1, true, true, 0.0},     // a log range from 0 gives 0
    };
    for (const Case& c : cases) {
        double t = -9;
        EXPECT_EQ(CGraphSampleRate::linePosition(c.f, c.min, c.max, c.isLog, c.power, t), c.has) << c.f;
        if (c.has) {
            EXPECT_NEAR(t, c.t, 1e-15) << c.f;
        }
    }
}

}  // namespace
}  // namespace cgraphlinestest
}  // namespace qel
