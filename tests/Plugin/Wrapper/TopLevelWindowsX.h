// Test support: the editor's own top-level windows on the X server (settings, preset manager,
// message windows), found by their titles and clicked through XTest while the editor host pumps.
#pragma once

#include <string>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tools/vsthost/EditorHost.h"

// Xlib after the project's headers: its macros (None, Status, ...) would rename their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

// Pumps the editor until the window is shown, at most 2.5 seconds; 0 when it is not.
inline Window waitForTopLevelWindow(Display* display, vsthost::EditorHost& editor, const std::string& name) {
    for (int i = 0; i < 50; ++i) {
        editor.pumpFor(0.05);
        if (Window w = findTopLevelWindow(display, name)) return w;
    }
    return 0;
}

// A left click at a point of a window, through XTest on the root window's coordinates, then
// 0.2 seconds of pumping.
inline void clickWindow(Display* display, vsthost::EditorHost& editor, Window window, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(display, -1, rx, ry, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    editor.pumpFor(0.2);
}

// The module's editor (ModuleEditorXTest) with a connection of the test's own to the same
// server, to find and click the editor's other top-level windows.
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

    Display* display = nullptr;
};

}  // namespace qel::test
