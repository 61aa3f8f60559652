// Steady state of a running graph allocates nothing: every heap entry point is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterHBFGen.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModFilterFIR.h"
#include "Sources/Audio/Processes/CModFilterIIR.h"
#include "Sources/Audio/Processes/CModGlowrine.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "Sources/Audio/Processes/CModLatencyUniformer.h"
#include "Sources/Audio/Processes/CModMeter.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "Sources/Audio/Processes/CModSpectrum.h"
#include "Sources/Core/CFramework.h"
#include "tests/Graph/GraphTestUtil.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTARealDFTWorkspace.h"
#include "tests/Support/AllocationCounter.h"
#include "tests/Support/DrainProcess.h"

namespace qel {
namespace cgraphallocationtest {
namespace {

using namespace graphtest;

// An audio-side parameter storage as the audio thread uses it: a process linked in again is
// set up again and refilled with the parameter's values (its room stays), and a storage given
// room ahead takes a host's writes element by element up to the last one without growing.
TEST(GraphAllocation, ParamStorageRefilledOrWrittenWithinItsRoomAllocatesNothing) {
    CAudioParamFormat format;
    const double values[7] = {31, 125, 250, 500, 1000, 2000, 8000};
    const auto change = [&](int32_t group, int32_t first, int32_t count, bool truncate) {
        CAudioParamChange c;
        c.group = group;
        c.first = first;
        c.count = count;
        c.truncate = truncate;
        c.format = format;
        c.values = values + first;
        return c;
    };
    CAudioParamStorage refilled;
    refilled.setFormat(format);
    for (int32_t g = 0; g < 8; ++g) refilled.applyChange(change(g, 0, 7, true));
    t_allocations = 0;
    t_counting = true;
    for (int32_t round = 0; round < 3; ++round) {
        refilled.setFormat(format);
        for (int32_t g = 0; g < 8; ++g) refilled.applyChange(change(g, 0, 7, true));
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0) << "set up again and refilled";
    EXPECT_EQ(refilled.groupCount(), 8);
    EXPECT_EQ(refilled.elementCount(7), 7);
    EXPECT_EQ(refilled.element(7, 6)[0], 8000.0);

    CAudioParamStorage written;
    written.setFormat(format);
    written.applyChange(change(0, 0, 1, true));
    for (int32_t g = 0; g < 2; ++g) written.reserveRoom(g, 7);
    t_allocations = 0;
    t_counting = true;
    for (int32_t g = 0; g < 2; ++g) {
        for (int32_t e = 0; e < 7; ++e) written.applyChange(change(g, e, 1, false));
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0) << "written within the room";
    EXPECT_EQ(written.elementCount(1), 7);
    EXPECT_EQ(written.element(1, 3)[0], 500.0);
}

TEST(GraphAllocation, TwentyProcessGraphRunsAThousandBlocksWithoutAllocating) {
    Instance instance;
    paramtest::Root defRoot;
    auto* def = make<CAudioProcessDef>(defRoot.root, "c", {{"is-auto-links", "true"}}, nullptr,
                                       "audio:process-def");
    for (int32_t i = 0; i < 19; ++i) {
        const std::string name = numbered("g", i);
        auto* g = make<CTestGainDef>(def, name.c_str(), {{"bypass-state-id", "-1"}});
        make<CAudioParamAllocDef>(g, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        finish(g);
    }
    finish(def);
    CAudioProcessBase* c = nullptr;
    ASSERT_EQ(def->createProcessTree(c, CString("c"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
    auto* drain = makeProcess<CDrain>(instance, "drain");
    c->addOutputLink(drain, 0, 0);
    CProcessLink* in = feed(c, 0, 2);
    auto block = [&](double v) {
        for (int32_t k = 0; k < 2; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(instance.kernel->acquireBuffer(512 * 8, h));
            double* p = instance.kernel->resolve(h);
            for (int32_t i = 0; i < 512; ++i) p[i] = v;
            in->current->pushChunk(k, h, 512);
        }
        c->process();
        drain->process();
    };
    for (int32_t i = 0; i < 20; ++i) block(1.0);  // warm-up: graph built, pools grown
    ASSERT_EQ(static_cast<CAudioProcess*>(c)->runOrder.count(), 19);
    t_allocations = 0;
    t_counting = true;
    delete new CDrain;  // the counter sees an allocation
    t_counting = false;
    ASSERT_GE(t_allocations, 1);
    t_allocations = 0;
    t_counting = true;
    for (int32_t i = 0; i < 1000; ++i) block(0.5);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_DOUBLE_EQ(drain->last, 0.5);
    c->unlinkPorts();
    delete c;
    delete drain;
}

// Allocations of a module definition: each name remapped to the host parameter
// "host.<prefix><name>" with the given value.
void hostAllocs(Instance& instance, CObject* def, std::initializer_list<std::pair<const char*, double>> allocs,
                const char* prefix = "") {
    int32_t index = 0;
    for (const auto& [name, value] : allocs) {
        const std::string idx = std::to_string(index++);
        make<CAudioParamAllocDef>(def, numbered("a", index).c_str(), {{"param-name", name}, {"index", idx.c_str()}});
        const std::string host = std::string("host.") + prefix + name;
        finish(make<CAudioParamRemapDef>(def, numbered("r", index).c_str(), {{"orig", name}, {"new", ("/" + host).c_str()}}));
        CAudioParam* p = instance.inst.collector->acquireParam(CString(host.c_str()));
        p->setDef(paramtest::numericInfo(host.c_str(), {{value}}), nullptr, paramtest::kImmediate);
    }
}

// The band modules of the filter chains under def, each bound to "host.<prefix><name>": a peak
// IIR, a Glowrine stage, the 518-tap FIR and a uniformer (generators and arrays under root).
void addBandModules(Instance& instance, CObject* root, CObject* def, const char* prefix) {
    make<CAudioFilterRBJGen>(root, "peak", {{"type", "6"}});
    make<CAudioFilterFIRLPGen>(root, "firlp", {});
    auto* iirArray = make<CAudioFilterGenArray>(root, "iirs", {});
    make<CAudioFilterGenArrayItem>(iirArray, "i0", {{"fltgen", "^^peak"}, {"index", "0"}});
    finish(iirArray);
    auto* firArray = make<CAudioFilterGenArray>(root, "firs", {});
    make<CAudioFilterGenArrayItem>(firArray, "i0", {{"fltgen", "^^firlp"}, {"index", "0"}});
    finish(firArray);
    const std::string p(prefix);
    auto* iir = make<CModFilterIIRDef>(def, "iir", {{"gen-array", "^^iirs"}, {"bypass-state-id", "-1"}});
    hostAllocs(instance, iir, {{"index", 0}, {"freq", 1000}, {"gain", 4}, {"bw", 1}}, (p + "iir.").c_str());
    finish(iir);
    auto* glow = make<CModGlowrineDef>(def, "glow", {{"bypass-state-id", "-1"}});
    hostAllocs(instance, glow, {{"ratio-a", 0.95}, {"ratio-b", 0.9}, {"knee-a", 3.5}, {"knee-b", 4.8}, {"bias-I", -1.8},
                                {"bias-V", 0.5}, {"gain-I", 1}, {"gain-V", 0.15}, {"auto-gain-point", 1.009},
                                {"feed-freq", 50}, {"feed-freq-inv", 0}, {"type", 1}, {"makeup-gain", 1}},
               (p + "glow.").c_str());
    finish(glow);
    auto* fir = make<CModFilterFIRDef>(def, "fir", {{"gen-array", "^^firs"}, {"bypass-state-id", "-1"}});
    hostAllocs(instance, fir, {{"count", 1}, {"index", 0}, {"latency", 7}, {"fixsr", 1}, {"length", 0.0057}, {"freq", 10788}},
               (p + "fir.").c_str());
    finish(fir);
    finish(make<CModLatencyUniformerDef>(def, "uni", {{"latencies", "44100=4000"}, {"bypass-state-id", "-1"}}));
}

// The process tree of def with a two-channel feed and a drain; block() feeds 512 frames of
// 0.5 sin(0.01 t) on both channels and runs both.
struct SineDriver {
    SineDriver(Instance& inst, CAudioProcessDefBase* def) : instance(inst) {
        EXPECT_EQ(def->createProcessTree(c, CString("c"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        if (c == nullptr) return;
        drain = makeProcess<CDrain>(instance, "drain");
        c->addOutputLink(drain, 0, 0);
        in = feed(c, 0, 2);
    }
    ~SineDriver() {
        if (c != nullptr) c->unlinkPorts();
        delete c;
        delete drain;
    }
    void block() {
        for (int32_t k = 0; k < 2; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(instance.kernel->acquireBuffer(512 * 8, h));
            double* p = instance.kernel->resolve(h);
            for (int32_t i = 0; i < 512; ++i) p[i] = 0.5 * std::sin(0.01 * static_cast<double>(n + i));
            in->current->pushChunk(k, h, 512);
        }
        n += 512;
        c->process();
        drain->process();
    }
    const CPtrArrayOf<CAudioProcessBase>& order() const { return static_cast<CAudioProcess*>(c)->runOrder; }
    // Runs `blocks` blocks and returns the allocations they made.
    int64_t allocationsOver(int32_t blocks) {
        t_allocations = 0;
        t_counting = true;
        for (int32_t i = 0; i < blocks; ++i) block();
        t_counting = false;
        return t_allocations;
    }

    Instance& instance;
    CAudioProcessBase* c = nullptr;
    CDrain* drain = nullptr;
    CProcessLink* in = nullptr;
    int64_t n = 0;
};

TEST(GraphAllocation, FilterSaturationAndLatencyChainRunsWithoutAllocating) {
    Instance instance;
    paramtest::Root defRoot;
    auto* def = make<CAudioProcessDef>(defRoot.root, "c", {{"is-auto-links", "true"}}, nullptr, "audio:process-def");
    addBandModules(instance, defRoot.root, def, "");
    make<CAudioProcessLinkDef>(def, "l0", {{"src", "*"}, {"dst", "glow/1"}});
    finish(def);
    SineDriver run(instance, def);
    ASSERT_NE(run.c, nullptr);
    for (int32_t i = 0; i < 40; ++i) run.block();  // warm-up: graph built, pools grown
    const CPtrArrayOf<CAudioProcessBase>& order = run.order();
    ASSERT_EQ(order.count(), 4);
    // Every module really works: a stage chain, a linked control, a convolver, a padding line.
    auto moduleOf = [&](int32_t i) { return static_cast<CAudioProcessTerminalBase*>(order[i])->slots[0]->current; };
    EXPECT_EQ(static_cast<CModFilterIIRModule*>(moduleOf(0))->stageCount(), 1);
    EXPECT_NE(static_cast<CModGlowrineModule*>(moduleOf(1))->port1, nullptr);
    EXPECT_NE(static_cast<CModFilterFIRModule*>(moduleOf(2))->holder, nullptr);
    EXPECT_EQ(static_cast<CModLatencyUniformerModule*>(moduleOf(3))->channels[0].latency, 4000);
    EXPECT_EQ(run.allocationsOver(500), 0);
    EXPECT_NE(run.drain->last, 0.0);
}

TEST(GraphAllocation, OversampledBandChainWithMetersAndSpectrumRunsWithoutAllocating) {
    // * -> up (2x: interpolator, steep half-band) -> iir -> glow (control from up) -> fir
    //   -> down (steep half-band, decimator) -> uni -> *, with a level meter and the analyser on
    //   uni and a difference meter of uni over the input. The meters and the analyser post
    //   nothing without a collector, and everything else they do runs.
    objtest::SharedRootGuard guard;
    Instance instance;
    paramtest::Root defRoot;
    CObject* shared = objtest::makeRoot();
    setSharedRoot(shared);
    make<CAudioFilterHBFGen>(shared, "hbf",
                             {{"a", "0.009671236272564429,0.082947356972484801,0.210366155920985650,0.364041004654972740,"
                                    "0.519643573857522910,0.663202022419399520,0.791622976783688200,0.910330668655478850"},
                              {"b", "0.037984028660154184,0.141586217109648530,0.285641118181376830,0.442747446534294100,"
                                    "0.593353291960788230,0.729134762155008610,0.851584164747336450,0.969559720402660590"}});
    auto* hbfArray = make<CAudioFilterGenArray>(shared, "hbfs", {});
    make<CAudioFilterGenArrayItem>(hbfArray, "i0", {{"fltgen", "^^hbf"}, {"index", "0"}});
    finish(hbfArray);
    CObject* audio = make<CObject>(shared, "audio", {});
    finish(make<CModInterpolatorDef>(audio, "modUpsamplerInterpolator", {}));
    finish(make<CModDecimatorDef>(audio, "modDownsamplerDecimator", {}));
    for (const char* name : {"modResamplerFilterSteep", "modResamplerFilterSoft"}) {
        auto* stage = make<CModFilterIIRDef>(audio, name, {{"gen-array", "^^hbfs"}});
        hostAllocs(instance, stage, {{"index", 0}}, "hbf.");
        finish(stage);
    }

    auto* def = make<CAudioProcessDef>(defRoot.root, "c", {{"is-auto-links", "false"}}, nullptr, "audio:process-def");
    for (const char* name : {"up", "down"}) {
        auto* r = make<CModResamplerDef>(def, name, {{"is-upsampler", name[0] == 'u' ? "true" : "false"},
                                                     {"bypass-state-id", "-1"}});
        hostAllocs(instance, r, {{"mode", 2}, {"host-mode", 0}}, "os.");
        finish(r);
    }
    addBandModules(instance, defRoot.root, def, "band.");
    const std::initializer_list<std::pair<const char*, double>> ballistics = {
        {"peak-time", 1.0}, {"rms-time", 0.1},  {"gain", 1.0},      {"bias-time", 2.0},  {"use-bias", 1.0},
        {"release", 0.5},   {"peakgain", 1.0},  {"rms-time2", 0.1}, {"release2", 0.5}, {"use-time2", 0.0}};
    auto* level = make<CModMeterDef>(def, "level", {{"bypass-state-id", "-1"}, {"fps", "150"}});
    hostAllocs(instance, level, ballistics, "level.");
    finish(level);
    auto* diff = make<CModMeterDef>(def, "diff", {{"bypass-state-id", "-1"}, {"is-diff", "true"}});
    hostAllocs(instance, diff, ballistics, "diff.");
    finish(diff);
    auto* spec = make<CModSpectrumDef>(def, "spec", {{"bypass-state-id", "-1"}});
    hostAllocs(instance, spec, {{"block-size", 5}, {"overlap", 0.5}, {"avgtime", 0.5}, {"type", 2}, {"reset", 0},
                                {"sectype", 3}, {"secenable", 1}},
               "spec.");
    finish(spec);
    const std::pair<const char*, const char*> links[] = {{"*", "up"},    {"up", "iir"},    {"up", "glow/1"},
                                                         {"iir", "glow"}, {"glow", "fir"}, {"fir", "down"},
                                                         {"down", "uni"}, {"uni", "*"},    {"uni", "level"},
                                                         {"uni", "diff"}, {"*", "diff/1"}, {"uni", "spec"}};
    int32_t linkNumber = 0;
    for (const auto& [src, dst] : links)
        make<CAudioProcessLinkDef>(def, numbered("l", linkNumber++).c_str(), {{"src", src}, {"dst", dst}});
    finish(def);

    SineDriver run(instance, def);
    ASSERT_NE(run.c, nullptr);
    for (int32_t i = 0; i < 60; ++i) run.block();  // warm-up: graph built, pools and lists grown
    const CPtrArrayOf<CAudioProcessBase>& order = run.order();
    ASSERT_EQ(order.count(), 9);
    auto find = [&](const char* name) -> CAudioProcessBase* {
        for (int32_t i = 0; i < order.count(); ++i) {
            if (order[i]->fullName == CString((std::string("c.") + name).c_str())) return order[i];
        }
        return nullptr;
    };
    auto moduleOf = [&](const char* name) {
        return static_cast<CAudioProcessTerminalBase*>(find(name))->slots[0]->current;
    };
    // Every stage really works: 2x stage pairs of real half-band filters, a band filter at
    // twice the rate, readings and spectra taken.
    EXPECT_EQ(static_cast<CModResampler*>(find("up"))->stageCount(), 2);
    EXPECT_EQ(static_cast<CModResampler*>(find("down"))->stageCount(), 2);
    EXPECT_EQ(find("iir")->sampleRate, 88200.0);
    EXPECT_EQ(static_cast<CModFilterIIRModule*>(moduleOf("iir"))->stageCount(), 1);
    EXPECT_NE(static_cast<CModGlowrineModule*>(moduleOf("glow"))->port1, nullptr);
    EXPECT_NE(static_cast<CModFilterFIRModule*>(moduleOf("fir"))->holder, nullptr);
    auto* levelModule = static_cast<CModMeterModule*>(moduleOf("level"));
    auto* diffModule = static_cast<CModMeterModule*>(moduleOf("diff"));
    EXPECT_EQ(levelModule->readingInterval, 294);
    EXPECT_NE(diffModule->secondInput, nullptr);
    CModSpectrumEngine* engine = static_cast<CModSpectrumModule*>(moduleOf("spec"))->engine;
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->isSecondaryOn());
    const double clockBefore = levelModule->clock;
    const double spectrumBefore = engine->unitClock();
    EXPECT_EQ(run.allocationsOver(500), 0);
    EXPECT_NE(run.drain->last, 0.0);
    EXPECT_NEAR(levelModule->clock - clockBefore, 500 * 512 / 44100.0, 1e-9);
    EXPECT_NEAR(engine->unitClock() - spectrumBefore, 500 * 512 / 44100.0, 1e-9);
}

// The analyser's block size changed to every size and back, the secondary spectrum on, with
// snapshots taken at each size: once the context's shared plans and buffers were reserved and
// the unit prepared (activation, off the audio thread), no change and no frame allocates; a
// size's plan is built off the audio thread when the unit first asks for it, and until then
// the unit takes no snapshot. Without preparation the same run builds plans and grows buffers.
TEST(GraphAllocation, SpectrumBlockSizeChangesAllocateNothingOncePrepared) {
    struct Sink final : CModSpectrumSink {
        void onSpectrumSnapshot(const CModSpectrumSnapshotInfo& snapshot) override {
            ++count;
            bins = snapshot.bins;
        }
        int32_t count = 0;
        int32_t bins = 0;
    };
    for (const bool prepared : {true, false}) {
        auto* context = new CZEFTAContext();
        auto* engine = new CModSpectrumEngine(context);
        const int32_t maxSize = 1 << CModSpectrumEngine::kMaxOrder;
        ZEFTAHandle input = kZEFTANoBuffer;
        ASSERT_EQ(context->acquireBuffer(maxSize * 8, input), nullptr);
        if (prepared) {
            ASSERT_EQ(engine->prepare(), nullptr);
        }
        double* x = context->resolve(input);
        for (int32_t i = 0; i < maxSize; ++i) x[i] = std::sin(0.01 * i);
        double values[CModSpectrumEngine::kParamCount];
        std::copy_n(CModSpectrumEngine::kFallback, CModSpectrumEngine::kParamCount, values);
        values[CModSpectrumEngine::kSecEnable] = 1.0;
        const CModSpectrumEngine::CEnv env;  // 30 snapshots a second at most
        Sink sink;
        CZEFTARealDFTWorkspace* workspace = context->getRealDFTWorkspace();
        // The owner thread's part: the plans the unit asked for, built between blocks.
        const auto buildRequested = [&] {
            const bool counting = t_counting;
            t_counting = false;
            EXPECT_EQ(workspace->buildRequested(), nullptr);
            t_counting = counting;
        };
        // Warm-up at the default size: call records, snapshot records and their lists.
        ASSERT_EQ(engine->applyParams(values, ~0u, true, env), nullptr);
        EXPECT_EQ(workspace->isBuildRequested(), prepared);
        for (int32_t b = 0; b < 64; ++b) engine->process(input, 512, sink);
        EXPECT_EQ(sink.count > 0, !prepared);
        buildRequested();
        for (int32_t b = 0; b < 64; ++b) engine->process(input, 512, sink);
        ASSERT_GT(sink.count, 0);

        t_allocations = 0;
        t_counting = true;
        for (const int32_t size : {9, 0, 3, 7, 5, 8, 1, 6, 2, 4, 9, 5}) {
            values[CModSpectrumEngine::kBlockSize] = size;
            CError* err = engine->applyParams(values, 1u << CModSpectrumEngine::kBlockSize, false, env);
            EXPECT_EQ(err, nullptr);
            CError::destroy(err);
            const int32_t n = 64 << size;
            buildRequested();
            sink.count = 0;
            // Host blocks of 512 frames, over at least three frames and a quarter second.
            for (int32_t done = 0; done < std::max(3 * n, 11025); done += 512) engine->process(input, 512, sink);
            EXPECT_EQ(engine->fftSize(), n);
            EXPECT_GT(sink.count, 0) << n;
            EXPECT_EQ(sink.bins, n / 2 + 1);
        }
        t_counting = false;
        const int64_t allocations = t_allocations;
        if (prepared) {
            EXPECT_EQ(allocations, 0);
        } else {
            EXPECT_GT(allocations, 0);
        }
        context->releaseBuffer(input);
        delete engine;
        delete context;
    }
}

TEST(GraphAllocation, RateStepChainWithDelayLinesRunsWithoutAllocating) {
    // Decimator, interpolator, decimator, decimator: the input latency 5 and the last
    // decimator's 3 are odd, so two of them delay through their lines; odd blocks move phases.
    Instance instance;
    CAudioProcessBase* chain[4] = {makeProcess<CModDecimator>(instance, "d0"), makeProcess<CModInterpolator>(instance, "i1"),
                                   makeProcess<CModDecimator>(instance, "d2"), makeProcess<CModDecimator>(instance, "d3")};
    auto* drain = makeProcess<CDrain>(instance, "drain");
    for (int32_t i = 0; i < 4; ++i) {
        CError::destroy(chain[i]->init());
        chain[i]->addOutputLink(i < 3 ? chain[i + 1] : drain, 0, 0);
    }
    CProcessLink* in = chain[0]->addInputFeed(0, 0, 0.0);
    for (int32_t k = 0; k < 2; ++k) in->current->addChannel(k, 0, 5);
    auto block = [&](int32_t n, double v) {
        for (int32_t k = 0; k < 2; ++k) {
            ZEFTAHandle h = kZEFTANoBuffer;
            CError::destroy(instance.kernel->acquireBuffer(512 * 8, h));
            double* p = instance.kernel->resolve(h);
            for (int32_t i = 0; i < n; ++i) p[i] = v;
            in->current->pushChunk(k, h, n);
        }
        for (CAudioProcessBase* p : chain) p->process();
        drain->process();
    };
    for (int32_t i = 0; i < 20; ++i) block(511 + (i & 1), 1.0);
    ASSERT_EQ(static_cast<CModDecimator*>(chain[0])->delayLines.count(), 2);
    ASSERT_EQ(static_cast<CModDecimator*>(chain[3])->delayLines.count(), 2);
    EXPECT_EQ(drain->inputLatency, 2);
    t_allocations = 0;
    t_counting = true;
    for (int32_t i = 0; i < 1000; ++i) block(511 + (i & 1), 0.5);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_DOUBLE_EQ(drain->last, 1.0);  // 0.5 doubled by the interpolator's even frames
    for (CAudioProcessBase* p : chain) p->unlinkPorts();
    for (CAudioProcessBase* p : chain) delete p;
    delete drain;
}

}  // namespace
}  // namespace cgraphallocationtest
}  // namespace qel
