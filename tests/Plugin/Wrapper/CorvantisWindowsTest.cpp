// The editor's windows in-process and headless: the main window paints its root frame (the
// panel colour of the chosen scheme behind every control) and opens with nothing in the debug
// log; every other window of the description opens from a view of the main window, draws its
// frame (golden images at 1.0), writes nothing to the log and closes again; the global settings
// window's check boxes and precision sliders change the stored preferences and its reset
// restores them; the settings window's anti-denormal box switches the audio side's parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/VST/VstAbi.h"
#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CReadOut.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Lists/CURLOpener.h"
#include "tests/Support/ScopedEnv.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWinErrorMessage.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/SavedHostState.h"
#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tests/Plugin/Wrapper/WindowTemplates.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/ScopedUiScale.h"
#include "tests/Support/TestTempRoot.h"
#include "kPresetResources.h"

namespace qel::test {
namespace corvantiswindowstest {
namespace {

// The fixture's instance and editor with the debug log switched on between the two: what the
// log holds was written by the editor.
constexpr const char* kSchemes[] = {"Military", "Default", "Red", "Blue", "Green"};

class CorvantisWindows : public HeadlessEditorTest {
protected:
    // The module's trees and skin with its preset data, as the built module has them: the
    // preset manager windows list the factory programs and the shipped stored lists.
    static const CResourceEntry* moduleTable() {
        static const std::vector<CResourceEntry> table = joinResourceTables({kWrapperTrees, kPresetResources});
        return table.data();
    }
    static void SetUpTestSuite() { startModule(moduleTable()); }
    // The module started again (it reads the stored UI scale at start-up), with a new instance.
    void restartModule() {
        TearDown();
        stopModule();
        g_localData.resetForTesting();
        startModule(moduleTable());
        SetUp();
    }
    // The window's pixels as a bitmap.
    void windowImage(CWindowRenderer* renderer, CLinearBitmap& image) {
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(platform::headless::windowPixels(renderer->window, pixels, width, height));
        ASSERT_EQ(image.resize(width, height), nullptr);
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(image.pixels + static_cast<size_t>(y) * image.stride, &pixels[static_cast<size_t>(y * width)],
                        static_cast<size_t>(width) * 4);
        }
    }

