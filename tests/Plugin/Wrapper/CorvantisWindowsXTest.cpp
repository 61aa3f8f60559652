// The editor's other windows end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window; XTest clicks on the buttons that open them
// (in the main window, or in a window opened before) show each window as a top-level window of
// its own, and each draws what the same tree renders headless in-process (the golden images of
// CorvantisWindowsTest); a precision slider of the global settings follows an XTest drag.
// Tests skip without a display.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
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
        plugin = HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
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
    void click(Window window, int x, int y, unsigned int button = 1, int count = 1) {
        qel::test::clickWindow(display, *editor, window, x, y, button, count);
    }

    // A click (a double click with `count` 2, the right button with `button` 3) at (x, y) of
    // the main window (`from` 0, left button only) or of a window opened before; the window
    // titled `title` that it shows, drawn as its golden image.
    Window openAndCompare(Window from, int x, int y, const std::string& title, const char* golden,
                          unsigned int button = 1, int count = 1) {
        if (from == 0) {
            for (int i = 0; i < count; ++i) EXPECT_TRUE(editor->drag(x, y, 0, 0, 1, 0.0));
        } else {
            click(from, x, y, button, count);
        }
        const Window window = waitForWindow(title);
        EXPECT_NE(window, 0u) << "the window '" << title << "' was not shown";
        if (window != 0) expectDrawnAsHeadless(window, golden);
        return window;
    }

    // The window's pixels compared with the headless golden image of the same window, with the
    // pointer in the screen's far corner (no hover colour, an empty status line). The editor is
    // pumped until the window shows the image (it draws a hover colour's end, a status line
    // emptied or a scheme chosen a few frames after the input) or pumpUntil's cap passes; the
    // last picture is compared.
    void expectDrawnAsHeadless(Window window, const char* golden) {
        pointerToScreenCorner();
        qel::CLinearBitmap bmp;
        if (qel::test::updatingGolden()) {
            editor->pumpFor(0.3);
            ASSERT_TRUE(grab(window, bmp));
        } else {
            int worst = 0;
            qel::test::pumpUntil(*editor, [&] {
                return grab(window, bmp) && qel::test::goldenDifferences(bmp, golden, 3, worst) == 0;
            });
        }
        qel::test::expectGolden(bmp, golden, 3);
    }
    // The window's pixels as the server holds them; false when it gives none.
    bool grab(Window window, qel::CLinearBitmap& bmp) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a)) return false;
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        if (bmp.resize(a.width, a.height) != nullptr) {
            XDestroyImage(image);
            return false;
        }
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
        return true;
    }

    // The settings window opened from the main window, then the global settings from its
    // button; the global settings window, or 0 (with the failure recorded).
    Window openGlobalSettings(Window& settings) {
        settings = qel::test::openSettingsWindow(display, *editor);
        EXPECT_NE(settings, 0u) << "the settings window was not shown";
        if (settings == 0) return 0;
        click(settings, qel::test::kGlobalSettingsButton.x, qel::test::kGlobalSettingsButton.y);
        const Window global = waitForWindow("Global Plug-In Settings");
        EXPECT_NE(global, 0u) << "the global settings window was not shown";
        return global;
    }
    // The pointer to the screen's far corner, off every window; the caller waits for the effect.
    void pointerToScreenCorner() {
        const int screen = DefaultScreen(display);
        XTestFakeMotionEvent(display, -1, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1, 0);
        XSync(display, False);
    }

    // Pumps until no window titled so is shown; whether it went.
    bool closed(const char* title) { return qel::test::waitForTopLevelWindowGone(display, *editor, title); }

    // The pointer to the window's left margin, beside every control; the caller waits for the
    // window to be redrawn.
    void moveAside(Window window) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 4, 120, &rx, &ry, &child);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        XSync(display, False);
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

