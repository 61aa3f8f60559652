// The level meter control: lamp layout, bar widths, zones, lamp runs, peaks and density.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Views/CViewArea.h"
#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel::metertest {
namespace clevelmetertest {
namespace {

using viewtest::Attrs;
using viewtest::ViewTree;

// A meter whose node holds one listener child.
class MeterWithListener : public CLevelMeter {
public:
    static CObject* create(CClassTable* table) { return createObject<MeterWithListener>(table); }
    CError* initChilds() override {
        CAttributeMap map;
        viewtest::fill(map, {{"viz-name", "plugin.modMain.modMeterOut"}, {"group-selector", "ui.groupsel"},
                             {"init-band-count", "1"}});
        CLevelMeterListener* listener = nullptr;
        if (CError* err =
                createChild(listener, CString("ui:level-meter-listener"), CString("listener"), false, nullptr, &map)) {
            return err;
        }
        // Runs last because the base class needs the listener child to be present already.
        return CLevelMeter::initChilds();
    }
};

// main (200 x 200) holds the range -60..6 dB, the scale ruler and the meter (placed left, the
// given size).
class MeterTree : public ListenerTree {
public:
    MeterTree(const char* width, const char* height, Attrs attrs = {}) {
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"test:level-meter", &MeterWithListener::create, &CLevelMeter::buildClassTable},
                {"ui:ruler", &CRuler::create, &CRuler::buildClassTable},
                {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        // The main view gets its size before the children are made, since their placement and the
        // "full" height of the ruler are worked out from it.
        viewtest::set(tree.main, "width", "200");
        viewtest::set(tree.main, "height", "200");
        CAttributeMap rangeMap;
        viewtest::fill(rangeMap, {{"min", "-60"}, {"max", "6"}});
        ViewTree::expectOk(
            tree.main->createChild(range, CString("ui:min-max"), CString("range"), false, nullptr, &rangeMap));
        // The range and the ruler are created before the meter, which refers to both by path. The
        // ruler in turn names "^meter", which does not exist yet at this point.
        CAttributeMap rulerMap;
        viewtest::fill(rulerMap, {{"placement", "right"}, {"width", "20"}, {"height", "full"}, {"min-max", "^range"},
                                  {"ruled-view", "^meter"}, {"ruler-size", "20"}});
        CView* made = nullptr;
        ViewTree::expectOk(tree.main->createChild(made, CString("ui:ruler"), CString("ruler"), false, nullptr, &rulerMap));
        ruler = static_cast<CRuler*>(made);
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "left"}, {"width", width}, {"height", height}, {"combo-mode", "sum"},
                             {"group-selector", "ui.groupsel"}, {"min-max", "^range"}, {"ruler-scale", "^ruler"},
                             {"lamp-size", "4"}, {"is-vertical", "true"}, {"is-update-ruler-scale", "true"},
                             {"is-peak-shown", "true"}, {"zone-red", "0"}, {"zone-yellow", "-12"},
                             {"out-format", "%0.1f"}});
        viewtest::fill(map, attrs);
        err = tree.main->createChild(made, CString("test:level-meter"), CString("meter"), false, nullptr, &map);
        // The creation works through a CView pointer; the cast holds because the class name is
        // registered with MeterWithListener. After a failed creation the pointer is not a usable
        // meter, so tests check err first.
        meterView = static_cast<CLevelMeter*>(made);
        if (err == nullptr) tree.layout();
    }
    CLevelMeterListener* listener() { return meterView->listeners.at(0); }
    // Gives the listener n channels so that the meter lays out n bars.
    void channels(int32_t n) {
        // Sets the count directly, without sending data, so the new channels have no readings. The
        // layout is rebuilt afterwards, as the bar widths and lamp counts depend on the number of
        // channels.
        listener()->setChannelCount(n, 1);
        viewtest::ViewTree::expectOk(meterView->rebuildLayout());
    }

    CError* err = nullptr;
    CMinMax* range = nullptr;
    CRuler* ruler = nullptr;
    CLevelMeter* meterView = nullptr;
};

