// Helpers for the process-graph tests: an instance (environment, collector, kernel context), definitions built in code, feeds and sinks.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessContext.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"
#include "tests/Audio/ParamCollectorTestUtil.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel::graphtest {

inline CClassTable* table() { return paramtest::table(); }

// An instance: environment, collector, kernel context and the process context over them.
struct Instance {
    Instance() {
        kernel = new CZEFTAContext;
        context.env = inst.env;
        context.kernel = kernel;
        context.collector = inst.collector;
    }
    ~Instance() { delete kernel; }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    paramtest::Instance inst;
    CZEFTAContext* kernel = nullptr;
    CAudioProcessContext context;
};

// An object of class T under parent, with attributes and init run (message of init's result
// to *result when given, else expected to succeed).
template <class T>
T* make(CObject* parent, const char* name,
        std::initializer_list<std::pair<const char*, const char*>> attrs,
        std::string* result = nullptr, const char* tag = nullptr) {
    T* object = static_cast<T*>(T::create(table()));
    objtest::linkChild(parent, name, object);
    if (tag != nullptr) object->tag = CString(tag);
    for (const auto& [key, text] : attrs) CError::destroy(object->setAttribute(key, text, false));
    const std::string message = objtest::takeMessage(object->init());
    if (result != nullptr) {
        *result = message;
    } else {
        EXPECT_EQ(message, "<no error>") << name;
    }
    return object;
}

// Runs initChilds, expecting success.
inline void finish(CObject* object) {
    EXPECT_EQ(objtest::takeMessage(object->initChilds()), "<no error>") << objtest::str(object->fullName);
}

// prefix followed by the decimal number ("link3").
inline std::string numbered(const char* prefix, int32_t n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// Buffer slots in use (every slot not on the free list).
inline int32_t slotsInUse(const CZEFTAContext* kernel) {
    int32_t free = 0;
    for (int32_t i = kernel->freeHead(); i >= 0 && free <= CZEFTAContext::kSlotCount;
         i = kernel->slot(i).refCount)
        ++free;
    return CZEFTAContext::kSlotCount - free;
}

// A buffer of the given samples (one reference held by the caller).
inline ZEFTAHandle buffer(CZEFTAContext* kernel, const std::vector<double>& samples) {
    ZEFTAHandle h = kZEFTANoBuffer;
    CError* err = kernel->acquireBuffer(static_cast<int32_t>(samples.size()) * 8 + 8, h);
    EXPECT_EQ(err, nullptr);
    CError::destroy(err);
    double* p = kernel->resolve(h);
    for (size_t i = 0; i < samples.size(); ++i) p[i] = samples[i];
    return h;
}

// A buffer of n copies of v.
inline ZEFTAHandle constant(CZEFTAContext* kernel, int32_t n, double v) {
    return buffer(kernel, std::vector<double>(static_cast<size_t>(n), v));
}

// A host-style feed with `channels` channels into port `port` of p.
inline CProcessLink* feed(CAudioProcessBase* p, int32_t port, int32_t channels, double t = 0.0) {
    CProcessLink* link = p->addInputFeed(port, 0, t);
    EXPECT_EQ(CAudioProcessBase::addFeedChannels(link, channels), nullptr);
    return link;
}

// Pushes n frames of value v on channel key of the feed's current segment.
inline void push(CZEFTAContext* kernel, CProcessLink* link, int32_t key, int32_t n, double v) {
    EXPECT_TRUE(link->current->pushChunk(key, constant(kernel, n, v), n));
}

// The samples the channel chunk k of a port shows this round (the round's frames of them).
inline std::vector<double> channelSamples(CAudioProcessBase* p, CProcessInputPort* port, int32_t k) {
    const CChannelChunk* c = port->channelChunks[k];
    const double* s = p->kernel->resolve(c->handle);
    return std::vector<double>(s, s + p->frames);
}

// A consumer that only collects what reaches its port 0: every round's samples per channel.
class CSink : public CAudioProcessBase {
public:
    void process() override {
        while (processAvailable()) {
            for (int32_t k = 0; k < mainInput->channelCount; ++k) {
                const int32_t key = mainInput->mixed[k].key;
                if (key >= static_cast<int32_t>(received.size())) received.resize(key + 1);
                const double* s = kernel->resolve(mainInput->channelChunks[k]->handle);
                received[key].insert(received[key].end(), s, s + frames);
            }
            rounds.push_back(frames);
            time += frames / sampleRate;
            if (advanceBlock()) return;
        }
    }
    std::vector<std::vector<double>> received;
    std::vector<int32_t> rounds;
};

// A process of class T set up like the builder does (context, main port).
template <class T = CAudioProcessBase>
T* makeProcess(Instance& instance, const char* name = "p") {
    auto* p = new T;
    p->fullName = CString(name);
    p->processContext = &instance.context;
    p->kernel = instance.kernel;
    p->env = instance.inst.env;
    p->getInputPort(0);
    return p;
}
inline CAudioProcessBase* makeBase(Instance& instance, const char* name = "p") {
    return makeProcess<CAudioProcessBase>(instance, name);
}
inline CSink* makeSink(Instance& instance, const char* name = "sink") {
    return makeProcess<CSink>(instance, name);
}

// Test module family: out = in x "gain" (key 0, default 1); counts applyParams calls.
class CTestGainModule : public CAudioModule {
public:
    void regParams() override { regParam(0); }
    void applyParams() override {
        ++applyCount;
        gain = param(0, 1.0);
    }
    void process() override {
        for (int32_t k = 0; k < channelCount; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(kernel->acquireBuffer(frames * 8, h));
            kernel->call2p(&kZEFTA_mulc, frames, gain, h, input(k)->handle);
            channels[k].handle = h;
        }
    }
    double gain = 1.0;
    int32_t applyCount = 0;
};

using CTestGain = CAudioProcessTerminal<CTestGainModule>;

class CTestGainDef : public CAudioModuleDef<CTestGain> {
public:
    static CObject* create(CClassTable* t) { return createObject<CTestGainDef>(t); }
};

}  // namespace qel::graphtest