// The screen position of a window's top left corner.
void rootPosition(Display* display, Window window, int& x, int& y) {
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

// A window's rectangle on the screen.
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool meets(const ScreenRect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};
ScreenRect screenRect(Display* display, Window window) {
    ScreenRect r;
    XWindowAttributes a;
    if (XGetWindowAttributes(display, window, &a)) {
        r.w = a.width;
        r.h = a.height;
    }
    rootPosition(display, window, r.x, r.y);
    return r;
}

// The screen (1920 x 1080) has room around the editor: a window that its alignment would put
// over the editor opens beside it, so that the display stays in sight. The settings, asked for
// under their button and centred on the editor, open just below it and centred on it; the global
// settings (centred on the settings), the preset manager and the spectrum mode each open clear of
// the editor too. A window moved by its title reopens where it was left. (First of the suite:
// the module keeps the positions stored while it stays loaded, and later cases move windows.)
TEST_F(CorvantisWindowsXTest, WindowsOpenBesideTheEditorAndReopenWhereTheyWereLeft) {
    ScreenRect host{0, 0, editor->width(), editor->height()};
    rootPosition(display, editor->window(), host.x, host.y);
    Window settings = 0;
    const Window global = openGlobalSettings(settings);
    ASSERT_NE(global, 0u);
    const ScreenRect s = screenRect(display, settings);
    EXPECT_FALSE(s.meets(host)) << "settings at " << s.x << "," << s.y;
    EXPECT_EQ(s.y, host.y + host.h);
    EXPECT_GE(s.x, host.x);
    EXPECT_LE(s.x + s.w, host.x + host.w);
    const ScreenRect g = screenRect(display, global);
    EXPECT_FALSE(g.meets(host)) << "global settings at " << g.x << "," << g.y;

    // The settings window (with the global settings it opened) moved 40 left by its title,
    // closed with its close button and opened again.
    XRaiseWindow(display, settings);
    XSync(display, False);
    qel::test::dragWindow(display, *editor, settings, 100, 12, -40);
    ASSERT_TRUE(qel::test::pumpUntil(*editor, [&] { return screenRect(display, settings).x == s.x - 40; }));
    editor->pumpFor(0.5);  // the position is stored three times a second
    click(settings, s.w - 14, 14);
    ASSERT_TRUE(closed("Information and Settings"));
    const Window again = qel::test::openSettingsWindow(display, *editor);
    ASSERT_NE(again, 0u);
    const ScreenRect r = screenRect(display, again);
    EXPECT_EQ(r.x, s.x - 40);
    EXPECT_EQ(r.y, s.y);

    ASSERT_TRUE(editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.0));
    const Window manager = waitForWindow("Preset Manager - Tavrelo Corvantis");
    ASSERT_NE(manager, 0u);
    const ScreenRect m = screenRect(display, manager);
    EXPECT_FALSE(m.meets(host)) << "preset manager at " << m.x << "," << m.y;
    ASSERT_TRUE(editor->drag(630 + 18, 32 + 12, 0, 0, 1, 0.0));
    const Window spectrum = waitForWindow("Spectrum Mode");
    ASSERT_NE(spectrum, 0u);
    const ScreenRect p = screenRect(display, spectrum);
    EXPECT_FALSE(p.meets(host)) << "spectrum mode at " << p.x << "," << p.y;
}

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
    EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] {
        return pixel(global, knob.x + dx, knob.y) == before && pixel(global, knob.x, knob.y) != before;
    })) << "the knob was not drawn where the pointer left it";
    EXPECT_EQ(pixel(global, knob.x + dx, knob.y), before);
    EXPECT_NE(pixel(global, knob.x, knob.y), before);
}

