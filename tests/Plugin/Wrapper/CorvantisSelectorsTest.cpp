// The setting selectors of the editor, in-process on the headless screen through the module: a
// click on a palette button recolours the open editor at once, a click on a scale button stores
// the factor, and after the editor and the module are closed and started again (a host's next
// run) the editor opens at the stored scale with its window grown to match and in the stored
// colour scheme, with both buttons active. The setting rows stand in the settings window, which
// the main window's settings button opens. Golden images (tests/Skin/golden): the settings
// window's setting rows and the main window's group row at UI scales 1.0 and 1.25, and the equaliser display's rulers and zoom bars
// at 1.0, 1.25 and zoomed (in a new editor of the instance, which keeps the zoom). The group row
// and the minimal group selector choose the group in turn, and the minimal infrastructure mode
// swaps them; the output meter's channel axis names the chosen group's channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CApplicationData.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CGroupLabel.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Controls/CScrollerBar.h"
#include "Sources/UI/Controls/CScrollerPan.h"
#include "Sources/UI/Controls/CSelectorGroup.h"
#include "Sources/UI/Controls/CSelectorGroupMinimal.h"
#include "Sources/UI/Controls/CSelectorPalette.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Controls/CSelectorScale.h"
#include "Sources/UI/Controls/CSelectorSharedAttr.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tests/Skin/GoldenImage.h"

namespace corvantisselectorstest {
namespace {

std::string text(const qel::CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out += static_cast<char>(s.charAt(i));
    return out;
}

class CorvantisSelectorsTest : public qel::test::ModuleEditorTest {
protected:
    // A host's calls before its editor opens: the channels in use follow from them.
    void prepareInstance() override {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::Open), 0, 0, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 44100.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    }
    void onEditorOpen() override { openSettings(); }
    // Clicks the button and waits for the window it opens; its renderer once shown, else null.
    qel::CWindowRenderer* openWindowOf(qel::CView* button) {
        if (button == nullptr) return nullptr;
        click(button);
        for (int i = 0; i < 20; ++i) {
            frames(1);
            if (button->popupWindowName.isEmpty()) continue;
            auto* renderer = at<qel::CWindowRenderer>(text(button->popupWindowName));
            if (renderer != nullptr && renderer->isContentShown) return renderer;
        }
        return nullptr;
    }
    // Opens the settings window with the main window's settings button and finds its selectors.
    void openSettings() {
        settings = openWindowOf(at<qel::CView>("ui.main-window.top-bar.settings-corner.settings-button"));
        ASSERT_NE(settings, nullptr) << "the settings window opened";
        settingsRoot = text(settings->parent->fullName);
        scale = at<qel::CSelectorScale>(settingsRoot + ".content.settings.ui-scale-row.ui-scale-selector");
        palette = at<qel::CSelectorPalette>(settingsRoot + ".content.settings.palette-row.palette-selector");
        ASSERT_NE(scale, nullptr);
        ASSERT_NE(palette, nullptr);
    }
    bool pixels(std::vector<uint32_t>& out, int32_t& width, int32_t& height) {
        return qel::platform::headless::windowPixels(window, out, width, height);
    }
    // The setting rows of the settings window as a bitmap.
    void cropSettings(qel::CLinearBitmap& out) {
        qel::test::cropView(out, settings->window, at<qel::CView>(settingsRoot + ".content.settings"));
    }

