// The equaliser display of the editor in-process on the headless screen, through the module: the
// pointer goes to the editor's window as the platform's messages and the host callback records
// every edit call. A group has its seven host-visible bands and no others: a double click on
// empty space adds none, dragging a band that is off switches it on as automation of that band,
// and a state saved and loaded into a fresh instance holds every band where the editor drew it.
// A gesture automates only what it changes; a drag released over another of the editor's windows
// ends there; Shift held before the press drags the selected band in fine steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Controls/CScrollerBar.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/RecordingHost.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/UI/Surface/SurfaceHarness.h"

namespace corvantissurfacetest {
namespace {

using qel::CControlSurface;
using qel::CControlSurfaceLayerInfo;
using qel::CString;
using qel::CWindowRenderer;
namespace platform = qel::platform;

constexpr const char* kSurfacePath = "ui.main-window.eq-display.main-container.cs-container.control-surface";
constexpr int32_t kBands = 7;
// Host parameters of band b (0-based) of the first group: type, frequency, width, gain.
constexpr int32_t typeParam(int32_t b) { return 7 + 4 * b; }
constexpr int32_t freqParam(int32_t b) { return 8 + 4 * b; }
constexpr int32_t widthParam(int32_t b) { return 9 + 4 * b; }
constexpr int32_t gainParam(int32_t b) { return 10 + 4 * b; }

using HostCall = qel::test::HostEditCall;
using qel::test::g_hostEditCalls;

constexpr int32_t op(vst::HostOpcode o) { return static_cast<int32_t>(o); }

// Every host parameter's value, as the host reads it.
std::vector<float> hostValues(CAudioWrapperVST* instance) {
    std::vector<float> values;
    for (int32_t i = 0; i < instance->getAeffect()->numParams; ++i) values.push_back(instance->getParameter(i));
    return values;
}

// The parameter indexes the calls automate, in order, without repeats.
std::vector<int32_t> automated(const std::vector<HostCall>& calls) {
    std::vector<int32_t> indexes;
    for (const HostCall& c : calls) {
        if (c.opcode != op(vst::HostOpcode::Automate)) continue;
        if (indexes.empty() || indexes.back() != c.index) indexes.push_back(c.index);
    }
    return indexes;
}

// Every BeginEdit is closed by an EndEdit of the same parameter, and every automation lies
// between them.
void expectBalancedGestures(const std::vector<HostCall>& calls) {
    std::vector<int32_t> open;
    for (const HostCall& c : calls) {
        if (c.opcode == op(vst::HostOpcode::BeginEdit)) open.push_back(c.index);
        if (c.opcode == op(vst::HostOpcode::Automate)) {
            EXPECT_NE(std::find(open.begin(), open.end(), c.index), open.end()) << "automate " << c.index << " outside a gesture";
        }
        if (c.opcode == op(vst::HostOpcode::EndEdit)) {
            const auto at = std::find(open.begin(), open.end(), c.index);
            ASSERT_NE(at, open.end()) << "end " << c.index;
            open.erase(at);
        }
    }
    EXPECT_TRUE(open.empty());
}

class CorvantisSurfaceTest : public qel::test::ModuleEditorTest {
protected:
    CorvantisSurfaceTest() { host = &qel::test::recordingHost; }
    void prepareInstance() override {
        g_hostEditCalls.clear();
        ModuleEditorTest::prepareInstance();
    }
    void onEditorOpen() override {
        surface = at<CControlSurface>(kSurfacePath);
        ASSERT_NE(surface, nullptr);
        layer = surface->layerAt(0);
        ASSERT_NE(layer, nullptr);
        main = at<CWindowRenderer>("ui.main-window.window-renderer");
        ASSERT_NE(main, nullptr);
        client = at<qel::CParamInterfaceClient>("ui.interface-client");
        ASSERT_NE(client, nullptr);
    }

