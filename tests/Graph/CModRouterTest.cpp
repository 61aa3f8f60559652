// Router and process switch: routes from parameters, averaging, groups; alternatives from "process-list".
#include <gtest/gtest.h>

#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Processes/CModProcessSwitch.h"
#include "Sources/Audio/Processes/CModRouter.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace {

using namespace graphtest;

// A host parameter "host.<name>" with one group of values.
CAudioParam* hostParam(Instance& instance, const char* name, std::vector<double> values) {
    const std::string full = std::string("host.") + name;
    CAudioParam* p = instance.inst.collector->acquireParam(CString(full.c_str()));
    p->setDef(paramtest::numericInfo(full.c_str(), {values}), nullptr, paramtest::kImmediate);
    return p;
}

// An allocation of slot `index` named `name`, remapped to "/host.<target>".
void remappedSlot(CObject* def, int32_t index, const char* name, const char* target) {
    const std::string idx = std::to_string(index);
    const std::string alloc = std::string("alloc") + idx;
    const std::string remap = std::string("remap") + idx;
    const std::string to = std::string("/host.") + target;
    make<CAudioParamAllocDef>(def, alloc.c_str(), {{"param-name", name}, {"index", idx.c_str()}});
    finish(make<CAudioParamRemapDef>(def, remap.c_str(), {{"orig", name}, {"new", to.c_str()}}));
}

struct RouterFixture : ::testing::Test {
    void build(bool isOutput, std::vector<double> routing, std::vector<double> grouping, int32_t channels,
               std::vector<double> values) {
        hostParam(instance, "routing", routing);
        hostParam(instance, "grouping", grouping);
        auto* def = make<CModRouterDef>(defRoot.root, "r", {{"is-output", isOutput ? "true" : "false"}});
        remappedSlot(def, 0, "routing", "routing");
        remappedSlot(def, 1, "grouping", "grouping");
        finish(def);
        ASSERT_EQ(def->createProcessTree(r, CString("r"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        r->addOutputLink(sink, 0, 0);
        CProcessLink* in = feed(r, 0, channels);
        for (int32_t k = 0; k < channels; ++k) push(instance.kernel, in, k, 32, values[k]);
        r->process();
        sink->process();
    }
    ~RouterFixture() override {
        if (r != nullptr) r->unlinkPorts();
        delete r;
        delete sink;
    }
    Instance instance;
    paramtest::Root defRoot;
    CAudioProcessBase* r = nullptr;
    CSink* sink = nullptr;
};

TEST_F(RouterFixture, DefaultsRouteTheFirstTwoInputsIntoGroupZero) {
    build(false, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}, 4, {1, 2, 3, 4});
    ASSERT_EQ(r->outputChannelCount, 2);
    EXPECT_EQ(r->outputChannels[0].key, 0);
    EXPECT_EQ(r->outputChannels[1].group, 0);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 1.0);
    EXPECT_DOUBLE_EQ(sink->received[1][0], 2.0);
}

TEST_F(RouterFixture, BothInputsToOneChannelAverage) {
    build(false, {1, 1}, {0, 0}, 2, {0.25, 0.75});
    ASSERT_EQ(r->outputChannelCount, 1);
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 0.5);
}

TEST_F(RouterFixture, FiveInputsAverageAndRoundingDecidesRoutes) {
    build(false, {1, 1, 1, 1, 1, 2.5, -0.5}, {0, 0, 4}, 7, {1, 2, 3, 4, 5, 7, 9});
    ASSERT_EQ(r->outputChannelCount, 2);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 3.0);
    EXPECT_EQ(r->outputChannels[1].key, 2);   // 2.5 rounds to 3
    EXPECT_EQ(r->outputChannels[1].group, 4);
    EXPECT_DOUBLE_EQ(sink->received[2][0], 7.0);
    EXPECT_EQ(slotsInUse(instance.kernel), 0);
}

TEST_F(RouterFixture, OutputRouterPicksChannelsAndSilenceWithoutRoutes) {
    build(true, {2, 2, 5}, {0}, 2, {1, 2});
    ASSERT_EQ(r->outputChannelCount, 2);  // internal channel 4 does not reach it
    EXPECT_DOUBLE_EQ(sink->received[0][0], 2.0);
    EXPECT_DOUBLE_EQ(sink->received[1][0], 2.0);
}

TEST_F(RouterFixture, NoRouteGivesSilenceOnKeyZero) {
    build(false, {0, 0}, {0}, 2, {1, 2});
    ASSERT_EQ(r->outputChannelCount, 1);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 0.0);
}

struct SwitchFixture : ::testing::Test {
    CModProcessSwitchDef* def(const char* list, std::string* message = nullptr, const char* defIndex = "1") {
        auto* d = make<CModProcessSwitchDef>(defRoot.root, numbered("sw", n++).c_str(),
                                             {{"process-list", list}, {"def-index", defIndex}});
        auto* a = make<CTestGainDef>(d, "mod0", {{"is-prototype", "true"}});
        remappedSlot(a, 0, "gain", "g0");
        finish(a);
        auto* b = make<CTestGainDef>(d, "mod1", {{"is-prototype", "true"}});
        remappedSlot(b, 0, "gain", "g1");
        finish(b);
        remappedSlot(d, 0, "index", "index");
        const std::string m = objtest::takeMessage(d->initChilds());
        if (message != nullptr) *message = m;
        return d;
    }
    int32_t n = 0;
    paramtest::Root defRoot;
};

