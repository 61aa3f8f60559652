// Steady state of a running graph allocates nothing: every heap entry point is counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModFilterFIR.h"
#include "Sources/Audio/Processes/CModFilterIIR.h"
#include "Sources/Audio/Processes/CModGlowrine.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "Sources/Audio/Processes/CModLatencyUniformer.h"
#include "tests/Graph/GraphTestUtil.h"
#include "tests/Support/AllocationCounter.h"

namespace qel {
namespace {

using namespace graphtest;

// Consumes its input without keeping anything.
class CDrain : public CAudioProcessBase {
public:
    void process() override {
        while (processAvailable()) {
            last = kernel->resolve(mainInput->channelChunks[0]->handle)[frames - 1];
            time += frames / sampleRate;
            if (advanceBlock()) return;
        }
    }
    double last = 0.0;
};

TEST(GraphAllocation, TwentyProcessGraphRunsAThousandBlocksWithoutAllocating) {
    Instance instance;
    paramtest::Root defRoot;
    auto* def = make<CAudioProcessDef>(defRoot.root, "c", {{"is-auto-links", "true"}}, nullptr,
                                       "audio:process-def");
    for (int32_t i = 0; i < 19; ++i) {
        const std::string name = numbered("g", i);
        auto* g = make<CTestGainDef>(def, name.c_str(), {{"bypass-state-id", "-1"}});
        make<CAudioParamAllocDef>(g, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        finish(g);
    }
    finish(def);
    CAudioProcessBase* c = nullptr;
    ASSERT_EQ(def->createProcessTree(c, CString("c"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
    auto* drain = makeProcess<CDrain>(instance, "drain");
    c->addOutputLink(drain, 0, 0);
    CProcessLink* in = feed(c, 0, 2);
    auto block = [&](double v) {
        for (int32_t k = 0; k < 2; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(instance.kernel->acquireBuffer(512 * 8, h));
            double* p = instance.kernel->resolve(h);
            for (int32_t i = 0; i < 512; ++i) p[i] = v;
            in->current->pushChunk(k, h, 512);
        }
        c->process();
        drain->process();
    };
    for (int32_t i = 0; i < 20; ++i) block(1.0);  // warm-up: graph built, pools grown
    ASSERT_EQ(static_cast<CAudioProcess*>(c)->runOrder.count(), 19);
    t_allocations = 0;
    t_counting = true;
    delete new CDrain;  // the counter sees an allocation
    t_counting = false;
    ASSERT_GE(t_allocations, 1);
    t_allocations = 0;
    t_counting = true;
    for (int32_t i = 0; i < 1000; ++i) block(0.5);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_DOUBLE_EQ(drain->last, 0.5);
    c->unlinkPorts();
    delete c;
    delete drain;
}

// Allocations of a module definition: each name remapped to the host parameter "host.<name>"
// with the given value.
void hostAllocs(Instance& instance, CObject* def, std::initializer_list<std::pair<const char*, double>> allocs) {
    int32_t index = 0;
    for (const auto& [name, value] : allocs) {
        const std::string idx = std::to_string(index++);
        make<CAudioParamAllocDef>(def, numbered("a", index).c_str(), {{"param-name", name}, {"index", idx.c_str()}});
        const std::string host = std::string("host.") + name;
        finish(make<CAudioParamRemapDef>(def, numbered("r", index).c_str(), {{"orig", name}, {"new", ("/" + host).c_str()}}));
        CAudioParam* p = instance.inst.collector->acquireParam(CString(host.c_str()));
        p->setDef(paramtest::numericInfo(host.c_str(), {{value}}), nullptr, paramtest::kImmediate);
    }
}

TEST(GraphAllocation, FilterSaturationAndLatencyChainRunsWithoutAllocating) {
    Instance instance;
    paramtest::Root defRoot;
    make<CAudioFilterRBJGen>(defRoot.root, "peak", {{"type", "6"}});
    make<CAudioFilterFIRLPGen>(defRoot.root, "firlp", {});
    auto* iirArray = make<CAudioFilterGenArray>(defRoot.root, "iirs", {});
    make<CAudioFilterGenArrayItem>(iirArray, "i0", {{"fltgen", "^^peak"}, {"index", "0"}});
    finish(iirArray);
    auto* firArray = make<CAudioFilterGenArray>(defRoot.root, "firs", {});
    make<CAudioFilterGenArrayItem>(firArray, "i0", {{"fltgen", "^^firlp"}, {"index", "0"}});
    finish(firArray);
    auto* def = make<CAudioProcessDef>(defRoot.root, "c", {{"is-auto-links", "true"}}, nullptr, "audio:process-def");
    auto* iir = make<CModFilterIIRDef>(def, "iir", {{"gen-array", "^^iirs"}, {"bypass-state-id", "-1"}});
    hostAllocs(instance, iir, {{"index", 0}, {"freq", 1000}, {"gain", 4}, {"bw", 1}});
    finish(iir);
    auto* glow = make<CModGlowrineDef>(def, "glow", {{"bypass-state-id", "-1"}});
    hostAllocs(instance, glow, {{"ratio-a", 0.95}, {"ratio-b", 0.9}, {"knee-a", 3.5}, {"knee-b", 4.8}, {"bias-I", -1.8},
                                {"bias-V", 0.5}, {"gain-I", 1}, {"gain-V", 0.15}, {"auto-gain-point", 1.009},
                                {"feed-freq", 50}, {"feed-freq-inv", 0}, {"type", 1}, {"makeup-gain", 1}});
    finish(glow);
    auto* fir = make<CModFilterFIRDef>(def, "fir", {{"gen-array", "^^firs"}, {"bypass-state-id", "-1"}});
    hostAllocs(instance, fir, {{"count", 1}, {"index", 0}, {"latency", 7}, {"fixsr", 1}, {"length", 0.0057}, {"freq", 10788}});
    finish(fir);
    auto* uni = make<CModLatencyUniformerDef>(def, "uni", {{"latencies", "44100=4000"}, {"bypass-state-id", "-1"}});
    finish(uni);
    make<CAudioProcessLinkDef>(def, "l0", {{"src", "*"}, {"dst", "glow/1"}});
    finish(def);
    CAudioProcessBase* c = nullptr;
    ASSERT_EQ(def->createProcessTree(c, CString("c"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
    auto* drain = makeProcess<CDrain>(instance, "drain");
    c->addOutputLink(drain, 0, 0);
    CProcessLink* in = feed(c, 0, 2);
    int64_t n = 0;
    auto block = [&]() {
        for (int32_t k = 0; k < 2; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(instance.kernel->acquireBuffer(512 * 8, h));
            double* p = instance.kernel->resolve(h);
            for (int32_t i = 0; i < 512; ++i) p[i] = 0.5 * std::sin(0.01 * static_cast<double>(n + i));
            in->current->pushChunk(k, h, 512);
        }
        n += 512;
        c->process();
        drain->process();
    };
    for (int32_t i = 0; i < 40; ++i) block();  // warm-up: graph built, pools grown
    const CPtrArrayOf<CAudioProcessBase>& order = static_cast<CAudioProcess*>(c)->runOrder;
    ASSERT_EQ(order.count(), 4);
    // Every module really works: a stage chain, a linked control, a convolver, a padding line.
    auto moduleOf = [&](int32_t i) { return static_cast<CAudioProcessTerminalBase*>(order[i])->slots[0]->current; };
    EXPECT_EQ(static_cast<CModFilterIIRModule*>(moduleOf(0))->stageCount(), 1);
    EXPECT_NE(static_cast<CModGlowrineModule*>(moduleOf(1))->port1, nullptr);
    EXPECT_NE(static_cast<CModFilterFIRModule*>(moduleOf(2))->holder, nullptr);
    EXPECT_EQ(static_cast<CModLatencyUniformerModule*>(moduleOf(3))->channels[0].latency, 4000);
    t_allocations = 0;
    t_counting = true;
    for (int32_t i = 0; i < 500; ++i) block();
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_NE(drain->last, 0.0);
    c->unlinkPorts();
    delete c;
    delete drain;
}

TEST(GraphAllocation, RateStepChainWithDelayLinesRunsWithoutAllocating) {
    // Decimator, interpolator, decimator, decimator: the input latency 5 and the last
    // decimator's 3 are odd, so two of them delay through their lines; odd blocks move phases.
    Instance instance;
    CAudioProcessBase* chain[4] = {makeProcess<CModDecimator>(instance, "d0"), makeProcess<CModInterpolator>(instance, "i1"),
                                   makeProcess<CModDecimator>(instance, "d2"), makeProcess<CModDecimator>(instance, "d3")};
    auto* drain = makeProcess<CDrain>(instance, "drain");
    for (int32_t i = 0; i < 4; ++i) {
        CError::destroy(chain[i]->init());
        chain[i]->addOutputLink(i < 3 ? chain[i + 1] : drain, 0, 0);
    }
    CProcessLink* in = chain[0]->addInputFeed(0, 0, 0.0);
    for (int32_t k = 0; k < 2; ++k) in->current->addChannel(k, 0, 5);
    auto block = [&](int32_t n, double v) {
        for (int32_t k = 0; k < 2; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(instance.kernel->acquireBuffer(512 * 8, h));
            double* p = instance.kernel->resolve(h);
            for (int32_t i = 0; i < n; ++i) p[i] = v;
            in->current->pushChunk(k, h, n);
        }
        for (CAudioProcessBase* p : chain) p->process();
        drain->process();
    };
    for (int32_t i = 0; i < 20; ++i) block(511 + (i & 1), 1.0);
    ASSERT_EQ(static_cast<CModDecimator*>(chain[0])->delayLines.count(), 2);
    ASSERT_EQ(static_cast<CModDecimator*>(chain[3])->delayLines.count(), 2);
    EXPECT_EQ(drain->inputLatency, 2);
    t_allocations = 0;
    t_counting = true;
    for (int32_t i = 0; i < 1000; ++i) block(511 + (i & 1), 0.5);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_DOUBLE_EQ(drain->last, 1.0);  // 0.5 doubled by the interpolator's even frames
    for (CAudioProcessBase* p : chain) p->unlinkPorts();
    for (CAudioProcessBase* p : chain) delete p;
    delete drain;
}

}  // namespace
}  // namespace qel
