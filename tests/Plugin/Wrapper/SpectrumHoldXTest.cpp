// The spectrum hold end to end on an X server (the test command starts Xvfb): Corvantis.so in
// tools/vsthost's editor window with a sine playing on an audio thread in real time. Pressed
// with XTest, the Hold button keeps the display's picture while the sine moves from 1 kHz to
// 4 kHz; pressed again, the spectrum follows the sine. Skips without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace spectrumholdxtest {
namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kFrames = 512;
// The Hold button at UI scale 1: its 36 x 24 frame at (670, 32) in the group row.
constexpr int32_t kHoldX = 670 + 18;
constexpr int32_t kHoldY = 32 + 12;
// The display's plot (the control surface) at UI scale 1.
constexpr int32_t kLeft = 51, kTop = 66, kWidth = 592, kHeight = 398;

class SpectrumHoldXTest : public qel::test::ModuleEditorXTest {
protected:
    void beforeEditorOpens() override {
        plugin->resume();
        plugin->startProcess();
        audio = std::thread([this] {
            const double amplitude = std::pow(10.0, -6.0 / 20.0);
            const int32_t ins = plugin->inputs(), outs = plugin->outputs();
            std::vector<std::vector<double>> in(ins, std::vector<double>(kFrames)), out(outs, std::vector<double>(kFrames));
            std::vector<double*> inP, outP;
            for (auto& c : in) inP.push_back(c.data());
            for (auto& c : out) outP.push_back(c.data());
            double phase = 0.0;
            int64_t n = 0;
            const auto start = std::chrono::steady_clock::now();
            while (!stop.load()) {
                const double step = 2.0 * M_PI * hz.load() / kRate;
                for (int32_t i = 0; i < kFrames; ++i, ++n, phase += step) {
                    for (auto& c : in) c[static_cast<size_t>(i)] = amplitude * std::sin(phase);
                }
                plugin->processDouble(inP.data(), outP.data(), kFrames);
                std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / static_cast<int64_t>(kRate)));
            }
        });
    }
    void TearDown() override {
        stop.store(true);
        if (audio.joinable()) audio.join();
        if (plugin != nullptr) plugin->stopProcess();
        ModuleEditorXTest::TearDown();
    }
    // The display's plot as captured.
    std::vector<uint8_t> plot() {
        const vsthost::RgbImage image = capture();
        std::vector<uint8_t> pixels;
        for (int32_t y = kTop; y < kTop + kHeight; ++y) {
            for (int32_t x = kLeft; x < kLeft + kWidth; ++x) {
                const std::string p = pixel(image, x, y);
                pixels.insert(pixels.end(), p.begin(), p.end());
            }
        }
        return pixels;
    }
    // The hold button's pixels.
    std::vector<std::string> button() {
        const vsthost::RgbImage image = capture();
        std::vector<std::string> pixels;
        for (int32_t y = kHoldY - 6; y <= kHoldY + 6; ++y) {
            for (int32_t x = kHoldX - 6; x <= kHoldX + 6; ++x) pixels.push_back(pixel(image, x, y));
        }
        return pixels;
    }
    // A press of the hold button, waited for until the button shows it.
    void press() {
        const auto before = button();
        ASSERT_TRUE(editor->drag(kHoldX, kHoldY, 0, 0, 0, 0.04));
        std::vector<std::string> after;
        EXPECT_TRUE(qel::test::pumpUntilChanged(*editor, [&] { return button(); }, before, after))
            << "the hold button does not show the press";
    }

    std::atomic<double> hz{1000.0};
    std::atomic<bool> stop{false};
    std::thread audio;
};

TEST_F(SpectrumHoldXTest, HoldKeepsThePictureAndTheSecondPressLetsItFollow) {
    editor->pumpFor(2.0);
    const std::vector<uint8_t> at1k = plot();

    press();
    const std::vector<uint8_t> held = plot();
    hz.store(4000.0);
    editor->pumpFor(2.0);
    // Nothing of the plot moves while held (the button is outside it).
    EXPECT_EQ(plot(), held);

    press();
    editor->pumpFor(2.0);
    const std::vector<uint8_t> at4k = plot();
    EXPECT_NE(at4k, held);
    // The pictures of a 1 kHz and a 4 kHz sine differ in many columns, not a stray pixel.
    int32_t differing = 0;
    for (size_t i = 0; i + 2 < at4k.size(); i += 3) {
        if (at4k[i] != at1k[i] || at4k[i + 1] != at1k[i + 1] || at4k[i + 2] != at1k[i + 2]) ++differing;
    }
    EXPECT_GT(differing, 100);
}

}  // namespace
}  // namespace spectrumholdxtest
