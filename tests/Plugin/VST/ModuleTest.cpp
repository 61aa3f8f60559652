// Corvantis.so as a host sees it: its only export, ordered start-up, refusal without a host
// version, an instance that processes audio, unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/VST/VstAbi.h"
#include "tests/Support/CommandLines.h"
#include "tests/Support/FatalErrorWindowWatch.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/AudioFile.h"
#include "tools/vsthost/HostedPlugin.h"

namespace moduletest {
namespace {

namespace fs = std::filesystem;
const std::string kModule = ::qel::test::modulePath();

using qel::test::commandLines;

// Temporary application-data folders, so the module's start-up reads and writes nothing of
// the user's.
class ModuleTest : public ::testing::Test {
protected:
    ModuleTest()
        : m_root(::qel::test::testTempRoot() / ("corvantis_module_" + std::to_string(::getpid()))),
          m_home("XDG_DATA_HOME", (m_root / "user").string()),
          m_dirs("XDG_DATA_DIRS", (m_root / "common").string()) {}
    ~ModuleTest() override { fs::remove_all(m_root); }

    fs::path m_root;
    qel::test::ScopedEnv m_home;
    qel::test::ScopedEnv m_dirs;
};

TEST_F(ModuleTest, ExportsOnlyTheEntryPoint) {
    const std::vector<std::string> symbols =
        commandLines("nm -D --defined-only --format=just-symbols '" + kModule + "'");
    EXPECT_EQ(symbols, std::vector<std::string>{"VSTPluginMain"});
}

// Loading the module costs the host no library beyond the C and C++ run-times (and the
// sanitizers' in their builds): zlib is linked in, the vector math library is loaded by the
// first instance, and the processor is asked by our own code, not by the compiler run-time's
// constructor, which would run at every load.
TEST_F(ModuleTest, NeedsNoLibraryBeyondTheRunTimes) {
    const std::vector<std::string> needed =
        commandLines("readelf -dW '" + kModule + "' | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]$/\\1/p'");
    ASSERT_FALSE(needed.empty());
    const std::regex runTime(R"((libstdc\+\+|libm|libgcc_s|libc|ld-linux.*|lib[atu]san|libubsan)\.so\..*)");
    for (const std::string& library : needed) EXPECT_TRUE(std::regex_match(library, runTime)) << library;
    EXPECT_EQ(commandLines("nm --format=just-symbols '" + kModule + "' | grep -c __cpu_indicator_init || true"),
              std::vector<std::string>{"0"});
}

// Every global with a dynamic initialiser is built before start-up (a priority below the
// start-up object's 200) and therefore destroyed after shut-down. An initialiser without a
// priority would run after start-up and could undo what it set up.
TEST_F(ModuleTest, EveryStaticInitialiserRunsInItsOrderBeforeStartUp) {
    const std::vector<std::string> symbols =
        commandLines("nm --format=just-symbols '" + kModule + "' | grep _GLOBAL__sub_I");
    ASSERT_FALSE(symbols.empty());
    // GCC: _GLOBAL__sub_I.NNNNN_file with a priority; the sanitizers' own registrations
    // carry _GLOBAL__sub_I_NNNNN_N_file.
    const std::regex prioritised(R"(_GLOBAL__sub_I(\.|_)(\d{5})_.*)");
    bool sawStart = false;
    for (const std::string& symbol : symbols) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(symbol, match, prioritised)) << symbol << " has no priority";
        const int priority = std::stoi(match[2]);
        if (symbol.find("ModuleLifetime") != std::string::npos && match[1] == ".") {
            EXPECT_EQ(priority, 200);
            sawStart = true;
        } else {
            EXPECT_LT(priority, 200) << symbol;
        }
    }
    EXPECT_TRUE(sawStart);
}

intptr_t versionZeroHost(vst::AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

TEST_F(ModuleTest, StartsAtLoadAndRunsTheInstance) {
    // Without a host version the entry makes nothing.
    void* module = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(&versionZeroHost), nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);

    std::string error;
    auto plugin = vsthost::HostedPlugin::load(kModule, vsthost::HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(plugin->effectName(), "Corvantis");
    EXPECT_EQ(plugin->inputs(), 8);
    EXPECT_EQ(plugin->outputs(), 8);
    ASSERT_TRUE(plugin->configure(48000.0, 64, true, error)) << error;
    plugin->resume();
    std::vector<std::vector<double>> in(8, std::vector<double>(64, 0.0));
    std::vector<std::vector<double>> out(8, std::vector<double>(64, 9.0));
    for (int i = 0; i < 64; ++i) in[0][i] = i * 0.01;
    std::vector<double*> ins, outs;
    for (int c = 0; c < 8; ++c) {
        ins.push_back(c == 1 ? nullptr : in[c].data());  // a missing input reads as silence
        outs.push_back(out[c].data());
    }
    plugin->processDouble(ins.data(), outs.data(), 64);
    for (int c = 0; c < 8; ++c) {
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(out[c][i])) << c << " " << i;
    }
    plugin.reset();
    dlclose(module);
}