    void SetUp() override {
        logPath = ::qel::test::testTempRoot() /
                  ("corvantis-windows-" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(logPath);
        instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        setDebugLogPath(logPath.string().c_str());
        const uint64_t host = platform::headless::createHostWindow(platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        window = editor->uiRoot()->findObject(CString("ui.main-window"));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        HeadlessEditorTest::TearDown();
        setDebugLogPath(nullptr);
        std::filesystem::remove(logPath);
    }

    // Runs the editor's idle and the pump a few times, 5 ms apart, as a host does between frames
    // (other windows than the main one render on their 30 fps timers).
    void settle() {
        for (int i = 0; i < 10; ++i) {
            editor->idle();
            platform::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string logText() const {
        std::ifstream in(logPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<uint32_t> mainWindowPixels(int32_t& width, int32_t& height) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(
            editor->uiRoot()->findObject(CString("ui.main-window.window-renderer")));
        std::vector<uint32_t> pixels;
        if (renderer == nullptr) return pixels;
        platform::headless::windowPixels(renderer->window, pixels, width, height);
        return pixels;
    }

    // Opens the window template from the status line as a view's popup request does, with the
    // request parameters of kRequestParams; its renderer once the window is shown, else null.
    // Another view of the editor may open it instead.
    CWindowRenderer* openWindow(const char* tag, CView* opener = nullptr, const std::vector<RequestParam>& other = {}) {
        if (opener == nullptr) {
            opener = dynamic_cast<CView*>(editor->uiRoot()->findObject(CString("ui.main-window.status-bar")));
        }
        if (opener == nullptr) return nullptr;
        requestWindow(opener, tag, other);
        for (int i = 0; i < 20; ++i) {
            settle();
            if (opener->popupWindowName.isEmpty()) continue;
            auto* renderer = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(opener->popupWindowName));
            if (renderer != nullptr && renderer->isContentShown) return renderer;
        }
        return nullptr;
    }

    // A button of the window confirms its command as the main window's group buttons do: its
    // label reads "OK", and its own title returns by itself (frame by frame, with a generous cap).
    void expectConfirmedWithOk(CWindowRenderer* renderer, const std::string& path, const std::string& title) {
        CObject* label = renderer->parent->findObject(CString((path + ".label").c_str()));
        ASSERT_NE(label, nullptr) << path;
        settle();
        EXPECT_EQ(narrowText(label->getAttrString("title")), "OK") << path;
        for (int i = 0; i < 300 && narrowText(label->getAttrString("title")) != title; ++i) settle();
        EXPECT_EQ(narrowText(label->getAttrString("title")), title) << path;
    }

    // A left (or right) click in the middle of a view of the window, through the window's native
    // events.
    void click(CWindowRenderer* renderer, const std::string& path, bool right = false) {
        auto* view = dynamic_cast<CView*>(renderer->parent->findObject(CString(path.c_str())));
        ASSERT_NE(view, nullptr) << path;
        const CLayoutRect r = view->area->totalRect;
        clickAt(renderer, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2), right);
    }
    // The same at a point of the window.
    void clickAt(CWindowRenderer* renderer, int32_t x, int32_t y, bool right = false) {
        for (const auto& [msg, flags] :
             {std::pair<uint32_t, uint64_t>{platform::kMsgMouseMove, 0},
              {right ? platform::kMsgRButtonDown : platform::kMsgLButtonDown,
               right ? platform::kFlagButtonR : platform::kFlagButtonL},
              {right ? platform::kMsgRButtonUp : platform::kMsgLButtonUp, 0}}) {
            platform::headless::setPointerPosition(x, y);
            platform::headless::inject(renderer->window, msg, flags, platform::packPoint(x, y));
            platform::pump();
        }
        settle();
    }

    // A click on a view of the window that opens a window: the renderer of the window it opened
    // (null when none is open).
    CWindowRenderer* clickToOpen(CWindowRenderer* renderer, const std::string& path) {
        click(renderer, path);
        auto* view = dynamic_cast<CView*>(renderer->parent->findObject(CString(path.c_str())));
        if (view == nullptr || view->popupWindowName.isEmpty()) return nullptr;
        return dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(view->popupWindowName));
    }

    // The user's colour scheme set to one of kSchemes, and the windows redrawn in it.
    void chooseScheme(const char* palette) {
        auto* scheme = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.local-data.ui-color-scheme")));
        ASSERT_NE(scheme, nullptr);
        ASSERT_EQ(scheme->setValue(CString(palette)), nullptr);
        settle();
    }

    // The pointer moved to a point of the window (the screen's pointer where the window shows it).
    void pointAt(CWindowRenderer* renderer, int32_t x, int32_t y) {
        platform::headless::setPointerPosition(static_cast<int32_t>(renderer->actualX) + x,
                                               static_cast<int32_t>(renderer->actualY) + y);
        platform::headless::inject(renderer->window, platform::kMsgMouseMove, 0, platform::packPoint(x, y));
        platform::pump();
    }

    // A left-button drag from (x, y) of the window, dx pixels in steps of 4, as a user's (the
    // screen's pointer where the window shows the point).
    void drag(CWindowRenderer* renderer, int32_t x, int32_t y, int32_t dx) {
        auto pointer = [&](uint32_t msg, uint64_t flags, int32_t px) {
            platform::headless::setPointerPosition(static_cast<int32_t>(renderer->actualX) + px,
                                                   static_cast<int32_t>(renderer->actualY) + y);
            platform::headless::inject(renderer->window, msg, flags, platform::packPoint(px, y));
            platform::pump();
        };
        pointer(platform::kMsgMouseMove, 0, x);
        pointer(platform::kMsgLButtonDown, platform::kFlagButtonL, x);
        const int32_t step = dx < 0 ? -4 : 4;
        for (int32_t d = step; std::abs(d) <= std::abs(dx); d += step) {
            pointer(platform::kMsgMouseMove, platform::kFlagButtonL, x + d);
            settle();
        }
        pointer(platform::kMsgLButtonUp, 0, x + dx);
        settle();
    }

    // A window dragged by its title bar by (dx, dy) screen pixels in steps of 4, as a user does:
    // the pointer goes through fixed screen points while the window moves under it, and each
    // event's point counts from where the window is on the screen, as a window server's does.
    void dragWindowBy(CWindowRenderer* renderer, int32_t dx, int32_t dy) {
        const platform::Rect start = screenRect(renderer);
        const int32_t sx = start.left + 60, sy = start.top + 10;
        auto pointer = [&](uint32_t msg, uint64_t flags, int32_t px, int32_t py) {
            const platform::Rect at = screenRect(renderer);
            platform::headless::setPointerPosition(px, py);
            platform::headless::inject(renderer->window, msg, flags, platform::packPoint(px - at.left, py - at.top));
            platform::pump();
        };
        pointer(platform::kMsgMouseMove, 0, sx, sy);
        pointer(platform::kMsgLButtonDown, platform::kFlagButtonL, sx, sy);
        const int32_t steps = std::max(std::abs(dx), std::abs(dy)) / 4;
        for (int32_t k = 1; k <= steps; ++k) {
            pointer(platform::kMsgMouseMove, platform::kFlagButtonL, sx + dx * k / steps, sy + dy * k / steps);
            settle();
        }
        pointer(platform::kMsgLButtonUp, 0, sx + dx, sy + dy);
        settle();
    }
    // The screen rectangle of a window of the editor.
    static platform::Rect screenRect(CWindowRenderer* renderer) {
        platform::Rect r;
        EXPECT_EQ(platform::getWindowRect(renderer->window, r), 0);
        return r;
    }
    static bool meets(const platform::Rect& a, const platform::Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }

    // The state a host saves, given to a fresh instance with its editor open (this one closed).
    void reopenWithSavedState() {
        ASSERT_NO_FATAL_FAILURE(reopenWithStateOf(instance, [this] {
            TearDown();
            SetUp();
        }));
        settle();
    }

    // The objects of kind T from `root` down (root included) that `keep` accepts (all of them
    // without it); an object that `leaveOut` names is skipped with everything below it.
    static bool isHidden(CObject* object) { return object->getAttrBool("is-hidden"); }
    template <typename T = CObject>
    static std::vector<T*> collect(CObject* root, std::type_identity_t<std::function<bool(T*)>> keep = nullptr,
                                   const std::function<bool(CObject*)>& leaveOut = nullptr) {
        std::vector<T*> found;
        std::vector<CObject*> pending{root};
        while (!pending.empty()) {
            CObject* object = pending.back();
            pending.pop_back();
            if (leaveOut && leaveOut(object)) continue;
            if (auto* t = dynamic_cast<T*>(object); t != nullptr && (!keep || keep(t))) found.push_back(t);
            for (int32_t i = 0; i < object->children.count(); ++i) pending.push_back(object->children[i]);
        }
        return found;
    }

    std::filesystem::path logPath;
};

// The channel distance of two 0xRRGGBB pixels.
int32_t channelDistance(uint32_t a, uint32_t b) {
    int32_t largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t d = static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF);
        largest = std::max(largest, d < 0 ? -d : d);
    }
    return largest;
}

TEST_F(CorvantisWindows, MainWindowPaintsItsRootFrameInThePanelColourOfTheScheme) {
    settle();
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = mainWindowPixels(width, height);
    ASSERT_EQ(width, 844);
    ASSERT_EQ(height, 610);
    // A point no control covers, away from the window's light: the "window" fill (ramp position
    // 74) along "Panel" of "Military" (#161a12 to #b8c2a4), give or take the texture's grain.
    auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; };
    const uint32_t expected = 0x454c3b;
    EXPECT_LE(channelDistance(at(560, 420), expected), 8) << std::hex << at(560, 420);
    EXPECT_LE(channelDistance(at(286, 20), expected), 8) << std::hex << at(286, 20);
    EXPECT_EQ(logText(), "");
}

// The look switches change the panels' grain and light, not their colour: with textures off
// (flat or not) the mean of an empty stretch of the window stays near the textured one in
// every scheme.
TEST_F(CorvantisWindows, PanelsKeepTheirColourWhateverTheLookSwitches) {
    auto* scheme = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.local-data.ui-color-scheme")));
    auto* textures = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-textures")));
    auto* flat = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-flat-panels")));
    ASSERT_TRUE(scheme != nullptr && textures != nullptr && flat != nullptr);
    // The mean colour of the stretch 500..620 x 400..440, which no control covers.
    auto meanColour = [&] {
        settle();
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> pixels = mainWindowPixels(width, height);
        int64_t sum[3] = {0, 0, 0};
        int64_t n = 0;
        for (int32_t y = 400; y < 440; ++y) {
            for (int32_t x = 500; x < 620; ++x, ++n) {
                const uint32_t p = pixels[static_cast<size_t>(y * width + x)];
                for (int c = 0; c < 3; ++c) sum[c] += (p >> (16 - 8 * c)) & 0xFF;
            }
        }
        return static_cast<uint32_t>((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n));
    };
    for (const char* palette : {"Military", "Default", "Red", "Blue", "Green"}) {
        SCOPED_TRACE(palette);
        ASSERT_EQ(scheme->setValue(CString(palette)), nullptr);
        ASSERT_EQ(textures->setValue(CString("true")), nullptr);
        ASSERT_EQ(flat->setValue(CString("false")), nullptr);
        const uint32_t textured = meanColour();
        for (const char* isFlat : {"false", "true"}) {
            SCOPED_TRACE(isFlat);
            ASSERT_EQ(textures->setValue(CString("false")), nullptr);
            ASSERT_EQ(flat->setValue(CString(isFlat)), nullptr);
            const uint32_t plain = meanColour();
            EXPECT_LE(channelDistance(plain, textured), 10) << std::hex << plain << " against " << textured;
        }
    }
    // The stored switches back to their defaults for the tests after this one.
    ASSERT_EQ(textures->setValue(CString("true")), nullptr);
    ASSERT_EQ(flat->setValue(CString("false")), nullptr);
    ASSERT_EQ(scheme->setValue(CString("Military")), nullptr);
    EXPECT_EQ(logText(), "");
}

// The look switches reach the views that draw them: the title frames' spread and their gradient
// overlay's colour and opacity follow flat panels, spotlight and textures; the window's light
// shines with the style's intensity.
TEST_F(CorvantisWindows, LookSwitchesReachTitleFramesGradientsAndTheLight) {
    auto* textures = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-textures")));
    auto* flat = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-flat-panels")));
    auto* spotlight = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-spotlight")));
    ASSERT_TRUE(textures != nullptr && flat != nullptr && spotlight != nullptr);
    CObject* light = editor->uiRoot()->findObject(CString("ui.main-window.root-global-light"));
    ASSERT_NE(light, nullptr);
    EXPECT_NEAR(light->getAttrDouble("draw-opacity"), 0.33, 1e-9);

    CWindowRenderer* renderer = openWindow("ui:spectrum-editor");
    ASSERT_NE(renderer, nullptr);
    const std::vector<CObject*> frames = collect(renderer->parent, [](CObject* object) {
        const std::string path = narrowText(object->fullName);
        const std::string last = path.substr(path.rfind('.') + 1);
        return last == "title-frame" || last.rfind("title-frame#", 0) == 0;
    });
    ASSERT_EQ(frames.size(), 2u);
    struct Case {
        const char* flat;
        const char* spotlight;
        const char* textures;
        const char* spread;
        double gradientOpacity;
        const char* gradientColor;
    };
    for (const Case& c : {Case{"false", "true", "true", "0", 0.66, "PanelGradient"},
                          Case{"true", "true", "true", "1", 0.0, "PanelGradient"},
                          Case{"false", "false", "true", "0", 1.0, "PanelGradient"},
                          Case{"false", "true", "false", "0", 0.66, "RealisticPanelGradient"}}) {
        SCOPED_TRACE(std::string(c.flat) + c.spotlight + c.textures);
        ASSERT_EQ(flat->setValue(CString(c.flat)), nullptr);
        ASSERT_EQ(spotlight->setValue(CString(c.spotlight)), nullptr);
        ASSERT_EQ(textures->setValue(CString(c.textures)), nullptr);
        settle();
        for (CObject* frame : frames) {
            EXPECT_EQ(narrowText(frame->getAttrString("spread")), c.spread);
            CObject* gradient = editor->uiRoot()->findObject(CString((narrowText(frame->fullName) + ".gradient").c_str()));
            ASSERT_NE(gradient, nullptr);
            EXPECT_NEAR(gradient->getAttrDouble("draw-opacity"), c.gradientOpacity, 1e-9);
            EXPECT_EQ(narrowText(gradient->getAttrString("color")), c.gradientColor);
        }
    }
    ASSERT_EQ(textures->setValue(CString("true")), nullptr);
    EXPECT_EQ(logText(), "");
}

// The zoom bars' tracks carry the style's scroller shadow: the shadows switch shows and hides it.
TEST_F(CorvantisWindows, ScrollerShadowsFollowTheShadowsSwitch) {
    auto* shadows = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-shadows")));
    ASSERT_NE(shadows, nullptr);
    const std::vector<CView*> tracks = collect<CView>(window, [](CView* view) {
        const std::string path = narrowText(view->fullName);
        return path.size() > 7 && path.compare(path.size() - 7, 7, ".shadow") == 0 &&
               view->parent->findObject(CString(".bar")) != nullptr;
    });
    ASSERT_EQ(tracks.size(), 3u);
    for (const auto& [on, opacity] : {std::pair{"false", 0.0}, std::pair{"true", 0.33}}) {
        ASSERT_EQ(shadows->setValue(CString(on)), nullptr);
        settle();
        for (CView* track : tracks) EXPECT_NEAR(track->getAttrDouble("draw-opacity"), opacity, 1e-9) << on;
    }
    EXPECT_EQ(logText(), "");
}

// Every framed button of every window has the two shadows the style binds, and the Shadows
// switch changes the look of the main window's top bar, right column and band strip: the
// buttons' light shadows go, and their hard shadows with them.
TEST_F(CorvantisWindows, EveryFramedButtonHasItsShadowsAndTheShadowsSwitchReachesThem) {
    auto expectShadows = [](CObject* root) {
        int framed = 0;
        for (CButton* button : collect<CButton>(root, [](CButton* b) { return !b->isPicture; })) {
            ++framed;
            for (const char* name : {".shadow-light", ".shadow-hard"}) {
                EXPECT_NE(dynamic_cast<CView*>(button->findObject(CString(name))), nullptr)
                    << narrowText(button->fullName) << name;
            }
        }
        return framed;
    };
    int framed = expectShadows(window);
    for (const char* tag : kWindowTags) {
        SCOPED_TRACE(tag);
        CWindowRenderer* renderer = openWindow(tag);
        ASSERT_NE(renderer, nullptr) << logText();
        framed += expectShadows(renderer->parent);
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        settle();
    }
    EXPECT_GE(framed, 120);

    auto* shadows = dynamic_cast<CSharedAttribute*>(editor->uiRoot()->findObject(CString("ui.global-data.ui-shadows")));
    ASSERT_NE(shadows, nullptr);
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> on = mainWindowPixels(width, height);
    ASSERT_EQ(shadows->setValue(CString("false")), nullptr);
    settle();
    const std::vector<uint32_t> off = mainWindowPixels(width, height);
    ASSERT_EQ(on.size(), off.size());
    for (const char* region : {"top-bar", "right-column", "band-strip"}) {
        auto* view = dynamic_cast<CView*>(window->findObject(CString((std::string(".") + region).c_str())));
        ASSERT_NE(view, nullptr) << region;
        const CLayoutRect r = view->area->totalRect;
        int changed = 0;
        for (int32_t y = static_cast<int32_t>(r.y); y < static_cast<int32_t>(r.y + r.height) && y < height; ++y) {
            for (int32_t x = static_cast<int32_t>(r.x); x < static_cast<int32_t>(r.x + r.width) && x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                changed += channelDistance(on[i], off[i]) > 2 ? 1 : 0;
            }
        }
        EXPECT_GT(changed, 100) << region;
    }
    ASSERT_EQ(shadows->setValue(CString("true")), nullptr);
    settle();
    EXPECT_EQ(mainWindowPixels(width, height), on) << "Shadows on again looks as before";
    EXPECT_EQ(logText(), "");
}

// The A/B button draws its lit half in the layer colour of its second colour slot, which the
// description names "Indicator" under the button's "ButtonAB": every scheme has the colour.
TEST_F(CorvantisWindows, TheABButtonsLitHalfTakesItsIndicatorColourInEveryScheme) {
    auto* ab = dynamic_cast<CView*>(window->findObject(CString(".top-bar.ab.ab")));
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(ab->colorTable, nullptr);
    ASSERT_EQ(ab->colorTable->layerColorNames.count(), 2);
    EXPECT_EQ(narrowText(ab->colorTable->layerColorNames[0]), "");
    EXPECT_EQ(narrowText(ab->colorTable->layerColorNames[1]), "Indicator");
    for (const char* scheme : kSchemes) {
        SCOPED_TRACE(scheme);
        chooseScheme(scheme);
        ab->updateColorSlots();
        ASSERT_NE(ab->colorTable->palette, nullptr);
        ASSERT_GE(ab->colorTable->layerColors.count(), 2);
        EXPECT_EQ(ab->colorTable->layerColors[1], ab->colorTable->palette->findColor(CString("ButtonABIndicator"), 0.0));
    }
    EXPECT_EQ(logText(), "");
}

// An edit box shows the focus colour while its read-out holds the key focus: a double click on a
// group's name opens the box over it, the read-out takes the focus and its frame the state
// "focus", drawn in "EditBox_Hover".
TEST_F(CorvantisWindows, AnEditBoxShowsTheFocusColourWhileItHoldsTheKeyFocus) {
    CWindowRenderer* renderer = openWindow("ui:win-group-name-setup");
    ASSERT_NE(renderer, nullptr);
    auto* name = dynamic_cast<CReadOut*>(renderer->parent->findObject(CString(".content.row-1.name")));
    ASSERT_NE(name, nullptr);
    const CLayoutRect r = name->area->totalRect;
    const int32_t x = static_cast<int32_t>(r.x + r.width / 2), y = static_cast<int32_t>(r.y + r.height / 2);
    for (const auto& [msg, flags] : {std::pair<uint32_t, uint64_t>{platform::kMsgMouseMove, 0},
                                     {platform::kMsgLButtonDown, platform::kFlagButtonL},
                                     {platform::kMsgLButtonUp, 0},
                                     {platform::kMsgLButtonDoubleClick, platform::kFlagButtonL},
                                     {platform::kMsgLButtonUp, 0}}) {
        platform::headless::setPointerPosition(x, y);
        platform::headless::inject(renderer->window, msg, flags, platform::packPoint(x, y));
        platform::pump();
    }
    for (int i = 0; i < 20 && name->editboxName.isEmpty(); ++i) settle();
    auto* box = dynamic_cast<CView*>(editor->uiRoot()->findObject(name->editboxName));
    ASSERT_NE(box, nullptr) << "the edit box opened";
    auto* readout = dynamic_cast<CTextView*>(box->findObject(CString(".readout")));
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->hasFocus);
    EXPECT_TRUE(box->hasState("focus"));
    EXPECT_EQ(narrowText(box->currentVisual.colorState), "Hover");
    EXPECT_EQ(logText(), "");
}

// The colour scheme is the user's stored choice: every window's root takes it from there.
TEST_F(CorvantisWindows, EveryWindowFindsEveryColourInEveryScheme) {
    for (const char* palette : kSchemes) {
        SCOPED_TRACE(palette);
        ASSERT_NO_FATAL_FAILURE(chooseScheme(palette));
        EXPECT_EQ(narrowText(window->getAttrString("palette")), palette);
        for (const char* tag : kWindowTags) {
            CWindowRenderer* renderer = openWindow(tag);
            ASSERT_NE(renderer, nullptr) << tag;
            EXPECT_EQ(narrowText(renderer->parent->getAttrString("palette")), palette) << tag;
            ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
            settle();
        }
        EXPECT_EQ(logText(), "");
    }
}

