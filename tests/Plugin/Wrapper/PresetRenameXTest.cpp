// Renaming in the preset manager as a user does it, through Corvantis.so in tools/vsthost's
// editor window on an X server: a second, slow click on the selected row of a list opens the
// row's edit box, the keys typed go into it and Return stores the name (a session program's
// name is the host's program name). Tests skip without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace presetrenamextest {
namespace {

class PresetRenameXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    // The preset manager button: 52 x 24 at (204, 4) of the main window.
    Window openManager() {
        if (!editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.05)) return 0;
        const Window manager = qel::test::waitForTopLevelWindow(display, *editor, "Preset Manager - Tavrelo Corvantis");
        editor->pumpFor(0.3);
        return manager;
    }
    void click(Window window, int x, int y, int count = 1) { qel::test::clickWindow(display, *editor, window, x, y, 1, count); }
    // The pixels of a band of the window, one string per pixel.
    std::vector<std::string> band(Window window, int x0, int y0, int x1, int y1) {
        std::vector<std::string> pixels;
        XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        for (int y = 0; y < y1 - y0; ++y) {
            for (int x = 0; x < x1 - x0; ++x) pixels.push_back(std::to_string(XGetPixel(image, x, y) & 0xFFFFFF));
        }
        XDestroyImage(image);
        return pixels;
    }
    void type(const std::vector<KeySym>& keys) { qel::test::typeKeys(display, *editor, keys); }
};

// The preset list's rows are 17 pixels apart from y 60 (the first row's middle), between x 266
// and 620; program 2 of the session bank is the third row.
TEST_F(PresetRenameXTest, ASecondClickOnASelectedProgramEditsItsName) {
    const Window manager = openManager();
    ASSERT_NE(manager, 0u) << "the preset manager was not shown";
    const int x = 400;
    const int y = 60 + 2 * 17;
    ASSERT_NE(plugin->programName(2), "xy");
    click(manager, x, y);
    // Slower than a double click (which activates the program).
    editor->pumpFor(0.8);
    const std::vector<std::string> selected = band(manager, 266, y - 8, 620, y + 8);
    click(manager, x, y);
    std::vector<std::string> editing;
    ASSERT_TRUE(qel::test::pumpUntilChanged(*editor, [&] { return band(manager, 266, y - 8, 620, y + 8); }, selected,
                                            editing, 5))
        << "no edit box over the clicked row";
    type({XK_x, XK_y, XK_Return});
    EXPECT_TRUE(pumpUntil([&] { return plugin->programName(2) == "xy"; })) << plugin->programName(2);
    EXPECT_EQ(plugin->programName(2), "xy");
    // The row next to it kept its name.
    EXPECT_NE(plugin->programName(1), "xy");
}

}  // namespace
}  // namespace presetrenamextest
