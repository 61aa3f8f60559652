// The band strip and the group's input gain end to end on an X server (the test command starts
// Xvfb): Corvantis.so in tools/vsthost's editor window, its knobs dragged with XTest. A knob's
// drag reaches the host as one edit gesture on its parameter, a host change redraws the knob at
// the next frame, and each band's knobs in the strip edit that band and no other. Tests skip
// without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/HostEditGesture.h"
#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"

namespace corvantisbandpanelxtest {
namespace {

// Knob face centres in the editor window at UI scale 1. The input gain's 70 x 74 knob stands at
// (694, 210) in the right column, its face at (0.5, 0.45). The band strip's cells are 1/7 of
// the strip's 836 pixels from x 4; band 5's frequency and gain knobs (38 x 34, face centred)
// stand at (484, 542) and (522, 542).
constexpr int32_t kInGainX = 694 + 35;
constexpr int32_t kInGainY = 210 + 33;
constexpr int32_t kFreq5X = 484 + 19;
constexpr int32_t kGain5X = 522 + 19;
constexpr int32_t kBandKnobY = 542 + 17;

class CorvantisBandPanelXTest : public qel::test::ModuleEditorXTest {
protected:
    int32_t index(const char* name) {
        const int32_t at = plugin->findParameter(name);
        EXPECT_GE(at, 0) << name;
        return at;
    }
    // The pixels of the 60 x 60 square round a knob's face.
    std::vector<std::string> knobPixels(int32_t cx, int32_t cy) {
        const vsthost::RgbImage image = capture();
        std::vector<std::string> pixels;
        for (int32_t y = cy - 30; y < cy + 30; ++y) {
            for (int32_t x = cx - 30; x < cx + 30; ++x) pixels.push_back(pixel(image, x, y));
        }
        return pixels;
    }
    // The edit calls the host received after the first `from`.
    std::vector<vsthost::HostedPlugin::EditCall> callsSince(size_t from) {
        const auto all = plugin->editCalls();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    // Drags the knob up by 40 pixels and returns the edit calls it caused.
    std::vector<vsthost::HostedPlugin::EditCall> dragUp(int32_t x, int32_t y) {
        const size_t before = plugin->editCalls().size();
        EXPECT_TRUE(editor->drag(x, y, 0, -40, 8, 0.04));
        EXPECT_TRUE(pumpUntil([&] { return qel::test::gestureEnded(*plugin, before); })) << "the drag's gesture ends";
        return callsSince(before);
    }
    // A host change of the parameter redraws the knob at the next frame.
    void expectHostChangeRedraws(int32_t param, float value, int32_t x, int32_t y) {
        editor->pumpFor(0.1);
        const auto before = knobPixels(x, y);
        const size_t calls = plugin->editCalls().size();
        std::string error;
        ASSERT_TRUE(plugin->setParameter(param, value, error)) << error;
        EXPECT_TRUE(pumpUntil([&] { return knobPixels(x, y) != before; })) << "the knob is redrawn";
        EXPECT_EQ(plugin->editCalls().size(), calls) << "a host change is no edit gesture of the editor";
    }
};

TEST_F(CorvantisBandPanelXTest, InputGainKnobEditsItsHostParameterBothWays) {
    const int32_t inGain = index("1IGain");
    const float before = plugin->parameter(inGain).value;
    const auto calls = dragUp(kInGainX, kInGainY);
    const float after = plugin->parameter(inGain).value;
    EXPECT_GT(after, before + 0.01f);
    qel::test::expectOneEditGesture(calls, inGain, after);

    expectHostChangeRedraws(inGain, 0.1f, kInGainX, kInGainY);
}

TEST_F(CorvantisBandPanelXTest, BandKnobsEditTheirOwnBand) {
    const int32_t gain5 = index("1Gain5");
    const int32_t freq5 = index("1Freq5");
    // Band 5's gain knob in the strip edits band 5's gain and no other.
    const float before = plugin->parameter(gain5).value;
    const auto calls = dragUp(kGain5X, kBandKnobY);
    const float after = plugin->parameter(gain5).value;
    EXPECT_GT(after, before + 0.01f);
    // Only band 5's gain is automated, inside its begin/end pair. (The group's first write of a
    // band beyond the stored ones fills the bands before it with their defaults, and the host
    // is told of edits begun on those too, without a value.)
    ASSERT_GE(calls.size(), 3u);
    bool begun = false, ended = false;
    float last = -1.0f;
    for (const auto& call : calls) {
        if (call.opcode == vst::HostOpcode::Automate) {
            EXPECT_EQ(call.index, gain5);
            EXPECT_TRUE(begun && !ended);
            last = call.value;
        }
        if (call.index == gain5) begun |= call.opcode == vst::HostOpcode::BeginEdit;
        if (call.index == gain5) ended |= call.opcode == vst::HostOpcode::EndEdit;
    }
    EXPECT_TRUE(ended);
    EXPECT_NEAR(last, after, 1e-6);
    // A second drag, the band now stored, is one gesture on band 5's gain alone. It waits out
    // the double-click time: a press there so soon after the first one is a double-click, which
    // resets the knob instead.
    editor->pumpFor(0.6);
    const auto again = dragUp(kGain5X, kBandKnobY);
    EXPECT_GT(plugin->parameter(gain5).value, after + 0.01f) << "the second drag raises the gain further";
    qel::test::expectOneEditGesture(again, gain5, plugin->parameter(gain5).value);

    expectHostChangeRedraws(freq5, 0.8f, kFreq5X, kBandKnobY);
}

}  // namespace
}  // namespace corvantisbandpanelxtest
