// Stacked process: one chain per channel group, layer count from the stack parameter, changes at run time.
#include <gtest/gtest.h>

#include "Sources/Audio/Graph/CAudioProcessStack.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace {

using namespace graphtest;

// A stacked gain (x2 per layer) with the stack parameter "s.layers".
struct StackFixture : ::testing::Test {
    void build(double layers, std::vector<int32_t> groups, bool withParam = true) {
        std::initializer_list<std::pair<const char*, const char*>> withStack = {{"is-stacked", "true"},
                                                                                {"stack-param", "layers"}};
        std::initializer_list<std::pair<const char*, const char*>> plain = {{"is-stacked", "true"}};
        auto* def = make<CTestGainDef>(defRoot.root, "g", withParam ? withStack : plain);
        make<CAudioParamAllocDef>(def, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        finish(make<CAudioParamRemapDef>(def, "remap", {{"orig", "gain"}, {"new", "/host.gain"}}));
        finish(def);
        CAudioParam* gain = instance.inst.collector->acquireParam(CString("host.gain"));
        gain->setDef(paramtest::numericInfo("host.gain", {{2.0}}), nullptr, paramtest::kImmediate);
        layerParam = instance.inst.collector->acquireParam(CString("s.layers"));
        layerParam->setDef(paramtest::numericInfo("s.layers", {{layers}}), nullptr, paramtest::kImmediate);
        ASSERT_EQ(def->createProcessTree(s, CString("s"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        s->addOutputLink(sink, 0, 0);
        in = s->addInputFeed(0, 0, 0.0);
        channels = static_cast<int32_t>(groups.size());
        for (int32_t k = 0; k < channels; ++k) in->current->addChannel(k, groups[k], 0);
    }
    ~StackFixture() override {
        if (s != nullptr) s->unlinkPorts();
        delete s;
        delete sink;
    }
    std::vector<double> run() {
        for (int32_t k = 0; k < channels; ++k) push(instance.kernel, in, k, 32, 1.0);
        s->process();
        sink->process();
        std::vector<double> last;
        for (const auto& ch : sink->received) last.push_back(ch.empty() ? -1.0 : ch.back());
        return last;
    }
    void setLayers(double v) {
        paramtest::Change c(0, 0, {v});
        layerParam->setValues(c.of(layerParam), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(s->time);
    }
    CAudioProcessStack* stack() { return static_cast<CAudioProcessStack*>(s); }

    Instance instance;
    paramtest::Root defRoot;
    CAudioParam* layerParam = nullptr;
    CAudioProcessBase* s = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
    int32_t channels = 0;
};

TEST_F(StackFixture, LayerCountRoundsTheStackParameter) {
    build(2.5, {0});
    EXPECT_EQ(run(), (std::vector<double>{8.0}));
    ASSERT_EQ(stack()->elements.count(), 1);
    EXPECT_EQ(stack()->elements[0]->layers.count(), 3);
    EXPECT_EQ(stack()->runList.count(), 3);
}

TEST_F(StackFixture, ZeroLayersRunNothingAndTheStackPassesItsInputThrough) {
    build(0.4, {0});
    EXPECT_EQ(run(), (std::vector<double>{1.0}));
    EXPECT_EQ(stack()->elements[0]->layers.count(), 0);
    EXPECT_EQ(stack()->runList.count(), 0);
    EXPECT_EQ(stack()->handOver.count(), 0);
}

TEST_F(StackFixture, WithoutStackParameterEachGroupGetsOneLayer) {
    build(5.0, {0, 1}, false);
    EXPECT_EQ(run(), (std::vector<double>{2.0, 2.0}));
    ASSERT_EQ(stack()->elements.count(), 2);
    EXPECT_EQ(stack()->elements[1]->group, 1);
    EXPECT_EQ(stack()->groupMap[1], 1);
}

TEST_F(StackFixture, LayersFollowTheParameterAtRunTime) {
    build(5.0, {0});
    EXPECT_EQ(run(), (std::vector<double>{32.0}));
    setLayers(3.0);
    EXPECT_EQ(run(), (std::vector<double>{8.0}));
    EXPECT_EQ(stack()->elements[0]->layers.count(), 3);
    setLayers(5.0);
    EXPECT_EQ(run(), (std::vector<double>{32.0}));
    setLayers(1.0);
    EXPECT_EQ(run(), (std::vector<double>{2.0}));
}

}  // namespace
}  // namespace qel
