// Keys in the editor's secondary windows as a user presses them, through Corvantis.so in
// tools/vsthost's editor window on an X server: the keys reach the window the user types into,
// whatever windows opened before it. Tests skip without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Support/ScopedEnv.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace toolwindowkeysxtest {
namespace {

class ToolWindowKeysXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    void click(Window window, int x, int y, int count = 1) {
        qel::test::clickWindow(display, *editor, window, x, y, 1, count);
    }
    void type(const std::vector<KeySym>& keys) { qel::test::typeKeys(display, *editor, keys); }
    // The routing window, from the top bar's "Routing" (66 wide, 6 left of "Settings"); 0 when
    // it is not shown.
    Window openRouting() {
        if (!editor->drag(editor->width() - 8 - 56 - 4 - 26, 4 + 12, 0, 0, 1, 0.0)) return 0;
        return qel::test::waitForTopLevelWindow(display, *editor, "Channel Routing");
    }
    // The group names window from the routing window's "Group Names..." (120 x 24 right of
    // "Channel Labels...", y 355), with the first group's name box open for editing (a double
    // click right of its caption, in the row at y 32 to 54); 0 when it is not shown.
    Window editFirstGroupName(Window routing) {
        // A window opened before (the presets window, where an earlier test of the process
        // left it) may cover the button.
        XRaiseWindow(display, routing);
        XSync(display, False);
        click(routing, 8 + 120 + 8 + 60, 367);
        const Window names = qel::test::waitForTopLevelWindow(display, *editor, "Group Names");
        if (names == 0) return 0;
        editor->pumpFor(0.3);
        click(names, 82, 43, 2);
        editor->pumpFor(0.3);
        return names;
    }
    // The main window's group row (below the top bar, 24 high), where the group buttons show
    // the groups' names.
    std::vector<std::string> groupRow() {
        const vsthost::RgbImage image = capture();
        std::vector<std::string> row;
        for (int32_t y = 32; y < 56; ++y) {
            for (int32_t x = 0; x < 320; ++x) row.push_back(pixel(image, x, y));
        }
        return row;
    }
};

// The routing window opens "Routing Presets" (120 x 24 at x 8, y 326) and then "Group Names...",
// which opens over the presets window; the keys typed into the first group's name box name the
// group. (The click into the routing window moved the keys away from the presets
// window and back to the names window just opened: the server's reports of those moves, read
// after both, must not send the keys back and forth between the windows.)
TEST_F(ToolWindowKeysXTest, GroupNamesOpenedOverRoutingPresetsTakeTheTypedName) {
    const Window routing = openRouting();
    ASSERT_NE(routing, 0u);
    click(routing, 8 + 60, 338);
    ASSERT_NE(qel::test::waitForTopLevelWindow(display, *editor, "Routing Presets"), 0u);
    ASSERT_NE(editFirstGroupName(routing), 0u);
    const std::vector<std::string> before = groupRow();
    type({XK_q, XK_z, XK_x, XK_Return});
    std::vector<std::string> after;
    EXPECT_TRUE(qel::test::pumpUntilChanged(*editor, [&] { return groupRow(); }, before, after))
        << "the typed name did not reach the group";
}

// A message window closes on Escape also once a click into its text gave that text the keys
// (they scroll it): the text has no use for Escape. The preset manager's "Load" of the banks
// (48 x 22 at x 66, y 312) without a file chooser on the search path opens one; its text starts
// below the 24 high title bar.
TEST_F(ToolWindowKeysXTest, EscapeClosesAMessageWindowAfterAClickIntoItsText) {
    ASSERT_TRUE(editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.0));
    const Window manager = qel::test::waitForTopLevelWindow(display, *editor, "Preset Manager - Tavrelo Corvantis");
    ASSERT_NE(manager, 0u);
    const qel::test::ScopedEnv searchPath("PATH", "/nonexistent");
    click(manager, 66 + 24, 312 + 11);
    const Window message = qel::test::waitForTopLevelWindow(display, *editor, "File dialog");
    ASSERT_NE(message, 0u);
    click(message, 60, 24 + 14);
    ASSERT_TRUE(pumpUntil([&] { return qel::test::focusWithin(display, message); })) << "the click gave no key focus";
    editor->pumpFor(0.2);
    type({XK_Escape});
    EXPECT_TRUE(qel::test::waitForTopLevelWindowGone(display, *editor, "File dialog"))
        << "Escape left the message window open";
    EXPECT_NE(qel::test::findTopLevelWindow(display, "Preset Manager - Tavrelo Corvantis"), 0u);
}

// A name typed past the end of its edit box keeps the caret in sight: the box scrolls its text.
// The first group's name box in the group names window (x 78 to 252 of its row) gets 14
// capital Ws, which pass its end; each key after them changes what the box shows, its text
// moving or its caret blinking (a box that kept showing the text's start would not change).
TEST_F(ToolWindowKeysXTest, ANameTypedPastTheEndOfItsBoxKeepsTheCaretInSight) {
    const Window routing = openRouting();
    ASSERT_NE(routing, 0u);
    const Window names = editFirstGroupName(routing);
    ASSERT_NE(names, 0u);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, 0);
    type(std::vector<KeySym>(14, XK_W));
    XTestFakeKeyEvent(display, shift, False, 0);
    XSync(display, False);
    const auto box = [&] { return qel::test::windowPixels(display, names, 78, 34, 252, 54); };
    std::vector<unsigned long> shown = qel::test::pumpUntilSteady(*editor, box);
    for (const KeySym key : {XK_m, XK_i}) {
        type({key});
        std::vector<unsigned long> after;
        EXPECT_TRUE(qel::test::pumpUntilChanged(*editor, box, shown, after, 1)) << "the box did not follow the caret";
        shown = after;
    }
}

}  // namespace
}  // namespace toolwindowkeysxtest