TEST(CLevelMeter, LampCountPartialLampAndRulerSpan) {
    struct Case {
        const char* height;
        int32_t lamps;
        int32_t partial;
        double start, end;
    };
    // With a pitch of 4, a height of 102 holds 25 whole lamps and 2 spare pixels, which count as a
    // partial 26th lamp. The ruler span leaves those pixels out and runs from 2 to 101, the 100
    // pixels of the whole lamps. A height of 100 leaves no rest.
    for (const Case& c : {Case{"102", 26, 2, 2, 101}, Case{"100", 25, 0, 0, 99}}) {
        MeterTree t("20", c.height);
        ASSERT_EQ(t.err, nullptr);
        t.channels(1);
        EXPECT_EQ(t.meterView->lampPitch, 4);
        EXPECT_EQ(t.meterView->lampCount, c.lamps) << c.height;
        EXPECT_EQ(t.meterView->partialLamp, c.partial) << c.height;
        EXPECT_EQ(t.ruler->scale.start, c.start) << c.height;
        EXPECT_EQ(t.ruler->scale.end, c.end) << c.height;
        EXPECT_TRUE(t.ruler->isExternalSpan);
    }
    // A height of 101 leaves one spare pixel, but with a zero base it does not add a partial lamp:
    // the count stays 25.
    MeterTree zero("20", "101", {{"is-zerobase", "true"}});
    zero.channels(1);
    EXPECT_EQ(zero.meterView->lampCount, 25);
    MeterTree flat("20", "100", {{"is-flat", "true"}});
    flat.channels(1);
    // A flat meter has a pitch of one pixel, whatever the lamp size of 4 says.
    EXPECT_EQ(flat.meterView->lampPitch, 1);
    MeterTree bad("20", "100");
    // A size below one pixel is refused with an error; the bar length is divided by the pitch, so
    // a pitch of 0 must not get through.
    viewtest::set(bad.meterView, "lamp-size", "0.3");
    EXPECT_EQ(viewtest::takeMessage(bad.meterView->rebuildLayout()), "Invalid lamp height.");
}

TEST(CLevelMeter, BarsShareTheCrossLength) {
    MeterTree t("40", "100");
    t.channels(3);
    // 40 pixels over 3 bars give 13 each with one left over. The middle bar takes it, so the
    // widths are 13, 14 and 13, and bar 2 starts at 27.
    EXPECT_EQ(t.meterView->barThickness, 13);
    EXPECT_EQ(t.meterView->wideBars, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(t.meterView->getLampOrigin(2, 0, false).x, 27);
}

TEST(CLevelMeter, ZonesFollowTheRange) {
    MeterTree t("20", "100");
    t.channels(1);
    // Positions are fractions of the range from -60 to 6 dB, which spans 66: the yellow zone at
    // -12 is 48 above the bottom, and the red zone at 0 is 60 above it. Inverted, 0 dB lies at 1 -
    // 60 / 66 = 6 / 66.
    EXPECT_DOUBLE_EQ(t.meterView->yellowPos, 48.0 / 66);
    EXPECT_DOUBLE_EQ(t.meterView->redPos, 60.0 / 66);
    EXPECT_DOUBLE_EQ(t.meterView->zeroPos, 60.0 / 66);
    MeterTree inverted("20", "100", {{"is-inverted", "true"}});
    EXPECT_DOUBLE_EQ(inverted.meterView->zeroPos, 6.0 / 66);
    // A range with equal ends has no span to divide by. The meter marks it invalid and puts the
    // zero position just below 0, outside the visible fractions. The change reaches the meter
    // without a call to rebuildLayout.
    viewtest::set(t.range, "max", "-60");
    EXPECT_FALSE(t.meterView->rangeValid);
    EXPECT_EQ(t.meterView->zeroPos, -0.0001);
}

// Before any reading names a channel the meter still shows its unlit well: one dim run over
// every lamp and the whole cross length.
TEST(CLevelMeter, NoChannelYetDrawsTheUnlitWell) {
    MeterTree t("20", "100");
    ASSERT_EQ(t.err, nullptr);
    // No channels are set up here on purpose; the lamps come from the height alone.
    ASSERT_EQ(t.listener()->channelCount(), 0);
    ASSERT_TRUE(t.meterView->updateRender(1));
    const auto& list = t.meterView->drawList;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].image, &t.meterView->stripImage);
    EXPECT_NEAR(list[0].opacity, 0.1, 1e-9);
    EXPECT_EQ(list[0].width, 20.0);
    // The run covers the 25 lamps and one more beyond each end, so it is 4 * 27 = 108 pixels long.
    EXPECT_EQ(list[0].height, 4.0 * (t.meterView->lampCount + 2));  // lamps -1 .. lampCount
}

