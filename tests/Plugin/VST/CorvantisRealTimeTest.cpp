// Corvantis.so on an audio thread whose heap and mutex calls are counted: steady state, host
// automation on the audio thread, changes from the GUI thread, the first block after resume,
// program and oversampling changes, the editor open with its meters and spectrum running.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/VST/VstAbi.h"
#include "tests/Plugin/VST/AudioThread.h"
#include "tests/Support/InterposedCounter.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantisrealtimetest {
namespace {

namespace fs = std::filesystem;
using qel::test::AudioThread;
using qel::test::InterposedCountScope;
using qel::test::InterposedCounts;
using vsthost::EditorHost;
using vsthost::HostConfig;
using vsthost::HostedPlugin;

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kBlocksPerSecond = static_cast<int32_t>(kRate) / kBlock;

// What the audio thread did over a run of blocks, and the largest output sample it wrote.
struct BlockCounts {
    InterposedCounts total;
    int32_t blocks = 0;
    double peak = 0.0;
    bool finite = true;
};

// One instance's signal and buffers: a quiet two-tone signal in, the output checked.
struct Player {
    void setUp(int32_t channelCount) {
        channels = channelCount;
        in.assign(static_cast<size_t>(channels), std::vector<float>(kBlock));
        out.assign(static_cast<size_t>(channels), std::vector<float>(kBlock));
        inPointers.clear();
        outPointers.clear();
        for (int32_t c = 0; c < channels; ++c) {
            inPointers.push_back(in[c].data());
            outPointers.push_back(out[c].data());
        }
    }

    // One block through plugin; the call itself is counted when `counted`.
    void play(HostedPlugin& plugin, InterposedCounts* counted, BlockCounts& result) {
        for (int32_t i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(position + i) / kRate;
            const float v = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 220.0 * t) +
                                               0.05 * std::sin(2.0 * M_PI * 3300.0 * t));
            for (int32_t c = 0; c < channels; ++c) in[c][i] = v;
        }
        if (counted != nullptr) {
            InterposedCountScope scope;
            plugin.process(inPointers.data(), outPointers.data(), kBlock);
            add(*counted, scope.counts());
        } else {
            plugin.process(inPointers.data(), outPointers.data(), kBlock);
        }
        for (int32_t c = 0; c < channels; ++c) {
            for (float v : out[c]) {
                result.finite = result.finite && std::isfinite(v);
                result.peak = std::max(result.peak, static_cast<double>(std::fabs(v)));
            }
        }
        position += kBlock;
        ++result.blocks;
    }

    static void add(InterposedCounts& to, const InterposedCounts& n) {
        to.allocations += n.allocations;
        to.frees += n.frees;
        to.locks += n.locks;
    }

    int32_t channels = 0;
    int64_t position = 0;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
};

std::vector<int32_t> continuousParameters();
float automationValue(int32_t index, int32_t block);

