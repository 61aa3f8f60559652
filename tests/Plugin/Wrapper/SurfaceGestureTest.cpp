// Gestures on a control surface over the product's band parameters, in-process on the headless
// screen against a live plug-in instance: the surface and its band layer are built in the main
// window as the interface description builds them (bridges to the band frequency, gain, width,
// type, count and selection, the displayed frequency and gain ranges), and a scripted pointer
// drives it through the window renderer with a manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kWrapperTrees.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Plugin/Wrapper/RecordingHost.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/UI/Surface/SurfaceHarness.h"

namespace qel {
namespace surfacegesturetest {
namespace {

namespace hl = platform::headless;
using surfacetest::Keys;
using surfacetest::PointerScript;

using test::g_hostEditCalls;

using Attrs = std::vector<std::pair<const char*, const char*>>;
// The main surface's automatic band types: low shelf to 100 Hz, peaking to 7 kHz, high shelf.
constexpr const char* kAutoTypes = "0,100,2, 100,7000,1,  7000,96000,3";

class SurfaceGestureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::startModule(kWrapperTrees); }
    static void TearDownTestSuite() { test::stopModule(); }

    void SetUp() override {
        g_hostEditCalls.clear();
        hl::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        instance = CAudioWrapperVST::create(&test::recordingHost);
        ASSERT_NE(instance, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        const uint64_t host = hl::createHostWindow(platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        renderer = dynamic_cast<CWindowRenderer*>(find("ui.main-window.window-renderer"));
        ASSERT_NE(renderer, nullptr);
        client = dynamic_cast<CParamInterfaceClient*>(find("ui.interface-client"));
        ASSERT_NE(client, nullptr);
        frames(5);
    }
    void TearDown() override {
        if (editor != nullptr) editor->close();
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
    }

    CObject* find(const char* path) { return editor->uiRoot()->findObject(CString(path)); }

    // A node built as the tree loader builds one: attributes, init, deferred handlers, the
    // children, initChilds.
    template <class Fill>
    CObject* node(CObject* parent, const char* tag, const char* name, const Attrs& attrs, Fill fill) {
        CObject* made = nullptr;
        EXPECT_EQ(objtest::takeMessage(parent->addChild(made, CString(tag), CString(name), false)), "<no error>") << tag;
        if (made == nullptr) return nullptr;
        CAttributeMap map;
        for (const auto& [key, value] : attrs) map.getOrInsertCStr(key).setFromText(value);
        EXPECT_EQ(objtest::takeMessage(made->setAttributes(map, false)), "<no error>") << tag;
        EXPECT_EQ(objtest::takeMessage(made->init()), "<no error>") << tag;
        EXPECT_EQ(objtest::takeMessage(made->applyDeferredAttributes()), "<no error>") << tag;
        fill(made);
        EXPECT_EQ(objtest::takeMessage(made->initChilds()), "<no error>") << tag;
        return made;
    }

    // The surface over the main window at (100, 100), 400 x 200, with the band layer "group1".
    void buildSurface(Attrs extra = {}, Attrs layerExtra = {}) {
        CObject* mainWindow = find("ui.main-window");
        ASSERT_NE(mainWindow, nullptr);
        node(mainWindow, "ui:text-view", "units-x", {{"placement", "overlay"}, {"title", "kHz"}}, [](CObject*) {});
        node(mainWindow, "ui:text-view", "units-y", {{"placement", "overlay"}, {"title", ""}}, [](CObject*) {});
        Attrs attrs = {{"placement", "overlay"}, {"outer-border", "L100 T100"}, {"width", "400"}, {"height", "200"},
                       {"timer-tag", "core:timer"}, {"update-fps", "40"}, {"temp-point-filter-mode", "9"},
                       {"label-units-x", "^units-x"}, {"label-units-y", "^units-y"}, {"color-swatch", "ui.color-swatch"}, {"image-set", "shared::is.csurface"}, {"interface-client", "ui.interface-client"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        CObject* made = node(mainWindow, "ui:control-surface", "test-surface", attrs, [layerExtra](CObject* s) {
            auto param = [](CObject* layer, const char* role, const char* bridge) {
                CObject* p = nullptr;
                CAttributeMap map;
                map.getOrInsertCStr("bridge").setFromText(bridge);
                map.getOrInsertCStr("group-selector").setFromText("ui.groupsel");
                EXPECT_EQ(objtest::takeMessage(layer->createChild(p, CString("ui:ui-param"), CString(role), false, &map)),
                          "<no error>");
                if (p != nullptr) p->pendingAttributes = nullptr;
            };
            CObject* layer = nullptr;
            CAttributeMap map;
            for (const auto& [k, v] : Attrs{{"is-editable", "true"}, {"is-vertical", "true"}, {"is-sorted", "true"},
                                            {"min-max-x", "ui.min-max-freq"}, {"min-max-y", "ui.min-max-gain"}})
                map.getOrInsertCStr(k).setFromText(v);
            for (const auto& [k, v] : layerExtra) map.getOrInsertCStr(k).setFromText(v);
            EXPECT_EQ(objtest::takeMessage(s->addChild(layer, CString("ui:control-surface-layer"), CString("group1"), false)),
                      "<no error>");
            EXPECT_EQ(objtest::takeMessage(layer->setAttributes(map, false)), "<no error>");
            EXPECT_EQ(objtest::takeMessage(layer->init()), "<no error>");
            EXPECT_EQ(objtest::takeMessage(layer->applyDeferredAttributes()), "<no error>");
            param(layer, "ui-param-x", "ui.eq-freq-bridge");
            param(layer, "ui-param-y", "ui.eq-gain-bridge");
            param(layer, "ui-param-bw", "ui.eq-bw-bridge");
            param(layer, "ui-param-sel", "ui.eq-band-sel-bridge");
            param(layer, "ui-param-count", "ui.eq-band-count-bridge");
            param(layer, "ui-param-filter-mode", "ui.eq-mode-bridge");
            param(layer, "ui-param-prev-filter-mode", "ui.eq-prevmode-bridge");
            EXPECT_EQ(objtest::takeMessage(layer->initChilds()), "<no error>");
        });
        surface = dynamic_cast<CControlSurface*>(made);
        ASSERT_NE(surface, nullptr);
        auto* root = static_cast<CView*>(mainWindow);
        EXPECT_EQ(objtest::takeMessage(root->area->update()), "<no error>");
        for (int i = 0; i < 20; ++i) frames(1);
        pointer = PointerScript(renderer, surface);
        layer = surface->layerAt(0);
        ASSERT_NE(layer, nullptr);
    }

    // The host's idle calls with the pump between them, one per 30 fps frame.
    void frames(int n) {
        for (int i = 0; i < n; ++i) clock.advance(34);
        editor->idle();
        platform::pump();
    }
    // Band i's centre in surface pixels, from the drawn records.
    bool bandAt(int32_t band, double& x, double& y) { return surfacetest::drawnPointAt(surface, 0, band, x, y); }
    // Gives the band a filter type (bands start switched off), as its own history step.
    void switchOn(int32_t band) {
        CUIParamValues type;
        type.values[0] = 1.0;
        ASSERT_EQ(layer->filterModeParam->setValues(band, type, -1), nullptr);
        frames(5);
        ASSERT_GT(std::fabs(layer->filterModeParam->getValues(band, -1).values[0]), 0.5);
    }
    std::vector<std::string> undoTitles() {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < client->getUndoHistoryCount(); ++i) titles.push_back(test::narrowText(client->getUndoHistoryTitle(i)));
        return titles;
    }

    surfacetest::ManualClock clock;
    test::TempAppDataFolders appData;
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    CWindowRenderer* renderer = nullptr;
    CParamInterfaceClient* client = nullptr;
    CControlSurface* surface = nullptr;
    CControlSurfaceLayerInfo* layer = nullptr;
    PointerScript pointer;
};

TEST_F(SurfaceGestureTest, DraggingABandWritesFrequencyAndGainAsOneUndoStep) {
    buildSurface();
    switchOn(3);
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(bandAt(3, x, y));
    const double hz = layer->xParam->getValues(3, -1).values[0];
    const double amplitude = layer->yParam->getValues(3, -1).values[0];
    const size_t stepsBefore = undoTitles().size();
    g_hostEditCalls.clear();

    // 40 pixels right and 20 up, in steps, with the update timer ticking in between; the last
    // step comes with the release, before the timer sends it (as under a busy host).
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.press('L', x, y), nullptr);
    for (int d = 4; d <= 36; d += 4) {
        ASSERT_EQ(pointer.moveTo(x + d, y - d / 2), nullptr);
        frames(1);
    }
    ASSERT_EQ(pointer.moveTo(x + 40, y - 20), nullptr);
    ASSERT_EQ(pointer.release('L', x + 40, y - 20), nullptr);
    frames(10);

    // The plot maps frequency logarithmically over 20 Hz .. 38 kHz and gain linearly in dB over
    // the displayed gain range.
    const double plotH = surface->plotRect.height;
    auto* gainRange = dynamic_cast<CMinMax*>(find("ui.min-max-gain"));
    ASSERT_NE(gainRange, nullptr);
    const double expectedHz = hz * std::pow(38000.0 / 20.0, 40.0 / surface->plotRect.width);
    const double expectedDb = 20.0 * std::log10(amplitude) + 20.0 / plotH * (gainRange->max - gainRange->min);
    EXPECT_NEAR(layer->xParam->getValues(3, -1).values[0] / expectedHz, 1.0, 1e-3);
    EXPECT_NEAR(20.0 * std::log10(layer->yParam->getValues(3, -1).values[0]), expectedDb, 0.01);
    const std::vector<std::string> titles = undoTitles();
    ASSERT_EQ(titles.size(), stepsBefore + 1) << "one gesture, one step";
    EXPECT_EQ(titles.back().rfind("Control point position change", 0), 0u) << titles.back();

    // The host saw the gesture inside begin/end edit pairs, each opened before it was closed.
    int open = 0;
    for (const test::HostEditCall& c : g_hostEditCalls) {
        if (c.opcode == static_cast<int32_t>(vst::HostOpcode::BeginEdit)) ++open;
        if (c.opcode == static_cast<int32_t>(vst::HostOpcode::EndEdit)) --open;
        EXPECT_GE(open, 0);
    }
    EXPECT_EQ(open, 0);

    // Undo restores both values.
    client->setUndoHistoryPos(client->getUndoHistoryPos() - 1);
    frames(10);
    EXPECT_NEAR(layer->xParam->getValues(3, -1).values[0], hz, 1e-6 * hz);
    EXPECT_NEAR(layer->yParam->getValues(3, -1).values[0], amplitude, 1e-9);
}

TEST_F(SurfaceGestureTest, WheelOverABandWidensItOneStepPerNotch) {
    buildSurface();
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(bandAt(2, x, y));
    const double width = layer->bwParam->getElementData(2, -1).values[0];
    const size_t stepsBefore = undoTitles().size();
    // Over empty space nothing changes and no step remains.
    ASSERT_EQ(pointer.moveTo(surface->plotRect.x + 3.0, surface->plotRect.y + 3.0), nullptr);
    ASSERT_EQ(pointer.wheel(surface->plotRect.x + 3.0, surface->plotRect.y + 3.0, 1), nullptr);
    frames(3);
    EXPECT_EQ(undoTitles().size(), stepsBefore);
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    frames(2);
    // The stored defaults: wheel precision 0.5 moves a normalised value by 0.2 x 0.025^0.5.
    const double notch = 0.2 * std::pow(0.025, 0.5);
    for (int n = 1; n <= 2; ++n) {
        ASSERT_EQ(pointer.wheel(x, y, 1), nullptr);
        frames(3);
        EXPECT_NEAR(layer->bwParam->getElementData(2, -1).values[0], std::min(1.0, width + n * notch), 1e-6) << n;
    }
    EXPECT_EQ(layer->selParam->getValues(0, -1).values[0], 3.0) << "the band under the pointer becomes the current band";
    // Each notch closes a step of its own; the history joins consecutive wheel steps (they open
    // as mergeable), so going back over what the wheel added restores the width.
    ASSERT_GT(undoTitles().size(), stepsBefore);
    client->setUndoHistoryPos(static_cast<uint32_t>(stepsBefore - 1));
    frames(10);
    EXPECT_NEAR(layer->bwParam->getElementData(2, -1).values[0], width, 1e-6);
}

// Where double clicks add bands, one on empty space switches on the first band that is off,
// at the frequency and gain under the pointer; the group keeps its band count.
TEST_F(SurfaceGestureTest, DoubleClickOnEmptySpaceSwitchesOnTheFirstBandThatIsOffThere) {
    buildSurface({{"is-dblclick-add-point", "true"}, {"add-band-auto-types", kAutoTypes}});
    const int32_t before = layer->pointCount;
    switchOn(0);
    // Between the default bands at 2 and 8 kHz, at +6 dB of the displayed range's top half.
    auto* gainRange = dynamic_cast<CMinMax*>(find("ui.min-max-gain"));
    ASSERT_NE(gainRange, nullptr);
    const double hz = 4000.0;
    const double fx = std::log(hz / 20.0) / std::log(38000.0 / 20.0);
    const double db = gainRange->max / 2.0;
    const double fy = (db - gainRange->min) / (gainRange->max - gainRange->min);
    const double x = surface->plotRect.x + fx * (surface->plotRect.width - 1.0);
    const double y = surface->plotRect.y + (1.0 - fy) * surface->plotRect.height;
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.doubleClick(x, y), nullptr);
    frames(10);
    ASSERT_EQ(layer->pointCount, before);
    EXPECT_NEAR(layer->xParam->getValues(1, -1).values[0] / hz, 1.0, 0.02) << "band 2 took the place";
    EXPECT_NEAR(20.0 * std::log10(layer->yParam->getValues(1, -1).values[0]), db, 0.2);
    EXPECT_EQ(layer->filterModeParam->getValues(1, -1).values[0], 1.0);
}

TEST_F(SurfaceGestureTest, DoubleClickOnABandSwitchesItOffAndOnAgain) {
    buildSurface();
    switchOn(4);
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(bandAt(4, x, y));
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.doubleClick(x, y), nullptr);
    frames(5);
    EXPECT_EQ(layer->filterModeParam->getValues(4, -1).values[0], 0.0);
    ASSERT_EQ(pointer.doubleClick(x, y), nullptr);
    frames(5);
    EXPECT_EQ(layer->filterModeParam->getValues(4, -1).values[0], 1.0) << "the previous type comes back";
}

TEST_F(SurfaceGestureTest, SweepAddsATemporaryBandAndItsReleaseRemovesIt) {
    buildSurface();
    const int32_t before = layer->pointCount;
    CObject* unitsX = find("ui.main-window.units-x");
    CObject* unitsY = find("ui.main-window.units-y");
    // At about 18 kHz, away from every band (the highest lies at 8 kHz): the press selects
    // nothing, so Ctrl starts a sweep.
    const double x = surface->plotRect.x + 0.9 * surface->plotRect.width;
    const double y = surface->plotRect.y + surface->plotRect.height / 2.0;
    ASSERT_EQ(pointer.moveTo(x, y + 7), nullptr);
    ASSERT_EQ(pointer.press('L', x, y + 7, {.ctrl = true}), nullptr);
    frames(3);
    ASSERT_EQ(layer->pointCount, before + 1) << "mirrors " << surface->tempPoint.mirrors.size() << " groups "
                                             << surface->tempPoint.audioGroupList.size() << " sel " << surface->selection.size()
                                             << " area " << surface->isAreaDragActive << " added " << surface->addedPoint.point;
    const CControlSurfacePointRef temporary = surface->tempPoint.pointRef;
    ASSERT_TRUE(temporary.isValid());
    EXPECT_EQ(layer->filterModeParam->getValues(temporary.point, -1).values[0], 9.0) << "the sweep's band-pass";
    EXPECT_EQ((test::narrowText(unitsX->getAttrString("title"))), "Hz");
    EXPECT_EQ((test::narrowText(unitsY->getAttrString("title"))), "dB");
    for (int d = 5; d <= 30; d += 5) {
        ASSERT_EQ(pointer.moveTo(x - d, y + 7, {.ctrl = true}), nullptr);
        frames(1);
    }
    ASSERT_EQ(pointer.release('L', x - 30, y + 7, {.ctrl = true}), nullptr);
    frames(10);
    EXPECT_EQ(layer->pointCount, before);
    EXPECT_TRUE(surface->tempPoint.mirrors.empty());
    EXPECT_EQ((test::narrowText(unitsX->getAttrString("title"))), "kHz");
    EXPECT_EQ((test::narrowText(unitsY->getAttrString("title"))), "") << "titles come back as they were";
}

TEST_F(SurfaceGestureTest, AltDragWidensTheSelectedBandsByTheHorizontalMovement) {
    buildSurface();
    switchOn(2);
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(bandAt(2, x, y));
    const double width = layer->bwParam->getElementData(2, -1).values[0];
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.press('L', x, y), nullptr);
    // A selected entry without a point record ahead of the band: the band's start value is
    // still its own.
    surface->selection.insert(surface->selection.begin(), CControlSurfacePointRef{0, 99});
    for (int d = 4; d <= 20; d += 4) {
        ASSERT_EQ(pointer.moveTo(x + d, y + d, {.alt = true}), nullptr);
        frames(1);
    }
    // The bandwidth drag begins at the first move of the gesture (4 pixels on): 16 pixels count.
    const double expected = std::min(1.0, width + 16.0 / surface->plotRect.width);
    EXPECT_TRUE(surface->isBandwidthDragActive);
    EXPECT_NEAR(layer->pointInfos[2].bandwidth, expected, 1e-9) << "vertical movement does nothing";
    ASSERT_EQ(pointer.release('L', x + 20, y + 20, {.alt = true}), nullptr);
    frames(10);
    EXPECT_NEAR(layer->bwParam->getElementData(2, -1).values[0], expected, 1e-6);
}

