// Object trees: loading a compiled tree, instantiating a run-time template, and path lookups
// (with a check that a lookup that hits allocates nothing).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CString.h"
#include "tools/treec/TreeCompiler.h"

// ---- Allocation counting --------------------------------------------------------------------
//
// While gCounting is set, every call of the pooled allocator (qel::allocBlock and
// qel::reallocBlock, wrapped at link time: see bench/CMakeLists.txt) and every global operator
// new is counted. A pooled block taken from a free list never reaches malloc; counting at
// the allocator's entry sees it too. Single-threaded: the benchmarks here run on
// one thread.
namespace {
bool gCounting = false;
int64_t gPoolAllocs = 0;
int64_t gNewAllocs = 0;
}  // namespace

extern "C" void* __real__ZN3qel10allocBlockEm(uint64_t len);
extern "C" void* __real__ZN3qel12reallocBlockEPvm(void* block, uint64_t len);

extern "C" void* __wrap__ZN3qel10allocBlockEm(uint64_t len) {
    if (gCounting) ++gPoolAllocs;
    return __real__ZN3qel10allocBlockEm(len);
}
extern "C" void* __wrap__ZN3qel12reallocBlockEPvm(void* block, uint64_t len) {
    if (gCounting) ++gPoolAllocs;
    return __real__ZN3qel12reallocBlockEPvm(block, len);
}

// new[] and the nothrow forms forward to these in the standard library. Kept out of line:
// once inlined, GCC sees free() on a block "from operator new" and warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (gCounting) ++gNewAllocs;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using namespace qel;

// ---- Trees ---------------------------------------------------------------------------------

// The one type tag of the generated trees: a plain object with the base class table, as the
// product's simple rows are (a tag without creator would log a line per object).
const char* const kTag = "bench:node";

void registerTag() {
    creatorRegistry().findOrInsert(CString(kTag))->value = {CObject::create, &baseClassTable()};
}

std::string compileOrDie(const std::string& xml) {
    std::vector<uint8_t> body;
    std::string error;
    if (!treec::compileTree("bench.xml", xml, body, error)) {
        std::fprintf(stderr, "bench_tree: %s\n", error.c_str());
        std::abort();
    }
    // Resource blob: u32 little-endian body length, then the body.
    std::string blob(4, '\0');
    for (int i = 0; i < 4; ++i) blob[i] = static_cast<char>(body.size() >> (8 * i));
    blob.append(body.begin(), body.end());
    return blob;
}

// A panel-like tree: G groups of 12 panels of 5 controls, each control with a label of its
// own, plus a few run-time templates. G = 41 gives 2,993 objects below the root.
struct LoadTree {
    static constexpr int kGroups = 41;
    static constexpr int kPanels = 12;
    static constexpr int kControls = 5;
    static constexpr int kTemplates = 8;

    std::string xml;
    int64_t objects = 0;  // objects below the root after a load (template holders included)

    LoadTree() {
        xml = "<root title=\"Bench tree\" version=\"3\">\n";
        for (int t = 0; t < kTemplates; ++t) {
            const std::string n = std::to_string(t);
            xml += "<template name=\"tpl" + n + "\"><bench:node kind=\"tpl" + n + "\" value=\"" + n +
                   "\"><bench:node name=\"part\" value=\"1\"/></bench:node></template>\n";
            ++objects;
        }
        for (int g = 0; g < kGroups; ++g) {
            const std::string gs = std::to_string(g);
            xml += "<bench:node name=\"group" + gs + "\" is-hidden=\"false\">\n";
            ++objects;
            for (int p = 0; p < kPanels; ++p) {
                const std::string ps = std::to_string(p);
                xml += " <bench:node name=\"panel" + ps + "\" width=\"" + std::to_string(100 + 8 * p) + "\">\n";
                ++objects;
                for (int c = 0; c < kControls; ++c) {
                    xml += "  <bench:node name=\"c" + std::to_string(c) + "\" value=\"" +
                           std::to_string((g * 7 + p * 3 + c) % 32) + "\" label=\"Control " + gs + "/" + ps +
                           "/" + std::to_string(c) + "\"/>\n";
                    ++objects;
                }
                xml += " </bench:node>\n";
            }
            xml += "</bench:node>\n";
        }
        xml += "</root>\n";
    }
};