    qel::CWindowRenderer* settings = nullptr;
    std::string settingsRoot;
    qel::CSelectorScale* scale = nullptr;
    qel::CSelectorPalette* palette = nullptr;
};

TEST_F(CorvantisSelectorsTest, PaletteRecoloursAtOnceAndScaleAppliesAtTheNextRunBothStored) {
    // The points that clicks from outside the process use lie inside their buttons (window
    // pixels of the settings window, and of the main window from its top-right corner).
    auto inside = [](qel::CObject* object, qel::test::WindowPoint p) {
        const qel::CLayoutRect r = dynamic_cast<qel::CView*>(object)->area->totalRect;
        EXPECT_TRUE(p.x > r.x + 2 && p.x < r.x + r.width - 2 && p.y > r.y + 2 && p.y < r.y + r.height - 2)
            << text(object->fullName) << " at " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
    };
    inside(scale->buttons[2], qel::test::kScale125);
    inside(palette->buttons[0], qel::test::kPaletteMilitary);
    inside(palette->buttons[2], qel::test::kPaletteRed);
    inside(at<qel::CView>((settingsRoot + ".content.buttons.global-settings").c_str()), qel::test::kGlobalSettingsButton);
    const double mainWidth = at<qel::CView>("ui.main-window")->area->totalRect.width;
    inside(at<qel::CView>("ui.main-window.top-bar.settings-corner.settings-button"),
           {static_cast<int32_t>(mainWidth) - qel::test::kSettingsButtonFromTopRight.x,
            qel::test::kSettingsButtonFromTopRight.y});
    EXPECT_EQ(scale->activeIndex, 1) << "100% with nothing stored";
    EXPECT_EQ(palette->activeIndex, 0) << "Military with nothing stored";
    std::vector<uint32_t> before;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(pixels(before, width, height));

    click(palette->buttons[2]);  // "Red"
    EXPECT_EQ(palette->activeIndex, 2);
    EXPECT_EQ(text(qel::g_localData.readString(qel::CString("ui-color-scheme"), qel::CString())), "Red");
    EXPECT_EQ(text(at<qel::CObject>("ui.main-window")->getAttrString("palette")), "Red");
    std::vector<uint32_t> after;
    ASSERT_TRUE(pixels(after, width, height));
    EXPECT_NE(after, before) << "the open editor is drawn in the new scheme";

    click(scale->buttons[2]);  // "125%"
    EXPECT_EQ(scale->activeIndex, 2);
    EXPECT_EQ(text(qel::g_localData.readString(qel::CString("ui-scale"), qel::CString())), "1.2500");

    // The next run: the window opens 1.25 times as large, in "Red", both buttons active.
    const double widthBefore = at<qel::CView>("ui.main-window")->area->totalRect.width;
    restart();
    const double widthAfter = at<qel::CView>("ui.main-window")->area->totalRect.width;
    EXPECT_NEAR(widthAfter, widthBefore * 1.25, 1.0);
    int32_t windowWidth = 0, windowHeight = 0;
    std::vector<uint32_t> reopened;
    ASSERT_TRUE(pixels(reopened, windowWidth, windowHeight));
    EXPECT_NEAR(windowWidth, widthAfter, 1.0) << "the window follows the scaled root view";
    EXPECT_EQ(scale->activeIndex, 2);
    EXPECT_EQ(palette->activeIndex, 2);
    EXPECT_EQ(text(at<qel::CObject>("ui.main-window")->getAttrString("palette")), "Red");
}

TEST_F(CorvantisSelectorsTest, OversamplingRowsStoreTheLevelTheAudioSideReads) {
    auto* phase = at<qel::CSelectorSharedAttr>((settingsRoot + ".content.settings.oversampling-row.selector-shared-attr").c_str());
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->activeIndex, 1) << "the default 1 is Lin-Phase";
    click(phase->buttons[0]);
    EXPECT_EQ(text(qel::g_localData.readString(qel::CString("lp-oversampling-enable"), qel::CString())), "0");
    EXPECT_EQ(phase->activeIndex, 0);

    // The auto oversampling level is a maker-wide preference: the global settings window's.
    auto* global = openWindowOf(at<qel::CView>((settingsRoot + ".content.buttons.global-settings").c_str()));
    ASSERT_NE(global, nullptr);
    auto* level = at<qel::CSelectorSharedAttr>(
        (text(global->parent->fullName) + ".content.precision.oversampling-level-row.selector-oversampling").c_str());
    ASSERT_NE(level, nullptr);
    // The row stores its button's index less one, -1 to 2 for 1X to 8X: the factor that an
    // instance created afterwards renders with offline at 44.1 kHz (mode 0 to 3, 1X to 8X).
    auto offlineMode = [this] {
        CAudioWrapperVST* other = CAudioWrapperVST::create(host);
        if (other == nullptr) return -100;
        other->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 44100.0f);
        other->setOffline(true);
        const int32_t mode = other->hostOversamplingMode;
        other->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        return mode;
    };
    EXPECT_EQ(level->activeIndex, 2) << "the default 1 is 4X";
    EXPECT_EQ(offlineMode(), 2);
    for (int32_t i : {0, 3}) {
        click(level->buttons[i]);
        EXPECT_EQ(text(qel::g_globalData.readString(qel::CString("oversampling-level"), qel::CString())),
                  std::to_string(i - 1));
        EXPECT_EQ(level->activeIndex, i);
        EXPECT_EQ(offlineMode(), i);
    }
}

