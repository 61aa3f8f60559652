// The product's graph from the shared tree: the main process's children, links, bypass states,
// remaps and defaults as the tree holds them, and which processes exist and how they are linked,
// by default and when the switching parameters change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Params/CParamRemapPair.h"
#include "Sources/Audio/Processes/CModProcessSwitch.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "tests/Product/ProductGraphUtil.h"

namespace qel {
namespace productstructuretest {
namespace {

using namespace producttest;
using Names = std::vector<std::string>;

// Checks the product graph in two ways: as a running instance builds it, and as the definitions in
// the shared tree describe it. The live tests build a Product, run quiet audio, change parameters
// and run again, then read process names and link sources. The second run matters, because a set
// value only takes effect when the next host slice applies the collector's pending changes. The
// definition tests need no Product and read the tree that the suite starts once for all its tests.
class ProductStructure : public ProductSuite {};

// Longer than one default host block: run splits the 1024 frames into two slices of 512, so a
// change applied at the start of the first slice is followed by a whole further slice on the new
// graph. The level is -60 dB.
const Samples kQuiet(1024, 0.001);

// The definition name of the process a switch runs (of its first chain member).
std::string switchChoice(CAudioProcessBase* p) {
    auto* sw = dynamic_cast<CModProcessSwitch*>(p);
    if (sw == nullptr || sw->children.count() == 0 || sw->children[0]->definition == nullptr) return "<none>";
    return objtest::str(sw->children[0]->definition->getAttrString("name"));
}

TEST_F(ProductStructure, DefaultsRunTheWholeChainWithoutDisplays) {
    Product p;
    // Product's constructor returns early with main still null when the tree lacks either
    // definition, and run would then dereference it.
    ASSERT_NE(p.main, nullptr);
    p.run(kQuiet);
    // The list is sorted by name, not in signal order. Of the sixteen child definitions twelve
    // have a process here: the two meters wait for their displays, and the nodes modMainPre and
    // modSpecIn never appear because links pass straight through them.
    EXPECT_EQ(liveChildren(p.main),
              (Names{"modBypass", "modCorvantis", "modDenormMod", "modDownsampler", "modInRouter",
                     "modLatencyUniformer", "modMSDecoder", "modMSEncoder", "modOutGain", "modOutRouter",
                     "modSpectrumHolder", "modUpsampler"}));
    // Junctions resolve into direct links; the explicit links add the dry input of the bypass
    // and the spectrum holder's feed.
    EXPECT_EQ(sources(p.main, "modCorvantis"), Names{"modUpsampler"});
    // Port 1 is linked from modMainPre in the tree. That node has no process, so the link resolves
    // to the process ahead of it in the chain, the upsampler.
    EXPECT_EQ(sources(p.main, "modBypass", 1), Names{"modUpsampler"});
    EXPECT_EQ(sources(p.main, "modMSDecoder"), Names{"modDownsampler"});
    EXPECT_EQ(sources(p.main, "modSpectrumHolder"), Names{"modDownsampler"});
    // A null name reads the container's own output list instead of a child's links.
    EXPECT_EQ(sources(p.main, nullptr), Names{"modOutRouter"});

    CAudioProcessBase* eq = corvantis(p);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(liveChildren(eq),
              (Names{"modComp1", "modComp2", "modFilter", "modPostFilter", "modPreFilter", "modPreGain"}));
    // "*" stands for the container's input, so the first compander stage comes ahead of the
    // filters, and the second stage feeds the output.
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
    // One stack element for the two host channels: both share a channel group, and the bands are
    // the layers within it.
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
    // With the stage gone the chain closes over the gap: the upsampler reads the encoder directly
    // and is not left without a source.
    EXPECT_EQ(sources(p.main, "modUpsampler"), Names{"modMSEncoder"});
    // Enabling it again on the same instance shows that the removal can be undone while running,
    // links included.
    p.set("plugin.modMain.denorm-enable", {1.0});
    p.run(kQuiet);
    EXPECT_NE(processOf(p.main, "modDenormMod"), nullptr);
    EXPECT_EQ(sources(p.main, "modUpsampler"), Names{"modDenormMod"});
}

TEST_F(ProductStructure, MinimumPhaseOversamplingDropsTheUniformerAndRunsHalfBandFilters) {
    Product p;
    p.run(kQuiet);
    // This pointer is read again after the parameter change, so the test also relies on the
    // resampler and its stages staying alive while only the switch inside the filter stage changes
    // its child.
    auto* up = dynamic_cast<CModResampler*>(processOf(p.main, "modUpsampler"));
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->stageCount(), 2);  // 2x: interpolator and steep filter
    EXPECT_EQ(switchChoice(up->stages[1]->process), "mod2");

