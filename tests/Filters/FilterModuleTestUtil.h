// Helpers for the filter-module tests: a terminal module rig over host parameters, impulse responses and cookbook references.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Core/CDebugLog.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel::filtertest {

using namespace graphtest;
using cplx = std::complex<long double>;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// H(e^jw) of (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2) at f Hz.
inline cplx biquadResponse(const long double c[6], double f, double rate) {
    const long double w = 2 * kPiL * f / rate;
    const cplx z1 = std::polar(1.0L, -w), z2 = std::polar(1.0L, -2 * w);
    return (c[0] + c[1] * z1 + c[2] * z2) / (c[3] + c[4] * z1 + c[5] * z2);
}

// Cookbook designs with the bandwidth in octaves (warped form); gain is a linear amplitude.
// Order b0 b1 b2 a0 a1 a2.
inline void cookbookPeak(double f, double gain, double bw, double rate, long double c[6]) {
    const long double w0 = 2 * kPiL * f / rate, s = std::sin(w0), cs = std::cos(w0);
    const long double alpha = s * std::sinh(std::log(2.0L) / 2 * bw * w0 / s);
    const long double a = std::sqrt(static_cast<long double>(gain));
    const long double v[6] = {1 + alpha * a, -2 * cs, 1 - alpha * a, 1 + alpha / a, -2 * cs, 1 - alpha / a};
    for (int i = 0; i < 6; ++i) c[i] = v[i];
}
inline void cookbookLowPass(double f, double bw, double rate, long double c[6]) {
    const long double w0 = 2 * kPiL * f / rate, s = std::sin(w0), cs = std::cos(w0);
    const long double alpha = s * std::sinh(std::log(2.0L) / 2 * bw * w0 / s);
    const long double v[6] = {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
    for (int i = 0; i < 6; ++i) c[i] = v[i];
}

// The DFT of a response at f Hz.
inline cplx measuredResponse(const std::vector<double>& h, double f, double rate) {
    cplx sum = 0;
    const long double w = 2 * kPiL * f / rate;
    for (size_t n = 0; n < h.size(); ++n) sum += static_cast<long double>(h[n]) * std::polar(1.0L, -w * n);
    return sum;
}

// Captures the debug log while it lives.
struct LogCapture {
    LogCapture() {
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        setDebugLogPath(path);
    }
    ~LogCapture() {
        setDebugLogPath(nullptr);
        std::remove(path);
    }
    std::string text() const {
        std::ifstream file(path);
        std::stringstream s;
        s << file.rdbuf();
        return s.str();
    }
    char path[32] = "/tmp/filter_log_XXXXXX";
};

// A terminal process of definition class D under test: host parameters "host.<name>" remapped
// to the allocations, one feed of `channels` channels, one sink.
struct ModuleAlloc {
    const char* name;
    double value;
    bool host = true;  // remapped to a host parameter; otherwise left to the definition
    // Above 0: the host parameter holds `elements` (esize doubles each, maybe none) in place of
    // the single value.
    int32_t esize = 0;
    std::vector<double> elements = {};
};

template <class D>
struct ModuleRig {
    using Alloc = ModuleAlloc;

    D* define(std::initializer_list<std::pair<const char*, const char*>> attrs) {
        def = make<D>(defRoot.root, "d", attrs);
        return def;
    }
    void build(const std::vector<Alloc>& allocs, double rate, int32_t channels = 1) {
        int32_t index = 0;
        for (const Alloc& a : allocs) {
            const std::string idx = std::to_string(index++);
            make<CAudioParamAllocDef>(def, numbered("a", index).c_str(), {{"param-name", a.name}, {"index", idx.c_str()}});
            if (!a.host) continue;
            const std::string target = std::string("/host.") + a.name;
            finish(make<CAudioParamRemapDef>(def, numbered("r", index).c_str(), {{"orig", a.name}, {"new", target.c_str()}}));
            CAudioParam* p = instance.inst.collector->acquireParam(CString((std::string("host.") + a.name).c_str()));
            CAudioParamInfo info = paramtest::numericInfo((std::string("host.") + a.name).c_str(),
                                                          {a.esize > 0 ? a.elements : std::vector<double>{a.value}});
            if (a.esize > 0) {
                info.format.esize = a.esize;
                for (int32_t k = 1; k < a.esize; ++k) {
                    info.minValues.add(-1000.0);
                    info.maxValues.add(1000.0);
                }
            }
            p->setDef(info, nullptr, paramtest::kImmediate);
            params.push_back({a.name, p});
        }
        finish(def);
        ASSERT_EQ(def->createProcessTree(t, CString("t"), &instance.context, startTime, 0, 0, false, false, false),
                  nullptr);
        sink = makeSink(instance);
        t->addOutputLink(sink, 0, 0);
        in = t->addInputFeed(0, 0, startTime);
        in->acquireSegment(rate);
        for (int32_t k = 0; k < channels; ++k) in->current->addChannel(k, 0, inputLatency);
        channelCount = channels;
    }
    ~ModuleRig() {
        if (t != nullptr) t->unlinkPorts();
        delete t;
        delete sink;
    }
    void set(const char* name, double value) {
        for (auto& [n, p] : params) {
            if (n != name) continue;
            paramtest::Change c(0, 0, {value});
            p->setValues(c.of(p), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        }
        instance.inst.collector->applyPendingChanges(t->time);
    }
    // Runs the samples through every channel; returns what channel 0 gave for them.
    std::vector<double> run(const std::vector<double>& samples) {
        const size_t before = sink->received.empty() ? 0 : sink->received[0].size();
        const int32_t n = static_cast<int32_t>(samples.size());
        for (int32_t k = 0; k < channelCount; ++k) EXPECT_TRUE(in->current->pushChunk(k, buffer(instance.kernel, samples), n));
        t->process();
        sink->process();
        if (sink->received.empty()) return {};
        return std::vector<double>(sink->received[0].begin() + static_cast<long>(before), sink->received[0].end());
    }
    std::vector<double> runConstant(int32_t n, double v) { return run(std::vector<double>(static_cast<size_t>(n), v)); }
    // The impulse response over n samples, fed in blocks of `block`.
    std::vector<double> impulse(int32_t n, int32_t block = 512) {
        std::vector<double> x(static_cast<size_t>(n), 0.0), y;
        x[0] = 1.0;
        for (int32_t i = 0; i < n; i += block) {
            const auto part = run(std::vector<double>(x.begin() + i, x.begin() + std::min(n, i + block)));
            y.insert(y.end(), part.begin(), part.end());
        }
        return y;
    }
    CAudioProcessTerminalBase* terminal() { return static_cast<CAudioProcessTerminalBase*>(t); }
    template <class M>
    M* module(int32_t slot = 0) {
        return static_cast<M*>(terminal()->slots[slot]->current);
    }

    Instance instance;
    paramtest::Root defRoot;
    D* def = nullptr;
    std::vector<std::pair<std::string, CAudioParam*>> params;
    CAudioProcessBase* t = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
    int32_t channelCount = 0;
    int32_t inputLatency = 0;  // announced by the feed
    double startTime = 0.0;    // of the process and its feed: above 0, built into a running stream
};

// The modules (type M) of a two-channel rig, fed one round of their own samples directly:
// through processPair when `pair` (which must take them), else through process() on each.
// Returns what each channel gave and hands every buffer of the round back.
template <class M, class Rig>
std::vector<std::vector<double>> directRound(Rig& rig, bool pair, const std::vector<double> (&x)[2]) {
    CZEFTAContext* kernel = rig.instance.kernel;
    M* m[2] = {rig.template module<M>(0), rig.template module<M>(1)};
    const int32_t n = static_cast<int32_t>(x[0].size());
    CChannelChunk chunk[2];
    CChannelChunk* chunkRef[2];
    CChannelChunk** saved[2];
    for (int32_t c = 0; c < 2; ++c) {
        chunk[c].handle = buffer(kernel, x[c]);
        chunk[c].frames = n;
        chunkRef[c] = &chunk[c];
        saved[c] = m[c]->inputs[0];
        m[c]->inputs[0] = &chunkRef[c];
        m[c]->frames = n;
    }
    if (pair) {
        EXPECT_TRUE(m[0]->processPair(*m[1]));
    } else {
        m[0]->process();
        m[1]->process();
    }
    std::vector<std::vector<double>> out(2);
    for (int32_t c = 0; c < 2; ++c) {
        const double* p = kernel->resolve(m[c]->channels[0].handle);
        out[c].assign(p, p + n);
        kernel->releaseBuffer(m[c]->channels[0].handle);
        m[c]->channels[0].handle = kZEFTANoBuffer;
        kernel->releaseBuffer(chunk[c].handle);
        m[c]->inputs[0] = saved[c];
    }
    return out;
}

}  // namespace qel::filtertest
