// tools/vsthost driving the gain test plug-in: description, call order and threads, audio files,
// parameters, programs, state, and plug-ins that misbehave.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/CommandLine.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/Render.h"

namespace vsthosttest {
namespace {

using namespace vsthost;
namespace fs = std::filesystem;

// Initialised during static initialisation, before any test body runs, so gainTestPlugin() must
// not depend on anything that SetUp or a test prepares.
const std::string kGainPlugin = ::qel::test::gainTestPlugin();

// Gives each test its own directory, an instance of the gain plug-in, a known input file and two
// ways to look at what happened: the samples of a written file and the plug-in's own call log. A
// fresh instance starts at v 0.25, that is gain 0.5, with mute off.
class VstHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests apart that run at the same time
        // from several processes, since TearDown deletes the whole directory.
        dir = ::qel::test::testTempRoot() /
              ("vsthost_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Uses EXPECT because ASSERT needs a function returning void. A failed load therefore comes
    // back as null, and a test has to check the pointer itself before using it.
    std::unique_ptr<HostedPlugin> load(const HostConfig& config = HostConfig()) {
        std::string error;
        auto plugin = HostedPlugin::load(kGainPlugin, config, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    // A stereo float WAV: left a 0.5 sine at 441 Hz, right a -0.25 constant.
    std::string writeInput(int64_t frames, int rate = 44100) {
        const std::string file = path("in.wav");
        SF_INFO info = {};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<double> data(static_cast<size_t>(frames) * 2);
        for (int64_t f = 0; f < frames; ++f) {
            // Samples are interleaved, left at f * 2 and right at f * 2 + 1. At 44100 Hz the sine
            // has a period of exactly 100 frames, so frame 25 reaches the peak of 0.5.
            data[f * 2] = 0.5 * std::sin(2 * std::numbers::pi * 441.0 * f / rate);
            data[f * 2 + 1] = -0.25;
        }
        sf_writef_double(sf, data.data(), frames);
        sf_close(sf);
        return file;
    }

    static std::vector<double> readAll(const std::string& file, SF_INFO& info) {
        // libsndfile wants the format field zero when it opens a file for reading, and callers
        // pass an info that is uninitialised or left from an earlier file.
        info = {};
        SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
        EXPECT_NE(sf, nullptr) << file;
        // The empty result makes a caller's loop over the samples run zero times, so it is the
        // failed EXPECT above that fails the test.
        if (sf == nullptr) return {};
        std::vector<double> data(static_cast<size_t>(info.frames) * info.channels);
        sf_readf_double(sf, data.data(), info.frames);
        sf_close(sf);
        return data;
    }

    // Fetches the log through vendorSpecific: the index is the key, the value is the buffer's
    // size, and the plug-in cuts the text to fit. The log grows over the instance's whole life and
    // reading it does not clear it. The zeroed buffer gives an empty string if the plug-in writes
    // nothing.
    static std::string callLog(HostedPlugin& plugin) {
        char buffer[1024] = {};
        plugin.dispatch(vst::Opcode::VendorSpecific, vst::fourCC("log "), sizeof buffer, buffer);
        return buffer;
    }

    fs::path dir;
};

TEST_F(VstHostTest, DescribesThePlugInAsItReportsItself) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->effectName(), "Gain Test");
    EXPECT_EQ(plugin->vendorString(), "Tavrelo Tests");
    EXPECT_EQ(plugin->productString(), "Gain Test Plug-in");
    EXPECT_EQ(plugin->vendorVersion(), 0x010203);
    EXPECT_EQ(plugin->version(), 3);
    EXPECT_EQ(plugin->uniqueId(), vst::fourCC("GnTs"));
    EXPECT_EQ(plugin->inputs(), 2);
    EXPECT_EQ(plugin->outputs(), 2);
    EXPECT_EQ(plugin->parameterCount(), 2);
    EXPECT_EQ(plugin->programCount(), 2);
    EXPECT_TRUE(plugin->canDouble());
    EXPECT_EQ(plugin->latency(), 0);  // published at resume
    plugin->resume();
    EXPECT_EQ(plugin->latency(), 7);
    const ParameterInfo gain = plugin->parameter(0);
    EXPECT_EQ(gain.name, "Gain");
    // The display shows the gain, not the normalised value: 2 x 0.25 = 0.500.
    EXPECT_EQ(gain.display, "0.500");
    EXPECT_EQ(gain.label, "x");
    EXPECT_FLOAT_EQ(gain.value, 0.25f);
    EXPECT_EQ(plugin->parameter(1).display, "off");
    EXPECT_EQ(plugin->programName(1), "Unity");
    EXPECT_EQ(plugin->findParameter("Mute"), 1);
    // Names are matched with their case, and -1 means that none matched.
    EXPECT_EQ(plugin->findParameter("mute"), -1);
}

// The log is compared as a whole, so an extra, missing or reordered call fails the test. The
// plug-in notes the process entry, level and time only for the first block after a resume, so the
// text does not depend on the number of blocks.
TEST_F(VstHostTest, CallsComeInAHostsOrderWithProcessingOnItsOwnThread) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    RenderOptions options;
    options.demoSeconds = 0.1;
    RenderResult result;
    std::string error;
    ASSERT_TRUE(render(*plugin, options, result, error)) << error;
    EXPECT_EQ(callLog(*plugin),
              "open rate block precision32 resume start process@other level2 time stop suspend");
    // 0.1 s at the default rate: 0.1 x 44100 = 4410 frames.
    EXPECT_EQ(result.frames, 4410);
}

TEST_F(VstHostTest, OffersSpeakerArrangementsAndReadsTextsWithinBounds) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->setSpeakerArrangement(2, 1));
    // Three inputs exceed the plug-in's limit of two. The negative count below has to be turned
    // down before it gets there, because the plug-in only compares against an upper limit.
    EXPECT_FALSE(plugin->setSpeakerArrangement(3, 2));
    EXPECT_FALSE(plugin->setSpeakerArrangement(-1, 2));
    // The name noted is that of the last of the two input speakers. It follows "open" directly,
    // which also shows that loading alone sets no rate, block size or precision; those calls
    // belong to render.
    EXPECT_NE(callLog(*plugin).find("open IN2"), std::string::npos) << callLog(*plugin);
    // The plug-in's texts arrive cut to the sizes hosts give (through the ABI layer).
    char name[64];
    // The non-zero fill makes untouched bytes visible. The product string has 17 characters, so
    // its own terminator cannot account for the zero expected at index 63.
    std::memset(name, 0x7F, sizeof name);
    plugin->dispatch(vst::Opcode::GetProductString, 0, 0, name);
    EXPECT_STREQ(name, "Gain Test Plug-in");
    EXPECT_EQ(name[63], 0);
    EXPECT_EQ(plugin->parameter(0).name, "Gain");
    // The plug-in answers "Mute" for every index but 0, so an empty name proves that index 2 was
    // stopped before reaching it.
    EXPECT_EQ(plugin->parameter(2).name, "");  // no such parameter: not asked
}

