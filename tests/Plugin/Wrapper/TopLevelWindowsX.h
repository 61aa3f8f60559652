// Test support: the editor's own top-level windows on the X server (settings, preset manager,
// message windows), found by their titles and clicked through XTest while the editor host pumps.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tools/vsthost/EditorHost.h"

// Xlib after the project's headers: its macros (None, Status, ...) would rename their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace qel::test {

// The viewable top-level window with that title, or 0.
inline Window findTopLevelWindow(Display* display, const std::string& name) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        // The editor writes WM_NAME as UTF8_STRING, which XFetchName does not return.
        XTextProperty title{};
        XWindowAttributes a;
        if (XGetWMName(display, children[i], &title) && title.value != nullptr) {
            const std::string text(reinterpret_cast<const char*>(title.value), title.nitems);
            if (text == name && XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) {
                found = children[i];
            }
            XFree(title.value);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Whether the X input focus is on the window or on a window inside it.
inline bool focusWithin(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    while (focus != 0 && focus != PointerRoot && focus != window) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
        if (children != nullptr) XFree(children);
        focus = parent == root ? 0 : parent;
    }
    return focus == window;
}

// The pixels of a rectangle (left and top inside, right and bottom outside) of a window as the
// server holds them, row by row; empty when the server gives none.
inline std::vector<unsigned long> windowPixels(Display* display, Window window, int left, int top, int right,
                                               int bottom) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int y = 0; y < bottom - top; ++y) {
        for (int x = 0; x < right - left; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
}

// Pumps the editor until the window is shown; 0 when it is not (pumpUntil's cap).
inline Window waitForTopLevelWindow(Display* display, vsthost::EditorHost& editor, const std::string& name) {
    Window w = 0;
    pumpUntil(editor, [&] { return (w = findTopLevelWindow(display, name)) != 0; });
    return w;
}

// Pumps the editor until no window titled so is shown; whether it went.
inline bool waitForTopLevelWindowGone(Display* display, vsthost::EditorHost& editor, const std::string& name) {
    return pumpUntil(editor, [&] { return findTopLevelWindow(display, name) == 0; });
}

// A click (`count` clicks in a row: 2 is a double click) with a pointer button (1 left, 3
// right) at a point of a window, through XTest on the root window's coordinates. On return the
// server has delivered the clicks to the editor's connection; the caller waits for their effect.
inline void clickWindow(Display* display, vsthost::EditorHost& editor, Window window, int x, int y,
                        unsigned int button = 1, int count = 1) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(display, button, True, 0);
        XTestFakeButtonEvent(display, button, False, 0);
        XFlush(display);
        editor.pumpFor(0.02);
    }
    XSync(display, False);
}

// Key presses through XTest, one after the other with the editor pumping between them. On
// return the server has delivered them to the editor's connection; the caller waits for their
// effect.
inline void typeKeys(Display* display, vsthost::EditorHost& editor, const std::vector<KeySym>& keys) {
    for (KeySym key : keys) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
        editor.pumpFor(0.05);
    }
    XSync(display, False);
}

// Opens the settings window (its title "Information and Settings") with a click on the main window's settings
// button at UI scale 1, as a user does; the window, or 0 when it is not shown. Its setting rows
// are at the points of SelectorPoints.h.
inline Window openSettingsWindow(Display* display, vsthost::EditorHost& editor) {
    if (!editor.drag(editor.width() - kSettingsButtonFromTopRight.x, kSettingsButtonFromTopRight.y, 0, 0, 1, 0.05)) {
        return 0;
    }
    return waitForTopLevelWindow(display, editor, "Information and Settings");
}

// Chooses the first colour scheme ("Military", the default) in the settings window and closes the
// window again with its close button (at its top right), as a user does: the loaded module keeps
// the scheme that an earlier test of the process chose, and golden images show the default.
inline bool chooseFirstScheme(Display* display, vsthost::EditorHost& editor) {
    const Window settings = openSettingsWindow(display, editor);
    if (settings == 0) return false;
    clickWindow(display, editor, settings, kPaletteMilitary.x, kPaletteMilitary.y);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, settings, &a)) return false;
    clickWindow(display, editor, settings, a.width - 14, 14);
    return waitForTopLevelWindowGone(display, editor, "Information and Settings");
}

// A left-button drag through XTest from a point of a window, dx pixels along x in steps of 4
// with the editor pumping between them. On return the server has delivered the drag to the
// editor's connection; the caller waits for its effect.
inline void dragWindow(Display* display, vsthost::EditorHost& editor, Window window, int x, int y, int dx) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XFlush(display);
    editor.pumpFor(0.05);
    const int step = dx < 0 ? -4 : 4;
    for (int d = step; (d < 0 ? -d : d) <= (dx < 0 ? -dx : dx); d += step) {
        XTestFakeMotionEvent(display, -1, rx + d, ry, 0);
        XFlush(display);
        editor.pumpFor(0.02);
    }
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

// The viewable top-level windows of the server.
inline std::set<Window> shownTopLevelWindows(Display* display) {
    std::set<Window> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) shown.insert(children[i]);
    }
    if (children != nullptr) XFree(children);
    return shown;
}

// Pumps the editor until a viewable top-level window shows that is not in `before` (a popup list
// just opened: untitled); that window, or 0 after pumpUntil's cap.
inline Window waitForNewTopLevelWindow(Display* display, vsthost::EditorHost& editor, const std::set<Window>& before) {
    Window shown = 0;
    pumpUntil(editor, [&] {
        for (Window w : shownTopLevelWindows(display)) {
            if (before.count(w) == 0) shown = w;
        }
        return shown != 0;
    });
    return shown;
}

// The module's editor (ModuleEditorXTest) with a second connection to the X server, through
// which the tests find and click the editor's top-level windows.
class ModuleEditorWindowsXTest : public ModuleEditorXTest {
protected:
    void SetUp() override {
        ModuleEditorXTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        ModuleEditorXTest::TearDown();
        if (display != nullptr) XCloseDisplay(display);
        display = nullptr;
    }

    // Moves the pointer to window point (x, y) of the editor, buttons as they are; the caller
    // waits for its effect.
    void movePointer(int32_t x, int32_t y) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor->window(), DefaultRootWindow(display), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        XFlush(display);
    }

    Display* display = nullptr;
};

}  // namespace qel::test
