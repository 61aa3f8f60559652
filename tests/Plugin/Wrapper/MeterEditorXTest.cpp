// The output meter through Corvantis.so on an X server (the test command starts Xvfb): with the
// first channel group's compander off and a 1 kHz sine at -6 dBFS played on an audio thread, the
// highest pixel that the meter lights in the editor's window stands at -6 dBFS on its scale
// within a lamp. The exact readings are checked on the view state in
// MeterEditorTest. Skips without a display.
#include <gtest/gtest.h>

#include <vector>

#include "tests/Plugin/Wrapper/SineWindowCapture.h"

namespace metereditorxtest {
namespace {

// The host parameter of the first channel group's compander mode (0: off).
constexpr int32_t kDynamicsParam = 4;
// The meters' range (the description's "meter-min-max-out"), top down.
constexpr double kTopDb = 6.0;
constexpr double kBottomDb = -60.0;

using MeterEditorXTest = qel::test::SineWindowXTest;

TEST_F(MeterEditorXTest, SineAtMinusSixDecibelsLightsTheOutputMeterUpToMinusSix) {
    const std::vector<const char*> paths = {"ui.main-window.right-column.meter-panel.level-meter"};
    std::vector<qel::CLayoutRect> clips;
    qel::test::headlessClipRects(paths, clips);
    vsthost::RgbImage before, after;
    qel::test::captureWithSine(48000.0, {{kDynamicsParam, 0.0f}}, 1000.0, -6.0, 3.0, "meters_sine_1k.png", before,
                               after);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (size_t m = 0; m < clips.size(); ++m) {
        SCOPED_TRACE(paths[m]);
        const qel::CLayoutRect& clip = clips[m];
        // The highest row that the sine lit: the held peak's lamp.
        int32_t topX = -1, topY = -1;
        ASSERT_TRUE(qel::test::topChangedPixel(before, after, clip, topX, topY)) << "the meter lit nothing";
        // Rows run linearly in dB from the top of the meter down; a lamp (4 pixels and its gap)
        // is the drawing's resolution.
        const double db = kTopDb - (topY - clip.y) / clip.height * (kTopDb - kBottomDb);
        const double lampDb = 6.0 / clip.height * (kTopDb - kBottomDb);
        EXPECT_NEAR(db, -6.0, lampDb) << "lit up to row " << topY;
    }
}

}  // namespace
}  // namespace metereditorxtest