    // Band b's drawn centre in window pixels.
    void bandAt(int32_t band, int32_t& x, int32_t& y) {
        double px = 0.0, py = 0.0;
        ASSERT_TRUE(qel::surfacetest::drawnPointAt(surface, 0, band, px, py)) << band;
        x = static_cast<int32_t>(std::lround(surface->area->totalRect.x + px));
        y = static_cast<int32_t>(std::lround(surface->area->totalRect.y + py));
    }
    // The window point of a frequency and gain on the display.
    void pointOf(double hz, double db, int32_t& x, int32_t& y) {
        const qel::CMinMax* fx = layer->minMaxX.tryGet();
        const qel::CMinMax* fy = layer->minMaxY.tryGet();
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(fy, nullptr);
        const auto& plot = surface->plotRect;
        const double tx = std::log(hz / fx->min) / std::log(fx->max / fx->min);
        const double ty = (db - fy->min) / (fy->max - fy->min);
        x = static_cast<int32_t>(std::lround(surface->area->totalRect.x + plot.x + tx * (plot.width - 1.0)));
        y = static_cast<int32_t>(std::lround(surface->area->totalRect.y + plot.y + (1.0 - ty) * plot.height));
    }
    // A pointer message to the main window at window point (x, y), the screen's pointer there.
    void send(uint32_t msg, uint64_t flags, int32_t x, int32_t y) {
        platform::headless::setPointerPosition(static_cast<int32_t>(main->actualX) + x, static_cast<int32_t>(main->actualY) + y);
        platform::headless::inject(window, msg, flags, platform::packPoint(x, y));
        platform::pump();
    }
    // A left-button drag by (dx, dy) in steps of 4 pixels with the modifiers held throughout.
    void drag(int32_t x, int32_t y, int32_t dx, int32_t dy, uint64_t mods = 0, bool release = true) {
        send(platform::kMsgMouseMove, mods, x, y);
        send(platform::kMsgLButtonDown, mods | platform::kFlagButtonL, x, y);
        const int32_t steps = std::max(std::abs(dx), std::abs(dy)) / 4;
        for (int32_t i = 1; i <= steps; ++i) {
            send(platform::kMsgMouseMove, mods | platform::kFlagButtonL, x + dx * i / steps, y + dy * i / steps);
            frames(1);
        }
        if (!release) return;
        send(platform::kMsgLButtonUp, mods, x + dx, y + dy);
        frames(10);
    }
    void clickAt(int32_t x, int32_t y, uint64_t mods = 0) { drag(x, y, 0, 0, mods); }
    void doubleClickAt(int32_t x, int32_t y) {
        send(platform::kMsgMouseMove, 0, x, y);
        send(platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        send(platform::kMsgLButtonUp, 0, x, y);
        send(platform::kMsgLButtonDoubleClick, platform::kFlagButtonL, x, y);
        send(platform::kMsgLButtonUp, 0, x, y);
        frames(10);
    }
    // One wheel notch up at window point (x, y): the message carries the screen point.
    void wheelAt(int32_t x, int32_t y) {
        send(platform::kMsgMouseMove, 0, x, y);
        const int32_t sx = static_cast<int32_t>(main->actualX) + x, sy = static_cast<int32_t>(main->actualY) + y;
        platform::headless::inject(window, platform::kMsgMouseWheel, uint64_t{120} << 16, platform::packPoint(sx, sy));
        platform::pump();
        frames(10);
    }
    // A key typed into the main window: down and up with its characters.
    void key(uint32_t vk, const std::u16string& characters) {
        platform::headless::setNextKeyCharacters(characters);
        platform::headless::inject(window, platform::kMsgKeyDown, vk, 1);
        platform::headless::setNextKeyCharacters(characters);
        platform::headless::inject(window, platform::kMsgKeyUp, vk, 1 | platform::kKeyFlagWasDown | platform::kKeyFlagReleased);
        platform::pump();
    }
    int32_t bandCount() { return static_cast<int32_t>(std::lround(layer->countParam->getValues(0, -1).values[0])); }
    std::string lastUndoTitle() {
        const int32_t n = client->getUndoHistoryCount();
        return n > 0 ? qel::test::narrowText(client->getUndoHistoryTitle(n - 1)) : std::string();
    }
    double gainDb(int32_t band) { return 20.0 * std::log10(layer->yParam->getValues(band, -1).values[0]); }
    // The drawn points as (band, x, y) in surface pixels.
    std::vector<std::vector<double>> drawnPoints() {
        std::vector<std::vector<double>> out;
        for (const auto& p : surface->points) out.push_back({static_cast<double>(p->point), p->x, p->y});
        return out;
    }

    // The read-out of a knob ("freq", "gain", "width") of band b's strip, as shown.
    std::string stripText(int32_t band, const char* knob) {
        auto* r = at<qel::CView>("ui.main-window.band-strip.bands.object" + std::to_string(band) + ".knobs." + knob + ".readout");
        return r != nullptr ? qel::test::narrowText(r->getAttrString("title")) : std::string("(none)");
    }
    // What the host and the editor hold of a band: its type, frequency, width and gain parameters
    // as the host reads them, the same as the display holds them, the band strip's read-outs and
    // the point drawn for it.
    struct BandState {
        std::vector<float> host;
        std::vector<double> display;
        std::vector<std::string> strip;
        std::vector<std::vector<double>> drawn;
    };
    BandState bandState(int32_t band) {
        BandState state;
        for (int32_t i : {typeParam(band), freqParam(band), widthParam(band), gainParam(band)}) {
            state.host.push_back(instance->getParameter(i));
        }
        for (qel::CUIParam* p : {layer->filterModeParam, layer->xParam, layer->bwParam, layer->yParam}) {
            state.display.push_back(p->getValues(band, -1).values[0]);
        }
        for (const char* knob : {"freq", "gain", "width"}) state.strip.push_back(stripText(band, knob));
        for (const std::vector<double>& p : drawnPoints()) {
            if (p[0] == band) state.drawn.push_back(p);
        }
        return state;
    }
    // The state a host saves, given to a fresh instance: each of the bands comes back as the host
    // and the editor held it here. The fresh instance stays for the rest of the test.
    void expectTheBandsComeBackInAFreshInstance(const std::vector<int32_t>& bands) {
        std::vector<BandState> before;
        for (int32_t b : bands) before.push_back(bandState(b));
        ASSERT_NO_FATAL_FAILURE(reopenWithSavedState());
        for (size_t i = 0; i < bands.size(); ++i) {
            const BandState after = bandState(bands[i]);
            EXPECT_EQ(after.host, before[i].host) << "band " << bands[i] + 1;
            EXPECT_EQ(after.display, before[i].display) << "band " << bands[i] + 1;
            EXPECT_EQ(after.strip, before[i].strip) << "band " << bands[i] + 1;
            EXPECT_EQ(after.drawn, before[i].drawn) << "band " << bands[i] + 1;
        }
    }

    CControlSurface* surface = nullptr;
    CControlSurfaceLayerInfo* layer = nullptr;
    CWindowRenderer* main = nullptr;
    qel::CParamInterfaceClient* client = nullptr;
};

// A double click on empty space adds no band: the group keeps its seven, the host sees no
// change of any parameter, and a program loaded afterwards leaves seven points.
TEST_F(CorvantisSurfaceTest, ADoubleClickOnEmptySpaceAddsNoBand) {
    const std::vector<float> before = hostValues(instance);
    g_hostEditCalls.clear();
    int32_t x = 0, y = 0;
    pointOf(4000.0, 6.0, x, y);  // between the default bands at 2 and 8 kHz
    doubleClickAt(x, y);
    EXPECT_EQ(bandCount(), kBands);
    EXPECT_EQ(surface->points.size(), static_cast<size_t>(kBands));
    EXPECT_TRUE(automated(g_hostEditCalls).empty());
    EXPECT_EQ(hostValues(instance), before);

    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetProgram), 0, 1, nullptr, 0.0f);
    frames(10);
    EXPECT_EQ(bandCount(), kBands);
    EXPECT_EQ(surface->points.size(), static_cast<size_t>(kBands)) << "no point is left behind by the program";
}

// Dragging band 5, which is off, switches it on: the host sees its type and gain automated inside
// edit gestures, and a fresh instance loading the saved state has every host value bit for bit
// and its editor draws the same points.
TEST_F(CorvantisSurfaceTest, DraggingAnOffBandSwitchesItOnAndAFreshInstanceRestoresIt) {
    constexpr int32_t band = 4;
    ASSERT_EQ(std::lround(layer->filterModeParam->getValues(band, -1).values[0]), 0) << "bands start off";
    int32_t x = 0, y = 0;
    bandAt(band, x, y);
    g_hostEditCalls.clear();
    drag(x, y, 0, -40);
    EXPECT_NE(std::lround(layer->filterModeParam->getValues(band, -1).values[0]), 0);
    EXPECT_GT(gainDb(band), 1.0);
    expectBalancedGestures(g_hostEditCalls);
    const std::vector<int32_t> indexes = automated(g_hostEditCalls);
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), typeParam(band)), indexes.end());
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), gainParam(band)), indexes.end());
    for (int32_t i : indexes) {
        EXPECT_TRUE(i == typeParam(band) || i == gainParam(band)) << "automated " << i;
    }
    EXPECT_EQ(bandCount(), kBands);

    const std::vector<float> saved = hostValues(instance);
    const std::vector<std::vector<double>> drawn = drawnPoints();
    ASSERT_NO_FATAL_FAILURE(reopenWithSavedState());
    EXPECT_EQ(hostValues(instance), saved);
    EXPECT_EQ(bandCount(), kBands);
    EXPECT_EQ(drawnPoints(), drawn);
}

