// The top bar's program display end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window, its arrows clicked with XTest. The arrows walk
// the host's programs one by one, all of them, wrapping at both ends; the name box shows a
// different picture for every program and, after the host's own program change, the picture it
// showed for that program. The editor's program changes reach the host as automation, the
// host's own as display updates. Tests skip without a display.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"

namespace {

struct Point {
    int32_t x;
    int32_t y;
};

// At UI scale 1 the program display fills the top bar between the preset menu's "..." (ending
// at x 324) and the bypass (from x 488), 8 pixels clear of both: the previous arrow (20 wide)
// at x 332, the next arrow (20 wide) ending at x 480, the name box between them 2 apart; all
// 24 high from y 4.
constexpr Point kPrevious{332 + 10, 16};
constexpr Point kNext{480 - 10, 16};
constexpr int32_t kBoxLeft = 332 + 20 + 2;
constexpr int32_t kBoxWidth = 480 - 20 - 2 - kBoxLeft;

class ProgramSelectorXTest : public qel::test::ModuleEditorXTest {
protected:
    // A click on the arrow, waited for until the host's current program is `program`.
    void click(Point p, int32_t program) {
        ASSERT_TRUE(editor->drag(p.x, p.y, 0, 0, 1, 0.05));
        EXPECT_TRUE(pumpUntil([&] { return plugin->currentProgram() == program; }));
    }
    // The name box's pixels.
    std::string box() {
        const vsthost::RgbImage image = capture();
        std::string pixels;
        for (int32_t y = 6; y < 26; ++y) {
            for (int32_t x = kBoxLeft + 2; x < kBoxLeft + kBoxWidth - 2; ++x) pixels += pixel(image, x, y);
        }
        return pixels;
    }
    // Waits frame by frame until the box shows `expected`.
    bool boxBecomes(const std::string& expected) {
        return pumpUntil([&] { return box() == expected; });
    }
    // The box's pixels once they differ from `before`.
    std::string boxAfter(const std::string& before) {
        std::string now;
        pumpUntil([&] { return (now = box()) != before; });
        return now;
    }
};

TEST_F(ProgramSelectorXTest, ArrowsStepThroughEveryProgramAndTheBoxFollowsTheHost) {
    const int32_t programs = plugin->effect()->numPrograms;
    ASSERT_EQ(programs, 17);
    std::set<std::string> names;
    for (int32_t i = 0; i < programs; ++i) names.insert(plugin->programName(i));
    ASSERT_EQ(static_cast<int32_t>(names.size()), programs) << "program names are not all different";
    ASSERT_EQ(plugin->currentProgram(), 0);

    // The editor's program changes are the plug-in's own: the values they move reach the host as
    // automation.
    const int32_t automatedBefore = plugin->automateCount();
    std::vector<std::string> shown{box()};
    for (int32_t step = 1; step <= programs; ++step) {
        SCOPED_TRACE(step);
        click(kNext, step % programs);
        EXPECT_EQ(plugin->currentProgram(), step % programs);
        if (step < programs) shown.push_back(boxAfter(shown.back()));
    }
    EXPECT_TRUE(boxBecomes(shown[0])) << "after the last program comes the first";
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size())
        << "two programs look the same in the box";
    click(kPrevious, programs - 1);
    EXPECT_EQ(plugin->currentProgram(), programs - 1);
    EXPECT_TRUE(boxBecomes(shown[static_cast<size_t>(programs - 1)]));

    EXPECT_GT(plugin->automateCount(), automatedBefore);

    // The host's own program changes are no automation: the host is asked to update its display.
    const int32_t automated = plugin->automateCount();
    std::string error;
    for (int32_t index : {4, 11, 0}) {
        SCOPED_TRACE(index);
        const int32_t updates = plugin->updateDisplayCount();
        ASSERT_TRUE(plugin->setProgram(index, error)) << error;
        EXPECT_EQ(plugin->updateDisplayCount(), updates + 1);
        EXPECT_TRUE(boxBecomes(shown[static_cast<size_t>(index)]));
    }
    EXPECT_EQ(plugin->automateCount(), automated);
}

}  // namespace
