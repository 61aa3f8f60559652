// The setting selectors end to end on an X server (the test command starts Xvfb): Corvantis.so
// in tools/vsthost's editor window, clicked with XTest: the settings button opens the settings
// window, a top-level window of its own, whose rows hold the selectors. A click on the "Red"
// scheme recolours the open editor and the scheme stays after the editor is closed and opened
// again; a click on "125%" in one run of a host is stored, and the next run (the command-line
// host, each run a process of its own) opens the editor 1.25 times as large.
// Tests skip without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Sources/Core/CApplicationData.h"
#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;
using vsthost::RgbImage;

class CorvantisSelectorsXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    // A click in the settings window, which opens first when it is not shown.
    void clickSettings(qel::test::WindowPoint p) {
        Window settings = qel::test::findTopLevelWindow(display, "Information and Settings");
        if (settings == 0) settings = qel::test::openSettingsWindow(display, *editor);
        ASSERT_NE(settings, 0u) << "the settings window was not shown";
        qel::test::clickWindow(display, *editor, settings, p.x, p.y);
    }
    // The colour of the main window's background (window pixels at scale 1).
    static std::string panelColour(const RgbImage& image) {
        return pixel(image, qel::test::kMainWindowBackground.x, qel::test::kMainWindowBackground.y);
    }
};

TEST_F(CorvantisSelectorsXTest, PaletteClickRecoloursAndStaysAcrossCloseAndReopen) {
    const std::string military = panelColour(capture());
    clickSettings(qel::test::kPaletteRed);
    std::string red;
    EXPECT_TRUE(pumpUntil([&] { return (red = panelColour(capture())) != military; })) << "no new colours";
    editor.reset();
    openEditor();
    EXPECT_EQ(panelColour(capture()), red);
    // The scheme is shared by every editor the loaded module opens: later tests in this process
    // expect the default one.
    clickSettings(qel::test::kPaletteMilitary);
    EXPECT_TRUE(pumpUntil([&] { return panelColour(capture()) == military; })) << "the colours did not return";
}

// One run of a host in a process of its own (this test binary again), in the data folders of
// the calling test's environment: opens the editor and clicks "125%". Run only by the test
// below; a module loaded once keeps its store's folders for the life of the process, so the
// click and the next run each need a fresh process.
TEST(CorvantisSelectorsXRun, DISABLED_ClickScale125) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    std::string error;
    std::unique_ptr<HostedPlugin> plugin =
        HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    std::unique_ptr<EditorHost> editor = EditorHost::open(*plugin, error);
    ASSERT_NE(editor, nullptr) << error;
    ASSERT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
    editor->pumpFor(0.2);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window settings = qel::test::openSettingsWindow(display, *editor);
    EXPECT_NE(settings, 0u) << "the settings window was not shown";
    if (settings != 0) {
        // The editor takes the click (and stores the scale) before the process ends: the
        // settings window shows the new choice.
        const auto choice = [&] {
            std::vector<unsigned long> pixels;
            XImage* image = XGetImage(display, settings, qel::test::kScale125.x - 20, qel::test::kScale125.y - 10, 40, 20,
                                      AllPlanes, ZPixmap);
            if (image == nullptr) return pixels;
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 40; ++x) pixels.push_back(XGetPixel(image, x, y));
            }
            XDestroyImage(image);
            return pixels;
        };
        const std::vector<unsigned long> before = choice();
        qel::test::clickWindow(display, *editor, settings, qel::test::kScale125.x, qel::test::kScale125.y);
        std::vector<unsigned long> after;
        EXPECT_TRUE(qel::test::pumpUntilChanged(*editor, choice, before, after)) << "the scale was not taken";
    }
    XCloseDisplay(display);
}

// The size of the editor's window in a new run of the command-line host (its screenshot).
bool nextRunSize(const std::string& png, int& width, int& height) {
    const std::string command = std::string("'") + ::qel::test::vsthostPath() + "' editor '" +
                                ::qel::test::modulePath() +
                                "' --screenshot '" + png + "' --after 0.5 > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    std::vector<uint8_t> pixels;
    return qel::test::readPng(png, pixels, width, height);
}

TEST(CorvantisSelectorsXRuns, ScaleClickIsStoredAndTheNextRunOpensLarger) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    qel::test::TempAppDataFolders appData;
    int width = 0, height = 0;
    ASSERT_TRUE(nextRunSize(appData.path() + "/before.png", width, height));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The one chosen test, whatever shard of a sharded run this process is.
    const std::string click = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX '" + self +
                              "' --gtest_also_run_disabled_tests "
                              "--gtest_filter=CorvantisSelectorsXRun.DISABLED_ClickScale125 > /dev/null 2>&1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    qel::g_localData.resetForTesting();
    EXPECT_TRUE(qel::g_localData.readString(qel::CString("ui-scale"), qel::CString()) == "1.2500");
    int scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE(nextRunSize(appData.path() + "/after.png", scaledWidth, scaledHeight));
    EXPECT_NEAR(scaledWidth, width * 1.25, 2.0);
    EXPECT_NEAR(scaledHeight, height * 1.25, 2.0);
}

}  // namespace
