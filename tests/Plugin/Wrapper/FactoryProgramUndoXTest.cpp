// A factory program chosen in the top bar's "..." menu, then undone, end to end on an X server
// (the test command starts Xvfb): Corvantis.so in tools/vsthost's editor window, its knob
// dragged, the menu and the undo button clicked with XTest. The chosen program becomes current
// with its own undo history; undo gives that program back what it held before, and the program
// that was current before keeps its edits, its name and its history. Tests skip without a
// display.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace factoryprogramundoxtest {
namespace {

constexpr int32_t kOutGain = 3;  // "1OGain"
// At UI scale 1: the output-gain knob's face (the "out-gain" view at (776, 206), the face at
// (0.5, 0.45) of the 56 x 59 knob); the undo button, the first 18 x 24 picture button of the
// "history" view at (98, 4); the preset menu's "..." (24 x 24, 4 right of the 52 wide
// "Presets" at x 204).
constexpr int32_t kKnobX = 776 + 28;
constexpr int32_t kKnobY = 206 + 27;
constexpr int32_t kUndoX = 98 + 9;
constexpr int32_t kUndoY = 4 + 12;
constexpr int32_t kMenuX = 204 + 52 + 4 + 12;
constexpr int32_t kMenuY = 4 + 12;
// The menu's rows: "Session Bank", "Factory ROM"; the factory program "Vocal Presence Lift" is
// the third row of the Factory submenu, the host's program 2 (shown as "3").
constexpr int32_t kFactoryRow = 1;
constexpr int32_t kProgram = 2;
constexpr const char* kProgramName = "Vocal Presence Lift";

class FactoryProgramUndoXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    float outGain() { return plugin->parameter(kOutGain).value; }
    // Pumps until the output gain holds the value, within 1e-6; whether it does.
    bool outGainBecomes(float v) {
        return pumpUntil([&] { return std::fabs(outGain() - v) <= 1e-6f; }, 10.0);
    }
    // A drag of the knob up by 40 pixels, waited for until the host has seen its gesture end;
    // the new value.
    float dragKnobUp() {
        const size_t before = plugin->editCalls().size();
        EXPECT_TRUE(editor->drag(kKnobX, kKnobY, 0, -40, 8, 0.04));
        EXPECT_TRUE(pumpUntil([&] { return qel::test::gestureEnded(*plugin, before); })) << "the drag's gesture ends";
        editor->pumpFor(0.1);
        return outGain();
    }
    void hostProgram(int32_t index) {
        std::string error;
        ASSERT_TRUE(plugin->setProgram(index, error)) << error;
        editor->pumpFor(0.2);
    }
    void undo() { ASSERT_TRUE(editor->drag(kUndoX, kUndoY, 0, 0, 1, 0.04)); }
    // "..." -> "Factory ROM" -> the factory program of that row, clicked as a user does.
    void chooseFactoryProgram(int32_t row) {
        const std::set<Window> before = qel::test::shownTopLevelWindows(display);
        ASSERT_TRUE(editor->drag(kMenuX, kMenuY, 0, 0, 1, 0.0));
        const Window banks = qel::test::waitForNewTopLevelWindow(display, *editor, before);
        ASSERT_NE(banks, 0u) << "no preset menu";
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display, banks, &a));
        const int32_t rowHeight = a.height / 2;
        std::set<Window> shown = qel::test::shownTopLevelWindows(display);
        qel::test::clickWindow(display, *editor, banks, a.width / 2, rowHeight * kFactoryRow + rowHeight / 2);
        const Window programs = qel::test::waitForNewTopLevelWindow(display, *editor, shown);
        ASSERT_NE(programs, 0u) << "no Factory submenu";
        qel::test::clickWindow(display, *editor, programs, 24, rowHeight * row + rowHeight / 2);
        EXPECT_TRUE(pumpUntil([&] { return qel::test::shownTopLevelWindows(display) == before; }))
            << "the menu stayed open";
    }
};

// A few edits in program 1, then the factory program "Vocal Presence Lift" from the menu, then
// undo: the chosen program, which the user had edited once before, gets that edit back; its
// name stays; program 1 keeps its edits and the undo history that recorded them.
TEST_F(FactoryProgramUndoXTest, UndoAfterAFactoryProgramTouchesOnlyThatProgram) {
    ASSERT_EQ(plugin->programName(kProgram), kProgramName);
    hostProgram(kProgram);
    const float factory = outGain();
    const float ownEdit = dragKnobUp();
    ASSERT_GT(ownEdit, factory + 0.01f);

    hostProgram(0);
    const float first = dragKnobUp();
    const float second = dragKnobUp();
    ASSERT_GT(second, first + 0.01f);
    const std::string firstName = plugin->programName(0);

    chooseFactoryProgram(kProgram);
    ASSERT_TRUE(pumpUntil([&] { return plugin->currentProgram() == kProgram; })) << "the factory program is not current";
    EXPECT_TRUE(outGainBecomes(factory)) << "the factory program's value is not applied: " << outGain();
    EXPECT_EQ(plugin->programName(kProgram), kProgramName);

    undo();
    EXPECT_TRUE(outGainBecomes(ownEdit)) << "undo did not give the program its own edit back: " << outGain();
    editor->pumpFor(0.3);
    EXPECT_EQ(plugin->currentProgram(), kProgram);
    EXPECT_EQ(plugin->programName(kProgram), kProgramName) << "undo renamed the program";
    EXPECT_EQ(plugin->programName(0), firstName);

    // Program 1 kept its edits, and its history: undo there takes its last drag back.
    hostProgram(0);
    EXPECT_TRUE(outGainBecomes(second)) << outGain();
    undo();
    EXPECT_TRUE(outGainBecomes(first)) << "program 1's history is gone: " << outGain();

    // Back in the factory program, its contents are those the undo left.
    hostProgram(kProgram);
    EXPECT_TRUE(outGainBecomes(ownEdit)) << outGain();
    EXPECT_EQ(plugin->programName(kProgram), kProgramName);
}

}  // namespace
}  // namespace factoryprogramundoxtest