TEST_F(CorvantisWindows, EveryWindowOpensDrawsItsFrameAndClosesWithoutALogLine) {
    for (const char* tag : kWindowTags) {
        // tests/Skin/golden/window-<tag without "ui:" and "win-">-1.0.png
        std::string golden = std::string(tag).substr(3);
        if (golden.rfind("win-", 0) == 0) golden = golden.substr(4);
        golden = "window-" + golden + "-1.0";
        SCOPED_TRACE(tag);
        CWindowRenderer* renderer = openWindow(tag);
        ASSERT_NE(renderer, nullptr) << logText();
        const CString name = renderer->fullName;
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(platform::headless::windowPixels(renderer->window, pixels, width, height));
        ASSERT_GT(width, 40);
        // The popup list holds two lines (the preset menu's banks); every other window more.
        ASSERT_GT(height, std::strcmp(tag, "ui:window-app-popup-list") == 0 ? 20 : 40);
        // The root frame is drawn: no black left in the window's middle row.
        size_t black = 0;
        for (int32_t x = 0; x < width; ++x) black += (pixels[static_cast<size_t>(height / 2 * width + x)] & 0xFFFFFF) == 0;
        EXPECT_EQ(black, 0u);
        CLinearBitmap image;
        ASSERT_EQ(image.resize(width, height), nullptr);
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(image.pixels + static_cast<size_t>(y) * image.stride, &pixels[static_cast<size_t>(y * width)],
                        static_cast<size_t>(width) * 4);
        }
        expectGolden(image, golden, 3);

        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        settle();
        EXPECT_EQ(editor->uiRoot()->findObject(name), nullptr);
        EXPECT_EQ(logText(), "");
    }
}

// The scale labels of the spectrum editor's knobs, shown while the pointer is over a knob, find
// their colours in every scheme: no "Color not found" line in the log.
TEST_F(CorvantisWindows, KnobScaleLabelsOfTheSpectrumEditorFindTheirColours) {
    for (const char* palette : kSchemes) {
        SCOPED_TRACE(palette);
        ASSERT_NO_FATAL_FAILURE(chooseScheme(palette));
        CWindowRenderer* renderer = openWindow("ui:spectrum-editor");
        ASSERT_NE(renderer, nullptr);
        const std::vector<CKnob*> knobs = collect<CKnob>(renderer->parent);
        ASSERT_FALSE(knobs.empty());
        for (CKnob* knob : knobs) {
            const CLayoutRect r = knob->area->clipRect;
            pointAt(renderer, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
            auto* labels = dynamic_cast<CView*>(knob->findObject(CString(".knob-labels")));
            ASSERT_NE(labels, nullptr) << narrowText(knob->fullName);
            for (int i = 0; i < 40 && !(labels->getAttrDouble("opacity") > 0.99 && labels->children.count() > 1); ++i) settle();
            EXPECT_GT(labels->getAttrDouble("opacity"), 0.99) << narrowText(knob->fullName);
            EXPECT_GT(labels->children.count(), 1) << narrowText(knob->fullName);
        }
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        settle();
        EXPECT_EQ(logText(), "");
    }
}

// Every knob of the main window, the band strip's included, finds its scale labels while the
// pointer passes over it and leaves it: no "Target object not found" or "NULL pointer usage"
// line in the log.
TEST_F(CorvantisWindows, HoveringEachKnobOfTheMainWindowLeavesTheLogClean) {
    auto* main = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_NE(main, nullptr);
    const std::vector<CKnob*> knobs = collect<CKnob>(window, [](CKnob* k) { return !k->area->totalRect.isEmpty(); });
    ASSERT_GE(knobs.size(), 23u) << "the two gains and three knobs in each of the seven bands";
    for (CKnob* knob : knobs) {
        SCOPED_TRACE(narrowText(knob->fullName));
        const CLayoutRect r = knob->area->totalRect;
        pointAt(main, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
        settle();
        pointAt(main, 2, 2);
        settle();
        EXPECT_EQ(logText(), "");
    }
}

// The label of a stored spectrum, made at run time from its template as the spectrum container
// makes it, draws its name in the colour it is given (the template's own without one), and
// finds that colour in every scheme: no "Color not found" line in the log.
TEST_F(CorvantisWindows, SpectrumLabelsDrawInTheirOwnColour) {
    for (const char* palette : kSchemes) {
        SCOPED_TRACE(palette);
        ASSERT_NO_FATAL_FAILURE(chooseScheme(palette));
        const CColor* colours[2] = {};
        for (int k = 0; k < 2; ++k) {
            CAttributeMap overrides;
            overrides.getOrInsertCStr("title").setFromText("Stored");
            if (k == 1) overrides.getOrInsertCStr("color").setFromText("CustomSpec3");
            CTextView* label = nullptr;
            ASSERT_EQ(window->createChild(label, CString("ui:spectrum-container-readout"), CString("spectrum-label"),
                                          true, &overrides),
                      nullptr);
            colours[k] = label->getSlotColor(CTextView::kColorText);
            EXPECT_NE(colours[k], nullptr);
            label->postSelfRelease();
            settle();
        }
        EXPECT_NE(colours[0], colours[1]) << "the given colour does not reach the text";
        EXPECT_EQ(logText(), "");
    }
}

// A modal window veils the windows it blocks: while the message window is open the main window
// and the settings window under it show the blocker's dark hatch over everything they hold
// (golden images), and once the message is closed with its button both look as they did before.
TEST_F(CorvantisWindows, AModalMessageVeilsTheWindowsItBlocksUntilItIsClosed) {
    auto* main = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_NE(main, nullptr);
    CWindowRenderer* settings = openWindow("ui:win-settings");
    ASSERT_NE(settings, nullptr) << logText();
    settle();
    const std::pair<CWindowRenderer*, const char*> below[] = {{main, "main-window-blocked"},
                                                              {settings, "window-settings-blocked"}};
    std::vector<CLinearBitmap> before(std::size(below));
    for (size_t k = 0; k < std::size(below); ++k) windowImage(below[k].first, before[k]);
    auto luma = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
    // How many pixels of a window are darker than before, and how many differ at all (by more
    // than the grain of the texture).
    auto compare = [&](size_t k, size_t& darker, size_t& changed, CLinearBitmap& now) {
        windowImage(below[k].first, now);
        darker = changed = 0;
        ASSERT_EQ(now.width, before[k].width);
        ASSERT_EQ(now.height, before[k].height);
        for (int32_t y = 0; y < now.height; ++y) {
            for (int32_t x = 0; x < now.width; ++x) {
                uint32_t a = 0, b = 0;
                std::memcpy(&a, before[k].pixel(x, y), 4);
                std::memcpy(&b, now.pixel(x, y), 4);
                darker += luma(b) < luma(a);
                changed += channelDistance(a & 0xFFFFFF, b & 0xFFFFFF) > 8;
            }
        }
    };

    CWindowRenderer* message = openWindow("ui:win-message", dynamic_cast<CView*>(settings->parent));
    ASSERT_NE(message, nullptr) << logText();
    const CString name = message->fullName;
    settle();
    for (size_t k = 0; k < std::size(below); ++k) {
        SCOPED_TRACE(below[k].second);
        size_t darker = 0, changed = 0;
        CLinearBitmap now;
        compare(k, darker, changed, now);
        // The veil darkens every pixel but the black ones (the displays' backgrounds).
        EXPECT_GT(darker, static_cast<size_t>(now.width * now.height) * 8 / 10) << "looks as if nothing blocked it";
        expectGolden(now, below[k].second, 3);
    }

    click(message, ".buttons.close");
    for (int i = 0; i < 100 && editor->uiRoot()->findObject(name) != nullptr; ++i) settle();
    ASSERT_EQ(editor->uiRoot()->findObject(name), nullptr);
    // The settings window's status line now shows the hint of its control under the pointer
    // (where the message's button was): the pointer goes to the window's edge, over no control.
    pointAt(settings, 1, 1);
    settle();
    for (size_t k = 0; k < std::size(below); ++k) {
        size_t darker = 0, changed = 0;
        CLinearBitmap now;
        compare(k, darker, changed, now);
        EXPECT_EQ(changed, 0u) << below[k].second << ": the veil stays after the message window closed";
    }
    EXPECT_EQ(logText(), "");
}

// The message and the error window show their whole text: wrapped at the window's width (the
// messages that were cut mid-word), the window growing with it; a text too long for a small
// screen stops growing at 300 pixels. The text cannot be edited.
TEST_F(CorvantisWindows, MessageWindowsShowTheirWholeTextWrappedAndCannotBeEdited) {
    std::string longText;
    for (int i = 1; i <= 40; ++i) longText += "Line " + std::to_string(i) + " of a long report that needs many lines. ";
    const std::string saveFailure =
        "The file '/home/user/Documents/Banks/x.cbf' could not be saved: No such file or directory.";
    const std::string noOpener = "The page could not be opened: no program to open web pages is installed (xdg-open).";
    struct Case {
        const char* tag;
        std::string text;
        bool isLong;
        const char* picture;  // tests/Skin/golden/<picture>.png, or none
    };
    const Case cases[] = {{"ui:win-message", saveFailure, false, nullptr},
                          {"ui:win-message", noOpener, false, nullptr},
                          {"ui:win-error-message", saveFailure, false, nullptr},
                          {"ui:win-message", longText, true, "window-message-long-1.0"},
                          {"ui:win-error-message", longText, true, "window-error-message-long-1.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + ": " + c.text.substr(0, 30));
        // As their openers pass them: the preset manager and the settings window ask for no wrap.
        CWindowRenderer* renderer =
            openWindow(c.tag, nullptr, {{c.tag, "title-message", c.text.c_str()}, {c.tag, "is-text-wrapped", "false"}});
        ASSERT_NE(renderer, nullptr) << logText();
        auto* message = dynamic_cast<CTextView*>(renderer->parent->findObject(CString(".message")));
        ASSERT_NE(message, nullptr);
        settle();
        EXPECT_EQ(narrowText(message->getAttrString("title")), c.text);
        // Every line lies inside the text's room (the view less its inner borders), and there
        // is more than one: the text wraps rather than running past the edge.
        const CViewArea& area = *message->area;
        const double room = area.clipRect.width - area.value(kVarInnerBorderLeft) - area.value(kVarInnerBorderRight);
        double width = 0.0, height = 0.0;
        message->wrapper->layout(width, height);
        EXPECT_LE(width, room + 1.0);
        size_t lines = 0;
        for (const auto& paragraph : message->wrapper->paragraphs) lines += paragraph->lines.size();
        EXPECT_GE(lines, 2u);
        const double content = height + area.value(kVarInnerBorderTop) + area.value(kVarInnerBorderBottom);
        if (!c.isLong) {
            EXPECT_GE(area.clipRect.height + 0.5, content) << "the window grows with its text";
        } else {
            EXPECT_NEAR(area.clipRect.height, 300.0, 0.5);
            EXPECT_LE(dynamic_cast<CView*>(renderer->parent)->area->totalRect.height, 420.0);
        }
        // A click on the text and keys typed change nothing.
        click(renderer, ".message");
        for (const uint64_t key : {uint64_t{'X'}, uint64_t{0x08}, uint64_t{0x2E}}) {
            platform::headless::inject(renderer->window, platform::kMsgKeyDown, key, 1);
            platform::headless::inject(renderer->window, platform::kMsgKeyUp, key,
                                       1 | platform::kKeyFlagWasDown | platform::kKeyFlagReleased);
            platform::pump();
        }
        settle();
        EXPECT_EQ(narrowText(message->getAttrString("title")), c.text);
        if (c.picture != nullptr) {
            CLinearBitmap image;
            windowImage(renderer, image);
            expectGolden(image, c.picture, 3);
        }
        const CString name = renderer->fullName;
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        settle();
        EXPECT_EQ(editor->uiRoot()->findObject(name), nullptr);
    }
    EXPECT_EQ(logText(), "");
}

// Every control with a hint shows it when the pointer rests on it: in the window's own status
// line, or, in a popup whose status line is hidden (messages, lists, keyboards), in the status
// line of the window it was opened from. No button of such a popup goes without a hint.
TEST_F(CorvantisWindows, EveryHintOfAWindowShowsInItsStatusLineOrItsOpeners) {
    const char* const withStatusLine[] = {
        "ui:win-settings",       "ui:win-global-settings", "ui:win-channel-routing", "ui:win-channel-label-setup",
        "ui:win-group-name-setup", "ui:win-whatsnew",        "ui:spectrum-editor",
        "ui:win-preset-manager", "ui:win-preset-manager-routing", "ui:presets"};
    const char* const withHiddenStatusLine[] = {
        "ui:win-message",      "ui:win-confirmation",         "ui:win-error-message",   "ui:label-copy-paste",
        "ui:window-app-popup-list", "ui:virtual-keyboard", "ui:virtual-keyboard-digital", "ui:virtual-keyboard-freq"};
    CObject* openerStatus = window->findObject(CString(".status-bar.window-status"));
    ASSERT_NE(openerStatus, nullptr);
    std::vector<std::string> seen;
    auto expectHints = [&](const char* tag, bool ownStatusLine) {
        SCOPED_TRACE(tag);
        CWindowRenderer* renderer = openWindow(tag);
        ASSERT_NE(renderer, nullptr);
        auto* line = dynamic_cast<CView*>(renderer->parent->findObject(CString(".window-status")));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->getAttrBool("is-hidden"), !ownStatusLine);
        if (ownStatusLine) {
            EXPECT_GE(line->area->totalRect.height, 17.0);
        }
        CObject* status = ownStatusLine ? line : openerStatus;
        const std::vector<CView*> hinted = collect<CView>(
            renderer->parent,
            [&](CView* view) {
                return !view->hint.isEmpty() && view != renderer->parent && view->area != nullptr &&
                       view->area->clipRect.width > 2 && view->area->clipRect.height > 2;
            },
            isHidden);
        EXPECT_FALSE(hinted.empty());
        if (!ownStatusLine) {
            for (CButton* button : collect<CButton>(renderer->parent, nullptr, isHidden)) {
                bool hasHint = false;
                for (CView* v = button; v != nullptr && v != renderer->parent; v = v->parentCView) hasHint |= !v->hint.isEmpty();
                EXPECT_TRUE(hasHint) << narrowText(button->fullName) << " has no hint";
            }
        }
        for (CView* view : hinted) {
            const CLayoutRect r = view->area->clipRect;
            const int32_t x = static_cast<int32_t>(r.x + r.width / 2);
            const int32_t y = static_cast<int32_t>(r.y + r.height / 2);
            pointAt(renderer, x, y);
            settle();
            // A control inside the hinted one (a row's name, a key of a keyboard) shows its own hint.
            CView* innermost = view;
            for (CView* inner : hinted) {
                const CLayoutRect c = inner->area->clipRect;
                if (inner->isDescendantOf(innermost->fullName) && x >= c.x && y >= c.y && x < c.x + c.width &&
                    y < c.y + c.height) {
                    innermost = inner;
                }
            }
            EXPECT_EQ(narrowText(status->getAttrString("title")), narrowText(innermost->hint))
                << narrowText(view->fullName);
            seen.push_back(narrowText(status->getAttrString("title")));
        }
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        settle();
    };
    for (const char* tag : withStatusLine) expectHints(tag, true);
    for (const char* tag : withHiddenStatusLine) expectHints(tag, false);
    for (const char* quoted : {"Resets global settings to default values.", "Close this window.",
                               "Copies the text to the clipboard.", "Click an item to choose it.",
                               "On-screen keyboard: click a key to type it.", "Keeps the text and closes the keyboard."}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(quoted)), seen.end()) << quoted;
    }
}

