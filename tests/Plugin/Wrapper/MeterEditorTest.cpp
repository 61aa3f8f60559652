// The output meter through the plug-in instance: a 1 kHz sine at -6 dBFS played on an audio
// thread reaches the editor's output meter (exchange, listener, meter view state), whose held
// peak equals the peak of the output samples the host received within 0.1 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

namespace {

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

class MeterEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    qel::test::TempAppDataFolders appData;
};

TEST_F(MeterEditorTest, SineAtMinusSixDecibelsShowsTheOutputPeakOnTheMeter) {
    qel::platform::headless::resetScreen();
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    CAudioWrapperVST* instance = CAudioWrapperVST::create(&hostCallback);
    ASSERT_NE(instance, nullptr);
    const double rate = 48000.0;
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, static_cast<float>(rate));
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    auto* meter = dynamic_cast<qel::CLevelMeter*>(
        editor->uiRoot()->findObject(qel::CString("ui.main-window.meter-panel.level-meter")));
    ASSERT_NE(meter, nullptr);
    ASSERT_FALSE(meter->listeners.empty());
    qel::CLevelMeterListener* listener = meter->listeners.front();

    // The audio thread: blocks of a 1 kHz sine at -6 dBFS on both channels, in real time.
    std::atomic<bool> stop{false};
    std::atomic<double> outputPeak{0.0};
    std::thread audio([&] {
        const double amplitude = std::pow(10.0, -6.0 / 20.0);
        // Every channel the instance declares gets a buffer; the first two carry the sine.
        const int32_t ins = instance->getAeffect()->numInputs;
        const int32_t outs = instance->getAeffect()->numOutputs;
        std::vector<std::vector<double>> buffers(static_cast<size_t>(ins + outs), std::vector<double>(512, 0.0));
        std::vector<double*> inputs, outputs;
        for (int32_t i = 0; i < ins; ++i) inputs.push_back(buffers[static_cast<size_t>(i)].data());
        for (int32_t i = 0; i < outs; ++i) outputs.push_back(buffers[static_cast<size_t>(ins + i)].data());
        std::vector<double>& left = buffers[0];
        std::vector<double>& right = buffers[ins > 1 ? 1 : 0];
        int64_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!stop.load()) {
            for (int i = 0; i < 512; ++i, ++n) {
                left[i] = right[i] = amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / rate);
            }
            instance->processDoubleReplacing(inputs.data(), outputs.data(), 512);
            double peak = 0.0;
            for (double v : buffers[static_cast<size_t>(ins)]) peak = std::max(peak, std::fabs(v));
            outputPeak.store(peak);
            std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / static_cast<int64_t>(rate)));
        }
    });
    // The GUI thread: the editor's idle calls and messages until the meter has read a level.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        editor->idle();
        qel::platform::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop.store(true);
    audio.join();
    ASSERT_GE(listener->channelCount(), 2);
    // The reference is the output the host received: the meter shows the output, after the
    // instance's default processing, not the input.
    const double expected = 20.0 * std::log10(outputPeak.load());
    for (int32_t channel = 0; channel < 2; ++channel) {
        qel::CLevelValue peak;
        EXPECT_TRUE(listener->getChannelLevel(channel, true, peak)) << channel;
        EXPECT_NEAR(peak.value, expected, 0.1) << channel;
    }
    EXPECT_NEAR(meter->sumPeak, expected, 0.1);
    EXPECT_LT(std::fabs(expected + 6.0), 3.0);  // the sine came through
    editor->close();
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
}

}  // namespace
