// Stacked process: one chain per channel group, layer count from the stack parameter, changes at run time.
#include <gtest/gtest.h>

#include "Sources/Audio/Graph/CAudioProcessStack.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocessstacktest {
namespace {

using namespace graphtest;

// A stacked gain (x2 per layer) with the stack parameter "s.layers".
struct StackFixture : ::testing::Test {
    void build(double layers, std::vector<int32_t> groups, bool withParam = true, bool channelStack = false) {
        std::initializer_list<std::pair<const char*, const char*>> withStack = {
            {"is-stacked", "true"}, {"stack-param", "layers"}, {"is-channel-stack", channelStack ? "true" : "false"}};
        std::initializer_list<std::pair<const char*, const char*>> plain = {
            {"is-stacked", "true"}, {"is-channel-stack", channelStack ? "true" : "false"}};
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
    // Starts a new segment of the feed into port (port 0's feed is `in`) with the given keys, all
    // of group 0; the next round rebuilds the stack.
    void switchKeys(CProcessLink* feed, std::vector<int32_t> keys) {
        CLinkSegment* segment = feed->acquireSegment(44100.0);
        for (int32_t key : keys) segment->addChannel(key, 0, 0);
        (feed == in ? inKeys : sideKeys) = std::move(keys);
    }
    // One round with the keys of every feed set up by switchKeys (else 0 .. channels - 1 on
    // port 0).
    std::vector<double> runKeys() {
        for (int32_t key : inKeys) push(instance.kernel, in, key, 32, 1.0);
        for (int32_t key : sideKeys) push(instance.kernel, side, key, 32, 1.0);
        s->process();
        sink->process();
        std::vector<double> last;
        for (const auto& ch : sink->received) last.push_back(ch.empty() ? -1.0 : ch.back());
        return last;
    }
    // The processes of layer l of element 0, instance by instance.
    std::vector<CAudioProcessBase*> layerProcesses(int32_t l) {
        std::vector<CAudioProcessBase*> out;
        const CStackLayer* layer = stack()->elements[0]->layers[l];
        for (int32_t k = 0; k < layer->instances.count(); ++k) out.push_back(layer->instances[k]->process);
        return out;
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
    CProcessLink* side = nullptr;
    std::vector<int32_t> inKeys;
    std::vector<int32_t> sideKeys;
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

// Going from 5 to 3 layers keeps layers 0 to 2 (the same processes), unlinks layer 2 from the
// old layer 3 and makes layer 2 the stack's output; going back to 5 chains fresh layers 3 and 4
// behind layer 2.
TEST_F(StackFixture, ReducingFiveLayersToThreeCutsTheChainBehindLayerTwo) {
    build(5.0, {0});
    EXPECT_EQ(run(), (std::vector<double>{32.0}));
    std::vector<std::vector<CAudioProcessBase*>> before;
    for (int32_t l = 0; l < 5; ++l) before.push_back(layerProcesses(l));
    setLayers(3.0);
    EXPECT_EQ(run(), (std::vector<double>{8.0}));
    ASSERT_EQ(stack()->elements[0]->layers.count(), 3);
    for (int32_t l = 0; l < 3; ++l) EXPECT_EQ(layerProcesses(l), before[l]) << "layer " << l;
    CAudioProcessBase* layer2 = before[2][0];
    ASSERT_EQ(s->outputProviders.count(), 1);
    EXPECT_EQ(s->outputProviders[0], layer2);
    for (const COutputLink& link : layer2->outputLinks) EXPECT_EQ(link.consumer, sink);
    EXPECT_EQ(stack()->runList.count(), 3);

    setLayers(5.0);
    EXPECT_EQ(run(), (std::vector<double>{32.0}));
    ASSERT_EQ(stack()->elements[0]->layers.count(), 5);
    for (int32_t l = 0; l < 3; ++l) EXPECT_EQ(layerProcesses(l), before[l]) << "layer " << l;
    CAudioProcessBase* layer3 = layerProcesses(3)[0];
    CAudioProcessBase* layer4 = layerProcesses(4)[0];
    ASSERT_EQ(layer2->outputLinks.count(), 1);
    EXPECT_EQ(layer2->outputLinks[0].consumer, layer3);
    ASSERT_EQ(layer3->outputLinks.count(), 1);
    EXPECT_EQ(layer3->outputLinks[0].consumer, layer4);
    ASSERT_EQ(s->outputProviders.count(), 1);
    EXPECT_EQ(s->outputProviders[0], layer4);
    EXPECT_EQ(stack()->runList.count(), 5);
}

// With "is-channel-stack" every key of a group has its own instance in every layer, fed with
// that key alone; when a key leaves, its instances go in every layer and the next key's become
// instance 0.
TEST_F(StackFixture, ChannelStackGivesEachKeyItsOwnInstanceInEveryLayer) {
    build(2.0, {0, 0}, true, true);
    EXPECT_EQ(run(), (std::vector<double>{4.0, 4.0}));
    CStackElement* e = stack()->elements[0];
    ASSERT_EQ(e->instanceCount, 2);
    ASSERT_EQ(e->layers.count(), 2);
    for (int32_t l = 0; l < 2; ++l) ASSERT_EQ(e->layers[l]->instances.count(), 2);
    EXPECT_EQ(stack()->runList.count(), 4);
    const std::vector<CAudioProcessBase*> firstLayer = layerProcesses(0);
    const std::vector<CAudioProcessBase*> lastLayer = layerProcesses(1);
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(firstLayer[static_cast<size_t>(k)]->mainInputChannels(), 1) << k;
        EXPECT_EQ(firstLayer[static_cast<size_t>(k)]->mainInput->mixed[0].key, k);
        EXPECT_EQ(e->channelToInstance[k], k);
    }
    EXPECT_EQ(s->outputProviders.count(), 2);

    switchKeys(in, {1});
    runKeys();
    runKeys();
    EXPECT_EQ(sink->received[1].back(), 4.0);
    ASSERT_EQ(e->instanceCount, 1);
    EXPECT_EQ(e->channelToInstance[1], 0);
    EXPECT_EQ(e->instanceToChannel[0], 1);
    EXPECT_EQ(layerProcesses(0), (std::vector<CAudioProcessBase*>{firstLayer[1]}));
    EXPECT_EQ(layerProcesses(1), (std::vector<CAudioProcessBase*>{lastLayer[1]}));
    ASSERT_EQ(s->outputProviders.count(), 1);
    EXPECT_EQ(s->outputProviders[0], lastLayer[1]);
    EXPECT_EQ(stack()->runList.count(), 2);
}

// A key of the group on two input ports counts twice: its instance stays while either port
// carries it, and goes when it has left both.
TEST_F(StackFixture, KeyOnTwoPortsKeepsItsInstanceUntilItLeavesBoth) {
    build(1.0, {0, 0}, true, true);
    inKeys = {0, 1};
    side = s->addInputFeed(1, 0, 0.0);
    switchKeys(side, {0});
    runKeys();
    CStackElement* e = stack()->elements[0];
    ASSERT_EQ(e->items.count(), 2);
    EXPECT_EQ(e->useCounts[0], 2);
    EXPECT_EQ(e->total, 3);
    ASSERT_EQ(e->instanceCount, 2);
    CAudioProcessBase* keyZero = layerProcesses(0)[static_cast<size_t>(e->channelToInstance[0])];
    CAudioProcessBase* keyOne = layerProcesses(0)[static_cast<size_t>(e->channelToInstance[1])];
    EXPECT_NE(keyZero->findInputPort(1), nullptr);

    // Key 0 leaves port 0 but stays on port 1.
    switchKeys(in, {1});
    runKeys();
    runKeys();
    EXPECT_EQ(e->useCounts[0], 1);
    EXPECT_EQ(e->total, 2);
    ASSERT_EQ(e->instanceCount, 2);
    EXPECT_EQ(layerProcesses(0)[static_cast<size_t>(e->channelToInstance[0])], keyZero);

    // Now it leaves port 1 too (key 2 comes there instead): its instance goes.
    switchKeys(side, {2});
    runKeys();
    runKeys();
    EXPECT_EQ(e->useCounts[0], 0);
    ASSERT_EQ(e->instanceCount, 2);
    EXPECT_EQ(e->instanceToChannel[0], 1);
    EXPECT_EQ(e->instanceToChannel[1], 2);
    EXPECT_EQ(layerProcesses(0)[0], keyOne);
    EXPECT_EQ(stack()->runList.count(), 2);
}

}  // namespace
}  // namespace caudioprocessstacktest
}  // namespace qel
