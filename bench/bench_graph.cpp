// The process graph's own overhead: a chain of 50 node processes (no DSP) per 512-frame block, with and without round splitting.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Sources/Audio/Graph/CAudioProcessContext.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Processes/CModNode.h"
#include "Sources/Core/CClassTable.h"
#include "Zefta/CZEFTAContext.h"

namespace {

using namespace qel;

// These two sizes fix the work per iteration: one block of 512 doubles, which is 4096 bytes,
// passed along 50 nodes. The counters below divide by kProcesses, so their unit stays per node if
// the chain length changes.
constexpr int32_t kProcesses = 50;
constexpr int32_t kFrames = 512;

CClassTable* classTable() {
    // The function-local static is built on the first call and then shared by every Graph, so the
    // table's construction is paid once and not per benchmark run.
    static CClassTable* table = [] {
        auto* made = new CClassTable;
        CObject::buildClassTable(made);
        return made;
    }();
    return table;
}

// A node bound to parameter slot 0, so that parameter changes split its rounds.
class CBoundNode : public CModNode {
public:
    // Slot 0 here has to match the key 0 that Graph enters in allocsBySlot; that pairing connects
    // the node to the parameter named "p".
    void bindPorts() override { bindParam(0, &storage, &changed); }
    CProcessParamStorage* storage = nullptr;
    int32_t changed = 0;
};

// Consumes the chain's output.
class CDrain : public CAudioProcessBase {
public:
    void process() override {
        // One call drains every round that is ready. The time is added before advanceBlock, while
        // frames still describes the round being consumed.
        while (processAvailable()) {
            time += frames / sampleRate;
            if (advanceBlock()) return;
        }
    }
};

// feed -> node 0 -> ... -> node 49 -> drain, nodes bound to "host.p" through remaps.
struct Graph {
    Graph() {
        env = static_cast<CAudioEnv*>(CAudioEnv::create(classTable()));
        env->isActive = true;
        collector = static_cast<CAudioParamCollector*>(CAudioParamCollector::create(classTable()));
        collector->env = env;
        context.env = env;
        context.kernel = &kernel;
        context.collector = collector;
        // The one-value range of plus or minus 1e9 leaves room for a value that grows by 1 per
        // iteration.
        CAudioParamInfo info;
        info.name = CString("host.p");
        info.minValues.add(-1e9);
        info.maxValues.add(1e9);
        info.setDefGroupCount(1);
        const double zero = 0.0;
        info.defValues[0]->assign(&zero, 1);
        param = collector->acquireParam(info.name);
        param->setDef(info, nullptr, CAudioParamApplyContext{nullptr, nullptr, true, -1.0});
        alloc = static_cast<CAudioParamAllocDef*>(CAudioParamAllocDef::create(classTable()));
        alloc->paramName = CString("p");
        def = new CAudioModuleDef<CBoundNode>;
        def->allocTable.allocsBySlot.findOrInsert(0)->value = alloc;
        for (int32_t i = 0; i < kProcesses; ++i) {
            std::string name("n");
            name += std::to_string(i);
            // The remap is in place before the process of that name is created: for i = 3, "n3.p"
            // leads to "host.p". All 50 nodes therefore follow one parameter, and a single change
            // reaches each of them.
            collector->setRemap(CString((name + ".p").c_str()), info.name);
            CAudioProcessBase* p = nullptr;
            CError::destroy(def->createProcessTree(p, CString(name.c_str()), &context, 0.0, 0, 0, false, false,
                                                   false));
            nodes.push_back(p);
            // Node 0 has no predecessor and gets its input from the feed added after the loop.
            if (i > 0) nodes[i - 1]->addOutputLink(p, 0, 0);
        }
        drain = new CDrain;
        drain->kernel = &kernel;
        drain->getInputPort(0);
        nodes.back()->addOutputLink(drain, 0, 0);
        feed = nodes[0]->addInputFeed(0, 0, 0.0);
        CError::destroy(CAudioProcessBase::addFeedChannels(feed, 1));
    }
    ~Graph() {
        // Unlinking is a pass of its own, so that no node is deleted while a neighbour is still
        // linked to it. The definitions go after the nodes made from them, and the collector
        // before the env it points to.
        for (CAudioProcessBase* p : nodes) p->unlinkPorts();
        for (CAudioProcessBase* p : nodes) delete p;
        delete drain;
        delete def;
        delete alloc;
        CObject::destroyTree(collector);
        CObject::destroyTree(env);
    }
    void block() {
        ZEFTAHandle h = kZEFTANoBuffer;
        // Acquiring, clearing and pushing the buffer are part of the timed block, so their cost is
        // spread over the per-node figure.
        CError::destroy(kernel.acquireBuffer(kFrames * 8, h));
        std::memset(kernel.resolve(h), 0, kFrames * 8);
        feed->current->pushChunk(0, h, kFrames);
        // The vector holds the nodes in chain order, so each node runs after the one that feeds it
        // and a block crosses the whole chain in one pass.
        for (CAudioProcessBase* p : nodes) p->process();
        drain->process();
        blockTime += kFrames / 44100.0;
    }
    // One change of host.p stamped in the middle of the next block.
    void change(double v) {
        CAudioParamChange c;
        c.count = 1;
        c.format = param->info.format;
        // This points at the by-value argument, so the change is valid only until this method
        // returns.
        c.values = &v;
        // The offset is 256 / 44100, about 5.8 ms into a block. Since block() advances blockTime
        // at its end, the value passed on below is the start of the block still to come.
        param->setValues(c, nullptr, CAudioParamApplyContext{nullptr, nullptr, false, (kFrames / 2) / 44100.0});
        collector->applyPendingChanges(blockTime);
    }

