// Resampler: stage lists per factor and direction, stage names, latencies along an up/down chain,
// limits of the two mode parameters, and the prototype look-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "Sources/Audio/Processes/CModResampler.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace cmodresamplertest {
namespace {

using namespace graphtest;

// Stand-in for a filter stage: passes its input on by reference and adds the latency of its
// definition's "test-latency" (the linear-phase stages add the design's centre tap plus the
// convolution block: 258 + 128 steep, 26 + 128 soft). Init fails when "test-fail" is true.
class CTestLatencyStage : public CAudioProcessBase {
public:
    // The definition pointer may be null, and then the stage starts without error. With
    // "test-fail" set, the returned error is what
    // AStageThatCannotBeCreatedStopsTheBuildWithoutRunaway relies on.
    CError* init() override {
        if (definition != nullptr && definition->getAttrBool("test-fail"))
            return QEL_ERROR("@qelstr_test_fail Stage refused.");
        return nullptr;
    }
    void update() override {
        // Outputs are announced again only after the input side was reconfigured; in other rounds
        // the earlier announcement stands.
        if (!reconfigured) return;
        const int32_t extra = definition != nullptr ? definition->getAttrInt("test-latency") : 0;
        // The factor 1.0 keeps the input's rate, so only the latency changes: 772 coming in with
        // "154" set goes out as 926. Without a definition nothing is added.
        CModDecimator::announceOutputs(*this, 1.0, inputLatency + extra);
    }
    void process() override {
        // Each pass handles one block common to all input channels. The loop ends when an output
        // is full, when no input is left, or when advanceBlock says to stop.
        while (outputsHaveRoom() && processAvailable()) {
            for (int32_t k = 0; k < mainInput->channelCount; ++k) {
                // The same buffer goes on to the output without a copy, so the output needs a
                // reference of its own before advanceBlock moves the input past this chunk.
                kernel->addRef(mainInput->channelChunks[k]->handle);
                pushOutput(mainInput->mixed[k].key, mainInput->channelChunks[k]->handle, frames);
            }
            time += frames / sampleRate;
            if (advanceBlock()) return;
        }
    }
};

class CTestLatencyStageDef : public CAudioModuleDef<CTestLatencyStage> {
public:
    static CObject* create(CClassTable* t) { return createObject<CTestLatencyStageDef>(t); }
};

// Creates or finds "host.<name>" in the instance's collector and gives it a definition holding one
// value. The fixture keeps the pointer only to change the value later and does not delete it.
CAudioParam* hostParam(Instance& instance, const char* name, double value) {
    const std::string full = std::string("host.") + name;
    CAudioParam* p = instance.inst.collector->acquireParam(CString(full.c_str()));
    p->setDef(paramtest::numericInfo(full.c_str(), {{value}}), nullptr, paramtest::kImmediate);
    return p;
}

// Gives def a parameter slot at the index and redirects its local name to "/host.<target>", the
// parameter hostParam made. The index also keeps the child names apart (alloc0, remap0, alloc1,
// ...). Call it before def itself is finished.
void remappedSlot(CObject* def, int32_t index, const char* name, const char* target) {
    const std::string idx = std::to_string(index);
    const std::string to = std::string("/host.") + target;
    make<CAudioParamAllocDef>(def, ("alloc" + idx).c_str(), {{"param-name", name}, {"index", idx.c_str()}});
    finish(make<CAudioParamRemapDef>(def, ("remap" + idx).c_str(), {{"orig", name}, {"new", to.c_str()}}));
}

// A test calls prototypes() before create(), because a resampler looks its stage prototypes up
// during init and fails without them. The mode may be set before or after create(); stage lists
// are compared once applyParamChanges() or process() has run.
struct ResamplerFixture : ::testing::Test {
    // The shared tree's prototypes; `omit` leaves one out, `failing` makes that one's init fail.
    void prototypes(const char* omit = "", const char* failing = "") {
        shared = objtest::makeRoot();
        setSharedRoot(shared);
        audio = make<CObject>(shared, "audio", {});
        auto add = [&](CAudioProcessDefBase* d, const char* latency) {
            const std::string full = objtest::str(d->fullName);
            // Keeps what follows the last dot, so "audio.modResamplerFilterSoft" gives
            // "modResamplerFilterSoft". A name without a dot stays whole, since npos + 1 wraps to
            // 0.
            const std::string name = full.substr(full.rfind('.') + 1);
            CError::destroy(d->setAttribute("test-latency", latency, false));
            // The default "" matches no prototype, so nothing fails unless a test names one. Both
            // attributes have to be in place before finish(d).
            if (name == failing) CError::destroy(d->setAttribute("test-fail", "true", false));
            finish(d);
        };
        // Wrapping omit in a std::string compares the characters; two const char pointers would
        // compare addresses.
        auto skip = [&](const char* name) { return std::string(omit) == name; };
        if (!skip("modUpsamplerInterpolator"))
            add(make<CModInterpolatorDef>(audio, "modUpsamplerInterpolator", {}), "0");
        if (!skip("modDownsamplerDecimator"))
            add(make<CModDecimatorDef>(audio, "modDownsamplerDecimator", {}), "0");
        if (!skip("modResamplerFilterSteep"))
            add(make<CTestLatencyStageDef>(audio, "modResamplerFilterSteep", {}), "386");
        if (!skip("modResamplerFilterSoft"))
            add(make<CTestLatencyStageDef>(audio, "modResamplerFilterSoft", {}), "154");
    }
    CAudioProcessDefBase* proto(const char* name) {
        return static_cast<CAudioProcessDefBase*>(audio->findObject(CString((std::string(".") + name).c_str())));
    }
    // Up and down definitions bind to the same two host parameters, so a single setMode() or
    // setHostMode() reaches both directions.
    CModResamplerDef* definition(bool up) {
        auto* d = make<CModResamplerDef>(defRoot.root, up ? "up" : "down", {{"is-upsampler", up ? "true" : "false"}});
        remappedSlot(d, 0, "mode", "mode");
        remappedSlot(d, 1, "host-mode", "hostmode");
        finish(d);
        return d;
    }
    // With no message pointer the creation must succeed; with one, the caller gets the error text
    // and checks it. The process is recorded either way and may be null after a failure, which the
    // destructor allows for.
    CModResampler* create(bool up, std::string* message = nullptr) {
        CAudioProcessBase* p = nullptr;
        const std::string m = objtest::takeMessage(definition(up)->createProcessTree(
            p, CString(up ? "up" : "down"), &instance.context, 0.0, 0, 0, false, false, false));
        if (message != nullptr) {
            *message = m;
        } else {
            EXPECT_EQ(m, "<no error>");
        }
        processes.push_back(p);
        return static_cast<CModResampler*>(p);
    }
    void setMode(double v) { set(mode, v); }
    void setHostMode(double v) { set(hostMode, v); }
    // The new value is first handed to the parameter and then put into effect by the collector.
    // Existing resamplers still keep their stages until they apply their parameter changes.
    void set(CAudioParam* p, double v) {
        paramtest::Change c(0, 0, {v});
        p->setValues(c.of(p), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(0.0);
    }
    // The prototype each stage was made from, and the stage names.
    std::vector<CAudioProcessDefBase*> kinds(const CModResampler* r) {
        // Stages are identified by their definition pointer, which can be compared directly with
        // what proto() returns.
        std::vector<CAudioProcessDefBase*> v;
        for (int32_t i = 0; i < r->stages.count(); ++i) v.push_back(r->stages[i]->process->definition);
        return v;
    }
    std::vector<std::string> names(const CModResampler* r) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < r->stages.count(); ++i) v.push_back(objtest::str(r->stages[i]->name));
        return v;
    }
    // All processes are unlinked before the first is deleted, because up and down may be linked to
    // each other and to the sink. This body runs before the members are destroyed, so the instance
    // and its kernel are still there.
    ~ResamplerFixture() override {
        for (CAudioProcessBase* p : processes) {
            if (p != nullptr) p->unlinkPorts();
        }
        for (CAudioProcessBase* p : processes) delete p;
        delete sink;
    }