// The template instantiated by TemplateInstantiate: four objects and eleven attributes.
const char* const kItemTreeXml =
    "<root>"
    "<template name=\"bench:item\">"
    "<bench:node value=\"0\" label=\"Item\" color=\"red\" min=\"0\" max=\"100\">"
    "<bench:node name=\"knob\" value=\"50\" step=\"1\"/>"
    "<bench:node name=\"label\" text=\"Gain\"/>"
    "<bench:node name=\"meter\" value=\"0\" decay=\"300\"/>"
    "</bench:node>"
    "</template>"
    "</root>";

// Process-wide set-up, done once: the tag, an empty shared root (trees loaded while a shared
// root exists stay writable, as the product's instance trees do) and the resource table.
struct Environment {
    LoadTree loadTree;
    std::string loadBlob;
    std::string itemBlob;
    CResourceEntry table[3] = {};
    int64_t loadStrings = 0;

    Environment() {
        registerTag();
        CObject* shared = CObject::create(&baseClassTable());
        shared->setupRoot();
        setSharedRoot(shared);

        loadBlob = compileOrDie(loadTree.xml);
        itemBlob = compileOrDie(kItemTreeXml);
        for (int i = 0; i < 4; ++i) loadStrings |= int64_t{static_cast<uint8_t>(loadBlob[4 + i])} << (8 * i);
        table[0] = {reinterpret_cast<const uint8_t*>(loadBlob.data()), "bench/load.bin"};
        table[1] = {reinterpret_cast<const uint8_t*>(itemBlob.data()), "bench/item.bin"};
        table[2] = {nullptr, nullptr};
        CResourceReader::setResourceTable(table);
        CResourceReader::fillResourceMap();
    }
};

Environment& environment() {
    static Environment env;
    return env;
}

CObject* newRoot() {
    CObject* root = CObject::create(&baseClassTable());
    root->setupRoot();
    return root;
}

int64_t countBelow(CObject* object) {
    int64_t n = 0;
    for (CObject* child : object->children) n += 1 + countBelow(child);
    return n;
}

// Reports err on state and destroys it; true when there was one.
bool failed(benchmark::State& state, CError* err) {
    if (err == nullptr) return false;
    std::string text;
    const CString& message = err->entry(0);
    for (int32_t i = 0; i < message.length(); ++i) text.push_back(static_cast<char>(message.charAt(i)));
    CError::destroy(err);
    state.SkipWithError(text.c_str());
    return true;
}

// ---- 1. Loading ----------------------------------------------------------------------------

// Loads the generated tree into a fresh root with the full life cycle; the number of objects
// below the root, or -1 after an error (reported on state).
int64_t loadOnce(benchmark::State& state, const CString& name) {
    CObject* root = newRoot();
    CError* err = root->loadFromResource(name, true);
    const int64_t loaded = countBelow(root);
    CObject::destroyTree(root);
    return failed(state, err) ? -1 : loaded;
}

// One load of the generated tree from its embedded blob (in place, no file) into a fresh root,
// with the full life cycle. Making the root and destroying the loaded tree are outside the
// timed region. One untimed load first fills the pooled allocator's size classes.
void TreeLoad(benchmark::State& state) {
    Environment& env = environment();
    const CString name("bench/load.bin");
    if (loadOnce(state, name) != env.loadTree.objects) {
        state.SkipWithError("the loaded tree has the wrong number of objects");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CObject* root = newRoot();
        state.ResumeTiming();
        CError* err = root->loadFromResource(name, true);
        state.PauseTiming();
        CObject::destroyTree(root);
        state.ResumeTiming();
        if (failed(state, err)) break;
    }
    state.counters["objects"] = static_cast<double>(env.loadTree.objects);
    state.counters["strings"] = static_cast<double>(env.loadStrings);
    state.counters["blob_bytes"] = static_cast<double>(env.loadBlob.size());
    state.SetItemsProcessed(state.iterations() * env.loadTree.objects);
}
BENCHMARK(TreeLoad)->Unit(benchmark::kMicrosecond);

// ---- 2. Run-time templates -----------------------------------------------------------------

constexpr int kInstances = 10000;

// count instances of "bench:item" under container, named "item", "item#1", ...
CError* instantiate(CObject* container, int count) {
    const CString templateName("bench:item");
    const CString itemName("item");
    for (int i = 0; i < count; ++i) {
        CObject* made = nullptr;
        if (CError* err = container->createChild(made, templateName, itemName, true)) return err;
    }
    return nullptr;
}

