// Setting one parameter and handing its change to the audio side, per change, against a plain locked queue.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CObject.h"

namespace {

using namespace qel;

CClassTable* classTable() {
    static CClassTable* table = [] {
        auto* made = new CClassTable;
        CObject::buildClassTable(made);
        return made;
    }();
    return table;
}

// Per iteration: one host-style change of one element (queued under the parameter and batch
// locks), one block hand-over to a bound process, and the process applying its queue.
void ParamChangeHandOver_Ours(benchmark::State& state) {
    auto* env = static_cast<CAudioEnv*>(CAudioEnv::create(classTable()));
    auto* collector =
        static_cast<CAudioParamCollector*>(CAudioParamCollector::create(classTable()));
    collector->env = env;
    env->isActive = true;
    CAudioParamInfo info;
    info.name = CString("plugin.mod.gain");
    info.minValues.add(-1000.0);
    info.maxValues.add(1000.0);
    info.setDefGroupCount(1);
    const double defaults[] = {0, 0, 0, 0};
    info.defValues[0]->assign(defaults, 4);
    CAudioParam* param = collector->acquireParam(info.name);
    param->setDef(info, nullptr, CAudioParamApplyContext{nullptr, nullptr, true, -1.0});

    CAudioParamPendingList queue;
    CAudioParamStorage storage;
    uint8_t changed = 0;
    storage.setup(param->info, -1, -1);
    collector->addBinding(param, &queue, &storage, &changed, -1, -1);

    double value = 0.0;
    double blockTime = 0.0;
    CAudioParamChange change;
    change.count = 1;
    change.format = param->info.format;
    change.values = &value;
    const CAudioParamApplyContext context{nullptr, nullptr, false, 0.0};
    for (auto _ : state) {
        value += 1.0;
        change.first = static_cast<int32_t>(value) & 3;
        param->setValues(change, nullptr, context);
        collector->applyPendingChanges(blockTime);
        blockTime += 0.01;
        for (const auto* node = queue.head(); node != nullptr; node = node->next) {
            storage.applyChange(node->record->change);
        }
        queue.clear();
    }
    benchmark::DoNotOptimize(storage.element(0, 0));
    state.SetItemsProcessed(state.iterations());
    CObject::destroyTree(collector);
    CObject::destroyTree(env);
}

// The same traffic through the simplest locked hand-over: a lock, a vector of (element, value)
// swapped per block, the values written into an array.
void ParamChangeHandOver_Reference(benchmark::State& state) {
    platform::RecursiveMutex paramLock;
    platform::RecursiveMutex batchLock;
    std::vector<std::pair<int32_t, double>> batch, taken;
    batch.reserve(16);
    taken.reserve(16);
    double values[4] = {};
    double value = 0.0;
    for (auto _ : state) {
        value += 1.0;
        {
            platform::ScopedLock p(paramLock);
            platform::ScopedLock b(batchLock);
            batch.emplace_back(static_cast<int32_t>(value) & 3, value);
        }
        {
            platform::ScopedLock b(batchLock);
            batch.swap(taken);
        }
        for (const auto& [e, v] : taken) values[e] = v;
        taken.clear();
    }
    benchmark::DoNotOptimize(values);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ParamChangeHandOver_Ours);
BENCHMARK(ParamChangeHandOver_Reference);

}  // namespace