// A window shows the hint of the control under the pointer in its own status line, along its
// bottom (three lines high, a one-line hint in the middle one): over "Reset to Defaults" of the
// global settings (132 x 20 at the window's bottom right, 8 from its right and 64 from its
// bottom), the status line's left part, empty while the pointer is off the window, draws the
// hint's text.
TEST_F(CorvantisWindowsXTest, TheGlobalSettingsShowTheirHintsInTheirStatusLine) {
    Window settings = 0;
    const Window global = openGlobalSettings(settings);
    ASSERT_NE(global, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, global, &a));
    // The status line's left part as the server holds it: the number of pixels unlike its first.
    const auto inkedPixels = [&] {
        XImage* image = XGetImage(display, global, 4, a.height - 33, 190, 12, AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        const unsigned long ground = XGetPixel(image, 0, 0);
        int inked = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 190; ++x) inked += XGetPixel(image, x, y) != ground ? 1 : 0;
        }
        XDestroyImage(image);
        return inked;
    };
    pointerToScreenCorner();
    EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] { return inkedPixels() == 0; })) << "the status line is not empty";

    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, global, DefaultRootWindow(display), a.width - 8 - 66, a.height - 64 - 10, &rx, &ry,
                          &child);
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    XFlush(display);
    int inked = 0;
    qel::test::pumpUntil(*editor, [&] { return (inked = inkedPixels()) >= 50; });
    EXPECT_GE(inked, 50) << "no hint drawn in the status line";
}

// Where two windows overlap, a click goes to the one the X server shows on top there: the
// global settings window (opened from the settings window) is moved over the settings window's
// close button, the settings window is raised above it again, and a click on that close button
// closes the settings window, not whatever the global settings window has under it.
TEST_F(CorvantisWindowsXTest, ClicksGoToTheWindowShownOnTop) {
    Window settings = 0;
    const Window global = openGlobalSettings(settings);
    ASSERT_NE(global, 0u);

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, settings, &a));
    int closeX = 0, closeY = 0;
    Window child = 0;
    XTranslateCoordinates(display, settings, DefaultRootWindow(display), a.width - 14, 14, &closeX, &closeY, &child);
    XMoveWindow(display, global, closeX - 100, closeY - 40);
    XRaiseWindow(display, settings);
    // The server has moved and stacked the windows before it takes the click below, and the
    // editor's connection gets their ConfigureNotify ahead of the click.
    XSync(display, False);

    click(settings, a.width - 14, 14);
    EXPECT_TRUE(closed("Information and Settings")) << "the click on the close button was lost";
}

// A drag on a window's title moves the window by the pointer's pixels.
TEST_F(CorvantisWindowsXTest, DraggingTheTitleMovesTheWindow) {
    const Window settings = qel::test::openSettingsWindow(display, *editor);
    ASSERT_NE(settings, 0u) << "the settings window was not shown";
    int x0 = 0, y0 = 0;
    rootPosition(display, settings, x0, y0);
    qel::test::dragWindow(display, *editor, settings, 100, 12, -40);
    int x1 = 0, y1 = 0;
    qel::test::pumpUntil(*editor, [&] {
        rootPosition(display, settings, x1, y1);
        return x1 - x0 == -40;
    });
    EXPECT_EQ(x1 - x0, -40);
    EXPECT_EQ(y1, y0);
}

// A second window opened where the first one is leaves the first one's title bar (24 high)
// uncovered, inside the screen.
TEST_F(CorvantisWindowsXTest, ASecondWindowKeepsTheFirstOnesTitleUncovered) {
    const Window settings = qel::test::openSettingsWindow(display, *editor);
    ASSERT_NE(settings, 0u) << "the settings window was not shown";
    const ScreenRect s = screenRect(display, settings);
    ASSERT_TRUE(editor->drag(editor->width() - 8 - 56 - 4 - 26, 4 + 12, 0, 0, 1, 0.0));
    const Window routing = waitForWindow("Channel Routing");
    ASSERT_NE(routing, 0u);
    const ScreenRect r = screenRect(display, routing);
    const ScreenRect title{s.x, s.y, s.w, 26};
    EXPECT_FALSE(r.meets(title)) << "routing at " << r.x << "," << r.y << " over the settings title at " << s.x << "," << s.y;
    const Screen* screen = DefaultScreenOfDisplay(display);
    EXPECT_GE(r.x, 0);
    EXPECT_LE(r.x + r.w, WidthOfScreen(screen));
    EXPECT_LE(r.y + r.h, HeightOfScreen(screen));
}

