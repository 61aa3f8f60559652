// The top bar's program display end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window, its arrows clicked with XTest. The arrows walk
// the host's programs one by one, all of them, wrapping at both ends; the name box shows a
// different picture for every program and, after the host's own program change, the picture it
// showed for that program. The editor's program changes reach the host as automation, the
// host's own as display updates; a host edit made on the audio thread just before an arrow stays
// with the program it was made in. Tests skip without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/Plugin/VST/AudioThread.h"
#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SineOutputLevel.h"

namespace programselectorxtest {
namespace {

struct Point {
    int32_t x;
    int32_t y;
};

// At UI scale 1 the program display fills the top bar between the preset menu's "..." (ending
// at x 284) and the bypass (from x 554), 4 pixels clear of both: the previous arrow (16 wide)
// at x 288, the next arrow (16 wide) ending at x 550, the name box between them 2 apart; all
// 24 high from y 4.
constexpr Point kPrevious{288 + 8, 16};
constexpr Point kNext{550 - 8, 16};
constexpr int32_t kBoxLeft = 288 + 16 + 2;
constexpr int32_t kBoxWidth = 550 - 16 - 2 - kBoxLeft;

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

// The host's audio thread moves 1OGain to +9.6 dB (automation played back) and the user steps
// to the next program with the arrow, before any block has taken the edit or after one block
// that has delivered it to the audio side only: the next program keeps its own value after the
// following blocks, and back (the other arrow) the edit is there again, shown and heard.
TEST_F(ProgramSelectorXTest, AHostEditJustBeforeAnArrowStaysWithItsProgram) {
    constexpr int32_t kOutGain = 3;  // "1OGain"
    constexpr float kEdit = 0.9f;    // +9.6 dB
    plugin->resume();
    qel::test::AudioThread audio;
    int64_t sample = 0;
    // The settled output level (the first output's RMS) after `blocks` blocks on the audio thread.
    const auto play = [&](int32_t blocks) {
        double level = 0.0;
        audio.run([&] { level = qel::test::sineOutputLevel(*plugin, 1000.0, 44100.0, 512, blocks, sample); });
        return level;
    };
    for (const int32_t between : {0, 1}) {
        SCOPED_TRACE(std::to_string(between) + " blocks between the edit and the arrow");
        const int32_t program = 3 + 2 * between;
        std::string error;
        ASSERT_TRUE(plugin->setProgram(program + 1, error)) << error;
        const float next = plugin->parameter(kOutGain).value;
        ASSERT_NE(next, kEdit);
        ASSERT_TRUE(plugin->setProgram(program, error)) << error;
        const double unedited = play(24);

        audio.run([&] { plugin->effect()->setParameter(plugin->effect(), kOutGain, kEdit); });
        if (between > 0) play(between);
        click(kNext, program + 1);
        // Blocks deliver whatever the audio thread left, and the editor's idle calls bring it
        // into the current values.
        play(4);
        editor->pumpFor(0.3);
        EXPECT_EQ(plugin->parameter(kOutGain).value, next) << "the next program took the edit";

        click(kPrevious, program);
        EXPECT_EQ(plugin->parameter(kOutGain).value, kEdit) << "the program lost its edit";
        const double edited = play(24);
        EXPECT_GT(20.0 * std::log10(edited / unedited), 6.0) << "the edit is not heard";
    }
}

}  // namespace
}  // namespace programselectorxtest