// Timers that their owners make with an "interval" tick at that interval: the band changes that
// the display holds back during a drag come through 0.2 s after the release (its "unhold-timer"
// still waits 0.1 s after it, and is gone after 0.34 s), and every level meter listener of the
// main window checks for silence every 250 ms.
TEST_F(CorvantisSurfaceTest, TimersMadeWithAnIntervalTickAtThatInterval) {
    int32_t x = 0, y = 0;
    bandAt(1, x, y);
    drag(x, y, 0, -20, 0, false);
    send(qel::platform::kMsgLButtonUp, 0, x, y - 20);
    frames(3);
    EXPECT_NE(surface->findObject(CString(".unhold-timer")), nullptr) << "handed on 0.1 s after the release";
    frames(7);
    EXPECT_EQ(surface->findObject(CString(".unhold-timer")), nullptr) << "still held 0.34 s after the release";

    int listeners = 0;
    std::function<void(qel::CObject*)> walk = [&](qel::CObject* object) {
        if (auto* listener = dynamic_cast<qel::CLevelMeterListener*>(object)) {
            ++listeners;
            ASSERT_NE(listener->updateTimer, nullptr) << qel::test::narrowText(listener->fullName);
            EXPECT_EQ(listener->updateTimer->periodMs(), 250u) << qel::test::narrowText(listener->fullName);
        }
        for (int32_t i = 0; i < object->children.count(); ++i) walk(object->children[i]);
    };
    walk(at<qel::CObject>("ui.main-window"));
    EXPECT_GE(listeners, 3);  // the gain reduction, the output and the output/input difference
}