TEST_F(VstHostTest, RendersAFileThroughBothEntriesWithTheKnownGain) {
    const int64_t frames = 5000;  // not a multiple of the block
    const std::string input = writeInput(frames);
    for (bool use64 : {false, true}) {
        auto plugin = load();
        ASSERT_NE(plugin, nullptr);
        RenderOptions options;
        options.inputPath = input;
        options.outputPath = path("out.wav");
        // 5000 = 16 x 300 + 200, so the last block is a partial one, and the result must count
        // just its 200 real frames.
        options.blockSize = 300;
        options.use64 = use64;
        RenderResult result;
        std::string error;
        ASSERT_TRUE(render(*plugin, options, result, error)) << error;
        EXPECT_EQ(result.frames, frames);
        EXPECT_DOUBLE_EQ(result.sampleRate, 44100.0);
        SF_INFO inInfo, outInfo;
        const std::vector<double> in = readAll(input, inInfo);
        const std::vector<double> out = readAll(options.outputPath, outInfo);
        // These two must stop the test on failure, because the loop below indexes out by the size
        // of in.
        ASSERT_EQ(outInfo.frames, frames);
        ASSERT_EQ(outInfo.channels, 2);
        // Neither format nor bits was set, so this is the default for the output: 32-bit float
        // WAV.
        EXPECT_EQ(outInfo.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        double worst = 0;
        // Input and output are compared at the same index. The plug-in reports 7 frames of latency
        // but delays nothing, so a render that dropped the first 7 frames would fail here. Halving
        // a float is exact at these levels, which allows the tight limit.
        for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(out[i] - 0.5 * in[i]));
        EXPECT_LT(worst, 1e-7) << (use64 ? "64-bit" : "32-bit");
        // Gain 0.5 is -6.02 dB on peak and RMS alike.
        EXPECT_NEAR(20 * std::log10(result.out.peak / result.in.peak), -6.0206, 1e-4);
        EXPECT_NEAR(20 * std::log10(result.out.rms() / result.in.rms()), -6.0206, 1e-4);
        // Needed beside the loop above: std::max keeps worst when the difference is NaN, so a NaN
        // in the output would not show there.
        EXPECT_EQ(result.out.nonFinite, 0);
        EXPECT_NE(result.summary().find("5000 frames (0.113 s) at 44100 Hz"), std::string::npos)
            << result.summary();
    }
}

