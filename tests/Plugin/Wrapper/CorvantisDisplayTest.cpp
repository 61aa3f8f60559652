// The equaliser display around its curve editor, in-process on the headless screen through the
// module: Alt + drag on empty space zooms into a rectangle (its "Zoom in" label shows once the
// release would zoom), Alt + right drag pans the zoomed display, Alt + double click shows the whole
// range again, and none of it touches a band; the EQ range's hairline step reaches the gain ruler.
// The underlay selector and the level difference read-out; a group change releases every
// spectrum that Hold keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Controls/CSelectorGroup.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Support/SineBlocks.h"

namespace corvantisdisplaytest {
namespace {

using qel::CControlSurface;
using qel::CString;
using qel::CView;
namespace platform = qel::platform;

constexpr const char* kDisplay = "ui.main-window.eq-display";
constexpr const char* kMainContainer = "ui.main-window.eq-display.main-container";
constexpr const char* kSpectrumContainer = "ui.main-window.eq-display.main-container.spectrum-container";
constexpr const char* kUnderlaySelector = "ui.main-window.group-row.underlay.value-selector";
constexpr const char* kSurface = "ui.main-window.eq-display.main-container.cs-container.control-surface";

class CorvantisDisplayTest : public qel::test::ModuleEditorTest {
protected:
    void onEditorOpen() override {
        surface = at<CControlSurface>(kSurface);
        ASSERT_NE(surface, nullptr);
        main = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
        ASSERT_NE(main, nullptr);
    }
    void prepareInstance() override {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    }
    void TearDown() override {
        platform::headless::setKeyDown(platform::kVkMenu, false);
        ModuleEditorTest::TearDown();
    }
    // A pointer message to the main window at window point (x, y), the screen's pointer there.
    void send(uint32_t msg, uint64_t flags, int32_t x, int32_t y) {
        platform::headless::setPointerPosition(static_cast<int32_t>(main->actualX) + x, static_cast<int32_t>(main->actualY) + y);
        platform::headless::inject(window, msg, flags, platform::packPoint(x, y));
        platform::pump();
    }
    // A drag with a button (left or right) from (x, y) by (dx, dy) in 8 steps, a frame after
    // each; released unless `release` is false.
    void drag(bool right, int32_t x, int32_t y, int32_t dx, int32_t dy, bool release = true) {
        const uint64_t held = right ? platform::kFlagButtonR : platform::kFlagButtonL;
        send(platform::kMsgMouseMove, 0, x, y);
        send(right ? platform::kMsgRButtonDown : platform::kMsgLButtonDown, held, x, y);
        for (int32_t i = 1; i <= 8; ++i) {
            send(platform::kMsgMouseMove, held, x + dx * i / 8, y + dy * i / 8);
            frames(1);
        }
        if (!release) return;
        send(right ? platform::kMsgRButtonUp : platform::kMsgLButtonUp, 0, x + dx, y + dy);
        frames(5);
    }
    // A point of the surface's plot at fractions (fx, fy) from its top left, in window pixels.
    void plotPoint(double fx, double fy, int32_t& x, int32_t& y) {
        const auto& plot = surface->plotRect;
        x = static_cast<int32_t>(std::lround(surface->area->totalRect.x + plot.x + fx * plot.width));
        y = static_cast<int32_t>(std::lround(surface->area->totalRect.y + plot.y + fy * plot.height));
    }
    double attr(const char* path, const char* name) { return at<CView>(path)->getAttrDouble(CString(name)); }
    std::vector<float> hostValues() {
        std::vector<float> values;
        for (int32_t i = 0; i < instance->getAeffect()->numParams; ++i) values.push_back(instance->getParameter(i));
        return values;
    }