// One wheel notch over band 6 changes its width only: the host sees that one parameter automated,
// the frequency keeps its value bit for bit, and the history step names the width.
TEST_F(CorvantisSurfaceTest, AWheelNotchOverABandAutomatesOnlyItsWidth) {
    constexpr int32_t band = 5;
    const double hz = layer->xParam->getValues(band, -1).values[0];
    ASSERT_EQ(hz, 2000.0);
    const double width = layer->bwParam->getElementData(band, -1).values[0];
    const std::vector<float> before = hostValues(instance);
    int32_t x = 0, y = 0;
    bandAt(band, x, y);
    send(platform::kMsgMouseMove, 0, x, y);
    frames(3);
    g_hostEditCalls.clear();
    wheelAt(x, y);
    EXPECT_GT(layer->bwParam->getElementData(band, -1).values[0], width + 0.01);
    EXPECT_EQ(layer->xParam->getValues(band, -1).values[0], hz);
    EXPECT_EQ(automated(g_hostEditCalls), std::vector<int32_t>{widthParam(band)});
    expectBalancedGestures(g_hostEditCalls);
    const std::vector<float> after = hostValues(instance);
    for (size_t i = 0; i < after.size(); ++i) {
        if (static_cast<int32_t>(i) != widthParam(band)) {
            EXPECT_EQ(after[i], before[i]) << "host parameter " << i;
        }
    }
    const std::string title = lastUndoTitle();
    EXPECT_NE(title.find("bandwidth"), std::string::npos) << title;
    EXPECT_EQ(title.find("frequency"), std::string::npos) << title;
}

// A drag whose button goes up over another of the editor's windows ends with that release: no
// rectangle or highlight stays behind, and a band drag is one history step.
TEST_F(CorvantisSurfaceTest, ADragReleasedOverAnotherWindowEndsThere) {
    click(at<qel::CView>("ui.main-window.top-bar.settings-corner.settings-button"));
    auto* button = at<qel::CView>("ui.main-window.top-bar.settings-corner.settings-button");
    ASSERT_NE(button, nullptr);
    auto* settings = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(button->popupWindowName));
    ASSERT_NE(settings, nullptr);
    // It opens under its button, over the plot's right part: moved to the left, it leaves the
    // presses below beside it.
    ASSERT_EQ(settings->setAttrReal(CString("x"), main->actualX + 8, true), nullptr);
    frames(2);
    ASSERT_EQ(settings->updateWindowOrigin(), nullptr);
    // A point inside the settings window, in the main window's coordinates (as the pointer grab
    // reports the release).
    const int32_t overX = static_cast<int32_t>(settings->actualX - main->actualX) + 20;
    const int32_t overY = static_cast<int32_t>(settings->actualY - main->actualY) + 20;
    auto* settingsRoot = dynamic_cast<qel::CView*>(settings->parent);
    ASSERT_NE(settingsRoot, nullptr);
    const int32_t settingsRight = static_cast<int32_t>(settings->actualX - main->actualX + settingsRoot->area->totalRect.width);

    struct Case {
        const char* what;
        bool onBand;
    } cases[] = {{"selection rectangle", false}, {"band drag", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t x = 0, y = 0;
        if (c.onBand) {
            bandAt(6, x, y);
        } else {
            pointOf(14000.0, -6.0, x, y);
        }
        ASSERT_GT(x - 30, settingsRight) << "the press lands beside the settings window";
        const int32_t steps = client->getUndoHistoryCount();
        drag(x, y, -30, 20, 0, false);
        ASSERT_TRUE(surface->isPointDragArmed);
        send(platform::kMsgMouseMove, platform::kFlagButtonL, overX, overY);
        send(platform::kMsgLButtonUp, 0, overX, overY);
        frames(10);
        EXPECT_FALSE(surface->isAreaDragActive);
        EXPECT_FALSE(surface->isPointDragArmed);
        EXPECT_FALSE(surface->dragInfo.isActive);
        EXPECT_TRUE(surface->hoverPoints.empty());
        if (c.onBand) {
            // The band was off: switching it on is a step of its own before the move's.
            EXPECT_EQ(client->getUndoHistoryCount(), steps + 2);
            EXPECT_EQ(lastUndoTitle().rfind("Control point position change", 0), 0u) << lastUndoTitle();
        }
    }
}