    p.set("plugin.modMain.lp-oversampling-enable", {0.0});
    p.run(kQuiet);
    // Bypass state 12 of the main process watches this parameter; the output router then takes the
    // decoder's signal directly.
    EXPECT_EQ(processOf(p.main, "modLatencyUniformer"), nullptr);
    EXPECT_EQ(sources(p.main, "modOutRouter"), Names{"modMSDecoder"});
    EXPECT_EQ(switchChoice(up->stages[1]->process), "mod1");
    auto* down = dynamic_cast<CModResampler*>(processOf(p.main, "modDownsampler"));
    ASSERT_NE(down, nullptr);
    ASSERT_EQ(down->stageCount(), 2);
    // The downsampler filters before it decimates, so its filter is stage 0, where the upsampler's
    // is stage 1 behind the interpolator.
    EXPECT_EQ(switchChoice(down->stages[0]->process), "mod1");
}

TEST_F(ProductStructure, CompanderDisableWithinAToleranceOfOneRemovesBothStages) {
    // 0.95 lies 0.05 from one and still disables, while 0.85 below lies 0.15 away and does not, so
    // the limit is somewhere between the two. Each value gets a fresh Product and starts from the
    // defaults.
    for (double disable : {1.0, 0.95}) {
        Product p;
        p.run(kQuiet);
        // The gain-reduction display is open: its links still need the second stage.
        p.set("plugin.modMain.modCorvantis.modCompanderGR-enable", {1.0});
        p.set("plugin.modMain.modCorvantis.compander-params.disable", {disable});
        p.run(kQuiet);
        CAudioProcessBase* eq = corvantis(p);
        ASSERT_NE(eq, nullptr);
        // modCompanderGR is missing as well, although its display was enabled in the same slice:
        // disabling the compander also keeps its meter out.
        EXPECT_EQ(liveChildren(eq), (Names{"modFilter", "modPostFilter", "modPreFilter", "modPreGain"})) << disable;
        EXPECT_EQ(sources(eq, "modPreGain"), Names{"*"}) << disable;
        // With both stages gone, the pre-gain reads the container's input and the post filter
        // becomes its output.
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
    // The values fill elements 0 and 1 of group 0, one element per band: the first band gets 9 and
    // the second 2. Only the second switches to the tube stage.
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
    // The second port takes the tube container's own input, not the output of modFilter.
    EXPECT_EQ(sources(tube, "modGlowrine", 1), Names{"*"});
}

TEST_F(ProductStructure, LevelMetersExistWhileTheirDisplaysAreOpen) {
    // The output meter reads the signal after the output gain; the difference meter that signal
    // over the one entering the band chain (the upsampler's output, linked through the node
    // "modMainPre"); each exists only while its own display is open.
    const struct {
        const char* meter;
        const char* other;
        Names port1;
    } cases[] = {{"modMeterOut", "modMeterIODiff", Names{}}, {"modMeterIODiff", "modMeterOut", Names{"modUpsampler"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter);
        const std::string enable = std::string("plugin.modMain.") + c.meter + "-enable";
        Product p;
        p.run(kQuiet);
        EXPECT_EQ(processOf(p.main, c.meter), nullptr);
        p.set(enable, {1.0});
        p.run(kQuiet);
        EXPECT_NE(processOf(p.main, c.meter), nullptr);
        EXPECT_EQ(sources(p.main, c.meter), Names{"modOutGain"});
        EXPECT_EQ(sources(p.main, c.meter, 1), c.port1);
        // The other meter must stay absent, which shows that the two enables act independently.
        EXPECT_EQ(processOf(p.main, c.other), nullptr);
        p.set(enable, {0.0});
        p.run(kQuiet);
        EXPECT_EQ(processOf(p.main, c.meter), nullptr);
    }
}

// The main process of the shared tree as its tables give it: the child definitions in order
// (which make the automatic chain), the links, the bypass states and the remaps, each in tree
// order; the tree holds three meters in all.
TEST_F(ProductStructure, TheMainProcessHoldsItsChildrenLinksBypassStatesAndRemaps) {
    auto* main = test::SharedTreeStartup::find<CAudioProcessDef>("shared::audio.modMain");
    ASSERT_NE(main, nullptr);
    Names children, links, states, remaps;
    for (int32_t i = 0; i < main->childDefs.count(); ++i) {
        CAudioProcessDefBase* d = main->childDefs[i];
        children.push_back(objtest::str(d->getAttrString("name")) + " " + objtest::str(d->tag));
    }
    for (int32_t i = 0; i < main->children.count(); ++i) {
        // The children list holds nodes of several kinds, so links are picked out by type. Each is
        // written as source, destination with an optional port after a slash, and bypass state id
        // in brackets; "[]" means the link names no state.
        CObject* node = main->children[i];
        if (dynamic_cast<CAudioProcessLinkDef*>(node) != nullptr) {
            links.push_back(objtest::str(node->getAttrString("src")) + " > " + objtest::str(node->getAttrString("dst")) + " [" +
                            objtest::str(node->getAttrString("bypass-state-id")) + "]");
        }
    }
    for (int32_t i = 0; i < main->bypassStates.count(); ++i) {
        CAudioProcessBypassStateDef* b = main->bypassStates[i];
        // The node's name, without the number that tells nodes of one name apart.
        const std::string name = objtest::str(b->getAttrString("name"));
        // When the name holds no '#', find returns npos and substr keeps the whole name.
        states.push_back(std::to_string(b->id) + " " + name.substr(0, name.find('#')) + " " + objtest::str(b->param));
        EXPECT_TRUE(b->isInverted && b->isGroup0 && b->isAndGroup0) << states.back();
        EXPECT_DOUBLE_EQ(b->value, 1.0) << states.back();
    }
    for (int32_t i = 0; i < main->allocTable.remapDefs.count(); ++i) {
        const CAudioParamRemapDef* r = main->allocTable.remapDefs[i];
        for (int32_t k = 0; k < r->remaps.count(); ++k)
            remaps.push_back(objtest::str(r->remaps[k]->from) + "=" + objtest::str(r->remaps[k]->to));
    }
    EXPECT_EQ(children, (Names{"modInRouter audio:modRouter", "modMSEncoder audio:modMSCoder", "modDenormMod audio:modDenorm",
                               "modUpsampler audio:modResampler", "modMainPre audio:modNode", "modCorvantis audio:process-def",
                               "modOutGain audio:modGain", "modMeterOut audio:modMeter", "modMeterIODiff audio:modMeter",
                               "modBypass audio:modBypass", "modDownsampler audio:modResampler", "modSpecIn audio:modNode",
                               "modSpectrumHolder audio:process-def", "modMSDecoder audio:modMSCoder",
                               "modLatencyUniformer audio:modLatencyUniformer", "modOutRouter audio:modRouter"}));
    // The ids in brackets match the states below: link [0] follows modMeterOut-enable, while both
    // [1] links follow modMeterIODiff-enable.
    EXPECT_EQ(links, (Names{"modOutGain > modMeterOut [0]", "modOutGain > modMeterIODiff [1]", "modMainPre > modMeterIODiff/1 [1]",
                            "modMainPre > modBypass/1 []", "modSpecIn > modSpectrumHolder []"}));
    EXPECT_EQ(states, (Names{"0 process-bypass-state-viz modMeterOut-enable", "1 process-bypass-state-viz modMeterIODiff-enable",
                             "11 process-bypass-state denorm-enable", "12 process-bypass-state lp-oversampling-enable"}));
    // Left is the child's parameter, right the one it is mapped to. Only modMeterOut has its times
    // remapped here; modMeterIODiff has no entry.
    EXPECT_EQ(remaps, (Names{"modMeterOut.rms-time=/plugin.modMain.meter-rmstime",
                             "modMeterOut.release=/plugin.modMain.meter-releasetime",
                             "modMeterOut.peak-time=/plugin.modMain.meter-peaktime",
                             "modSpectrumHolder.modSpectrum.block-size=modCorvantis.spectrum-params.block-size",
                             "modSpectrumHolder.modSpectrum.overlap=modCorvantis.spectrum-params.overlap",
                             "modSpectrumHolder.modSpectrum.avgtime=modCorvantis.spectrum-params.avgtime",
                             "modSpectrumHolder.modSpectrum.type=modCorvantis.spectrum-params.type",
                             "modSpectrumHolder.modSpectrum.reset=modCorvantis.spectrum-params.reset",
                             "modSpectrumHolder.modSpectrum.disable=modCorvantis.spectrum-params.disable",
                             "modSpectrumHolder.modSpectrum.sectype=modCorvantis.spectrum-params.sectype",
                             "modSpectrumHolder.modSpectrum.secenable=modCorvantis.spectrum-params.secenable"}));

    Names meters;
    // Walks the whole audio subtree with an explicit stack, which also reaches the meter nested in
    // the equaliser. The visiting order is not tree order, hence the sort before comparing.
    std::vector<CObject*> pending{test::SharedTreeStartup::find<CObject>("shared::audio")};
    while (!pending.empty()) {
        CObject* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        if (node->tag == CString("audio:modMeter")) meters.push_back(objtest::str(node->getAttrString("name")));
        for (int32_t i = 0; i < node->children.count(); ++i) pending.push_back(node->children[i]);
    }
    std::sort(meters.begin(), meters.end());
    EXPECT_EQ(meters, (Names{"modCompanderGR", "modMeterIODiff", "modMeterOut"}));
}

// Default values as the tables give them, list by list: groups ";", elements ",". The spectrum
// colours are one list that every channel group reads, the modes one list per group.
TEST_F(ProductStructure, DefaultsKeepTheGroupsOfTheirTables) {
    using Groups = std::vector<std::vector<double>>;
    // The shape counts as much as the values: Groups(8, {2}) is eight groups of one element,
    // whereas the grouping entry is one group of eight.
    const struct {
        const char* path;
        Groups groups;
    } cases[] = {{"shared::audio.modMain.modCorvantis.spec-import-color", {{0, 1, 2, 3, 4}}},
                 {"shared::audio.modMain.modCorvantis.compander", Groups(8, {2})},
                 {"shared::audio.modMain.io-params.grouping", {{0, 0, 1, 1, 2, 2, 3, 3}}},
                 // The three meters' integration times (in seconds; the tree gives milliseconds)
                 // and bias.
                 {"shared::audio.modMain.modMeterOut.rms-time", {{0.1}}},
                 {"shared::audio.modMain.modMeterIODiff.rms-time", {{3.0}}},
                 {"shared::audio.modMain.modCorvantis.modCompanderGR.rms-time", {{0.01}}},
                 {"shared::audio.modMain.modMeterOut.use-bias", {{1}}},
                 {"shared::audio.modMain.modMeterIODiff.use-bias", {{0}}},
                 {"shared::audio.modMain.modCorvantis.modCompanderGR.use-bias", {{0}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto* def = test::SharedTreeStartup::find<CAudioParamDef>(c.path);
        ASSERT_NE(def, nullptr);
        Groups groups;
        for (int32_t g = 0; g < def->info.defGroupCount(); ++g) {
            const CAudioParamValueList& list = def->info.defGroup(g);
            // The group is added before its elements are read, so an empty group would still show
            // up in the comparison.
            groups.emplace_back();
            for (int32_t i = 0; i < list.count(); ++i) groups.back().push_back(list[i]);
        }
        EXPECT_EQ(groups, c.groups);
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
    // The meter gets the signal on both sides of the compander chain: the second stage's output on
    // port 0 and the container's input on port 1.
    EXPECT_EQ(sources(eq, "modCompanderGR", 1), Names{"*"});
    CAudioProcessBase* holder = layerOf(processOf(p.main, "modSpectrumHolder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(processOf(holder, "modSpectrum"), nullptr);
    // The spectrum's own disable keeps the analyser out while its display stays open.
    p.set("plugin.modMain.modCorvantis.spectrum-params.disable", {1.0});
    // The parameter belongs to modCorvantis and reaches the analyser through the main process's
    // remaps. The holder found earlier is read again, so it has to outlive its analyser.
    p.run(kQuiet);
    EXPECT_EQ(processOf(holder, "modSpectrum"), nullptr);
}

}  // namespace
}  // namespace productstructuretest
}  // namespace qel
