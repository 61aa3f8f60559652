// The equaliser surface end to end on an X server (the test command starts Xvfb): Corvantis.so
// in tools/vsthost's editor window, clicked and dragged with XTest. The group's seven bands are
// host parameters and no others exist: a double click on empty space changes nothing; dragging
// a band that is off switches it on and raises it, which the audio output shows as a peak there
// and the host as automation of that band; dragging it moves the peak, undo takes the drag back,
// an editor closed and opened again draws the band where it was, and a fresh instance loading
// the saved state sounds and draws the same. Tests skip without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SineOutputLevel.h"
#include "tests/Plugin/Wrapper/SurfacePixels.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantissurfacextest {
namespace {

// The block size and sample rate the fixture configures.
constexpr int32_t kFrames = 512;
constexpr double kRate = 44100.0;
// The host parameter of the compander mode (0: off).
constexpr int32_t kDynamicsParam = 4;
// Band 5's host parameters in the first group: its type, frequency and gain.
constexpr int32_t kBand5Type = 7 + 4 * 4;
constexpr int32_t kBand5Freq = 8 + 4 * 4;
constexpr int32_t kBand5Gain = 10 + 4 * 4;
using qel::test::pixelOfDb;
using qel::test::pixelOfHz;
// The undo button: the "history" view at (98, 4) in the top bar, its first 18 x 24 picture button.
constexpr int32_t kUndoX = 98 + 9;
constexpr int32_t kUndoY = 4 + 12;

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

    // Pumps the editor until the host has seen a gesture end after the first `before` edit
    // calls and no gesture is open: a slow build (a sanitizer) may take the pointer's release
    // later than a fixed pause.
    bool settleEdits(size_t before) {
        return pumpUntil([&] { return qel::test::gestureEnded(*plugin, before); });
    }
    // Pumps the editor until the host parameter holds value.
    bool settleParameter(int32_t index, float value) {
        return pumpUntil([&] { return plugin->parameter(index).value == value; });
    }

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

TEST_F(CorvantisSurfaceXTest, DraggingAnOffBandUpPeaksThereAndAFreshInstanceRestoresIt) {
    const std::vector<double> probes = {250.0, 1000.0, 4000.0, 16000.0};
    std::vector<double> flat;
    for (double hz : probes) flat.push_back(level(hz));
    auto response = [&] {
        std::vector<double> db;
        for (size_t i = 0; i < probes.size(); ++i) db.push_back(responseDb(probes[i], flat[i]));
        return db;
    };

    // The peak stands at the probe nearest the band, clearly above its neighbours two octaves
    // away, and has the band's gain (the point lands within a pixel of +6 dB, a few hundredths
    // of a decibel).
    auto expectPeakAt = [](const std::vector<double>& db, size_t at, const char* when) {
        EXPECT_NEAR(db[at], 6.0, 0.2) << when;
        for (size_t i = 0; i < db.size(); ++i) {
            if (i != at) {
                EXPECT_GT(db[at], db[i] + 3.0) << when << ": probe " << i;
            }
        }
    };

    // A double click on empty space adds no band: nothing sounds different, the host hears of
    // nothing.
    doubleClick(pixelOfHz(4000.0), pixelOfDb(6.0));
    for (double db : response()) EXPECT_NEAR(db, 0.0, 0.05) << "after the double click on empty space";
    EXPECT_TRUE(plugin->editCalls().empty());

    // Band 5 lies at 1 kHz and 0 dB, switched off: dragged up to +6 dB it switches on.
    const std::vector<uint8_t> empty = pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0));
    ASSERT_TRUE(editor->drag(pixelOfHz(1000.0), pixelOfDb(0.0), 0, pixelOfDb(6.0) - pixelOfDb(0.0), 12, 0.03));
    ASSERT_TRUE(settleEdits(0));
    editor->pumpFor(0.4);
    expectPeakAt(response(), 1, "band 5 raised to +6 dB at 1 kHz");
    // Every edit reached the host inside begin/end pairs, as band 5's type and gain.
    int open = 0;
    bool typeAutomated = false, gainAutomated = false;
    for (const auto& call : plugin->editCalls()) {
        if (call.opcode == vst::HostOpcode::BeginEdit) ++open;
        if (call.opcode == vst::HostOpcode::EndEdit) --open;
        EXPECT_GE(open, 0);
        if (call.opcode == vst::HostOpcode::Automate) {
            typeAutomated = typeAutomated || call.index == kBand5Type;
            gainAutomated = gainAutomated || call.index == kBand5Gain;
            EXPECT_TRUE(call.index == kBand5Type || call.index == kBand5Gain) << "automated " << call.index;
        }
    }
    EXPECT_EQ(open, 0);
    EXPECT_TRUE(typeAutomated);
    EXPECT_TRUE(gainAutomated);

    // Drag the band to 4 kHz: the peak follows.
    const float raisedFreq = plugin->parameter(kBand5Freq).value;
    const size_t beforeMove = plugin->editCalls().size();
    ASSERT_TRUE(editor->drag(pixelOfHz(1000.0), pixelOfDb(6.0), pixelOfHz(4000.0) - pixelOfHz(1000.0), 0, 12, 0.03));
    ASSERT_TRUE(settleEdits(beforeMove));
    editor->pumpFor(0.4);
    expectPeakAt(response(), 2, "dragged to 4 kHz");

    // Undo takes the drag back.
    ASSERT_TRUE(editor->drag(kUndoX, kUndoY, 0, 0, 0, 0.04));
    EXPECT_TRUE(settleParameter(kBand5Freq, raisedFreq)) << plugin->parameter(kBand5Freq).display;
    editor->pumpFor(0.4);
    // The sines start at the same phase here and for the fresh instance below, so that the two
    // responses compare closely.
    m_sample = 0;
    const std::vector<double> edited = response();
    expectPeakAt(edited, 1, "after undo");

    // Closed and opened again, the editor draws the band where it was.
    const std::vector<uint8_t> shown = pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0));
    EXPECT_NE(shown, empty);
    editor.reset();
    openEditor();
    EXPECT_EQ(pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0)), shown);

    // The saved state in a fresh instance: the same response and the same drawing.
    std::vector<uint8_t> chunk;
    std::string error;
    ASSERT_TRUE(plugin->getChunk(chunk, error)) << error;
    editor.reset();
    plugin.reset();
    plugin = vsthost::HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->configure(kRate, kFrames, false, error)) << error;
    ASSERT_TRUE(plugin->setChunk(chunk, error)) << error;
    plugin->resume();
    m_sample = 0;
    const std::vector<double> reloaded = response();
    for (size_t i = 0; i < probes.size(); ++i) EXPECT_NEAR(reloaded[i], edited[i], 0.02) << "probe " << i;
    openEditor();
    EXPECT_EQ(pixelsAround(pixelOfHz(1000.0), pixelOfDb(6.0)), shown);
}

}  // namespace
}  // namespace corvantissurfacextest