    // The underlay selector's popup choice of the entry at `position` ("---" first, then the
    // groups), as its popup list reports it.
    void chooseUnderlay(int32_t position) {
        qel::CAttributeMap choice;
        choice.getOrInsertCStr("index").setInt(position);
        ASSERT_EQ(at<CView>(kUnderlaySelector)->runEventParams(CString("popup-result"), &choice), nullptr);
        frames(3);
    }
    std::string selectorTitle() {
        auto* button = at<CView>(std::string(kUnderlaySelector) + ".object0.button");
        return button != nullptr ? qel::test::narrowText(button->getAttrString(CString("title"))) : std::string("(none)");
    }
    // The current group's underlay parameter as the editor's bridge holds it.
    double underlayParam() {
        auto* param = at<qel::CUIParam>(std::string(kUnderlaySelector) + ".ui-param-values");
        return param != nullptr ? param->getValues(0, -1).values[0] : -1.0;
    }

    // `count` frames, each after three blocks of a 1 kHz sine with input i at amplitudes[i]
    // (silence on the inputs past its end).
    void playFrames(int32_t count, const std::vector<double>& amplitudes) {
        qel::test::SineBlocks blocks(*instance, 512, 48000.0);
        for (int32_t f = 0; f < count; ++f) {
            for (int32_t block = 0; block < 3; ++block, playedFrames += 512) {
                blocks.fill(playedFrames, 1000.0, amplitudes);
                blocks.process(*instance);
            }
            frames(1);
        }
    }