class CorvantisRealTimeTest : public ::testing::Test {
protected:
    CorvantisRealTimeTest()
        : m_root(::qel::test::testTempRoot() /
                 ("corvantis_rt_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          m_home("XDG_DATA_HOME", (m_root / "user").string()),
          m_dirs("XDG_DATA_DIRS", (m_root / "common").string()) {}
    ~CorvantisRealTimeTest() override { fs::remove_all(m_root); }

    void SetUp() override {
        std::string error;
        m_plugin = HostedPlugin::load(::qel::test::modulePath(), HostConfig(), error);
        ASSERT_NE(m_plugin, nullptr) << error;
        ASSERT_TRUE(m_plugin->configure(kRate, kBlock, false, error)) << error;
        m_player.setUp(m_plugin->inputs());
    }
    void TearDown() override {
        // The host suspends and closes on its GUI thread after the audio thread has stopped.
        m_plugin.reset();
    }

    // Normalised value of a parameter text, through the host's text-to-value extension.
    float valueOf(int32_t index, const char* text) {
        char buffer[64] = {};
        std::snprintf(buffer, sizeof buffer, "%s", text);
        EXPECT_EQ(m_plugin->dispatch(vst::Opcode::VendorSpecific, 27, index, buffer), 0xBEEF) << text;
        return static_cast<float>(std::strtod(buffer, nullptr));
    }
    // The oversampling parameter's states "Auto", "1x", "2x", "4x", "8x" share 0..1 evenly.
    static float oversamplingValue(const std::string& state) {
        const char* states[] = {"Auto", "1x", "2x", "4x", "8x"};
        for (int32_t i = 0; i < 5; ++i) {
            if (state == states[i]) return static_cast<float>(i) / 4.0f;
        }
        return 0.0f;
    }
    void set(int32_t index, float value) {
        std::string error;
        ASSERT_TRUE(m_plugin->setParameter(index, value, error)) << error;
    }

    // One block of the player's signal; the call itself is counted when `counted`.
    void processBlock(InterposedCounts* counted, BlockCounts& result) { m_player.play(*m_plugin, counted, result); }

    // Runs `blocks` blocks on the audio thread; before each one, `guiStep(b)` runs on this
    // (the GUI) thread and `audioStep(b)` on the audio thread, counted with the block.
    BlockCounts runBlocks(int32_t blocks, bool counted,
                          const std::function<void(int32_t)>& guiStep = nullptr,
                          const std::function<void(int32_t)>& audioStep = nullptr) {
        BlockCounts result;
        for (int32_t b = 0; b < blocks; ++b) {
            if (guiStep) guiStep(b);
            m_audio.run([&] {
                InterposedCounts step;
                if (audioStep) {
                    InterposedCountScope scope;
                    audioStep(b);
                    step = scope.counts();
                }
                processBlock(counted ? &result.total : nullptr, result);
                if (counted) Player::add(result.total, step);
            });
        }
        return result;
    }

    void resume() { m_plugin->resume(); }

    // Starts the audio thread on `blocks` blocks at the pace of the audio, `block(b)` playing
    // each; `done` turns true after the last. The caller's thread runs beside it until
    // m_audio.wait().
    void startPacedBlocks(int32_t blocks, std::atomic<bool>& done, std::function<void(int32_t)> block) {
        m_audio.start([blocks, &done, block = std::move(block)] {
            const std::chrono::duration<double> blockTime(static_cast<double>(kBlock) / kRate);
            const auto start = std::chrono::steady_clock::now();
            for (int32_t b = 0; b < blocks; ++b) {
                block(b);
                std::this_thread::sleep_until(start + (b + 1) * blockTime);
            }
            done.store(true);
        });
    }

    // `seconds` of blocks on an audio thread at the pace of the audio, counted, while another
    // thread of the host makes `change(n)` every `period` and this thread, the host's GUI
    // thread, pumps `editor` (or calls the idle entry without one) about every 10 ms. Then a
    // quarter of a second uncounted, so that the last changes are played.
    BlockCounts playBesideChanges(int32_t seconds, std::chrono::microseconds period,
                                  const std::function<void(int32_t)>& change, EditorHost* editor) {
        std::atomic<bool> done{false};
        BlockCounts counts;
        startPacedBlocks(seconds * kBlocksPerSecond, done, [&](int32_t) { processBlock(&counts.total, counts); });
        std::thread changes([&] {
            for (int32_t n = 0; !done.load(); ++n) {
                change(n);
                std::this_thread::sleep_for(period);
            }
        });
        while (!done.load()) {
            if (editor != nullptr) {
                editor->pumpOnce();
            } else {
                m_plugin->dispatch(vst::Opcode::EditIdle, 0, 0, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_audio.wait();
        changes.join();
        runBlocks(kBlocksPerSecond / 4, false);
        return counts;
    }

    // The filter type (its text) of every band of both groups, or of band 1 of group 1 only.
    void setBandTypes(const char* type, bool everyBand) {
        for (int32_t group = 0; group < (everyBand ? 2 : 1); ++group) {
            for (int32_t band = 0; band < (everyBand ? 7 : 1); ++band) {
                const int32_t mode = 7 + group * 33 + band * 4;
                set(mode, valueOf(mode, type));
            }
        }
    }

    // Every band of both groups switched on as a peaking filter (continuous parameters of a
    // live band then move its design), the compander left as the program has it.
    void peakingBands() { setBandTypes("1", true); }

    // setParameter on the audio thread, three continuous parameters a block, as hosts play
    // automation back.
    std::function<void(int32_t)> automation() {
        return [this, indices = continuousParameters()](int32_t block) {
            for (size_t k = 0; k < 3; ++k) {
                const int32_t index = indices[(static_cast<size_t>(block) * 3 + k) % indices.size()];
                m_plugin->effect()->setParameter(m_plugin->effect(), index, automationValue(index, block));
            }
        };
    }

    fs::path m_root;
    qel::test::ScopedEnv m_home;
    qel::test::ScopedEnv m_dirs;
    std::unique_ptr<HostedPlugin> m_plugin;
    AudioThread m_audio;
    Player m_player;
};

std::string describe(const BlockCounts& counts) {
    return std::to_string(counts.total.allocations) + " allocations, " +
           std::to_string(counts.total.frees) + " frees, " + std::to_string(counts.total.locks) +
           " locks in " + std::to_string(counts.blocks) + " blocks";
}

// Counts measured but not asserted, printed and kept in the test's XML record.
void report(const std::vector<std::string>& lines) {
    if (!qel::test::interposerActive()) return;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::printf("[ counted  ] %s\n", lines[i].c_str());
        ::testing::Test::RecordProperty("counted" + std::to_string(i), lines[i]);
    }
}

// Nothing on the audio thread waited on a lock or went to the heap. Sanitizer builds count
// nothing (InterposedCounter.h): there the same runs check the memory and threads instead.
void expectRealTimeSafe(const BlockCounts& counts, const std::string& what) {
    EXPECT_TRUE(counts.finite) << what;
    if (!qel::test::interposerActive()) return;
    EXPECT_EQ(counts.total.locks, 0) << what << ": " << describe(counts);
    EXPECT_EQ(counts.total.allocations, 0) << what << ": " << describe(counts);
    EXPECT_EQ(counts.total.frees, 0) << what << ": " << describe(counts);
}

// Host parameters whose values are continuous: input and output gains and every band's
// frequency, width and gain, in both groups.
std::vector<int32_t> continuousParameters() {
    std::vector<int32_t> indices;
    for (int32_t group = 0; group < 2; ++group) {
        const int32_t base = 2 + group * 33;
        indices.push_back(base);      // input gain
        indices.push_back(base + 1);  // output gain
        for (int32_t band = 0; band < 7; ++band) {
            for (int32_t k = 1; k <= 3; ++k) indices.push_back(base + 5 + band * 4 + k);
        }
    }
    return indices;
}

// A value that moves every block and stays inside the parameter's range.
float automationValue(int32_t index, int32_t block) {
    return static_cast<float>(0.3 + 0.4 * (0.5 + 0.5 * std::sin(0.37 * block + index)));
}

TEST_F(CorvantisRealTimeTest, SteadyStateTakesNoLockAndAllocatesNothing) {
    for (const char* oversampling : {"1x", "2x", "8x"}) {
        set(1, oversamplingValue(oversampling));
        ASSERT_EQ(m_plugin->parameter(1).display, oversampling);
        resume();
        peakingBands();
        runBlocks(kBlocksPerSecond, false);
        const BlockCounts counts = runBlocks(2 * kBlocksPerSecond, true);
        expectRealTimeSafe(counts, oversampling);
        EXPECT_GT(counts.peak, 0.01);
        m_plugin->suspend();
    }
}

// setParameter on the audio thread before each block, as hosts play automation back.
TEST_F(CorvantisRealTimeTest, HostAutomationOnTheAudioThreadTakesNoLockAndAllocatesNothing) {
    resume();
    peakingBands();
    const auto automate = automation();
    runBlocks(2 * kBlocksPerSecond, false, nullptr, automate);
    const BlockCounts counts = runBlocks(2 * kBlocksPerSecond, true, nullptr, automate);
    expectRealTimeSafe(counts, "automation");
}

// Writes recorded on the audio thread reach the sound at the next block and the saved state
// once the GUI thread comes by.
TEST_F(CorvantisRealTimeTest, HostWritesOnTheAudioThreadReachTheSoundAndTheState) {
    resume();
    const double before = runBlocks(kBlocksPerSecond, false).peak;
    const float quiet = valueOf(3, "-9");
    m_audio.run([&] {
        for (int32_t index : {3, 36}) m_plugin->effect()->setParameter(m_plugin->effect(), index, quiet);
    });
    EXPECT_FLOAT_EQ(m_plugin->parameter(3).value, quiet);
    runBlocks(kBlocksPerSecond / 2, false);
    const double after = runBlocks(kBlocksPerSecond / 2, false).peak;
    EXPECT_LT(after, before * 0.5) << before << " -> " << after;

    std::vector<uint8_t> chunk;
    std::string error;
    ASSERT_TRUE(m_plugin->getChunk(chunk, error)) << error;
    auto restored = HostedPlugin::load(::qel::test::modulePath(), HostConfig(), error);
    ASSERT_NE(restored, nullptr) << error;
    ASSERT_TRUE(restored->setChunk(chunk, error)) << error;
    EXPECT_EQ(restored->parameter(3).display, "-9.0");
    EXPECT_EQ(restored->parameter(36).display, "-9.0");
}

// A parameter changed from the GUI thread (an editor, a host's generic editor) before each block.
TEST_F(CorvantisRealTimeTest, ChangesFromTheGuiThreadCostTheAudioThreadNoLockAndNoAllocation) {
    resume();
    peakingBands();
    const std::vector<int32_t> indices = continuousParameters();
    const auto change = [&](int32_t block) {
        const int32_t index = indices[static_cast<size_t>(block) % indices.size()];
        set(index, automationValue(index, block));
    };
    runBlocks(2 * kBlocksPerSecond, false, change);
    const BlockCounts counts = runBlocks(2 * kBlocksPerSecond, true, change);
    expectRealTimeSafe(counts, "changes from the GUI thread");
}

// The first blocks of a fresh instance, of an instance whose program the host set before it
// resumed (a session being restored), and after later resumes take no lock and allocate
// nothing: activation runs the graph on silence until every process, also those behind the
// latency, has taken the changes, and sizes the kernel's buffers for the host's blocks. The
// audio thread has played another instance and taken a change before, as a host's has: the
// first release of a pooled block on a thread sets up that thread's cache, once per module.
TEST_F(CorvantisRealTimeTest, FirstBlocksAfterResumeTakeNoLockAndAllocateNothing) {
    std::string error;
    {
        auto other = HostedPlugin::load(::qel::test::modulePath(), HostConfig(), error);
        ASSERT_NE(other, nullptr) << error;
        ASSERT_TRUE(other->configure(kRate, kBlock, false, error)) << error;
        other->resume();
        ASSERT_TRUE(other->setParameter(3, 0.4f, error)) << error;
        m_audio.run([&] {
            for (int32_t b = 0; b < 2; ++b) other->process(m_player.inPointers.data(), m_player.outPointers.data(), kBlock);
        });
    }
    resume();
    std::vector<std::string> reports;
    BlockCounts counts = runBlocks(4, true);
    expectRealTimeSafe(counts, "fresh instance");
    reports.push_back("fresh instance: " + describe(counts));
    peakingBands();
    runBlocks(kBlocksPerSecond, false);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        m_plugin->suspend();
        if (cycle == 2) {
            ASSERT_TRUE(m_plugin->setProgram(14, error)) << error;
        }
        resume();
        counts = runBlocks(4, true);
        expectRealTimeSafe(counts, "resume " + std::to_string(cycle));
        reports.push_back("resume " + std::to_string(cycle) + ": " + describe(counts));
        runBlocks(kBlocksPerSecond / 4, false);
    }
    report(reports);
}

// A band's filter type changed among the types that keep the band's filter and tube stage
// (every type but "Off" and "Bandpass"), one band at a time and all bands at once, at 1x and
// 2x, after one pass over the types as warm-up: the band's filter cross-fades to a module from
// the spares, with kernel buffers that activation made ready.
TEST_F(CorvantisRealTimeTest, BandTypeChangesTakeNoLockAndAllocateNothing) {
    const char* types[] = {"2", "3", "4", "5", "6", "7", "8", "10", "11", "1"};
    for (const char* oversampling : {"1x", "2x"}) {
        set(1, oversamplingValue(oversampling));
        peakingBands();
        resume();
        for (const char* type : types) {
            setBandTypes(type, true);
            runBlocks(kBlocksPerSecond / 8, false);
        }
        for (int32_t band = 0; band < 7; ++band) {
            for (const char* type : types) {
                const int32_t mode = 7 + band * 4;
                set(mode, valueOf(mode, type));
                const BlockCounts counts = runBlocks(kBlocksPerSecond / 8, true);
                expectRealTimeSafe(counts, std::string(oversampling) + " band " +
                                               std::to_string(band + 1) + " type " + type);
            }
        }
        for (const char* type : types) {
            setBandTypes(type, true);
            const BlockCounts counts = runBlocks(kBlocksPerSecond / 4, true);
            expectRealTimeSafe(counts, std::string(oversampling) + " every band type " + type);
        }
        m_plugin->suspend();
    }
}

// A band switched to or from "Off" or "Bandpass" (its process switch selects the other
// chain), one band and every band of both groups at once, at 1x and 2x: activation built the
// other chain and parked it, the switch links it in and parks the chain it leaves.
TEST_F(CorvantisRealTimeTest, BandsSwitchedToOrFromOffOrBandpassTakeNoLockAndAllocateNothing) {
    const char* types[] = {"0", "1", "9", "2", "9", "0", "7", "0"};
    for (const char* oversampling : {"1x", "2x"}) {
        set(1, oversamplingValue(oversampling));
        peakingBands();
        resume();
        runBlocks(kBlocksPerSecond / 4, false);
        for (bool all : {false, true}) {
            for (const char* type : types) {
                setBandTypes(type, all);
                const BlockCounts counts = runBlocks(kBlocksPerSecond / 4, true);
                expectRealTimeSafe(counts, std::string(oversampling) + (all ? " every band" : " band 1") +
                                               " type " + type);
            }
        }
        m_plugin->suspend();
    }
}

// Oversampling factors 1x, 2x and 4x changed back and forth while playing, from the GUI thread:
// activation built the resampler stages of every factor and parked them, a change links them
// in or parks them, and the kernel buffers are sized for the highest rate.
TEST_F(CorvantisRealTimeTest, OversamplingChangesUpToFourTimesTakeNoLockAndAllocateNothing) {
    set(1, oversamplingValue("1x"));
    resume();
    peakingBands();
    runBlocks(kBlocksPerSecond / 4, false);
    for (const char* oversampling : {"2x", "4x", "1x", "4x", "2x", "1x", "2x"}) {
        set(1, oversamplingValue(oversampling));
        const BlockCounts counts = runBlocks(kBlocksPerSecond / 2, true);
        expectRealTimeSafe(counts, std::string("oversampling ") + oversampling);
        EXPECT_GT(counts.peak, 0.01) << oversampling;
    }
}

// Programs and oversampling factors changed from the GUI thread, counted over the half second
// after each. Their graph parts are built at activation and parked, and only linked in here;
// the kernel buffers they take are served by free buffers that hold them, and the pooled
// blocks they take come from the reserves that activation and the owner thread's pump fill:
// no change takes a lock or allocates on the audio thread. The output stays finite.
TEST_F(CorvantisRealTimeTest, ProgramAndOversamplingChangesAreCounted) {
    resume();
    runBlocks(kBlocksPerSecond, false);
    struct Change {
        std::string what;
        std::function<void()> apply;
    };
    std::string error;
    std::vector<Change> changes;
    for (int32_t program = 0; program < m_plugin->programCount(); ++program) {
        changes.push_back({"program " + std::to_string(program),
                           [this, program, &error] { ASSERT_TRUE(m_plugin->setProgram(program, error)) << error; }});
    }
    for (const char* oversampling : {"4x", "8x", "2x", "1x"}) {
        changes.push_back({std::string("oversampling ") + oversampling,
                           [this, oversampling] { set(1, oversamplingValue(oversampling)); }});
    }
    // The host's GUI thread calls the editor's idle entry between blocks, as hosts do about 30
    // times a second: the plug-in's owner thread pumps its messages there.
    const auto idle = [this](int32_t block) {
        if (block % 2 == 0) m_plugin->dispatch(vst::Opcode::EditIdle, 0, 0, nullptr);
    };
    std::vector<std::string> reports;
    for (const Change& change : changes) {
        change.apply();
        const BlockCounts counts = runBlocks(kBlocksPerSecond / 2, true, idle);
        expectRealTimeSafe(counts, change.what);
        reports.push_back(change.what + ": " + describe(counts));
    }
    report(reports);
}

// The editor open in a host window while the audio thread plays with host automation: the
// editor's meters and spectrum analyser switch on with its first open and their data reaches
// the editor about 50 times a second, without a lock (the visualisation data goes over in
// atomic exchanges). Switching the analyser on plans no transform and takes no buffer on the
// audio thread: activation reserved the plan records and buffers of every block size, the
// transform of the size taken is planned on the host's GUI thread (its idle call) when the
// analyser first asks for it, and the editor's thread reserved the spectrum items and defined
// each "-enable" parameter before the listeners went over. The enable rule's writes reach the graph as host writes on the audio
// thread do, and the parameters themselves from the GUI thread. From the first block on, the
// open, the running display and the close take no lock and allocate nothing; then the editor
// opens again. Needs an X display.
TEST_F(CorvantisRealTimeTest, EditorOpenWithMetersAndSpectrumTakesNoLockAndAllocatesNothing) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    resume();
    peakingBands();
    const auto automate = automation();
    runBlocks(kBlocksPerSecond / 2, false, nullptr, automate);

    std::unique_ptr<EditorHost> editor;
    // The host's GUI thread between blocks, at about the pace of the audio.
    const auto pump = [&editor](int32_t) {
        if (editor != nullptr) editor->pumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    };
    std::vector<std::string> reports;
    for (const char* what : {"first editor open", "editor opened again"}) {
        std::string error;
        editor = EditorHost::open(*m_plugin, error);
        ASSERT_NE(editor, nullptr) << error;
        const BlockCounts opening = runBlocks(kBlocksPerSecond, true, pump, automate);
        expectRealTimeSafe(opening, std::string(what) + ", first second");
        const BlockCounts open = runBlocks(2 * kBlocksPerSecond, true, pump, automate);
        expectRealTimeSafe(open, std::string(what) + ", meters and spectrum running");
        EXPECT_GT(open.peak, 0.01) << what;
        reports.push_back(std::string(what) + ", first second: " + describe(opening));
        reports.push_back(std::string(what) + ", then: " + describe(open));
        editor.reset();
        const BlockCounts closed = runBlocks(kBlocksPerSecond / 2, true, pump, automate);
        expectRealTimeSafe(closed, std::string(what) + ", then closed");
        reports.push_back(std::string(what) + ", closed: " + describe(closed));
    }
    report(reports);
}

// Two instances in one process, as a host loads them on one track after another or on two
// tracks: each plays on its own audio thread at once, or both take turns on one. Their editors
// open one after the other (the export slot list each shows is empty: the product exports no
// slot, so neither editor listens to the other instance) while the first instance takes host
// automation. Neither audio thread takes a lock or allocates: not in the first second of an
// open, not while the meters and spectra of both run, not after both closed. Needs an X display.
TEST_F(CorvantisRealTimeTest, TwoInstancesWithTheirEditorsOpenTakeNoLockAndAllocateNothing) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    std::string error;
    auto second = HostedPlugin::load(::qel::test::modulePath(), HostConfig(), error);
    ASSERT_NE(second, nullptr) << error;
    ASSERT_TRUE(second->configure(kRate, kBlock, false, error)) << error;
    Player secondPlayer;
    secondPlayer.setUp(second->inputs());
    AudioThread secondAudio;
    resume();
    second->resume();
    peakingBands();
    const auto automate = automation();

    std::unique_ptr<EditorHost> firstEditor, secondEditor;
    // The host's GUI thread between blocks, at about the pace of the audio.
    const auto pump = [&] {
        for (EditorHost* editor : {firstEditor.get(), secondEditor.get()}) {
            if (editor != nullptr) editor->pumpOnce();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    };
    struct Pair {
        BlockCounts first, second;
    };
    // `blocks` blocks of both instances, each counted on the thread that plays it.
    const auto play = [&](int32_t blocks, bool oneThread) {
        Pair counts;
        for (int32_t b = 0; b < blocks; ++b) {
            pump();
            auto firstBlock = [&, b] {
                {
                    InterposedCountScope scope;
                    automate(b);
                    Player::add(counts.first.total, scope.counts());
                }
                processBlock(&counts.first.total, counts.first);
            };
            auto secondBlock = [&] { secondPlayer.play(*second, &counts.second.total, counts.second); };
            if (oneThread) {
                m_audio.run([&] {
                    firstBlock();
                    secondBlock();
                });
            } else {
                m_audio.start(firstBlock);
                secondAudio.start(secondBlock);
                m_audio.wait();
                secondAudio.wait();
            }
        }
        return counts;
    };
    std::vector<std::string> reports;
    const auto check = [&](const Pair& counts, const std::string& what) {
        expectRealTimeSafe(counts.first, "first instance, " + what);
        expectRealTimeSafe(counts.second, "second instance, " + what);
        reports.push_back(what + ": first " + describe(counts.first) + "; second " + describe(counts.second));
    };

    for (bool oneThread : {false, true}) {
        const std::string mode = oneThread ? "one audio thread in turns" : "own audio threads";
        play(kBlocksPerSecond / 2, oneThread);
        firstEditor = EditorHost::open(*m_plugin, error);
        ASSERT_NE(firstEditor, nullptr) << error;
        check(play(kBlocksPerSecond, oneThread), mode + ", first editor open, first second");
        check(play(kBlocksPerSecond, oneThread), mode + ", first editor running");
        secondEditor = EditorHost::open(*second, error);
        ASSERT_NE(secondEditor, nullptr) << error;
        check(play(kBlocksPerSecond, oneThread), mode + ", second editor open, first second");
        const Pair running = play(kBlocksPerSecond, oneThread);
        check(running, mode + ", both editors running");
        EXPECT_GT(running.first.peak, 0.01) << mode;
        EXPECT_GT(running.second.peak, 0.01) << mode;
        firstEditor.reset();
        secondEditor.reset();
        check(play(kBlocksPerSecond / 2, oneThread), mode + ", both editors closed");
    }
    report(reports);
    second->suspend();
}

// A host's threads as they run in a session: the audio thread plays two instances in turns at
// the pace of the audio, while the GUI thread, on its own, pumps the editors that are open (0,
// 1 or 2, one per instance; with none open it still calls the idle entry, as hosts do), and the
// first instance takes host automation or none: automation played back on the audio thread
// before each block and, at the same time, values the host sets from a thread of its own (a
// control surface, a generic editor). The GUI thread falls behind now and then, as it does in a
// host that draws or opens a window, and once stalls for three seconds (no idle call at all):
// the visualisation data and the pooled allocator's reserves then wait that long for it. Over
// every second of the run the audio thread takes no lock and allocates nothing, and both
// instances keep sounding. Needs an X display.
TEST_F(CorvantisRealTimeTest, EditorsBesideAFreeRunningAudioThreadTakeNoLockAndAllocateNothing) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    std::string error;
    auto second = HostedPlugin::load(::qel::test::modulePath(), HostConfig(), error);
    ASSERT_NE(second, nullptr) << error;
    ASSERT_TRUE(second->configure(kRate, kBlock, false, error)) << error;
    Player secondPlayer;
    secondPlayer.setUp(second->inputs());
    resume();
    second->resume();
    peakingBands();
    const auto automate = automation();
    runBlocks(kBlocksPerSecond / 2, false, nullptr, automate);

    constexpr int32_t kSeconds = 7;
    const std::vector<int32_t> indices = continuousParameters();
    std::vector<std::string> reports;
    for (int32_t editors = 0; editors <= 2; ++editors) {
        for (bool automated : {false, true}) {
            const std::string what = std::to_string(editors) + (editors == 1 ? " editor" : " editors") +
                                     (automated ? ", automation" : ", no automation");
            std::unique_ptr<EditorHost> hosts[2];
            for (int32_t e = 0; e < editors; ++e) {
                hosts[e] = EditorHost::open(e == 0 ? *m_plugin : *second, error);
                ASSERT_NE(hosts[e], nullptr) << error;
            }
            // Everything up to here ran before the audio thread starts: the first second of
            // the editors is counted with the rest.
            std::atomic<bool> done{false};
            BlockCounts first, other;
            startPacedBlocks(kSeconds * kBlocksPerSecond, done, [&](int32_t b) {
                if (automated) {
                    InterposedCountScope scope;
                    automate(b);
                    Player::add(first.total, scope.counts());
                }
                processBlock(&first.total, first);
                secondPlayer.play(*second, &other.total, other);
            });
            // The host's own thread: a value every few milliseconds while the blocks run.
            std::thread hostWrites;
            if (automated) {
                hostWrites = std::thread([&] {
                    for (int32_t n = 0; !done.load(); ++n) {
                        const int32_t index = indices[static_cast<size_t>(n * 7 + 1) % indices.size()];
                        m_plugin->effect()->setParameter(m_plugin->effect(), index, automationValue(index, n));
                        std::this_thread::sleep_for(std::chrono::milliseconds(4));
                    }
                });
            }
            // The GUI thread: idle calls at the host's rate, with a longer stall every second
            // and the long one after the first second.
            const auto start = std::chrono::steady_clock::now();
            bool stalled = false;
            for (int32_t round = 0; !done.load(); ++round) {
                for (int32_t e = 0; e < 2; ++e) {
                    if (hosts[e] != nullptr) {
                        hosts[e]->pumpOnce();
                    } else {
                        HostedPlugin& plugin = e == 0 ? *m_plugin : *second;
                        plugin.dispatch(vst::Opcode::EditIdle, 0, 0, nullptr);
                    }
                }
                if (!stalled && std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) {
                    stalled = true;
                    std::this_thread::sleep_for(std::chrono::seconds(3));
                }
                const bool stall = round % 50 == 49;
                std::this_thread::sleep_for(std::chrono::milliseconds(stall ? 250 : 10));
            }
            m_audio.wait();
            if (hostWrites.joinable()) hostWrites.join();
            for (auto& host : hosts) host.reset();
            expectRealTimeSafe(first, "first instance, " + what);
            expectRealTimeSafe(other, "second instance, " + what);
            EXPECT_GT(first.peak, 0.01) << what;
            EXPECT_GT(other.peak, 0.01) << what;
            reports.push_back(what + ": first " + describe(first) + "; second " + describe(other));
            // The editors' last changes (the listeners leaving) reach the graph before the next run.
            runBlocks(kBlocksPerSecond / 4, false);
        }
    }
    report(reports);
    second->suspend();
}

// The changes a host makes from a thread of its own while the audio plays: programs, the
// saved state (bank and program chunks) and parameters, every 5 ms or every millisecond, so
// that several arrive within one block. The changed parameters' records reach the processes
// in queues whose room was made before the audio thread takes them.
class FastChanges {
public:
    explicit FastChanges(HostedPlugin& plugin) : m_plugin(plugin) {
        std::string error;
        for (int32_t program : {3, 9, 14}) {
            EXPECT_TRUE(m_plugin.setProgram(program, error)) << error;
            for (int32_t kind : {0, 1}) {
                void* data = nullptr;
                const intptr_t size = m_plugin.dispatch(vst::Opcode::GetChunk, kind, 0, &data);
                EXPECT_GT(size, 0);
                if (size <= 0 || data == nullptr) continue;
                const auto* bytes = static_cast<const uint8_t*>(data);
                m_chunks.push_back({kind, std::vector<uint8_t>(bytes, bytes + size)});
            }
        }
        m_indices = continuousParameters();
    }

