// Golden images of the output level meter drawn from the built skin: two channels at three
// levels (quiet, loud, over the red zone) with their held peaks beside the dB scale, at the UI
// scales 1.0 and 1.25 (tests/Skin/golden/meters-<level>-<scale>.png).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Graphics/CResourceScale.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/Core/ObjectTestUtil.h"  // used by the template helper
#include "tests/Interface/RunTimeTemplate.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Skin/ViewScene.h"

namespace qel::test {
namespace metergoldentest {
namespace {

constexpr int kTolerance = 3;

// The description's meter: its listener child comes with its node.
class MeterWithListener : public CLevelMeter {
public:
    static CObject* create(CClassTable* table) { return createObject<MeterWithListener>(table); }
    CError* initChilds() override {
        CAttributeMap map;
        map.getOrInsertCStr("viz-name").setFromText("plugin.modMain.modMeterOut");
        map.getOrInsertCStr("init-band-count").setFromText("1");
        CLevelMeterListener* listener = nullptr;
        if (CError* err = createChild(listener, CString("ui:level-meter-listener"), CString("listener"), false,
                                      nullptr, &map)) {
            return err;
        }
        return CLevelMeter::initChilds();
    }
};

class ScaledSkin {
public:
    explicit ScaledSkin(double scale) {
        setResourceScale(scale);
        setLayoutUiScale(scale);
        m_startup.start(kFactoryTable, skinTestTable(), "meter_golden_log.txt");
        static CClassTable* table = [] {
            auto* t = new CClassTable;
            CLevelMeter::buildClassTable(t);
            return t;
        }();
        CError::destroy(registerCreator(CString("test:level-meter"), &MeterWithListener::create, table));
    }
    ~ScaledSkin() {
        m_startup.stop();
        setResourceScale(1.0);
        setLayoutUiScale(1.0);
    }

private:
    SharedTreeStartup m_startup;
};

// Levels (dBFS) of the two channels and their peaks.
struct Levels {
    double left, right, leftPeak, rightPeak;
};

void render(double scale, const Levels& levels, CLinearBitmap& out) {
    ScaledSkin skin(scale);
    registerSceneViews();
    SceneBuilder scene;
    CObject* root = nullptr;
    CView* main = scene.window(root, "90", "220");
    scene.ok(main->setAttribute("color", "Background", true));
    ifacetest::addTemplate(main, "ui:ruler-label", "ui:textview");
    CObject* range = nullptr;
    CAttributeMap rangeMap;
    rangeMap.getOrInsertCStr("min").setFromText("-60");
    rangeMap.getOrInsertCStr("max").setFromText("6");
    scene.ok(main->createChild(range, CString("ui:min-max"), CString("range"), false, nullptr, &rangeMap));
    CView* panel = scene.frame(main, "panel", {{"placement", "full"}, {"width", "100%"}, {"height", "100%"},
                                               {"inner-border", "8"}});
    auto* ruler = dynamic_cast<CRuler*>(scene.add(
        panel, "ruler-scale", "ui:ruler",
        {{"placement", "right"}, {"width", "26"}, {"height", "full"}, {"min-max", "^^range"},
         {"ruled-view", "^level-meter"}, {"label-format", "%.0f"}, {"label-shift", "2"}, {"label-size", "12.0"},
         {"ruler-stepping", "1/3 3/6 6/12"}, {"step-major", "6"}, {"step-minor", "3"},
         {"is-hairline-inward", "false"}, {"is-show-hairlines", "true"}, {"is-show-labels", "true"},
         {"label-font-height", "12"}, {"label-tag", "ui:ruler-label"}, {"ruler-size", "26"}},
        "ruler", {"Text"}));
    auto* meter = dynamic_cast<CLevelMeter*>(scene.add(
        panel, "level-meter", "test:level-meter",
        {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"outer-border", "R4"},
         {"color", "LevelMeter"}, {"is-peak-shown", "true"}, {"is-update-ruler-scale", "true"},
         {"is-vertical", "true"}, {"zone-red", "0"}, {"zone-yellow", "-12"}, {"lamp-size", "4"},
         {"min-max", "^^range"}, {"ruler-scale", "^ruler-scale"}, {"combo-mode", "sum"}, {"out-format", "%0.1f"}}));
    ASSERT_NE(ruler, nullptr);
    ASSERT_NE(meter, nullptr);
    CLevelMeterListener* listener = meter->listeners.at(0);
    const double values[2][2] = {{levels.left, levels.leftPeak}, {levels.right, levels.rightPeak}};
    for (int32_t channel = 0; channel < 2; ++channel) {
        CAudioVizDataMeter item;
        item.channel = channel;
        item.value1 = std::pow(10.0, values[channel][0] / 20);
        item.value2 = std::pow(10.0, values[channel][1] / 20);
        listener->onVizData(CString("plugin.modMain.modMeterOut"), &item);
    }
    for (int pass = 0; pass < 2; ++pass) {  // the meter writes the ruler's span; the ruler follows
        ruler->requestRebuild();
        scene.ok(main->area->update());
        for (CView* label : ruler->labelViews) {
            for (const auto& [k, v] : {std::pair<const char*, const char*>{"placement", "overlay"},
                                       {"alignment-h", "left"}, {"alignment-v", "top"}, {"is-read-only", "true"},
                                       {"font-name", "shared::font.micro"}, {"text-color", "Text"},
                                       {"text-alignment", "right"}}) {
                scene.ok(label->setAttribute(k, v, true));
            }
            if (label->area != nullptr) {
                label->area->setUnclipLevel(1);
                queueAreaPlacementUpdate(label->area->store, label->area);
            }
        }
    }
    ASSERT_EQ(scene.errors, 0);
    TiledBackBuffer back;
    const CLayoutRect& window = main->area->totalRect;
    ASSERT_EQ(out.resize(static_cast<int32_t>(window.width), static_cast<int32_t>(window.height)), nullptr);
    back.renderPass(main, scene.colour("Background"), out);
    CObject::destroyTree(root);
}

TEST(MeterGolden, OutputMeterAtThreeLevelsAndTwoScales) {
    const struct {
        Levels levels;
        const char* name;
    } cases[] = {{{-40, -45, -30, -36}, "quiet"}, {{-9, -14, -4, -8}, "loud"}, {{3, -1, 5.5, 2}, "over"}};
    for (double scale : {1.0, 1.25}) {
        for (const auto& c : cases) {
            const std::string name = std::string("meters-") + c.name + (scale == 1.0 ? "-1.0" : "-1.25");
            SCOPED_TRACE(name);
            CLinearBitmap out;
            render(scale, c.levels, out);
            expectGolden(out, name, kTolerance);
        }
    }
}

}  // namespace
}  // namespace metergoldentest
}  // namespace qel::test