// The index of a top-level window in the server's stacking order (bottom first); -1 if absent.
int stackingIndex(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int found = -1;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == window) found = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Without a window manager (the test's X server has none) a press into a window raises it: the
// settings window, half covered by the global settings, comes on top with a click on its title,
// and the global settings come back on top with a click on a bare spot of their own.
TEST_F(CorvantisWindowsXTest, AClickRaisesTheWindowItLandsIn) {
    Window settings = 0;
    const Window global = openGlobalSettings(settings);
    ASSERT_NE(global, 0u);
    const ScreenRect s = screenRect(display, settings);
    XMoveWindow(display, global, s.x + s.w / 2, s.y + 40);
    XRaiseWindow(display, global);
    XSync(display, False);
    ASSERT_GT(stackingIndex(display, global), stackingIndex(display, settings));

    click(settings, 60, 12);
    EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] {
        return stackingIndex(display, settings) > stackingIndex(display, global);
    })) << "the settings window stayed under the global settings";
    // The global settings' status line, right of the settings window.
    XWindowAttributes g;
    ASSERT_TRUE(XGetWindowAttributes(display, global, &g));
    click(global, s.w / 2 + 20, g.height - 9);
    EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] {
        return stackingIndex(display, global) > stackingIndex(display, settings);
    })) << "the global settings stayed under the settings window";
}

// The preset manager and the routing presets window close with the button at their title's
// right end, as every other window does.
TEST_F(CorvantisWindowsXTest, PresetWindowsCloseWithTheirCloseButton) {
    const int right = editor->width();
    ASSERT_TRUE(editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.0));
    const Window manager = waitForWindow("Preset Manager - Tavrelo Corvantis");
    ASSERT_NE(manager, 0u);
    ASSERT_TRUE(editor->drag(right - 8 - 56 - 4 - 26, 4 + 12, 0, 0, 1, 0.0));
    const Window routing = waitForWindow("Channel Routing");
    ASSERT_NE(routing, 0u);
    click(routing, 8 + 60, 338);
    const Window presets = waitForWindow("Routing Presets");
    ASSERT_NE(presets, 0u);
    for (const char* title : {"Routing Presets", "Preset Manager - Tavrelo Corvantis"}) {
        const Window window = qel::test::findTopLevelWindow(display, title);
        ASSERT_NE(window, 0u) << title;
        XRaiseWindow(display, window);
        XSync(display, False);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &a));
        click(window, a.width - 14, 14);
        EXPECT_TRUE(closed(title)) << title << " stayed open";
    }
}

// The other windows, each from the button that opens it. The order keeps every button to be
// clicked clear of the windows opened before it: the main window's top row stays uncovered, and
// the routing window's presets window (opened to the right of its button) comes last there.
TEST_F(CorvantisWindowsXTest, EveryOtherWindowOpensFromItsButtonAsATopLevelWindow) {
    ASSERT_TRUE(qel::test::chooseFirstScheme(display, *editor));
    // The top bar: "Presets" (52 wide from x 204), "..." (24, after 4); at the right "Settings"
    // (56 wide) 8 from the edge, "Routing" (52) and "What's new" (76) 4 apart; all 24 high, 4
    // from the top. The group row's "Edit" of the spectrum mode (36 wide from x 630, at y 32).
    const int right = editor->width();
    // The preset manager opens below its button over the group row: the spectrum mode's "Edit"
    // goes first.
    const Window spectrum = openAndCompare(0, 630 + 18, 32 + 12, "Spectrum Mode", "window-spectrum-editor-1.0");
    ASSERT_NE(spectrum, 0u);
    // "Presets...": 90 x 24 in the head row (centred in the window), at x 168 and y 84.
    openAndCompare(spectrum, 168 + 45, 84 + 12, "Spectrum Mode Presets", "window-presets-1.0");

    openAndCompare(0, 204 + 26, 4 + 12, "Preset Manager - Tavrelo Corvantis", "window-preset-manager-1.0");

    openAndCompare(0, right - 8 - 56 - 4 - 52 - 4 - 38, 4 + 12, "What's new", "window-whatsnew-1.0");

    const Window routing = openAndCompare(0, right - 8 - 56 - 4 - 26, 4 + 12, "Channel Routing",
                                          "window-channel-routing-1.0");
    ASSERT_NE(routing, 0u);
    // The bottom row: "Channel Labels..." and "Group Names..." (120 x 24 each, 8 apart); above
    // it "Routing Presets" (120 x 24).
    openAndCompare(routing, 8 + 60, 367, "Channel Labels", "window-channel-label-setup-1.0");
    openAndCompare(routing, 8 + 120 + 8 + 60, 367, "Group Names", "window-group-name-setup-1.0");
    openAndCompare(routing, 8 + 60, 338, "Routing Presets", "window-preset-manager-routing-1.0");
}

