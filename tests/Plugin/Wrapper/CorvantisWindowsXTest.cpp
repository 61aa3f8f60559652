// The editor's other windows end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window; an XTest click on the settings button opens the
// settings window as a top-level window of its own, a click in it opens the global settings,
// and each draws what the same tree renders headless in-process (the golden images of
// CorvantisWindowsTest). Tests skip without a display.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;

class CorvantisWindowsXTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        std::string error;
        plugin = HostedPlugin::load(QEL_MODULE_PATH, vsthost::HostConfig(), error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(plugin->configure(44100.0, 512, false, error)) << error;
        editor = EditorHost::open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
        ASSERT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
        editor->pumpFor(0.2);
    }
    void TearDown() override {
        editor.reset();
        plugin.reset();
        if (display != nullptr) XCloseDisplay(display);
    }

    Window waitForWindow(const std::string& name) { return qel::test::waitForTopLevelWindow(display, *editor, name); }
    void click(Window window, int x, int y) { qel::test::clickWindow(display, *editor, window, x, y); }

    // The window's pixels compared with the headless golden image of the same window.
    void expectDrawnAsHeadless(Window window, const char* golden) {
        editor->pumpFor(0.3);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        qel::CLinearBitmap bmp;
        ASSERT_EQ(bmp.resize(a.width, a.height), nullptr);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                uint8_t* q = bmp.pixels + static_cast<size_t>(y) * bmp.stride + static_cast<size_t>(x) * 4;
                q[0] = static_cast<uint8_t>(p & 0xFF);
                q[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
                q[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
            }
        }
        XDestroyImage(image);
        qel::test::expectGolden(bmp, golden, 3);
    }

    qel::test::TempAppDataFolders appData;
    Display* display = nullptr;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<EditorHost> editor;
};

TEST_F(CorvantisWindowsXTest, SettingsButtonOpensTheSettingsAndTheGlobalSettingsWindows) {
    // The golden images show the default scheme; a module loaded before keeps the scheme that
    // an earlier test of this process chose. "Military" is the first icon of the palette row,
    // two icons (22 pixels each) before "Red".
    ASSERT_TRUE(editor->drag(qel::test::kPaletteRed.x - 2 * 22, qel::test::kPaletteRed.y, 0, 0, 1, 0.05));
    editor->pumpFor(0.2);
    // The settings button: 88 x 24 pixels, 8 from the right edge and 6 from the top.
    ASSERT_TRUE(editor->drag(editor->width() - 8 - 44, 6 + 12, 0, 0, 1, 0.05));
    const Window settings = waitForWindow("Settings");
    ASSERT_NE(settings, 0u) << "the settings window was not shown";
    expectDrawnAsHeadless(settings, "window-settings-1.0");

    // "Global Plug-In Settings...": 200 x 24 below the title bar, at the content's left.
    click(settings, 8 + 100, 2 + 24 + 4 + 12);
    const Window global = waitForWindow("Global Plug-In Settings");
    ASSERT_NE(global, 0u) << "the global settings window was not shown";
    expectDrawnAsHeadless(global, "window-global-settings-1.0");
}

}  // namespace