// A start-up that fails is only kept at load (the loader's lock is held there): the entry's
// first call reports it (debug log and error output); that call and every later one create
// nothing and say why.
TEST_F(ModuleTest, FailedStartUpIsReportedAtTheFirstEntryCallAndTheEntryCreatesNothing) {
    ::testing::internal::CaptureStderr();
    void* module = dlopen(::qel::test::failStartModulePath(), RTLD_NOW | RTLD_LOCAL);
    const std::string atLoad = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(atLoad.find("SSE2 instruction set is required"), std::string::npos) << atLoad;
    auto entry = reinterpret_cast<vst::PluginEntryProc>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first call" : "second call");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(entry(vsthost::HostedPlugin::callback()), nullptr);
        const std::string atEntry = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(atEntry.find("SSE2 instruction set is required") != std::string::npos, first) << atEntry;
        EXPECT_NE(atEntry.find("the module did not start"), std::string::npos) << atEntry;
    }
    dlclose(module);
}

// While the fatal-error window of the failed start-up waits for its user, another thread of
// the host loads a library: the window holds no lock of the loader, so that load returns at
// once. The stand-in dialog stays up until the test closes it (3 s at most).
TEST_F(ModuleTest, AnotherThreadLoadsALibraryWhileTheFatalErrorWindowIsUp) {
    qel::test::FatalErrorWindowWatch window;
    const fs::path closed = window.folder() / "closed";  // the test's user closes the window
    const fs::path ended = window.folder() / "ended";    // the window has gone
    window.writeTool(window.folder() / "zenity",
                     "i=0; while [ ! -e '" + closed.string() +
                         "' ] && [ $i -lt 300 ]; do /bin/sleep 0.01; i=$((i + 1)); done; : > '" +
                         ended.string() + "'");
    std::atomic<bool> loadedWhileShown{false};
    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (window.calls().empty() && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop.load()) return;
        void* other = dlopen(::qel::test::gainTestPlugin(), RTLD_NOW | RTLD_LOCAL);
        loadedWhileShown.store(other != nullptr && !fs::exists(ended));
        if (other != nullptr) dlclose(other);
        std::ofstream{closed};
    });
    ::testing::internal::CaptureStderr();
    void* module = dlopen(::qel::test::failStartModulePath(), RTLD_NOW | RTLD_LOCAL);
    auto entry = module != nullptr ? reinterpret_cast<vst::PluginEntryProc>(dlsym(module, "VSTPluginMain")) : nullptr;
    vst::AEffect* effect = entry != nullptr ? entry(vsthost::HostedPlugin::callback()) : nullptr;
    ::testing::internal::GetCapturedStderr();
    stop.store(true);
    host.join();
    if (module != nullptr) dlclose(module);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(window.shown().size(), 1u);
    EXPECT_TRUE(loadedWhileShown.load()) << "another thread's dlopen waited for the fatal-error window";
}

// A host loads the module whose start-up fails, with a display: at the host's first call of
// the entry the fatal-error window shows the reason through the desktop's dialog program, and
// the call returns no instance once its user closed it. Without a display the error output
// alone has it.
TEST_F(ModuleTest, FailedStartUpShowsTheFatalErrorWindowWhenADisplayIsThere) {
    for (const bool withDisplay : {true, false}) {
        SCOPED_TRACE(withDisplay ? "display" : "no display");
        qel::test::FatalErrorWindowWatch window;
        qel::test::ScopedEnv display("DISPLAY", withDisplay ? ":97" : nullptr);
        const std::vector<std::string> lines =
            commandLines("'" + std::string(::qel::test::vsthostPath()) + "' '" +
                         ::qel::test::failStartModulePath() + "' --seconds 1 2>&1; echo exit=$?");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back(), "exit=0");
        bool reported = false;
        for (const std::string& line : lines) reported = reported || line.find("SSE2 instruction set is required") != std::string::npos;
        EXPECT_TRUE(reported);
        const std::vector<qel::test::ShownFatalError> shown = window.shown();
        if (!withDisplay) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(shown[0].title, "Tavrelo Application Message");
        EXPECT_EQ(shown[0].text.rfind("An issue has happened when executing Tavrelo application.", 0), 0u);
        EXPECT_NE(shown[0].text.find("SSE2 instruction set is required, but is not available on this computer."),
                  std::string::npos)
            << shown[0].text;
    }
}

