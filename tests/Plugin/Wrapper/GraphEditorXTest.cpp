// The spectrum through Corvantis.so on an X server (the test command starts Xvfb): with a 1 kHz
// sine at -6 dBFS played on an audio thread, the highest point that the spectrum adds to the
// editor's window stands on the column of 1 kHz within one bin. The display's place comes from
// the same tree opened headless in this process. Skips without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Views/CViewArea.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/PngFile.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;
using vsthost::RgbImage;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

class GraphEditorXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    void SetUp() override {
        if (!qel::platform::displayAvailable()) GTEST_SKIP() << "no X display";
    }
    qel::test::TempAppDataFolders appData;
};

TEST_F(GraphEditorXTest, SineAtOneKilohertzPeaksOnTheOneKilohertzColumn) {
    // Where the display stands in the window: the graph's visible area in the headless editor.
    qel::CLayoutRect clip;
    {
        qel::platform::headless::resetScreen();
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        CAudioWrapperVST* instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        auto* editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        auto* graph = dynamic_cast<qel::CGraph*>(
            editor->uiRoot()->findObject(qel::CString("ui.main-window.eq-display.main-container.graph")));
        ASSERT_NE(graph, nullptr);
        clip = graph->area->clipRect;
        editor->close();
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
    }
    ASSERT_GT(clip.width, 100.0);

    const double rate = 48000.0;
    std::string error;
    auto plugin = HostedPlugin::load(QEL_MODULE_PATH, vsthost::HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->configure(rate, 512, true, error)) << error;
    plugin->resume();
    plugin->startProcess();
    auto x = EditorHost::open(*plugin, error);
    ASSERT_NE(x, nullptr) << error;
    ASSERT_GE(x->waitForFirstFrame(10.0), 0.0);
    x->pumpFor(0.5);
    RgbImage before;
    ASSERT_TRUE(x->capture(before, error)) << error;

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const double amplitude = std::pow(10.0, -6.0 / 20.0);
        const int32_t ins = plugin->inputs(), outs = plugin->outputs();
        std::vector<std::vector<double>> in(ins, std::vector<double>(512)), out(outs, std::vector<double>(512));
        std::vector<double*> inP, outP;
        for (auto& c : in) inP.push_back(c.data());
        for (auto& c : out) outP.push_back(c.data());
        int64_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!stop.load()) {
            for (int i = 0; i < 512; ++i, ++n) {
                const double v = amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / rate);
                for (auto& c : in) c[i] = v;
            }
            plugin->processDouble(inP.data(), outP.data(), 512);
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / static_cast<int64_t>(rate)));
        }
    });
    x->pumpFor(3.0);
    RgbImage after;
    const bool captured = x->capture(after, error);
    stop.store(true);
    audio.join();
    ASSERT_TRUE(captured) << error;
    vsthost::writePng(::testing::TempDir() + "graph_sine_1k.png", after, error);

    // The highest pixel of the display that the spectrum changed.
    ASSERT_EQ(after.width, before.width);
    int32_t topY = -1, topX = -1;
    const int32_t x0 = static_cast<int32_t>(clip.x), x1 = static_cast<int32_t>(clip.x + clip.width);
    const int32_t y0 = static_cast<int32_t>(clip.y), y1 = static_cast<int32_t>(clip.y + clip.height);
    for (int32_t y = y0; y < y1 && topY < 0; ++y) {
        for (int32_t xx = x0; xx < x1; ++xx) {
            const size_t at = (static_cast<size_t>(y) * after.width + xx) * 3;
            if (after.rgb[at] != before.rgb[at] || after.rgb[at + 1] != before.rgb[at + 1] ||
                after.rgb[at + 2] != before.rgb[at + 2]) {
                topY = y;
                topX = xx;
                break;
            }
        }
    }
    ASSERT_GE(topX, 0) << "the spectrum drew nothing";
    // Column i of the display stands for 20 x 1900^(i / (P - 1)) Hz, P its visible columns.
    const double points = std::floor(clip.width + 0.5);
    const double f = 20.0 * std::pow(38000.0 / 20.0, (topX - clip.x) / (points - 1.0));
    EXPECT_LE(std::fabs(f - 1000.0), rate / 2048.0) << "peak drawn at " << f << " Hz (column " << topX << ")";
    x->close();
    plugin->stopProcess();
    plugin->suspend();
}

}  // namespace
