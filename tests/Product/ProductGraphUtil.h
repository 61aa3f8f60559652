// Helpers for the product graph tests: the shared tree's main and output processes built as the
// plug-in wrapper builds them, host slices fed through them, parameters set, processes found.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessStack.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Processes/CModOutput.h"
#include "kProductTrees.h"
#include "tests/Graph/GraphTestUtil.h"
#include "tests/Support/SharedTreeStartup.h"

namespace qel::producttest {

using Samples = std::vector<double>;
using Channels = std::vector<Samples>;

// The application started over the product's factory table and shared tree, once per suite.
class ProductSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startup.start(kFactoryTable, kProductTrees, "product_graph_log.txt"); }
    static void TearDownTestSuite() { startup.stop(); }
    static inline test::SharedTreeStartup startup;
};

// One plug-in instance's graph: "plugin.modMain" fed with two host channels, its output linked
// to "plugin.modOutput", which writes 64-bit host buffers.
struct Product {
    explicit Product(double rate = 44100.0) {
        instance.inst.env->sampleRate = rate;
        auto* mainDef = test::SharedTreeStartup::find<CAudioProcessDefBase>("shared::audio.modMain");
        auto* outDef = test::SharedTreeStartup::find<CAudioProcessDefBase>("shared::audio.modOutput");
        if (mainDef == nullptr || outDef == nullptr) return;
        EXPECT_EQ(objtest::takeMessage(mainDef->createProcessTree(main, CString("plugin.modMain"), &instance.context,
                                                                  0.0, 0, 0, false, false, false)),
                  "<no error>");
        CAudioProcessBase* out = nullptr;
        EXPECT_EQ(objtest::takeMessage(outDef->createProcessTree(out, CString("plugin.modOutput"), &instance.context,
                                                                 0.0, 0, 0, false, false, false)),
                  "<no error>");
        output = static_cast<CModOutput*>(out);
        output->is64Bit = true;
        output->channelCount = 2;
        main->addOutputLink(output, 0, 0);
        in = graphtest::feed(main, 0, 2);
    }
    ~Product() {
        for (CAudioProcessBase* p : {main, static_cast<CAudioProcessBase*>(output)}) {
            if (p != nullptr) p->unlinkPorts();
        }
        delete main;
        delete output;
    }
    Product(const Product&) = delete;
    Product& operator=(const Product&) = delete;