// The README's main command: the host program renders its demo signal through the module.
TEST_F(ModuleTest, HostProgramRendersTheDemoThroughTheModule) {
    fs::create_directories(m_root);
    const std::string wav = (m_root / "demo.wav").string();
    const std::vector<std::string> lines = commandLines(std::string(::qel::test::vsthostPath()) + " '" +
                                                        kModule + "' --seconds 1 -o '" + wav +
                                                        "' 2>&1; echo exit=$?");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit=0");
    EXPECT_EQ(lines.front(), "name:       Corvantis");
    bool summary = false;
    for (const std::string& line : lines) {
        summary = summary || line.rfind("44100 frames (1.000 s) at 44100 Hz", 0) == 0;
    }
    EXPECT_TRUE(summary);
    EXPECT_GT(fs::file_size(wav), 44100u * 2 * 4);
}

// The render's summary compares the output's rms with the input's over the channels that carry
// sound: the demo at the factory program comes out at about its input level, not 6 dB below it
// (the level of two channels spread over all eight).
TEST_F(ModuleTest, TheRenderSummaryComparesLevelsOverTheChannelsThatCarrySound) {
    fs::create_directories(m_root);
    const std::vector<std::string> lines = commandLines(std::string(::qel::test::vsthostPath()) + " '" + kModule +
                                                        "' --seconds 1 -o '" + (m_root / "demo.wav").string() +
                                                        "' 2>&1; echo exit=$?");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit=0");
    static const std::regex levels(R"(in peak \S+ dBFS rms (\S+) dBFS; out peak \S+ dBFS rms (\S+) dBFS( over the 2 of 8 channels that carry sound)?)");
    std::smatch m;
    bool found = false;
    for (const std::string& line : lines) {
        if (!std::regex_search(line, m, levels)) continue;
        found = true;
        EXPECT_NEAR(std::stod(m[2]), std::stod(m[1]), 1.0) << line;
        EXPECT_TRUE(m[3].matched) << line;
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(lines);
}

// The samples of an audio file, interleaved; empty when it does not read.
std::vector<double> readSamples(const std::string& path) {
    std::string error;
    auto reader = vsthost::AudioFileReader::open(path, error);
    if (reader == nullptr) return {};
    std::vector<double> samples(static_cast<size_t>(reader->frames() * reader->channels()));
    samples.resize(static_cast<size_t>(reader->read(samples.data(), reader->frames()) * reader->channels()));
    return samples;
}

// Silence comes out as the graph's anti-denormal noise, whose generators are seeded from a
// counter that the module sets to the millisecond tick count when it loads: two host processes
// started a few milliseconds apart hear different noise.
TEST_F(ModuleTest, AntiDenormalNoiseDiffersBetweenTwoLoads) {
    fs::create_directories(m_root);
    const std::string silence = (m_root / "silence.wav").string();
    {
        std::string error;
        auto writer = vsthost::AudioFileWriter::create(silence, vsthost::FileFormat::Wav, 16, 44100.0, 2, error);
        ASSERT_NE(writer, nullptr) << error;
        const std::vector<double> zeros(2 * 4410, 0.0);
        ASSERT_TRUE(writer->write(zeros.data(), 4410, error)) << error;
        ASSERT_TRUE(writer->close());
    }
    std::vector<double> runs[2];
    for (int run = 0; run < 2; ++run) {
        if (run == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string wav = (m_root / ("run" + std::to_string(run) + ".wav")).string();
        const std::vector<std::string> lines =
            commandLines(std::string(::qel::test::vsthostPath()) + " '" + kModule + "' -i '" + silence +
                         "' --bits 32 -o '" + wav + "' >/dev/null 2>&1; echo exit=$?");
        ASSERT_EQ(lines, std::vector<std::string>{"exit=0"});
        runs[run] = readSamples(wav);
        ASSERT_GE(runs[run].size(), 2u * 4410u);  // every output channel of the module
    }
    const auto noisy = [](const std::vector<double>& samples) {
        return std::count_if(samples.begin(), samples.end(), [](double x) { return x != 0.0; });
    };
    EXPECT_GT(noisy(runs[0]), 100);
    EXPECT_GT(noisy(runs[1]), 100);
    EXPECT_NE(runs[0], runs[1]);
}

}  // namespace
}  // namespace moduletest