TEST_F(SurfaceGestureTest, PopupResultRetypesTheBandTheRightClickSelected) {
    CObject* mainWindow = find("ui.main-window");
    CValueList* types = nullptr;
    ASSERT_EQ(objtest::takeMessage(mainWindow->createChild(types, CString("ui:value-list-manual"), CString("types"), false)),
              "<no error>");
    CStringArray names;
    for (const char* n : {"Off", "Bell", "Low shelf", "High shelf", "Low cut", "High cut"}) names.add(CString(n));
    ASSERT_EQ(types->setEntries(names), nullptr);
    buildSurface({}, {{"filter-mode-value-list", "ui.main-window.types"}});
    switchOn(5);
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(bandAt(5, x, y));
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.press('R', x, y), nullptr);
    ASSERT_EQ(pointer.release('R', x, y), nullptr);
    frames(5);
    ASSERT_EQ(surface->selection.size(), 1u);
    EXPECT_EQ(surface->selection.front().point, 5);
    const size_t stepsBefore = undoTitles().size();
    CAttributeMap result;
    result.getOrInsertCStr("index").setInt(3);
    ASSERT_EQ(objtest::takeMessage(surface->runEventParams(CString("popup-result"), &result)), "<no error>");
    frames(5);
    EXPECT_EQ(layer->filterModeParam->getValues(5, -1).values[0], 3.0);
    EXPECT_EQ(undoTitles().size(), stepsBefore + 1);

    // A result that arrives when nothing is selected any more adds no band.
    surface->clearSelection(true);
    const int32_t count = layer->pointCount;
    ASSERT_EQ(objtest::takeMessage(surface->runEventParams(CString("popup-result"), &result)), "<no error>");
    frames(5);
    EXPECT_EQ(layer->pointCount, count);
}

