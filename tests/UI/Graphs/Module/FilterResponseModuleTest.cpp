// The response curves the editor draws against the response Corvantis.so has: one band set
// through host parameters, an impulse at -40 dBFS through the built module, its magnitude
// response (65,536 samples) compared with the curve evaluated from the product's own generators
// within 0.1 dB from 20 Hz to 0.45 times the sample rate.
//
// The saturation stage is never fully linear: at its most linear setting ("Hard") the impulse
// still comes out with a broadband floor near -50 dB below it, which no band filter shapes and
// which follows the impulse coherently. The comparison therefore covers the points where the
// curve lies at or above -6 dB, where that floor moves the measured level by less than 0.1 dB.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/UI/Graphs/CResponseGrid.h"
#include "kAudioTrees.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/SharedTreeStartup.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/HostedPlugin.h"

namespace qel {
namespace {

constexpr int32_t kImpulseLength = 65536;
constexpr double kImpulse = 0.01;  // -40 dBFS
// Host parameters of the first channel group's first band, and the oversampling switch.
constexpr int32_t kOversampling = 1, kDynamics = 4, kGlow = 5, kMode = 7, kFreq = 8, kBw = 9,
                  kGain = 10;

// Normalised host values of the band parameters (the converters' mappings: frequency
// logarithmic over 20 Hz..38 kHz, gain linear in dB over -30..+30, bandwidth square-law over
// 0.01..7 octaves, type k of 0..15), and the plain values the float positions stand for.
struct Band {
    int mode;
    double freq, gainDb, bw;
    float normMode() const { return static_cast<float>(mode / 15.0); }
    float normFreq() const { return static_cast<float>(std::log(freq / 20.0) / std::log(38000.0 / 20.0)); }
    float normGain() const { return static_cast<float>((gainDb + 30.0) / 60.0); }
    float normBw() const { return static_cast<float>(std::sqrt((bw - 0.01) / 6.99)); }
    double plainFreq() const { return 20.0 * std::exp(normFreq() * std::log(38000.0 / 20.0)); }
    double plainGain() const { return std::pow(10.0, (normGain() * 60.0 - 30.0) / 20.0); }
    double plainBw() const { return 0.01 + double(normBw()) * double(normBw()) * 6.99; }
};

class FilterResponseModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startup.start(kFactoryTable, kAudioTrees, "response_module_log.txt"); }
    static void TearDownTestSuite() { startup.stop(); }

    FilterResponseModule()
        : m_root(::qel::test::testTempRoot() /
                 ("corvantis_response_" + std::to_string(::getpid()))),
          m_home("XDG_DATA_HOME", (m_root / "user").string()),
          m_dirs("XDG_DATA_DIRS", (m_root / "common").string()) {}
    ~FilterResponseModule() override { std::filesystem::remove_all(m_root); }

    // The module at rate and oversampling factor with the compander off and the saturation
    // stage at the setting that adds the least to a -40 dBFS impulse ("Hard").
    std::unique_ptr<vsthost::HostedPlugin> open(double rate, int oversampling) {
        std::string error;
        auto plugin = vsthost::HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
        EXPECT_NE(plugin, nullptr) << error;
        if (!plugin) return nullptr;
        EXPECT_TRUE(plugin->configure(rate, kBlock, true, error)) << error;
        const std::pair<int32_t, float> settings[] = {
            {kOversampling, oversampling == 1 ? 0.25f : 0.5f}, {kDynamics, 0.0f}, {kGlow, 0.2f}};
        for (const auto& [index, value] : settings) EXPECT_TRUE(plugin->setParameter(index, value, error)) << error;
        plugin->resume();
        plugin->startProcess();
        return plugin;
    }

    // The impulse response on channel 0 with the band set, after a quarter second of silence
    // for the parameter cross-fades and the previous response to die away.
    static std::vector<double> measure(vsthost::HostedPlugin& plugin, const Band& band, double rate) {
        std::string error;
        const std::pair<int32_t, float> settings[] = {
            {kMode, band.normMode()}, {kFreq, band.normFreq()}, {kGain, band.normGain()},
            {kBw, band.normBw()}};
        for (const auto& [index, value] : settings) EXPECT_TRUE(plugin.setParameter(index, value, error)) << error;
        const int32_t ins = plugin.inputs(), outs = plugin.outputs();
        std::vector<std::vector<double>> in(ins, std::vector<double>(kBlock)), out(outs, std::vector<double>(kBlock));
        std::vector<double*> inP, outP;
        for (auto& c : in) inP.push_back(c.data());
        for (auto& c : out) outP.push_back(c.data());
        const int64_t settle = static_cast<int64_t>(rate) / 4 / kBlock * kBlock;
        const int64_t total = settle + kImpulseLength + plugin.latency() + kBlock;
        std::vector<double> response;
        for (int64_t at = 0; at < total; at += kBlock) {
            if (at == settle) in[0][0] = kImpulse;
            plugin.processDouble(inP.data(), outP.data(), kBlock);
            in[0][0] = 0.0;
            if (at >= settle) response.insert(response.end(), out[0].begin(), out[0].end());
        }
        response.resize(kImpulseLength);
        return response;
    }

