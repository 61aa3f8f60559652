// The output-gain knob end to end on an X server (the test command starts Xvfb): Corvantis.so in
// tools/vsthost's editor window, dragged with XTest. The host receives the output gain's
// automation inside one begin/end edit pair, the audio output follows the new gain, and a host
// change of the parameter redraws the knob at the next frame. Tests skip without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/HostEditGesture.h"
#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SineOutputLevel.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantisknobxtest {
namespace {

using vsthost::RgbImage;

constexpr int32_t kOutGain = 3;
// The knob's face centre in the editor window at UI scale 1: the "out-gain" view at (776, 206)
// in the right column, the face at (0.5, 0.45) of the 56 x 59 knob.
constexpr int32_t kKnobX = 776 + 28;
constexpr int32_t kKnobY = 206 + 27;
constexpr int32_t kFrames = 512;  // the block size the fixture configures
// The centres of the undo and redo buttons: the "history" view at (98, 4) in the top bar, three
// 18 x 24 picture buttons in a row (undo, change log, redo).
constexpr int32_t kUndoX = 98 + 9;
constexpr int32_t kRedoX = 98 + 2 * 18 + 9;
constexpr int32_t kHistoryButtonY = 4 + 12;

class CorvantisKnobXTest : public qel::test::ModuleEditorXTest {
protected:
    void beforeEditorOpens() override { plugin->resume(); }

    // The RMS of the first output after `blocks` blocks of a 0.25 sine on every input.
    double outputLevel(int blocks) { return qel::test::sineOutputLevel(*plugin, 1000.0, 44100.0, kFrames, blocks, m_sample); }
    // A left click as a user makes it; the caller waits for its effect.
    void click(int32_t x, int32_t y) { ASSERT_TRUE(editor->drag(x, y, 0, 0, 1, 0.04)); }
    // A drag of the knob up by 40 pixels, waited for until the host has seen its gesture end.
    void dragKnobUp() {
        const size_t before = plugin->editCalls().size();
        ASSERT_TRUE(editor->drag(kKnobX, kKnobY, 0, -40, 8, 0.04));
        EXPECT_TRUE(pumpUntil([&] { return qel::test::gestureEnded(*plugin, before); })) << "the drag's gesture ends";
    }
    // The gain in dB that the parameter's display text shows ("-3.5" and the like).
    double displayedGain() { return std::strtod(plugin->parameter(kOutGain).display.c_str(), nullptr); }
    // The pixels of the knob's square around its face.
    std::vector<uint8_t> knobPixels() {
        RgbImage image;
        std::string error;
        EXPECT_TRUE(editor->capture(image, error)) << error;
        std::vector<uint8_t> pixels;
        for (int32_t y = kKnobY - 30; y < kKnobY + 30; ++y) {
            for (int32_t x = kKnobX - 30; x < kKnobX + 30; ++x) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
                if (at + 2 < image.rgb.size()) pixels.insert(pixels.end(), &image.rgb[at], &image.rgb[at] + 3);
            }
        }
        return pixels;
    }

    int64_t m_sample = 0;
};

TEST_F(CorvantisKnobXTest, DragIsOneHostGestureAndTheOutputFollows) {
    const float before = plugin->parameter(kOutGain).value;
    const double gainBefore = displayedGain();
    const double levelBefore = outputLevel(40);
    ASSERT_GT(levelBefore, 0.0);

    dragKnobUp();
    const float after = plugin->parameter(kOutGain).value;
    EXPECT_GT(after, before + 0.01f);

    qel::test::expectOneEditGesture(plugin->editCalls(), kOutGain, after);

    // The output level moves by the gain that the parameter's text shows (once the gain has
    // settled: the level of the last of 40 blocks).
    const double gainAfter = displayedGain();
    EXPECT_GT(gainAfter, gainBefore + 1.0);
    const double levelAfter = outputLevel(40);
    EXPECT_NEAR(20.0 * std::log10(levelAfter / levelBefore), gainAfter - gainBefore, 0.25);
}

TEST_F(CorvantisKnobXTest, UndoAndRedoButtonsTakeTheDragBackAndForth) {
    editor->pumpFor(0.2);
    const float before = plugin->parameter(kOutGain).value;
    dragKnobUp();
    const float dragged = plugin->parameter(kOutGain).value;
    ASSERT_GT(dragged, before + 0.01f);

    // The host reads the value back and is told of it by an automation call.
    auto expectHostSees = [this](float value) {
        EXPECT_TRUE(pumpUntil([&] { return std::fabs(plugin->parameter(kOutGain).value - value) <= 1e-6f; }));
        EXPECT_NEAR(plugin->parameter(kOutGain).value, value, 1e-6);
        const auto calls = plugin->editCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().opcode, vst::HostOpcode::Automate);
        EXPECT_EQ(calls.back().index, kOutGain);
        EXPECT_NEAR(calls.back().value, value, 1e-6);
    };
    click(kUndoX, kHistoryButtonY);
    expectHostSees(before);
    click(kRedoX, kHistoryButtonY);
    expectHostSees(dragged);
}

TEST_F(CorvantisKnobXTest, HostChangeRedrawsTheKnobAtTheNextFrame) {
    editor->pumpFor(0.1);
    const std::vector<uint8_t> before = knobPixels();
    std::string error;
    ASSERT_TRUE(plugin->setParameter(kOutGain, 0.1f, error)) << error;
    EXPECT_TRUE(pumpUntil([&] { return knobPixels() != before; })) << "the knob is not redrawn";
    EXPECT_TRUE(plugin->editCalls().empty()) << "a host change is no edit gesture of the editor";
}

}  // namespace
}  // namespace corvantisknobxtest
