// A peaking band at 1 kHz and +6 dB, as dragging a band on the surface leaves it, through the built
// Corvantis.so loaded as a host loads it: the level a 1 kHz sine gains at the band's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/HostedPlugin.h"

namespace qel {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;
// Host parameters: the oversampling switch, the compander mode, the saturation type and the
// first group's first band.
constexpr int32_t kOversampling = 1, kDynamics = 4, kGlow = 5, kMode = 7, kFreq = 8, kBw = 9, kGain = 10;

// Normalised host values: type k of 0..15, frequency logarithmic over 20 Hz..38 kHz, gain
// linear in dB over -30..+30.
float normMode(int mode) { return static_cast<float>(mode / 15.0); }
float normFreq(double hz) { return static_cast<float>(std::log(hz / 20.0) / std::log(38000.0 / 20.0)); }
float normGain(double db) { return static_cast<float>((db + 30.0) / 60.0); }

class BandCentreGainModuleTest : public ::testing::Test {
protected:
    std::unique_ptr<vsthost::HostedPlugin> open(const std::vector<std::pair<int32_t, float>>& settings) {
        std::string error;
        auto plugin = vsthost::HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
        EXPECT_NE(plugin, nullptr) << error;
        if (!plugin) return nullptr;
        EXPECT_TRUE(plugin->configure(kRate, kBlock, true, error)) << error;
        for (const auto& [index, value] : settings) EXPECT_TRUE(plugin->setParameter(index, value, error)) << error;
        plugin->resume();
        plugin->startProcess();
        return plugin;
    }
    // The 1 kHz level of channel 0's output in dB relative to a 1 kHz sine of `amplitude` fed
    // to every input, over whole periods after half a second of settling.
    static double gainAt1k(vsthost::HostedPlugin& plugin, double amplitude) {
        const int32_t ins = plugin.inputs(), outs = plugin.outputs();
        std::vector<std::vector<double>> in(ins, std::vector<double>(kBlock)), out(outs, std::vector<double>(kBlock));
        std::vector<double*> inP, outP;
        for (auto& c : in) inP.push_back(c.data());
        for (auto& c : out) outP.push_back(c.data());
        const int64_t settle = static_cast<int64_t>(kRate) / 2;
        const int64_t length = 48 * 200;  // 200 periods of 1 kHz
        std::complex<long double> sum = 0;
        const long double w = 2.0L * 3.14159265358979323846264338327950288L * 1000.0L / static_cast<long double>(kRate);
        for (int64_t at = 0; at < settle + length + kBlock; at += kBlock) {
            for (int32_t i = 0; i < kBlock; ++i) {
                const double s = amplitude * static_cast<double>(std::sin(w * static_cast<long double>(at + i)));
                for (auto& c : in) c[static_cast<size_t>(i)] = s;
            }
            plugin.processDouble(inP.data(), outP.data(), kBlock);
            for (int32_t i = 0; i < kBlock; ++i) {
                const int64_t n = at + i;
                if (n < settle || n >= settle + length) continue;
                sum += static_cast<long double>(out[0][static_cast<size_t>(i)]) * std::polar(1.0L, -w * static_cast<long double>(n));
            }
        }
        const long double level = 2.0L * std::abs(sum) / static_cast<long double>(length);
        return static_cast<double>(20.0L * std::log10(level / static_cast<long double>(amplitude)));
    }
    static void setBand(vsthost::HostedPlugin& plugin, int mode, double hz, double db) {
        std::string error;
        for (const auto& [index, value] : {std::pair{kMode, normMode(mode)}, std::pair{kFreq, normFreq(hz)}, std::pair{kGain, normGain(db)}})
            EXPECT_TRUE(plugin.setParameter(index, value, error)) << error;
    }

    test::TempAppDataFolders appData;
};

// A matched peaking band is designed to have exactly its gain at its centre, whatever its
// width: 20 log10 of the plain gain the host value stands for. With the compander off, the
// band's level change at 1 kHz is that gain at every input level, at the saturation's most
// linear setting ("Hard" at 0.2) and at its default ("Soft"), whose bends stay below 0.1 dB
// there. The compander's default modes follow the level the band changes, so they are no part
// of the band's response and are switched off here.
TEST_F(BandCentreGainModuleTest, APeakingBandGainsItsDesignedLevelAtItsCentre) {
    // The plain gain the float host value stands for, in dB: the designed centre level.
    const double designedDb = static_cast<double>(normGain(6.0)) * 60.0 - 30.0;
    ASSERT_NEAR(designedDb, 6.0, 1e-5);
    struct Case {
        const char* saturation;
        std::vector<std::pair<int32_t, float>> settings;
    } cases[] = {{"Hard 0.2", {{kDynamics, 0.0f}, {kGlow, 0.2f}}}, {"Soft (default)", {{kDynamics, 0.0f}}}};
    for (const auto& c : cases) {
        for (double amplitude : {0.01, 0.1, 0.5}) {  // -40, -20 and -6 dBFS
            SCOPED_TRACE(std::string(c.saturation) + " at amplitude " + std::to_string(amplitude));
            auto plugin = open(c.settings);
            ASSERT_NE(plugin, nullptr);
            const double off = gainAt1k(*plugin, amplitude);
            EXPECT_NEAR(off, 0.0, 0.1) << "no band: the path passes 1 kHz unchanged";
            setBand(*plugin, 1, 1000.0, 6.0);
            EXPECT_NEAR(gainAt1k(*plugin, amplitude) - off, designedDb, 0.2);
            plugin->stopProcess();
            plugin->suspend();
        }
    }
}

}  // namespace
}  // namespace qel