// The windows that the preset manager and the preset menu open: "Set as Default" asks in the
// confirmation window (whose "Cancel" closes it again), "Load" without a file chooser tells so
// in the message window (closed by "Close"), "..." shows the preset menu in the popup list, an
// untitled window.
TEST_F(CorvantisWindowsXTest, PresetButtonsOpenTheConfirmationTheMessageAndThePopupList) {
    ASSERT_TRUE(qel::test::chooseFirstScheme(display, *editor));
    const Window manager = openAndCompare(0, 204 + 26, 4 + 12, "Preset Manager - Tavrelo Corvantis",
                                          "window-preset-manager-1.0");
    ASSERT_NE(manager, 0u);
    // "Set as Default": at the bottom right above the status line, x 484 to 580, y 312 to 334.
    const Window confirmation = openAndCompare(manager, 532, 323, "Set as Default?", "window-confirmation-1.0");
    ASSERT_NE(confirmation, 0u);
    // "Cancel": 90 x 24, left of the 120 wide confirm button, 8 from the window's right and bottom.
    click(confirmation, 360 - 8 - 120 - 45, 97 - 8 - 12);
    EXPECT_TRUE(closed("Set as Default?")) << "Cancel left the window open";

    // "Load" of the banks (48 x 22 at x 66, y 312) without a file chooser on the search path:
    // the message window says so.
    {
        const qel::test::ScopedEnv searchPath("PATH", "/nonexistent");
        const Window message = openAndCompare(manager, 66 + 24, 312 + 11, "File dialog", "window-message-1.0");
        ASSERT_NE(message, 0u);
        // "Close": 90 x 24, 8 from the window's right and bottom (the window is as tall as its
        // text needs).
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, message, &a));
        click(message, a.width - 8 - 45, a.height - 8 - 12);
        EXPECT_TRUE(closed("File dialog")) << "Close left the window open";
    }

    // "...": 24 x 24, 8 right of "Presets"; the list opens below it on the press.
    openAndCompare(0, 204 + 52 + 4 + 12, 4 + 12, "", "window-window-app-popup-list-1.0");
}

