// The editor's windows in-process and headless: the main window paints its root frame (the
// panel colour of the chosen scheme behind every control) and opens with nothing in the debug
// log.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"

namespace qel::test {
namespace {

// The fixture's instance and editor with the debug log switched on between the two: what the
// log holds was written by the editor.
class CorvantisWindows : public HeadlessEditorTest {
protected:
    void SetUp() override {
        logPath = std::filesystem::temp_directory_path() /
                  ("corvantis-windows-" + std::to_string(::getpid()) + ".log");
        std::filesystem::remove(logPath);
        instance = CAudioWrapperVST::create(&hostCallback);
        ASSERT_NE(instance, nullptr);
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        setDebugLogPath(logPath.c_str());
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

    // Runs the editor's idle and the pump a few times, as a host does between frames.
    void settle() {
        for (int i = 0; i < 10; ++i) {
            editor->idle();
            platform::pump();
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
    EXPECT_LE(channelDistance(at(300, 420), expected), 8) << std::hex << at(300, 420);
    EXPECT_LE(channelDistance(at(60, 560), expected), 8) << std::hex << at(60, 560);
    EXPECT_EQ(logText(), "");
}

TEST_F(CorvantisWindows, MainWindowFindsEveryColourInEveryScheme) {
    for (const char* palette : {"Military", "Default", "Red", "Blue", "Green"}) {
        ASSERT_EQ(window->setAttribute("palette", palette, true), nullptr) << palette;
        settle();
        EXPECT_EQ(logText(), "") << palette;
    }
}

}  // namespace
}  // namespace qel::test
