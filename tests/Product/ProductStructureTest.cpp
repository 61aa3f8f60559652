// The product's graph from the shared tree: which processes exist and how they are linked, by
// default and when the switching parameters change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Processes/CModProcessSwitch.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "tests/Product/ProductGraphUtil.h"

namespace qel {
namespace productstructuretest {
namespace {

using namespace producttest;
using Names = std::vector<std::string>;

class ProductStructure : public ProductSuite {};

const Samples kQuiet(1024, 0.001);

// The definition name of the process a switch runs (of its first chain member).
std::string switchChoice(CAudioProcessBase* p) {
    auto* sw = dynamic_cast<CModProcessSwitch*>(p);
    if (sw == nullptr || sw->children.count() == 0 || sw->children[0]->definition == nullptr) return "<none>";
    return objtest::str(sw->children[0]->definition->getAttrString("name"));
}

TEST_F(ProductStructure, DefaultsRunTheWholeChainWithoutDisplays) {
    Product p;
    ASSERT_NE(p.main, nullptr);
    p.run(kQuiet);
    EXPECT_EQ(liveChildren(p.main),
              (Names{"modBypass", "modCorvantis", "modDenormMod", "modDownsampler", "modInRouter",
                     "modLatencyUniformer", "modMSDecoder", "modMSEncoder", "modOutGain", "modOutRouter",
                     "modSpectrumHolder", "modUpsampler"}));
    // Junctions resolve into direct links; the explicit links add the dry input of the bypass
    // and the spectrum holder's feed.
    EXPECT_EQ(sources(p.main, "modCorvantis"), Names{"modUpsampler"});
    EXPECT_EQ(sources(p.main, "modBypass", 1), Names{"modUpsampler"});
    EXPECT_EQ(sources(p.main, "modMSDecoder"), Names{"modDownsampler"});
    EXPECT_EQ(sources(p.main, "modSpectrumHolder"), Names{"modDownsampler"});
    EXPECT_EQ(sources(p.main, nullptr), Names{"modOutRouter"});

    CAudioProcessBase* eq = corvantis(p);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(liveChildren(eq),
              (Names{"modComp1", "modComp2", "modFilter", "modPostFilter", "modPreFilter", "modPreGain"}));
    EXPECT_EQ(sources(eq, "modComp1"), Names{"*"});
    EXPECT_EQ(sources(eq, "modPreGain"), Names{"modComp1"});
    EXPECT_EQ(sources(eq, nullptr), Names{"modComp2"});

    // The holder exists, its analyser does not.
    CAudioProcessBase* holder = layerOf(processOf(p.main, "modSpectrumHolder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(liveChildren(holder), Names{});

    // Seven bands, all "Off": plain band filters.
    auto* bands = dynamic_cast<CAudioProcessStack*>(processOf(eq, "modFilter"));
    ASSERT_NE(bands, nullptr);
    ASSERT_EQ(bands->elements.count(), 1);
    EXPECT_EQ(bands->elements[0]->layers.count(), 7);
    EXPECT_EQ(switchChoice(layerOf(bands, 0)), "mod0");
}

TEST_F(ProductStructure, AntiDenormalStageLeavesWithItsEnable) {
    Product p;
    p.run(kQuiet);
    p.set("plugin.modMain.denorm-enable", {0.0});
    p.run(kQuiet);
    EXPECT_EQ(processOf(p.main, "modDenormMod"), nullptr);
    EXPECT_EQ(sources(p.main, "modUpsampler"), Names{"modMSEncoder"});
    p.set("plugin.modMain.denorm-enable", {1.0});
    p.run(kQuiet);
    EXPECT_NE(processOf(p.main, "modDenormMod"), nullptr);
    EXPECT_EQ(sources(p.main, "modUpsampler"), Names{"modDenormMod"});
}

TEST_F(ProductStructure, MinimumPhaseOversamplingDropsTheUniformerAndRunsHalfBandFilters) {
    Product p;
    p.run(kQuiet);
    auto* up = dynamic_cast<CModResampler*>(processOf(p.main, "modUpsampler"));
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->stageCount(), 2);  // 2x: interpolator and steep filter
    EXPECT_EQ(switchChoice(up->stages[1]->process), "mod2");

    p.set("plugin.modMain.lp-oversampling-enable", {0.0});
    p.run(kQuiet);
    EXPECT_EQ(processOf(p.main, "modLatencyUniformer"), nullptr);
    EXPECT_EQ(sources(p.main, "modOutRouter"), Names{"modMSDecoder"});
    EXPECT_EQ(switchChoice(up->stages[1]->process), "mod1");
    auto* down = dynamic_cast<CModResampler*>(processOf(p.main, "modDownsampler"));
    ASSERT_NE(down, nullptr);
    ASSERT_EQ(down->stageCount(), 2);
    EXPECT_EQ(switchChoice(down->stages[0]->process), "mod1");
}

TEST_F(ProductStructure, CompanderDisableWithinAToleranceOfOneRemovesBothStages) {
    for (double disable : {1.0, 0.95}) {
        Product p;
        p.run(kQuiet);
        // The gain-reduction display is open: its links still need the second stage.
        p.set("plugin.modMain.modCorvantis.modCompanderGR-enable", {1.0});
        p.set("plugin.modMain.modCorvantis.compander-params.disable", {disable});
        p.run(kQuiet);
        CAudioProcessBase* eq = corvantis(p);
        ASSERT_NE(eq, nullptr);
        EXPECT_EQ(liveChildren(eq), (Names{"modFilter", "modPostFilter", "modPreFilter", "modPreGain"})) << disable;
        EXPECT_EQ(sources(eq, "modPreGain"), Names{"*"}) << disable;
        EXPECT_EQ(sources(eq, nullptr), Names{"modPostFilter"}) << disable;
    }
    Product p;
    p.run(kQuiet);
    p.set("plugin.modMain.modCorvantis.compander-params.disable", {0.85});
    p.run(kQuiet);
    EXPECT_NE(processOf(corvantis(p), "modComp1"), nullptr);
    EXPECT_NE(processOf(corvantis(p), "modComp2"), nullptr);
}

TEST_F(ProductStructure, BandTypesChooseThePlainFilterOrTheTubeStage) {
    Product p;
    p.run(kQuiet);
    p.set("plugin.modMain.modCorvantis.eq-params.mode", {9.0, 2.0});
    p.run(kQuiet);
    auto* bands = processOf(corvantis(p), "modFilter");
    EXPECT_EQ(switchChoice(layerOf(bands, 0)), "mod0");
    CAudioProcessBase* tube = dynamic_cast<CModProcessSwitch*>(layerOf(bands, 1)) != nullptr
                                  ? static_cast<CModProcessSwitch*>(layerOf(bands, 1))->children[0]
                                  : nullptr;
    EXPECT_EQ(switchChoice(layerOf(bands, 1)), "mod1");
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(liveChildren(tube), (Names{"modFilter", "modGlowrine"}));
    EXPECT_EQ(sources(tube, "modGlowrine", 1), Names{"*"});
}

TEST_F(ProductStructure, LevelMetersExistWhileTheirDisplaysAreOpen) {
    // The input meter reads the signal entering the band chain (the upsampler's output, linked
    // through the node "modMainPre"), the output meter the signal after the output gain; each
    // exists only while its own display is open.
    const struct {
        const char* meter;
        const char* other;
        const char* source;
    } cases[] = {{"modMeterOut", "modMeterIn", "modOutGain"}, {"modMeterIn", "modMeterOut", "modUpsampler"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter);
        const std::string enable = std::string("plugin.modMain.") + c.meter + "-enable";
        Product p;
        p.run(kQuiet);
        EXPECT_EQ(processOf(p.main, c.meter), nullptr);
        p.set(enable, {1.0});
        p.run(kQuiet);
        EXPECT_NE(processOf(p.main, c.meter), nullptr);
        EXPECT_EQ(sources(p.main, c.meter), Names{c.source});
        EXPECT_EQ(processOf(p.main, c.other), nullptr);
        EXPECT_EQ(processOf(p.main, "modMeterIODiff"), nullptr);
        p.set(enable, {0.0});
        p.run(kQuiet);
        EXPECT_EQ(processOf(p.main, c.meter), nullptr);
    }
}

TEST_F(ProductStructure, GainReductionMeterAndAnalyserFollowTheirDisplays) {
    Product p;
    p.run(kQuiet);
    p.set("plugin.modMain.modCorvantis.modCompanderGR-enable", {1.0});
    p.set("plugin.modMain.modSpectrumHolder.modSpectrum-enable", {1.0});
    p.run(kQuiet);
    CAudioProcessBase* eq = corvantis(p);
    EXPECT_NE(processOf(eq, "modCompanderGR"), nullptr);
    EXPECT_EQ(sources(eq, "modCompanderGR"), Names{"modComp2"});
    EXPECT_EQ(sources(eq, "modCompanderGR", 1), Names{"*"});
    CAudioProcessBase* holder = layerOf(processOf(p.main, "modSpectrumHolder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(processOf(holder, "modSpectrum"), nullptr);
    // The spectrum's own disable keeps the analyser out while its display stays open.
    p.set("plugin.modMain.modCorvantis.spectrum-params.disable", {1.0});
    p.run(kQuiet);
    EXPECT_EQ(processOf(holder, "modSpectrum"), nullptr);
}

}  // namespace
}  // namespace productstructuretest
}  // namespace qel
