// Steady state of a running graph allocates nothing: every heap entry point is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "tests/Graph/GraphTestUtil.h"

namespace {
thread_local bool t_counting = false;
thread_local int64_t t_allocations = 0;
void count() {
    if (t_counting) ++t_allocations;
}
}  // namespace

extern "C" {
void* __real__ZN3qel10allocBlockEm(uint64_t len);
void* __real__ZN3qel12reallocBlockEPvm(void* block, uint64_t len);
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t size);
void* __real_realloc(void* p, size_t n);
void* __real_aligned_alloc(size_t alignment, size_t n);
int __real_posix_memalign(void** p, size_t alignment, size_t n);

void* __wrap__ZN3qel10allocBlockEm(uint64_t len) {
    count();
    return __real__ZN3qel10allocBlockEm(len);
}
void* __wrap__ZN3qel12reallocBlockEPvm(void* block, uint64_t len) {
    count();
    return __real__ZN3qel12reallocBlockEPvm(block, len);
}
void* __wrap_malloc(size_t n) {
    count();
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t size) {
    count();
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, size_t n) {
    count();
    return __real_realloc(p, n);
}
void* __wrap_aligned_alloc(size_t alignment, size_t n) {
    count();
    return __real_aligned_alloc(alignment, n);
}
int __wrap_posix_memalign(void** p, size_t alignment, size_t n) {
    count();
    return __real_posix_memalign(p, alignment, n);
}
}

void* operator new(size_t n) {
    count();
    if (void* p = __real_malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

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