    // The destructor body runs before members are destroyed, so the kernel still exists while the
    // nodes and the drain that use it are deleted.
    CZEFTAContext kernel;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioProcessContext context;
    CAudioParam* param = nullptr;
    CAudioParamAllocDef* alloc = nullptr;
    CAudioProcessDefBase* def = nullptr;
    std::vector<CAudioProcessBase*> nodes;
    CDrain* drain = nullptr;
    CProcessLink* feed = nullptr;
    double blockTime = 0.0;
};

// Per iteration one 512-frame block through the 50 nodes: ns per process per round.
void GraphNodes_Ours(benchmark::State& state) {
    Graph g;
    // Ten untimed blocks run first, so that first-use work in the chain stays out of the
    // measurement.
    for (int32_t i = 0; i < 10; ++i) g.block();
    for (auto _ : state) g.block();
    // The inverted rate gives time / (iterations * 50 * 1e-9): an iteration of 5 us shows as 100.
    state.counters["ns_per_process_round"] = benchmark::Counter(
        kProcesses * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same with one parameter change per block: every node runs two rounds per block.
void GraphNodesSplit_Ours(benchmark::State& state) {
    Graph g;
    for (int32_t i = 0; i < 10; ++i) g.block();
    double v = 0.0;
    for (auto _ : state) {
        // The value rises each time, so every change differs from the one before, and it is queued
        // before the block it has to split.
        g.change(v += 1.0);
        g.block();
    }
    // Two rounds per node double the divisor: an iteration of 10 us shows as 100. The cost of
    // change() is included.
    state.counters["ns_per_process_round"] = benchmark::Counter(
        2 * kProcesses * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reference: a chain that copies the block from buffer to buffer 50 times.
void copyChain(benchmark::State& state) {
    // 50 copies need 51 buffers, so that each copy has its own source and target.
    std::vector<std::vector<double>> buffers(kProcesses + 1, std::vector<double>(kFrames, 0.0));
    for (auto _ : state) {
        for (int32_t i = 0; i < kProcesses; ++i)
            std::memcpy(buffers[i + 1].data(), buffers[i].data(), kFrames * sizeof(double));
        benchmark::DoNotOptimize(buffers.back().data());
    }
    state.counters["ns_per_process_round"] = benchmark::Counter(
        kProcesses * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void GraphNodes_Reference(benchmark::State& state) { copyChain(state); }
// Both references run the same unsplit loop and divide by 50 copies, so the split figure is also
// compared with one full 512-frame copy.
void GraphNodesSplit_Reference(benchmark::State& state) { copyChain(state); }

BENCHMARK(GraphNodes_Ours);
BENCHMARK(GraphNodes_Reference);
BENCHMARK(GraphNodesSplit_Ours);
BENCHMARK(GraphNodesSplit_Reference);

}  // namespace
