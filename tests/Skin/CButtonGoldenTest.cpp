// Golden images of the frame and the push button drawn from the built skin at the UI scales
// 0.8, 1.0 and 1.25: a panel frame, a button normal, hovered, pushed, temporarily pushed,
// active and in error, each with its label, and the A/B switch's picture with A and with B in
// force (tests/Skin/golden/buttons-<scale>.png). The shared
// tree is started at each scale, so the image sets and the font come in that scale's variant.
#include <gtest/gtest.h>

#include <string>

#include "Sources/Graphics/CResourceScale.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CFrame.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Skin/ViewScene.h"

namespace qel::test {
namespace cbuttongoldentest {
namespace {

constexpr int kTolerance = 3;
constexpr int kWidth = 652;  // unscaled pixels
constexpr int kHeight = 104;

// The shared tree with the skin, started at one UI scale for the test's lifetime.
class ScaledSkin {
public:
    explicit ScaledSkin(double scale) {
        setResourceScale(scale);
        setLayoutUiScale(scale);
        m_startup.start(kFactoryTable, skinTestTable(), "button_golden_log.txt");
    }
    ~ScaledSkin() {
        m_startup.stop();
        setResourceScale(1.0);
        setLayoutUiScale(1.0);
    }

private:
    SharedTreeStartup m_startup;
};

// The view states of the button templates, declared on a button made by the scene builder.
void declareButtonStates(SceneBuilder& scene, CView* button) {
    const struct {
        const char* name;
        SceneBuilder::Attrs attrs;
    } states[] = {
        {"active", {{"state-name", "active"}, {"state-attrs", "color-state image-set-range"},
                    {"color-state", "Active"}, {"image-set-range", "Active"}}},
        {"error", {{"state-name", "error"}, {"state-attrs", "color-state"}, {"color-state", "Error"}}},
        {"hover", {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "Hover"}}},
        {"pushed", {{"state-name", "pushed"}, {"state-attrs", "image-set-range inner-border"},
                    {"image-set-range", "Pushed"}, {"inner-border", "3 B4 *LT1 *RB-1"}}},
        {"temp-pushed", {{"state-name", "temp-pushed"}, {"state-attrs", "image-set-range inner-border"},
                         {"image-set-range", "Pushed"}, {"inner-border", "3 B4 *LT1 *RB-1"}}},
    };
    for (const auto& s : states) {
        CAttributeMap map;
        for (const auto& [k, v] : s.attrs) map.getOrInsertCStr(k).setFromText(v);
        CObject* state = nullptr;
        scene.ok(button->createChild(state, CString("ui:view-state"), CString(s.name), false, nullptr, &map));
    }
}

void renderScene(double scale, CLinearBitmap& out) {
    ScaledSkin skin(scale);
    registerSceneViews();
    SceneBuilder scene;
    CObject* root = nullptr;
    CView* main = scene.window(root, std::to_string(kWidth).c_str(), std::to_string(kHeight).c_str());
    scene.ok(main->setAttribute("color", "Background", true));
    // A panel frame with a line of text on it.
    CView* frame = scene.add(main, "frame", "ui:frame",
                             {{"placement", "left"}, {"width", "120"}, {"height", "full"}, {"inner-border", "10"},
                              {"has-borders", "true"}, {"color", "Panel"}, {"image-set", "shared::is.frame"}});
    scene.text(frame, "text", "16");
    // The buttons on a second panel, left to right, each in one state.
    CView* row = scene.add(main, "row", "ui:frame",
                           {{"placement", "left"}, {"width", "532"}, {"height", "full"}, {"inner-border", "8 T36"},
                            {"has-borders", "true"}, {"color", "Panel"}, {"image-set", "shared::is.frame"}});
    const struct {
        const char* name;
        const char* state;
    } buttons[] = {{"Normal", ""},        {"Hover", "hover"},   {"Pushed", "hover pushed"},
                   {"Temp", "temp-pushed"}, {"Active", "active"}, {"Error", "error"}};
    for (const auto& b : buttons) {
        CView* button = scene.add(row, b.name, "ui:button-base",
                                  {{"placement", "inline"}, {"width", "64"}, {"height", "24"}, {"outer-border", "R4"},
                                   {"inner-border", "3 B4"}, {"has-borders", "true"}, {"color", "Button"},
                                   {"image-set", "shared::is.button"}});
        if (button == nullptr) continue;
        declareButtonStates(scene, button);
        TextLine* label = scene.text(button, "label", "16");
        if (label != nullptr) label->text = b.name;
        if (*b.state != '\0') scene.ok(static_cast<CButton*>(button)->setState(CString(b.state), true));
    }
    // The A/B switch as the picture button it is, with A and then B in force; its lit half is
    // the layer of the indicator colour, as the description's colour slots give it.
    for (const char* range : {"", "B"}) {
        scene.add(row, range[0] == '\0' ? "ab-a" : "ab-b", "ui:button-base",
                  {{"placement", "inline"}, {"width", "compact"}, {"height", "24"}, {"outer-border", "R4"},
                   {"is-picture", "true"}, {"color", "ButtonAB"}, {"image-set", "shared::is.buttonab"},
                   {"color-slots", ".|Indicator"}, {"image-set-range", range}});
    }
    scene.ok(main->area->update());
    ASSERT_EQ(scene.errors, 0);
    TiledBackBuffer back;
    const CLayoutRect& window = main->area->totalRect;
    ASSERT_EQ(out.resize(static_cast<int32_t>(window.width), static_cast<int32_t>(window.height)), nullptr);
    back.renderPass(main, scene.colour("Background"), out);
    CObject::destroyTree(root);
}

TEST(ButtonGolden, FrameAndButtonStatesAtEachScale) {
    for (const char* scale : {"0.8", "1.0", "1.25"}) {
        SCOPED_TRACE(scale);
        CLinearBitmap out;
        renderScene(std::stod(scale), out);
        expectGolden(out, std::string("buttons-") + scale, kTolerance);
    }
}

}  // namespace
}  // namespace cbuttongoldentest
}  // namespace qel::test