TEST_F(SurfaceGestureTest, ExtraButtonsStepTheHoveredBandsTypeAndWrapAround) {
    CObject* mainWindow = find("ui.main-window");
    CValueList* types = nullptr;
    ASSERT_EQ(objtest::takeMessage(mainWindow->createChild(types, CString("ui:value-list-manual"), CString("types"), false)),
              "<no error>");
    CStringArray names;
    for (const char* n : {"Off", "Bell", "Low shelf", "High shelf"}) names.add(CString(n));
    ASSERT_EQ(types->setEntries(names), nullptr);
    buildSurface({}, {{"filter-mode-value-list", "ui.main-window.types"}});
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(bandAt(1, x, y));
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    frames(2);
    ASSERT_TRUE(surface->hoverPoint.isValid());
    struct Step {
        int32_t button;
        double type;
    };
    // From type 0: the second button wraps down to the highest type, the first wraps up to 0.
    for (const Step& step : {Step{2, 3.0}, Step{1, 0.0}, Step{1, 1.0}, Step{3, 1.0}}) {
        CAttributeMap p;
        p.getOrInsertCStr("xbutton").setInt(step.button);
        ASSERT_EQ(surface->onMouseXButtonRelease(&p), nullptr);
        frames(3);
        EXPECT_EQ(layer->filterModeParam->getValues(1, -1).values[0], step.type) << "button " << step.button;
    }
}

