// Corvantis.so driven through the command-line host's library as a host drives it: latency, slices,
// pins, speaker arrangements, state chunks, programs, texts, sample types, odd blocks and rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Plugin/VST/VstAbi.h"
#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tests/Support/StderrCapture.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantishosttest {
namespace {

namespace fs = std::filesystem;
using vsthost::HostConfig;
using vsthost::HostedPlugin;
using qel::test::Buffers;
using qel::test::fillSignal;

// The host's normalised value of a parameter text, through the text-to-value extension.
float hostValueOf(HostedPlugin& plugin, int32_t index, const char* text) {
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%s", text);
    EXPECT_EQ(plugin.dispatch(vst::Opcode::VendorSpecific, 27, index, buffer), 0xBEEF) << text;
    return static_cast<float>(std::strtod(buffer, nullptr));
}

class CorvantisHostTest : public qel::test::CorvantisModuleTest {
protected:
    // Loads, configures and resumes.
    std::unique_ptr<HostedPlugin> running(double rate, int32_t block, bool use64,
                                          const HostConfig& config = HostConfig()) {
        auto plugin = load(config);
        if (plugin == nullptr) return nullptr;
        std::string error;
        EXPECT_TRUE(plugin->configure(rate, block, use64, error)) << error;
        plugin->resume();
        return plugin;
    }
};

// Largest difference between the outputs of two resumed instances on the same input.
double outputDifference(HostedPlugin& a, HostedPlugin& b) {
    const int32_t channels = a.inputs();
    double largest = 0.0;
    for (int32_t block = 0; block < 16; ++block) {
        Buffers<double> in(channels, 512), outA(channels, 512), outB(channels, 512);
        fillSignal(in, block * 512, 48000.0);
        a.processDouble(in.pointers.data(), outA.pointers.data(), 512);
        b.processDouble(in.pointers.data(), outB.pointers.data(), 512);
        for (int32_t c = 0; c < channels; ++c) {
            for (int32_t i = 0; i < 512; ++i) {
                largest = std::max(largest, std::fabs(outA.data[c][i] - outB.data[c][i]));
            }
        }
    }
    return largest;
}

// Hosts read the latency between open and the first resume as well as after it.
TEST_F(CorvantisHostTest, ReportsTheUniformLatencyAtEveryStandardRateFromCreation) {
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->effect()->initialDelay, 502) << "at creation";
        std::string error;
        ASSERT_TRUE(plugin->configure(rate, 512, false, error)) << error;
        EXPECT_EQ(plugin->effect()->initialDelay, 502) << rate << " before the first resume";
        plugin->resume();
        EXPECT_EQ(plugin->latency(), 502) << rate;
    }
}

// A rate outside 8 to 768 kHz is refused with one line in the log: the instance stays at the
// rate it had, resumes and sounds exactly like an instance that was never offered the rate.
// The bounds themselves are taken without a word.
TEST_F(CorvantisHostTest, SampleRatesOutsideTheSupportedRangeAreRefused) {
    const float kRefused[] = {1e9f,   1e8f,  768001.0f, 7999.0f, 0.0f, -48000.0f,
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float rate : kRefused) {
        auto plugin = running(48000.0, 512, true);
        auto reference = running(48000.0, 512, true);
        ASSERT_NE(plugin, nullptr);
        ASSERT_NE(reference, nullptr);
        plugin->suspend();
        qel::test::StderrCapture capture(m_root / "stderr.txt");
        plugin->dispatch(vst::Opcode::SetSampleRate, 0, 0, nullptr, rate);
        const std::string text = capture.text();
        EXPECT_NE(text.find("Corvantis: the host's sample rate "), std::string::npos) << rate << ": " << text;
        EXPECT_NE(text.find(" Hz is outside 8000 to 768000 Hz and is refused; the plug-in stays at 48000 Hz.\n"),
                  std::string::npos)
            << rate << ": " << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << rate << ": " << text;
        plugin->resume();
        EXPECT_EQ(plugin->latency(), 502) << rate;
        EXPECT_LT(outputDifference(*plugin, *reference), 1e-9) << rate;
    }
    for (double rate : {8000.0, 768000.0}) {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        std::string error;
        qel::test::StderrCapture capture(m_root / "stderr.txt");
        ASSERT_TRUE(plugin->configure(rate, 512, false, error)) << error;
        EXPECT_EQ(capture.text(), "") << rate;
        plugin->resume();
        Buffers<float> in(plugin->inputs(), 512), out(plugin->outputs(), 512);
        double energy = 0.0;
        for (int32_t block = 0; block < 8; ++block) {
            fillSignal(in, block * 512, rate);
            plugin->process(in.pointers.data(), out.pointers.data(), 512);
            for (const auto& channel : out.data) {
                for (float v : channel) {
                    ASSERT_TRUE(std::isfinite(v)) << rate;
                    energy += double{v} * v;
                }
            }
        }
        EXPECT_GT(energy, 0.0) << rate;
    }
}

// A long call is processed in slices of 512 frames: the output is the one the host gets by
// calling with those slices itself.
TEST_F(CorvantisHostTest, LongCallIsProcessedInSlicesOf512) {
    constexpr int32_t kFrames = 1300;
    auto whole = running(48000.0, kFrames, true);
    auto sliced = running(48000.0, kFrames, true);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(sliced, nullptr);
    const int32_t channels = whole->inputs();
    Buffers<double> in(channels, kFrames);
    fillSignal(in, 0, 48000.0);
    Buffers<double> outWhole(channels, kFrames);
    whole->processDouble(in.pointers.data(), outWhole.pointers.data(), kFrames);

    Buffers<double> outSliced(channels, kFrames);
    int32_t offset = 0;
    for (int32_t slice : {512, 512, 276}) {
        std::vector<double*> ins, outs;
        for (int32_t c = 0; c < channels; ++c) {
            ins.push_back(in.pointers[c] + offset);
            outs.push_back(outSliced.pointers[c] + offset);
        }
        sliced->processDouble(ins.data(), outs.data(), slice);
        offset += slice;
    }
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < kFrames; ++i) {
            // Each instance's anti-denormal noise has its own seed: equal within its level.
            ASSERT_NEAR(outWhole.data[c][i], outSliced.data[c][i], 1e-9) << "channel " << c << " frame " << i;
        }
    }
    // The delayed signal arrives after the latency; nothing before it.
    double energy = 0.0;
    for (int32_t i = 600; i < kFrames; ++i) energy += outWhole.data[0][i] * outWhole.data[0][i];
    EXPECT_GT(energy, 0.0);
}

TEST_F(CorvantisHostTest, PinsFollowTheHostVersion) {
    struct Case {
        int32_t hostVersion;
        int32_t pins;
    };
    for (const Case& c : {Case{2299, 2}, Case{2300, 8}, Case{2400, 8}}) {
        HostConfig config;
        config.hostVersion = c.hostVersion;
        auto plugin = load(config);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->inputs(), c.pins) << c.hostVersion;
        EXPECT_EQ(plugin->outputs(), c.pins) << c.hostVersion;
    }
}

TEST_F(CorvantisHostTest, SpeakerArrangementsWithinThePinsAreAccepted) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->setSpeakerArrangement(8, 2));
    EXPECT_FALSE(plugin->setSpeakerArrangement(6, 4));
    EXPECT_FALSE(plugin->setSpeakerArrangement(2, 8));
    EXPECT_FALSE(plugin->setSpeakerArrangement(9, 9));
    // No channel on a side would leave the host nothing to hear.
    EXPECT_FALSE(plugin->setSpeakerArrangement(0, 0));
    EXPECT_FALSE(plugin->setSpeakerArrangement(0, 2));
    EXPECT_TRUE(plugin->setSpeakerArrangement(4, 4));

    // The accepted arrangement comes back; the published pins follow it.
    vst::VstSpeakerArrangement* in = nullptr;
    vst::VstSpeakerArrangement* out = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::Opcode::GetSpeakerArrangement, 0,
                               reinterpret_cast<intptr_t>(&in), &out),
              1);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->numChannels, 4);
    EXPECT_EQ(out->numChannels, 4);
    EXPECT_EQ(plugin->effect()->numInputs, 4);
    EXPECT_EQ(plugin->effect()->numOutputs, 4);
    // Back to every pin: the limit is the set-up's, not the last arrangement's.
    EXPECT_TRUE(plugin->setSpeakerArrangement(8, 8));
    EXPECT_EQ(plugin->effect()->numOutputs, 8);
    EXPECT_TRUE(plugin->setSpeakerArrangement(4, 4));
    std::string error;
    ASSERT_TRUE(plugin->configure(44100.0, 256, false, error));
    plugin->resume();
    Buffers<float> ins(8, 256), outs(8, 256);
    fillSignal(ins, 0, 44100.0);
    for (auto& channel : outs.data) std::fill(channel.begin(), channel.end(), 7.0f);
    plugin->process(ins.pointers.data(), outs.pointers.data(), 256);
    // Channels past the four published outputs are not the plug-in's.
    EXPECT_EQ(outs.data[7][0], 7.0f);
    EXPECT_TRUE(std::isfinite(outs.data[0][255]));
}

