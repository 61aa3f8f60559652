// The main window's band strip in the product's editor, headless: one cell per band of the
// current group, each cell's controls bound to its own band, and the strip with a peaking band
// matches its golden image (tests/Skin/golden) at UI scale 1. The clock is the test's, so
// nothing is mid-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kPresetResources.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/WindowCrop.h"
#include "tests/Skin/GoldenImage.h"

namespace bandpaneltest {
namespace {

uint64_t g_nowMs = 5000000;

constexpr char kStrip[] = "ui.main-window.band-strip.bands";
constexpr int32_t kBands = 7;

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
    // A control of the cell of band `band` (0-based).
    static std::string cell(int32_t band, const char* name) {
        return std::string(kStrip) + ".object" + std::to_string(band) + "." + name;
    }
};

// Each knob of a cell says what it sets: "FREQ", "GAIN" and "WIDTH" over the knobs while the
// global setting "show-knob-labels" is on (its default); with it off the names go and each knob
// takes their room.
TEST_F(BandPanelTest, EachKnobIsNamedWhileKnobLabelsAreShown) {
    struct Column {
        const char* name;
        const char* caption;
    };
    const Column columns[] = {{"freq", "FREQ"}, {"gain", "GAIN"}, {"width", "WIDTH"}};
    std::vector<double> heights;
    for (int32_t band = 0; band < kBands; ++band) {
        for (const Column& c : columns) {
            const std::string base = cell(band, "knobs.") + c.name;
            auto* caption = at<qel::CView>(base + ".caption");
            ASSERT_NE(caption, nullptr) << base;
            EXPECT_EQ(qel::test::narrowText(caption->getAttrString("title")), c.caption);
            EXPECT_TRUE(caption->area->ownVisible) << base;
            const qel::CLayoutRect& r = caption->area->totalRect;
            const qel::CLayoutRect& k = at<qel::CView>(base + ".knob-base")->area->totalRect;
            EXPECT_GE(r.height, 9.0) << base;
            EXPECT_LE(r.y + r.height, k.y) << base << ": the name stands over its knob";
            heights.push_back(k.height);
        }
    }
    auto* setting = at<qel::CSharedAttribute>("ui.global-data.show-knob-labels");
    ASSERT_NE(setting, nullptr);
    ASSERT_EQ(setting->setValue(qel::CString("false")), nullptr);
    frames(3);
    size_t i = 0;
    for (int32_t band = 0; band < kBands; ++band) {
        for (const Column& c : columns) {
            const std::string base = cell(band, "knobs.") + c.name;
            EXPECT_FALSE(at<qel::CView>(base + ".caption")->area->ownVisible) << base;
            EXPECT_GT(at<qel::CView>(base + ".knob-base")->area->totalRect.height, heights[i++]) << base;
        }
    }
    ASSERT_EQ(setting->setValue(qel::CString("true")), nullptr);
    frames(3);
    EXPECT_TRUE(at<qel::CView>(cell(0, "knobs.freq.caption"))->area->ownVisible);
}

TEST_F(BandPanelTest, EachCellEditsItsOwnBand) {
    for (int32_t band = 0; band < kBands; ++band) {
        for (const char* knob : {"knobs.freq.knob-base", "knobs.gain.knob-base", "knobs.width.knob-base"}) {
            auto* k = at<qel::CKnob>(cell(band, knob));
            ASSERT_NE(k, nullptr) << cell(band, knob);
            EXPECT_EQ(k->element, band) << cell(band, knob);
            EXPECT_FALSE(k->isDisabledInTree()) << cell(band, knob);
        }
        for (const char* readout : {"knobs.freq.readout", "knobs.gain.readout", "knobs.width.readout"}) {
            auto* r = at<qel::CReadOut>(cell(band, readout));
            ASSERT_NE(r, nullptr) << cell(band, readout);
            EXPECT_EQ(r->element, band) << cell(band, readout);
        }
        auto* typeParam = at<qel::CUIParam>(cell(band, "head.type.ui-param-values"));
        ASSERT_NE(typeParam, nullptr);
        EXPECT_EQ(typeParam->element, band);
        auto* number = at<qel::CObject>(cell(band, "head.number"));
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(qel::test::narrowText(number->getAttrString("title")), std::to_string(band + 1));
    }
    EXPECT_EQ(at<qel::CObject>(cell(kBands, "head")), nullptr) << "one cell per band";
}

// A choice in a cell's type selector sets the type of that band and of no other.
TEST_F(BandPanelTest, TypeChoiceSetsItsBandsType) {
    auto* type = at<qel::CControlArray>(cell(2, "head.type"));
    auto* typeParam = at<qel::CUIParam>(cell(2, "head.type.ui-param-values"));
    ASSERT_NE(type, nullptr);
    ASSERT_NE(typeParam, nullptr);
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

// Every control of the strip (knob, read-out, selector) shows a hint on the status line.
TEST_F(BandPanelTest, EveryControlHasAHint) {
    int32_t controls = 0;
    auto* strip = at<qel::CObject>(kStrip);
    ASSERT_NE(strip, nullptr);
    std::vector<qel::CObject*> open;
    for (int32_t i = 0; i < strip->children.count(); ++i) open.push_back(strip->children[i]);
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
    // Per band: type, and frequency, gain and width each as a knob and a read-out.
    EXPECT_EQ(controls, kBands * (1 + 3 * 2));
}

TEST_F(BandPanelTest, StripMatchesTheGoldenImage) {
    // Band 3 of the group: peaking at 250 Hz, +6 dB, 1.5 octaves wide; the gain parameter
    // holds the linear factor.
    const std::string response = "ui.main-window.eq-display.main-container.cs-container.filter-response.";
    set(response + "filter-type-param", 2, 1.0);
    set(response + "freq-param", 2, 250.0);
    set(response + "gain-param", 2, std::pow(10.0, 6.0 / 20.0));
    set(response + "bw-param", 2, 1.5);
    frames(10);
    qel::CLinearBitmap out;
    auto* renderer = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
    ASSERT_NE(renderer, nullptr);
    qel::test::cropView(out, renderer->window, at<qel::CView>("ui.main-window.band-strip"));
    qel::test::expectGolden(out, "band-strip-1.0", 3);
}

}  // namespace
}  // namespace bandpaneltest