TEST_F(VstHostTest, WritesTheChosenFormatsAndRefusesImpossibleOnes) {
    const std::string input = writeInput(1000, 48000);
    struct Row {
        const char* name;
        FileFormat format;
        int32_t bits;
        int expected;
    };
    // A bits value of 0 leaves the depth to the format, which for FLAC means 24. The input's 48000
    // Hz must carry over to each file.
    const Row rows[] = {
        {"out.flac", FileFormat::Flac, 0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.aiff", FileFormat::Aiff, 16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"out24.wav", FileFormat::Wav, 24, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const Row& row : rows) {
        auto plugin = load();
        RenderOptions options;
        options.inputPath = input;
        options.outputPath = path(row.name);
        options.format = row.format;
        options.bits = row.bits;
        RenderResult result;
        std::string error;
        ASSERT_TRUE(render(*plugin, options, result, error)) << row.name << ": " << error;
        SF_INFO info;
        readAll(options.outputPath, info);
        EXPECT_EQ(info.format, row.expected) << row.name;
        EXPECT_EQ(info.samplerate, 48000) << row.name;
        EXPECT_EQ(info.frames, 1000) << row.name;
    }
    auto plugin = load();
    RenderOptions options;
    options.outputPath = path("float.flac");
    options.format = FileFormat::Flac;
    options.bits = 32;
    RenderResult result;
    std::string error;
    EXPECT_FALSE(render(*plugin, options, result, error));
    EXPECT_EQ(error, "FLAC files hold 16 or 24 bits");
    // The options still ask for 32-bit FLAC, yet the error is now about the input, so an
    // unreadable input is reported ahead of an impossible output format.
    options.inputPath = path("missing.wav");
    EXPECT_FALSE(render(*plugin, options, result, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);

    FileFormat format;
    // The extension is matched without regard to case. In "a.b/c" the dot belongs to the
    // directory, so that path has no extension.
    EXPECT_TRUE(formatFromPath("a/b.FLAC", format));
    EXPECT_EQ(format, FileFormat::Flac);
    EXPECT_FALSE(formatFromPath("a.b/c", format));
    EXPECT_FALSE(formatFromPath("out.mp3", format));
}

TEST_F(VstHostTest, CommandLineSetsParametersProgramsAndState) {
    const std::string input = writeInput(2000);
    const std::string state = path("state.bin");
    std::ostringstream out, err;
    // Gain parameter by name to 0.5 (gain 1), then save the state.
    ASSERT_EQ(runCommandLine({kGainPlugin, "-i", input, "-o", path("unity.wav"), "-p", "Gain=0.5",
                              "--save-state", state},
                             out, err),
              0)
        << err.str();
    // Normalised 0.5 is displayed as 2 x 0.5 = 1.000, after the parameter's index and name.
    EXPECT_NE(out.str().find("  0\tGain\t1.000 x\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("latency:    7 frames"), std::string::npos);
    // Four bytes of tag and one four-byte float. Mute is not part of the state.
    EXPECT_NE(out.str().find("saved state (8 bytes)"), std::string::npos);
    SF_INFO info;
    const std::vector<double> in = readAll(input, info);
    std::vector<double> unity = readAll(path("unity.wav"), info);
    // Exact equality holds because the gain is exactly 1 and the samples stay floats from file to
    // file.
    EXPECT_EQ(unity, in);

    // The state restores gain 1 over the default 0.5; a later parameter by index mutes.
    out.str("");
    // The stream was emptied first, because the first run printed the same Gain line and would
    // satisfy the search below.
    ASSERT_EQ(runCommandLine({kGainPlugin, "--load-state", state}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Gain\t1.000 x"), std::string::npos) << out.str();
    // Parameters have to be applied after the state. Each run starts from a fresh instance, so the
    // mute set here does not reach the next one.
    ASSERT_EQ(runCommandLine({kGainPlugin, "--load-state", state, "--param", "1=1", "-i", input,
                              "-o", path("muted.wav")},
                             out, err),
              0);
    // ASSERT stops at the first audible sample instead of reporting up to 4000 of them. The muted
    // right channel yields -0.0, which compares equal to 0.0.
    for (double v : readAll(path("muted.wav"), info)) ASSERT_EQ(v, 0.0);
    // Program 1 is unity gain.
    ASSERT_EQ(runCommandLine({kGainPlugin, "--program", "1", "-i", input, "-o", path("p1.wav")},
                             out, err),
              0);
    EXPECT_EQ(readAll(path("p1.wav"), info), in);

    // Refusals: exit 1 with the reason, or 2 for a bad command line.
    struct Row {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // row loads it. Its 16 bytes fail the plug-in's check for exactly 8.
    std::ofstream(path("junk.bin")) << "not a gain state";
    // A number before the equals sign is taken as an index and other text as a name, hence the two
    // different messages. Program 2 is the first index past the end.
    const std::vector<Row> rows = {
        {{kGainPlugin, "-p", "Volume=0.5"}, 1, "no parameter is named 'Volume'"},
        {{kGainPlugin, "-p", "7=0.5"}, 1, "parameter 7 does not exist"},
        {{kGainPlugin, "-p", "0=1.5"}, 1, "normalised"},
        {{kGainPlugin, "--program", "2"}, 1, "program 2 does not exist"},
        {{kGainPlugin, "--load-state", path("junk.bin")}, 1, "refused the state"},
        {{kGainPlugin, "--load-state", path("none.bin")}, 1, "cannot read"},
        {{kGainPlugin, "-o", path("out.mp3")}, 2, "cannot tell the format"},
        {{kGainPlugin, "--block", "0"}, 2, "--block"},
        {{kGainPlugin, "--bits", "20"}, 2, "--bits"},
        {{kGainPlugin, "--frobnicate"}, 2, "unknown option"},
        {{}, 2, "no plug-in named"},
        {{path("missing.so")}, 1, "cannot load"},
    };
    for (const Row& row : rows) {
        // Fresh streams for each row, so that a message from an earlier row cannot satisfy this
        // one.
        std::ostringstream rowOut, rowErr;
        EXPECT_EQ(runCommandLine(row.args, rowOut, rowErr), row.code) << row.message;
        EXPECT_NE(rowErr.str().find(row.message), std::string::npos) << rowErr.str();
    }
}

TEST_F(VstHostTest, BenchReportsTimingAndLoadTime) {
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine({kGainPlugin, "--bench", "0.5", "--rate", "48000", "--double"}, out,
                             err),
              0)
        << err.str();
    // 0.5 s x 48000 Hz = 24000 frames, and 512 is the block size when no option sets it. The
    // measured time varies from run to run, so only the text after it is checked.
    EXPECT_NE(out.str().find("ns per sample per channel (24000 frames x 2 channels, block 512, "
                             "48000 Hz, 64-bit)"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("(dlopen to first processed block)"), std::string::npos);
}

TEST_F(VstHostTest, PlugInsThatMisbehaveAreRefusedNotTrusted) {
    std::string error;
    {
        // The variable must be set before the load, since VSTPluginMain reads it when asked for an
        // instance.
        qel::test::ScopedEnv env("VST_GAIN_TEST_MODE", "null");
        EXPECT_EQ(HostedPlugin::load(kGainPlugin, HostConfig(), error), nullptr);
        EXPECT_NE(error.find("created no instance"), std::string::npos) << error;
    }
    {
        qel::test::ScopedEnv env("VST_GAIN_TEST_MODE", "counts");
        // The plug-in overwrites its output count after declaring two, so the inputs in the
        // message remain plausible.
        EXPECT_EQ(HostedPlugin::load(kGainPlugin, HostConfig(), error), nullptr);
        EXPECT_NE(error.find("implausible counts (2 inputs, 100000 outputs"), std::string::npos)
            << error;
    }
    {
        // This mode is read when the chunk is requested, not at load, so the variable has to stay
        // set through getChunk. The plug-in then returns a size of 64 and leaves the data pointer
        // alone, which must count as no state.
        qel::test::ScopedEnv env("VST_GAIN_TEST_MODE", "chunk");
        auto plugin = load();
        std::vector<uint8_t> chunk;
        EXPECT_FALSE(plugin->getChunk(chunk, error));
        EXPECT_EQ(error, "the plug-in gave no state chunk");
    }
    // The file exists but is empty, so the failure comes from loading its contents and not from a
    // missing path.
    const std::string notAPlugin = path("empty.so");
    std::ofstream(notAPlugin) << "";
    EXPECT_EQ(HostedPlugin::load(notAPlugin, HostConfig(), error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos);
}

// The host answers the plug-in's questions as configured; the process level depends on the
// thread asking.
TEST_F(VstHostTest, HostAnswersFollowItsConfiguration) {
    HostConfig config;
    config.hostVersion = 2299;
    // Longer than the 64 characters the host may hand out, to exercise the cut.
    config.product = std::string(100, 'p');
    config.offline = true;
    auto plugin = load(config);
    vst::AEffect* e = plugin->effect();
    char text[vst::kVendorStringSize + 1];
    // Without a terminator from the host, the string built from text below would run on into the
    // z's and differ from the expected 64 characters.
    std::memset(text, 'z', sizeof text);
    // Asked the way the plug-in asks: through the callback it was given, with its record.
    const auto ask = [&](vst::HostOpcode op, void* ptr = nullptr) {
        return HostedPlugin::callback()(e, static_cast<int32_t>(op), 0, 0, ptr, 0.0f);
    };
    EXPECT_EQ(ask(vst::HostOpcode::Version), 2299);
    EXPECT_EQ(ask(vst::HostOpcode::GetProductString, text), 1);
    EXPECT_EQ(std::string(text), std::string(64, 'p'));
    // Asked from the test's own thread outside any process call, hence the user level.
    EXPECT_EQ(ask(vst::HostOpcode::GetCurrentProcessLevel),
              static_cast<intptr_t>(vst::ProcessLevel::User));
    EXPECT_EQ(ask(vst::HostOpcode::GetTime), 0);  // only on the audio thread
    EXPECT_EQ(ask(vst::HostOpcode::IOChanged), 1);
    EXPECT_EQ(plugin->ioChangedCount(), 1);
    // Inside a process call the plug-in hears "offline" and gets time information.
    RenderOptions options;
    options.demoSeconds = 0.01;
    RenderResult result;
    std::string error;
    ASSERT_TRUE(render(*plugin, options, result, error)) << error;
    // The offline setting turns the level 2 of an ordinary render into 4.
    EXPECT_NE(callLog(*plugin).find("process@other level4 time"), std::string::npos)
        << callLog(*plugin);
}

}  // namespace
}  // namespace vsthosttest