// Every popup button of the main window and the other windows opens the popup list with as
// many lines as its list has items: each shown control array's first element (found by walking
// the window, so that none is missed) and the windows' other popup buttons with the list they
// name, each row its item's title. A control array's list of at most two items opens nothing (a
// click steps the value).
TEST_F(CorvantisWindows, EveryPopupButtonOfTheWindowsListsItsItems) {
    struct OtherButton {
        const char* window;
        const char* button;
        const char* list;
    };
    const OtherButton others[] = {
        {"main-window", ".top-bar.history.button-select", ".top-bar.history.history-list"},
        {"main-window", ".top-bar.presets.quick-preset-list", ".top-bar.presets.quick-preset-list.dynlist-presets"},
        {"main-window", ".group-row.spectrum.spectrum-presets", ".group-row.spectrum.spectrum-presets"},
        {"ui:win-channel-routing", ".content.presets.quick-preset-list", ".content.presets.quick-preset-list.dynlist-presets"},
        {"ui:spectrum-editor", ".c.head.buttons.copy-to", ".c.head.buttons.copy-to.groups"},
    };
    // The spectrum editor disables the second type while the second spectrum is off.
    auto* second = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.spectrum-secenable-bridge")));
    ASSERT_NE(second, nullptr);
    const double on = 1.0;
    second->sendChange(0, 0, 1, &on, false);

    int opened = 0;
    // The band panel shows the band selected on the surface ("band-sel" counts from 1).
    auto* bandSel = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.eq-band-sel-bridge")));
    ASSERT_NE(bandSel, nullptr);
    bandSel->sendChange(0, 0, 1, &on, false);
    settle();

    for (const char* tag : {"main-window", "ui:win-channel-routing", "ui:spectrum-editor", "ui:win-settings",
                            "ui:win-global-settings", "ui:win-preset-manager"}) {
        SCOPED_TRACE(tag);
        const bool isMain = std::strcmp(tag, "main-window") == 0;
        CWindowRenderer* renderer =
            isMain ? dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer"))) : openWindow(tag);
        ASSERT_NE(renderer, nullptr) << logText();
        // Each button with the number of items of its list (a dynamic list or a plain value
        // list); -1 when the list is missing.
        auto itemCount = [](CObject* source) {
            if (auto* values = dynamic_cast<CValueList*>(source)) return values->count();
            auto* dynamic = dynamic_cast<CDynList*>(source);
            if (dynamic == nullptr) return -1;
            CStringArray items;
            dynamic->getItems(dynamic->getSubListId(-1, 0), items);
            return items.count();
        };
        std::vector<std::pair<CView*, int32_t>> buttons;
        // Hidden views (the minimal group selector outside its mode) take no clicks.
        for (CControlArray* array : collect<CControlArray>(renderer->parent, nullptr, isHidden)) {
            auto* button = dynamic_cast<CView*>(array->findObject(CString(".object0.button")));
            if (button != nullptr) buttons.emplace_back(button, itemCount(array->valueList.resolve()));
        }
        for (const OtherButton& other : others) {
            if (std::strcmp(other.window, tag) != 0) continue;
            buttons.emplace_back(dynamic_cast<CView*>(renderer->parent->findObject(CString(other.button))),
                                 itemCount(renderer->parent->findObject(CString(other.list))));
        }
        for (auto [button, count] : buttons) {
            ASSERT_NE(button, nullptr);
            SCOPED_TRACE(narrowText(button->fullName));
            ASSERT_GT(count, 0);
            const CLayoutRect r = button->area->totalRect;
            clickAt(renderer, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
            auto* popup = button->popupWindowName.isEmpty()
                              ? nullptr
                              : dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(button->popupWindowName));
            if (count <= 2 && dynamic_cast<CControlArray*>(button->parent->parent) != nullptr) {
                EXPECT_EQ(popup, nullptr);
                continue;
            }
            ASSERT_NE(popup, nullptr);
            auto* list = dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->wrapper->paragraphCount(), count);
            // A row shows its entry's title, never the "title;value" pair behind it.
            for (const auto& paragraph : list->wrapper->paragraphs) {
                EXPECT_EQ(narrowText(paragraph->text).find(';'), std::string::npos) << narrowText(paragraph->text);
            }
            ++opened;
            ASSERT_EQ(popup->parent->runEvent(CString("close-window")), nullptr);
            settle();
        }
        if (!isMain) {
            ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        }
        settle();
    }
    EXPECT_GE(opened, 5);
    EXPECT_EQ(logText(), "");
}

// The dB scales beside the level meters (gain reduction, output) share one hint.
TEST_F(CorvantisWindows, MeterScalesShareOneHint) {
    std::vector<std::string> hints;
    for (CRuler* ruler : collect<CRuler>(window)) {
        const std::string path = narrowText(ruler->fullName);
        if (path.find(".meter-panel") != std::string::npos && path.substr(path.rfind('.') + 1) == "ruler-scale") {
            hints.push_back(narrowText(ruler->getAttrString("hint")));
        }
    }
    EXPECT_EQ(hints, std::vector<std::string>(2, "Level meter scale (dB)."));
}

TEST_F(CorvantisWindows, SettingsButtonOpensTheSettingsWindowWhichOpensTheGlobalSettings) {
    auto* main = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_NE(main, nullptr);
    settle();
    click(main, ".top-bar.settings-corner.settings-button");
    auto* button = dynamic_cast<CView*>(window->findObject(CString(".top-bar.settings-corner.settings-button")));
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->popupWindowName.isEmpty());
    auto* settings = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(button->popupWindowName));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(narrowText(settings->parent->getAttrString("title")), "Information and Settings");

    click(settings, ".content.buttons.global-settings");
    auto* open = dynamic_cast<CView*>(settings->parent->findObject(CString(".content.buttons.global-settings")));
    ASSERT_NE(open, nullptr);
    ASSERT_FALSE(open->popupWindowName.isEmpty());
    auto* global = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(open->popupWindowName));
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(narrowText(global->parent->getAttrString("title")), "Global Plug-In Settings");
    EXPECT_EQ(logText(), "");
}

// The spectrum mode editor opens from "Edit" beside the spectrum presets; its state switches
// disable what the spectrum mode does not use (the second type while the second spectrum is
// off, both frames while the spectrum is off), its "Reset" restores the mode's defaults and its
// "Presets..." opens the spectrum mode presets.
TEST_F(CorvantisWindows, SpectrumEditorFollowsTheSpectrumModeAndResetsIt) {
    auto* main = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(CString("ui.main-window.window-renderer")));
    ASSERT_NE(main, nullptr);
    settle();
    click(main, ".group-row.spectrum.spectrum-edit");
    auto* edit = dynamic_cast<CView*>(window->findObject(CString(".group-row.spectrum.spectrum-edit")));
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(edit->popupWindowName.isEmpty());
    auto* spectrum = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(edit->popupWindowName));
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(narrowText(spectrum->parent->getAttrString("title")), "Spectrum Mode");

    auto disabled = [&](const char* path) {
        auto* view = dynamic_cast<CView*>(spectrum->parent->findObject(CString(path)));
        EXPECT_NE(view, nullptr) << path;
        return view != nullptr && view->getAttrBool("is-disabled");
    };
    auto set = [&](const char* bridgeName, double value) {
        auto* bridge = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString(bridgeName)));
        ASSERT_NE(bridge, nullptr) << bridgeName;
        bridge->sendChange(0, 0, 1, &value, false);
        settle();
    };
    const char* secondType = ".c.title-frame.selectors.param-value-frame#1";
    const char* frames[] = {".c.title-frame", ".c.title-frame#1"};
    EXPECT_TRUE(disabled(secondType));
    EXPECT_FALSE(disabled(frames[0]));
    set("ui.spectrum-secenable-bridge", 1.0);
    EXPECT_FALSE(disabled(secondType));
    set("ui.spectrum-disable-bridge", 1.0);
    for (const char* frame : frames) EXPECT_TRUE(disabled(frame)) << frame;

    click(spectrum, ".c.head.buttons.reset");
    expectConfirmedWithOk(spectrum, ".c.head.buttons.reset", "Reset");
    EXPECT_TRUE(disabled(secondType));
    for (const char* frame : frames) EXPECT_FALSE(disabled(frame)) << frame;

    click(spectrum, ".c.head.buttons.presets");
    auto* presets = dynamic_cast<CView*>(spectrum->parent->findObject(CString(".c.head.buttons.presets")));
    ASSERT_NE(presets, nullptr);
    ASSERT_FALSE(presets->popupWindowName.isEmpty());
    auto* presetsWindow = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(presets->popupWindowName));
    ASSERT_NE(presetsWindow, nullptr);
    EXPECT_EQ(narrowText(presetsWindow->parent->getAttrString("title")), "Spectrum Mode Presets");
    EXPECT_EQ(logText(), "");
}

