// The main window's host notices, through the module in-process: the latency-change line shows
// only for a latency the host has not been told yet (never for the one published when the
// instance is made), the offline line while the host renders offline, and "Do Not Show
// Latency Changes" hides the latency line.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Plugin/VST/VstAbi.h"
#include "Sources/Core/CSharedAttribute.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"

namespace qel::test {
namespace hostnoticestest {
namespace {

std::atomic<int32_t> g_processLevel{static_cast<int32_t>(vst::ProcessLevel::Realtime)};

intptr_t levelHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (static_cast<vst::HostOpcode>(opcode)) {
        case vst::HostOpcode::Version: return 2400;
        case vst::HostOpcode::GetCurrentProcessLevel: return g_processLevel.load();
        default: return 0;
    }
}

// The editor opens on a new instance before the host configures or resumes it.
class HostNoticesTest : public ModuleEditorTest {
protected:
    HostNoticesTest() {
        host = &levelHost;
        g_processLevel.store(static_cast<int32_t>(vst::ProcessLevel::Realtime));
    }
    void prepareInstance() override {}

    void configure() {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    }
    void resume() {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    }
    // Blocks of silence, then frames for the editor to take what they changed.
    void play(int32_t blocks) {
        const int32_t ins = instance->getAeffect()->numInputs, outs = instance->getAeffect()->numOutputs;
        std::vector<std::vector<float>> buffers(static_cast<size_t>(ins + outs), std::vector<float>(512, 0.0f));
        std::vector<float*> inputs, outputs;
        for (int32_t i = 0; i < ins; ++i) inputs.push_back(buffers[static_cast<size_t>(i)].data());
        for (int32_t i = 0; i < outs; ++i) outputs.push_back(buffers[static_cast<size_t>(ins + i)].data());
        for (int32_t b = 0; b < blocks; ++b) instance->processReplacing(inputs.data(), outputs.data(), 512);
        frames(3);
    }
    // Whether the line shows: neither it nor a view above it hidden.
    bool shows(const char* line) {
        CObject* object = at<CObject>(std::string("ui.main-window.notices.offline-holder.") + line);
        EXPECT_NE(object, nullptr) << line;
        for (; object != nullptr; object = object->parent) {
            if (object->getAttrBool("is-hidden")) return false;
        }
        return true;
    }
    static constexpr const char* kLatency = "frame-latency-view.frame-latency";
    static constexpr const char* kOffline = "frame";
};

// The host reads the latency from the new instance: no step of a host's start shows it as a
// change, and the editor opened again after them shows none either.
TEST_F(HostNoticesTest, TheLatencyPublishedAtCreationIsNoChange) {
    EXPECT_FALSE(shows(kLatency)) << "just created";
    configure();
    frames(3);
    EXPECT_FALSE(shows(kLatency)) << "configured";
    resume();
    frames(3);
    EXPECT_FALSE(shows(kLatency)) << "resumed";
    play(8);
    EXPECT_FALSE(shows(kLatency)) << "played";
    reopenEditor();
    EXPECT_FALSE(shows(kLatency)) << "opened again";
    EXPECT_FALSE(shows(kOffline));
}

// An offline render shows its line from the first offline block until the host renders in real
// time again.
TEST_F(HostNoticesTest, OfflineLineShowsWhileTheHostRendersOffline) {
    configure();
    resume();
    play(2);
    EXPECT_FALSE(shows(kOffline));
    g_processLevel.store(static_cast<int32_t>(vst::ProcessLevel::Offline));
    play(2);
    EXPECT_TRUE(shows(kOffline));
    EXPECT_FALSE(shows(kLatency)) << "the offline oversampling keeps the latency";
    g_processLevel.store(static_cast<int32_t>(vst::ProcessLevel::Realtime));
    play(2);
    EXPECT_FALSE(shows(kOffline));
}

// Above the rates the latency is padded for (up to 384 kHz), the oversampling changes the
// latency: the line shows until the host resumes and takes it, unless the global switch hides it.
TEST_F(HostNoticesTest, ARealLatencyChangeShowsUntilTheHostResumes) {
    vst::AEffect* effect = instance->getAeffect();
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 768000.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    resume();
    play(4);
    ASSERT_FALSE(shows(kLatency));
    const int32_t oversampling = 1;  // "Oversmp": Auto, 1x, 2x, 4x, 8x
    effect->setParameter(effect, oversampling, 1.0f);
    play(8);
    EXPECT_TRUE(shows(kLatency));
    auto* dontShow = at<CSharedAttribute>("ui.global-data.dont-show-latency-changes");
    ASSERT_NE(dontShow, nullptr);
    ASSERT_EQ(dontShow->setValue(CString("true")), nullptr);
    frames(3);
    EXPECT_FALSE(shows(kLatency)) << "Do Not Show Latency Changes";
    ASSERT_EQ(dontShow->setValue(CString("false")), nullptr);
    frames(3);
    EXPECT_TRUE(shows(kLatency));
    resume();
    play(2);
    EXPECT_FALSE(shows(kLatency)) << "the host took the latency";
}

}  // namespace
}  // namespace hostnoticestest
}  // namespace qel::test
