// Golden images of the frequency display in the product's editor (tests/Skin/golden): two
// bands (one current, one shown beside it), their summed curve and a spectrum, at UI scales 1.0
// and 1.25. The bands are set through the response calculator's own UI params, the spectrum is
// one item handed to the main spectrum view, and the clock is the test's, so the fade is over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CObject.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Plugin/Wrapper/WindowCrop.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/TempAppDataFolders.h"

namespace {

namespace hl = qel::platform::headless;
using qel::platform::kFlagButtonL;
using qel::platform::packPoint;

uint64_t g_nowMs = 3000000;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return static_cast<vst::HostOpcode>(opcode) == vst::HostOpcode::Version ? 2400 : 0;
}

constexpr char kDisplay[] = "ui.main-window.eq-display.main-container";

class GraphGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::test::startModule(qel::kWrapperTrees);
        open();
    }
    void TearDown() override {
        close();
        qel::test::stopModule();
    }
    void open() {
        qel::platform::setClock([] { return g_nowMs; });
        hl::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        const uint64_t host = hl::createHostWindow(qel::platform::Rect{0, 0, 1100, 800});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        auto* renderer = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
        ASSERT_NE(renderer, nullptr);
        window = renderer->window;
        frames(10);
    }
    void close() {
        if (editor != nullptr) editor->close();
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        editor = nullptr;
        instance = nullptr;
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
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
    void click(qel::CView* view) {
        const qel::CLayoutRect r = view->area->totalRect;
        const int32_t x = static_cast<int32_t>(r.x + r.width / 2), y = static_cast<int32_t>(r.y + r.height / 2);
        for (auto [msg, flags] : {std::pair<uint32_t, uint64_t>{qel::platform::kMsgMouseMove, 0},
                                  {qel::platform::kMsgLButtonDown, kFlagButtonL}, {qel::platform::kMsgLButtonUp, 0}}) {
            hl::setPointerPosition(x, y);
            hl::inject(window, msg, flags, packPoint(x, y));
            qel::platform::pump();
        }
        frames(3);
    }
    // Band k of the current group: type, frequency (Hz), gain (dB; the parameter holds the
    // linear factor) and width (octaves).
    void band(int32_t k, double type, double freq, double gainDb, double bw) {
        const double gain = std::pow(10.0, gainDb / 20.0);
        const std::string base = std::string(kDisplay) + ".cs-container.filter-response.";
        for (auto [name, value] : {std::pair<const char*, double>{"filter-type-param", type}, {"freq-param", freq},
                                   {"gain-param", gain}, {"bw-param", bw}}) {
            auto* param = at<qel::CUIParam>(base + name);
            ASSERT_NE(param, nullptr) << name;
            qel::CUIParamValues values;
            values.values[0] = value;
            ASSERT_EQ(param->setValues(k, values, -1), nullptr) << name;
        }
    }
    // A pink-ish spectrum with a peak at 1 kHz on the main spectrum view's first channel.
    void spectrum() {
        auto* container = at<qel::CSpectrumContainer>(std::string(kDisplay) + ".spectrum-container");
        ASSERT_NE(container, nullptr);
        qel::CSpectrum* view = container->mainRecord.primary;
        ASSERT_NE(view, nullptr);
        auto* selector = at<qel::CParamGroupSelector>("ui.groupsel");
        ASSERT_NE(selector, nullptr);
        qel::CAudioVizDataSpectrum item;
        item.channel = 0;
        item.group = selector->groupIndex;
        item.sampleRate = 48000.0;
        item.fftSize = 2048;
        ASSERT_TRUE(item.setCount(1025));
        for (int32_t b = 0; b < 1025; ++b) {
            const double f = std::max(b, 1) * 48000.0 / 2048.0;
            const double db = -40.0 - 4.5 * std::log2(f / 1000.0) + 30.0 * std::exp(-std::pow((f - 1000.0) / 60.0, 2.0));
            item.values()[b] = std::pow(10.0, db / 10.0);
        }
        view->onVizData(view->vizName, &item);
    }
    // The display: two bands, band 1 current with both drawn, and the spectrum.
    void scene() {
        band(0, 1.0, 150.0, 6.0, 1.5);
        band(1, 1.0, 3000.0, -9.0, 1.0);
        frames(4);
        auto* graph = at<qel::CGraph>(std::string(kDisplay) + ".cs-container.graph");
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->setAttribute("is-show-all-graphs", "true", true), nullptr);
        ASSERT_EQ(graph->setAttribute("current-graph", "1", true), nullptr);
        spectrum();
        frames(10);
    }
    void crop(qel::CLinearBitmap& out, const char* path) { qel::test::cropView(out, window, at<qel::CView>(path)); }

    qel::test::TempAppDataFolders appData;
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    qel::platform::WindowHandle window{};
};

TEST_F(GraphGoldenTest, DisplayMatchesTheGoldenImages) {
    auto* response = at<qel::CFilterResponse>(std::string(kDisplay) + ".cs-container.filter-response");
    ASSERT_NE(response, nullptr);
    scene();
    ASSERT_GE(response->getBandCount(), 2);
    qel::CLinearBitmap out;
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "graph-1.0", 3);
    // 1.25 is stored as the settings window's scale row stores it, and taken at the next run.
    auto* scale = at<qel::CSharedAttribute>("ui.local-data.ui-scale");
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(scale->setValue(qel::CString("1.2500")), nullptr);
    close();
    qel::test::stopModule();
    qel::g_localData.resetForTesting();
    qel::test::startModule(qel::kWrapperTrees);
    open();
    scene();
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "graph-1.25", 3);
}

}  // namespace