// Keys a user presses without an edit box open: the click that opened a window gave it the
// keys, so Escape closes a secondary window and hands the keys back to the host's window, closes
// the popup list over the main window, and Enter confirms a confirmation window (as its OK
// button does). A key the editor does not use, and Escape with nothing to close, reach the
// host's window instead.
TEST_F(CorvantisWindowsXTest, EscapeClosesEnterConfirmsAndOtherKeysReachTheHost) {
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    const KeyCode letter = XKeysymToKeycode(display, XK_a);
    ASSERT_NE(escape, 0);
    // The host's window as the host sees it: the key presses that arrive there.
    XSelectInput(display, editor->window(), KeyPressMask);
    XSync(display, False);
    const auto press = [&](KeyCode code) {
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XSync(display, False);
    };
    const auto hostPresses = [&] {
        int count = 0;
        XSync(display, False);
        XEvent event;
        while (XCheckWindowEvent(display, editor->window(), KeyPressMask, &event)) ++count;
        return count;
    };
    const Window settings = qel::test::openSettingsWindow(display, *editor);
    ASSERT_NE(settings, 0u) << "the settings window was not shown";
    click(settings, 100, 12);
    // The keys go where the server has the focus when it takes them: the click's effect first.
    ASSERT_TRUE(qel::test::pumpUntil(*editor, [&] { return qel::test::focusWithin(display, settings); })) << "the click gave no key focus";
    hostPresses();
    press(escape);
    EXPECT_TRUE(closed("Information and Settings")) << "Escape left the settings window open";
    EXPECT_EQ(hostPresses(), 0) << "the host saw the Escape that closed a window";
    Window focus = 0;
    qel::test::pumpUntil(*editor, [&] {
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == editor->window();
    });
    EXPECT_EQ(focus, editor->window()) << "the keys did not go back to the host's window";

    // "...": 24 x 24, 8 right of "Presets"; the list opens below it on the press.
    const std::set<Window> before = qel::test::shownTopLevelWindows(display);
    ASSERT_TRUE(editor->drag(204 + 52 + 4 + 12, 4 + 12, 0, 0, 1, 0.0));
    ASSERT_TRUE(qel::test::pumpUntil(*editor, [&] {
        return qel::test::shownTopLevelWindows(display).size() > before.size();
    })) << "no popup list";
    press(escape);
    EXPECT_TRUE(qel::test::pumpUntil(*editor, [&] {
        return qel::test::shownTopLevelWindows(display).size() == before.size();
    })) << "Escape left the popup list open";

    // Nothing left to close: Escape and an unused letter go to the host.
    hostPresses();
    press(escape);
    press(letter);
    int reached = 0;
    qel::test::pumpUntil(*editor, [&] { return (reached += hostPresses()) >= 2; });
    editor->pumpFor(0.1);  // nothing more arrives
    EXPECT_EQ(reached + hostPresses(), 2);

    // "Set as Default" of the preset manager (bottom right, x 484 to 580, y 312 to 334) asks first.
    ASSERT_TRUE(editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.0));
    const Window manager = waitForWindow("Preset Manager - Tavrelo Corvantis");
    ASSERT_NE(manager, 0u);
    click(manager, 532, 323);
    ASSERT_NE(waitForWindow("Set as Default?"), 0u);
    press(enter);
    EXPECT_TRUE(closed("Set as Default?")) << "Enter left the confirmation open";
    EXPECT_NE(qel::test::findTopLevelWindow(display, "Preset Manager - Tavrelo Corvantis"), 0u);
}

// The keys follow the window the user is in without a click into it: a window opened from the
// editor takes them (Escape closes the settings with the pointer off every window), and when a
// confirmation goes its keys return to the window it opened from (Escape then closes the preset
// manager). The key calls of the host's dispatcher, which the editor does not use, answer 0.
TEST_F(CorvantisWindowsXTest, KeysGoToTheWindowJustOpenedAndBackToItsOwner) {
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    ASSERT_NE(escape, 0);
    const auto press = [&](KeyCode code) {
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
        editor->pumpFor(0.2);
    };

    ASSERT_NE(qel::test::openSettingsWindow(display, *editor), 0u) << "the settings window was not shown";
    pointerToScreenCorner();
    editor->pumpFor(0.1);
    press(escape);
    EXPECT_TRUE(closed("Information and Settings")) << "Escape did not reach the settings window just opened";

    ASSERT_TRUE(editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.0));
    const Window manager = waitForWindow("Preset Manager - Tavrelo Corvantis");
    ASSERT_NE(manager, 0u);
    click(manager, 532, 323);
    ASSERT_NE(waitForWindow("Set as Default?"), 0u);
    pointerToScreenCorner();
    press(enter);
    EXPECT_TRUE(closed("Set as Default?")) << "Enter left the confirmation open";
    ASSERT_NE(qel::test::findTopLevelWindow(display, "Preset Manager - Tavrelo Corvantis"), 0u);
    press(escape);
    EXPECT_TRUE(closed("Preset Manager - Tavrelo Corvantis")) << "the keys did not return to the preset manager";

    for (const int32_t character : {int32_t{'a'}, int32_t{0x1B}}) {
        EXPECT_EQ(plugin->dispatch(vst::Opcode::EditKeyDown, character, 0, nullptr, 0.0f), 0) << character;
        EXPECT_EQ(plugin->dispatch(vst::Opcode::EditKeyUp, character, 0, nullptr, 0.0f), 0) << character;
    }
}