// Processes `blocks` blocks of `frames` frames with as many channel pointers as the instance
// publishes now (as a host that follows the I/O-changed call does), every output filled with a
// marker first: true when every published output was written with finite samples.
bool writesEveryPublishedOutput(HostedPlugin& plugin, int32_t blocks, int32_t frames = 256) {
    const int32_t inputs = plugin.effect()->numInputs;
    const int32_t outputs = plugin.effect()->numOutputs;
    Buffers<float> ins(inputs, frames), outs(outputs, frames);
    for (int32_t b = 0; b < blocks; ++b) {
        fillSignal(ins, b * frames, 44100.0);
        for (auto& channel : outs.data) std::fill(channel.begin(), channel.end(), NAN);
        plugin.process(ins.pointers.data(), outs.pointers.data(), frames);
        for (const auto& channel : outs.data) {
            if (!std::all_of(channel.begin(), channel.end(), [](float v) { return std::isfinite(v); })) return false;
        }
    }
    return true;
}

// An accepted arrangement of fewer channels publishes its counts as the pins, tells the host
// with the I/O-changed call, and every published output is written.
TEST_F(CorvantisHostTest, PinsFollowAnAcceptedArrangement) {
    struct Case {
        int32_t inputs;
        int32_t outputs;
    };
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{8, 2}, Case{6, 6}}) {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        std::string error;
        ASSERT_TRUE(plugin->configure(44100.0, 256, false, error));
        plugin->resume();
        ASSERT_TRUE(writesEveryPublishedOutput(*plugin, 1));
        const int32_t toldBefore = plugin->ioChangedCount();
        plugin->suspend();
        ASSERT_TRUE(plugin->setSpeakerArrangement(c.inputs, c.outputs)) << c.inputs << "->" << c.outputs;
        plugin->resume();
        EXPECT_EQ(plugin->effect()->numInputs, c.inputs);
        EXPECT_EQ(plugin->effect()->numOutputs, c.outputs);
        EXPECT_TRUE(writesEveryPublishedOutput(*plugin, 8)) << c.inputs << "->" << c.outputs;
        EXPECT_EQ(plugin->ioChangedCount(), toldBefore + 1) << c.inputs << "->" << c.outputs;
    }
}

// A host that answers the I/O-changed call at once with a suspend and a resume, from inside
// the process call that made it, is served (the call comes after the process work is done).
TEST_F(CorvantisHostTest, HostResumingFromTheIOChangedCallIsServed) {
    HostConfig config;
    config.resumeOnIOChanged = true;
    auto plugin = load(config);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setSpeakerArrangement(2, 2));
    std::string error;
    ASSERT_TRUE(plugin->configure(44100.0, 256, false, error));
    plugin->resume();
    const int32_t toldBefore = plugin->ioChangedCount();
    EXPECT_TRUE(writesEveryPublishedOutput(*plugin, 4));
    EXPECT_EQ(plugin->ioChangedCount(), toldBefore + 1);
    EXPECT_EQ(plugin->effect()->numOutputs, 2);
}

// An arrangement set while resumed takes effect at the next resume, even one that comes
// without a suspend: the graph is rebuilt for the new counts.
TEST_F(CorvantisHostTest, ArrangementSetWhileResumedTakesEffectAtTheNextResume) {
    for (const int32_t channels : {1, 2}) {
        auto plugin = running(44100.0, 256, false);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(writesEveryPublishedOutput(*plugin, 2));
        ASSERT_TRUE(plugin->setSpeakerArrangement(channels, channels));
        EXPECT_EQ(plugin->effect()->numOutputs, 8);  // the audio thread may be reading them
        ASSERT_TRUE(writesEveryPublishedOutput(*plugin, 2));
        plugin->dispatch(vst::Opcode::MainsChanged, 0, 1);
        EXPECT_EQ(plugin->effect()->numInputs, channels);
        EXPECT_EQ(plugin->effect()->numOutputs, channels);
        EXPECT_TRUE(writesEveryPublishedOutput(*plugin, 16)) << channels;
        // Blocks longer than the one announced go through the graph built for the new counts.
        EXPECT_TRUE(writesEveryPublishedOutput(*plugin, 4, 1300)) << channels;
    }
}

// Damaged arrangements from a host are refused before anything reads past their header.
TEST_F(CorvantisHostTest, DamagedSpeakerArrangementsAreRefused) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::vector<uint8_t> good(vst::speakerArrangementSize(2));
    reinterpret_cast<vst::VstSpeakerArrangement*>(good.data())->numChannels = 2;
    vst::VstSpeakerArrangement bad = {};
    for (int32_t count : {-1, 33, INT32_MAX}) {
        bad.numChannels = count;
        EXPECT_EQ(plugin->dispatch(vst::Opcode::SetSpeakerArrangement, 0,
                                   reinterpret_cast<intptr_t>(&bad), good.data()),
                  0);
        EXPECT_EQ(plugin->dispatch(vst::Opcode::SetSpeakerArrangement, 0,
                                   reinterpret_cast<intptr_t>(good.data()), &bad),
                  0);
    }
    EXPECT_EQ(plugin->dispatch(vst::Opcode::SetSpeakerArrangement, 0, 0, good.data()), 0);
}

TEST_F(CorvantisHostTest, StateChunkRoundTripRestoresEveryParameter) {
    auto source = load();
    ASSERT_NE(source, nullptr);
    std::string error;
    const int32_t count = source->parameterCount();
    ASSERT_EQ(count, 68);
    std::vector<float> before(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) before[i] = source->parameter(i).value;
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(source->setParameter(i, static_cast<float>((i * 37 % 101) / 100.0), error));
    }
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(source->getChunk(chunk, error)) << error;
    // A discrete parameter keeps the host's value until its own value comes back: the source
    // takes its chunk once, so that every host value is the one its parameter holds.
    ASSERT_TRUE(source->setChunk(chunk, error)) << error;
    std::vector<float> set(static_cast<size_t>(count));
    std::vector<std::string> shown(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        set[i] = source->parameter(i).value;
        shown[i] = source->parameter(i).display;
    }
    // Most of them moved away from the defaults.
    int32_t moved = 0;
    for (int32_t i = 0; i < count; ++i) moved += set[i] != before[i] ? 1 : 0;
    EXPECT_GT(moved, count / 2);
    ASSERT_GT(chunk.size(), 16u);
    EXPECT_TRUE(std::all_of(chunk.begin(), chunk.begin() + 16, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::string(chunk.begin() + 16, chunk.begin() + 20), "abnk");

    auto target = load();
    ASSERT_NE(target, nullptr);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(target->parameter(i).value, before[i]) << i;
    ASSERT_TRUE(target->setChunk(chunk, error)) << error;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_FLOAT_EQ(target->parameter(i).value, set[i]) << target->parameter(i).name;
        EXPECT_EQ(target->parameter(i).display, shown[i]) << target->parameter(i).name;
    }
    // The program chunk ("aprs") round-trips through the program flag as well.
    void* data = nullptr;
    const intptr_t size = source->dispatch(vst::Opcode::GetChunk, 1, 0, &data);
    ASSERT_GT(size, 16);
    const std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    EXPECT_EQ(std::string(program.begin() + 16, program.begin() + 20), "aprs");
    std::vector<uint8_t> copy = program;
    EXPECT_EQ(target->dispatch(vst::Opcode::SetChunk, 1, static_cast<intptr_t>(copy.size()), copy.data()), 1);
    // A program chunk is no bank: refused, and the instance keeps its state.
    copy = program;
    EXPECT_EQ(target->dispatch(vst::Opcode::SetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()), 0);
    for (int32_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(target->parameter(i).value, set[i]) << i;
}