TEST_F(SurfaceGestureTest, RightClickOnEmptySpaceSelectsEveryBandOfTheLayer) {
    buildSurface();
    const double x = surface->plotRect.x + 3.0;
    const double y = surface->plotRect.y + 3.0;
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.press('R', x, y), nullptr);
    ASSERT_EQ(pointer.release('R', x, y), nullptr);
    frames(3);
    EXPECT_EQ(static_cast<int32_t>(surface->selection.size()), layer->pointCount);
}

TEST_F(SurfaceGestureTest, CtrlDoubleClickResetsTheGainOfEverySelectedBand) {
    buildSurface();
    for (int32_t band : {1, 2}) {
        CUIParamValues v;
        v.values[0] = 2.0;
        ASSERT_EQ(layer->yParam->setValues(band, v, -1), nullptr);
    }
    frames(5);
    surface->selection = {{0, 1}, {0, 2}};
    const size_t stepsBefore = undoTitles().size();
    const double x = surface->plotRect.x + 3.0;
    const double y = surface->plotRect.y + 3.0;
    ASSERT_EQ(pointer.moveTo(x, y), nullptr);
    ASSERT_EQ(pointer.press('L', x, y, {.ctrl = true}, true), nullptr);
    ASSERT_EQ(pointer.release('L', x, y, {.ctrl = true}), nullptr);
    frames(5);
    for (int32_t band : {1, 2}) EXPECT_NEAR(layer->yParam->getValues(band, -1).values[0], 1.0, 1e-9) << band;
    EXPECT_EQ(undoTitles().size(), stepsBefore + 2) << "each band its own step";
    EXPECT_FALSE(surface->didCtrlDoubleClickReset) << "the release took the flag";
    EXPECT_EQ(surface->unholdTimerLink.tryGet(), nullptr) << "that release does nothing else";
}

