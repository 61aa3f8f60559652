// Helpers for the dynamics tests: a module run on its own over given samples, and a terminal of a real family in a small graph.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CProcessParamStorage.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel::dyntest {

using namespace graphtest;

// Runs one module directly: parameter storages laid out from numeric values (group 0), input
// chunks of given samples, output samples read back. Owns the kernel context.
struct ModuleBench {
    ModuleBench() : kernel(new CZEFTAContext) {}
    ~ModuleBench() {
        clearInputs();
        delete kernel;
    }
    ModuleBench(const ModuleBench&) = delete;
    ModuleBench& operator=(const ModuleBench&) = delete;

    // Wires m to this bench (kernel, rate); call before regParams-dependent use.
    void adopt(CAudioModule& m, double rate = 44100.0) {
        m.kernel = kernel;
        m.sampleRate = rate;
        m.outputSampleRate = rate;
    }
    // Key k of m reads these values (elements of group 0).
    void set(CAudioModule& m, int32_t k, std::vector<double> values) {
        auto s = std::make_unique<CProcessParamStorage>();
        std::initializer_list<std::vector<double>> groups{std::move(values)};
        s->setup(paramtest::numericInfo("p", groups), -1, -1);
        m.params[k] = s.get();
        storages.push_back(std::move(s));
    }
    // Feeds one chunk per channel (all of the same length) and mirrors them as outputs.
    void feed(CAudioModule& m, const std::vector<std::vector<double>>& channels) {
        clearInputs();
        m.inputCount = static_cast<int32_t>(channels.size());
        m.channelCount = m.inputCount;
        for (size_t k = 0; k < channels.size(); ++k) {
            chunks[k].key = static_cast<int32_t>(k);
            chunks[k].handle = buffer(kernel, channels[k]);
            chunks[k].frames = static_cast<int32_t>(channels[k].size());
            chunkPtrs[k] = &chunks[k];
            m.inputs[k] = &chunkPtrs[k];
            m.channels[k].key = static_cast<int32_t>(k);
            m.channels[k].handle = kZEFTANoBuffer;
        }
        fed = static_cast<int32_t>(channels.size());
        m.frames = channels.empty() ? 0 : static_cast<int32_t>(channels[0].size());
    }
    // Output k of the last process() as samples; the output buffer is released.
    std::vector<double> take(CAudioModule& m, int32_t k) {
        const double* s = kernel->resolve(m.channels[k].handle);
        std::vector<double> out(s, s + m.frames);
        kernel->releaseBuffer(m.channels[k].handle);
        m.channels[k].handle = kZEFTANoBuffer;
        return out;
    }
    // One round: feed, process, take channel 0.
    std::vector<double> run(CAudioModule& m, const std::vector<double>& samples) {
        feed(m, {samples});
        m.process();
        return take(m, 0);
    }
    void clearInputs() {
        for (int32_t k = 0; k < fed; ++k) kernel->releaseBuffer(chunks[k].handle);
        fed = 0;
    }

    CZEFTAContext* kernel;
    std::vector<std::unique_ptr<CProcessParamStorage>> storages;
    CChannelChunk chunks[CAudioModule::kMaxChannels];
    CChannelChunk* chunkPtrs[CAudioModule::kMaxChannels] = {};
    int32_t fed = 0;
};

// A terminal of definition class D in a graph: every key of `names` is a param-alloc (index =
// position) remapped to the host parameter "host.<name>" holding the given group values;
// a feed of `channels` channels in, a sink out.
template <class D>
struct TerminalGraph {
    struct Param {
        const char* name;
        std::vector<std::vector<double>> groups;
    };

    void build(const std::vector<Param>& params, std::initializer_list<std::pair<const char*, const char*>> attrs,
               double rate, std::vector<int32_t> groups) {
        def = make<D>(defRoot.root, "d", attrs);
        for (size_t i = 0; i < params.size(); ++i) {
            const std::string index = std::to_string(i);
            const std::string host = std::string("/host.") + params[i].name;
            make<CAudioParamAllocDef>(def, numbered("alloc", static_cast<int32_t>(i)).c_str(),
                                      {{"param-name", params[i].name}, {"index", index.c_str()}});
            finish(make<CAudioParamRemapDef>(def, numbered("remap", static_cast<int32_t>(i)).c_str(),
                                             {{"orig", params[i].name}, {"new", host.c_str()}}));
        }
        finish(def);
        for (const Param& p : params) {
            const std::string name = std::string("host.") + p.name;
            CAudioParam* param = instance.inst.collector->acquireParam(CString(name.c_str()));
            CAudioParamInfo info = paramtest::numericInfo(name.c_str(), {{0.0}});
            info.setDefGroupCount(static_cast<int32_t>(p.groups.size()));
            for (size_t g = 0; g < p.groups.size(); ++g)
                info.defValues[static_cast<int32_t>(g)]->assign(p.groups[g].data(),
                                                                 static_cast<int32_t>(p.groups[g].size()));
            param->setDef(info, nullptr, paramtest::kImmediate);
            hostParams.push_back(param);
        }
        ASSERT_EQ(def->createProcessTree(t, CString("t"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        t->addOutputLink(sink, 0, 0);
        in = t->addInputFeed(0, 0, 0.0);
        in->acquireSegment(rate);
        for (size_t k = 0; k < groups.size(); ++k) in->current->addChannel(static_cast<int32_t>(k), groups[k], 0);
        channelCount = static_cast<int32_t>(groups.size());
    }
    ~TerminalGraph() {
        if (t != nullptr) t->unlinkPorts();
        delete t;
        delete sink;
    }
    // A second feed into port 1 with channels of these (key, group) pairs; call before the
    // first round.
    void addSecondInput(double rate, const std::vector<std::pair<int32_t, int32_t>>& channels) {
        in1 = t->addInputFeed(1, 0, 0.0);
        in1->acquireSegment(rate);
        for (const auto& [key, group] : channels) in1->current->addChannel(key, group, 0);
        secondKeys.clear();
        for (const auto& c : channels) secondKeys.push_back(c.first);
    }
    // Sets element 0.. of group g of parameter i.
    void change(size_t i, std::vector<double> values, int32_t group = 0) {
        paramtest::Change c(group, 0, std::move(values));
        hostParams[i]->setValues(c.of(hostParams[i]), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(t->time);
    }
    // One round of the given samples on every channel (on port 1 the samples `second`, one
    // list per port-1 channel in the order given to addSecondInput).
    void run(const std::vector<std::vector<double>>& samples, const std::vector<std::vector<double>>& second = {}) {
        for (int32_t k = 0; k < channelCount; ++k) {
            const auto& s = samples[static_cast<size_t>(k) < samples.size() ? k : 0];
            EXPECT_TRUE(in->current->pushChunk(k, buffer(instance.kernel, s), static_cast<int32_t>(s.size())));
        }
        for (size_t j = 0; j < secondKeys.size() && !second.empty(); ++j) {
            const auto& s = second[j < second.size() ? j : 0];
            EXPECT_TRUE(in1->current->pushChunk(secondKeys[j], buffer(instance.kernel, s), static_cast<int32_t>(s.size())));
        }
        t->process();
        sink->process();
    }
    CAudioProcessTerminalBase* terminal() { return static_cast<CAudioProcessTerminalBase*>(t); }

    Instance instance;
    paramtest::Root defRoot;
    D* def = nullptr;
    std::vector<CAudioParam*> hostParams;
    CAudioProcessBase* t = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
    CProcessLink* in1 = nullptr;
    std::vector<int32_t> secondKeys;
    int32_t channelCount = 0;
};

}  // namespace qel::dyntest
