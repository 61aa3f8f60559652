// Audio filters per sample: the partitioned convolution of the steep oversampling filter (518
// taps) against a direct-form FIR loop, 2x up and down through both oversampling filter sets
// against plain polyphase half-band loops, the spectrum analysis at N = 2048, the Glowrine
// stage and seven IIR bands.
#include <benchmark/benchmark.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterHBFGen.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Graph/CAudioProcessContext.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModFilterFIR.h"
#include "Sources/Audio/Processes/CModFilterIIR.h"
#include "Sources/Audio/Processes/CModGlowrine.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "Sources/Audio/Processes/CModSpectrumEngine.h"
#include "Sources/Core/CFramework.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/ZeftaCpu.h"
#include "tests/Support/DrainProcess.h"
#include "tests/Support/TreeLink.h"

namespace {

using namespace qel;

constexpr int32_t kTaps = 518;
constexpr int32_t kBlock = 256;

std::vector<double> taps(int32_t count = kTaps) {
    std::vector<double> h(count);
    for (int32_t k = 0; k < count; ++k) h[k] = std::sin(0.37 * k) * std::exp(-0.01 * k);
    return h;
}

ZEFTAHandle slot(CZEFTAContext& ctx, int32_t doubles) {
    ZEFTAHandle h = kZEFTANoBuffer;
    CError::destroy(ctx.acquireBuffer(doubles * 8, h));
    return h;
}

// Blocks of 256 samples through the convolver of count taps (first partition 128 samples), or
// through two such convolvers of two channels run as a pair; items are samples of a channel.
// Stuffed: every second input sample zero, as a rate doubler leaves the signal.
void runFirConv(benchmark::State& state, int32_t count, bool pair = false, bool stuffed = false) {
    auto ctx = std::make_unique<CZEFTAContext>();
    const std::vector<double> h = taps(count);
    ZEFTAHandle hs = slot(*ctx, count), in = slot(*ctx, kBlock), out = slot(*ctx, kBlock);
    ZEFTAHandle in1 = slot(*ctx, kBlock), out1 = slot(*ctx, kBlock);
    std::copy(h.begin(), h.end(), ctx->resolve(hs));
    for (int32_t i = 0; i < kBlock; ++i) ctx->resolve(in)[i] = std::sin(0.01 * i);
    for (int32_t i = 0; i < kBlock; ++i) ctx->resolve(in1)[i] = std::cos(0.013 * i);
    for (int32_t i = 1; stuffed && i < kBlock; i += 2) ctx->resolve(in)[i] = ctx->resolve(in1)[i] = 0.0;
    CFirImpulseChunk chunk{ctx.get(), hs, count, nullptr};
    CFirConvolver* conv[2] = {nullptr, nullptr};
    for (CFirConvolver*& c : conv) {
        if (CError* e = CFirConvolver::buildPartitions(ctx.get(), 128, CFirImpulseDesc{count, &chunk}, c)) {
            CError::destroy(e);
            state.SkipWithError("build failed");
            delete conv[0];
            return;
        }
    }
    for (auto _ : state) {
        if (pair)
            conv[0]->processPair(*conv[1], in, out, in1, out1, kBlock);
        else
            conv[0]->process(in, out, kBlock);
        benchmark::DoNotOptimize(ctx->resolve(out)[kBlock - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock * (pair ? 2 : 1));
    for (CFirConvolver* c : conv) delete c;
}

// The default resampler filter's length (one group of five partitions).
void FirConv_Ours(benchmark::State& state) { runFirConv(state, kTaps); }
// The same for a channel pair, as the plug-in's stereo resampler filters run; argument 1: the
// interpolating filter's zero-stuffed input.
void FirConvPair_Ours(benchmark::State& state) { runFirConv(state, kTaps, true, state.range(0) == 1); }
// The same on the AVX2 forms where the processor has AVX-512 as well: the forms the speed goals
// are set for.
void FirConvPair_Avx2(benchmark::State& state) {
    gZeftaCpuHideAvx512ForTests = true;
    FirConvPair_Ours(state);
    gZeftaCpuHideAvx512ForTests = false;
}
// A long response: groups of growing partition sizes.
void FirConvLong_Ours(benchmark::State& state) { runFirConv(state, 20000); }

// The same filter as a plain direct-form loop over a history line.
void FirConv_Reference(benchmark::State& state) {
    const std::vector<double> h = taps();
    std::vector<double> line(2 * kTaps + kBlock, 0.0), in(kBlock), out(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) in[i] = std::sin(0.01 * i);
    for (auto _ : state) {
        // line holds the last kTaps - 1 inputs, then the block.
        std::copy(line.begin() + kBlock, line.begin() + kBlock + kTaps - 1, line.begin());
        std::copy(in.begin(), in.end(), line.begin() + kTaps - 1);
        for (int32_t n = 0; n < kBlock; ++n) {
            const double* x = line.data() + n + kTaps - 1;
            double sum = 0.0;
            for (int32_t k = 0; k < kTaps; ++k) sum += h[k] * x[-k];
            out[n] = sum;
        }
        benchmark::DoNotOptimize(out[kBlock - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

struct NullSink : CModSpectrumSink {
    void onSpectrumSnapshot(const CModSpectrumSnapshotInfo& s) override {
        benchmark::DoNotOptimize(s.values[1]);
    }
};

// The product's analyser defaults (N = 2048, 50 % overlap, RT Avg, 30 snapshots a second).
void SpectrumEngine2048(benchmark::State& state) {
    auto ctx = std::make_unique<CZEFTAContext>();
    CModSpectrumEngine engine(ctx.get());
    double values[CModSpectrumEngine::kParamCount];
    std::copy(std::begin(CModSpectrumEngine::kFallback), std::end(CModSpectrumEngine::kFallback), values);
    values[CModSpectrumEngine::kAvgTime] = 0.5;
    if (CError* e = engine.applyParams(values, ~0u, true, CModSpectrumEngine::CEnv{})) {
        CError::destroy(e);
        state.SkipWithError("set-up failed");
        return;
    }
    ZEFTAHandle in = slot(*ctx, kBlock);
    for (int32_t i = 0; i < kBlock; ++i) ctx->resolve(in)[i] = std::sin(0.1 * i);
    NullSink sink;
    for (auto _ : state) engine.process(in, kBlock, sink);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// ---- Modules in a small hand-built tree ----

// A T under parent with its attributes, initialised (children are added afterwards and taken
// in with finish).
template <class T>
T* make(CObject* parent, const char* name, std::initializer_list<std::pair<const char*, const char*>> attrs) {
    T* object = static_cast<T*>(T::create(&baseClassTable()));
    objtest::linkChild(parent, name, object);
    for (const auto& [key, text] : attrs) CError::destroy(object->setAttribute(key, text, false));
    CError::destroy(object->init());
    return object;
}
void finish(CObject* object) { CError::destroy(object->initChilds()); }

// A generator array under parent whose item 0 is the generator at `generator` (relative to the
// item).
void genArray(CObject* parent, const char* name, const char* generator) {
    auto* array = make<CAudioFilterGenArray>(parent, name, {});
    make<CAudioFilterGenArrayItem>(array, "i0", {{"fltgen", generator}, {"index", "0"}});
    finish(array);
}

// Samples through a few module processes: environment, parameter collector, kernel context,
// definitions under `root` (shared ones under the shared root), a drain at the end.
class ModuleBench {
public:
    ModuleBench() {
        root = objtest::makeRoot();
        env = make<CAudioEnv>(root, "audio-env", {{"viz-fps", "30"}});
        collector = make<CAudioParamCollector>(root, "param-collector", {{"env", "^audio-env"}});
        context.env = env;
        context.kernel = &kernel;
        context.collector = collector;
    }
    ~ModuleBench() {
        for (CAudioProcessBase* p : chain) p->unlinkPorts();
        for (CAudioProcessBase* p : chain) delete p;
        delete drain;
        setSharedRoot(nullptr);
        CObject::destroyTree(shared);
        CObject::destroyTree(root);
    }

    // Parameter allocations of def in index order, each bound through a remap of
    // "<process>.<name>" to a host parameter holding the value.
    void params(CObject* def, const std::vector<std::string>& processes,
                std::initializer_list<std::pair<const char*, double>> values) {
        int32_t index = 0;
        for (const auto& [name, value] : values) {
            const std::string slot = std::to_string(index);
            make<CAudioParamAllocDef>(def, ("a" + slot).c_str(), {{"param-name", name}, {"index", slot.c_str()}});
            CAudioParamInfo info;
            info.name = CString(("host." + objectName(def) + "." + name).c_str());
            info.minValues.add(-1e9);
            info.maxValues.add(1e9);
            info.setDefGroupCount(1);
            info.defValues[0]->assign(&value, 1);
            CAudioParam* p = collector->acquireParam(info.name);
            p->setDef(info, nullptr, CAudioParamApplyContext{nullptr, nullptr, true, -1.0});
            for (const std::string& process : processes) collector->setRemap(CString((process + "." + name).c_str()), info.name);
            ++index;
        }
        finish(def);
    }
    // A process of def appended to the chain (fed by the previous one, or by a feed of one
    // channel on port 0 when it is the first).
    CAudioProcessBase* append(CAudioProcessDefBase* def, const char* name) {
        CAudioProcessBase* p = nullptr;
        CError::destroy(def->createProcessTree(p, CString(name), &context, 0.0, 0, 0, false, false, false));
        if (chain.empty()) {
            feed = p->addInputFeed(0, 0, 0.0);
            CError::destroy(CAudioProcessBase::addFeedChannels(feed, 1));
        } else {
            chain.back()->addOutputLink(p, 0, 0);
        }
        chain.push_back(p);
        return p;
    }
    // A second feed of one channel into port 1 of p.
    void control(CAudioProcessBase* p) {
        controlFeed = p->addInputFeed(1, 0, 0.0);
        CError::destroy(CAudioProcessBase::addFeedChannels(controlFeed, 1));
    }
    // Closes the chain with the drain.
    void close() {
        drain = new graphtest::CDrain;
        drain->kernel = &kernel;
        drain->getInputPort(0);
        chain.back()->addOutputLink(drain, 0, 0);
    }
    // One block of n frames of a slow sine (also on the control feed) through the chain.
    void block(int32_t n) {
        for (CProcessLink* f : {feed, controlFeed}) {
            if (f == nullptr) continue;
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(kernel.acquireBuffer(n * 8, h));
            double* x = kernel.resolve(h);
            for (int32_t i = 0; i < n; ++i) x[i] = 0.5 * std::sin(0.01 * static_cast<double>(position + i));
            f->current->pushChunk(0, h, n);
        }
        position += n;
        for (CAudioProcessBase* p : chain) p->process();
        drain->process();
    }
    // The timed loop: one block of kBlock frames per iteration.
    void measure(benchmark::State& state) {
        for (auto _ : state) {
            block(kBlock);
            benchmark::DoNotOptimize(drain->last);
        }
        state.SetItemsProcessed(state.iterations() * kBlock);
    }
    CObject* sharedAudio() {
        if (shared == nullptr) {
            shared = objtest::makeRoot();
            setSharedRoot(shared);
            audio = make<CObject>(shared, "audio", {});
        }
        return audio;
    }
    static std::string objectName(CObject* object) {
        std::string s;
        for (int32_t i = 0; i < object->fullName.length(); ++i) s.push_back(static_cast<char>(object->fullName.charAt(i)));
        return s;
    }

    CZEFTAContext kernel;
    CObject* root = nullptr;
    CObject* shared = nullptr;
    CObject* audio = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioProcessContext context;
    std::vector<CAudioProcessBase*> chain;
    graphtest::CDrain* drain = nullptr;
    CProcessLink* feed = nullptr;
    CProcessLink* controlFeed = nullptr;
    int64_t position = 0;
};

// The steepest minimum-phase half-band set: two chains of eight all-pass coefficients.
constexpr double kHalfBandA[8] = {0.009671236272564429, 0.082947356972484801, 0.210366155920985650,
                                  0.364041004654972740, 0.519643573857522910, 0.663202022419399520,
                                  0.791622976783688200, 0.910330668655478850};
constexpr double kHalfBandB[8] = {0.037984028660154184, 0.141586217109648530, 0.285641118181376830,
                                  0.442747446534294100, 0.593353291960788230, 0.729134762155008610,
                                  0.851584164747336450, 0.969559720402660590};

std::string coefficientList(const double (&c)[8]) {
    std::string s;
    for (double v : c) {
        if (!s.empty()) s += ",";
        s += std::to_string(v);
    }
    return s;
}

// Argument 0: the minimum-phase half-band IIR filters; 1: the linear-phase FIR filters.
const char* const kFilterSetNames[2] = {"MinimumPhaseIIR", "LinearPhaseFIR"};

// 2x up (interpolator, steep filter) and down (steep filter, decimator) through the resampler
// with the real filter modules as its stage prototypes; blocks of 256 input samples.
void Resampler2x_Ours(benchmark::State& state) {
    const bool linearPhase = state.range(0) == 1;
    ModuleBench b;
    CObject* audio = b.sharedAudio();
    finish(make<CModInterpolatorDef>(audio, "modUpsamplerInterpolator", {}));
    finish(make<CModDecimatorDef>(audio, "modDownsamplerDecimator", {}));
    const std::vector<std::string> stages = {"up.modFilter1", "down.modFilter1"};
    if (linearPhase) {
        make<CAudioFilterFIRLPGen>(b.shared, "firlp", {});
        genArray(b.shared, "firs", "^^firlp");
        auto* steep = make<CModFilterFIRDef>(audio, "modResamplerFilterSteep", {{"gen-array", "^^firs"}});
        b.params(steep, stages, {{"count", 1}, {"index", 0}, {"latency", 7}, {"fixsr", 1},
                                 {"length", 0.00573696145124716553}, {"freq", 10788}, {"power", 1}});
    } else {
        const std::string a = coefficientList(kHalfBandA), c = coefficientList(kHalfBandB);
        make<CAudioFilterHBFGen>(b.shared, "hbf", {{"a", a.c_str()}, {"b", c.c_str()}});
        genArray(b.shared, "hbfs", "^^hbf");
        auto* steep = make<CModFilterIIRDef>(audio, "modResamplerFilterSteep", {{"gen-array", "^^hbfs"}});
        b.params(steep, stages, {{"index", 0}});
    }
    for (const char* name : {"up", "down"}) {
        auto* def = make<CModResamplerDef>(b.root, name, {{"is-upsampler", name[0] == 'u' ? "true" : "false"}});
        b.params(def, {name}, {{"mode", 2}, {"host-mode", 0}});
        b.append(def, name);
    }
    b.close();
    for (int32_t i = 0; i < 20; ++i) b.block(kBlock);
    // Both resamplers run a rate step and a working filter stage.
    for (CAudioProcessBase* p : b.chain) {
        auto* r = static_cast<CModResampler*>(p);
        const int32_t filterAt = r->isUpsampler ? 1 : 0;
        auto* filter = r->stageCount() == 2 ? static_cast<CAudioProcessTerminalBase*>(r->stages[filterAt]->process) : nullptr;
        CAudioModule* m = filter != nullptr && filter->slots.count() > 0 ? filter->slots[0]->current : nullptr;
        const bool working = m != nullptr && (linearPhase ? static_cast<CModFilterFIRModule*>(m)->holder != nullptr
                                                          : static_cast<CModFilterIIRModule*>(m)->stageCount() == 1);
        if (!working) {
            state.SkipWithError("resampler filter stage missing");
            return;
        }
    }
    b.measure(state);
    state.SetLabel(kFilterSetNames[state.range(0)]);
}

// The same up and down as plain polyphase loops at the input rate: the half-band all-pass
// pair (each section (c + z^-1) / (1 + c z^-1) there), or the FIR split into its even and odd
// taps for the interpolation and taken whole for every decimated output.
void Resampler2x_Reference(benchmark::State& state) {
    const bool linearPhase = state.range(0) == 1;
    std::vector<double> in(kBlock), out(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) in[i] = 0.5 * std::sin(0.01 * i);
    if (linearPhase) {
        const std::vector<double> h = taps();
        constexpr int32_t kHalf = kTaps / 2;
        std::vector<double> even(kHalf), odd(kHalf);
        for (int32_t k = 0; k < kHalf; ++k) {
            even[k] = 2 * h[2 * k];
            odd[k] = 2 * h[2 * k + 1];
        }
        // Input history (newest last) and the up-sampled history the decimator reads.
        std::vector<double> x(kHalf + kBlock, 0.0), u(kTaps + 2 * kBlock, 0.0);
        for (auto _ : state) {
            std::copy(x.end() - kHalf, x.end(), x.begin());
            std::copy(in.begin(), in.end(), x.begin() + kHalf);
            std::copy(u.end() - kTaps, u.end(), u.begin());
            for (int32_t n = 0; n < kBlock; ++n) {
                const double* xn = x.data() + kHalf + n;
                double e = 0.0, o = 0.0;
                for (int32_t k = 0; k < kHalf; ++k) {
                    e += even[k] * xn[-k];
                    o += odd[k] * xn[-k];
                }
                u[kTaps + 2 * n] = e;
                u[kTaps + 2 * n + 1] = o;
            }
            for (int32_t n = 0; n < kBlock; ++n) {
                const double* un = u.data() + kTaps + 2 * n + 1;
                double sum = 0.0;
                for (int32_t k = 0; k < kTaps; ++k) sum += h[k] * un[-k];
                out[n] = sum;
            }
            benchmark::DoNotOptimize(out[kBlock - 1]);
        }
    } else {
        // All-pass chains: per section the previous input and output.
        struct Chain {
            double x1[8] = {}, y1[8] = {};
            double run(const double (&c)[8], double v) {
                for (int32_t k = 0; k < 8; ++k) {
                    const double y = c[k] * (v - y1[k]) + x1[k];
                    x1[k] = v;
                    y1[k] = y;
                    v = y;
                }
                return v;
            }
        };
        Chain upA, upB, downA, downB;
        double heldB = 0.0;
        for (auto _ : state) {
            for (int32_t n = 0; n < kBlock; ++n) {
                const double even = upA.run(kHalfBandA, in[n]);
                const double odd = upB.run(kHalfBandB, in[n]);
                out[n] = 0.5 * (downA.run(kHalfBandA, odd) + heldB);
                heldB = downB.run(kHalfBandB, even);
            }
            benchmark::DoNotOptimize(out[kBlock - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(kFilterSetNames[state.range(0)]);
}

// The Glowrine stage with the tree defaults, its control fed alongside; blocks of 256.
void GlowrinePerSample(benchmark::State& state) {
    ModuleBench b;
    auto* def = make<CModGlowrineDef>(b.root, "glow", {});
    b.params(def, {"glow"}, {{"ratio-a", 1 / 1.05}, {"ratio-b", 1 / 1.1}, {"knee-a", 3.5}, {"knee-b", 4.8},
                             {"bias-I", -1.8}, {"bias-V", 0.5}, {"gain-I", 1.0}, {"gain-V", 0.15},
                             {"auto-gain-point", 1.009}, {"feed-freq", 50}, {"feed-freq-inv", 0}, {"type", 1},
                             {"makeup-gain", 1.0}});
    b.control(b.append(def, "glow"));
    b.close();
    for (int32_t i = 0; i < 20; ++i) b.block(kBlock);
    if (static_cast<CModGlowrineModule*>(static_cast<CAudioProcessTerminalBase*>(b.chain[0])->slots[0]->current)->port1 ==
        nullptr) {
        state.SkipWithError("control link missing");
        return;
    }
    b.measure(state);
}

// Seven IIR band modules in a row, each a peak filter at its own frequency; blocks of 256.
void IirSevenBandsPerSample(benchmark::State& state) {
    ModuleBench b;
    make<CAudioFilterRBJGen>(b.root, "peak", {{"type", "6"}});
    genArray(b.root, "iirs", "^^peak");
    const double freqs[7] = {60, 150, 400, 1000, 2500, 6000, 12000};
    for (int32_t band = 0; band < 7; ++band) {
        const std::string name = "band" + std::to_string(band);
        auto* def = make<CModFilterIIRDef>(b.root, name.c_str(), {{"gen-array", "^iirs"}});
        b.params(def, {name}, {{"index", 0}, {"freq", freqs[band]}, {"gain", 2.0}, {"bw", 1.0}});
        b.append(def, name.c_str());
    }
    b.close();
    for (int32_t i = 0; i < 20; ++i) b.block(kBlock);
    if (static_cast<CModFilterIIRModule*>(static_cast<CAudioProcessTerminalBase*>(b.chain[6])->slots[0]->current)
            ->stageCount() != 1) {
        state.SkipWithError("band filter missing");
        return;
    }
    b.measure(state);
}

}  // namespace

BENCHMARK(FirConv_Ours);
BENCHMARK(FirConvPair_Ours)->Arg(0)->Arg(1);
BENCHMARK(FirConvPair_Avx2)->Arg(0)->Arg(1);
BENCHMARK(FirConvLong_Ours);
BENCHMARK(FirConv_Reference);
BENCHMARK(Resampler2x_Ours)->Arg(0)->Arg(1);
BENCHMARK(Resampler2x_Reference)->Arg(0)->Arg(1);
BENCHMARK(SpectrumEngine2048);
BENCHMARK(GlowrinePerSample);
BENCHMARK(IirSevenBandsPerSample);