    static constexpr int32_t kBlock = 512;
    static inline test::SharedTreeStartup startup;
    std::filesystem::path m_root;
    test::ScopedEnv m_home;
    test::ScopedEnv m_dirs;
};

// |DFT| of the response at frequency f, by a rotating phasor kept on the unit circle.
double measuredDb(const std::vector<double>& h, double f, double rate) {
    const double w = 2.0 * std::numbers::pi * f / rate;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor = 1, sum = 0;
    for (size_t n = 0; n < h.size(); ++n) {
        sum += h[n] * phasor;
        phasor *= step;
        if ((n & 1023) == 1023) phasor /= std::abs(phasor);
    }
    return static_cast<double>(20 * std::log10(std::abs(sum) / kImpulse));
}

TEST_F(FilterResponseModule, CurveEqualsTheModulesMeasuredResponse) {
    auto* gens = test::SharedTreeStartup::find<CAudioFilterGenArray>("shared::audio.crvfilters");
    ASSERT_NE(gens, nullptr);
    CFilterValueNames names;
    names.findOrInsert(CString("freq"))->value = 0;
    names.findOrInsert(CString("gain"))->value = 1;
    names.findOrInsert(CString("bw"))->value = 2;
    const Band settings[] = {{0, 1000, 12, 1.0}, {0, 150, -9, 2.75}, {0, 6000, 6, 0.5}};
    int checked = 0;
    for (double rate : {48000.0, 96000.0}) {
        for (int os : {1, 2}) {
            auto plugin = open(rate, os);
            ASSERT_NE(plugin, nullptr);
            for (int mode = 0; mode < gens->count(); ++mode) {
                for (Band band : settings) {
                    band.mode = mode;
                    const std::vector<double> h = measure(*plugin, band, rate);
                    ASSERT_EQ(h.size(), static_cast<size_t>(kImpulseLength));
                    // The curve, as the editor evaluates it at the processing rate.
                    CGenArrayOutput stages;
                    const double values[] = {band.plainFreq(), band.plainGain(), band.plainBw()};
                    gens->getGen(mode)->generate(stages, rate * os, values, 3, names, nullptr, nullptr);
                    CResponsePlan plan;
                    ASSERT_TRUE(plan.set(20.0, 0.45 * rate, 4000, rate * os));
                    CResponseGrid grid;
                    CDoubleArray power, dB;
                    CResponseEval::evalBand(stages, plan, grid, power, dB);
                    ASSERT_EQ(dB.count(), 4000);
                    double worst = 0, worstF = 0;
                    int compared = 0;
                    for (int i = 0; i < 4000; i += 32) {
                        if (dB[i] < -6.0) continue;
                        ++compared;
                        const double f = 20.0 * std::pow(plan.ratio, i);
                        const double m = measuredDb(h, f, rate);
                        if (std::fabs(m - dB[i]) > std::fabs(worst)) {
                            worst = m - dB[i];
                            worstF = f;
                        }
                    }
                    EXPECT_LT(std::fabs(worst), 0.1)
                        << "type " << mode << " " << band.freq << " Hz " << band.gainDb << " dB bw "
                        << band.bw << " at " << rate << " x" << os << ": off by " << worst
                        << " dB at " << worstF << " Hz";
                    // Only a band that stays below -6 dB everywhere (a band-pass set to a cut)
                    // may leave nothing to compare.
                    if (*std::max_element(dB.begin(), dB.end()) >= -5.0) {
                        EXPECT_GE(compared, 12) << "type " << mode << " " << band.freq << " Hz";
                    }
                    ++checked;
                }
            }
            plugin->stopProcess();
            plugin->suspend();
        }
    }
    EXPECT_EQ(checked, 4 * 12 * 3);
}

}  // namespace
}  // namespace qel
