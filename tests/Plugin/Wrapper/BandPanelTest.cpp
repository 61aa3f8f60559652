// The main window's band panel in the product's editor, headless: its band controls follow the
// band selected on the surface (and are disabled with none selected), and the panel with a
// selected peaking band matches its golden image (tests/Skin/golden) at UI scale 1. The clock is
// the test's, so nothing is mid-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kPresetResources.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/WindowCrop.h"
#include "tests/Skin/GoldenImage.h"

namespace {

uint64_t g_nowMs = 5000000;

constexpr char kPanel[] = "ui.main-window.band-panel";

class BandPanelTest : public qel::test::HeadlessEditorTest {
protected:
    // The module's trees and skin with its preset data: the mode selectors show the names of
    // the shipped stored lists.
    static void SetUpTestSuite() {
        static const std::vector<qel::CResourceEntry> table =
            qel::joinResourceTables({qel::kWrapperTrees, qel::kPresetResources});
        qel::test::startModule(table.data());
    }
    void SetUp() override {
        qel::platform::setClock([] { return g_nowMs; });
        qel::platform::headless::resetScreen();
        HeadlessEditorTest::SetUp();
        auto* renderer = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
        ASSERT_NE(renderer, nullptr);
        frames(10);
    }
    void TearDown() override {
        HeadlessEditorTest::TearDown();
        qel::platform::setClock({});
    }
    template <class T>
    T* at(const std::string& path) {
        return dynamic_cast<T*>(editor->uiRoot()->findObject(qel::CString(path.c_str())));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            g_nowMs += 34;
            editor->idle();
            qel::platform::pump();
        }
    }
    // Writes `value` to element `element` of the current group through the UI param at `path`.
    void set(const std::string& path, int32_t element, double value) {
        auto* param = at<qel::CUIParam>(path);
        ASSERT_NE(param, nullptr) << path;
        qel::CUIParamValues values;
        values.values[0] = value;
        ASSERT_EQ(param->setValues(element, values, -1), nullptr) << path;
    }
    // The surface's selected band: 1-based, 0 for none.
    void select(int32_t band) {
        set(std::string(kPanel) + ".band-converter.ui-param", 0, band);
        frames(3);
    }
    std::string row(const char* name) { return std::string(kPanel) + ".band-row." + name; }
};

TEST_F(BandPanelTest, BandControlsFollowTheSelectedBand) {
    auto* knob = at<qel::CKnob>(row("gain.knob-base"));
    auto* readout = at<qel::CReadOut>(row("freq.readout"));
    auto* type = at<qel::CControlArray>(row("type.value-selector"));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(type, nullptr);
    auto* typeParam = at<qel::CUIParam>(row("type.value-selector.ui-param-values"));
    ASSERT_NE(typeParam, nullptr);

    // None selected: no element, the controls disabled.
    EXPECT_EQ(knob->element, -1);
    EXPECT_EQ(readout->element, -1);
    EXPECT_TRUE(knob->isDisabledInTree());
    EXPECT_TRUE(readout->isDisabledInTree());
    EXPECT_TRUE(type->isDisabledInTree());

    for (int32_t band : {3, 7, 1}) {
        select(band);
        EXPECT_EQ(knob->element, band - 1) << band;
        EXPECT_EQ(readout->element, band - 1) << band;
        EXPECT_EQ(typeParam->element, band - 1) << band;
        EXPECT_FALSE(knob->isDisabledInTree()) << band;
        EXPECT_FALSE(type->isDisabledInTree()) << band;
    }
    select(0);
    EXPECT_EQ(knob->element, -1);
    EXPECT_TRUE(knob->isDisabledInTree());
}

// A choice in the type selector's list sets the type of the selected band and of no other.
TEST_F(BandPanelTest, TypeChoiceSetsTheSelectedBandsType) {
    auto* type = at<qel::CControlArray>(row("type.value-selector"));
    auto* typeParam = at<qel::CUIParam>(row("type.value-selector.ui-param-values"));
    ASSERT_NE(type, nullptr);
    ASSERT_NE(typeParam, nullptr);
    select(3);
    ASSERT_EQ(typeParam->getValues(0, -1).values[0], 0.0);
    qel::CAttributeMap params;
    params.getOrInsertCStr("index").setInt(1);
    qel::CError* err = type->runEventParams(qel::CString("popup-result"), &params);
    EXPECT_EQ(err, nullptr);
    qel::CError::destroy(err);
    frames(3);
    EXPECT_EQ(typeParam->getValues(0, -1).values[0], 1.0);  // band 3
    EXPECT_EQ(typeParam->getValues(-2, -1).values[0], 0.0);  // band 1
    EXPECT_EQ(typeParam->getValues(1, -1).values[0], 0.0);  // band 4
}

// Every control of the panel (knob, read-out, selector) shows a hint on the status line.
TEST_F(BandPanelTest, EveryControlHasAHint) {
    int32_t controls = 0;
    std::vector<qel::CObject*> open{at<qel::CObject>(kPanel)};
    ASSERT_NE(open.front(), nullptr);
    while (!open.empty()) {
        qel::CObject* o = open.back();
        open.pop_back();
        for (int32_t i = 0; i < o->children.count(); ++i) open.push_back(o->children[i]);
        auto* view = dynamic_cast<qel::CView*>(o);
        if (dynamic_cast<qel::CKnob*>(o) == nullptr && dynamic_cast<qel::CReadOut*>(o) == nullptr &&
            dynamic_cast<qel::CControlArray*>(o) == nullptr) {
            continue;
        }
        ++controls;
        EXPECT_FALSE(view->hint.isEmpty()) << qel::test::narrowText(o->fullName);
    }
    // Type, frequency, gain, width; harmonics, dynamics, input gain, bypass, oversampling,
    // mid/side, range: four knobs with their read-outs and seven selectors.
    EXPECT_EQ(controls, 4 * 2 + 7);
}

TEST_F(BandPanelTest, PanelMatchesTheGoldenImage) {
    // Band 3 of the group: peaking at 250 Hz, +6 dB, 1.5 octaves wide; the gain parameter
    // holds the linear factor.
    const std::string response = "ui.main-window.eq-display.main-container.cs-container.filter-response.";
    set(response + "filter-type-param", 2, 1.0);
    set(response + "freq-param", 2, 250.0);
    set(response + "gain-param", 2, std::pow(10.0, 6.0 / 20.0));
    set(response + "bw-param", 2, 1.5);
    select(3);
    frames(10);
    qel::CLinearBitmap out;
    auto* renderer = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_NE(renderer, nullptr);
    qel::test::cropView(out, renderer->window, at<qel::CView>(kPanel));
    qel::test::expectGolden(out, "band-panel-1.0", 3);
}

}  // namespace