    CAudioParam* param(const std::string& name) {
        return instance.inst.collector->acquireParam(CString(name.c_str()));
    }
    // Sets elements first.. of group g of a parameter (full name) from the start of the next host
    // slice; defines a visualisation enable parameter the way the visualisation collector does
    // when it is still undefined.
    void set(const std::string& name, std::vector<double> values, int32_t g = 0, int32_t first = 0) {
        CAudioParam* p = param(name);
        if (!p->info.isDefined && name.size() > 7 && name.compare(name.size() - 7, 7, "-enable") == 0) {
            auto* def = test::SharedTreeStartup::find<CAudioParamDef>("shared::audio.param-enable-viz");
            if (def != nullptr) p->setDef(def->info, nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        }
        ASSERT_TRUE(p->info.isDefined) << name;
        paramtest::Change c(g, first, std::move(values));
        p->setValues(c.of(p), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
    }

    // Host slices of at most 512 frames: each runs the collector's pending changes, the main
    // process and the output process's rounds; the two output channels are returned.
    // The input in host blocks of `block` frames (the last one shorter).
    Channels run(const Channels& input, size_t block = 512) {
        Channels result(2);
        const size_t n = input[0].size();
        for (size_t at = 0; at < n; at += block) {
            const int32_t len = static_cast<int32_t>(std::min<size_t>(block, n - at));
            instance.inst.collector->applyPendingChanges(main->time);
            for (int32_t k = 0; k < 2; ++k) {
                const Samples slice(input[k].begin() + static_cast<long>(at),
                                    input[k].begin() + static_cast<long>(at) + len);
                EXPECT_TRUE(in->current->pushChunk(k, graphtest::buffer(instance.kernel, slice), len));
            }
            main->process();
            Samples host[2] = {Samples(static_cast<size_t>(len)), Samples(static_cast<size_t>(len))};
            void* buffers[2] = {host[0].data(), host[1].data()};
            int32_t written[2] = {0, 0};
            while (output->processAvailable()) {
                output->writeRound(buffers, written, len);
                output->time += output->frames / output->sampleRate;
                if (output->advanceBlock()) break;
            }
            for (int32_t k = 0; k < 2; ++k)
                result[k].insert(result[k].end(), host[k].begin(), host[k].begin() + written[k]);
        }
        return result;
    }
    // The same samples on both channels.
    Channels run(const Samples& both) { return run(Channels{both, both}); }

    graphtest::Instance instance;
    CAudioProcessBase* main = nullptr;
    CModOutput* output = nullptr;
    CProcessLink* in = nullptr;
};

// The container record of a child, or null.
inline CAudioProcessChild* child(CAudioProcessBase* container, const char* name) {
    auto* c = dynamic_cast<CAudioProcess*>(container);
    return c != nullptr ? c->childByName(CString(name)) : nullptr;
}
// A child's process, or null.
inline CAudioProcessBase* processOf(CAudioProcessBase* container, const char* name) {
    CAudioProcessChild* c = child(container, name);
    return c != nullptr ? c->process : nullptr;
}
// The names of the children that have a process, sorted.
inline std::vector<std::string> liveChildren(CAudioProcessBase* container) {
    std::vector<std::string> names;
    auto* c = dynamic_cast<CAudioProcess*>(container);
    if (c == nullptr) return names;
    for (int32_t i = 0; i < c->childrenInOrder.count(); ++i) {
        const CAudioProcessChild* x = c->childrenInOrder[i];
        if (x->process == nullptr) continue;
        const std::string full = objtest::str(x->fullName);
        names.push_back(full.substr(full.rfind('.') + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}
// The sources of a child's active links on port 0 ("*" for the container's input); name null
// for the container's output.
inline std::vector<std::string> sources(CAudioProcessBase* container, const char* name, int32_t port = 0) {
    std::vector<std::string> names;
    auto* c = dynamic_cast<CAudioProcess*>(container);
    if (c == nullptr) return names;
    const CSmallArray<CAudioProcessLinkItem>* list = &c->outputList;
    if (name != nullptr) {
        CAudioProcessChild* x = c->childByName(CString(name));
        if (x == nullptr) return names;
        list = &x->links;
    }
    for (int32_t i = 0; i < list->count(); ++i) {
        const CAudioProcessLinkItem& item = (*list)[i];
        if (item.count <= 0 || item.destinationPort != port) continue;
        if (item.source == nullptr) {
            names.push_back("*");
        } else {
            const std::string full = objtest::str(item.source->fullName);
            names.push_back(full.substr(full.rfind('.') + 1));
        }
    }
    return names;
}
// Layer `layer` of the first channel group of a stacked process.
inline CAudioProcessBase* layerOf(CAudioProcessBase* stacked, int32_t layer = 0) {
    auto* s = dynamic_cast<CAudioProcessStack*>(stacked);
    if (s == nullptr || s->elements.count() == 0) return nullptr;
    CStackElement* e = s->elements[0];
    if (layer >= e->layers.count() || e->layers[layer]->instances.count() == 0) return nullptr;
    return e->layers[layer]->instances[0]->process;
}
// The equaliser process of the first channel group.
inline CAudioProcessBase* corvantis(Product& p) { return layerOf(processOf(p.main, "modCorvantis")); }

// A sine of amplitude a at f Hz.
inline Samples sine(double a, double f, double rate, size_t n) {
    Samples s(n);
    for (size_t i = 0; i < n; ++i) s[i] = a * std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate);
    return s;
}
// The amplitude of the f Hz component over the last `span` samples (a whole number of periods
// at best), by correlation with sine and cosine.
inline double amplitudeAt(const Samples& s, double f, double rate, size_t span) {
    double re = 0.0, im = 0.0;
    const size_t start = s.size() - span;
    for (size_t i = start; i < s.size(); ++i) {
        const double w = 2.0 * M_PI * f * static_cast<double>(i) / rate;
        re += s[i] * std::cos(w);
        im += s[i] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(span);
}

}  // namespace qel::producttest