// Every host parameter's value, display and the current program: what a host sees of the state.
struct HostView {
    int32_t program = 0;
    std::vector<float> values;
    std::vector<std::string> shown;
};

HostView viewOf(HostedPlugin& plugin) {
    HostView view;
    view.program = plugin.currentProgram();
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
        const vsthost::ParameterInfo info = plugin.parameter(i);
        view.values.push_back(info.value);
        view.shown.push_back(info.display);
    }
    return view;
}

void expectSameView(const HostView& got, const HostView& want, const char* what) {
    EXPECT_EQ(got.program, want.program) << what;
    ASSERT_EQ(got.values.size(), want.values.size()) << what;
    for (size_t i = 0; i < want.values.size(); ++i) {
        EXPECT_EQ(got.values[i], want.values[i]) << what << ": parameter " << i;
        EXPECT_EQ(got.shown[i], want.shown[i]) << what << ": parameter " << i;
    }
}

// Sets every parameter from 2 on to a value of its own, derived from seed; bypass as given.
void changeAll(HostedPlugin& plugin, int32_t seed, float bypass) {
    std::string error;
    ASSERT_TRUE(plugin.setParameter(0, bypass, error)) << error;
    for (int32_t i = 2; i < plugin.parameterCount(); ++i) {
        ASSERT_TRUE(plugin.setParameter(i, static_cast<float>(((i + seed) * 37 % 101) / 100.0), error));
    }
}

// A few edits of program 3 on both channel groups (gains, a band's frequency and type).
void editProgram(HostedPlugin& plugin) {
    std::string error;
    for (int32_t index : {2, 10, 17, 35, 51, 60}) {
        ASSERT_TRUE(plugin.setParameter(index, static_cast<float>((index % 7) / 8.0 + 0.1), error));
    }
}

// The session of the chunk tests: program 3, edited, with the plug-in's bypass on.
void editSession(HostedPlugin& plugin) {
    std::string error;
    ASSERT_TRUE(plugin.setProgram(3, error)) << error;
    editProgram(plugin);
    ASSERT_TRUE(plugin.setParameter(0, 1.0f, error)) << error;
}

// The host state chunk without its trailer, as a writer before it made them: the trailer's
// length sits twelve bytes before the end.
std::vector<uint8_t> withoutTrailer(const std::vector<uint8_t>& chunk) {
    EXPECT_EQ(std::string(chunk.end() - 4, chunk.end()), "hsta");
    uint32_t length = 0;
    std::memcpy(&length, chunk.data() + chunk.size() - 12, 4);
    return std::vector<uint8_t>(chunk.begin(), chunk.end() - 12 - static_cast<long>(length));
}

// A session saved on an edited program 3 with the plug-in's bypass on reopens on program 3
// with every host parameter as saved, in a fresh instance and over one in another state.
TEST_F(CorvantisHostTest, SavedBankReopensOnItsProgramWithItsValuesAndBypass) {
    auto source = load();
    ASSERT_NE(source, nullptr);
    std::string error;
    editSession(*source);
    const HostView saved = viewOf(*source);
    ASSERT_EQ(saved.program, 3);
    ASSERT_EQ(saved.values[0], 1.0f);
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(source->getChunk(chunk, error)) << error;

    auto fresh = load();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(fresh->setChunk(chunk, error)) << error;
    expectSameView(viewOf(*fresh), saved, "fresh instance");
    EXPECT_EQ(fresh->programName(3), source->programName(3));

    auto changed = load();
    ASSERT_NE(changed, nullptr);
    ASSERT_TRUE(changed->setProgram(5, error));
    changeAll(*changed, 11, 0.0f);
    ASSERT_TRUE(changed->setChunk(chunk, error)) << error;
    expectSameView(viewOf(*changed), saved, "changed instance");

    // The other programs come back as saved too: program 0 of the bank, not of the factory.
    ASSERT_TRUE(fresh->setProgram(0, error));
    ASSERT_TRUE(source->setProgram(0, error));
    HostView sourceZero = viewOf(*source);
    HostView freshZero = viewOf(*fresh);
    // Bypass is the instance's, not the program's: it stays on in both.
    EXPECT_EQ(freshZero.values[0], 1.0f);
    expectSameView(freshZero, sourceZero, "program 0");
}

// The factory programs are the module's, read once for all instances: a program one instance
// changes is its own, and neither the instance made before it nor one made after sees the
// change, in its programs or in its saved bank.
TEST_F(CorvantisHostTest, ProgramChangedInOneInstanceLeavesTheFactoryProgramsOfOthersAlone) {
    auto before = load();
    auto editing = load();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(editing, nullptr);
    std::string error;
    std::vector<uint8_t> bankBefore;
    ASSERT_TRUE(before->getChunk(bankBefore, error)) << error;
    ASSERT_TRUE(editing->setProgram(2, error)) << error;
    const float factory = editing->parameter(10).value;  // 1Gain1
    const float edited = factory == 0.8f ? 0.3f : 0.8f;
    ASSERT_TRUE(editing->setParameter(10, edited, error)) << error;
    ASSERT_TRUE(editing->setProgram(0, error)) << error;
    auto after = load();
    ASSERT_NE(after, nullptr);
    for (auto* other : {before.get(), after.get()}) {
        std::vector<uint8_t> bank;
        ASSERT_TRUE(other->getChunk(bank, error)) << error;
        EXPECT_EQ(bank, bankBefore);
        ASSERT_TRUE(other->setProgram(2, error)) << error;
        EXPECT_EQ(other->parameter(10).value, factory);
    }
    ASSERT_TRUE(editing->setProgram(2, error)) << error;
    EXPECT_EQ(editing->parameter(10).value, edited);
}

// A bank chunk and a program chunk loaded over an instance whose every parameter was moved
// give exactly the saved values, defaults included (the saved bands 2 to 7 and the second
// group hold no elements of their own: they are at their defaults), and the sound of a fresh
// instance that loaded the same chunk.
TEST_F(CorvantisHostTest, ChunksLoadedOverAChangedInstanceGiveExactlyTheSavedValues) {
    auto source = load();
    ASSERT_NE(source, nullptr);
    std::string error;
    ASSERT_TRUE(source->setParameter(10, 0.8f, error));  // 1Gain1
    const HostView saved = viewOf(*source);
    std::vector<uint8_t> bank;
    ASSERT_TRUE(source->getChunk(bank, error)) << error;
    void* data = nullptr;
    const intptr_t size = source->dispatch(vst::Opcode::GetChunk, 1, 0, &data);
    ASSERT_GT(size, 16);
    const std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

    for (int32_t form : {0, 1}) {
        const std::vector<uint8_t>& chunk = form == 0 ? bank : program;
        auto target = running(48000.0, 512, true);
        auto fresh = running(48000.0, 512, true);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(fresh, nullptr);
        changeAll(*target, 3 + form, 1.0f);
        // 1Gain3 at -10.2 dB, where the saved state has it at its default of 0 dB.
        ASSERT_TRUE(target->setParameter(18, hostValueOf(*target, 18, "-10.2"), error));
        ASSERT_EQ(target->parameter(18).display, "-10.2");
        for (HostedPlugin* plugin : {target.get(), fresh.get()}) {
            std::vector<uint8_t> copy = chunk;
            ASSERT_EQ(plugin->dispatch(vst::Opcode::SetChunk, form, static_cast<intptr_t>(copy.size()), copy.data()), 1);
        }
        expectSameView(viewOf(*target), saved, form == 0 ? "bank" : "program");
        EXPECT_EQ(target->parameter(18).display, "0.0");
        // Anti-denormal noise has a seed per instance: equal within its level.
        EXPECT_LT(outputDifference(*target, *fresh), 1e-9) << form;
        // The host's next write of the value it had before is a change again.
        ASSERT_TRUE(target->setParameter(18, hostValueOf(*target, 18, "-10.2"), error));
        EXPECT_EQ(target->parameter(18).display, "-10.2");
    }
}