// "Copy to" lists the groups in use, the current one disabled; choosing another copies the
// spectrum mode to it and the button confirms with "OK" (so does "Reset", above).
TEST_F(CorvantisWindows, SpectrumEditorCopiesTheSpectrumModeToTheChosenGroup) {
    CWindowRenderer* spectrum = openWindow("ui:spectrum-editor");
    ASSERT_NE(spectrum, nullptr);
    auto* slope = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.spectrum-slope-bridge")));
    ASSERT_NE(slope, nullptr);
    const double value = -3.0;
    slope->sendChange(0, 0, 1, &value, false);
    settle();

    click(spectrum, ".c.head.buttons.copy-to");
    auto* button = dynamic_cast<CView*>(spectrum->parent->findObject(CString(".c.head.buttons.copy-to")));
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->popupWindowName.isEmpty());
    auto* popup = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(button->popupWindowName));
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 4);
    EXPECT_TRUE(list->wrapper->getParagraph(0).isDisabled);
    EXPECT_EQ(narrowText(list->wrapper->getParagraph(2).text), "3");

    // A click on the third group's line.
    const CLayoutRect r = list->area->totalRect;
    const CTextParagraph& third = list->wrapper->getParagraph(2);
    clickAt(popup, static_cast<int32_t>(r.x + 10), static_cast<int32_t>(r.y + third.y + third.height / 2));
    CUIParamValues copied;
    slope->getValues(2, 0, copied);
    EXPECT_DOUBLE_EQ(copied.values[0], value);
    slope->getValues(1, 0, copied);
    EXPECT_NE(copied.values[0], value) << "only the chosen group";
    expectConfirmedWithOk(spectrum, ".c.head.buttons.copy-to", "Copy to");
    EXPECT_EQ(logText(), "");
}

// The spectrum editor's colour selector shows the group's spectrum colour as a chip and lists the
// sixteen spectrum colours; a click on one sets the group's "Spectrum color". The user colour
// table that knobs read holds all eight user colours.
TEST_F(CorvantisWindows, SpectrumColourSelectorSetsTheGroupsSpectrumColour) {
    CWindowRenderer* spectrum = openWindow("ui:spectrum-editor");
    ASSERT_NE(spectrum, nullptr);
    const std::string button = ".c.title-frame#1.controls.fill.color.value-selector.object0.button";
    auto* view = dynamic_cast<CView*>(spectrum->parent->findObject(CString(button.c_str())));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(narrowText(view->getAttrString("title")).rfind("[IMG=is.button#Color:CustomSpec", 0), 0u);
    click(spectrum, button);
    ASSERT_FALSE(view->popupWindowName.isEmpty());
    auto* popup = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(view->popupWindowName));
    ASSERT_NE(popup, nullptr);
    auto* list = dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->wrapper->paragraphCount(), 16);
    const CLayoutRect r = list->area->totalRect;
    const CTextParagraph& sixth = list->wrapper->getParagraph(5);
    clickAt(popup, static_cast<int32_t>(r.x + 10), static_cast<int32_t>(r.y + sixth.y + sixth.height / 2));
    settle();
    auto* color = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.spec-import-color-bridge")));
    ASSERT_NE(color, nullptr);
    CUIParamValues chosen;
    color->getValues(0, 0, chosen);
    EXPECT_DOUBLE_EQ(chosen.values[0], 5.0);
    EXPECT_EQ(narrowText(view->getAttrString("title")), "[IMG=is.button#Color:CustomSpec6]");

    auto* users = dynamic_cast<CColorSwatch*>(editor->uiRoot()->findObject(CString("ui.color-swatch")));
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->colors.size(), 8u);
    int32_t index = 0;
    for (const auto& [i, name] : users->colors) {
        EXPECT_EQ(i, index);
        EXPECT_EQ(narrowText(name), "Custom" + std::to_string(++index));
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(CorvantisWindows, GlobalSettingsCheckBoxesToggleTheStoredPreferencesAndResetRestoresThem) {
    auto* settings = dynamic_cast<CGlobalSettings*>(editor->uiRoot()->findObject(CString("ui.global-settings")));
    ASSERT_NE(settings, nullptr);
    CWindowRenderer* renderer = openWindow("ui:win-global-settings");
    ASSERT_NE(renderer, nullptr);
    ASSERT_FALSE(settings->tabletMode);
    ASSERT_TRUE(settings->showKnobLabels);

    click(renderer, ".content.tablet-mode.check");
    click(renderer, ".content.show-knob-labels.check");
    EXPECT_TRUE(settings->tabletMode);
    EXPECT_FALSE(settings->showKnobLabels);
    auto* box = dynamic_cast<CView*>(renderer->parent->findObject(CString(".content.tablet-mode.check")));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->getAttrBool("is-active"));

    click(renderer, ".content.buttons.reset");
    EXPECT_FALSE(settings->tabletMode);
    EXPECT_TRUE(settings->showKnobLabels);
    EXPECT_FALSE(box->getAttrBool("is-active"));
    // The reset stores each default as its text, "false" as well as "true".
    for (const auto& [item, stored] : {std::pair<const char*, const char*>{"tablet-mode", "false"},
                                       {"show-knob-labels", "true"}, {"ui-shadows", "true"},
                                       {"vst-func-sync", "false"}, {"oversampling-level", "1"}}) {
        EXPECT_EQ(narrowText(g_globalData.readString(CString(item), CString("<none>"))), stored) << item;
    }
    EXPECT_EQ(logText(), "");
}