TEST(CLevelMeter, LitBarRunsAndPeakFromTheListener) {
    MeterTree t("20", "100");
    ASSERT_EQ(t.err, nullptr);
    uiClock = 1.0;
    // -6 dBFS on channel 0: the lamp coordinate is p / pitch - 0.4 with p the distance from the
    // bottom (99 pixels span 66 dB).
    const double level = std::pow(10.0, -6.0 / 20);
    const CAudioVizDataMeter m = meter(0, 0, 0, 1.0, level, level);
    t.send({&m});
    t.tree.layout();  // the ruler takes the span the meter wrote
    EXPECT_EQ(t.ruler->scale.min, -60.0);
    ASSERT_TRUE(t.meterView->updateRender(1));
    // -6 dB is 54 above the bottom of the range, which is 81 of the 99 pixels. That gives 81 / 4 -
    // 0.4 = 19.85, so lamp 19 is the last one fully lit.
    const double lamp = (54.0 / 66 * 99) / 4 - 0.4;
    EXPECT_NEAR(t.meterView->lampCoordinate(-6.0), lamp, 1e-9);
    const auto& list = t.meterView->drawList;
    // The base end sits at lamp -0.4, so the dim run below lamp -1 is empty: four runs and the peak.
    ASSERT_EQ(list.size(), 5u);
    const int32_t lit = static_cast<int32_t>(std::floor(lamp));
    // The base end at -0.4 covers 0.4 of lamp -1. Opacity runs from 0.1 for unlit to 1.0 for fully
    // lit, so this lamp gets 0.46.
    EXPECT_NEAR(list[0].opacity, 0.1 + 0.9 * 0.4, 1e-9);  // lamp -1, outside the view
    EXPECT_NEAR(list[1].height, 4.0 * (lit + 1), 1e-9);  // lamps 0 .. floor(lamp) fully lit
    EXPECT_NEAR(list[1].opacity, 1.0, 1e-9);
    // Lamp 20 is lit by the remaining 0.85, which gives an opacity of 0.865 and lets the bar end
    // move smoothly between lamps.
    EXPECT_NEAR(list[2].opacity, 0.1 + 0.9 * (lamp - lit), 1e-9);
    EXPECT_NEAR(list[3].opacity, 0.1, 1e-9);
    // Lamps 21 to 24 stay unlit: 25 - 19 - 2 = 4 lamps, or 16 pixels.
    EXPECT_NEAR(list[3].height, 4.0 * (t.meterView->lampCount - lit - 2), 1e-9);
    // The peak lamp comes last in the list, after the runs of its bar.
    EXPECT_EQ(list[4].image, &t.meterView->lampImage);
    EXPECT_EQ(list[4].color, t.meterView->getSlotColor(0));
    EXPECT_EQ(t.meterView->getAttrString("sum-value"), CString("-6.0"));
}

TEST(CLevelMeter, DensityDecaysByTwentyDecibelsPerPeakTime) {
    MeterTree t("20", "100", {{"is-density-mode", "true"}});
    t.channels(1);
    t.meterView->peakTime = 0.5;  // seconds
    // One row per channel with one bin per lamp, all full, so that the decay can be read off
    // directly.
    t.meterView->densityBins.assign(1, std::vector<double>(t.meterView->lampCount, 1.0));
    t.meterView->elapsed.assign(1, 0.5);
    t.meterView->updateDensity(0, -400.0, false);
    // The elapsed time equals the peak time, so the bins fall by the full 20 dB, a factor of 10,
    // from 1.0 to 0.1. The level of -400 adds nothing to this bin.
    EXPECT_NEAR(t.meterView->densityBins[0][3], 0.1, 1e-12);
    // Channel -1 is what a listener passes on a reset. It throws the density history away, so old
    // readings do not fade on after it.
    t.meterView->putRawValue(0, -1, 0.0);
    EXPECT_TRUE(t.meterView->densityBins.empty());
}

TEST(CLevelMeter, MouseInputIsIgnoredWithoutAThresholdOrKnob) {
    MeterTree t("20", "100", {{"target-knob", "^knob"}});
    CAttributeMap parameters;
    ViewTree::expectOk(t.meterView->onMousePress(&parameters));
    ViewTree::expectOk(t.meterView->onMouseMove(&parameters));
    // The handlers report success even when they ignore the mouse, so the missing marker in the
    // parameters is what shows that nothing was done.
    EXPECT_EQ(parameters.find("is-from-level-meter"), nullptr);  // no threshold shown
    // With a threshold set, the first condition is met and the press now depends on the knob
    // alone.
    t.meterView->thresholds[0] = -20.0;
    ViewTree::expectOk(t.meterView->onMousePress(&parameters));
    EXPECT_EQ(parameters.find("is-from-level-meter"), nullptr);  // "^knob" is no knob
}

}  // namespace
}  // namespace clevelmetertest
}  // namespace qel::metertest