// A factory program selected over an instance whose every parameter was moved shows the
// program's own values, as in an instance that selected it fresh.
TEST_F(CorvantisHostTest, ProgramsSelectedOverAChangedInstanceShowTheirOwnValues) {
    auto changed = load();
    ASSERT_NE(changed, nullptr);
    std::string error;
    for (int32_t index = 1; index < changed->programCount(); ++index) {
        changeAll(*changed, index, 0.0f);
        ASSERT_TRUE(changed->setProgram(index, error));
        auto fresh = load();
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(fresh->setProgram(index, error));
        expectSameView(viewOf(*changed), viewOf(*fresh), fresh->programName(index).c_str());
        ASSERT_TRUE(changed->setProgram(0, error));
    }
}

// A bank saved before chunks had a trailer loads as it did: the current program takes the
// bank's program there, and the instance's own parameters (bypass) go back to their defaults.
TEST_F(CorvantisHostTest, OldFormatBankStillLoads) {
    auto source = load();
    ASSERT_NE(source, nullptr);
    std::string error;
    editProgram(*source);
    const HostView saved = viewOf(*source);
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(source->getChunk(chunk, error)) << error;
    const std::vector<uint8_t> old = withoutTrailer(chunk);

    auto target = load();
    ASSERT_NE(target, nullptr);
    changeAll(*target, 5, 1.0f);
    ASSERT_TRUE(target->setChunk(old, error)) << error;
    expectSameView(viewOf(*target), saved, "old bank");
    // A trailer whose check fails is no whole chunk: refused, nothing changed.
    std::vector<uint8_t> damaged = chunk;
    damaged[damaged.size() - 13] ^= 0x5A;
    ASSERT_TRUE(target->setParameter(0, 1.0f, error));
    const HostView before = viewOf(*target);
    EXPECT_FALSE(target->setChunk(damaged, error));
    expectSameView(viewOf(*target), before, "damaged trailer");
}

// A chunk that lost its last bytes (1 to 32, all within its trailer) is not whole: refused,
// with the program, bypass and every parameter as before. Bytes a host adds after a whole
// chunk are not read: the chunk loads whole, trailer included.
TEST_F(CorvantisHostTest, ChunksCutAtTheEndAreRefusedAndPaddedOnesLoadWhole) {
    auto source = load();
    ASSERT_NE(source, nullptr);
    std::string error;
    editSession(*source);
    const HostView saved = viewOf(*source);
    for (int32_t form : {0, 1}) {
        void* data = nullptr;
        const intptr_t size = source->dispatch(vst::Opcode::GetChunk, form, 0, &data);
        ASSERT_GT(size, 16);
        const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        // No cut takes the whole trailer: none leaves a chunk written before there was one.
        ASSERT_GT(chunk.size() - withoutTrailer(chunk).size(), 32u);
        auto target = load();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->setProgram(5, error));
        changeAll(*target, 7, 0.0f);
        const HostView before = viewOf(*target);
        const auto offer = [&](std::vector<uint8_t> bytes) {
            return target->dispatch(vst::Opcode::SetChunk, form, static_cast<intptr_t>(bytes.size()), bytes.data());
        };
        for (size_t cut = 1; cut <= 32; ++cut) {
            const std::string what = "form " + std::to_string(form) + " cut by " + std::to_string(cut);
            EXPECT_EQ(offer(std::vector<uint8_t>(chunk.begin(), chunk.end() - static_cast<long>(cut))), 0) << what;
            expectSameView(viewOf(*target), before, what.c_str());
        }
        // A program chunk sets the current program's values, not the program.
        HostView loaded = saved;
        if (form == 1) loaded.program = before.program;
        for (size_t extra : {16, 17, 33, 64, 100}) {
            for (uint8_t fill : {0x00, 0xA5, 0x68}) {
                std::vector<uint8_t> padded = chunk;
                padded.resize(chunk.size() + extra, fill);
                const std::string what = "form " + std::to_string(form) + " padded by " + std::to_string(extra) +
                                         " of " + std::to_string(fill);
                EXPECT_EQ(offer(padded), 1) << what;
                expectSameView(viewOf(*target), loaded, what.c_str());
                changeAll(*target, 7, 0.0f);
            }
        }
    }
}

// A block of no more than the 16-byte header holds no state: refused, nothing changed.
TEST_F(CorvantisHostTest, ShortAndDamagedChunksAreRefused) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->setParameter(2, 0.8f, error));
    const float value = plugin->parameter(2).value;
    for (size_t size = 0; size <= 16; ++size) {
        std::vector<uint8_t> chunk(size, 0xA5);
        EXPECT_FALSE(plugin->setChunk(chunk, error)) << size;
        // Also without bytes behind the pointer, in both forms.
        for (int32_t form : {0, 1}) {
            EXPECT_EQ(plugin->dispatch(vst::Opcode::SetChunk, form, static_cast<intptr_t>(size), nullptr), 0)
                << size << " " << form;
            std::vector<uint8_t> copy(size, 0);
            EXPECT_EQ(plugin->dispatch(vst::Opcode::SetChunk, form, static_cast<intptr_t>(size), copy.data()), 0)
                << size << " " << form;
        }
    }
    EXPECT_EQ(plugin->dispatch(vst::Opcode::SetChunk, 0, 17, nullptr), 0);
    EXPECT_EQ(plugin->parameter(2).value, value);
    std::vector<uint8_t> seventeen(17, 0);
    EXPECT_FALSE(plugin->setChunk(seventeen, error));
    // A valid chunk cut short or with its body damaged is refused, nothing changed.
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(plugin->getChunk(chunk, error));
    ASSERT_TRUE(plugin->setParameter(2, 0.1f, error));
    const float changed = plugin->parameter(2).value;
    std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<long>(chunk.size() / 2));
    EXPECT_FALSE(plugin->setChunk(cut, error));
    // The compressed chunk ends before the trailer: its zlib stream's check is damaged.
    std::vector<uint8_t> damaged = chunk;
    damaged[withoutTrailer(chunk).size() - 3] ^= 0xFF;
    EXPECT_FALSE(plugin->setChunk(damaged, error));
    EXPECT_EQ(plugin->parameter(2).value, changed);
    ASSERT_TRUE(plugin->setChunk(chunk, error));
    EXPECT_EQ(plugin->parameter(2).value, value);
}

TEST_F(CorvantisHostTest, ProgramNamesShowTheTitleCutToTheirBuffer) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    ASSERT_GE(plugin->programCount(), 1);
    EXPECT_EQ(plugin->programName(0), "Default");
    // An index outside the bank answers 0 with an empty text; the last program has a name.
    char text[64];
    const int32_t last = plugin->programCount() - 1;
    for (int32_t index : {-1, last + 1, 9999, INT32_MAX, INT32_MIN}) {
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(plugin->dispatch(vst::Opcode::GetProgramNameIndexed, index, 0, text), 0) << index;
        EXPECT_EQ(text[0], 0) << index;
    }
    std::memset(text, 0, sizeof text);
    EXPECT_EQ(plugin->dispatch(vst::Opcode::GetProgramNameIndexed, last, 0, text), 1);
    EXPECT_NE(text[0], 0);

    std::string name = "Warm vocal presence lift with glue";  // 34 characters
    plugin->dispatch(vst::Opcode::SetProgramName, 0, 0, name.data());
    std::memset(text, 'x', sizeof text);
    plugin->dispatch(vst::Opcode::GetProgramName, 0, 0, text);
    EXPECT_EQ(std::string(text), name.substr(0, 23));
    EXPECT_EQ(text[24], 'x');  // 24 bytes written, no more
    EXPECT_EQ(plugin->programName(0), name.substr(0, 23));
}