    // Declaration order matters: guard comes first and so is destroyed last, and instance has to
    // precede mode and hostMode, whose initializers use it.
    objtest::SharedRootGuard guard;
    CObject* shared = nullptr;
    CObject* audio = nullptr;
    Instance instance;
    paramtest::Root defRoot;
    // Starts at 2.0, so a test that never calls setMode() gets the 2x list of two stages.
    CAudioParam* mode = hostParam(instance, "mode", 2.0);
    CAudioParam* hostMode = hostParam(instance, "hostmode", 0.0);
    std::vector<CAudioProcessBase*> processes;
    // Deleted by the destructor when a test stores its sink here; a sink kept in a local variable
    // is the test's own to delete.
    CSink* sink = nullptr;
};

TEST_F(ResamplerFixture, EightTimesStageListsPutTheSteepFilterAtTwiceTheHostRate) {
    prototypes();
    setMode(4.0);
    CModResampler* up = create(true);
    CModResampler* down = create(false);
    up->applyParamChanges();
    down->applyParamChanges();
    CAudioProcessDefBase* I = proto("modUpsamplerInterpolator");
    CAudioProcessDefBase* D = proto("modDownsamplerDecimator");
    CAudioProcessDefBase* steep = proto("modResamplerFilterSteep");
    CAudioProcessDefBase* soft = proto("modResamplerFilterSoft");
    // Mode 4 means three doublings, each an interpolator with a filter behind it. Down mirrors the
    // list, so in both directions the steep filter sits in the pair next to the host rate.
    EXPECT_EQ(kinds(up), (std::vector<CAudioProcessDefBase*>{I, steep, I, soft, I, soft}));
    EXPECT_EQ(kinds(down), (std::vector<CAudioProcessDefBase*>{soft, D, soft, D, steep, D}));
    EXPECT_EQ(names(up), (std::vector<std::string>{"up.modInterpDecim0", "up.modFilter1", "up.modInterpDecim2",
                                                   "up.modFilter3", "up.modInterpDecim4", "up.modFilter5"}));
    // Numbers follow creation, not position: down also builds its host-side pair first (0 and 1)
    // and puts each later pair in front, so the list reads 5 to 0.
    EXPECT_EQ(names(down), (std::vector<std::string>{"down.modFilter5", "down.modInterpDecim4", "down.modFilter3",
                                                     "down.modInterpDecim2", "down.modFilter1", "down.modInterpDecim0"}));
    EXPECT_EQ(objtest::str(up->stages[1]->process->fullName), "up.modFilter1");

    // 8x to 2x keeps exactly what building 2x from empty gives, steep filter included.
    setMode(2.0);
    // Going from six stages to two drops the pairs farthest from the host rate: the tail of the up
    // list and the head of the down list.
    up->applyParamChanges();
    down->applyParamChanges();
    EXPECT_EQ(kinds(up), (std::vector<CAudioProcessDefBase*>{I, steep}));
    EXPECT_EQ(kinds(down), (std::vector<CAudioProcessDefBase*>{steep, D}));
    EXPECT_EQ(names(up), (std::vector<std::string>{"up.modInterpDecim0", "up.modFilter1"}));
    EXPECT_EQ(names(down), (std::vector<std::string>{"down.modFilter1", "down.modInterpDecim0"}));
}

