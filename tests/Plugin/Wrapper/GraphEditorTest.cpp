// The frequency display through the plug-in instance: the editor opens it over the control
// surface's area without a line in the debug log (grid, Nyquist lines, response curves), and a
// 1 kHz sine played on an audio thread shows its peak at 1 kHz in the spectrum view's drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Graphs/CGraphLogLines.h"
#include "Sources/UI/Graphs/CGraphSampleRate.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Views/CViewArea.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/SineBlocks.h"

namespace qel {
namespace grapheditortest {
namespace {

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

constexpr char kDisplay[] = "ui.main-window.eq-display.main-container";

class GraphEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::startModule(kWrapperTrees); }
    static void TearDownTestSuite() { test::stopModule(); }

    // An instance at rate, its editor open in a headless host window, the debug log written
    // to a file of this test.
    void open(double rate) {
        platform::headless::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        logPath = appData.path() + "/graph_log.txt";
        setDebugLogPath(logPath.c_str());
        instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, static_cast<float>(rate));
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        const uint64_t host = platform::headless::createHostWindow(platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    }
    void TearDown() override {
        if (editor != nullptr) editor->close();
        if (instance != nullptr) {
            instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
            instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        }
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        setDebugLogPath(nullptr);
    }
    template <class T>
    T* find(const char* name) {
        // The spectra zoom in the display's container, the equaliser's curves in its own.
        for (const char* room : {".", ".cs-container."}) {
            if (auto* found = dynamic_cast<T*>(
                    editor->uiRoot()->findObject(CString((std::string(kDisplay) + room + name).c_str()))))
                return found;
        }
        return nullptr;
    }
    void pump(double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            editor->idle();
            platform::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    test::TempAppDataFolders appData;
    std::string logPath;
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
};

TEST_F(GraphEditorTest, DisplayOpensWithGridNyquistLineAndCurves) {
    open(48000.0);
    pump(0.5);
    auto* graph = find<CGraph>("graph");
    auto* grid = find<CGraphLogLines>("graph-log-lines");
    auto* nyquist = find<CGraphSampleRate>("graph-sample-rate");
    auto* response = find<CFilterResponse>("filter-response");
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(nyquist, nullptr);
    ASSERT_NE(response, nullptr);
    // Nothing of the display is missing or misnamed. (Colour names the palettes lack yet are
    // reported by the palette lookup, not by these views.)
    for (const std::string& line : logLines()) {
        for (const char* fault : {"Target object not found", "main-container", "CFilterResponse", "WRONG COLOR INDEX",
                                  "Invalid", "template"}) {
            if (line.find(fault) != std::string::npos) ADD_FAILURE() << "log: " << line;
        }
    }
    // The default program's bands, one point per visible column; the summary is drawn.
    EXPECT_EQ(response->getBandCount(), 7);
    const double width = graph->area->clipRect.width;
    EXPECT_GT(width, 100.0);
    bool summary = false;
    for (const CGraphRecord& record : graph->records) {
        if (record.kind != 2) continue;
        summary = true;
        EXPECT_EQ(record.points.size(), static_cast<size_t>(std::floor(width + 0.5)));
    }
    EXPECT_TRUE(summary);
    EXPECT_GT(grid->drawnSlots.size(), 20u);
    // Half of 48 kHz on the display's 20 Hz .. 38 kHz logarithmic axis.
    const CLayoutRect& line = nyquist->slots[nyquist->lineSlots[1]]->rect;
    const CLayoutRect& total = nyquist->area->totalRect;
    EXPECT_NEAR(line.x - total.x, std::log(24000.0 / 20.0) / std::log(1900.0) * total.width, 1e-6);
    EXPECT_EQ(line.width, 1.0);
}

TEST_F(GraphEditorTest, SineAtOneKilohertzPeaksAtOneKilohertzInTheSpectrum) {
    const double rate = 48000.0;
    open(rate);
    auto* container = find<CSpectrumContainer>("spectrum-container");
    ASSERT_NE(container, nullptr);
    CSpectrum* view = container->mainRecord.primary;
    ASSERT_NE(view, nullptr);
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    qel::test::RealTimeSine audio(*instance, 512, rate, 1000.0, {amplitude, amplitude});
    pump(3.0);
    audio.stop();
    ASSERT_TRUE(view->isAnySlotActive());
    const CAudioVizDataSpectrum* combined = view->curve.combined;
    ASSERT_NE(combined, nullptr);
    ASSERT_GT(combined->fftSize, 0u);
    // The strongest bin of the combined spectrum the curve is drawn from.
    int32_t peak = 1;
    for (int32_t i = 1; i < combined->count(); ++i) {
        if (combined->values()[i] > combined->values()[peak]) peak = i;
    }
    const double binWidth = combined->sampleRate / combined->fftSize;
    EXPECT_LE(std::fabs(peak * binWidth - 1000.0), binWidth) << peak << " x " << binWidth;
    // The drawn curve: its highest point stands on the column of 1 kHz within one bin (point i
    // of the curve's pointCount stands for minFreq x (maxFreq / minFreq)^(i / (pointCount - 1));
    // the points end at Nyquist).
    const auto& points = view->curve.points;
    ASSERT_GT(points.count(), 100);
    int32_t top = 0;
    for (int32_t i = 1; i < points.count(); ++i) {
        if (points[i].y < points[top].y) top = i;
    }
    const double f = view->curve.minFreq * std::pow(view->curve.maxFreq / view->curve.minFreq,
                                                     static_cast<double>(top) / (view->curve.pointCount - 1));
    EXPECT_LE(std::fabs(f - 1000.0), binWidth) << "drawn peak at " << f << " Hz";
    // The surface's reset clears the live spectra of the current and the underlay group.
    ASSERT_NE(container->underlayRecord.primary, nullptr);
    EXPECT_EQ(container->resetSpectra(), nullptr);
    EXPECT_FALSE(view->isAnySlotActive());
}

}  // namespace
}  // namespace grapheditortest
}  // namespace qel
