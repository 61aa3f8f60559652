// Corvantis.so driven through the command-line host's library with samples no signal should hold
// (NaN, infinities, huge values) and with settings that drive its nonlinear stages hard: the host
// never gets a non-finite sample, and the instance sounds as before once the bad samples passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/Plugin/VST/CorvantisModuleTest.h"
#include "tools/vsthost/HostedPlugin.h"

namespace corvantisbadsamplestest {
namespace {

using vsthost::HostedPlugin;

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;

class CorvantisBadSamplesTest : public qel::test::CorvantisModuleTest {
protected:
    // Loads, selects the program and the oversampling ("1x", "2x"), configures and resumes.
    std::unique_ptr<HostedPlugin> running(int32_t program, const char* oversampling, bool use64) {
        auto plugin = load();
        if (plugin == nullptr) return nullptr;
        std::string error;
        EXPECT_TRUE(plugin->setProgram(program, error)) << error;
        // The choices "Auto", "1x", "2x", "4x", "8x" at 0, 0.25 ... 1.
        EXPECT_TRUE(plugin->setParameter(1, oversampling[0] == '1' ? 0.25f : 0.5f, error)) << error;
        EXPECT_EQ(plugin->parameter(1).display, oversampling);
        EXPECT_TRUE(plugin->configure(kRate, kBlock, use64, error)) << error;
        plugin->resume();
        return plugin;
    }
};

// Every channel's samples of a run, frame after frame.
using Channels = std::vector<std::vector<double>>;

// One block of the host's buffers in the sample type of the entry it calls.
template <typename Sample>
struct Block {
    explicit Block(int32_t channels)
        : in(static_cast<size_t>(channels), std::vector<Sample>(kBlock)),
          out(static_cast<size_t>(channels), std::vector<Sample>(kBlock)) {
        for (int32_t c = 0; c < channels; ++c) {
            inPointers.push_back(in[c].data());
            outPointers.push_back(out[c].data());
        }
    }
    std::vector<std::vector<Sample>> in, out;
    std::vector<Sample*> inPointers, outPointers;
};

// Runs `input` (whole blocks) through the plug-in, calling `beforeBlock(b)` first; returns the
// output.
template <typename Sample, typename BeforeBlock>
Channels runThrough(HostedPlugin& plugin, const Channels& input, BeforeBlock beforeBlock) {
    const int32_t channels = plugin.inputs();
    const size_t frames = input[0].size();
    Channels output(static_cast<size_t>(channels), std::vector<double>(frames));
    Block<Sample> block(channels);
    for (size_t start = 0; start + kBlock <= frames; start += kBlock) {
        beforeBlock(static_cast<int32_t>(start / kBlock));
        for (int32_t c = 0; c < channels; ++c) {
            for (int32_t i = 0; i < kBlock; ++i) block.in[c][i] = static_cast<Sample>(input[c][start + i]);
        }
        if constexpr (std::is_same_v<Sample, double>) {
            plugin.processDouble(block.inPointers.data(), block.outPointers.data(), kBlock);
        } else {
            plugin.process(block.inPointers.data(), block.outPointers.data(), kBlock);
        }
        for (int32_t c = 0; c < channels; ++c) {
            for (int32_t i = 0; i < kBlock; ++i) output[c][start + i] = block.out[c][i];
        }
    }
    return output;
}

template <typename Sample>
Channels runThrough(HostedPlugin& plugin, const Channels& input) {
    return runThrough<Sample>(plugin, input, [](int32_t) {});
}

// A programme-like signal: two sines and noise, different on each channel, peak about 0.5.
Channels musicLike(int32_t channels, int32_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    Channels x(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            const double t = i / kRate;
            x[c][i] = 0.2 * std::sin(2 * std::numbers::pi * (110.0 + 50.0 * c) * t) +
                      0.15 * std::sin(2 * std::numbers::pi * (1870.0 + 300.0 * c) * t) + noise(random);
        }
    }
    return x;
}

// Frame of the first sample that is not finite (its channel in `channel`), or -1.
int64_t firstNonFinite(const Channels& y, int32_t& channel) {
    int64_t first = -1;
    for (size_t c = 0; c < y.size(); ++c) {
        for (size_t i = 0; i < y[c].size(); ++i) {
            if (!std::isfinite(y[c][i])) {
                if (first < 0 || static_cast<int64_t>(i) < first) {
                    first = static_cast<int64_t>(i);
                    channel = static_cast<int32_t>(c);
                }
                break;
            }
        }
    }
    return first;
}

double peakOf(const Channels& y) {
    double peak = 0.0;
    for (const auto& channel : y) {
        for (double v : channel) peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

// Bad samples written into a copy of the clean input: `length` samples of `value` in a row from
// frame `at` of one channel.
struct BadSamples {
    double value;
    int32_t channel;
    int32_t at;
    int32_t length;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Through the 32-bit entry: a NaN, infinities of both signs (one alone, a run of 64), three
// samples of 1e30 and a burst of a tenth of a second at +60 dBFS, each on its own block.
const BadSamples kBadFloat[] = {{kNaN, 0, 4 * kBlock + 100, 1},
                                {kInf, 1, 5 * kBlock + 7, 1},
                                {-kInf, 0, 6 * kBlock + 300, 64},
                                {1e30, 0, 7 * kBlock + 20, 3},
                                {1000.0, 1, 8 * kBlock, 4410}};
// Through the 64-bit entry: NaNs and values past the range of float.
const BadSamples kBadDouble[] = {{kNaN, 1, 4 * kBlock + 50, 5}, {-1e300, 0, 6 * kBlock + 9, 2}};

Channels withBadSamples(Channels x, const BadSamples* bad, size_t count) {
    for (size_t b = 0; b < count; ++b) {
        for (int32_t i = 0; i < bad[b].length; ++i) x[bad[b].channel][bad[b].at + i] = bad[b].value;
    }
    return x;
}

// Every factory program at 1x and 2x oversampling, through both entries: the output is finite
// throughout, and once the bad samples passed (with the latency and the settling of the
// filters, the tube stages' control low-pass and the compander) it is the clean run's output.
TEST_F(CorvantisBadSamplesTest, BadInputSamplesNeverReachTheHostAndPass) {
    constexpr int32_t kBlocks = 110;            // 1.28 s
    constexpr int32_t kSettled = 90 * kBlock;  // compared from here, 0.93 s after the last bad sample
    auto probe = load();
    ASSERT_NE(probe, nullptr);
    const int32_t programs = probe->programCount();
    const int32_t channels = probe->inputs();
    probe.reset();
    ASSERT_EQ(programs, 17);
    const Channels clean = musicLike(channels, kBlocks * kBlock, 5);
    for (const char* oversampling : {"1x", "2x"}) {
        for (int32_t program = 0; program < programs; ++program) {
            for (bool use64 : {false, true}) {
                SCOPED_TRACE(testing::Message() << "program " << program << ", " << oversampling
                                                << (use64 ? ", 64-bit" : ", 32-bit"));
                const Channels input = use64 ? withBadSamples(clean, kBadDouble, std::size(kBadDouble))
                                             : withBadSamples(clean, kBadFloat, std::size(kBadFloat));
                auto reference = running(program, oversampling, use64);
                auto plugin = running(program, oversampling, use64);
                ASSERT_NE(reference, nullptr);
                ASSERT_NE(plugin, nullptr);
                const Channels expected =
                    use64 ? runThrough<double>(*reference, clean) : runThrough<float>(*reference, clean);
                const Channels y = use64 ? runThrough<double>(*plugin, input) : runThrough<float>(*plugin, input);
                int32_t channel = 0;
                EXPECT_EQ(firstNonFinite(y, channel), -1) << "channel " << channel;
                double worst = 0.0;
                size_t worstAt = 0;
                for (int32_t c = 0; c < channels; ++c) {
                    for (size_t i = kSettled; i < y[c].size(); ++i) {
                        const double d = std::fabs(y[c][i] - expected[c][i]);
                        if (!(d <= worst)) worst = d, worstAt = i;
                    }
                }
                // Each instance's anti-denormal noise has its own seed: equal within its level.
                EXPECT_LT(worst, 1e-4) << "at frame " << worstAt << ", output peak " << peakOf(y);
            }
        }
    }
}

// White noise of peak `peak` on every channel.
Channels noise(int32_t channels, int32_t frames, double peak, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-peak, peak);
    Channels x(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    for (auto& channel : x) {
        for (double& v : channel) v = uniform(random);
    }
    return x;
}

// In-range settings that make a band ring hard (band 2 a steep high-pass of the narrowest width,
// the bands 4 to 7 pass filters and a low shelf) with loud noise: the tube stages and the
// compander keep the output finite, in both sample types.
TEST_F(CorvantisBadSamplesTest, ExtremeResonanceStaysFinite) {
    const std::pair<int32_t, float> settings[] = {{11, 0.446335f}, {12, 0.226524f}, {13, 0.022101f},
                                                  {19, 0.377636f}, {23, 0.324116f}, {27, 0.497173f},
                                                  {31, 0.146501f}};
    for (bool use64 : {false, true}) {
        for (const char* oversampling : {"1x", "2x"}) {
            SCOPED_TRACE(std::string(oversampling) + (use64 ? " 64-bit" : " 32-bit"));
            auto plugin = running(0, oversampling, use64);
            ASSERT_NE(plugin, nullptr);
            std::string error;
            for (const auto& [index, value] : settings) ASSERT_TRUE(plugin->setParameter(index, value, error));
            const Channels x = noise(plugin->inputs(), 40 * kBlock, 0.43, 11);
            const Channels y = use64 ? runThrough<double>(*plugin, x) : runThrough<float>(*plugin, x);
            int32_t channel = 0;
            EXPECT_EQ(firstNonFinite(y, channel), -1) << "channel " << channel;
        }
    }
}

// Random in-range automation, fifteen changes before every block, on loud noise: finite output
// for every seed.
TEST_F(CorvantisBadSamplesTest, RandomAutomationStaysFinite) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        auto plugin = running(0, seed % 2 == 0 ? "2x" : "1x", false);
        ASSERT_NE(plugin, nullptr);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> index(2, plugin->parameterCount() - 1);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        const Channels x = noise(plugin->inputs(), 60 * kBlock, 0.43, seed);
        std::string error;
        const Channels y = runThrough<float>(*plugin, x, [&](int32_t) {
            for (int32_t k = 0; k < 15; ++k) plugin->setParameter(index(random), value(random), error);
        });
        int32_t channel = 0;
        EXPECT_EQ(firstNonFinite(y, channel), -1) << "channel " << channel;
    }
}

}  // namespace
}  // namespace corvantisbadsamplestest