// Every text call writes within the documented buffer: n characters, zeros, nothing beyond.
TEST_F(CorvantisHostTest, TextsStayWithinTheirBuffers) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    struct Case {
        vst::Opcode opcode;
        int32_t index;
        size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {vst::Opcode::GetEffectName, 0, 32, "Corvantis"},
        {vst::Opcode::GetVendorString, 0, 64, "Tavrelo"},
        {vst::Opcode::GetProductString, 0, 64, "Tavrelo Corvantis"},
        {vst::Opcode::GetParamName, 1, 8, "Oversmp"},
        {vst::Opcode::GetParamName, 2, 8, "1IGain"},
        {vst::Opcode::GetParamLabel, 2, 8, "dB"},
        {vst::Opcode::GetParamDisplay, 2, 8, "0.0"},
        {vst::Opcode::GetParamName, 68, 8, ""},
        {vst::Opcode::GetProgramName, 0, 24, "Default"},
    };
    for (const Case& c : cases) {
        char buffer[128];
        std::memset(buffer, 'x', sizeof buffer);
        plugin->dispatch(c.opcode, c.index, 0, buffer);
        const size_t length = strnlen(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, length), c.expected) << static_cast<int>(c.opcode);
        if (c.index < plugin->parameterCount()) {
            for (size_t i = length; i < c.size; ++i) EXPECT_EQ(buffer[i], 0) << i;
            EXPECT_EQ(buffer[c.size], 'x') << static_cast<int>(c.opcode);
        }
    }
    EXPECT_EQ(plugin->vendorVersion(), 131584);
    EXPECT_EQ(plugin->dispatch(vst::Opcode::GetPlugCategory), 1);
    EXPECT_EQ(plugin->canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(plugin->canDo("hasCockosExtensions"), static_cast<intptr_t>(0xBEEF0000u));
    EXPECT_EQ(plugin->canDo("sendVstMidiEvent"), 0);

    // The host's text-to-value extension writes the normalised value as "%f".
    char value[64] = "0.0";
    EXPECT_EQ(plugin->dispatch(vst::Opcode::VendorSpecific, 27, 2, value), 0xBEEF);
    const double norm = std::strtod(value, nullptr);
    EXPECT_GT(norm, 0.0);
    EXPECT_LT(norm, 1.0);
    char display[64];
    std::memset(display, 'x', sizeof display);
    EXPECT_EQ(plugin->dispatch(vst::Opcode::VendorSpecific, 7, 9999, display, 0.5f), 0xBEEF);
    EXPECT_EQ(display[0], 0);
    EXPECT_EQ(display[1], 'x');
    EXPECT_EQ(plugin->dispatch(vst::Opcode::VendorSpecific, 7, 2, nullptr, 0.5f), 0);
}

// A typed number beyond 32 bits lands on the nearest end of the parameter's range, as one just
// past the end does, never on its value wrapped to 32 bits (4294967297 would be 1, the second
// compander state).
TEST_F(CorvantisHostTest, TypedNumbersBeyond32BitsGiveTheNearestEndOfTheRange) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const int32_t dynamics = plugin->findParameter("1Dyn");
    ASSERT_GE(dynamics, 0);
    EXPECT_EQ(hostValueOf(*plugin, dynamics, "99"), 1.0f);
    EXPECT_EQ(hostValueOf(*plugin, dynamics, "-99"), 0.0f);
    for (const char* text : {"4294967297", "99999999999", "2147483648", "0x100000001"}) {
        EXPECT_EQ(hostValueOf(*plugin, dynamics, text), 1.0f) << text;
    }
    for (const char* text : {"-4294967297", "-99999999999", "-2147483649"}) {
        EXPECT_EQ(hostValueOf(*plugin, dynamics, text), 0.0f) << text;
    }
    std::string error;
    ASSERT_TRUE(plugin->setParameter(dynamics, hostValueOf(*plugin, dynamics, "4294967297"), error)) << error;
    const std::string top = plugin->parameter(dynamics).display;
    ASSERT_TRUE(plugin->setParameter(dynamics, hostValueOf(*plugin, dynamics, "99"), error)) << error;
    EXPECT_EQ(top, plugin->parameter(dynamics).display);
    ASSERT_TRUE(plugin->setParameter(dynamics, hostValueOf(*plugin, dynamics, "1"), error)) << error;
    EXPECT_NE(top, plugin->parameter(dynamics).display);
}

TEST_F(CorvantisHostTest, FloatAndDoubleEntriesAgreeWithinFloatPrecision) {
    constexpr int32_t kFrames = 4096;
    auto single = running(44100.0, 512, false);
    auto dual = running(44100.0, 512, true);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(dual, nullptr);
    const int32_t channels = single->inputs();
    Buffers<float> inF(channels, kFrames), outF(channels, kFrames);
    Buffers<double> inD(channels, kFrames), outD(channels, kFrames);
    fillSignal(inF, 0, 44100.0);
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < kFrames; ++i) inD.data[c][i] = inF.data[c][i];
    }
    single->process(inF.pointers.data(), outF.pointers.data(), kFrames);
    dual->processDouble(inD.pointers.data(), outD.pointers.data(), kFrames);
    double peak = 0.0;
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < kFrames; ++i) {
            peak = std::max(peak, std::fabs(outD.data[c][i]));
            ASSERT_NEAR(outF.data[c][i], outD.data[c][i], 1e-6 + 1e-6 * std::fabs(outD.data[c][i]))
                << c << " " << i;
        }
    }
    EXPECT_GT(peak, 0.05);
}

// A host that announced 64-bit samples but calls the 32-bit entry gets float buffers read and
// written: nothing past the end of its buffers.
TEST_F(CorvantisHostTest, SampleTypeFollowsTheEntryTheHostCalled) {
    constexpr int32_t kFrames = 300;
    auto plugin = running(48000.0, kFrames, true);
    ASSERT_NE(plugin, nullptr);
    const int32_t channels = plugin->inputs();
    Buffers<float> in(channels, kFrames + 16), out(channels, kFrames + 16);
    fillSignal(in, 0, 48000.0);
    for (auto& channel : out.data) std::fill(channel.begin(), channel.end(), 3.0f);
    plugin->process(in.pointers.data(), out.pointers.data(), kFrames);
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < kFrames; ++i) ASSERT_TRUE(std::isfinite(out.data[c][i]));
        for (int32_t i = kFrames; i < kFrames + 16; ++i) ASSERT_EQ(out.data[c][i], 3.0f) << c;
    }
}

// Processing before the first resume or after a suspend writes silence and nothing else.
TEST_F(CorvantisHostTest, ProcessingWhileSuspendedWritesSilence) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const int32_t channels = plugin->inputs();
    Buffers<float> in(channels, 128), out(channels, 128);
    fillSignal(in, 0, 44100.0);
    for (auto& channel : out.data) std::fill(channel.begin(), channel.end(), 5.0f);
    plugin->process(in.pointers.data(), out.pointers.data(), 128);
    for (int32_t c = 0; c < channels; ++c) {
        for (float v : out.data[c]) ASSERT_EQ(v, 0.0f) << c;
    }
    std::string error;
    ASSERT_TRUE(plugin->configure(44100.0, 128, false, error));
    plugin->resume();
    plugin->suspend();
    for (auto& channel : out.data) std::fill(channel.begin(), channel.end(), 5.0f);
    plugin->process(in.pointers.data(), out.pointers.data(), 128);
    for (int32_t c = 0; c < channels; ++c) {
        for (float v : out.data[c]) ASSERT_EQ(v, 0.0f) << c;
    }
}

// The outputs of `blocks` blocks of `frames` on the test signal, channel after channel.
std::vector<double> playSignal(HostedPlugin& plugin, double rate, int32_t frames, int32_t blocks) {
    const int32_t channels = plugin.inputs();
    std::vector<double> y;
    for (int32_t block = 0; block < blocks; ++block) {
        Buffers<double> in(channels, frames), out(channels, frames);
        fillSignal(in, static_cast<int64_t>(block) * frames, rate);
        plugin.processDouble(in.pointers.data(), out.pointers.data(), frames);
        for (const auto& channel : out.data) y.insert(y.end(), channel.begin(), channel.end());
    }
    return y;
}