// Each precision slider follows the pointer along its track (the knob moves by the pointer's
// pixels over the track's width), stores the item, and the settings object's factor is the
// closed form of the stored value; the reset returns every default.
TEST_F(CorvantisWindows, GlobalSettingsSlidersMoveThePrecisionsAndResetRestoresThem) {
    auto* settings = dynamic_cast<CGlobalSettings*>(editor->uiRoot()->findObject(CString("ui.global-settings")));
    ASSERT_NE(settings, nullptr);
    CWindowRenderer* renderer = openWindow("ui:win-global-settings");
    ASSERT_NE(renderer, nullptr);
    struct Case {
        const char* item;
        double byDefault;
        int32_t dx;
        double (*factor)(const CGlobalSettings&);
        double (*closedForm)(double);
    };
    const Case cases[] = {
        {"drag-precision", 0.8, -40, [](const CGlobalSettings& g) { return g.dragFactor; },
         [](double p) { return 0.05 * std::pow(0.02, p); }},
        {"mouse-wheel-precision", 0.5, 48, [](const CGlobalSettings& g) { return g.wheelFactor; },
         [](double w) { return 0.2 * std::pow(0.025, w); }},
        {"shift-key-precision", 0.5, -60, [](const CGlobalSettings& g) { return g.shiftKeyFactor; },
         [](double s) { return 1.0 / (1.5 * std::pow(20.0 / 3.0, s)); }},
    };
    auto stored = [](const char* item) {
        return CUIParam::parseNumber(g_globalData.readString(CString(item), CString("?")));
    };
    auto sliderOf = [&](const char* item) {
        return dynamic_cast<CControlSurface*>(
            renderer->parent->findObject(CString((std::string(".content.precision.") + item + ".track.slider").c_str())));
    };
    // Where the X server test drags from.
    ASSERT_NE(sliderOf("drag-precision"), nullptr);
    EXPECT_EQ(sliderOf("drag-precision")->sliderKnobPos[0].x, test::kDragPrecisionKnob.x);
    EXPECT_EQ(sliderOf("drag-precision")->sliderKnobPos[0].y, test::kDragPrecisionKnob.y);
    EXPECT_EQ(sliderOf("drag-precision")->plotRect.width, test::kPrecisionTrackWidth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        CControlSurface* slider = sliderOf(c.item);
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(slider->sliderCount, 1);
        EXPECT_NEAR(c.factor(*settings), c.closedForm(c.byDefault), 1e-12);
        const double expected = c.byDefault + c.dx / (slider->plotRect.width - 1.0);
        drag(renderer, slider->sliderKnobPos[0].x, slider->sliderKnobPos[0].y, c.dx);
        EXPECT_NEAR(stored(c.item), expected, 2e-3);
        EXPECT_NEAR(c.factor(*settings), c.closedForm(stored(c.item)), 1e-12);
    }
    click(renderer, ".content.buttons.reset");
    for (const Case& c : cases) {
        EXPECT_NEAR(stored(c.item), c.byDefault, 1e-12) << c.item;
        EXPECT_NEAR(c.factor(*settings), c.closedForm(c.byDefault), 1e-12) << c.item;
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(CorvantisWindows, SettingsWindowSwitchesAntiDenormalNoiseAndResetsIt) {
    auto* bridge = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.denorm-bridge")));
    ASSERT_NE(bridge, nullptr);
    auto value = [&] {
        CUIParamValues v;
        bridge->getValues(0, 0, v);
        return v.values[0];
    };
    CWindowRenderer* renderer = openWindow("ui:win-settings");
    ASSERT_NE(renderer, nullptr);
    auto* box = dynamic_cast<CView*>(renderer->parent->findObject(CString(".content.settings.denorm-enable.check")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(value(), 1.0) << "on by default";
    EXPECT_TRUE(box->getAttrBool("is-active"));
    click(renderer, ".content.settings.denorm-enable.check");
    EXPECT_EQ(value(), 0.0);
    EXPECT_FALSE(box->getAttrBool("is-active"));
    click(renderer, ".content.buttons.reset");
    EXPECT_EQ(value(), 1.0);
    EXPECT_TRUE(box->getAttrBool("is-active"));
    EXPECT_EQ(logText(), "");
}

// The credits' buttons open the maker's pages and the version check in the web browser (the
// launcher records the addresses here); the check shows its date beside its button.
TEST_F(CorvantisWindows, SettingsWindowCreditsOpenTheMakersPagesAndTheVersionCheck) {
    std::vector<std::string> opened;
    CURLOpener::setLauncherForTesting([&](const std::string& url) { opened.push_back(url); });
    CWindowRenderer* renderer = openWindow("ui:win-settings");
    ASSERT_NE(renderer, nullptr);
    auto* date = dynamic_cast<CView*>(renderer->parent->findObject(CString(".content.credits.check-row.last-check-date")));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(narrowText(date->getAttrString("title")), "") << "nothing before a first check";
    for (const char* button : {".content.credits.links.vendor", ".content.credits.links.survey",
                               ".content.credits.check-row.check-update"}) {
        click(renderer, button);
    }
    CURLOpener::setLauncherForTesting(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "https://vendor.invalid/?eref=Corvantis",
                          "https://vendor.invalid/productsurvey/?product=Corvantis&eref=Corvantis",
                          "https://vendor.invalid/productversioncheck/?product=Corvantis&version=2.2&eref=Corvantis"}));
    const std::string checked = narrowText(date->getAttrString("title"));
    EXPECT_EQ(checked.rfind("(last checked on ", 0), 0u) << checked;
    EXPECT_EQ(checked.find("%date%"), std::string::npos) << checked;
    EXPECT_EQ(logText(), "");
}

// Without a program to open web pages, the credits' buttons and the version check say so in a
// message window, and a check that opened nothing records no date.
TEST_F(CorvantisWindows, WithoutAWebPageOpenerTheCreditsSaySoAndNoCheckIsRecorded) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows opens web pages through the shell, which no search path takes away.";
#endif
    const std::string empty = appData.path() + "/no-programs";
    std::filesystem::create_directories(empty);
    qel::test::ScopedEnv path("PATH", empty);
    CWindowRenderer* renderer = openWindow("ui:win-settings");
    ASSERT_NE(renderer, nullptr);
    auto* settings = dynamic_cast<CView*>(renderer->parent);
    ASSERT_NE(settings, nullptr);
    auto* date = dynamic_cast<CView*>(settings->findObject(CString(".content.credits.check-row.last-check-date")));
    ASSERT_NE(date, nullptr);
    for (const char* button : {".content.credits.links.vendor", ".content.credits.links.survey",
                               ".content.credits.check-row.check-update"}) {
        SCOPED_TRACE(button);
        click(renderer, button);
        ASSERT_FALSE(settings->popupWindowName.isEmpty());
        CObject* message = editor->uiRoot()->findObject(settings->popupWindowName);
        ASSERT_NE(message, nullptr);
        ASSERT_NE(message->parent, nullptr);
        EXPECT_EQ(narrowText(message->parent->getAttrString("title")), "Web page");
        CObject* text = message->parent->findObject(CString(".message"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(narrowText(text->getAttrString("title")),
                  "The page could not be opened: no program to open web pages is installed (xdg-open).");
        // The message goes before the next click.
        ASSERT_EQ(message->parent->runEvent(CString("close-window")), nullptr);
        settle();
    }
    EXPECT_EQ(narrowText(date->getAttrString("title")), "");
    EXPECT_EQ(narrowText(qel::g_localData.readString(CString("last-check-date"), CString("<none>"))), "<none>");
}

// Tab in a group name's edit box moves on to the next group's name; Shift+Tab goes back.
TEST_F(CorvantisWindows, TabInAGroupNamesEditBoxMovesToTheNextName) {
    CWindowRenderer* renderer = openWindow("ui:win-group-name-setup");
    ASSERT_NE(renderer, nullptr);
    auto name = [&](int32_t row) {
        return dynamic_cast<CReadOut*>(
            renderer->parent->findObject(CString((".content.row-" + std::to_string(row) + ".name").c_str())));
    };
    for (int32_t row = 0; row < 3; ++row) ASSERT_NE(name(row), nullptr) << row;
    CAttributeMap press;
    press.getOrInsertCStr("x").setReal(5.0);
    press.getOrInsertCStr("y").setReal(5.0);
    press.getOrInsertCStr("is-double-click").setBool(true);
    ASSERT_EQ(name(0)->runEventParams(CString("mouse-press"), &press), nullptr);
    for (int i = 0; i < 20 && name(0)->editboxName.isEmpty(); ++i) settle();
    ASSERT_FALSE(name(0)->editboxName.isEmpty()) << "the edit box opened";
    // The Tab key into the live edit box, with Shift or not.
    auto tab = [&](CReadOut* owner, bool shift) {
        auto* box = dynamic_cast<CTextView*>(editor->uiRoot()->findObject(CString((narrowText(owner->editboxName) + ".readout").c_str())));
        ASSERT_NE(box, nullptr);
        CAttributeMap k;
        k.getOrInsertCStr("keycode").setInt(CTextWrapper::kKeyTab);
        k.getOrInsertCStr("is-shift").setBool(shift);
        ASSERT_EQ(box->runEventParams(CString("key-press"), &k), nullptr);
        for (int i = 0; i < 5; ++i) settle();
    };
    tab(name(0), false);
    EXPECT_TRUE(name(0)->editboxName.isEmpty());
    ASSERT_FALSE(name(1)->editboxName.isEmpty()) << "Tab moves on to the second group's name";
    tab(name(1), false);
    ASSERT_FALSE(name(2)->editboxName.isEmpty()) << "and on to the third's";
    tab(name(2), true);
    EXPECT_FALSE(name(1)->editboxName.isEmpty()) << "Shift+Tab goes back";
}

TEST_F(CorvantisWindows, GroupNameWindowRenamesGroupsByTypingAndByCopyAndPaste) {
    CWindowRenderer* renderer = openWindow("ui:win-group-name-setup");
    ASSERT_NE(renderer, nullptr);
    auto* name = dynamic_cast<CReadOut*>(renderer->parent->findObject(CString(".content.row-1.name")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(narrowText(name->valueText), "2");

    CAttributeMap press;
    press.getOrInsertCStr("x").setReal(5.0);
    press.getOrInsertCStr("y").setReal(5.0);
    press.getOrInsertCStr("is-double-click").setBool(true);
    ASSERT_EQ(name->runEventParams(CString("mouse-press"), &press), nullptr);
    for (int i = 0; i < 20 && name->editboxName.isEmpty(); ++i) settle();
    auto* box = dynamic_cast<CTextView*>(editor->uiRoot()->findObject(CString((narrowText(name->editboxName) + ".readout").c_str())));
    ASSERT_NE(box, nullptr) << "the edit box opened";
    // The box selects its text when it takes the focus: the typed name replaces it.
    for (int32_t code : {int32_t('D'), int32_t('r'), int32_t('u'), int32_t('m'), int32_t('s'),
                         int32_t(CTextWrapper::kKeyEnter)}) {
        CAttributeMap k;
        k.getOrInsertCStr("keycode").setInt(code);
        ASSERT_EQ(box->runEventParams(CString("key-press"), &k), nullptr);
    }
    settle();
    EXPECT_EQ(narrowText(name->valueText), "Drums");

    // A right click opens the copy-and-paste popup: "Copy" puts the name on the clipboard,
    // "Paste" on another name stores the clipboard's text there; each closes the popup.
    auto copyPaste = [&](const char* row, const char* button) {
        click(renderer, std::string(".content.") + row + ".name", true);
        auto* readout = dynamic_cast<CView*>(renderer->parent->findObject(CString((std::string(".content.") + row + ".name").c_str())));
        ASSERT_NE(readout, nullptr);
        ASSERT_FALSE(readout->popupWindowName.isEmpty()) << row;
        auto* popup = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(readout->popupWindowName));
        ASSERT_NE(popup, nullptr);
        const CString popupName = popup->fullName;
        click(popup, std::string(".border.") + button);
        EXPECT_EQ(editor->uiRoot()->findObject(popupName), nullptr) << "the popup closed";
    };
    copyPaste("row-1", "copy");
    EXPECT_EQ(platform::getClipboardText(), "Drums");
    copyPaste("row-4", "paste");
    auto* fifth = dynamic_cast<CReadOut*>(renderer->parent->findObject(CString(".content.row-4.name")));
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(narrowText(fifth->valueText), "Drums");
    EXPECT_EQ(logText(), "");
}

namespace corvantiswindowstest {
namespace {

std::vector<std::string> titlesOf(const CValueList* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; list != nullptr && i < list->count(); ++i) out.push_back(narrowText(list->titleAt(i)));
    return out;
}

std::vector<uint8_t> arrangement(int32_t channels) {
    std::vector<uint8_t> bytes(vst::speakerArrangementSize(channels));
    reinterpret_cast<vst::VstSpeakerArrangement*>(bytes.data())->numChannels = channels;
    return bytes;
}

}  // namespace

// The routing window shows the plug-in's own pins, those the host sees, from the first open on
// (no resume yet), and follows a speaker arrangement the host sets: the inputs that feed the
// channels and the outputs the channels play to; the channel label window names as many inputs.
TEST_F(CorvantisWindows, RoutingWindowShowsThePinsTheHostSeesAndFollowsTheirArrangement) {
    ASSERT_EQ(instance->getAeffect()->numInputs, 8);
    ASSERT_EQ(instance->getAeffect()->numOutputs, 8);
    // The routing window's outputs and inputs, and the channel label window's rows, for the pins
    // the host sees.
    auto expectPins = [&](int32_t pins) {
        SCOPED_TRACE(pins);
        CWindowRenderer* renderer = openWindow("ui:win-channel-routing");
        ASSERT_NE(renderer, nullptr) << logText();
        auto list = [&](const char* path) {
            return dynamic_cast<CValueList*>(renderer->parent->findObject(CString(path)));
        };
        std::vector<std::string> outs;
        for (int32_t i = 1; i <= pins; ++i) outs.push_back("OUT" + std::to_string(i));
        EXPECT_EQ(titlesOf(list(".content.outputs.array.titles")), outs);
        EXPECT_EQ(titlesOf(list(".content.inputs.array.titles")).size(), static_cast<size_t>(pins));
        auto* outputs = dynamic_cast<CControlArray*>(renderer->parent->findObject(CString(".content.outputs.array")));
        ASSERT_NE(outputs, nullptr);
        EXPECT_EQ(outputs->elements.size(), static_cast<size_t>(pins));

        CWindowRenderer* labels = openWindow("ui:win-channel-label-setup");
        ASSERT_NE(labels, nullptr) << logText();
        auto* rows = dynamic_cast<CControlArray*>(labels->parent->findObject(CString(".content.rows")));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->elements.size(), static_cast<size_t>(pins));
        const std::string lastCaption = ".object" + std::to_string(pins - 1) + ".caption";
        auto* last = dynamic_cast<CView*>(rows->findObject(CString(lastCaption.c_str())));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(narrowText(last->getAttrString("title")), "Input " + std::to_string(pins) + ":");
        ASSERT_EQ(labels->parent->runEvent(CString("close-window")), nullptr);
        settle();
    };
    expectPins(8);
    for (int32_t channels : {2, 6}) {
        std::vector<uint8_t> in = arrangement(channels), out = arrangement(channels);
        ASSERT_EQ(instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSpeakerArrangement), 0,
                                       reinterpret_cast<intptr_t>(in.data()), out.data(), 0.0f),
                  1);
        settle();
        EXPECT_EQ(instance->getAeffect()->numInputs, channels);
        expectPins(channels);
    }
    EXPECT_EQ(logText(), "");
}

// At the routing window's bottom, across its width, the input channels routed to the selected
// group: the same list as the main window's group label, which follows "Show All Channels"
// (its check box in the same window) to list every group's channels.
TEST_F(CorvantisWindows, RoutingWindowListsTheSelectedGroupsChannelsFollowingShowAll) {
    CWindowRenderer* renderer = openWindow("ui:win-channel-routing");
    ASSERT_NE(renderer, nullptr) << logText();
    CView* content = dynamic_cast<CView*>(renderer->parent->findObject(CString(".content")));
    auto* label = dynamic_cast<CTextView*>(renderer->parent->findObject(CString(".content.selected-group.group-label")));
    auto* names = dynamic_cast<CView*>(renderer->parent->findObject(CString(".content.names")));
    ASSERT_NE(content, nullptr);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(names, nullptr);
    const CLayoutRect& r = label->area->totalRect;
    EXPECT_GE(r.y, names->area->totalRect.y + names->area->totalRect.height) << "under the window's buttons";
    EXPECT_NEAR(r.width, content->area->totalRect.width - 16, 0.5) << "the content's width inside its borders";
    EXPECT_GT(r.height, 8.0);
    auto* mainLabel = editor->uiRoot()->findObject(CString("ui.main-window.group-row.group-label-view.group-label"));
    ASSERT_NE(mainLabel, nullptr);
    EXPECT_FALSE(label->getAttrString("title").isEmpty());
    EXPECT_EQ(narrowText(label->getAttrString("title")), narrowText(mainLabel->getAttrString("title")));

    auto* list = label->findObject(CString(".audio-routing-labels"));
    auto* showAll = dynamic_cast<CUIParam*>(
        renderer->parent->findObject(CString(".content.show-all-channels.check.ui-param-activity")));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(showAll, nullptr);
    EXPECT_FALSE(list->getAttrBool("routing-label-show-all-groups"));
    for (double on : {1.0, 0.0}) {
        CUIParamValues values;
        values.values[0] = on;
        ASSERT_EQ(showAll->setValues(0, values, -1), nullptr);
        settle();
        EXPECT_EQ(list->getAttrBool("routing-label-show-all-groups"), on > 0.5);
    }
}

// Four rows of channel elements, 35 pixels wide at scale 1: inputs, mid/side pairs, groups and
// outputs. A choice in the mid/side row sets the pair of its own channel; the main window has no
// pair selector of its own.
TEST_F(CorvantisWindows, RoutingWindowEditsTheMidSidePairOfEachChannel) {
    CWindowRenderer* renderer = openWindow("ui:win-channel-routing");
    ASSERT_NE(renderer, nullptr) << logText();
    CView* content = dynamic_cast<CView*>(renderer->parent->findObject(CString(".content")));
    ASSERT_NE(content, nullptr);
    std::vector<std::string> rows;
    for (int32_t i = 0; i < content->children.count(); ++i) {
        auto* array = dynamic_cast<CControlArray*>(content->children[i]->findObject(CString(".array")));
        if (array == nullptr) continue;
        rows.push_back(narrowText(content->children[i]->getAttrString("name")));
        ASSERT_FALSE(array->elements.empty()) << rows.back();
        EXPECT_EQ(array->elements[0]->area->totalRect.width, 35) << rows.back();
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"inputs", "ms-pairs", "groups", "outputs"}));

    auto* pairs = dynamic_cast<CControlArray*>(content->findObject(CString(".ms-pairs.array")));
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->elements.size(), 8u);  // one per internal channel
    EXPECT_EQ(titlesOf(dynamic_cast<CValueList*>(pairs->findObject(CString(".items")))),
              (std::vector<std::string>{"---", "MS1", "MS2", "MS3", "MS4"}));
    auto* bridge = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.ms-pairs-bridge")));
    ASSERT_NE(bridge, nullptr);
    auto pairOf = [&](int32_t channel) {
        CUIParamValues v;
        bridge->getValues(0, channel, v);
        return v.values[0];
    };
    for (int32_t channel : {1, 6}) {
        CAttributeMap choice;
        choice.getOrInsertCStr("source").setFromText((".object" + std::to_string(channel)).c_str());
        choice.getOrInsertCStr("index").setInt(2);
        ASSERT_EQ(pairs->runEventParams(CString("popup-result"), &choice), nullptr);
        settle();
    }
    EXPECT_EQ(pairOf(0), 0.0);
    EXPECT_EQ(pairOf(1), 2.0);
    EXPECT_EQ(pairOf(6), 2.0);
    EXPECT_EQ(narrowText(pairs->elements[1]->getAttrString("object-value-title")), "MS2");
    EXPECT_EQ(logText(), "");

    // Pairs are edited here only: no selector of the main window edits the pair of a single
    // channel as if it were the group's (channel-name lists read the pairs, and may).
    // (The routing window itself left out.)
    for (CUIParam* param : collect<CUIParam>(
             window, [](CUIParam* p) { return dynamic_cast<CControlArray*>(p->parent) != nullptr; },
             [&](CObject* object) { return object == renderer->parent; })) {
        EXPECT_FALSE(param->getAttrString("bridge") == "ui.ms-pairs-bridge") << narrowText(param->fullName);
    }

    // Each choice was one undo step; the pairs go with the state a host saves, and a fresh
    // instance given that state shows them in its routing window.
    auto* client = dynamic_cast<CParamInterfaceClient*>(editor->uiRoot()->findObject(CString("ui.interface-client")));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->getUndoHistoryPos(), 2u);
    ASSERT_NO_FATAL_FAILURE(reopenWithSavedState());
    bridge = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.ms-pairs-bridge")));
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(pairOf(0), 0.0);
    EXPECT_EQ(pairOf(1), 2.0);
    EXPECT_EQ(pairOf(6), 2.0);
    renderer = openWindow("ui:win-channel-routing");
    ASSERT_NE(renderer, nullptr) << logText();
    pairs = dynamic_cast<CControlArray*>(renderer->parent->findObject(CString(".content.ms-pairs.array")));
    ASSERT_NE(pairs, nullptr);
    std::vector<std::string> shown;
    for (CView* element : pairs->elements) shown.push_back(narrowText(element->getAttrString("object-value-title")));
    EXPECT_EQ(shown, (std::vector<std::string>{"---", "MS2", "---", "---", "---", "---", "MS2", "---"}));
    EXPECT_EQ(logText(), "");
}

