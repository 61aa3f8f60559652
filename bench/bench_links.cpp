// Object links: target-link resolution through a five-level path, and a bridge notification to 16 observers.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <vector>

#include "Sources/Core/CBridge.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CTarget.h"

namespace {

using namespace qel;

class Knob : public CObject {};

// root -> ui -> main -> panel -> group -> knob (a Knob), with the link's owner beside the
// group; the owner's attribute "knob-link" holds the absolute path "ui.main.panel.group.knob".
// Each level also has a few siblings so that the child lookups do some real work.
struct Tree {
    CObject* root = nullptr;
    CObject* owner = nullptr;
    CTarget<Knob*> link;

    Tree() {
        root = new CObject;
        root->setupRoot();
        CObject* parent = root;
        const char* levels[] = {"ui", "main", "panel", "group"};
        for (const char* name : levels) {
            for (const char* sibling : {"aa", "zz", "mm"}) add(parent, sibling, new CObject);
            parent = add(parent, name, new CObject);
        }
        add(parent, "knob", new Knob);
        owner = add(root->findObject(CString("ui.main.panel")), "owner", new CObject);
        CError* err = owner->setAttribute("knob-link", "ui.main.panel.group.knob", false);
        CError::destroy(err);
        link.init(owner, CString(), CString(), nullptr, CString("knob-link"));
    }
    ~Tree() {
        link.unbind();
        CObject::destroyTree(root);
    }

    static CObject* add(CObject* parent, const char* name, CObject* child) {
        child->classTable = &baseClassTable();
        child->eventMap = &baseClassTable().eventMap;
        child->parent = parent;
        child->root = parent->root;
        parent->nameIndex.findOrInsert(CString(name))->value.findOrInsert(0)->value = child;
        CString full(parent->fullName);
        if (!full.isEmpty()) append(full, ".");
        append(full, name);
        child->fullName = full;
        child->attributes.getOrInsertCStr("name").setFromText(CString(name));
        parent->children.add(child);
        return child;
    }
};

size_t heapInUse() { return mallinfo2().uordblks; }

// Our link: attribute text walked in place, class check remembered per dynamic type.
void TargetResolve_Ours(benchmark::State& state) {
    Tree tree;
    const size_t before = heapInUse();
    for (auto _ : state) benchmark::DoNotOptimize(tree.link.resolve());
    state.counters["heap_bytes_grown"] = static_cast<double>(heapInUse() - before);
    state.SetItemsProcessed(state.iterations());
}

// The plain form: copy the name, walk the path, dynamic_cast the result.
void TargetResolve_Reference(benchmark::State& state) {
    Tree tree;
    const size_t before = heapInUse();
    for (auto _ : state) {
        const CString name(tree.owner->getAttrString("knob-link"));
        CObject* found = tree.owner->findObject(name);
        benchmark::DoNotOptimize(dynamic_cast<Knob*>(found));
    }
    state.counters["heap_bytes_grown"] = static_cast<double>(heapInUse() - before);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(TargetResolve_Ours);
BENCHMARK(TargetResolve_Reference);

class CountingBridge : public CBridge {
public:
    void onNotify(const CBridgeNotification*) override { ++calls; }
    int64_t calls = 0;
};

class Subject : public CBridgeBase {};

constexpr int kObservers = 16;

// notifyBridges to 16 observers under one key (subject lock, ordered walk).
void BridgeNotify_Ours(benchmark::State& state) {
    Subject subject;
    std::vector<CountingBridge> observers(kObservers);
    for (CountingBridge& o : observers) o.setTarget(&subject, reinterpret_cast<const void*>(7));
    CBridgeNotification record;
    record.key = 7;
    for (auto _ : state) subject.notifyBridges(&record);
    for (CountingBridge& o : observers) o.setTarget(nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * kObservers);
}

// The same 16 virtual calls from a plain array, without lock or registry.
void BridgeNotify_Reference(benchmark::State& state) {
    std::vector<CountingBridge> observers(kObservers);
    std::vector<CBridge*> list;
    for (CountingBridge& o : observers) list.push_back(&o);
    CBridgeNotification record;
    record.key = 7;
    for (auto _ : state) {
        for (CBridge* o : list) o->onNotify(&record);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObservers);
}

BENCHMARK(BridgeNotify_Ours);
BENCHMARK(BridgeNotify_Reference);

}  // namespace
