// The setting selectors end to end on an X server (the test command starts Xvfb): Corvantis.so
// in tools/vsthost's editor window, clicked with XTest. A click on the "Red" scheme recolours
// the open editor and the scheme stays after the editor is closed and opened again; a click on
// "125%" in one run of a host is stored, and the next run (the command-line host, each run a
// process of its own) opens the editor 1.25 times as large.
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
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;
using vsthost::RgbImage;

class CorvantisSelectorsXTest : public qel::test::ModuleEditorXTest {
protected:
    void click(qel::test::WindowPoint p) {
        ASSERT_TRUE(editor->drag(p.x, p.y, 0, 0, 1, 0.05));
        editor->pumpFor(0.2);
    }
    // The colour of the settings panel near its top-left corner (window pixels at scale 1).
    static std::string panelColour(const RgbImage& image) {
        return pixel(image, qel::test::kSettingsPanel.x, qel::test::kSettingsPanel.y);
    }
};

TEST_F(CorvantisSelectorsXTest, PaletteClickRecoloursAndStaysAcrossCloseAndReopen) {
    const std::string military = panelColour(capture());
    click(qel::test::kPaletteRed);
    const std::string red = panelColour(capture());
    EXPECT_NE(red, military);
    editor.reset();
    openEditor();
    EXPECT_EQ(panelColour(capture()), red);
}

// One run of a host in a process of its own (this test binary again), in the data folders of
// the calling test's environment: opens the editor and clicks "125%". Run only by the test
// below; a module loaded once keeps its store's folders for the life of the process, so the
// click and the next run each need a fresh process.
TEST(CorvantisSelectorsXRun, DISABLED_ClickScale125) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(QEL_MODULE_PATH, vsthost::HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    std::unique_ptr<EditorHost> editor = EditorHost::open(*plugin, error);
    ASSERT_NE(editor, nullptr) << error;
    ASSERT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
    editor->pumpFor(0.2);
    ASSERT_TRUE(editor->drag(qel::test::kScale125.x, qel::test::kScale125.y, 0, 0, 1, 0.05));
    editor->pumpFor(0.2);
}

// The size of the editor's window in a new run of the command-line host (its screenshot).
bool nextRunSize(const std::string& png, int& width, int& height) {
    const std::string command = std::string("'") + QEL_VSTHOST_PATH + "' editor '" + QEL_MODULE_PATH +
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
    const std::string click = "'" + self + "' --gtest_also_run_disabled_tests "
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
