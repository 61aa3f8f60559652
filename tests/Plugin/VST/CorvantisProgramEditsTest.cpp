// Host edits and program changes through Corvantis.so, in the orders hosts make them: an edit
// belongs to the program that was current when the host made it, whichever thread it came on and
// whether or not a block ran before the program changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/Plugin/VST/AudioThread.h"
#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tests/Plugin/Wrapper/SineOutputLevel.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantisprogrameditstest {
namespace {

using qel::test::AudioThread;
using vsthost::HostedPlugin;

constexpr int32_t kOutGain = 3;   // "1OGain"
constexpr float kEdit = 0.9f;     // +9.6 dB
constexpr double kRate = 44100.0;
constexpr int32_t kFrames = 512;
constexpr double kTone = 1000.0;

// One block of silence through a plug-in, on the calling thread.
class SilentBlock {
public:
    explicit SilentBlock(HostedPlugin& plugin)
        : m_plugin(plugin), m_samples(static_cast<size_t>(plugin.inputs() + plugin.outputs()) * kFrames) {
        for (int32_t c = 0; c < plugin.inputs() + plugin.outputs(); ++c) {
            (c < plugin.inputs() ? m_in : m_out).push_back(m_samples.data() + c * kFrames);
        }
    }
    void operator()() { m_plugin.process(m_in.data(), m_out.data(), kFrames); }

private:
    HostedPlugin& m_plugin;
    std::vector<float> m_samples;
    std::vector<float*> m_in, m_out;
};

class CorvantisProgramEditsTest : public qel::test::CorvantisModuleTest {
protected:
    // The output level (dB against the input sine) once settled, on the calling thread.
    static double levelDb(HostedPlugin& plugin, int64_t& sample) {
        const double rms = qel::test::sineOutputLevel(plugin, kTone, kRate, kFrames, 24, sample);
        return 20.0 * std::log10(rms / (0.25 / std::sqrt(2.0)));
    }
    // What a fresh instance shows and plays on a program, with or without the edit made the
    // plain way (before any block).
    struct Expected {
        float value = 0.0f;
        double level = 0.0;
    };
    Expected reference(int32_t program, bool edited) {
        auto plugin = running();
        Expected expected;
        if (plugin == nullptr) return expected;
        std::string error;
        EXPECT_TRUE(plugin->setProgram(program, error)) << error;
        if (edited) {
            EXPECT_TRUE(plugin->setParameter(kOutGain, kEdit, error)) << error;
        }
        int64_t sample = 0;
        expected.level = levelDb(*plugin, sample);
        expected.value = plugin->parameter(kOutGain).value;
        return expected;
    }
};

// Steps, one letter each, the host's GUI thread in capitals and its audio thread in small
// letters: B/b one block, E/e the edit of 1OGain, 0 and 3 the program change (GUI thread).
// Every case starts resumed, with two blocks on the thread that plays.
struct CallOrder {
    const char* steps;
    int32_t program;  // the program current at the end
    bool edited;      // whether it shows and plays the edit
};

TEST_F(CorvantisProgramEditsTest, AnEditStaysWithTheProgramItWasMadeIn) {
    const CallOrder orders[] = {
        // One thread for everything.
        {"3E03", 3, true},
        {"3E0", 0, false},
        {"3E0B", 0, false},
        {"3EB03", 3, true},
        {"3E0B3", 3, true},
        {"3E", 3, true},
        // Blocks and edits on the audio thread, programs on the GUI thread.
        {"3e03", 3, true},
        {"3e0b", 0, false},
        {"3eb03", 3, true},
        {"3e0b3", 3, true},
        // The edit on the GUI thread while the audio thread plays.
        {"3E0b3", 3, true},
        {"3E0b", 0, false},
    };
    const Expected plain[2][2] = {{reference(0, false), reference(0, true)},
                                  {reference(3, false), reference(3, true)}};
    ASSERT_GT(plain[1][1].level - plain[1][0].level, 6.0) << "the edit is heard";

    for (const CallOrder& order : orders) {
        SCOPED_TRACE(order.steps);
        auto plugin = running();
        ASSERT_NE(plugin, nullptr);
        AudioThread audio;
        SilentBlock silent(*plugin);
        const std::function<void()> block = [&] { silent(); };
        const auto edit = [&] { plugin->effect()->setParameter(plugin->effect(), kOutGain, kEdit); };
        // The thread that plays: the audio thread when a step names it, else the GUI thread.
        const bool audioPlays = std::string(order.steps).find_first_of("be") != std::string::npos;
        const auto onPlayer = [&](const std::function<void()>& work) {
            if (audioPlays) {
                audio.run(work);
            } else {
                work();
            }
        };

        onPlayer([&] { block(), block(); });
        std::string error;
        for (const char step : std::string(order.steps)) {
            switch (step) {
            case 'B': block(); break;
            case 'b': audio.run(block); break;
            case 'E': edit(); break;
            case 'e': audio.run(edit); break;
            default: ASSERT_TRUE(plugin->setProgram(step - '0', error)) << error;
            }
        }
        const Expected& want = plain[order.program == 3 ? 1 : 0][order.edited ? 1 : 0];
        EXPECT_EQ(plugin->currentProgram(), order.program);
        EXPECT_EQ(plugin->parameter(kOutGain).value, want.value);
        double level = 0.0;
        int64_t sample = 0;
        onPlayer([&] { level = levelDb(*plugin, sample); });
        EXPECT_NEAR(level, want.level, 0.1);
        // What the host shows after the blocks is still what plays.
        EXPECT_EQ(plugin->parameter(kOutGain).value, want.value);
    }
}

// A state the host saves on its GUI thread holds an edit its audio thread made after the last
// block, in the program it was made in.
TEST_F(CorvantisProgramEditsTest, AStateSavedOnTheGuiThreadHoldsTheAudioThreadsLastEdit) {
    auto source = running();
    ASSERT_NE(source, nullptr);
    std::string error;
    ASSERT_TRUE(source->setProgram(3, error)) << error;
    AudioThread audio;
    SilentBlock block(*source);
    audio.run([&] {
        block();
        source->effect()->setParameter(source->effect(), kOutGain, kEdit);
    });
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(source->getChunk(chunk, error)) << error;

    auto target = load();
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->setChunk(chunk, error)) << error;
    EXPECT_EQ(target->currentProgram(), 3);
    EXPECT_EQ(target->parameter(kOutGain).value, kEdit);
}

}  // namespace
}  // namespace corvantisprogrameditstest