// What a host sets before the first resume is all taken before the first block, also by the
// bands behind the graph's latency and where a cross-fade started by the initial values holds
// back the host's: a program, an input gain, a state chunk with other band types and another
// oversampling. The first blocks are those of an instance that took the same state while it
// played, played on for a second and was resumed again, to within the anti-denormal noise
// (+-1e-11 from generators of their own, where a value left out would differ by far more).
TEST_F(CorvantisHostTest, StateSetBeforeTheFirstResumeIsWholeInTheFirstBlocks) {
    std::vector<uint8_t> chunk;
    {
        auto source = load();
        ASSERT_NE(source, nullptr);
        std::string error;
        ASSERT_TRUE(source->setProgram(9, error)) << error;
        // 4x oversampling, band types and a gain away from the program's.
        for (const auto& [index, value] : {std::pair{1, 0.7f}, {7, 0.4f}, {44, 0.6f}, {10, 0.8f}})
            ASSERT_TRUE(source->setParameter(index, value, error)) << error;
        ASSERT_TRUE(source->getChunk(chunk, error)) << error;
    }
    struct Case {
        const char* name;
        int32_t program;  // -1: the chunk
        double rate;
        int32_t frames;
        float inputGain;  // the first group's input gain (normalised), or -1
    };
    const Case cases[] = {{"program 3", 3, 44100.0, 512, -1.0f},  {"program 14", 14, 44100.0, 32, -1.0f},
                          {"chunk", -1, 44100.0, 512, -1.0f},     {"chunk", -1, 96000.0, 32, -1.0f},
                          {"input gain", 0, 44100.0, 512, 0.8f}, {"input gain", 3, 96000.0, 128, 0.3f}};
    for (const Case& c : cases) {
        const auto set = [&](HostedPlugin& plugin) {
            std::string error;
            EXPECT_TRUE(c.program >= 0 ? plugin.setProgram(c.program, error) : plugin.setChunk(chunk, error))
                << error;
            if (c.inputGain >= 0.0f) {
                EXPECT_TRUE(plugin.setParameter(2, c.inputGain, error)) << error;
            }
        };
        std::string error;
        // The reference takes the state while it plays, a second long, and is resumed again.
        auto settled = running(c.rate, c.frames, true);
        ASSERT_NE(settled, nullptr);
        const int32_t second = static_cast<int32_t>(c.rate) / c.frames;
        playSignal(*settled, c.rate, c.frames, 8);
        set(*settled);
        playSignal(*settled, c.rate, c.frames, second);
        settled->suspend();
        settled->resume();
        auto fresh = load();
        ASSERT_NE(fresh, nullptr);
        set(*fresh);
        ASSERT_TRUE(fresh->configure(c.rate, c.frames, true, error)) << error;
        fresh->resume();
        const int32_t blocks = 4096 / c.frames;
        const std::vector<double> expected = playSignal(*settled, c.rate, c.frames, blocks);
        const std::vector<double> got = playSignal(*fresh, c.rate, c.frames, blocks);
        double largest = 0.0;
        double peak = 0.0;
        for (size_t i = 0; i < got.size(); ++i) {
            largest = std::max(largest, std::fabs(got[i] - expected[i]));
            peak = std::max(peak, std::fabs(expected[i]));
        }
        EXPECT_GT(peak, 0.01) << c.name;
        EXPECT_LE(largest, 1e-9) << c.name << " at " << c.rate << " Hz, blocks of " << c.frames;
    }
}

TEST_F(CorvantisHostTest, RandomBlockSizesAndRatesGiveFiniteOutput) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> blocks(1, 8192);
    std::uniform_real_distribution<double> rates(22050.0, 384000.0);
    for (int round = 0; round < 4; ++round) {
        const double rate = rates(random);
        auto plugin = running(rate, 8192, round % 2 == 1);
        ASSERT_NE(plugin, nullptr);
        const int32_t channels = plugin->inputs();
        int64_t position = 0;
        for (int call = 0; call < 12; ++call) {
            const int32_t frames = blocks(random);
            Buffers<double> in(channels, frames), out(channels, frames);
            fillSignal(in, position, rate);
            if (round % 2 == 1) {
                plugin->processDouble(in.pointers.data(), out.pointers.data(), frames);
            } else {
                Buffers<float> inF(channels, frames), outF(channels, frames);
                for (int32_t c = 0; c < channels; ++c) {
                    for (int32_t i = 0; i < frames; ++i) inF.data[c][i] = static_cast<float>(in.data[c][i]);
                }
                plugin->process(inF.pointers.data(), outF.pointers.data(), frames);
                for (int32_t c = 0; c < channels; ++c) {
                    for (int32_t i = 0; i < frames; ++i) out.data[c][i] = outF.data[c][i];
                }
            }
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < frames; ++i) {
                    ASSERT_TRUE(std::isfinite(out.data[c][i])) << rate << " " << frames;
                    ASSERT_LT(std::fabs(out.data[c][i]), 16.0) << rate << " " << frames;
                }
            }
            position += frames;
        }
    }
}

// Level of a quiet sine (-40 dBFS, where the tube stages are linear) through the instance, in
// dB relative to the input, measured after the latency and the settling of the filters.
double gainAt(HostedPlugin& plugin, double frequency, double rate) {
    constexpr int32_t kBlock = 512;
    constexpr int32_t kBlocks = 64;
    const int32_t channels = plugin.inputs();
    double in2 = 0.0;
    double out2 = 0.0;
    int64_t position = 0;
    for (int32_t b = 0; b < kBlocks; ++b) {
        Buffers<double> in(channels, kBlock), out(channels, kBlock);
        for (int32_t i = 0; i < kBlock; ++i) {
            const double v = 0.01 * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(position + i) / rate);
            for (int32_t c = 0; c < channels; ++c) in.data[c][i] = c < 2 ? v : 0.0;
        }
        plugin.processDouble(in.pointers.data(), out.pointers.data(), kBlock);
        if (b >= kBlocks / 2) {
            for (int32_t i = 0; i < kBlock; ++i) {
                in2 += in.data[0][i] * in.data[0][i];
                out2 += out.data[0][i] * out.data[0][i];
            }
        }
        position += kBlock;
    }
    return 10.0 * std::log10(out2 / in2);
}

// A peaking band of +12 dB at 1 kHz, set by the host through its parameter texts, raises a
// 1 kHz sine by 12 dB and leaves 100 Hz and 10 kHz at unity. The default program's compander
// mode is level-dependent, so the compander is switched off to measure the band alone.
TEST_F(CorvantisHostTest, PeakingBandRaisesItsFrequencyByItsGain) {
    auto plugin = running(48000.0, 512, true);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->setParameter(4, hostValueOf(*plugin, 4, "0"), error));
    EXPECT_EQ(plugin->parameter(4).display, "Off");
    ASSERT_TRUE(plugin->setParameter(7, hostValueOf(*plugin, 7, "1"), error));
    ASSERT_TRUE(plugin->setParameter(8, hostValueOf(*plugin, 8, "1000"), error));
    ASSERT_TRUE(plugin->setParameter(9, hostValueOf(*plugin, 9, "1"), error));
    ASSERT_TRUE(plugin->setParameter(10, hostValueOf(*plugin, 10, "12"), error));
    EXPECT_EQ(plugin->parameter(7).display, "Peaking");
    EXPECT_EQ(plugin->parameter(10).display, "12.0");
    EXPECT_NEAR(gainAt(*plugin, 1000.0, 48000.0), 12.0, 0.1);
    EXPECT_NEAR(gainAt(*plugin, 100.0, 48000.0), 0.0, 0.5);
    EXPECT_NEAR(gainAt(*plugin, 10000.0, 48000.0), 0.0, 0.5);
}

// A band that is off hands its input on without a round of its own; switched on while the
// stream runs, it takes its gain, and switched off again it leaves the sine as it came.
TEST_F(CorvantisHostTest, BandSwitchedOnAndOffWhilePlayingFollowsItsMode) {
    auto plugin = running(48000.0, 512, true);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->setParameter(4, hostValueOf(*plugin, 4, "0"), error));
    ASSERT_TRUE(plugin->setParameter(8, hostValueOf(*plugin, 8, "1000"), error));
    ASSERT_TRUE(plugin->setParameter(9, hostValueOf(*plugin, 9, "1"), error));
    ASSERT_TRUE(plugin->setParameter(10, hostValueOf(*plugin, 10, "12"), error));
    EXPECT_EQ(plugin->parameter(7).display, "Off");
    EXPECT_NEAR(gainAt(*plugin, 1000.0, 48000.0), 0.0, 0.1);
    ASSERT_TRUE(plugin->setParameter(7, hostValueOf(*plugin, 7, "1"), error));
    EXPECT_NEAR(gainAt(*plugin, 1000.0, 48000.0), 12.0, 0.1);
    ASSERT_TRUE(plugin->setParameter(7, hostValueOf(*plugin, 7, "0"), error));
    EXPECT_EQ(plugin->parameter(7).display, "Off");
    EXPECT_NEAR(gainAt(*plugin, 1000.0, 48000.0), 0.0, 0.1);
    ASSERT_TRUE(plugin->setParameter(7, hostValueOf(*plugin, 7, "1"), error));
    EXPECT_NEAR(gainAt(*plugin, 1000.0, 48000.0), 12.0, 0.1);
}