// 10,000 instances of "bench:item" (four objects each) made with createChild under one
// container. Destroying them and making a fresh container are outside the timed region; one
// untimed round first fills the pooled allocator's size classes.
void TemplateInstantiate(benchmark::State& state) {
    environment();
    CObject* root = newRoot();
    const CString containerTag(kTag);
    const CString containerName("items");
    CObject* container = nullptr;
    CError* err = root->loadFromResource(CString("bench/item.bin"), true);
    if (err == nullptr) err = root->createChild(container, containerTag, containerName, false);
    if (err == nullptr) err = instantiate(container, kInstances);
    if (failed(state, err)) {
        CObject::destroyTree(root);
        return;
    }
    if (container->children.count() != kInstances || countBelow(container) != 4 * kInstances) {
        state.SkipWithError("the instances have the wrong shape");
        CObject::destroyTree(root);
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CObject::destroyTree(container);
        err = root->createChild(container, containerTag, containerName, false);
        state.ResumeTiming();
        if (err == nullptr) err = instantiate(container, kInstances);
        if (failed(state, err)) break;
    }
    CObject::destroyTree(root);
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(TemplateInstantiate)->Unit(benchmark::kMillisecond);

// ---- 3. Path lookups -----------------------------------------------------------------------

// A tree of depth 8 with 4 children per object (87,380 objects). Argument 0 names siblings
// "n0".."n3"; argument 1 names them "n", "n#1", "n#2", "n#3", so every path step goes
// through the "#n" selector.
struct DeepTree {
    static constexpr int kDepth = 8;
    static constexpr int kFanOut = 4;

    CObject* root = nullptr;
    std::vector<CString> paths;      // paths of leaves, in a scattered order
    std::vector<CObject*> expected;  // the leaf each path designates

    explicit DeepTree(bool numbered) {
        root = newRoot();
        build(root, 0, numbered);
        uint32_t seed = 12345;
        for (int i = 0; i < 1024; ++i) {
            CObject* object = root;
            std::string path;
            for (int level = 0; level < kDepth; ++level) {
                seed = seed * 1664525u + 1013904223u;
                const int k = static_cast<int>(seed >> 28) % kFanOut;
                object = object->children[k];
                if (level > 0) path += '.';
                path += childName(k, numbered);
            }
            paths.emplace_back(path.c_str());
            expected.push_back(object);
        }
    }
    ~DeepTree() { CObject::destroyTree(root); }

    // Name of the k-th child of every object.
    static std::string childName(int k, bool numbered) {
        std::string name = "n";
        if (numbered && k == 0) return name;
        if (numbered) name += '#';
        name += std::to_string(k);
        return name;
    }

    static void build(CObject* parent, int level, bool numbered) {
        if (level == kDepth) return;
        for (int k = 0; k < kFanOut; ++k) {
            CObject* child = nullptr;
            const std::string name = childName(k, numbered);
            CError::destroy(parent->addChild(child, CString(kTag), CString(name.c_str()), false));
            build(child, level + 1, numbered);
        }
    }
};

// Lookups per second of a leaf path from the root. The hit path must not allocate:
// "allocs" counts pooled-allocator calls and operator new calls made inside the timed loop
// (it must be 0).
void PathLookup(benchmark::State& state) {
    environment();
    DeepTree tree(state.range(0) != 0);
    for (size_t i = 0; i < tree.paths.size(); ++i) {
        if (tree.root->findObject(tree.paths[i]) != tree.expected[i]) {
            state.SkipWithError("a path does not designate its leaf");
            return;
        }
    }
    // The counter must see an allocation it is shown, or its 0 proves nothing.
    gCounting = true;
    benchmark::DoNotOptimize(CString("a text too long for the inline buffer of a string"));
    gCounting = false;
    if (gPoolAllocs == 0) {
        state.SkipWithError("the allocation counter does not see the pooled allocator");
        return;
    }
    gPoolAllocs = 0;
    gNewAllocs = 0;
    for (auto _ : state) {
        gCounting = true;
        for (const CString& path : tree.paths) benchmark::DoNotOptimize(tree.root->findObject(path));
        gCounting = false;
    }
    state.counters["allocs"] = static_cast<double>(gPoolAllocs + gNewAllocs);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.paths.size()));
}
BENCHMARK(PathLookup)->ArgName("numbered")->Arg(0)->Arg(1);

}  // namespace
