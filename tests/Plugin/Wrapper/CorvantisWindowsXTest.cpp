// The editor's other windows end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window; an XTest click on the settings button opens the
// settings window as a top-level window of its own, a click in it opens the global settings,
// and each draws what the same tree renders headless in-process (the golden images of
// CorvantisWindowsTest); a precision slider of the global settings follows an XTest drag.
// Tests skip without a display.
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

    // The pointer to the window's left margin, beside every control, and the window redrawn.
    void moveAside(Window window) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 4, 120, &rx, &ry, &child);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        XFlush(display);
        editor->pumpFor(0.3);
    }
    // One pixel of the window as the server holds it.
    unsigned long pixel(Window window, int x, int y) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return ~0ul;
        const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }

    qel::test::TempAppDataFolders appData;
    Display* display = nullptr;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<EditorHost> editor;
};

TEST_F(CorvantisWindowsXTest, SettingsButtonOpensTheSettingsAndTheGlobalSettingsWindows) {
    const Window settings = qel::test::openSettingsWindow(display, *editor);
    ASSERT_NE(settings, 0u) << "the settings window was not shown";
    // The golden images show the default scheme; a module loaded before keeps the scheme that
    // an earlier test of this process chose.
    click(settings, qel::test::kPaletteMilitary.x, qel::test::kPaletteMilitary.y);
    // The pointer moves off the icon, whose hover colour the headless rendering does not show.
    moveAside(settings);
    expectDrawnAsHeadless(settings, "window-settings-1.0");

    click(settings, qel::test::kGlobalSettingsButton.x, qel::test::kGlobalSettingsButton.y);
    const Window global = waitForWindow("Global Plug-In Settings");
    ASSERT_NE(global, 0u) << "the global settings window was not shown";
    expectDrawnAsHeadless(global, "window-global-settings-1.0");

    // The drag precision's slider follows the pointer along its track: its knob, drawn where
    // the stored value puts it, moves by the pointer's pixels (the pointer then rests aside,
    // so that neither picture shows the knob's hover colour).
    const qel::test::WindowPoint knob = qel::test::kDragPrecisionKnob;
    const int dx = -40;
    const unsigned long before = pixel(global, knob.x, knob.y);
    qel::test::dragWindow(display, *editor, global, knob.x, knob.y, dx);
    moveAside(global);
    EXPECT_EQ(pixel(global, knob.x + dx, knob.y), before);
    EXPECT_NE(pixel(global, knob.x, knob.y), before);
}

}  // namespace
