// What Corvantis.so tells its host, through the module: states and programs the host loads are
// no automation (the host is asked to update its display instead), and every change of the
// delay the host has read is announced with an I/O change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Plugin/VST/VstAbi.h"
#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantishostcallbackstest {
namespace {

using vsthost::HostConfig;
using vsthost::HostedPlugin;

class CorvantisHostCallbacksTest : public qel::test::CorvantisModuleTest {
protected:
    static void play(HostedPlugin& plugin, int32_t blocks) {
        std::vector<float> buffers(static_cast<size_t>(plugin.inputs() + plugin.outputs()) * 512);
        std::vector<float*> in, out;
        for (int32_t c = 0; c < plugin.inputs(); ++c) in.push_back(buffers.data() + c * 512);
        for (int32_t c = 0; c < plugin.outputs(); ++c) out.push_back(buffers.data() + (plugin.inputs() + c) * 512);
        for (int32_t b = 0; b < blocks; ++b) plugin.process(in.data(), out.data(), 512);
    }
    // A session with edits: program 3, a few values moved, bypass on.
    std::vector<uint8_t> savedState(bool program) {
        auto source = load();
        std::vector<uint8_t> chunk;
        if (source == nullptr) return chunk;
        std::string error;
        EXPECT_TRUE(source->setProgram(3, error)) << error;
        for (int32_t index : {0, 2, 3, 10, 17, 35, 51, 60}) {
            EXPECT_TRUE(source->setParameter(index, static_cast<float>((index % 7) / 8.0 + 0.1), error)) << error;
        }
        void* data = nullptr;
        const intptr_t size = source->dispatch(vst::Opcode::GetChunk, program ? 1 : 0, 0, &data);
        EXPECT_GT(size, 16);
        if (size > 0) chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        return chunk;
    }
};

// A bank or program state and program changes that the host makes reach it as one display
// update each, never as automation, before and after the first resume.
TEST_F(CorvantisHostCallbacksTest, StatesAndProgramsTheHostLoadsAreNoAutomation) {
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "program chunk" : "bank chunk");
        std::vector<uint8_t> chunk = savedState(program);
        ASSERT_FALSE(chunk.empty());
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        const std::vector<float> before = [&] {
            std::vector<float> values;
            for (int32_t i = 0; i < plugin->parameterCount(); ++i) values.push_back(plugin->parameter(i).value);
            return values;
        }();
        ASSERT_EQ(plugin->dispatch(vst::Opcode::SetChunk, program ? 1 : 0, static_cast<intptr_t>(chunk.size()),
                                   chunk.data()),
                  1);
        int32_t moved = 0;
        for (int32_t i = 0; i < plugin->parameterCount(); ++i) moved += plugin->parameter(i).value != before[i];
        ASSERT_GT(moved, 4) << "the state changes what the host shows";
        EXPECT_EQ(plugin->updateDisplayCount(), 1);
        std::string error;
        ASSERT_TRUE(plugin->configure(48000.0, 512, false, error)) << error;
        plugin->resume();
        play(*plugin, 4);
        EXPECT_EQ(plugin->automateCount(), 0);

        // Program changes of the host, before and while playing.
        ASSERT_TRUE(plugin->setProgram(7, error)) << error;
        EXPECT_EQ(plugin->updateDisplayCount(), 2);
        play(*plugin, 2);
        ASSERT_TRUE(plugin->setProgram(0, error)) << error;
        EXPECT_EQ(plugin->updateDisplayCount(), 3);
        // The same program again changes nothing and asks for nothing.
        ASSERT_TRUE(plugin->setProgram(0, error)) << error;
        EXPECT_EQ(plugin->updateDisplayCount(), 3);
        play(*plugin, 2);
        EXPECT_EQ(plugin->automateCount(), 0);
        // A state that fails to load changes nothing and asks for nothing.
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<long>(chunk.size() / 2));
        EXPECT_EQ(plugin->dispatch(vst::Opcode::SetChunk, program ? 1 : 0, static_cast<intptr_t>(cut.size()), cut.data()),
                  0);
        EXPECT_EQ(plugin->updateDisplayCount(), 3);
        EXPECT_EQ(plugin->automateCount(), 0);
    }
}

// The delay the host read from the new instance (the latency at the default rate) changes with
// the first resume at rates above those the latency is padded for: the host is told once, at the
// end of the next process call, also when it answers with a suspend and a resume at once. At the
// rates with the padded latency it is told nothing.
TEST_F(CorvantisHostCallbacksTest, ADelayTheHostReadIsAnnouncedWhenItChanges) {
    struct Case {
        double rate;
        bool resumeOnIOChanged;
        int32_t told;
    };
    for (const Case& c : {Case{44100.0, false, 0}, Case{384000.0, false, 0}, Case{768000.0, false, 1},
                          Case{768000.0, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.resumeOnIOChanged ? ", resuming from the I/O change" : ""));
        HostConfig config;
        config.resumeOnIOChanged = c.resumeOnIOChanged;
        auto plugin = load(config);
        ASSERT_NE(plugin, nullptr);
        const int32_t read = plugin->latency();
        std::string error;
        ASSERT_TRUE(plugin->configure(c.rate, 512, false, error)) << error;
        plugin->resume();
        EXPECT_EQ(plugin->latency() != read, c.told == 1) << read << " -> " << plugin->latency();
        EXPECT_EQ(plugin->ioChangedCount(), 0) << "not from inside the resume";
        play(*plugin, 1);
        EXPECT_EQ(plugin->ioChangedCount(), c.told);
        play(*plugin, 3);
        plugin->suspend();
        plugin->resume();
        play(*plugin, 3);
        EXPECT_EQ(plugin->ioChangedCount(), c.told) << "the host knows the delay now";
    }
}

// A latency change while playing is told at the end of that process call, once: the resume that
// publishes it is no further change.
TEST_F(CorvantisHostCallbacksTest, ALatencyChangeWhilePlayingIsToldOnce) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->configure(768000.0, 512, false, error)) << error;
    plugin->resume();
    play(*plugin, 4);
    const int32_t told = plugin->ioChangedCount();
    const int32_t published = plugin->latency();
    const int32_t oversampling = 1;  // "Oversmp": Auto, 1x, 2x, 4x, 8x
    ASSERT_EQ(plugin->parameter(oversampling).name, "Oversmp");
    ASSERT_TRUE(plugin->setParameter(oversampling, 1.0f, error)) << error;
    play(*plugin, 8);
    EXPECT_EQ(plugin->ioChangedCount(), told + 1);
    plugin->suspend();
    plugin->resume();
    EXPECT_NE(plugin->latency(), published);
    play(*plugin, 4);
    EXPECT_EQ(plugin->ioChangedCount(), told + 1);
}

}  // namespace
}  // namespace corvantishostcallbackstest
