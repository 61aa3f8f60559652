// The editor's meters through the plug-in instance: each listens to a meter of the product's
// graph. A 1 kHz sine at -6 dBFS played on an audio thread reaches the output meter (exchange,
// listener, meter view state). With the first channel group's compander off the chain passes
// the sine unchanged (the saturation stage works inside the compander), so the meter holds a
// peak of -6 dBFS within 0.1 dB, which is also the peak of the output samples the host received,
// and the OUT/IN read-out shows no difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "kPresetResources.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/SineBlocks.h"

namespace metereditortest {
namespace {

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

// The host parameter of the first channel group's compander mode (0: off).
constexpr int32_t kDynamicsParam = 4;

class MeterEditorTest : public ::testing::Test {
protected:
    // The module's trees with its preset data: the compander's modes are named by the shipped
    // stored lists.
    static void SetUpTestSuite() {
        static const std::vector<qel::CResourceEntry> table =
            qel::joinResourceTables({qel::kWrapperTrees, qel::kPresetResources});
        qel::test::startModule(table.data());
    }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    qel::test::TempAppDataFolders appData;
};

std::string narrow(const qel::CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// The meter listeners below an object, depth first in child order.
void collectListeners(qel::CObject* object, std::vector<qel::CLevelMeterListener*>& out) {
    if (auto* listener = dynamic_cast<qel::CLevelMeterListener*>(object)) out.push_back(listener);
    for (int32_t i = 0; i < object->children.count(); ++i) collectListeners(object->children[i], out);
}

// The main window's meters listen to the graph's three meters and nothing else: the gain
// reduction, the output and the output/input difference; each name is the full name of a meter
// node of the shared tree ("plugin" standing for "shared::audio").
TEST_F(MeterEditorTest, EveryMeterOfTheEditorListensToAMeterOfTheGraph) {
    qel::platform::headless::resetScreen();
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    CAudioWrapperVST* instance = CAudioWrapperVST::create(&hostCallback);
    ASSERT_NE(instance, nullptr);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    qel::CObject* window = editor->uiRoot()->findObject(qel::CString("ui.main-window"));
    ASSERT_NE(window, nullptr);
    std::vector<qel::CLevelMeterListener*> listeners;
    collectListeners(window, listeners);
    std::vector<std::string> names;
    for (qel::CLevelMeterListener* listener : listeners) {
        const std::string name = narrow(listener->getAttrString("viz-name"));
        names.push_back(name);
        ASSERT_EQ(name.rfind("plugin.", 0), 0u) << name;
        const std::string node = "shared::audio." + name.substr(7);
        qel::CObject* meter = qel::sharedRoot()->findObject(qel::CString(node.c_str()));
        ASSERT_NE(meter, nullptr) << node;
        EXPECT_TRUE(meter->tag == qel::CString("audio:modMeter")) << node;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"plugin.modMain.modMeterIODiff", "plugin.modMain.modCorvantis.modCompanderGR",
                                               "plugin.modMain.modMeterOut"}));
    editor->close();
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
}

TEST_F(MeterEditorTest, SineAtMinusSixDecibelsReadsMinusSixOnTheOutputMeter) {
    qel::platform::headless::resetScreen();
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    CAudioWrapperVST* instance = CAudioWrapperVST::create(&hostCallback);
    ASSERT_NE(instance, nullptr);
    const double rate = 48000.0;
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, static_cast<float>(rate));
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    instance->setParameter(kDynamicsParam, 0.0f);
    char mode[vst::kParamTextSize + 1] = {};
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::GetParamDisplay), kDynamicsParam, 0, mode, 0.0f);
    EXPECT_STREQ(mode, "Off");
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    const struct {
        const char* path;
        const char* vizName;
    } meters[] = {{"ui.main-window.right-column.meter-panel.level-meter", "plugin.modMain.modMeterOut"}};
    std::vector<qel::CLevelMeter*> views;
    for (const auto& m : meters) {
        auto* meter = dynamic_cast<qel::CLevelMeter*>(editor->uiRoot()->findObject(qel::CString(m.path)));
        ASSERT_NE(meter, nullptr) << m.path;
        ASSERT_FALSE(meter->listeners.empty()) << m.path;
        EXPECT_TRUE(meter->listeners.front()->getAttrString("viz-name") == qel::CString(m.vizName)) << m.path;
        views.push_back(meter);
    }

    // The audio thread: blocks of a 1 kHz sine at -6 dBFS on both channels, in real time.
    std::atomic<double> outputPeak{0.0};
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    qel::test::RealTimeSine audio(*instance, 512, rate, 1000.0, {amplitude, amplitude},
                                  [&](const qel::test::SineBlocks& blocks) {
                                      double peak = 0.0;
                                      for (int32_t i = 0; i < blocks.blockSize(); ++i) {
                                          peak = std::max(peak, std::fabs(blocks.output(0)[i]));
                                      }
                                      outputPeak.store(peak);
                                  });
    // The GUI thread: the editor's idle calls and messages until the meter has read the level
    // and the OUT/IN read-out shows it (a loaded machine delays both without bound; the cap only
    // ends a wait for a level that never comes), and for at least 3 seconds.
    qel::CObject* difference = editor->uiRoot()->findObject(qel::CString("ui.main-window.right-column.meter-panel.diff.value"));
    ASSERT_NE(difference, nullptr);
    const auto read = [&] {
        for (qel::CLevelMeter* view : views) {
            qel::CLevelMeterListener* listener = view->listeners.front();
            for (int32_t channel = 0; channel < std::min(listener->channelCount(), 2); ++channel) {
                qel::CLevelValue peak;
                if (!listener->getChannelLevel(channel, true, peak) || std::fabs(peak.value + 6.0) > 0.1) return false;
            }
            if (std::fabs(view->sumPeak + 6.0) > 0.1) return false;
        }
        return difference->getAttrString("title") == qel::CString("0.0");
    };
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < start + std::chrono::seconds(3) ||
           (!read() && std::chrono::steady_clock::now() < start + std::chrono::seconds(60))) {
        editor->idle();
        qel::platform::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.stop();
    // The reference is the output the host received; the chain leaves the sine as it came.
    const double expected = 20.0 * std::log10(outputPeak.load());
    EXPECT_NEAR(expected, -6.0, 0.1);
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(meters[i].path);
        qel::CLevelMeterListener* listener = views[i]->listeners.front();
        ASSERT_GE(listener->channelCount(), 2);
        for (int32_t channel = 0; channel < 2; ++channel) {
            qel::CLevelValue peak;
            EXPECT_TRUE(listener->getChannelLevel(channel, true, peak)) << channel;
            EXPECT_NEAR(peak.value, -6.0, 0.1) << channel;
            EXPECT_NEAR(peak.value, expected, 0.1) << channel;
        }
        EXPECT_NEAR(views[i]->sumPeak, -6.0, 0.1);
    }
    // The OUT/IN read-out gives the difference as the chain leaves it: none, shown unsigned.
    EXPECT_TRUE(difference->getAttrString("title") == qel::CString("0.0"));
    editor->close();
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace metereditortest
