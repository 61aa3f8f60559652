// The equaliser surface end to end on an X server (the test command starts Xvfb): Corvantis.so
// in tools/vsthost's editor window, clicked and dragged with XTest. A double click on empty
// space adds a band at the frequency and gain under the pointer, which the audio output shows
// as a peak there; dragging the band moves the peak, undo takes the drag back, and an editor
// closed and opened again draws the band where it was. Tests skip without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SineOutputLevel.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace {

// The block size and sample rate the fixture configures.
constexpr int32_t kFrames = 512;
constexpr double kRate = 44100.0;
// The surface in the editor window at UI scale 1: at (483, 56), 274 x 234 inside the display's
// zoom containers, its plot the whole view; frequency runs logarithmically from 20 Hz to 38 kHz
// over the pixels between the first and last point centres, gain linearly over the displayed
// -9 .. +9 dB (the default gain range), top down.
constexpr double kLeft = 483.0;
constexpr double kTop = 56.0;
constexpr double kWidth = 274.0;
constexpr double kHeight = 234.0;
constexpr double kGainSpan = 9.0;
// The host parameter of the compander mode (0: off).
constexpr int32_t kDynamicsParam = 4;
int32_t pixelOfHz(double hz) {
    return static_cast<int32_t>(std::lround(kLeft + std::log(hz / 20.0) / std::log(38000.0 / 20.0) * (kWidth - 1.0)));
}
int32_t pixelOfDb(double db) {
    return static_cast<int32_t>(std::lround(kTop + (1.0 - (db + kGainSpan) / (2.0 * kGainSpan)) * kHeight));
}
// The undo button: the "history" view at (130, 8), its first 18 x 24 picture button.
constexpr int32_t kUndoX = 130 + 9;
constexpr int32_t kUndoY = 8 + 12;

class CorvantisSurfaceXTest : public qel::test::ModuleEditorXTest {
protected:
    void beforeEditorOpens() override {
        // The compander off: its default modes follow the level that the band changes, so the
        // band's own boost is what the output shows.
        std::string error;
        ASSERT_TRUE(plugin->setParameter(kDynamicsParam, 0.0f, error)) << error;
        plugin->resume();
    }

    // The RMS of the first output for a sine of the frequency on every input, once settled
    // (the level of the last of 40 blocks).
    double level(double hz) { return qel::test::sineOutputLevel(*plugin, hz, kRate, kFrames, 40, m_sample); }
    // The response in dB at the frequency against the level measured before any edit.
    double responseDb(double hz, double reference) { return 20.0 * std::log10(level(hz) / reference); }

    // The pixels of the 9 x 9 square around the window point.
    std::vector<uint8_t> pixelsAround(int32_t cx, int32_t cy) {
        vsthost::RgbImage image;
        std::string error;
        EXPECT_TRUE(editor->capture(image, error)) << error;
        std::vector<uint8_t> pixels;
        for (int32_t y = cy - 4; y <= cy + 4; ++y) {
            for (int32_t x = cx - 4; x <= cx + 4; ++x) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
                if (at + 2 < image.rgb.size()) pixels.insert(pixels.end(), &image.rgb[at], &image.rgb[at] + 3);
            }
        }
        return pixels;
    }

    void doubleClick(int32_t x, int32_t y) {
        ASSERT_TRUE(editor->drag(x, y, 0, 0, 0, 0.03));
        ASSERT_TRUE(editor->drag(x, y, 0, 0, 0, 0.03));
        editor->pumpFor(0.4);
    }

    int64_t m_sample = 0;
};

TEST_F(CorvantisSurfaceXTest, DoubleClickAddsABandThatPeaksThereAndDraggingMovesThePeak) {
    const std::vector<double> probes = {250.0, 1000.0, 4000.0, 16000.0};
    std::vector<double> flat;
    for (double hz : probes) flat.push_back(level(hz));
    auto response = [&] {
        std::vector<double> db;
        for (size_t i = 0; i < probes.size(); ++i) db.push_back(responseDb(probes[i], flat[i]));
        return db;
    };

    // The peak stands at the probe nearest the band, clearly above its neighbours two octaves
    // away, and has the band's gain (the point lands within a pixel of the probe's frequency and
    // of +6 dB, a few hundredths of a decibel).
    auto expectPeakAt = [](const std::vector<double>& db, size_t at, const char* when) {
        EXPECT_NEAR(db[at], 6.0, 0.2) << when;
        for (size_t i = 0; i < db.size(); ++i) {
            if (i != at) {
                EXPECT_GT(db[at], db[i] + 3.0) << when << ": probe " << i;
            }
        }
    };

    const std::vector<uint8_t> empty = pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0));
    doubleClick(pixelOfHz(1000.0), pixelOfDb(6.0));
    expectPeakAt(response(), 1, "the new band at 1 kHz, +6 dB");
    // Every edit reached the host inside begin/end pairs.
    int open = 0;
    for (const auto& call : plugin->editCalls()) {
        if (call.opcode == vst::HostOpcode::BeginEdit) ++open;
        if (call.opcode == vst::HostOpcode::EndEdit) --open;
        EXPECT_GE(open, 0);
    }
    EXPECT_EQ(open, 0);

    // Drag the band to 4 kHz: the peak follows.
    ASSERT_TRUE(editor->drag(pixelOfHz(1000.0), pixelOfDb(6.0), pixelOfHz(4000.0) - pixelOfHz(1000.0), 0, 12, 0.03));
    editor->pumpFor(0.4);
    expectPeakAt(response(), 2, "dragged to 4 kHz");

    // Undo takes the drag back.
    ASSERT_TRUE(editor->drag(kUndoX, kUndoY, 0, 0, 0, 0.04));
    editor->pumpFor(0.4);
    expectPeakAt(response(), 1, "after undo");

    // Closed and opened again, the editor draws the band where it was.
    const std::vector<uint8_t> shown = pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0));
    EXPECT_NE(shown, empty);
    editor.reset();
    openEditor();
    EXPECT_EQ(pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0)), shown);
}

}  // namespace