TEST_F(SwitchFixture, ProcessListSyntax) {
    std::string message;
    CModProcessSwitchDef* d = def("0:.mod0;;1:.mod1;0x10:.mod0=alt;#1F:.mod1", &message);
    EXPECT_EQ(message, "<no error>");
    EXPECT_EQ(d->find(16)->definition, d->find(0)->definition);
    EXPECT_EQ(objtest::str(d->find(16)->childName), "alt");
    EXPECT_NE(d->find(31), nullptr);
    def("0:.mod0;x:.mod1", &message);
    EXPECT_EQ(message, "Invalid index value 'x' in item #1.");
    def("-1:.mod0", &message);
    EXPECT_EQ(message, "Invalid index value '-1' in item #0.");
    def("1:.mod0;1:.mod1", &message);
    EXPECT_EQ(message, "Duplicate index value '1' used in item #1.");
    def("0:.mod0;.mod1", &message);
    EXPECT_EQ(message, "No index delimiter ':' found in item #1.");
    def("0:.nothing", &message);
    EXPECT_EQ(message.rfind("Unable to find object '.nothing'", 0), 0u) << message;
}

TEST_F(SwitchFixture, IndexSelectsTheAlternativeWithTheDefaultAsFallback) {
    CModProcessSwitchDef* d = def("0:.mod0;1:.mod1;9:.mod0");
    struct Case {
        double index;
        double expected;  // mod0 multiplies by 2, mod1 by 3
    };
    for (const Case& c : {Case{0, 2.0}, Case{1, 3.0}, Case{9, 2.0}, Case{5, 3.0}, Case{0.4, 2.0}}) {
        Instance instance;
        hostParam(instance, "g0", {2.0});
        hostParam(instance, "g1", {3.0});
        hostParam(instance, "index", {c.index});
        CAudioProcessBase* sw = nullptr;
        ASSERT_EQ(d->createProcessTree(sw, CString("sw"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        CSink* sink = makeSink(instance);
        sw->addOutputLink(sink, 0, 0);
        push(instance.kernel, feed(sw, 0, 1), 0, 32, 1.0);
        sw->process();
        sink->process();
        ASSERT_FALSE(sink->received.empty()) << c.index;
        EXPECT_DOUBLE_EQ(sink->received[0][0], c.expected) << c.index;
        sw->unlinkPorts();
        delete sw;
        delete sink;
    }
}

// An index that selects the alternative already running keeps its process (the children take
// the new values through their own parameters); another alternative replaces it.
TEST_F(SwitchFixture, IndexOfTheRunningAlternativeKeepsItsProcess) {
    CModProcessSwitchDef* d = def("0:.mod0;1:.mod1;9:.mod0");
    Instance instance;
    hostParam(instance, "g0", {2.0});
    hostParam(instance, "g1", {3.0});
    CAudioParam* index = hostParam(instance, "index", {1.0});
    CAudioProcessBase* p = nullptr;
    ASSERT_EQ(d->createProcessTree(p, CString("sw"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
    auto* sw = static_cast<CModProcessSwitch*>(p);
    CSink* sink = makeSink(instance);
    sw->addOutputLink(sink, 0, 0);
    CProcessLink* in = feed(sw, 0, 1);
    struct Step {
        double index;
        bool kept;
        double expected;
    };
    // 1 -> 5 (mod1 through the default) -> 9 (mod0) -> 0 (mod0) -> 1 (mod1).
    const Step steps[] = {{5, true, 3.0}, {9, false, 2.0}, {0, true, 2.0}, {1, false, 3.0}};
    push(instance.kernel, in, 0, 32, 1.0);
    sw->process();
    sink->process();
    ASSERT_EQ(sw->children.count(), 1);
    for (const Step& step : steps) {
        // A mark the switch never sets (a freed child's address may come back for its successor).
        sw->children[0]->timeMismatchCount = -1;
        paramtest::Change c(0, 0, {step.index});
        index->setValues(c.of(index), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(sw->time);
        push(instance.kernel, in, 0, 32, 1.0);
        sw->process();
        sink->process();
        ASSERT_EQ(sw->children.count(), 1) << step.index;
        EXPECT_EQ(sw->children[0]->timeMismatchCount == -1, step.kept) << step.index;
        EXPECT_DOUBLE_EQ(sink->received[0].back(), step.expected) << step.index;
    }
    sw->unlinkPorts();
    delete sw;
    delete sink;
}

TEST_F(SwitchFixture, AllPassBankChainsCopiesForTheElementsAbove) {
    auto* d = make<CModProcessSwitchDef>(defRoot.root, "bank",
                                         {{"process-list", "0:.mod0"}, {"is-allpass-bank", "true"}});
    auto* a = make<CTestGainDef>(d, "mod0", {{"is-prototype", "true"}});
    remappedSlot(a, 0, "gain", "g0");
    finish(a);
    remappedSlot(d, 1, "count", "count");
    finish(d);
    Instance instance;
    hostParam(instance, "g0", {2.0});
    hostParam(instance, "count", {8.0});
    CAudioProcessBase* sw = nullptr;
    ASSERT_EQ(d->createProcessTree(sw, CString("sw"), &instance.context, 0.0, 0, 2, false, false, false), nullptr);
    CSink* sink = makeSink(instance);
    sw->addOutputLink(sink, 0, 0);
    push(instance.kernel, feed(sw, 0, 1), 0, 16, 1.0);
    sw->process();
    sink->process();
    auto* bank = static_cast<CModProcessSwitch*>(sw);
    ASSERT_EQ(bank->children.count(), 5);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(bank->children[k]->elementIndex, 3 + k);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 32.0);  // five copies of x2 in series
    sw->unlinkPorts();
    delete sw;
    delete sink;
}

}  // namespace
}  // namespace qel