// The surface keeps the pointer from its press to its release, wherever the pointer goes: a
// band dragged quickly past the plot's top ends at the top of the display's gain range at every
// speed (and stays there in the state a host saves), and an Alt + right pan whose button goes up
// outside the display ends there, so that later plain moves over the plot pan nothing.
TEST_F(CorvantisSurfaceTest, DragsGoOnPastThePlotsEdgeUntilTheRelease) {
    // Pixels per move, from a slow drag whose last move inside lies near the top to one whose
    // first move already lies above the plot.
    const int32_t speeds[] = {50, 80, 130, 260};
    const double top = layer->minMaxY.tryGet()->max;  // dB at the plot's top
    int32_t band = 1;
    for (const int32_t step : speeds) {
        SCOPED_TRACE(step);
        int32_t x = 0, y = 0;
        bandAt(band, x, y);
        const int32_t topY = static_cast<int32_t>(surface->area->totalRect.y + surface->plotRect.y);
        const int32_t endY = topY - 40;  // over the group row
        send(platform::kMsgMouseMove, 0, x, y);
        send(platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        for (int32_t at = y - step;; at -= step) {
            send(platform::kMsgMouseMove, platform::kFlagButtonL, x, std::max(at, endY));
            frames(1);
            if (at <= endY) break;
        }
        send(platform::kMsgLButtonUp, 0, x, endY);
        frames(10);
        EXPECT_FALSE(surface->isPointDragArmed);
        EXPECT_NEAR(gainDb(band), top, 0.01);
        ++band;
    }
    // The dragged gains go with the state a host saves.
    expectTheBandsComeBackInAFreshInstance({1, 2, 3, 4});

    // Zoomed to half the frequency range in its middle, then panned with Alt + right drag out to
    // the right column, where the button goes up.
    auto* container = at<qel::CView>("ui.main-window.eq-display.main-container");
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->setAttrReal(CString("ratio-x"), 0.5, true), nullptr);
    ASSERT_EQ(container->setAttrReal(CString("offset-x"), 0.25, true), nullptr);
    frames(3);
    int32_t x = 0, y = 0;
    pointOf(1000.0, -6.0, x, y);
    auto* column = at<qel::CView>("ui.main-window.right-column");
    ASSERT_NE(column, nullptr);
    const int32_t outX = static_cast<int32_t>(column->area->totalRect.x + 40);
    platform::headless::setKeyDown(platform::kVkMenu, true);
    send(platform::kMsgMouseMove, 0, x, y);
    send(platform::kMsgRButtonDown, platform::kFlagButtonR, x, y);
    for (int32_t i = 1; i <= 8; ++i) {
        send(platform::kMsgMouseMove, platform::kFlagButtonR, x + (outX - x) * i / 8, y);
        frames(1);
    }
    send(platform::kMsgRButtonUp, 0, outX, y);
    platform::headless::setKeyDown(platform::kVkMenu, false);
    frames(5);
    EXPECT_FALSE(surface->isPanActive) << "the release outside the display ends the pan";
    const double offset = container->getAttrDouble(CString("offset-x"));
    EXPECT_GT(offset, 0.25) << "the pan followed the pointer to the right";
    for (int32_t i = 1; i <= 8; ++i) {
        send(platform::kMsgMouseMove, 0, x - 10 * i, y);
        frames(1);
    }
    EXPECT_EQ(container->getAttrDouble(CString("offset-x")), offset) << "plain moves pan nothing";
}

