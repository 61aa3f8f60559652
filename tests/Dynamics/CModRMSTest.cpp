// RMS detector: coefficients, floor, one- and two-stage step responses, reset and re-initialisation.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/Audio/Processes/CModRMS.h"
#include "Zefta/ZeftaMeter.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace {

using namespace dyntest;

const ZEFTARmsState& stateOf(const CModRMSModule& m) {
    return *reinterpret_cast<const ZEFTARmsState*>(m.state.data());
}

TEST(CModRMSTest, Coefficients) {
    struct Case {
        bool freqSet;
        double rate;
        double coef;
    };
    const Case cases[] = {{true, 44100.0, 0.6439232446112042},
                          {true, 48000.0, 0.6180339887498949},
                          {true, 96000.0, 0.4007200688618502},
                          {false, 44100.0, 0.014146331598634543}};  // unset: 100 Hz
    for (const Case& c : cases) {
        ModuleBench bench;
        CModRMSModule m;
        bench.adopt(m, c.rate);
        if (c.freqSet) bench.set(m, CModRMSModule::kFreq, {8000.0});
        m.allChanged = true;
        m.applyParams();
        EXPECT_NEAR(stateOf(m).coef, c.coef, 1e-15) << c.rate;
        EXPECT_EQ(m.rmsKernel, &kZEFTA_rms);  // unset type: one stage
    }
}

TEST(CModRMSTest, StepResponsesOfOneAndTwoStagesAndTheFloor) {
    for (double type : {0.0, 1.0}) {
        ModuleBench bench;
        CModRMSModule m;
        bench.adopt(m);
        bench.set(m, CModRMSModule::kFreq, {1000.0});
        bench.set(m, CModRMSModule::kType, {type});
        m.allChanged = true;
        m.applyParams();
        const double a = stateOf(m).coef;
        EXPECT_EQ(bench.run(m, std::vector<double>(16, 0.0)), std::vector<double>(16, 1e-15));
        const std::vector<double> out = bench.run(m, std::vector<double>(64, -0.5));
        for (int32_t i : {0, 1, 10, 63}) {
            // One stage: m(i) = A^2 (1 - (1-a)^(i+1)). Two stages: the cascade's step response.
            const double q = 1.0 - a;
            const int32_t k = i + 1;
            const double one = 1.0 - std::pow(q, k);
            const double two = 1.0 - std::pow(q, k) - k * a * std::pow(q, k);
            EXPECT_NEAR(out[i], std::sqrt(0.25 * (type > 0.5 ? two : one)) + 1e-15, 1e-14) << type << " " << i;
        }
        std::vector<double> last;
        for (int32_t r = 0; r < 20; ++r) last = bench.run(m, std::vector<double>(512, -0.5));
        EXPECT_NEAR(last.back(), 0.5 + 1e-15, 1e-15);
        // Clearing restarts the level at the floor, keeping the coefficient.
        m.resetState();
        EXPECT_EQ(stateOf(m).coef, a);
        EXPECT_EQ(bench.run(m, {0.0})[0], 1e-15);
    }
}

TEST(CModRMSTest, OnlyFreqOrTypeChangesReinitialise) {
    ModuleBench bench;
    CModRMSModule m;
    bench.adopt(m);
    bench.set(m, CModRMSModule::kType, {0.0});
    m.allChanged = true;
    m.applyParams();
    m.allChanged = false;
    bench.run(m, std::vector<double>(64, 1.0));
    const double level = stateOf(m).meanSquare1;
    m.applyParams();  // nothing flagged: kept
    EXPECT_EQ(stateOf(m).meanSquare1, level);
    bench.set(m, CModRMSModule::kType, {1.0});
    m.changed[CModRMSModule::kType] = 1;
    m.applyParams();
    EXPECT_EQ(m.rmsKernel, &kZEFTA_rms2);
    EXPECT_EQ(stateOf(m).meanSquare1, 0.0);
}

}  // namespace
}  // namespace qel