// Every row of the routing window edits what it shows: its buttons are titled by the entries of
// its routing parameter (the host's inputs for the input routing, the channels for the pairs and
// the groups, the host's outputs for the output routing) and each lists the values its entry
// takes. A choice made with the pointer lands in that button's entry alone, shows on that button
// alone, reaches the window's group label and the main window's meters, and goes with the state a
// host saves; the default routing shows as it routes.
TEST_F(CorvantisWindows, EveryRoutingRowEditsTheEntryItsButtonShows) {
    auto* main = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_NE(main, nullptr);
    settle();
    CWindowRenderer* renderer = clickToOpen(main, ".top-bar.settings-corner.routing-button");
    ASSERT_NE(renderer, nullptr) << logText();
    auto entry = [&](const char* bridgeName, int32_t i) {
        auto* bridge = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString(bridgeName)));
        CUIParamValues v;
        if (bridge != nullptr) bridge->getValues(0, i, v);
        return static_cast<int32_t>(v.values[0]);
    };
    auto shown = [&](const char* row) {
        std::vector<std::string> out;
        auto* array = dynamic_cast<CControlArray*>(renderer->parent->findObject(CString((std::string(row) + ".array").c_str())));
        if (array == nullptr) return out;
        for (CView* element : array->elements) out.push_back(narrowText(element->getAttrString("object-value-title")));
        return out;
    };
    auto titles = [&](const char* row, const char* list) {
        return titlesOf(dynamic_cast<CValueList*>(
            renderer->parent->findObject(CString((std::string(row) + ".array." + list).c_str()))));
    };
    const std::vector<std::string> inputs = {"L", "R", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8"};
    const std::vector<std::string> channels = {"A", "B", "C", "D", "E", "F", "G", "H"};
    std::vector<std::string> channelsOrNone = {"---"};
    channelsOrNone.insert(channelsOrNone.end(), channels.begin(), channels.end());
    const std::vector<std::string> outs = {"OUT1", "OUT2", "OUT3", "OUT4", "OUT5", "OUT6", "OUT7", "OUT8"};

    struct Row {
        const char* path;
        const char* bridge;
        std::vector<std::string> titles;  // one per entry of the parameter
        std::vector<std::string> items;   // the values an entry takes, by position
        std::vector<std::string> before;  // the default, as shown
        int32_t element;                  // the button clicked
        int32_t position;                 // the line chosen in its list
        int32_t value;                    // what its entry then holds
    };
    const std::vector<std::string> none(6, "---");
    auto withNone = [&](std::vector<std::string> first) {
        first.insert(first.end(), none.begin(), none.end());
        return first;
    };
    const Row rows[] = {
        // Input R feeds channel C (entry 1 of "in-routing", channel + 1).
        {".content.inputs", "ui.in-routing-bridge", inputs, channelsOrNone, withNone({"A", "B"}), 1, 3, 3},
        // Channel D takes the first mid/side pair.
        {".content.ms-pairs", "ui.ms-pairs-bridge", channels, {"---", "MS1", "MS2", "MS3", "MS4"},
         std::vector<std::string>(8, "---"), 3, 1, 1},
        // Channel C joins group 1.
        {".content.groups", "ui.grouping-bridge", channels, {"1", "2", "3", "4", "5", "6", "7", "8"},
         {"1", "1", "2", "2", "3", "3", "4", "4"}, 2, 0, 0},
        // OUT2 plays channel C.
        {".content.outputs", "ui.out-routing-bridge", outs, channelsOrNone, withNone({"A", "B"}), 1, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(titles(row.path, "titles"), row.titles);
        EXPECT_EQ(titles(row.path, "items"), row.items);
        EXPECT_EQ(shown(row.path), row.before);
    }
    // The main window's meters and the routing window's group label, before and after.
    auto* label = renderer->parent->findObject(CString(".content.selected-group.group-label"));
    ASSERT_NE(label, nullptr);
    const std::vector<CValueList*> meters = collect<CValueList>(
        window, [](CValueList* list) { return list->findObject(CString(".show-all-converter")) != nullptr; });
    ASSERT_FALSE(meters.empty());
    EXPECT_EQ(narrowText(label->getAttrString("title")), "L[SUP]A[/SUP], R[SUP]B[/SUP]");
    for (CValueList* list : meters) EXPECT_EQ(titlesOf(list).size(), 2u) << narrowText(list->fullName);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::vector<int32_t> entries;
        for (int32_t i = 0; i < 8; ++i) entries.push_back(entry(row.bridge, i));
        const std::string button = std::string(row.path) + ".array.object" + std::to_string(row.element) + ".button";
        click(renderer, button);
        auto* view = dynamic_cast<CView*>(renderer->parent->findObject(CString(button.c_str())));
        ASSERT_NE(view, nullptr);
        auto* popup = dynamic_cast<CWindowRenderer*>(editor->uiRoot()->findObject(view->popupWindowName));
        ASSERT_NE(popup, nullptr);
        auto* list = dynamic_cast<CTextView*>(popup->parent->findObject(CString(".list")));
        ASSERT_NE(list, nullptr);
        const CLayoutRect r = list->area->totalRect;
        const CTextParagraph& line = list->wrapper->getParagraph(row.position);
        clickAt(popup, static_cast<int32_t>(r.x + 10), static_cast<int32_t>(r.y + line.y + line.height / 2));
        settle();
        entries[static_cast<size_t>(row.element)] = row.value;
        for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(entry(row.bridge, i), entries[static_cast<size_t>(i)]) << i;
        std::vector<std::string> expected = row.before;
        expected[static_cast<size_t>(row.element)] = row.items[static_cast<size_t>(row.position)];
        EXPECT_EQ(shown(row.path), expected);
    }
    // Input L feeds A and R feeds C, which is in group 1 now: the group shows both channels, the
    // meters of the group both, and B (which kept no input) is gone from them.
    EXPECT_EQ(narrowText(label->getAttrString("title")), "L[SUP]A[/SUP], R[SUP]C[/SUP]");
    for (CValueList* list : meters) {
        const std::vector<std::string> names = titlesOf(list);
        EXPECT_EQ(names.size(), 2u) << narrowText(list->fullName);
        EXPECT_EQ(std::count(names.begin(), names.end(), "B"), 0) << narrowText(list->fullName);
    }

    // The state a host saves, given to a fresh instance, shows the same in its routing window.
    ASSERT_NO_FATAL_FAILURE(reopenWithSavedState());
    EXPECT_EQ(entry("ui.in-routing-bridge", 0), 1);
    EXPECT_EQ(entry("ui.in-routing-bridge", 1), 3);
    EXPECT_EQ(entry("ui.grouping-bridge", 2), 0);
    EXPECT_EQ(entry("ui.ms-pairs-bridge", 3), 1);
    EXPECT_EQ(entry("ui.out-routing-bridge", 1), 3);
    renderer = openWindow("ui:win-channel-routing");
    ASSERT_NE(renderer, nullptr) << logText();
    EXPECT_EQ(shown(".content.inputs"), withNone({"A", "C"}));
    EXPECT_EQ(shown(".content.ms-pairs"), (std::vector<std::string>{"---", "---", "---", "MS1", "---", "---", "---", "---"}));
    EXPECT_EQ(shown(".content.groups"), (std::vector<std::string>{"1", "1", "1", "2", "3", "3", "4", "4"}));
    EXPECT_EQ(shown(".content.outputs"), withNone({"A", "C"}));
    EXPECT_EQ(narrowText(renderer->parent->findObject(CString(".content.selected-group.group-label"))
                             ->getAttrString("title")),
              "L[SUP]A[/SUP], R[SUP]C[/SUP]");
    EXPECT_EQ(logText(), "");
}

// The channel label and group name windows open from the routing window beside the editor, not
// over it, and reopen where the user moved them (the maker-wide store keeps the place).
TEST_F(CorvantisWindows, ChannelLabelsAndGroupNamesOpenBesideTheEditorAndReopenWhereTheyWereMoved) {
    auto* main = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_NE(main, nullptr);
    settle();
    CWindowRenderer* routing = clickToOpen(main, ".top-bar.settings-corner.routing-button");
    ASSERT_NE(routing, nullptr) << logText();
    for (const auto& [button, item] : {std::pair{".content.names.channel-labels", "winpos-routing-chanlabels"},
                                       std::pair{".content.names.group-names", "winpos-routing-groupnames"}}) {
        SCOPED_TRACE(button);
        auto open = [&] { return clickToOpen(routing, button); };
        CWindowRenderer* names = open();
        ASSERT_NE(names, nullptr) << logText();
        const platform::Rect first = screenRect(names);
        EXPECT_FALSE(meets(first, screenRect(main))) << "over the editor at " << first.left << "," << first.top;
        // Left and down, far enough that the group names window (opened beside the routing
        // window, at its top) ends below the routing window's title bar: a window reopening
        // over that bar moves below it.
        dragWindowBy(names, -40, 40);
        for (int i = 0; i < 20; ++i) settle();  // the window's last step and the store's tick, three a second
        const platform::Rect moved = screenRect(names);
        EXPECT_LT(moved.left, first.left);
        EXPECT_GT(moved.top, first.top);
        EXPECT_FALSE(g_globalData.readString(CString(item), CString()).isEmpty());
        ASSERT_EQ(names->parent->runEvent(CString("close-window")), nullptr);
        settle();
        names = open();
        ASSERT_NE(names, nullptr) << logText();
        const platform::Rect reopened = screenRect(names);
        EXPECT_EQ(reopened.left, moved.left);
        EXPECT_EQ(reopened.top, moved.top);
        EXPECT_EQ(reopened.width(), moved.width());
        EXPECT_EQ(reopened.height(), moved.height());
        EXPECT_GT(std::abs(reopened.left - first.left) + std::abs(reopened.top - first.top), 20)
            << "reopened where it first opened";
        ASSERT_EQ(names->parent->runEvent(CString("close-window")), nullptr);
        settle();
    }
    EXPECT_EQ(logText(), "");
}