// A removed stage whose process is revivable (the interpolator) is parked and comes back with
// its name; a stage created again (the test filter is not revivable) and every later stage take
// numbers no stage had before.
TEST_F(ResamplerFixture, StageNumbersAreNeverReused) {
    prototypes();
    CModResampler* up = create(true);
    up->applyParamChanges();
    EXPECT_EQ(names(up), (std::vector<std::string>{"up.modInterpDecim0", "up.modFilter1"}));
    setMode(1.0);
    up->applyParamChanges();
    EXPECT_EQ(up->stageCount(), 0);
    setMode(2.0);
    up->applyParamChanges();
    // The first build used 0 and 1. The parked interpolator returns as 0 without drawing a number,
    // so the new filter takes 2 and the next pair 3 and 4.
    EXPECT_EQ(names(up), (std::vector<std::string>{"up.modInterpDecim0", "up.modFilter2"}));
    setMode(3.0);
    up->applyParamChanges();
    EXPECT_EQ(names(up), (std::vector<std::string>{"up.modInterpDecim0", "up.modFilter2",
                                                   "up.modInterpDecim3", "up.modFilter4"}));
}

TEST_F(ResamplerFixture, TargetStageCountsWithinAndBeyondTheParameterRanges) {
    struct Case {
        int32_t mode, host, stages;
    };
    // Modes 1 to 4 give 2 * (mode - 1) stages and ignore the host, so {2, 3} gives 2. Mode 0 gives
    // 2 * host, with host limited to 0 to 3. In {-3, 2} the mode is limited to 0 and the host's 2
    // gives 4.
    const Case cases[] = {{1, 0, 0}, {2, 3, 2}, {3, 0, 4}, {4, 0, 6}, {0, 0, 0}, {0, 1, 2}, {0, 3, 6},
                          // outside the ranges: limited, never negative, never more than 8x
                          {-1, -1, 0}, {0, -1, 0}, {9, 0, 6}, {0, 7, 6}, {-3, 2, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(CModResampler::targetStageCount(c.mode, c.host), c.stages) << c.mode << " " << c.host;
}

TEST_F(ResamplerFixture, AutoFollowsTheHostModeAndOutOfRangeValuesAreLimited) {
    prototypes();
    CModResampler* up = create(true);
    struct Step {
        double mode, host;
        int32_t stages;
    };
    // Fractions go to the nearest mode: 2.5 counts as 3 and gives 4 stages, 1.49 counts as 1 and
    // gives none despite host 3. One resampler takes all steps in turn, so the list both grows and
    // shrinks.
    const Step steps[] = {{0, 2, 4}, {0, 0, 0}, {0, -1, 0}, {0, 40, 6}, {99, 0, 6}, {-7, 1, 2}, {2.5, 0, 4}, {1.49, 3, 0}};
    for (const Step& s : steps) {
        setMode(s.mode);
        setHostMode(s.host);
        up->applyParamChanges();
        EXPECT_EQ(up->stageCount(), s.stages) << s.mode << " " << s.host;
    }
}

TEST_F(ResamplerFixture, LatencyAlongTheLinearPhaseChainAndFramesAtEachFactor) {
    prototypes();
    struct Case {
        double mode;
        int32_t latency;
    };
    // Filters add their latency at the raised rate, interpolators double the sum and decimators
    // halve it, rounding up. Mode 2: 386 up, 772 after the second steep filter, 386 out. Mode 3:
    // 386, 772, 926 up; 1080, 540, 926, 463 down. Mode 4 enters down with 2006: 2160, 1080, 1234,
    // 617, 1003, and the odd 1003 ends as 502.
    for (const Case& c : {Case{1, 0}, Case{2, 386}, Case{3, 463}, Case{4, 502}}) {
        setMode(c.mode);
        CModResampler* up = create(true);
        CModResampler* down = create(false);
        CSink* s = makeSink(instance);
        up->addOutputLink(down, 0, 0);
        down->addOutputLink(s, 0, 0);
        CProcessLink* in = feed(up, 0, 2);
        for (int32_t round = 0; round < 3; ++round) {
            push(instance.kernel, in, 0, 64, 1.0);
            push(instance.kernel, in, 1, 64, 1.0);
            // No applyParamChanges() call comes first: the stage count checked below shows that
            // process() brings the list to the mode's target by itself.
            up->process();
            down->process();
            s->process();
        }
        EXPECT_EQ(up->stageCount(), 2 * (static_cast<int32_t>(c.mode) - 1));
        EXPECT_EQ(s->inputLatency, c.latency) << c.mode;
        EXPECT_DOUBLE_EQ(s->sampleRate, 44100.0);
        ASSERT_EQ(s->received.size(), 2u);
        // Three rounds of 64 frames come back as 192 at every factor, since each doubling is
        // undone by one decimator.
        EXPECT_EQ(s->received[1].size(), 192u) << c.mode;
        // The sink is local to this pass, so down must let go of it before the delete. Both
        // resamplers stay in processes and are unlinked once more, then deleted, by the
        // destructor.
        up->unlinkPorts();
        down->unlinkPorts();
        delete s;
    }
}

TEST_F(ResamplerFixture, OneTimesPassesTheInputStraightThrough) {
    prototypes();
    setMode(1.0);
    CModResampler* up = create(true);
    sink = makeSink(instance);
    up->addOutputLink(sink, 0, 0);
    CProcessLink* in = feed(up, 0, 1);
    push(instance.kernel, in, 0, 16, 0.75);
    up->process();
    sink->process();
    EXPECT_EQ(up->stageCount(), 0);
    ASSERT_EQ(sink->received.size(), 1u);
    // The value stays 0.75 because no interpolator, which would double the even frames, is in the
    // path.
    EXPECT_EQ(sink->received[0], std::vector<double>(16, 0.75));
    EXPECT_EQ(sink->inputLatency, 0);
}

TEST_F(ResamplerFixture, MissingOrWrongPrototypesFailInit) {
    // The mode is still 2.0, whose list has no soft filter, yet init fails: the look-up does not
    // depend on the current target.
    prototypes("modResamplerFilterSoft");
    std::string message;
    create(false, &message);
    EXPECT_EQ(message.rfind("Unable to find object 'shared::audio.modResamplerFilterSoft' (", 0), 0u) << message;
    // A plain object under the expected name lets the look-up succeed, so the second attempt gets
    // as far as the type check.
    make<CObject>(audio, "modResamplerFilterSoft", {});
    create(true, &message);
    EXPECT_EQ(message.rfind("Incompatible type of object 'shared::audio.modResamplerFilterSoft'", 0), 0u) << message;
}

TEST_F(ResamplerFixture, AStageThatCannotBeCreatedStopsTheBuildWithoutRunaway) {
    prototypes("", "modResamplerFilterSoft");
    setMode(4.0);
    CModResampler* up = create(true);
    up->applyParamChanges();
    // The first pair is built; the soft filter of the second fails and its half pair goes.
    EXPECT_EQ(up->stageCount(), 2);
    // The counter moves when a stage takes a new number, so an unchanged value shows that no new
    // stage was numbered, which the stage count alone could not tell.
    const int32_t counter = up->stageCounter;
    up->applyParamChanges();  // the same target is not tried again
    EXPECT_EQ(up->stageCounter, counter);
    setMode(2.0);
    up->applyParamChanges();
    // The 2x target equals the two stages left from the failed build, so the interpolator and
    // steep filter remain and the failing prototype is not needed.
    EXPECT_EQ(up->stageCount(), 2);
}

}  // namespace
}  // namespace cmodresamplertest
}  // namespace qel