// The four rows at 1.0 (nothing stored), then at 1.25 (chosen with the row, next run).
TEST_F(CorvantisSelectorsTest, GroupRowAndMinimalSelectorChooseTheGroupInTurn) {
    auto* row = at<qel::CSelectorGroup>("ui.main-window.group-row.bottom-frame.group-sel-view.group-selector");
    auto* minimal = at<qel::CSelectorGroupMinimal>("ui.main-window.group-row.buttons.selector-group-minimal");
    auto* groups = at<qel::CParamGroupSelector>("ui.groupsel");
    auto* frame = at<qel::CView>("ui.main-window.group-row.bottom-frame");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(minimal, nullptr);
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(frame, nullptr);
    auto title = [&](int32_t i) { return text(row->buttons[i]->getAttrString("title")); };
    ASSERT_EQ(row->buttons.count(), 4) << "one button per group of the shipped grouping";
    EXPECT_EQ(title(0) + title(1) + title(2) + title(3), "1234");
    EXPECT_EQ(row->activeIndex, 0);
    EXPECT_EQ(text(at<qel::CObject>("ui.main-window.group-row.bottom-frame.group-sel-view.label-view.label")
                       ->getAttrString("title")),
              "Group");
    EXPECT_FALSE(frame->getAttrBool("is-hidden"));
    EXPECT_TRUE(minimal->getAttrBool("is-hidden")) << "the minimal selector waits for its mode";

    // The output meter's channel axis names the group's channels, in its labels and its hint.
    auto* channels = at<qel::CRuler>("ui.main-window.right-column.meter-panel.ruler-channels");
    ASSERT_NE(channels, nullptr);
    auto hint = [&] { return text(channels->getAttrString("hint")); };
    std::string labels;
    for (qel::CView* label : channels->labelViews) labels += text(label->getAttrString("title"));
    EXPECT_EQ(labels, "AB");
    EXPECT_EQ(hint(), "Channels in the selected channel group: L[SUP]A[/SUP], R[SUP]B[/SUP]");
    click(row->buttons[2]);
    frames(3);
    EXPECT_NE(hint(), "Channels in the selected channel group: L[SUP]A[/SUP], R[SUP]B[/SUP]")
        << "the hint follows the group";
    EXPECT_EQ(groups->groupIndex, 2);
    EXPECT_EQ(minimal->shownGroupIndex, 2) << "the minimal selector follows the row";

    // The minimal infrastructure mode, switched on with the settings window's check box, swaps
    // the two.
    auto* mode = at<qel::CView>((settingsRoot + ".content.settings.min-infrastructure.check").c_str());
    ASSERT_NE(mode, nullptr);
    click(mode);
    EXPECT_TRUE(mode->getAttrBool("is-active"));
    EXPECT_EQ(text(qel::g_localData.readString(qel::CString("ui-min-infrastructure"), qel::CString())), "true");
    EXPECT_TRUE(frame->getAttrBool("is-hidden"));
    EXPECT_FALSE(minimal->getAttrBool("is-hidden"));
    // Its popup's choice of the second entry selects group 2, and the row follows.
    qel::CAttributeMap choice;
    choice.getOrInsertCStr("index").setInt(1);
    choice.getOrInsertCStr("object-value-string").setFromText(qel::CString("2;2"));
    ASSERT_EQ(minimal->runEventParams(qel::CString("popup-result"), &choice), nullptr);
    frames(2);
    EXPECT_EQ(groups->groupIndex, 1);
    EXPECT_EQ(row->activeIndex, 1);
    click(mode);
    EXPECT_FALSE(mode->getAttrBool("is-active"));
    EXPECT_FALSE(frame->getAttrBool("is-hidden"));
}