    CControlSurface* surface = nullptr;
    qel::CWindowRenderer* main = nullptr;
    int64_t playedFrames = 0;
};

// Alt + drag over empty space zooms both axes to the rectangle; the label shows only while the
// rectangle is large enough to zoom; Alt + right drag then pans and Alt + double click returns
// to the whole range. No band moves and the host sees no change.
TEST_F(CorvantisDisplayTest, AltDragZoomsPansAndAltDoubleClickResets) {
    auto* label = at<CView>(std::string(kSurface) + ".zoom-in-label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getAttrString(CString("title")), CString("Zoom in"));
    EXPECT_EQ(label->getAttrInt(CString("is-hidden")), 1);
    const std::vector<float> before = hostValues();
    int32_t x = 0, y = 0;
    plotPoint(0.2, 0.1, x, y);
    platform::headless::setKeyDown(platform::kVkMenu, true);

    // Six pixels wide and tall: below the 10-pixel diagonal nothing would zoom, no label.
    drag(false, x, y, 6, 6, false);
    EXPECT_EQ(label->getAttrInt(CString("is-hidden")), 1);
    send(platform::kMsgLButtonUp, 0, x + 6, y + 6);
    frames(5);
    EXPECT_DOUBLE_EQ(attr(kMainContainer, "ratio-x"), 1.0);
    EXPECT_DOUBLE_EQ(attr(kSpectrumContainer, "ratio-y"), 1.0);

    const int32_t w = static_cast<int32_t>(surface->plotRect.width * 0.4);
    const int32_t h = static_cast<int32_t>(surface->plotRect.height * 0.5);
    drag(false, x, y, w, h, false);
    EXPECT_EQ(label->getAttrInt(CString("is-hidden")), 0) << "a rectangle that zooms shows the label";
    EXPECT_NEAR(label->area->totalRect.x - surface->area->totalRect.x, x - surface->area->totalRect.x + 4.0, 1.5)
        << "at the rectangle's corner";
    send(platform::kMsgLButtonUp, 0, x + w, y + h);
    frames(5);
    EXPECT_EQ(label->getAttrInt(CString("is-hidden")), 1);
    EXPECT_NEAR(attr(kMainContainer, "ratio-x"), 0.4, 0.02);
    EXPECT_NEAR(attr(kMainContainer, "offset-x"), 0.2, 0.02);
    EXPECT_NEAR(attr(kSpectrumContainer, "ratio-y"), 0.5, 0.02);
    EXPECT_NEAR(attr(kSpectrumContainer, "offset-y"), 0.1, 0.02);

    // Alt + right drag moves the zoomed range with the pointer and opens no popup.
    const double offsetX = attr(kMainContainer, "offset-x");
    plotPoint(0.5, 0.5, x, y);
    drag(true, x, y, -40, 0);
    EXPECT_LT(attr(kMainContainer, "offset-x"), offsetX - 0.01) << "the range follows the pointer to the left";
    EXPECT_NEAR(attr(kMainContainer, "ratio-x"), 0.4, 0.02);

    plotPoint(0.5, 0.5, x, y);
    send(platform::kMsgMouseMove, 0, x, y);
    send(platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
    send(platform::kMsgLButtonUp, 0, x, y);
    send(platform::kMsgLButtonDoubleClick, platform::kFlagButtonL, x, y);
    send(platform::kMsgLButtonUp, 0, x, y);
    frames(5);
    platform::headless::setKeyDown(platform::kVkMenu, false);
    EXPECT_DOUBLE_EQ(attr(kMainContainer, "ratio-x"), 1.0);
    EXPECT_DOUBLE_EQ(attr(kMainContainer, "offset-x"), 0.0);
    EXPECT_DOUBLE_EQ(attr(kSpectrumContainer, "ratio-y"), 1.0);
    EXPECT_DOUBLE_EQ(attr(kSpectrumContainer, "offset-y"), 0.0);
    EXPECT_EQ(hostValues(), before) << "zooming changes no band";
}

// The EQ range's hairline step (3 dB by default; each EQ range writes its own) is the gain
// scale's step in the current group: its labels, its ticks and the grid's gain lines stand at the
// step's multiples and change with it.
TEST_F(CorvantisDisplayTest, TheEqRangeStepIsTheGainScalesStep) {
    auto* ruler = at<qel::CRuler>(std::string(kDisplay) + ".ruler-gain");
    auto* step = at<qel::CParamBridge>("ui.eqrange-step-bridge");
    ASSERT_NE(ruler, nullptr);
    ASSERT_NE(step, nullptr);
    // The label values inside the range's ends and the tick rows, top to bottom.
    auto labels = [&] {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < ruler->scale.getLabelCount(); ++i)
            texts.push_back(qel::test::narrowText(ruler->scale.getLabel(i).text));
        std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
            return std::stod(a) > std::stod(b);
        });
        return texts;
    };
    auto tickRows = [&] {
        std::vector<int32_t> rows;
        for (const auto& level : ruler->tickPoints)
            for (const auto& p : level) rows.push_back(p.y);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    frames(3);
    EXPECT_DOUBLE_EQ(ruler->scale.minorStep, 3.0);
    using Texts = std::vector<std::string>;
    EXPECT_EQ(labels(), (Texts{"12", "9", "6", "3", "0", "-3", "-6", "-9", "-12"}));
    EXPECT_EQ(tickRows().size(), 9u);
    qel::CLinearBitmap out;
    crop(out, kDisplay);
    qel::test::expectGolden(out, "display-gain-step-3-1.0", 3);

    const double five = 5.0;
    step->sendChange(0, 0, 1, &five, false);
    frames(5);
    EXPECT_DOUBLE_EQ(ruler->scale.minorStep, 5.0);
    EXPECT_EQ(labels(), (Texts{"12", "10", "5", "0", "-5", "-10", "-12"}));
    const std::vector<int32_t> rows = tickRows();
    ASSERT_EQ(rows.size(), 7u);
    // Evenly spaced between the ends: 5 dB apart, the ends 2 dB beyond the last step.
    const double perDb = (rows.back() - rows.front()) / 24.0;
    for (size_t i = 1; i + 1 < rows.size(); ++i)
        EXPECT_NEAR(rows[i], rows.front() + perDb * (2.0 + 5.0 * static_cast<double>(i - 1)), 1.0) << i;
    crop(out, kDisplay);
    qel::test::expectGolden(out, "display-gain-step-5-1.0", 3);

    const double two = 2.0;
    step->sendChange(1, 0, 1, &two, false);
    frames(5);
    EXPECT_DOUBLE_EQ(ruler->scale.minorStep, 5.0) << "another group's step";
}

// The read-out panel shows the spectrum's level under the pointer beside the frequency; it sits
// at the bottom of the display and moves to the top while the pointer is near the bottom, so it
// never covers what the pointer is on.
TEST_F(CorvantisDisplayTest, TheReadoutPanelShowsTheSpectrumLevelAndMovesAwayFromThePointer) {
    const std::string panelPath = std::string(kDisplay) + ".control-surface-readouts";
    auto* panel = at<CView>(panelPath + ".holder");
    auto* level = at<CView>(panelPath + ".holder.spectrum.label");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(level, nullptr);
    const qel::CLayoutRect plot = surface->area->clipRect;
    int32_t x = 0, y = 0;
    plotPoint(0.5, 0.4, x, y);
    send(platform::kMsgMouseMove, 0, x, y);
    frames(3);
    // The spectrum scale runs linearly over the display's height: 40 % from the top reads 60 %
    // of the way from its bottom end to its top end.
    const qel::CMinMax* range = surface->layerAt(0)->minMaxYAlt.tryGet();
    ASSERT_NE(range, nullptr);
    const double expected = range->min + 0.6 * (range->max - range->min);
    const std::string text = qel::test::narrowText(level->getAttrString(CString("title")));
    EXPECT_NEAR(std::stod(text), expected, 0.6) << text;
    EXPECT_EQ(at<CView>(panelPath + ".holder.spectrum")->getAttrInt(CString("is-hidden")), 0);
    EXPECT_GT(panel->area->totalRect.y, plot.y + plot.height / 2) << "at the bottom";

    plotPoint(0.5, 0.95, x, y);
    send(platform::kMsgMouseMove, 0, x, y);
    frames(3);
    EXPECT_LT(panel->area->totalRect.y + panel->area->totalRect.height, plot.y + plot.height / 2) << "at the top";
    auto* gainRuler = at<qel::CRuler>(std::string(kDisplay) + ".ruler-gain");
    ASSERT_NE(gainRuler, nullptr);
    EXPECT_GT(panel->area->totalRect.x, gainRuler->area->totalRect.x + gainRuler->area->totalRect.width)
        << "clear of the gain scale and its labels";
    qel::CLinearBitmap top;
    crop(top, kDisplay);
    qel::test::expectGolden(top, "display-readout-top-1.0", 3);

    plotPoint(0.5, 0.5, x, y);
    send(platform::kMsgMouseMove, 0, x, y);
    frames(3);
    EXPECT_LT(panel->area->totalRect.y, plot.y + plot.height / 2) << "between the two bands it stays";
    plotPoint(0.5, 0.03, x, y);
    send(platform::kMsgMouseMove, 0, x, y);
    frames(3);
    EXPECT_GT(panel->area->totalRect.y, plot.y + plot.height / 2) << "back at the bottom";
}

// The underlay selector beside the display offers "---" and the other active groups; choosing
// group 2 stores it in the current group's underlay parameter, and the display's underlay
// spectrum and other group's summary curve follow it; "---" takes both away again.
TEST_F(CorvantisDisplayTest, TheUnderlaySelectorChoosesTheGroupUnderTheDisplay) {
    auto* selector = at<qel::CControlArray>(kUnderlaySelector);
    ASSERT_NE(selector, nullptr);
    auto* alt = at<qel::CParamGroupSelector>("ui.groupsel-alt");
    auto* graph = at<qel::CGraph>(std::string(kMainContainer) + ".cs-container.graph");
    auto* container = at<qel::CSpectrumContainer>(kSpectrumContainer);
    ASSERT_NE(alt, nullptr);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(selectorTitle(), "---");
    EXPECT_EQ(alt->groupIndex, -1);

    chooseUnderlay(2);
    // The group's name after the chip of its spectrum colour: by default every group has the
    // first one.
    auto* color = at<qel::CParamBridge>("ui.spec-import-color-bridge");
    ASSERT_NE(color, nullptr);
    for (int32_t g = 0; g < 8; ++g) {
        qel::CUIParamValues chosen;
        color->getValues(g, 0, chosen);
        EXPECT_DOUBLE_EQ(chosen.values[0], 0.0) << "group " << g + 1;
    }
    EXPECT_EQ(selectorTitle(), "[IMG=is.button#Color:CustomSpec1] 2");
    EXPECT_EQ(container->mainRecord.colorIndex, 0);
    EXPECT_EQ(container->underlayRecord.colorIndex, 0);
    // Another colour for group 2: its spectrum under the display takes it, the current group's
    // spectrum keeps its own.
    const double third = 2.0;
    color->sendChange(1, 0, 1, &third, false);
    frames(5);
    EXPECT_EQ(container->mainRecord.colorIndex, 0);
    EXPECT_EQ(container->underlayRecord.colorIndex, 2);
    EXPECT_DOUBLE_EQ(underlayParam(), 2.0);
    EXPECT_EQ(alt->groupIndex, 1);
    EXPECT_EQ(graph->summaryAltGroup, 1) << "the other group's summary curve";
    EXPECT_TRUE(container->underlayRecord.isActive) << "the other group's spectrum";
    EXPECT_EQ(container->underlayRecord.groupSelector, CString("ui.groupsel-alt"));

    chooseUnderlay(0);
    EXPECT_EQ(selectorTitle(), "---");
    EXPECT_DOUBLE_EQ(underlayParam(), 0.0);
    EXPECT_EQ(alt->groupIndex, -1);
    EXPECT_EQ(graph->summaryAltGroup, -1);
}

// Group 1 plays a 1 kHz sine 12 dB louder than group 2 does; with group 2 as the underlay, the
// read-out over the 1 kHz column gives the two spectra's level difference, 12 dB; with the
// pointer off the display it is marked invalid.
TEST_F(CorvantisDisplayTest, TheLevelDifferenceReadoutComparesTheGroupWithItsUnderlay) {
    auto* container = at<qel::CSpectrumContainer>(kSpectrumContainer);
    ASSERT_NE(container, nullptr);
    const int32_t ins = instance->getAeffect()->numInputs;
    ASSERT_GE(ins, 4) << "groups 1 and 2 each take two inputs";
    chooseUnderlay(2);
    EXPECT_EQ(surface->getAttrDouble(CString("curpos-db-delta-opacity")), 0.0);

    // Inputs 1-2 feed group 1 (channels A and B), inputs 3-4 group 2 (C and D), as the routing
    // window sets them.
    auto* routing = at<qel::CParamBridge>("ui.in-routing-bridge");
    ASSERT_NE(routing, nullptr);
    const double inputsCD[2] = {3.0, 4.0};
    routing->sendChange(0, 2, 2, inputsCD, false);
    frames(3);
    const double a = std::pow(10.0, -30.0 / 20.0);
    const double b = std::pow(10.0, -42.0 / 20.0);
    const std::vector<double> amplitudes = {a, a, b, b};
    playFrames(60, amplitudes);
    const qel::CSpectrum* p = container->mainRecord.primary;
    const qel::CSpectrum* q = container->underlayRecord.primary;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(p->isAnySlotActive());
    ASSERT_TRUE(q->isAnySlotActive());

    // The column of 1 kHz on the display's logarithmic frequency axis.
    const auto& curve = p->curve;
    const double column = std::log(1000.0 / curve.minFreq) / std::log(curve.maxFreq / curve.minFreq) * (curve.pointCount - 1);
    const qel::CLayoutRect clip = surface->area->clipRect;
    const int32_t x = static_cast<int32_t>(std::lround(clip.x + column));
    const int32_t y = static_cast<int32_t>(std::lround(clip.y + clip.height / 2));
    send(platform::kMsgMouseMove, 0, x, y);
    playFrames(1, amplitudes);
    frames(1);
    EXPECT_EQ(surface->getAttrDouble(CString("curpos-db-delta-opacity")), 1.0);
    const std::string delta = qel::test::narrowText(surface->getAttrString(CString("curpos-db-delta")));
    EXPECT_NEAR(std::stod(delta), 12.0, 1.0) << delta;
    auto* shown = at<CView>(std::string(kDisplay) + ".control-surface-readouts.holder.spectrum.delta");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(qel::test::narrowText(shown->getAttrString(CString("title"))), delta);
    EXPECT_EQ(shown->getAttrDouble(CString("opacity")), 1.0);

    // Off the display the difference is not valid and its text stays.
    send(platform::kMsgMouseMove, 0, 5, 5);
    frames(2);
    EXPECT_EQ(surface->getAttrDouble(CString("curpos-db-delta-opacity")), 0.0);
    EXPECT_EQ(qel::test::narrowText(surface->getAttrString(CString("curpos-db-delta"))), delta);
}

// One press of Hold holds the group's spectrum and the underlay's. A group change lets go of
// every view it holds: with channel C (group 2) as the underlay of group 1, held, the move to
// group 3 (no channels, no underlay) leaves nothing frozen or drawn on the display and the
// button unlit, and the move on to group 2 shows channel C live again. The same when both groups
// have group 2 as their underlay, so that only the current group's spectrum hears the change.
TEST_F(CorvantisDisplayTest, AGroupChangeReleasesEveryHeldSpectrum) {
    auto* container = at<qel::CSpectrumContainer>(kSpectrumContainer);
    auto* row = at<qel::CSelectorGroup>("ui.main-window.group-row.bottom-frame.group-sel-view.group-selector");
    auto* hold = at<CView>("ui.main-window.group-row.spectrum.hold");
    auto* routing = at<qel::CParamBridge>("ui.in-routing-bridge");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(routing, nullptr);
    ASSERT_GE(row->buttons.count(), 3);
    const double input3 = 3.0;
    routing->sendChange(0, 2, 1, &input3, false);  // channel C, the first of group 2, takes input 3
    frames(3);
    chooseUnderlay(2);
    const std::vector<double> onInput3 = {0.0, 0.0, std::pow(10.0, -20.0 / 20.0)};
    playFrames(30, onInput3);
    const qel::CSpectrum* underlay = container->underlayRecord.primary;
    ASSERT_NE(underlay, nullptr);
    ASSERT_TRUE(underlay->isAnySlotActive()) << "channel C under group 1";

    click(hold);
    EXPECT_TRUE(hold->getAttrBool(CString("is-active")));
    EXPECT_TRUE(underlay->isFrozen);
    // The display's spectrum views: none held, each drawing (or not) as `drawn` says.
    auto expectReleased = [&](const char* where, bool mainDrawn, bool underlayDrawn) {
        SCOPED_TRACE(where);
        EXPECT_FALSE(hold->getAttrBool(CString("is-active")));
        for (int32_t i = 0; i < container->children.count(); ++i) {
            auto* view = dynamic_cast<qel::CSpectrum*>(container->children[i]);
            if (view == nullptr) continue;
            EXPECT_FALSE(view->isFrozen) << i;
        }
        EXPECT_EQ(container->mainRecord.primary->isAnySlotActive(), mainDrawn);
        EXPECT_EQ(container->underlayRecord.primary->isAnySlotActive(), underlayDrawn);
    };
    click(row->buttons[2]);
    playFrames(45, onInput3);  // 1.5 s
    expectReleased("group 3", false, false);
    click(row->buttons[1]);
    playFrames(45, onInput3);
    expectReleased("group 2", true, false);

    // Groups 3 and 1 both with group 2 under them: held in group 1, then group 3.
    click(row->buttons[2]);
    chooseUnderlay(2);
    click(row->buttons[0]);
    playFrames(30, onInput3);
    click(hold);
    EXPECT_TRUE(underlay->isFrozen);
    click(row->buttons[2]);
    playFrames(45, onInput3);
    expectReleased("group 3 over group 2", false, true);
}

}  // namespace
}  // namespace corvantisdisplaytest
