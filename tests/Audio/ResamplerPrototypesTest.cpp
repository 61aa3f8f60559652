// The rate-step prototypes of the shared tree that the resamplers instantiate for every stage pair.
#include <gtest/gtest.h>

#include <memory>

#include "Plugin/FactoryTable.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "kAudioTrees.h"
#include "tests/Support/SharedTreeStartup.h"

namespace qel {
namespace resamplerprototypestest {
namespace {

// Starts the shared tree once for the suite, looks up the two rate-step definitions by path and
// has each create a process. The looked-up definition types and the runtime type of each created
// process must both match, which ties the declared names to the classes they produce.
class ResamplerPrototypes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startup.start(kFactoryTable, kAudioTrees, "resampler_prototypes_log.txt"); }
    static void TearDownTestSuite() { startup.stop(); }
    static inline test::SharedTreeStartup startup;
};

TEST_F(ResamplerPrototypes, SharedTreeHoldsBothRateSteps) {
    auto* up = test::SharedTreeStartup::find<CModInterpolatorDef>("shared::audio.modUpsamplerInterpolator");
    auto* down = test::SharedTreeStartup::find<CModDecimatorDef>("shared::audio.modDownsamplerDecimator");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    std::unique_ptr<CAudioProcessBase> u(up->createProcess());
    std::unique_ptr<CAudioProcessBase> d(down->createProcess());
    // dynamic_cast of a null pointer gives null, so a definition that created nothing fails here
    // just as one that created another class does.
    EXPECT_NE(dynamic_cast<CModInterpolator*>(u.get()), nullptr);
    EXPECT_NE(dynamic_cast<CModDecimator*>(d.get()), nullptr);
}

}  // namespace
}  // namespace resamplerprototypestest
}  // namespace qel