TEST_F(SurfaceGestureTest, RightButtonStrokesRedrawBandsAndShortOnesCountAsClicks) {
    // The product's table of automatic band types: a band the stroke reaches is switched on once.
    buildSurface({{"is-freehand-mode-allowed", "true"}, {"freehand-right-button-delta", "3"}, {"add-band-auto-types", kAutoTypes}});
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    ASSERT_TRUE(bandAt(1, x1, y1));
    ASSERT_TRUE(bandAt(2, x2, y2));
    const double top = surface->plotRect.y + surface->plotRect.height / 4.0;  // y fraction 0.75
    // A short stroke on empty space: a click, every band gets selected.
    ASSERT_EQ(pointer.moveTo(x1 - 10, top), nullptr);
    ASSERT_EQ(pointer.press('R', x1 - 10, top), nullptr);
    ASSERT_EQ(pointer.moveTo(x1 - 9, top), nullptr);
    ASSERT_EQ(pointer.release('R', x1 - 9, top), nullptr);
    frames(3);
    EXPECT_EQ(static_cast<int32_t>(surface->selection.size()), layer->pointCount);
    surface->clearSelection(true);
    // A stroke along the top quarter across bands 1 and 2 brings both there, as one step.
    const size_t stepsBefore = undoTitles().size();
    ASSERT_EQ(pointer.press('R', x1 - 10, top), nullptr);
    for (double x = x1 - 10; x <= x2 + 2; x += 4) {
        ASSERT_EQ(pointer.moveTo(x, top), nullptr);
        frames(1);
    }
    ASSERT_EQ(pointer.release('R', x2 + 2, top), nullptr);
    frames(10);
    EXPECT_TRUE(surface->selection.empty()) << "a real stroke selects nothing";
    for (int32_t band : {1, 2}) EXPECT_NEAR(layer->pointInfos[static_cast<size_t>(band)].y, 0.75, 0.01) << band;
    const std::vector<std::string> titles = undoTitles();
    ASSERT_GT(titles.size(), stepsBefore);
    // Only the gains changed: the step names that parameter rather than the gesture.
    EXPECT_EQ(titles.back().rfind("Filter gain change", 0), 0u) << titles.back();
}

}  // namespace
}  // namespace surfacegesturetest
}  // namespace qel
