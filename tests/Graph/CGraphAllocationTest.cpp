// Steady state of a running graph allocates nothing: every heap entry point is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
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

}  // namespace
}  // namespace qel
