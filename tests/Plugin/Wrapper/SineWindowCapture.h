// Test support for the displays that audio drives, end to end on an X server: where views stand
// in the editor's window (the same tree opened headless in this process), Corvantis.so's editor
// captured before and while a sine plays on an audio thread in real time, and the highest pixel
// of a view that the sine changed.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/PngFile.h"

namespace qel::test {

// Fixture of these tests: the module started once per suite with the product's trees (for the
// headless look-ups), temporary application-data folders; skips without a display.
class SineWindowXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startModule(kWrapperTrees); }
    static void TearDownTestSuite() { stopModule(); }
    void SetUp() override {
        if (!platform::displayAvailable()) GTEST_SKIP() << "no X display";
    }
    TempAppDataFolders appData;
};

// The visible areas of the views at `paths` in a headless editor of an in-process instance (the
// module started by the caller); a path that names no view fails the test.
inline void headlessClipRects(const std::vector<const char*>& paths, std::vector<CLayoutRect>& out) {
    struct Host {
        static intptr_t callback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
            return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
        }
    };
    out.clear();
    platform::headless::resetScreen();
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    CAudioWrapperVST* instance = CAudioWrapperVST::create(&Host::callback);
    ASSERT_NE(instance, nullptr);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
    const uint64_t host = platform::headless::createHostWindow(platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    for (const char* path : paths) {
        auto* view = dynamic_cast<CView*>(editor->uiRoot()->findObject(CString(path)));
        EXPECT_NE(view, nullptr) << path;
        if (view != nullptr) out.push_back(view->area->clipRect);
    }
    editor->close();
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
    CAudioWrapperVSTEditor::allowHeadlessWindows(false);
    ASSERT_EQ(out.size(), paths.size());
}

// Corvantis.so with host parameters set (index, normalised value) before it starts, its editor
// captured once settled ("before") and again after `seconds` of a sine of `hz` at `db` dBFS on
// every input ("after", also written to the test's temporary folder as `png`).
inline void captureWithSine(double rate, const std::vector<std::pair<int32_t, float>>& params, double hz, double db,
                            double seconds, const std::string& png, vsthost::RgbImage& before,
                            vsthost::RgbImage& after) {
    std::string error;
    auto plugin = vsthost::HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->configure(rate, 512, true, error)) << error;
    for (const auto& [index, value] : params) ASSERT_TRUE(plugin->setParameter(index, value, error)) << error;
    plugin->resume();
    plugin->startProcess();
    auto x = vsthost::EditorHost::open(*plugin, error);
    ASSERT_NE(x, nullptr) << error;
    ASSERT_GE(x->waitForFirstFrame(10.0), 0.0);
    x->pumpFor(0.5);
    ASSERT_TRUE(x->capture(before, error)) << error;

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        const double amplitude = std::pow(10.0, db / 20.0);
        const int32_t ins = plugin->inputs(), outs = plugin->outputs();
        std::vector<std::vector<double>> in(ins, std::vector<double>(512)), out(outs, std::vector<double>(512));
        std::vector<double*> inP, outP;
        for (auto& c : in) inP.push_back(c.data());
        for (auto& c : out) outP.push_back(c.data());
        int64_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!stop.load()) {
            for (int i = 0; i < 512; ++i, ++n) {
                const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
                for (auto& c : in) c[i] = v;
            }
            plugin->processDouble(inP.data(), outP.data(), 512);
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / static_cast<int64_t>(rate)));
        }
    });
    x->pumpFor(seconds);
    const bool captured = x->capture(after, error);
    stop.store(true);
    audio.join();
    ASSERT_TRUE(captured) << error;
    vsthost::writePng(::testing::TempDir() + png, after, error);
    ASSERT_EQ(after.width, before.width);
    x->close();
    plugin->stopProcess();
    plugin->suspend();
}

// The highest pixel inside `clip` whose colour differs between the two images, leftmost on its
// row; false when none does.
inline bool topChangedPixel(const vsthost::RgbImage& before, const vsthost::RgbImage& after, const CLayoutRect& clip,
                            int32_t& x, int32_t& y) {
    const int32_t x0 = static_cast<int32_t>(clip.x), x1 = static_cast<int32_t>(clip.x + clip.width);
    const int32_t y0 = static_cast<int32_t>(clip.y), y1 = static_cast<int32_t>(clip.y + clip.height);
    for (int32_t yy = y0; yy < y1; ++yy) {
        for (int32_t xx = x0; xx < x1; ++xx) {
            const size_t at = (static_cast<size_t>(yy) * static_cast<size_t>(after.width) + static_cast<size_t>(xx)) * 3;
            if (at + 2 >= after.rgb.size() || at + 2 >= before.rgb.size()) continue;
            if (after.rgb[at] != before.rgb[at] || after.rgb[at + 1] != before.rgb[at + 1] ||
                after.rgb[at + 2] != before.rgb[at + 2]) {
                x = xx;
                y = yy;
                return true;
            }
        }
    }
    return false;
}

}  // namespace qel::test
