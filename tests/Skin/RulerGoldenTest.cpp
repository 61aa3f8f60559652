// Golden images of the rulers drawn from the built skin: the gain ruler (-24 to +24 dB) left of a
// panel and the logarithmic frequency ruler (20 Hz to 20 kHz) under it, at the UI scales 1.0
// and 1.25, and at 1.0 after a zoom to -12 .. +12 dB and 100 Hz .. 10 kHz
// (tests/Skin/golden/rulers-<name>.png).
#include <gtest/gtest.h>

#include <string>

#include "Sources/Graphics/CResourceScale.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/Core/ObjectTestUtil.h"  // used by the template helper
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Skin/ViewScene.h"

namespace qel::test {
namespace rulergoldentest {
namespace {

// Handed to expectGolden for every case, so changing it moves the limit for all the golden images
// of this test at once.
constexpr int kTolerance = 3;
// The window is created from these numbers as text, while the output bitmap takes its size from
// the laid-out window, so neither has to be multiplied by the scale here.
constexpr int kWidth = 360;  // unscaled pixels
constexpr int kHeight = 240;

// Holds the scale and the running skin together for one render. The scale must be in force before
// the tree starts, because the skin's resources are read for the scale that is set at that moment.
class ScaledSkin {
public:
    explicit ScaledSkin(double scale) {
        setResourceScale(scale);
        setLayoutUiScale(scale);
        m_startup.start(kFactoryTable, skinTestTable(), "ruler_golden_log.txt");
    }
    // Undoes the constructor in reverse: the tree stops while its scale still applies, then both
    // scales go back to 1.0, so the next case or suite in this process does not inherit 1.25.
    ~ScaledSkin() {
        m_startup.stop();
        setResourceScale(1.0);
        setLayoutUiScale(1.0);
    }

private:
    SharedTreeStartup m_startup;
};

// The attributes that the description's label template gives every label view.
void styleLabels(SceneBuilder& scene, CRuler* ruler, const char* alignment) {
    // The ruler makes these views itself during layout, so the list is only useful after an update
    // of the area; layOut calls this at that point.
    for (CView* label : ruler->labelViews) {
        // The first pair spells out its type because the loop deduces the list's element type from
        // it; the plain braced pairs after it could not supply one.
        for (const auto& [k, v] : {std::pair<const char*, const char*>{"placement", "overlay"}, {"alignment-h", "left"},
                                   {"alignment-v", "top"}, {"is-read-only", "true"},
                                   {"font-name", "shared::font.micro"}, {"text-color", "Text"},
                                   {"text-alignment", alignment}}) {
            scene.ok(label->setAttribute(k, v, true));
        }
        if (label->area != nullptr) {  // read by the view's init only: set, then placed again
            label->area->setUnclipLevel(1);
            queueAreaPlacementUpdate(label->area->store, label->area);
        }
    }
}

// Both rulers get the same steps, fonts and hairlines, and differ only in the side they dock to,
// their range, their label measures and their thickness. The ruled view is named by path and is
// added by render after both rulers.
CRuler* addRuler(SceneBuilder& scene, CView* parent, const char* name, const char* placement, const char* range,
                 const char* labelShift, const char* labelSize, const char* size) {
    // Compared as a std::string, since comparing the two character pointers would compare
    // addresses. With "left" and size "25" the ruler is 25 wide and full height; with "bottom" and
    // "24" it is full width and 24 high.
    const bool vertical = std::string(placement) == "left";
    auto* ruler = dynamic_cast<CRuler*>(scene.add(
        parent, name, "ui:ruler",
        {{"placement", placement}, {"width", vertical ? size : "full"}, {"height", vertical ? "full" : size},
         {"min-max", range}, {"ruled-view", "^surface"}, {"label-format", "%.0f"}, {"label-shift", labelShift},
         {"label-size", labelSize}, {"ruler-stepping", "1/3 3/6 6/12"}, {"step-major", "6"}, {"step-minor", "3"},
         {"is-hairline-inward", "true"}, {"is-show-hairlines", "true"}, {"is-show-labels", "true"},
         {"label-font-height", "14"}, {"label-tag", "ui:ruler-label"}, {"ruler-size", size}},
        "ruler", {"Text"}));
    // A non-fatal check, as ASSERT_NE cannot be used in a function that returns a value. The
    // caller asserts on the result before it uses the pointer.
    EXPECT_NE(ruler, nullptr) << name;
    return ruler;
}

// Lays the window out until the rulers have seen the ruled view's final geometry (without an
// event server nothing tells them), styles the labels they made, and renders.
void layOut(SceneBuilder& scene, CView* main, CRuler* gain, CRuler* freq) {
    // The first pass gives the views their geometry and the rulers their labels; the second
    // rebuilds the rulers against that geometry. Styling follows the update in both passes,
    // because a rebuild may leave other label views in the list than before.
    for (int pass = 0; pass < 2; ++pass) {
        gain->requestRebuild();
        freq->requestRebuild();
        scene.ok(main->area->update());
        styleLabels(scene, gain, "right");
        styleLabels(scene, freq, "center");
    }
}

// Returns void and fills a parameter because the ASSERT macros leave the function with a plain
// return.
void render(double scale, bool zoomed, CLinearBitmap& out) {
    // Declared first and so destroyed last: the shared tree outlives the scene and everything
    // built in this function.
    ScaledSkin skin(scale);
    registerSceneViews();
    SceneBuilder scene;
    CObject* root = nullptr;
    CView* main = scene.window(root, std::to_string(kWidth).c_str(), std::to_string(kHeight).c_str());
    scene.ok(main->setAttribute("color", "Background", true));
    ifacetest::addTemplate(main, "ui:ruler-label", "ui:textview");
    CObject* gainRange = nullptr;
    CObject* freqRange = nullptr;
    // The limits go in as creation attributes, so each range object already has its values when
    // the rulers that name it are added.
    CAttributeMap gainMap, freqMap;
    gainMap.getOrInsertCStr("min").setFromText("-24");
    gainMap.getOrInsertCStr("max").setFromText("24");
    freqMap.getOrInsertCStr("min").setFromText("20");
    freqMap.getOrInsertCStr("max").setFromText("20000");
    freqMap.getOrInsertCStr("is-log").setFromText("true");
    scene.ok(main->createChild(gainRange, CString("ui:min-max"), CString("range-gain"), false, nullptr, &gainMap));
    scene.ok(main->createChild(freqRange, CString("ui:min-max"), CString("range-freq"), false, nullptr, &freqMap));
    CView* panel = scene.frame(main, "panel", {{"placement", "full"}, {"width", "100%"}, {"height", "100%"},
                                               {"inner-border", "8"}});
    CView* display = scene.add(panel, "display", "ui:view", {{"placement", "full"}, {"width", "100%"},
                                                              {"height", "100%"}});
    // Room for the labels that stand beyond the rulers: they are clipped by the display only.
    scene.add(display, "room-left", "ui:view", {{"placement", "left"}, {"width", "16"}, {"height", "full"}});
    scene.add(display, "room-right", "ui:view", {{"placement", "right"}, {"width", "16"}, {"height", "full"}});
    scene.add(display, "room-top", "ui:view", {{"placement", "top"}, {"width", "full"}, {"height", "8"}});
    scene.add(display, "room-bottom", "ui:view", {{"placement", "bottom"}, {"width", "full"}, {"height", "12"}});
    // Each ^ climbs one level: from the ruler to display, then panel, then main, where range-gain
    // was created. Moving the rulers to another depth means changing the number of carets in both
    // paths.
    CRuler* gain = addRuler(scene, display, "ruler-gain", "left", "^^^range-gain", "12", "13.0", "25");
    CRuler* freq = addRuler(scene, display, "ruler-freq", "bottom", "^^^range-freq", "9", "20", "24");
    scene.add(display, "surface", "ui:view", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
    // layOut dereferences both pointers without a check, so a failed cast has to end the render
    // here.
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(freq, nullptr);
    layOut(scene, main, gain, freq);
    // The zoom changes the range objects of rulers that are already laid out, so this case covers
    // rulers following a live range and not rulers built with the narrow one. Raising min before
    // lowering max keeps the limits in order at each step: -24..24, then -12..24, then -12..12.
    if (zoomed) {
        scene.ok(gainRange->setAttribute("min", "-12", true));
        scene.ok(gainRange->setAttribute("max", "12", true));
        scene.ok(freqRange->setAttribute("min", "100", true));
        scene.ok(freqRange->setAttribute("max", "10000", true));
        // The whole procedure runs again, since the rulers need a rebuild for the new limits and
        // their labels need the styling again.
        layOut(scene, main, gain, freq);
    }
    // Attribute and layout errors are collected while the scene is built and checked once here,
    // before an image is made from it.
    ASSERT_EQ(scene.errors, 0);
    TiledBackBuffer back;
    const CLayoutRect& window = main->area->totalRect;
    // The size comes from the window after layout: 360 x 240 at scale 1.0, and 450 x 300 at 1.25.
    // A null result means that the resize succeeded.
    ASSERT_EQ(out.resize(static_cast<int32_t>(window.width), static_cast<int32_t>(window.height)), nullptr);
    back.renderPass(main, scene.colour("Background"), out);
    // The window has to go before this function returns, because the destructor of skin then stops
    // the shared tree whose fonts and colours the views use.
    CObject::destroyTree(root);
}

TEST(RulerGolden, GainAndFrequencyRulersAtEachScaleAndAfterAZoom) {
    const struct {
        double scale;
        bool zoomed;
        const char* name;
    } cases[] = {{1.0, false, "rulers-1.0"}, {1.25, false, "rulers-1.25"}, {1.0, true, "rulers-zoom-1.0"}};
    // Each case starts and stops the skin anew inside render, which is what lets 1.0 and 1.25
    // follow each other in a single test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLinearBitmap out;
        render(c.scale, c.zoomed, out);
        expectGolden(out, c.name, kTolerance);
    }
}

}  // namespace
}  // namespace rulergoldentest
}  // namespace qel::test
