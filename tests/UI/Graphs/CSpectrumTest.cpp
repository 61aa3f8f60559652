// The spectrum view and its container on an exchange without a connection: set-up failures,
// items of an export slot reaching their slots with a value block that is reused, hold and its
// release, inactivity, and the container's failures. (The product's container with its views,
// hold and reset is tested through the plug-in's editor.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/Core/ObjectTestUtil.h"  // used by the template helper
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel {
namespace cspectrumtest {
namespace {

using viewtest::ViewTree;

constexpr char kViz[] = "plugin.modMain.modSpectrumHolder.modSpectrum";

// A 2048-point spectrum at 48 kHz with one strong bin.
void fillItem(CAudioVizDataSpectrum& s, int32_t channel, int32_t exportSlot, int32_t peakBin) {
    s.channel = channel;
    s.exportSlot = exportSlot;
    s.sampleRate = 48000.0;
    s.fftSize = 2048;
    s.spectrumType = 0;
    EXPECT_TRUE(s.setCount(1025));
    for (int32_t i = 0; i < 1025; ++i) s.values()[i] = i == peakBin ? 1.0 : 1e-8;
}

class SpectrumTest : public ::testing::Test {
protected:
    SpectrumTest() {
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
                {"ui:spectrum", &CSpectrum::create, &CSpectrum::buildClassTable},
                {"ui:spectrum-container", &CSpectrumContainer::create, &CSpectrumContainer::buildClassTable},
                {"ui:button-base", &CButton::create, &CButton::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        viewtest::set(t.tree.main, "width", "400");
        viewtest::set(t.tree.main, "height", "200");
        range("freq", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}, {"scale-power", "1"}});
        range("level", {{"min", "-90"}, {"max", "10"}});
        button = static_cast<CButton*>(t.tree.add(t.tree.main, "hold", {}, "ui:button-base"));
    }
    ~SpectrumTest() override { uiClock = savedClock; }

    void range(const char* name, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        CObject* made = nullptr;
        ViewTree::expectOk(t.tree.ui->createChild(made, CString("ui:min-max"), CString(name), false, nullptr, &map));
    }

    CError* make(CSpectrum*& view, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"viz-name", kViz},
                             {"min-max", "ui.level"}, {"min-max-freq", "ui.freq"}, {"timer-tag", "core:timer"},
                             {"inactive-timeout", "0.5"}});
        viewtest::fill(map, attrs);
        CError* err = t.tree.main->createChild(view, CString("ui:spectrum"), CString("spectrum"), false, nullptr, &map);
        if (err == nullptr) t.tree.layout();
        return err;
    }
    void send(int32_t channel, int32_t slot, int32_t peakBin) {
        CAudioVizDataSpectrum item;
        fillItem(item, channel, slot, peakBin);
        metertest::Packet p(100.0);
        p.entry(kViz, {&item});
        t.deliver(p);
    }
    static std::string freeze(CSpectrum* view, bool state) {
        CAttributeMap map;
        viewtest::fill(map, {{"source", "ui.main.hold"}, {"state", state ? "true" : "false"}});
        return viewtest::takeMessage(view->runEventParams(CString("freeze"), &map));
    }

    metertest::ExchangeTree t;
    CButton* button = nullptr;
    double savedClock = uiClock;
};

TEST_F(SpectrumTest, VisualNameRules) {
    CSpectrum* view = nullptr;
    EXPECT_EQ(viewtest::takeMessage(make(view, {{"viz-name", ""}})), "Visual object name is not defined.");
    EXPECT_EQ(viewtest::takeMessage(make(view, {{"is-static", "true"}})),
              "Visual object name is defined for static spectrum.");
}

TEST_F(SpectrumTest, ExportSlotItemsFillTheirSlotsAndHoldStopsThem) {
    CSpectrum* view = nullptr;
    ViewTree::expectOk(make(view, {{"export-slot", "2"}}));
    EXPECT_FALSE(view->isAnySlotActive());
    send(1, 3, 100);  // another slot: ignored
    EXPECT_EQ(view->curve.slotCount(), 0);
    send(1, 2, 100);  // channel 1 grows the slots to two
    ASSERT_EQ(view->curve.slotCount(), 2);
    EXPECT_EQ(view->curve.slotActive[1], 1);
    EXPECT_EQ(view->curve.slotActive[0], 0);
    EXPECT_TRUE(view->updateRender(1));
    EXPECT_TRUE(view->isAnySlotActive());
    // The next item of the slot reuses the slot's value block.
    const double* block = view->curve.slotItems[1]->values();
    send(1, 2, 200);
    EXPECT_EQ(view->curve.slotItems[1]->values(), block);
    EXPECT_EQ(view->curve.slotItems[1]->values()[200], 1.0);

    // Hold: data and resets wait; the release carries out the reset that came meanwhile.
    EXPECT_EQ(freeze(view, false), "<no error>");
    EXPECT_TRUE(view->isFrozen);
    send(1, 2, 300);
    EXPECT_EQ(view->curve.slotItems[1]->values()[300], 1e-8);
    view->onVizReset();
    EXPECT_EQ(view->curve.slotActive[1], 1);
    EXPECT_EQ(freeze(view, true), "<no error>");
    EXPECT_EQ(view->curve.slotActive[1], 0);
    // A group change releases a hold and the button that set it.
    EXPECT_EQ(freeze(view, false), "<no error>");
    ViewTree::expectOk(button->setAttrInt(CString("is-active"), 1, true));
    view->onGroupChange();
    EXPECT_FALSE(view->isFrozen);
    EXPECT_EQ(button->getAttrInt("is-active"), 0);
}

TEST_F(SpectrumTest, SilentSlotsGoInactiveAfterTheTimeout) {
    CSpectrum* view = nullptr;
    ViewTree::expectOk(make(view, {{"export-slot", "0"}}));
    t.exchange->startViz();
    uiClock = 20.0;
    send(0, 0, 100);
    uiClock = 20.25;
    send(1, 0, 100);
    uiClock = 20.6;  // channel 0 has been silent for 0.6 s, channel 1 for 0.35 s
    view->onUpdateTimer();
    EXPECT_EQ(view->curve.slotActive[0], 0);
    EXPECT_EQ(view->curve.slotActive[1], 1);
    uiClock = 21.0;
    view->onUpdateTimer();
    EXPECT_EQ(view->curve.slotActive[1], 0);
    EXPECT_FALSE(view->isAnySlotActive());
}

TEST_F(SpectrumTest, ContainerPassesOnFailuresOfItsViews) {
    // The views come from the run-time template "spectrum-tag"; a missing template and a view
    // that cannot be set up both fail the container's set-up with their own message.
    const auto attempt = [this] {
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"},
                             {"spectrum-tag", "ui:spectrum"}, {"static-spectrum-count-max", "2"}});
        CView* made = nullptr;
        return viewtest::takeMessage(
            t.tree.main->createChild(made, CString("ui:spectrum-container"), CString("container"), false, nullptr, &map));
    };
    EXPECT_EQ(attempt(), "Run-time template 'ui:spectrum' does not exist.");
    ifacetest::addTemplate(t.tree.ui, "ui:spectrum", "ui:spectrum");
    EXPECT_EQ(attempt(), "Visual object name is not defined.");
}

}  // namespace
}  // namespace cspectrumtest
}  // namespace qel