// The output of channel 0 over `blocks` blocks of a steady signal (a 220 Hz sine, or a 1 kHz +
// 5 kHz pair) at 44.1 kHz, the instance on program `from` and switched to program `to` before
// block `changeAt` (never when it is negative).
std::vector<double> playPrograms(HostedPlugin& plugin, int32_t from, int32_t to, int32_t changeAt, int32_t blocks,
                                 bool pair) {
    constexpr int32_t kBlock = 512;
    std::string error;
    EXPECT_TRUE(plugin.setProgram(from, error)) << error;
    const int32_t channels = plugin.inputs();
    Buffers<double> in(channels, kBlock), out(channels, kBlock);
    std::vector<double> played;
    for (int32_t b = 0; b < blocks; ++b) {
        if (b == changeAt) {
            EXPECT_TRUE(plugin.setProgram(to, error)) << error;
        }
        for (int32_t i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(b * kBlock + i) / 44100.0;
            const double v = pair ? 0.25 * std::sin(2 * std::numbers::pi * 1000 * t) + 0.1 * std::sin(2 * std::numbers::pi * 5000 * t)
                                  : 0.25 * std::sin(2 * std::numbers::pi * 220 * t);
            for (int32_t c = 0; c < channels; ++c) in.data[c][i] = c < 2 ? v : 0.0;
        }
        plugin.processDouble(in.pointers.data(), out.pointers.data(), kBlock);
        played.insert(played.end(), out.data[0].begin(), out.data[0].end());
    }
    return played;
}

double peakOf(const std::vector<double>& x, size_t from, size_t to) {
    double peak = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// A program change while a steady signal plays stays within the louder of the two programs'
// steady levels: band types that change within the band's alternative cross-fade inside the
// filter, bands that come in fade in from their input, and a band whose switch selects another
// alternative (plain filter or filter with tube stage) fades its old chain out while the new one
// fades in. (1 dB covers a compander that engages from rest and overshoots its steady level
// during its attack. From 10 to 14 the compander, the tube stages and the makeup take the new
// program at once while band 1's old chain, which passes the sine that its new high-pass cuts,
// is still heard during its 15 ms fade: about 1.4 dB with the sine.)
TEST_F(CorvantisHostTest, ProgramChangeWhilePlayingStaysWithinTheProgramsSteadyLevels) {
    constexpr int32_t kBlocks = 80, kChange = 40;
    struct Change {
        int32_t from, to;
        double sineAllowance;  // dB; the pair of tones always gets 1 dB
    };
    const Change changes[] = {{13, 14, 1.0}, {10, 11, 1.0}, {0, 14, 1.0},  {10, 14, 1.5},
                              {14, 0, 1.0},  {14, 13, 1.0}, {11, 10, 1.0}, {2, 12, 1.0}};
    for (const auto& [from, to, sineAllowance] : changes) {
        for (bool pair : {false, true}) {
            double steady = 0.0;
            for (int32_t program : {from, to}) {
                auto plugin = running(44100.0, 512, true);
                ASSERT_NE(plugin, nullptr);
                const std::vector<double> y = playPrograms(*plugin, program, program, -1, kBlocks, pair);
                steady = std::max(steady, peakOf(y, 20 * 512, y.size()));
            }
            auto plugin = running(44100.0, 512, true);
            ASSERT_NE(plugin, nullptr);
            const std::vector<double> y = playPrograms(*plugin, from, to, kChange, kBlocks, pair);
            const double peak = peakOf(y, (kChange - 2) * 512, y.size());
            EXPECT_LE(20 * std::log10(peak / steady), pair ? 1.0 : sineAllowance)
                << from << " -> " << to << (pair ? " (pair)" : " (sine)");
        }
    }
}

// Processing on another thread than the one that set the instance up, as hosts do.
TEST_F(CorvantisHostTest, ProcessesOnTheAudioThreadWhileTheGuiThreadReadsParameters) {
    auto plugin = running(48000.0, 512, false);
    ASSERT_NE(plugin, nullptr);
    const int32_t channels = plugin->inputs();
    std::thread audio([&] {
        Buffers<float> in(channels, 512), out(channels, 512);
        for (int block = 0; block < 200; ++block) {
            fillSignal(in, block * 512, 48000.0);
            plugin->process(in.pointers.data(), out.pointers.data(), 512);
        }
    });
    std::string error;
    for (int i = 0; i < 200; ++i) {
        plugin->setParameter(2 + i % 60, static_cast<float>((i % 10) / 10.0), error);
        (void)plugin->parameter(i % 68);
    }
    audio.join();
}

// ---- An export as a digital audio workstation runs one: set-up on the thread that created the
// instance, processing on an export thread that runs far faster than real time while the
// creating thread waits, suspend and resume on the export thread, the close on the creating
// thread. The host's buffers carry guard samples on both sides.

constexpr int32_t kHostBlock = 1024;
constexpr int32_t kGuard = 64;
constexpr float kGuardValue = 1234.5f;

// One host buffer of kHostBlock samples between two runs of guard samples.
class GuardedBuffer {
public:
    GuardedBuffer() : m_storage(kGuard + kHostBlock + kGuard, kGuardValue) {
        std::fill_n(data(), kHostBlock, 0.0f);
    }
    float* data() { return m_storage.data() + kGuard; }
    // True while no guard sample changed.
    bool guardsIntact() const {
        for (int32_t i = 0; i < kGuard; ++i) {
            if (m_storage[i] != kGuardValue || m_storage[kGuard + kHostBlock + i] != kGuardValue) return false;
        }
        return true;
    }

private:
    std::vector<float> m_storage;
};

// The host's routing of an 8-pin effect on a stereo track: inputs 1-2 and outputs 1-2 are the
// track's, inputs 3-8 all read one silent buffer and outputs 3-8 all write one scratch buffer.
struct TrackBuffers {
    explicit TrackBuffers(int32_t pins) {
        for (int32_t c = 0; c < pins; ++c) {
            inputs.push_back(c < 2 ? in[c].data() : silent.data());
            outputs.push_back(c < 2 ? out[c].data() : scratch.data());
        }
    }
    // Fills the track's inputs with a block of a sine and resets the silent buffer (the host
    // clears it per cycle).
    void fill(int64_t position) {
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < kHostBlock; ++i) {
                in[c].data()[i] = 0.3f * static_cast<float>(std::sin(0.031 * (c + 1) * static_cast<double>(position + i)));
            }
        }
        std::fill_n(silent.data(), kHostBlock, 0.0f);
    }
    bool guardsIntact() const {
        return in[0].guardsIntact() && in[1].guardsIntact() && out[0].guardsIntact() &&
               out[1].guardsIntact() && silent.guardsIntact() && scratch.guardsIntact();
    }
    // Processes one cycle of kHostBlock frames as the given sub-blocks.
    void cycle(HostedPlugin& plugin, std::initializer_list<int32_t> parts) {
        int32_t offset = 0;
        for (int32_t frames : parts) {
            std::vector<float*> ins, outs;
            for (float* p : inputs) ins.push_back(p + offset);
            for (float* p : outputs) outs.push_back(p + offset);
            plugin.process(ins.data(), outs.data(), frames);
            offset += frames;
        }
    }

    GuardedBuffer in[2], out[2], silent, scratch;
    std::vector<float*> inputs, outputs;
};