// A window that the screen's edge held back at one UI scale does not store that place as its
// own. The settings window opens below the editor at 1.0 and stores that place; at 1.25 the
// same place runs past the screen's bottom, so the window is held back over the editor; the next
// session at 1.0 opens it below the editor again, clear of it. (Each scale keeps its own data
// folder here: the stored place is carried from one session to the next by hand.)
TEST_F(CorvantisWindows, APlaceClampedToTheScreenAtOneScaleIsNotStoredAsClamped) {
    const CString item("winpos-plugin-settings");
    const uint32_t text = chunkId("dstr");
    // Opens the settings window with the place carried in (none: as the window finds it), and
    // carries out the place it stores; whether the window covers the editor.
    auto session = [&](CByteBuffer& carried) {
        if (!carried.isEmpty()) {
            EXPECT_TRUE(g_localData.writeValue(item, carried, nullptr, text));
        }
        auto* main = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        EXPECT_NE(main, nullptr);
        if (main == nullptr) return false;
        settle();
        CWindowRenderer* settings = clickToOpen(main, ".top-bar.settings-corner.settings-button");
        EXPECT_NE(settings, nullptr) << logText();
        if (settings == nullptr) return false;
        const platform::Rect r = screenRect(settings);
        EXPECT_LE(r.bottom, 1040) << "inside the work area";
        for (int i = 0; i < 20; ++i) settle();  // the store's tick, three a second
        g_localData.readValue(item, carried, text, false);
        EXPECT_FALSE(carried.isEmpty());
        EXPECT_EQ(settings->parent->runEvent(CString("close-window")), nullptr);
        settle();
        return meets(r, screenRect(main));
    };
    CByteBuffer carried;
    EXPECT_FALSE(session(carried)) << "at 1.0, below the editor";
    {
        qel::test::ScopedUiScale setting;
        std::string error;
        ASSERT_TRUE(setting.apply(1.25, error)) << error;
        restartModule();
        EXPECT_TRUE(session(carried)) << "at 1.25, held back by the screen's bottom over the editor";
    }
    restartModule();
    EXPECT_FALSE(session(carried)) << "at 1.0 again, below the editor";
    EXPECT_EQ(logText(), "");
}

// A window that cannot be made (the system gives no window) is reported in the error window, as a
// popup of the button that asked for it, for every button that opens a window; once the error is
// closed the same button opens its window.
TEST_F(CorvantisWindows, AWindowThatCannotBeMadeShowsTheErrorWindow) {
    auto* main = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    ASSERT_NE(main, nullptr);
    settle();
    struct Opener {
        const char* window;  // the button's window: opened from the main window by that button
        const char* button;
        const char* title;   // of the window it opens
    };
    const Opener openers[] = {
        {nullptr, ".top-bar.presets.preset-manager", "Preset Manager - Tavrelo Corvantis"},
        {nullptr, ".top-bar.settings-corner.settings-button", "Information and Settings"},
        {nullptr, ".top-bar.settings-corner.routing-button", "Channel Routing"},
        {nullptr, ".top-bar.settings-corner.whatsnew-button", "What's new"},
        {nullptr, ".group-row.spectrum.spectrum-edit", "Spectrum Mode"},
        {".top-bar.settings-corner.routing-button", ".content.presets.routing-presets", "Routing Presets"},
        {".top-bar.settings-corner.routing-button", ".content.names.channel-labels", "Channel Labels"},
        {".top-bar.settings-corner.routing-button", ".content.names.group-names", "Group Names"},
        {".top-bar.settings-corner.settings-button", ".content.buttons.global-settings", "Global Plug-In Settings"},
        {".group-row.spectrum.spectrum-edit", ".c.head.buttons.presets", "Spectrum Mode Presets"},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.button);
        CWindowRenderer* from = o.window == nullptr ? main : clickToOpen(main, o.window);
        ASSERT_NE(from, nullptr) << logText();
        auto* button = dynamic_cast<CView*>(from->parent->findObject(CString(o.button)));
        ASSERT_NE(button, nullptr);
        platform::headless::failNextWindowCreations(1);
        CWindowRenderer* error = clickToOpen(from, o.button);
        platform::headless::failNextWindowCreations(0);
        ASSERT_NE(error, nullptr) << "nothing shown";
        auto* root = dynamic_cast<CWinErrorMessage*>(error->parent);
        ASSERT_NE(root, nullptr) << narrowText(error->parent->getAttrString("title"));
        EXPECT_TRUE(error->isContentShown);
        const std::string message = narrowText(root->getAttrString("title-message"));
        EXPECT_NE(message.find("Unable to create window (error 12)."), std::string::npos) << message;
        ASSERT_EQ(root->runEvent(CString("close-window")), nullptr);
        settle();
        CWindowRenderer* opened = clickToOpen(from, o.button);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(narrowText(opened->parent->getAttrString("title")), o.title);
        ASSERT_EQ(opened->parent->runEvent(CString("close-window")), nullptr);
        if (from != main) {
            ASSERT_EQ(from->parent->runEvent(CString("close-window")), nullptr);
        }
        settle();
    }
}

// The points at which the tests from outside the process click the routing window lie on their
// controls: the main window's routing button, channel B's group button (whose list holds every
// group) and the "Show All Channels" box.
TEST_F(CorvantisWindows, RoutingWindowPointsOfClicksFromOutsideLieOnTheirControls) {
    auto inside = [](CObject* object, WindowPoint p) {
        auto* view = dynamic_cast<CView*>(object);
        ASSERT_NE(view, nullptr);
        const CLayoutRect r = view->area->totalRect;
        EXPECT_TRUE(p.x > r.x + 2 && p.x < r.x + r.width - 2 && p.y > r.y + 2 && p.y < r.y + r.height - 2)
            << narrowText(object->fullName) << " at " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
    };
    auto* main = dynamic_cast<CView*>(window);
    ASSERT_NE(main, nullptr);
    const auto width = static_cast<int32_t>(main->area->totalRect.width);
    inside(window->findObject(CString(".top-bar.settings-corner.routing-button")),
           {width - kRoutingButtonFromTopRight.x, kRoutingButtonFromTopRight.y});
    CWindowRenderer* renderer = openWindow("ui:win-channel-routing");
    ASSERT_NE(renderer, nullptr) << logText();
    auto* groups = dynamic_cast<CControlArray*>(renderer->parent->findObject(CString(".content.groups.array")));
    ASSERT_NE(groups, nullptr);
    ASSERT_GE(groups->elements.size(), 2u);
    inside(groups->elements[1], kRoutingGroupOfChannelB);
    EXPECT_EQ(titlesOf(dynamic_cast<CValueList*>(groups->findObject(CString(".items")))).size(),
              static_cast<size_t>(kRoutingGroupCount));
    inside(renderer->parent->findObject(CString(".content.show-all-channels.check")), kShowAllChannelsBox);
}

// "Show All Channels" in the routing window sets the parameter, and every channel-label list of
// the meters lists the channels of the other groups too.
TEST_F(CorvantisWindows, ShowAllChannelsBoxMakesTheChannelListsShowEveryGroup) {
    // Channels A to D take inputs 1 to 4; A and B form group 1, C and D group 2.
    auto* routing = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.in-routing-bridge")));
    ASSERT_NE(routing, nullptr);
    const double inputs[4] = {1, 2, 3, 4};
    routing->sendChange(0, 0, 4, inputs, false);
    settle();
    const std::vector<CValueList*> lists = collect<CValueList>(
        window, [](CValueList* list) { return list->findObject(CString(".show-all-converter")) != nullptr; });
    // The channel ruler's letters and labels and the level meter's channels, of the output meter
    // (the group caption's list is a template not placed in this window).
    ASSERT_EQ(lists.size(), 3u);
    std::vector<size_t> before;
    for (CValueList* list : lists) before.push_back(titlesOf(list).size());

    CWindowRenderer* renderer = openWindow("ui:win-channel-routing");
    ASSERT_NE(renderer, nullptr) << logText();
    auto* bridge = dynamic_cast<CParamBridge*>(editor->uiRoot()->findObject(CString("ui.show-all-channels-bridge")));
    ASSERT_NE(bridge, nullptr);
    auto shown = [&] {
        CUIParamValues v;
        bridge->getValues(0, 0, v);
        return v.values[0];
    };
    ASSERT_EQ(shown(), 0.0);
    click(renderer, ".content.show-all-channels.check");
    EXPECT_EQ(shown(), 1.0);
    for (size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(narrowText(lists[i]->fullName));
        EXPECT_EQ(before[i], 2u);
        EXPECT_EQ(titlesOf(lists[i]).size(), 4u);
    }
    click(renderer, ".content.show-all-channels.check");
    EXPECT_EQ(shown(), 0.0);
    for (size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(titlesOf(lists[i]).size(), before[i]);
    EXPECT_EQ(logText(), "");
}

// A click on the label beside a check box toggles the box, as a click on the box does, in every
// check-box row of every window: the label hands its hits to the box. A second click on the
// label turns it back.
TEST_F(CorvantisWindows, AClickOnACheckBoxsLabelTogglesTheBoxInEveryWindow) {
    int rows = 0;
    for (const char* tag : {"ui:win-settings", "ui:win-global-settings", "ui:win-channel-routing"}) {
        SCOPED_TRACE(tag);
        CWindowRenderer* renderer = openWindow(tag);
        ASSERT_NE(renderer, nullptr) << logText();
        const std::vector<CButton*> boxes =
            collect<CButton>(renderer->parent, [](CButton* button) { return button->isCheckbox; });
        ASSERT_FALSE(boxes.empty());
        for (CButton* box : boxes) {
            auto* label = dynamic_cast<CView*>(box->findObject(CString("^label")));
            ASSERT_NE(label, nullptr) << narrowText(box->fullName);
            SCOPED_TRACE(narrowText(label->getAttrString("title")));
            const CLayoutRect r = label->area->totalRect;
            const bool before = box->getAttrBool("is-active");
            clickAt(renderer, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
            EXPECT_NE(box->getAttrBool("is-active"), before);
            clickAt(renderer, static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2));
            EXPECT_EQ(box->getAttrBool("is-active"), before);
            ++rows;
        }
        ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
        settle();
    }
    EXPECT_EQ(rows, 19);
    EXPECT_EQ(logText(), "");
}

// The routing and channel label windows at the small and the large UI scale.
TEST_F(CorvantisWindows, RoutingAndChannelLabelWindowsMatchTheirGoldenImagesAtEveryScale) {
    for (const auto& [scale, suffix] : {std::pair{0.8, "-0.8"}, std::pair{1.25, "-1.25"}}) {
        SCOPED_TRACE(suffix);
        qel::test::ScopedUiScale setting;
        std::string error;
        ASSERT_TRUE(setting.apply(scale, error)) << error;
        restartModule();
        for (const char* tag : {"ui:win-channel-routing", "ui:win-channel-label-setup"}) {
            CWindowRenderer* renderer = openWindow(tag);
            ASSERT_NE(renderer, nullptr) << logText();
            CLinearBitmap image;
            windowImage(renderer, image);
            expectGolden(image, "window-" + std::string(tag).substr(7) + suffix, 3);
            ASSERT_EQ(renderer->parent->runEvent(CString("close-window")), nullptr);
            settle();
        }
    }
    restartModule();
    EXPECT_EQ(logText(), "");
}

}  // namespace corvantiswindowstest
}  // namespace
}  // namespace corvantiswindowstest
}  // namespace qel::test
