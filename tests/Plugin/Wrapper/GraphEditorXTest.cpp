// The spectrum through Corvantis.so on an X server (the test command starts Xvfb): with a 1 kHz
// sine at -6 dBFS played on an audio thread, the highest point that the spectrum adds to the
// editor's window stands on the column of 1 kHz within one bin. The display's place comes from
// the same tree opened headless in this process. Skips without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/Plugin/Wrapper/SineWindowCapture.h"

namespace grapheditorxtest {
namespace {

using vsthost::RgbImage;

using GraphEditorXTest = qel::test::SineWindowXTest;

TEST_F(GraphEditorXTest, SineAtOneKilohertzPeaksOnTheOneKilohertzColumn) {
    std::vector<qel::CLayoutRect> clips;
    qel::test::headlessClipRects({"ui.main-window.eq-display.main-container.cs-container.graph"}, clips);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const qel::CLayoutRect clip = clips.at(0);
    ASSERT_GT(clip.width, 100.0);

    const double rate = 48000.0;
    RgbImage before, after;
    qel::test::captureWithSine(rate, {}, 1000.0, -6.0, 3.0, "graph_sine_1k.png", before, after);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The highest pixel of the display that the spectrum changed.
    int32_t topX = -1, topY = -1;
    ASSERT_TRUE(qel::test::topChangedPixel(before, after, clip, topX, topY)) << "the spectrum drew nothing";
    // Column i of the display stands for 20 x 1900^(i / (P - 1)) Hz, P its visible columns.
    const double points = std::floor(clip.width + 0.5);
    const double f = 20.0 * std::pow(38000.0 / 20.0, (topX - clip.x) / (points - 1.0));
    EXPECT_LE(std::fabs(f - 1000.0), rate / 2048.0) << "peak drawn at " << f << " Hz (column " << topX << ")";
}

}  // namespace
}  // namespace grapheditorxtest