// A window the window manager activates takes the keys: the global settings hold them once
// opened, and when the server's input focus moves to the settings window under them (what a
// window manager does on a click into that window's frame, with no press for the editor),
// Escape closes the settings window.
TEST_F(CorvantisWindowsXTest, AWindowTheWindowManagerActivatesTakesTheKeys) {
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    ASSERT_NE(escape, 0);
    Window settings = 0;
    const Window global = openGlobalSettings(settings);
    ASSERT_NE(global, 0u);
    pointerToScreenCorner();
    ASSERT_TRUE(qel::test::pumpUntil(*editor, [&] { return qel::test::focusWithin(display, global); }))
        << "the global settings did not take the keys";
    XSetInputFocus(display, settings, RevertToParent, CurrentTime);
    XSync(display, False);
    editor->pumpFor(0.2);
    XTestFakeKeyEvent(display, escape, True, 0);
    XTestFakeKeyEvent(display, escape, False, 0);
    XSync(display, False);
    EXPECT_TRUE(closed("Information and Settings")) << "Escape did not reach the activated settings window";
}

// The on-screen keyboards open under the read-out whose edit box a double click opens (the
// global setting "show-virtual-keyboard" is on by default): the digital one for a level, the
// frequency one (with "K") for a frequency, the full one for a name; a right click on a name
// opens its copy-and-paste popup. Keyboards and popups are untitled windows: one at a time here.
struct UntitledWindowCase {
    const char* what;
    const char* golden;
    unsigned int button;
    int count;
};
class CorvantisUntitledWindowsXTest : public CorvantisWindowsXTest,
                                      public ::testing::WithParamInterface<UntitledWindowCase> {};

TEST_P(CorvantisUntitledWindowsXTest, OpensFromItsViewAndDrawsItsGoldenImage) {
    const UntitledWindowCase& c = GetParam();
    ASSERT_TRUE(qel::test::chooseFirstScheme(display, *editor));
    const std::string what = c.what;
    const int right = editor->width();
    if (what == "output gain") {
        // The output gain's read-out below its knob (56 x 18 at x 776, y 265).
        openAndCompare(0, 776 + 28, 265 + 9, "", c.golden, c.button, c.count);
    } else if (what == "spectrum low frequency") {
        const Window spectrum = openAndCompare(0, 630 + 18, 32 + 12, "Spectrum Mode", "window-spectrum-editor-1.0");
        ASSERT_NE(spectrum, 0u);
        // "FREQ LOW"'s read-out: 70 x 18 at x 147, y 410.
        openAndCompare(spectrum, 147 + 35, 410 + 9, "", c.golden, c.button, c.count);
    } else {
        const Window routing = openAndCompare(0, right - 8 - 56 - 4 - 26, 4 + 12, "Channel Routing",
                                              "window-channel-routing-1.0");
        ASSERT_NE(routing, 0u);
        const Window names = openAndCompare(routing, 8 + 120 + 8 + 60, 367, "Group Names", "window-group-name-setup-1.0");
        ASSERT_NE(names, 0u);
        // The first group's name, right of its caption, in the row at y 32 to 54.
        openAndCompare(names, 82, 43, "", c.golden, c.button, c.count);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, CorvantisUntitledWindowsXTest,
    ::testing::Values(UntitledWindowCase{"output gain", "window-virtual-keyboard-digital-1.0", 1, 2},
                      UntitledWindowCase{"spectrum low frequency", "window-virtual-keyboard-freq-1.0", 1, 2},
                      UntitledWindowCase{"group name", "window-virtual-keyboard-1.0", 1, 2},
                      UntitledWindowCase{"group name", "window-label-copy-paste-1.0", 3, 1}));

}  // namespace