// The creating thread's part before the export: the session's state restored into a fresh
// instance, which is resumed.
void openSession(HostedPlugin& plugin, const std::vector<uint8_t>& session) {
    std::string error;
    EXPECT_EQ(plugin.dispatch(vst::Opcode::GetVstVersion), vst::kVstVersion);
    plugin.dispatch(vst::Opcode::SetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(vst::Opcode::SetBlockSize, 0, kHostBlock);
    for (const char* what : {"receiveVstTimeInfo", "bypass", "MPE"}) (void)plugin.canDo(what);
    EXPECT_TRUE(plugin.setParameter(0, 0.0f, error)) << error;
    plugin.dispatch(vst::Opcode::MainsChanged, 0, 0);
    plugin.dispatch(vst::Opcode::SetProgram, 0, 3);
    std::vector<uint8_t> copy = session;
    EXPECT_EQ(plugin.dispatch(vst::Opcode::SetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()), 1);
    plugin.resume();
}

// The creating thread's parameter scan, which the host makes while the export already runs.
void scanParameters(HostedPlugin& plugin) {
    for (int32_t i = 0; i < plugin.parameterCount(); ++i) {
        (void)plugin.dispatch(vst::Opcode::CanBeAutomated, i);
        char name[64] = {};
        (void)plugin.dispatch(vst::Opcode::GetParamName, i, 0, name);
        uint8_t properties[256] = {};
        (void)plugin.dispatch(vst::Opcode::GetParameterProperties, i, 0, properties);
        (void)plugin.effect()->getParameter(plugin.effect(), i);
    }
}

// Exports as the host does, several times over (the fault this guards against showed in about
// one export in ten): every guard sample stays, every output sample is finite. The session is
// suspended from the creating thread while the audio thread still cycles.
TEST_F(CorvantisHostTest, ExportOnItsOwnThreadWritesOnlyWithinTheHostsBuffers) {
    HostConfig config;
    config.unknownProcessLevel = true;
    std::vector<uint8_t> session;
    {
        auto source = load(config);
        ASSERT_NE(source, nullptr);
        std::string error;
        ASSERT_TRUE(source->setProgram(3, error)) << error;
        for (int32_t i = 2; i < 20; ++i) ASSERT_TRUE(source->setParameter(i, 0.3f + 0.02f * i, error));
        ASSERT_TRUE(source->getChunk(session, error)) << error;
    }
    constexpr int kExports = 6;
    constexpr int kCycles = 120;
    for (int run = 0; run < kExports; ++run) {
        auto plugin = load(config);
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->inputs(), 8);
        ASSERT_EQ(plugin->outputs(), 8);
        openSession(*plugin, session);

        TrackBuffers track(plugin->inputs());
        bool finite = true;
        std::atomic<bool> exported{false};
        std::atomic<bool> stopped{false};
        std::thread exporter([&] {
            int64_t position = 0;
            const auto play = [&](int cycles) {
                for (int n = 0; n < cycles; ++n) {
                    track.fill(position);
                    if (n == cycles / 2) {
                        track.cycle(*plugin, {266, 502, 256});
                    } else {
                        track.cycle(*plugin, {kHostBlock});
                    }
                    for (int32_t c = 0; c < 2; ++c) {
                        for (int32_t i = 0; i < kHostBlock; ++i) finite = finite && std::isfinite(track.out[c].data()[i]);
                    }
                    position += kHostBlock;
                }
            };
            play(kCycles);
            // After the export the host resets the instance from the same thread and plays on,
            // still cycling while the creating thread closes the session.
            plugin->dispatch(vst::Opcode::MainsChanged, 0, 0);
            plugin->dispatch(vst::Opcode::MainsChanged, 0, 1);
            play(kCycles / 4);
            exported.store(true);
            while (!stopped.load()) play(1);
        });
        scanParameters(*plugin);
        while (!exported.load()) std::this_thread::yield();
        plugin->suspend();
        stopped.store(true);
        exporter.join();
        plugin.reset();
        EXPECT_TRUE(track.guardsIntact()) << "export " << run;
        EXPECT_TRUE(finite) << "export " << run;
    }
}

// A host whose other thread suspends, resumes and changes the precision while its audio
// thread keeps processing: no call sees the graph half reconfigured, every output sample is
// finite and nothing is written outside the host's buffers.
TEST_F(CorvantisHostTest, ReconfigurationFromAnotherThreadWhileProcessing) {
    auto plugin = running(44100.0, kHostBlock, false);
    ASSERT_NE(plugin, nullptr);
    TrackBuffers track(plugin->inputs());
    std::atomic<bool> stopped{false};
    bool finite = true;
    std::thread audio([&] {
        for (int64_t position = 0; !stopped.load(); position += kHostBlock) {
            track.fill(position);
            track.cycle(*plugin, {kHostBlock});
            for (int32_t c = 0; c < 2; ++c) {
                for (int32_t i = 0; i < kHostBlock; ++i) finite = finite && std::isfinite(track.out[c].data()[i]);
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        plugin->dispatch(vst::Opcode::MainsChanged, 0, 0);
        plugin->dispatch(vst::Opcode::SetProcessPrecision, 0, round % 2);
        plugin->dispatch(vst::Opcode::MainsChanged, 0, 1);
    }
    stopped.store(true);
    audio.join();
    EXPECT_TRUE(track.guardsIntact());
    EXPECT_TRUE(finite);
}

// A session loading its tracks on two threads at once: every instance starts, processes and
// closes as if it were alone (the thread checker watches the state instances share). Each
// round both threads set out together, so that the two start-ups overlap.
TEST_F(CorvantisHostTest, InstancesCreatedOnTwoThreadsAtOnce) {
    constexpr int kRounds = 4;
    std::atomic<int> arrived{0};
    const auto createSome = [this, &arrived] {
        for (int round = 0; round < kRounds; ++round) {
            arrived.fetch_add(1);
            while (arrived.load() < 2 * (round + 1)) std::this_thread::yield();
            // No early return: the other thread waits for this one at the next round.
            auto plugin = running(44100.0, 256, false);
            if (plugin == nullptr) continue;
            Buffers<float> in(plugin->inputs(), 256), out(plugin->outputs(), 256);
            fillSignal(in, 0, 44100.0);
            plugin->process(in.pointers.data(), out.pointers.data(), 256);
            bool finite = true;
            for (const auto& channel : out.data) {
                for (float sample : channel) finite = finite && std::isfinite(sample);
            }
            EXPECT_TRUE(finite) << "round " << round;
        }
    };
    std::thread other(createSome);
    createSome();
    other.join();
}

// A host that processes on the thread that set the instance up, then hands the processing to
// another thread and saves the state from the first one while the other processes: the chunk
// is whole and loads back (the thread checker watches the state both threads touch).
TEST_F(CorvantisHostTest, StateSavedWhileProcessingMovesToAnotherThread) {
    auto plugin = running(48000.0, 256, false);
    ASSERT_NE(plugin, nullptr);
    const int32_t channels = plugin->inputs();
    Buffers<float> in(channels, 256), out(channels, 256);
    std::string error;
    for (int round = 0; round < 8; ++round) {
        fillSignal(in, round * 256, 48000.0);
        plugin->process(in.pointers.data(), out.pointers.data(), 256);
        std::thread audio([&plugin, channels, round] {
            Buffers<float> audioIn(channels, 256), audioOut(channels, 256);
            // Late enough that the save below starts while this thread has not processed yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int block = 0; block < 4; ++block) {
                fillSignal(audioIn, (round * 8 + block) * 256, 48000.0);
                plugin->process(audioIn.pointers.data(), audioOut.pointers.data(), 256);
            }
        });
        std::vector<uint8_t> chunk;
        EXPECT_TRUE(plugin->getChunk(chunk, error)) << error;
        audio.join();
        EXPECT_TRUE(plugin->setChunk(chunk, error)) << error;
    }
}

TEST_F(CorvantisHostTest, ThousandCreateProcessDestroyCycles) {
    HostConfig config;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        auto plugin = running(44100.0, 64, cycle % 2 == 1, config);
        ASSERT_NE(plugin, nullptr);
        const int32_t channels = plugin->inputs();
        Buffers<double> in(channels, 64), out(channels, 64);
        if (cycle % 2 == 1) {
            plugin->processDouble(in.pointers.data(), out.pointers.data(), 64);
        } else {
            Buffers<float> inF(channels, 64), outF(channels, 64);
            plugin->process(inF.pointers.data(), outF.pointers.data(), 64);
        }
    }
}

}  // namespace
}  // namespace corvantishosttest