// The band gains as a whole, from the right column: "Invert" mirrors every band's gain about
// 0 dB and a drag up on "Scale" stretches them away from it, a drag down flattens them; each
// gesture is one history step and reaches the host as automation of the gains inside edit
// gestures, a selection limits a scale drag to the selected bands, and the gains go with the
// state a host saves.
TEST_F(CorvantisSurfaceTest, ScaleAndInvertChangeTheBandGainsAsOneStep) {
    auto* invert = at<qel::CView>("ui.main-window.right-column.curve.invert");
    auto* scale = at<qel::CView>("ui.main-window.right-column.curve.scale");
    ASSERT_NE(invert, nullptr);
    ASSERT_NE(scale, nullptr);
    // Three bands away from 0 dB, by the host.
    const std::vector<std::pair<int32_t, float>> set = {{0, 0.75f}, {2, 0.3f}, {5, 0.6f}};
    for (const auto& [band, value] : set) instance->setParameter(gainParam(band), value);
    frames(10);
    auto gains = [&] {
        std::vector<double> db;
        for (int32_t b = 0; b < kBands; ++b) db.push_back(gainDb(b));
        return db;
    };
    const std::vector<double> before = gains();
    ASSERT_GT(before[0], 1.0);
    ASSERT_LT(before[2], -1.0);
    ASSERT_NEAR(before[1], 0.0, 1e-9);

    // Gain parameters of the bands whose gain the step changed, as the host saw them automated.
    auto automatedGains = [&](const std::vector<double>& from, const std::vector<double>& to) {
        std::vector<int32_t> expected;
        for (int32_t b = 0; b < kBands; ++b) {
            if (std::fabs(to[b] - from[b]) > 1e-6) expected.push_back(gainParam(b));
        }
        std::vector<int32_t> seen = automated(g_hostEditCalls);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(seen, expected);
        expectBalancedGestures(g_hostEditCalls);
    };

    int32_t steps = client->getUndoHistoryCount();
    g_hostEditCalls.clear();
    click(invert);
    const std::vector<double> inverted = gains();
    for (int32_t b = 0; b < kBands; ++b) EXPECT_NEAR(inverted[b], -before[b], 1e-6) << "band " << b + 1;
    EXPECT_EQ(client->getUndoHistoryCount(), steps + 1);
    automatedGains(before, inverted);
    EXPECT_EQ(instance->getParameter(gainParam(0)), 1.0f - 0.75f) << "the host holds the mirrored value";

    // A drag up on Scale, 40 pixels: every gain grows by the same factor, 0 dB stays.
    const auto& r = scale->area->totalRect;
    const int32_t x = static_cast<int32_t>(r.x + r.width / 2), y = static_cast<int32_t>(r.y + r.height / 2);
    auto scaleDrag = [&](int32_t dy) {
        send(platform::kMsgMouseMove, 0, x, y);
        send(platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        for (int32_t i = 1; i <= 10; ++i) {
            send(platform::kMsgMouseMove, platform::kFlagButtonL, x, y + dy * i / 10);
            frames(1);
        }
        send(platform::kMsgLButtonUp, 0, x, y + dy);
        frames(10);
    };
    steps = client->getUndoHistoryCount();
    g_hostEditCalls.clear();
    scaleDrag(-40);
    const std::vector<double> stretched = gains();
    const double factor = stretched[0] / inverted[0];
    EXPECT_GT(factor, 1.05);
    for (int32_t b = 0; b < kBands; ++b) {
        EXPECT_NEAR(stretched[b], inverted[b] * factor, 1e-3) << "band " << b + 1;
    }
    EXPECT_EQ(client->getUndoHistoryCount(), steps + 1);
    automatedGains(inverted, stretched);

    // With band 3 selected, a drag down flattens only band 3.
    int32_t bx = 0, by = 0;
    bandAt(2, bx, by);
    clickAt(bx, by);
    ASSERT_EQ(surface->selection, (std::vector<qel::CControlSurfacePointRef>{{0, 2}}));
    steps = client->getUndoHistoryCount();
    g_hostEditCalls.clear();
    scaleDrag(40);
    const std::vector<double> flattened = gains();
    EXPECT_LT(std::fabs(flattened[2]), std::fabs(stretched[2]) - 0.5);
    for (int32_t b = 0; b < kBands; ++b) {
        if (b != 2) {
            EXPECT_EQ(flattened[b], stretched[b]) << "band " << b + 1;
        }
    }
    EXPECT_EQ(client->getUndoHistoryCount(), steps + 1);
    automatedGains(stretched, flattened);
    // The gains as the three steps left them go with the state a host saves.
    expectTheBandsComeBackInAFreshInstance({0, 1, 2, 3, 4, 5, 6});
}

// The values box over the display edits the current band: hidden while no band is current; a
// click on a band shows its frequency, gain and width, framed in the band's colour; another
// band's click moves the box to it; a typed gain becomes that band's gain as one history step
// that the host sees and that goes with the state a host saves; Tab in a value's edit box moves
// to the next value's.
TEST_F(CorvantisSurfaceTest, TheValuesBoxEditsTheCurrentBand) {
    const std::string box = "ui.main-window.eq-display.control-surface-readouts.layer-editable.values";
    auto* values = at<qel::CView>(box);
    auto* frame = at<qel::CView>(box + ".frame");
    auto* x = at<qel::CReadOut>(box + ".frame.x.readout");
    auto* y = at<qel::CReadOut>(box + ".frame.y.readout");
    auto* bw = at<qel::CReadOut>(box + ".frame.bw.readout");
    ASSERT_NE(values, nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(bw, nullptr);
    auto shown = [&] { return values->area != nullptr && values->area->visible && !values->getAttrBool("is-hidden"); };
    auto title = [](qel::CView* v) { return qel::test::narrowText(v->getAttrString("title")); };
    EXPECT_FALSE(shown()) << "no band is current";

    int32_t px = 0, py = 0;
    bandAt(4, px, py);
    clickAt(px, py);
    ASSERT_TRUE(shown());
    EXPECT_EQ(title(x), stripText(4, "freq"));
    EXPECT_EQ(title(y), stripText(4, "gain"));
    EXPECT_EQ(title(bw), stripText(4, "width"));
    EXPECT_EQ(title(x), "1.00k");
    const std::string colour = qel::test::narrowText(frame->getAttrString("color"));
    EXPECT_EQ(colour, qel::test::narrowText(surface->getAttrString("curpos-active-color")));
    EXPECT_NE(colour, "Default") << "framed in the band's colour (an off band's)";
    if (const char* folder = std::getenv("QEL_SAVE_PICTURES")) {
        qel::CLinearBitmap image;
        crop(image, "ui.main-window.eq-display");
        EXPECT_TRUE(qel::test::writePng(std::string(folder) + "/values-box-band5.png", image));
    }

    bandAt(1, px, py);
    clickAt(px, py);
    ASSERT_TRUE(shown());
    EXPECT_EQ(title(x), stripText(1, "freq"));
    EXPECT_EQ(title(x), "125");

    // The gain typed into its edit box: band 2 at +3 dB, one history step, the host told.
    const auto& r = y->area->totalRect;
    doubleClickAt(static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
    ASSERT_FALSE(y->editboxName.isEmpty()) << "a double click opens the gain's edit box";
    const int32_t steps = client->getUndoHistoryCount();
    g_hostEditCalls.clear();
    key('3', u"3");
    key(platform::kVkReturn, u"\r");
    frames(10);
    EXPECT_TRUE(y->editboxName.isEmpty());
    EXPECT_NEAR(gainDb(1), 3.0, 1e-6);
    EXPECT_EQ(client->getUndoHistoryCount(), steps + 1);
    EXPECT_EQ(automated(g_hostEditCalls), std::vector<int32_t>{gainParam(1)});
    EXPECT_EQ(title(y), stripText(1, "gain"));
    const std::string typed = title(y);

    // Tab in the frequency's edit box goes on to the gain's, Tab there to the width's.
    const auto& rx = x->area->totalRect;
    doubleClickAt(static_cast<int32_t>(rx.x + rx.width / 2), static_cast<int32_t>(rx.y + rx.height / 2));
    ASSERT_FALSE(x->editboxName.isEmpty());
    key(platform::kVkTab, u"\t");
    frames(5);
    EXPECT_TRUE(x->editboxName.isEmpty());
    EXPECT_FALSE(y->editboxName.isEmpty()) << "Tab moves to the gain";
    key(platform::kVkTab, u"\t");
    frames(5);
    EXPECT_TRUE(y->editboxName.isEmpty());
    EXPECT_FALSE(bw->editboxName.isEmpty()) << "Tab moves to the width";
    key(platform::kVkEscape, u"\x1b");
    frames(5);
    // The typed gain goes with the state a host saves, and the fresh editor's box shows it.
    expectTheBandsComeBackInAFreshInstance({1});
    bandAt(1, px, py);
    clickAt(px, py);
    y = at<qel::CReadOut>(box + ".frame.y.readout");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(title(y), typed);
}

// Tab in the edit box of a band strip's value moves to the next value's edit box, from the
// band's width on to the next band's frequency; what was typed before Tab is kept.
TEST_F(CorvantisSurfaceTest, TabInABandValuesEditBoxMovesToTheNextValue) {
    auto readout = [&](int32_t b, const char* knob) {
        return at<qel::CReadOut>("ui.main-window.band-strip.bands.object" + std::to_string(b) + ".knobs." + knob + ".readout");
    };
    const std::vector<qel::CReadOut*> order = {readout(0, "freq"), readout(0, "gain"), readout(0, "width"),
                                               readout(1, "freq")};
    for (auto* r : order) ASSERT_NE(r, nullptr);
    const auto& r = order[0]->area->totalRect;
    doubleClickAt(static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
    ASSERT_FALSE(order[0]->editboxName.isEmpty()) << "a double click opens the frequency's edit box";
    key('4', u"4");
    key('0', u"0");
    for (size_t i = 1; i < order.size(); ++i) {
        key(platform::kVkTab, u"\t");
        frames(5);
        EXPECT_TRUE(order[i - 1]->editboxName.isEmpty()) << i;
        EXPECT_FALSE(order[i]->editboxName.isEmpty()) << "Tab moves on to value " << i;
    }
    key(platform::kVkEscape, u"\x1b");
    frames(5);
    EXPECT_NEAR(layer->xParam->getValues(0, -1).values[0], 40.0, 1e-6) << "the typed frequency stays";
}

// Shift held before the press on the selected band drags it in fine steps and keeps it
// selected; a Shift click without movement takes it out of the selection.
TEST_F(CorvantisSurfaceTest, ShiftHeldBeforeThePressDragsTheSelectedBandFinely) {
    constexpr int32_t band = 3;
    int32_t x = 0, y = 0;
    bandAt(band, x, y);
    clickAt(x, y);
    ASSERT_EQ(surface->selection, (std::vector<qel::CControlSurfacePointRef>{{0, band}}));
    drag(x, y, 0, -40);
    const double coarse = gainDb(band);
    ASSERT_GT(coarse, 1.0);

    bandAt(band, x, y);
    g_hostEditCalls.clear();
    drag(x, y, 0, -40, platform::kFlagShift);
    const double fine = gainDb(band) - coarse;
    EXPECT_GT(fine, 0.05);
    EXPECT_LT(fine, coarse / 2.0);
    EXPECT_EQ(surface->selection, (std::vector<qel::CControlSurfacePointRef>{{0, band}}));
    EXPECT_EQ(automated(g_hostEditCalls), std::vector<int32_t>{gainParam(band)});

    bandAt(band, x, y);
    clickAt(x, y, platform::kFlagShift);
    EXPECT_TRUE(surface->selection.empty());
}

// A wheel notch on the display's frequency zoom bar zooms it and keeps the highlight of the
// part under the pointer, as a move there would show it.
TEST_F(CorvantisSurfaceTest, AWheelNotchOnAZoomBarKeepsItsHoverHighlight) {
    auto* bar = at<qel::CScrollerBar>("ui.main-window.eq-display.scroller-freq.bar");
    ASSERT_NE(bar, nullptr);
    const auto& r = bar->area->totalRect;
    const int32_t x = static_cast<int32_t>(r.x + r.width / 2), y = static_cast<int32_t>(r.y + r.height / 2);
    send(platform::kMsgMouseMove, 0, x, y);
    frames(3);
    const int32_t hovered = bar->hoverZone;
    ASSERT_NE(hovered, qel::CScrollerModel::NoZone);
    const double ratio = bar->model.ratio;
    const int32_t sx = static_cast<int32_t>(main->actualX) + x, sy = static_cast<int32_t>(main->actualY) + y;
    platform::headless::inject(window, platform::kMsgMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16,
                               platform::packPoint(sx, sy));
    platform::pump();
    frames(3);
    EXPECT_LT(bar->model.ratio, ratio) << "the notch zooms in";
    EXPECT_EQ(bar->hoverZone, hovered);
}

// "Show All Filter Shapes" in the global settings says what it does, and does it: every band's
// own curve on the display.
TEST_F(CorvantisSurfaceTest, ShowAllFilterShapesSaysItDrawsEveryBandsCurve) {
    auto* settingsButton = at<qel::CView>("ui.main-window.top-bar.settings-corner.settings-button");
    ASSERT_NE(settingsButton, nullptr);
    click(settingsButton);
    auto* settings = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(settingsButton->popupWindowName));
    ASSERT_NE(settings, nullptr);
    auto* globalButton = dynamic_cast<qel::CView*>(settings->parent->findObject(CString(".content.buttons.global-settings")));
    ASSERT_NE(globalButton, nullptr);
    click(globalButton);
    auto* global = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(globalButton->popupWindowName));
    ASSERT_NE(global, nullptr);
    auto* row = dynamic_cast<qel::CView*>(global->parent->findObject(CString(".content.show-all-filter-shapes")));
    ASSERT_NE(row, nullptr);
    const std::string hint = qel::test::narrowText(row->hint);
    EXPECT_NE(hint.find("curve"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("type list"), std::string::npos) << hint;

    auto* graph = at<qel::CGraph>("ui.main-window.eq-display.main-container.cs-container.graph");
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->isShowAllGraphs);
    auto* check = dynamic_cast<qel::CView*>(global->parent->findObject(CString(".content.show-all-filter-shapes.check")));
    ASSERT_NE(check, nullptr);
    click(check);
    frames(3);
    EXPECT_TRUE(graph->isShowAllGraphs);
    click(check);  // the stored preference back to its default
    frames(3);
    EXPECT_FALSE(graph->isShowAllGraphs);
}

}  // namespace
}  // namespace corvantissurfacetest
