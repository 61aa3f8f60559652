// Activating a 40-entry preset through a registry, against decoding the same value blocks alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObject.h"

namespace {

using namespace qel;

constexpr int32_t kEntries = 40;
constexpr int32_t kElements = 4;

CClassTable* classTable() {
    static CClassTable* table = [] {
        auto* made = new CClassTable;
        CObject::buildClassTable(made);
        return made;
    }();
    return table;
}

// An instance reduced to what a preset apply touches: environment, collector, one registry
// over "plugin.mod" with 40 defined storable parameters of four elements each.
struct PresetBench {
    PresetBench() {
        env = static_cast<CAudioEnv*>(CAudioEnv::create(classTable()));
        collector = static_cast<CAudioParamCollector*>(CAudioParamCollector::create(classTable()));
        collector->env = env;
        registry = static_cast<CAudioParamRegistry*>(CAudioParamRegistry::create(classTable()));
        registry->hierarchyPrefix = CString("plugin.mod.");
        registry->registryId = CString("k482");
        registry->collector = collector;
        for (int32_t i = 0; i < kEntries; ++i) {
            const std::string name = "plugin.mod.p" + std::to_string(i);
            CAudioParamInfo info;
            info.name = CString(name.c_str());
            info.isStorable = true;
            info.minValues.add(-1000.0);
            info.maxValues.add(1000.0);
            info.setDefGroupCount(1);
            const double defaults[kElements] = {0, 0, 0, 0};
            info.defValues[0]->assign(defaults, kElements);
            CAudioParam* param = collector->acquireParam(info.name);
            param->setDef(info, nullptr, CAudioParamApplyContext{nullptr, nullptr, true, -1.0});
            registry->offerParam(*param->name, param);
        }
        // Two presets of different values, so that every apply changes every parameter.
        for (int32_t k = 0; k < 2; ++k) {
            for (int32_t i = 0; i < kEntries; ++i) {
                CAudioParam* param =
                    collector->acquireParam(CString(("plugin.mod.p" + std::to_string(i)).c_str()));
                const double values[kElements] = {k + 1.0, i + 0.5, -k * 2.0, 3.0};
                CAudioParamChange change;
                change.count = kElements;
                change.truncate = true;
                change.format = param->info.format;
                change.values = values;
                param->setValues(change, nullptr, CAudioParamApplyContext{});
            }
            CAudioPreset preset;
            registry->storeToPreset(preset, false, -1);
            preset.name = CString("k482:Bench");
            CMemoryWriteBuffer out;
            CError::destroy(preset.write(out));
            out.getData(bodies[k], true);
        }
    }
    ~PresetBench() {
        CObject::destroyTree(registry);
        CObject::destroyTree(collector);
        CObject::destroyTree(env);
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioParamRegistry* registry = nullptr;
    CByteBuffer bodies[2];
};

// Per iteration: one preset body read, checked and applied to 40 parameters (values recorded,
// changes queued for the audio side), as a host chunk or a preset file does.
void ApplyPreset40_Ours(benchmark::State& state) {
    PresetBench bench;
    int32_t k = 0;
    for (auto _ : state) {
        const CByteBuffer& body = bench.bodies[k];
        CMemoryReader reader(body.getData(), body.getLength());
        CError* err = bench.registry->activatePreset(reader, false, -1);
        if (err != nullptr) {
            state.SkipWithError("activatePreset failed");
            CError::destroy(err);
            break;
        }
        k ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The least any apply must do: read the same preset body and decode each value block into a
// storage, with no locks, undo, queueing or notification.
void ApplyPreset40_Reference(benchmark::State& state) {
    PresetBench bench;
    CAudioParamFormat format;
    CAudioParamStorage storages[kEntries];
    for (auto& storage : storages) storage.setFormat(format);
    int32_t k = 0;
    for (auto _ : state) {
        const CByteBuffer& body = bench.bodies[k];
        CMemoryReader reader(body.getData(), body.getLength());
        CAudioPreset preset;
        CError* err = preset.read(reader);
        int32_t i = 0;
        for (const CAudioPreset::EntryMap::Node& entry : preset.entries()) {
            if (err != nullptr) break;
            CMemoryReader block(entry.value.getData(), entry.value.getLength());
            CString name;
            err = block.readString(name);
            if (err == nullptr) err = storages[i++ % kEntries].load(block);
        }
        if (err != nullptr) {
            state.SkipWithError("decode failed");
            CError::destroy(err);
            break;
        }
        k ^= 1;
    }
    benchmark::DoNotOptimize(storages[0].element(0, 0));
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(ApplyPreset40_Ours);
BENCHMARK(ApplyPreset40_Reference);

}  // namespace