// The group label beside the group buttons lists the input channels routed to the selected
// group, and says so when none is.
TEST_F(CorvantisSelectorsTest, GroupLabelListsTheSelectedGroupsChannels) {
    auto* label = at<qel::CGroupLabel>("ui.main-window.group-row.group-label-view.group-label");
    auto* row = at<qel::CSelectorGroup>("ui.main-window.group-row.bottom-frame.group-sel-view.group-selector");
    auto* groups = at<qel::CParamGroupSelector>("ui.groupsel");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(groups, nullptr);
    EXPECT_GE(label->area->totalRect.width, 60.0) << "room for a few channel names at the default size";
    auto title = [&] { return text(label->getAttrString("title")); };
    auto entries = [&] {
        auto* list = at<qel::CValueList>("ui.main-window.group-row.group-label-view.group-label.audio-routing-labels");
        std::string joined;
        for (int32_t i = 0; list != nullptr && i < list->titles.count(); ++i) {
            joined += (i > 0 ? ", " : "") + text(list->titles[i]);
        }
        return joined;
    };
    const std::string first = title();
    EXPECT_EQ(first, entries());
    EXPECT_NE(first.find(", "), std::string::npos) << "the first group's two channels: " << first;
    // The second group: its channels have no input routed to them by default.
    click(row->buttons[1]);
    frames(2);
    EXPECT_EQ(groups->groupIndex, 1);
    EXPECT_EQ(entries(), "");
    EXPECT_EQ(title(), "No active channels");
    // An input routed to the group: the label follows the routing.
    auto* routing = at<qel::CParamBridge>("ui.in-routing-bridge");
    ASSERT_NE(routing, nullptr);
    const double channelC = 3.0;  // the third input feeds the third channel, the second group's first
    routing->sendChange(0, 2, 1, &channelC, false);
    frames(3);
    EXPECT_NE(title(), "No active channels");
    EXPECT_NE(title(), "");
    EXPECT_EQ(title(), entries());
    click(row->buttons[0]);
    frames(2);
    EXPECT_EQ(title(), first);
}

TEST_F(CorvantisSelectorsTest, SelectorRowsMatchTheGoldenImages) {
    qel::CLinearBitmap out;
    cropSettings(out);
    qel::test::expectGolden(out, "selectors-1.0", 3);
    crop(out, "ui.main-window.group-row.bottom-frame");
    qel::test::expectGolden(out, "group-row-1.0", 3);
    click(scale->buttons[2]);
    restart();
    cropSettings(out);
    qel::test::expectGolden(out, "selectors-1.25", 3);
    crop(out, "ui.main-window.group-row.bottom-frame");
    qel::test::expectGolden(out, "group-row-1.25", 3);
}

TEST_F(CorvantisSelectorsTest, DisplayRulersAndZoomBarsMatchTheGoldenImages) {
    qel::CLinearBitmap out;
    frames(5);
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-1.0", 3);
    // Zoomed in on frequency and gain by the bars' own event.
    for (const char* bar : {"ui.main-window.eq-display.scroller-freq.bar",
                            "ui.main-window.eq-display.scroller-gain.scroller-v.bar"}) {
        auto* zoom = at<qel::CScrollerBar>(bar);
        ASSERT_NE(zoom, nullptr) << bar;
        qel::CAttributeMap by;
        by.getOrInsertCStr("delta").setFromText(qel::CString("-0.5"));
        ASSERT_EQ(zoom->runEventParams(qel::CString("change-ratio-by"), &by), nullptr);
        frames(3);
        EXPECT_NEAR(zoom->model.ratio, 0.5, 1e-6) << bar;
    }
    // A new editor of the instance takes the zoom from the instance and paints it whole.
    reopenEditor();
    for (const char* bar : {"ui.main-window.eq-display.scroller-freq.bar",
                            "ui.main-window.eq-display.scroller-gain.scroller-v.bar"}) {
        EXPECT_NEAR(at<qel::CScrollerBar>(bar)->model.ratio, 0.5, 1e-4) << bar;
    }
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-zoom-1.0", 3);
    // A double click on the gain column's pan shows the whole content along both of its bars,
    // the next one returns to the zoom.
    auto* pan = at<qel::CScrollerPan>("ui.main-window.eq-display.scroller-gain.scroller-p");
    ASSERT_NE(pan, nullptr);
    for (double expected : {1.0, 0.5}) {
        qel::CAttributeMap press, release;
        press.getOrInsertCStr("is-double-click").setInt(1);
        ASSERT_EQ(pan->onMousePress(&press), nullptr);
        ASSERT_EQ(pan->onMouseRelease(&release), nullptr);
        frames(3);
        for (const char* bar : {"ui.main-window.eq-display.scroller-freq.bar",
                                "ui.main-window.eq-display.scroller-gain.scroller-v.bar"}) {
            EXPECT_NEAR(at<qel::CScrollerBar>(bar)->model.ratio, expected, 1e-4) << bar;
        }
    }
    click(scale->buttons[2]);
    restart();
    frames(5);
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-1.25", 3);
}

}  // namespace
}  // namespace corvantisselectorstest