    void program(int32_t n) {
        std::string error;
        EXPECT_TRUE(m_plugin.setProgram(n % m_plugin.programCount(), error)) << error;
    }
    // Bank and program chunks in turn, as a host restores a session or a preset of its own.
    void chunk(int32_t n) {
        if (m_chunks.empty()) return;
        Chunk& chunk = m_chunks[static_cast<size_t>(n) % m_chunks.size()];
        std::vector<uint8_t> copy = chunk.bytes;
        EXPECT_NE(m_plugin.dispatch(vst::Opcode::SetChunk, chunk.kind, static_cast<intptr_t>(copy.size()), copy.data()), 0);
    }
    // A continuous parameter, and every fourth time a band's filter type.
    void parameter(int32_t n) {
        const int32_t index = n % 4 == 3 ? 7 + (n / 4 % 2) * 33 + (n / 8 % 7) * 4
                                         : m_indices[static_cast<size_t>(n * 5) % m_indices.size()];
        m_plugin.effect()->setParameter(m_plugin.effect(), index, automationValue(index, n));
    }
    // Programs, chunks and parameters in turn.
    void any(int32_t n) {
        switch (n % 3) {
            case 0: program(n / 3); break;
            case 1: chunk(n / 3); break;
            default: parameter(n / 3); break;
        }
    }

private:
    struct Chunk {
        int32_t kind;  // 0: the bank, 1: the program
        std::vector<uint8_t> bytes;
    };
    HostedPlugin& m_plugin;
    std::vector<Chunk> m_chunks;
    std::vector<int32_t> m_indices;
};

// Programs, chunks and parameters changed from a thread that is neither the audio thread nor
// the GUI thread, at rates up to one change a millisecond: the audio thread takes no lock and
// allocates nothing, and the output stays finite and sounding.
TEST_F(CorvantisRealTimeTest, FastChangesFromAnotherThreadTakeNoLockAndAllocateNothing) {
    using std::chrono::microseconds;
    FastChanges fast(*m_plugin);
    resume();
    runBlocks(kBlocksPerSecond / 4, false);
    struct Case {
        const char* what;
        microseconds period;
        void (FastChanges::*change)(int32_t);
    };
    const Case cases[] = {
        {"setProgram every 5 ms", microseconds(5000), &FastChanges::program},
        {"setProgram every 1 ms", microseconds(1000), &FastChanges::program},
        {"setChunk every 5 ms", microseconds(5000), &FastChanges::chunk},
        {"setChunk every 1 ms", microseconds(1000), &FastChanges::chunk},
        {"setParameter every 1 ms", microseconds(1000), &FastChanges::parameter},
        {"programs, chunks and parameters every 1 ms", microseconds(1000), &FastChanges::any},
    };
    std::vector<std::string> reports;
    for (const Case& c : cases) {
        const BlockCounts counts =
            playBesideChanges(4, c.period, [&](int32_t n) { (fast.*c.change)(n); }, nullptr);
        expectRealTimeSafe(counts, c.what);
        EXPECT_GT(counts.peak, 0.01) << c.what;
        reports.push_back(std::string(c.what) + ": " + describe(counts));
    }
    report(reports);
}

// The same with the editor open and pumped by the GUI thread, from its first second on: the
// editor follows every program, chunk and parameter the other thread sets. Needs an X display.
TEST_F(CorvantisRealTimeTest, FastChangesWithTheEditorOpenTakeNoLockAndAllocateNothing) {
    if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
    FastChanges fast(*m_plugin);
    resume();
    runBlocks(kBlocksPerSecond / 4, false);
    std::string error;
    std::unique_ptr<EditorHost> editor = EditorHost::open(*m_plugin, error);
    ASSERT_NE(editor, nullptr) << error;
    const BlockCounts counts = playBesideChanges(
        8, std::chrono::microseconds(1000), [&](int32_t n) { fast.any(n); }, editor.get());
    expectRealTimeSafe(counts, "editor open");
    EXPECT_GT(counts.peak, 0.01);
    report({"editor open, programs, chunks and parameters every 1 ms: " + describe(counts)});
    editor.reset();
}

}  // namespace
}  // namespace corvantisrealtimetest
