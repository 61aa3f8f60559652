// Router and process switch: routes from parameters, averaging, groups; alternatives from "process-list".
#include <gtest/gtest.h>

#include <utility>

#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Graph/CAudioProcessStack.h"
#include "Sources/Audio/Processes/CModProcessSwitch.h"
#include "Sources/Audio/Processes/CModRouter.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace cmodroutertest {
namespace {

using namespace graphtest;

// A host parameter "host.<name>" with one group of values.
CAudioParam* hostParam(Instance& instance, const char* name, std::vector<double> values) {
    const std::string full = std::string("host.") + name;
    CAudioParam* p = instance.inst.collector->acquireParam(CString(full.c_str()));
    p->setDef(paramtest::numericInfo(full.c_str(), {values}), nullptr, paramtest::kImmediate);
    return p;
}

// An allocation of slot `index` named `name`, remapped to "/host.<target>".
void remappedSlot(CObject* def, int32_t index, const char* name, const char* target) {
    const std::string idx = std::to_string(index);
    const std::string alloc = std::string("alloc") + idx;
    const std::string remap = std::string("remap") + idx;
    const std::string to = std::string("/host.") + target;
    make<CAudioParamAllocDef>(def, alloc.c_str(), {{"param-name", name}, {"index", idx.c_str()}});
    finish(make<CAudioParamRemapDef>(def, remap.c_str(), {{"orig", name}, {"new", to.c_str()}}));
}

struct RouterFixture : ::testing::Test {
    // The router r, its output linked to the sink.
    void makeRouter(bool isOutput, std::vector<double> routing, std::vector<double> grouping) {
        hostParam(instance, "routing", routing);
        hostParam(instance, "grouping", grouping);
        auto* def = make<CModRouterDef>(defRoot.root, "r", {{"is-output", isOutput ? "true" : "false"}});
        remappedSlot(def, 0, "routing", "routing");
        remappedSlot(def, 1, "grouping", "grouping");
        finish(def);
        ASSERT_EQ(def->createProcessTree(r, CString("r"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        r->addOutputLink(sink, 0, 0);
    }
    // The router fed with one round of 32 frames of `values` on `channels` channels, run with
    // the sink.
    void build(bool isOutput, std::vector<double> routing, std::vector<double> grouping, int32_t channels,
               std::vector<double> values) {
        makeRouter(isOutput, std::move(routing), std::move(grouping));
        if (r == nullptr) return;
        CProcessLink* in = feed(r, 0, channels);
        for (int32_t k = 0; k < channels; ++k) push(instance.kernel, in, k, 32, values[k]);
        r->process();
        sink->process();
    }
    ~RouterFixture() override {
        if (r != nullptr) r->unlinkPorts();
        delete r;
        delete sink;
    }
    Instance instance;
    paramtest::Root defRoot;
    CAudioProcessBase* r = nullptr;
    CSink* sink = nullptr;
};

TEST_F(RouterFixture, DefaultsRouteTheFirstTwoInputsIntoGroupZero) {
    build(false, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3}, 4, {1, 2, 3, 4});
    ASSERT_EQ(r->outputChannelCount, 2);
    EXPECT_EQ(r->outputChannels[0].key, 0);
    EXPECT_EQ(r->outputChannels[1].group, 0);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 1.0);
    EXPECT_DOUBLE_EQ(sink->received[1][0], 2.0);
}

TEST_F(RouterFixture, BothInputsToOneChannelAverage) {
    build(false, {1, 1}, {0, 0}, 2, {0.25, 0.75});
    ASSERT_EQ(r->outputChannelCount, 1);
    ASSERT_EQ(sink->received.size(), 1u);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 0.5);
}

TEST_F(RouterFixture, FiveInputsAverageAndRoundingDecidesRoutes) {
    build(false, {1, 1, 1, 1, 1, 2.5, -0.5}, {0, 0, 4}, 7, {1, 2, 3, 4, 5, 7, 9});
    ASSERT_EQ(r->outputChannelCount, 2);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 3.0);
    EXPECT_EQ(r->outputChannels[1].key, 2);   // 2.5 rounds to 3
    EXPECT_EQ(r->outputChannels[1].group, 4);
    EXPECT_DOUBLE_EQ(sink->received[2][0], 7.0);
    EXPECT_EQ(slotsInUse(instance.kernel), 0);
}

// Each route hands its input on with the reference of the ring it came from where the round
// reads the whole chunk; a round that reads part of a chunk (two links whose chunks end apart)
// adds one instead. The sink gets every chunk whole and in order, and no buffer stays taken.
TEST_F(RouterFixture, HandingInputsOnKeepsEveryChunkAndReference) {
    makeRouter(false, {1, 2}, {0, 0});
    ASSERT_NE(r, nullptr);
    // Keys 0 and 1 of the router's port on two links of their own.
    CProcessLink* a = feed(r, 0, 1);
    CProcessLink* b = r->addInputFeed(0, 0, 0.0);
    ASSERT_TRUE(b->current->addChannel(1, 0, 0));
    push(instance.kernel, a, 0, 32, 1.0);
    push(instance.kernel, b, 1, 48, 5.0);
    push(instance.kernel, b, 1, 16, 6.0);
    r->process();  // 32 frames: all of a's chunk, part of b's
    sink->process();
    push(instance.kernel, a, 0, 32, 2.0);
    r->process();  // 16 and 16: part of a's chunk, then the rest of both
    sink->process();
    EXPECT_EQ(sink->rounds, (std::vector<int32_t>{32, 16, 16}));
    ASSERT_EQ(sink->received.size(), 2u);
    std::vector<double> first(32, 1.0), second(48, 5.0);
    first.insert(first.end(), 32, 2.0);
    second.insert(second.end(), 16, 6.0);
    EXPECT_EQ(sink->received[0], first);
    EXPECT_EQ(sink->received[1], second);
    r->unlinkPorts();
    delete r;
    r = nullptr;
    EXPECT_EQ(slotsInUse(instance.kernel), 0);
}

// A composite that hands its input on through forwards, as a container does.
class CForwarder : public CAudioProcessBase {
public:
    CForwarder() { producesOwnOutput = false; }
    void process() override {
        while (processAvailable()) {
            time += frames / sampleRate;
            if (advanceBlock()) return;
        }
    }
};

// A router fed through a forward whose routing hands every input channel on under its own key
// has its rounds taken by the forwarding process as it pushes: the chunks go straight to the
// router's consumer, its own link stays empty and it keeps the forwarder's time. A routing that
// swaps the channels makes it route again from the change on, and back on its own keys it is
// passed again.
TEST_F(RouterFixture, AnIdentityRoutingIsPassedByTheProcessThatForwardsToIt) {
    makeRouter(false, {1, 2}, {0, 0});
    ASSERT_NE(r, nullptr);
    CForwarder* f = makeProcess<CForwarder>(instance, "f");
    f->addInputForward(0, r, 0);
    CProcessLink* in = feed(f, 0, 2);
    CAudioParam* routing = instance.inst.collector->acquireParam(CString("host.routing"));
    auto round = [&](double a, double b) {
        push(instance.kernel, in, 0, 32, a);
        push(instance.kernel, in, 1, 32, b);
        f->process();
        const bool passed = r->directLinks.count() == 1 && r->directLinks[0]->first->rings[0]->isEmpty();
        r->process();
        sink->process();
        return passed;
    };
    auto route = [&](std::vector<double> values) {
        paramtest::Change c(0, 0, std::move(values));
        routing->setValues(c.of(routing), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(r->time);
    };
    round(1.0, 2.0);
    EXPECT_TRUE(round(1.0, 2.0));
    EXPECT_TRUE(round(3.0, 4.0));
    EXPECT_DOUBLE_EQ(r->time, f->time);
    route({2, 1});
    EXPECT_FALSE(round(5.0, 6.0));
    EXPECT_FALSE(round(7.0, 8.0));
    route({1, 2});
    round(9.0, 10.0);
    EXPECT_TRUE(round(11.0, 12.0));
    EXPECT_DOUBLE_EQ(r->time, f->time);
    ASSERT_EQ(sink->received.size(), 2u);
    const double first[] = {1, 1, 3, 6, 8, 9, 11};
    const double second[] = {2, 2, 4, 5, 7, 10, 12};
    ASSERT_EQ(sink->received[0].size(), 7u * 32u);
    for (size_t k = 0; k < 7u * 32u; ++k) {
        ASSERT_DOUBLE_EQ(sink->received[0][k], first[k / 32]) << k;
        ASSERT_DOUBLE_EQ(sink->received[1][k], second[k / 32]) << k;
    }
    f->unlinkPorts();
    delete f;
}

TEST_F(RouterFixture, OutputRouterPicksChannelsAndSilenceWithoutRoutes) {
    build(true, {2, 2, 5}, {0}, 2, {1, 2});
    ASSERT_EQ(r->outputChannelCount, 2);  // internal channel 4 does not reach it
    EXPECT_DOUBLE_EQ(sink->received[0][0], 2.0);
    EXPECT_DOUBLE_EQ(sink->received[1][0], 2.0);
}

TEST_F(RouterFixture, NoRouteGivesSilenceOnKeyZero) {
    build(false, {0, 0}, {0}, 2, {1, 2});
    ASSERT_EQ(r->outputChannelCount, 1);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 0.0);
}

// The alternatives of a switch: mod0 (a First on "g0") and mod1 (a test gain on "g1"), the
// index on "index".
template <class First>
void addAlternatives(CModProcessSwitchDef* d) {
    auto* a = make<First>(d, "mod0", {{"is-prototype", "true"}});
    remappedSlot(a, 0, "gain", "g0");
    finish(a);
    auto* b = make<CTestGainDef>(d, "mod1", {{"is-prototype", "true"}});
    remappedSlot(b, 0, "gain", "g1");
    finish(b);
    remappedSlot(d, 0, "index", "index");
}

struct SwitchFixture : ::testing::Test {
    CModProcessSwitchDef* def(const char* list, std::string* message = nullptr, const char* defIndex = "1") {
        auto* d = make<CModProcessSwitchDef>(defRoot.root, numbered("sw", n++).c_str(),
                                             {{"process-list", list}, {"def-index", defIndex}});
        addAlternatives<CTestGainDef>(d);
        const std::string m = objtest::takeMessage(d->initChilds());
        if (message != nullptr) *message = m;
        return d;
    }
    int32_t n = 0;
    paramtest::Root defRoot;
};

TEST_F(SwitchFixture, ProcessListSyntax) {
    std::string message;
    CModProcessSwitchDef* d = def("0:.mod0;;1:.mod1;0x10:.mod0=alt;#1F:.mod1", &message);
    EXPECT_EQ(message, "<no error>");
    EXPECT_EQ(d->find(16)->definition, d->find(0)->definition);
    EXPECT_EQ(objtest::str(d->find(16)->childName), "alt");
    EXPECT_NE(d->find(31), nullptr);
    def("0:.mod0;x:.mod1", &message);
    EXPECT_EQ(message, "Invalid index value 'x' in item #1.");
    def("-1:.mod0", &message);
    EXPECT_EQ(message, "Invalid index value '-1' in item #0.");
    def("1:.mod0;1:.mod1", &message);
    EXPECT_EQ(message, "Duplicate index value '1' used in item #1.");
    def("0:.mod0;.mod1", &message);
    EXPECT_EQ(message, "No index delimiter ':' found in item #1.");
    def("0:.nothing", &message);
    EXPECT_EQ(message.rfind("Unable to find object '.nothing'", 0), 0u) << message;
}

TEST_F(SwitchFixture, IndexSelectsTheAlternativeWithTheDefaultAsFallback) {
    CModProcessSwitchDef* d = def("0:.mod0;1:.mod1;9:.mod0");
    struct Case {
        double index;
        double expected;  // mod0 multiplies by 2, mod1 by 3
    };
    for (const Case& c : {Case{0, 2.0}, Case{1, 3.0}, Case{9, 2.0}, Case{5, 3.0}, Case{0.4, 2.0}}) {
        Instance instance;
        hostParam(instance, "g0", {2.0});
        hostParam(instance, "g1", {3.0});
        hostParam(instance, "index", {c.index});
        CAudioProcessBase* sw = nullptr;
        ASSERT_EQ(d->createProcessTree(sw, CString("sw"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        CSink* sink = makeSink(instance);
        sw->addOutputLink(sink, 0, 0);
        push(instance.kernel, feed(sw, 0, 1), 0, 32, 1.0);
        sw->process();
        sink->process();
        ASSERT_FALSE(sink->received.empty()) << c.index;
        EXPECT_DOUBLE_EQ(sink->received[0][0], c.expected) << c.index;
        sw->unlinkPorts();
        delete sw;
        delete sink;
    }
}

// A switch on "0:.mod0;1:.mod1;9:.mod0" (mod0 doubles, mod1 triples) fed with 1.0 on one
// channel into a sink, on index 1, after a first round of 32 frames.
struct RunningSwitch {
    explicit RunningSwitch(CModProcessSwitchDef* d) {
        hostParam(instance, "g0", {2.0});
        hostParam(instance, "g1", {3.0});
        index = hostParam(instance, "index", {1.0});
        CAudioProcessBase* p = nullptr;
        EXPECT_EQ(d->createProcessTree(p, CString("sw"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sw = static_cast<CModProcessSwitch*>(p);
        sink = makeSink(instance);
        sw->addOutputLink(sink, 0, 0);
        in = feed(sw, 0, 1);
        run(32);
    }
    ~RunningSwitch() {
        sw->unlinkPorts();
        delete sw;
        delete sink;
    }
    // Sets a host parameter as the collector delivers it at the switch's time.
    void set(const char* name, double value) {
        CAudioParam* param = instance.inst.collector->acquireParam(CString((std::string("host.") + name).c_str()));
        paramtest::Change c(0, 0, {value});
        param->setValues(c.of(param), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(sw->time);
    }
    // Pushes `frames` frames of 1.0 in rounds of at most 64 and runs switch and sink.
    void run(int32_t frames) {
        for (int32_t done = 0; done < frames; done += 64) {
            push(instance.kernel, in, 0, std::min(64, frames - done), 1.0);
            sw->process();
            sink->process();
        }
    }
    int32_t fadeFrames() const { return roundToNearestInt(CModProcessSwitch::kFadeSeconds * sw->sampleRate); }
    const std::vector<double>& out() const { return sink->received[0]; }

    Instance instance;
    CAudioParam* index = nullptr;
    CModProcessSwitch* sw = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
};

// An index that selects the alternative already running keeps its process (the children take
// the new values through their own parameters); another alternative replaces it once its fade
// has passed.
TEST_F(SwitchFixture, IndexOfTheRunningAlternativeKeepsItsProcess) {
    RunningSwitch r(def("0:.mod0;1:.mod1;9:.mod0"));
    struct Step {
        double index;
        bool kept;
        double expected;
    };
    // 1 -> 5 (mod1 through the default) -> 9 (mod0) -> 0 (mod0) -> 1 (mod1).
    const Step steps[] = {{5, true, 3.0}, {9, false, 2.0}, {0, true, 2.0}, {1, false, 3.0}};
    ASSERT_EQ(r.sw->children.count(), 1);
    for (const Step& step : steps) {
        // A mark the switch never sets (a freed child's address may come back for its successor).
        r.sw->children[0]->timeMismatchCount = -1;
        r.set("index", step.index);
        r.run(r.fadeFrames() + 128);
        ASSERT_EQ(r.sw->children.count(), 1) << step.index;
        EXPECT_EQ(r.sw->leaving.count(), 0) << step.index;
        EXPECT_EQ(r.sw->children[0]->timeMismatchCount == -1, step.kept) << step.index;
        EXPECT_DOUBLE_EQ(r.out().back(), step.expected) << step.index;
    }
}

// Another alternative selected while the stream runs: the old chain fades out and the new one
// in over the same frames, y(n) = 3 (0.5 + w) + 2 (0.5 - w) with w = cos(pi n / N) / 2, and
// the old chain keeps its own parameter values while it fades; then it is destroyed. The old
// chain has run its first round only, or a while in its steady form.
TEST_F(SwitchFixture, AnotherAlternativeFadesOverTheOldChain) {
    for (const int32_t before : {0, 256}) {
        RunningSwitch r(def("0:.mod0;1:.mod1;9:.mod0"));
        r.run(before);
        const int32_t n = r.fadeFrames();
        const size_t start = r.out().size();
        r.set("index", 0);
        r.set("g1", 5.0);  // reaches the leaving chain of mod1 only after its fade, that is never
        r.run(n + 256);
        EXPECT_EQ(r.sw->leaving.count(), 0) << before;
        ASSERT_GE(r.out().size(), start + n + 256) << before;
        double worst = 0.0;
        for (int32_t k = 0; k < n + 256; ++k) {
            const long double w = k < n ? 0.5L * std::cos(3.14159265358979323846264338327950288L * k / n) : -0.5L;
            const long double expected = 3.0L * (0.5L + w) + 2.0L * (0.5L - w);
            worst = std::max(worst, static_cast<double>(std::fabs(r.out()[start + k] - expected)));
        }
        EXPECT_LT(worst, 1e-9) << before;
    }
}

// A gain that hands its input on unchanged at unity, as a band that is off does; counts the
// rounds it is called in.
class CPassGainModule : public CTestGainModule {
public:
    bool passesInputThrough() const override { return gain == 1.0; }
    void process() override {
        ++processCount;
        if (gain != 1.0) {
            CTestGainModule::process();
            return;
        }
        for (int32_t k = 0; k < channelCount; ++k) {
            kernel->addRef(input(k)->handle);
            channels[k].handle = input(k)->handle;
        }
    }
    int32_t processCount = 0;
};

class CPassGainDef : public CAudioModuleDef<CAudioProcessTerminal<CPassGainModule>> {
public:
    static CObject* create(CClassTable* t) { return createObject<CPassGainDef>(t); }
};

// The lone child of a switch that would only hand the input on takes no round of its own and
// the input goes straight to the switch's consumers; a change of that child's own parameter
// brings its rounds back from the change on, and back at unity it passes again.
TEST_F(SwitchFixture, AChildThatPassesItsInputOnTakesChangesOfItsOwn) {
    auto* d = make<CModProcessSwitchDef>(defRoot.root, "passing", {{"process-list", "1:.mod0"}});
    auto* a = make<CPassGainDef>(d, "mod0", {{"is-prototype", "true"}});
    remappedSlot(a, 0, "gain", "g0");
    finish(a);
    remappedSlot(d, 0, "index", "index");
    finish(d);
    RunningSwitch r(d);
    ASSERT_EQ(r.sw->children.count(), 1);
    auto* child = static_cast<CAudioProcessTerminalBase*>(r.sw->children[0]);
    ASSERT_EQ(child->activeModules.count(), 1);
    const auto* module = static_cast<const CPassGainModule*>(child->activeModules[0]);
    EXPECT_DOUBLE_EQ(r.out().back(), 2.0);

    r.set("g0", 1.0);
    r.run(128);
    EXPECT_DOUBLE_EQ(r.out().back(), 1.0);
    const int32_t rounds = module->processCount;
    r.run(256);
    EXPECT_EQ(module->processCount, rounds);
    const size_t start = r.out().size();
    r.set("g0", 2.0);
    r.run(128);
    ASSERT_EQ(r.out().size(), start + 128);
    for (size_t k = start; k < r.out().size(); ++k) EXPECT_DOUBLE_EQ(r.out()[k], 2.0) << k - start;
    EXPECT_GT(module->processCount, rounds);
    r.set("g0", 1.0);
    r.run(128);
    EXPECT_DOUBLE_EQ(r.out().back(), 1.0);
}

// Three layers of a stacked switch on "1:.mod0;2:.mod1" (mod0 hands its input on at unity,
// mod1 triples), each layer with its own gain and index (its element), fed with 1.0 and 0.5 on
// two channels into a sink.
struct PassingChain {
    explicit PassingChain(paramtest::Root& root) {
        auto* d = make<CModProcessSwitchDef>(root.root, "chain",
                                             {{"process-list", "1:.mod0;2:.mod1"},
                                              {"is-stacked", "true"},
                                              {"stack-param", "layers"}});
        addAlternatives<CPassGainDef>(d);
        make<CAudioParamAllocDef>(d, "allocLayers", {{"param-name", "layers"}, {"index", "1"}});
        finish(make<CAudioParamRemapDef>(d, "remapLayers", {{"orig", "layers"}, {"new", "/host.layers"}}));
        finish(d);
        hostParam(instance, "g0", {1.0, 1.0, 1.0});
        hostParam(instance, "g1", {3.0, 3.0, 3.0});
        hostParam(instance, "index", {1.0, 1.0, 1.0});
        hostParam(instance, "layers", {3.0});
        EXPECT_EQ(d->createProcessTree(s, CString("chain"), &instance.context, 0.0, 0, 0, false, false, false),
                  nullptr);
        sink = makeSink(instance);
        s->addOutputLink(sink, 0, 0);
        in = feed(s, 0, 2);
    }
    ~PassingChain() {
        s->unlinkPorts();
        delete s;
        delete sink;
    }
    CAudioProcessStack* stack() const { return static_cast<CAudioProcessStack*>(s); }
    CModProcessSwitch* layer(int32_t l) const { return static_cast<CModProcessSwitch*>(stack()->runList[l]); }
    CAudioProcessTerminalBase* child(int32_t l) const {
        return static_cast<CAudioProcessTerminalBase*>(layer(l)->children[0]);
    }
    // The rounds the pass-through module of layer l was called in (its current one).
    int32_t rounds(int32_t l) const {
        const auto* m = dynamic_cast<const CPassGainModule*>(child(l)->activeModules[0]);
        return m != nullptr ? m->processCount : -1;
    }
    // True when the last round passed layer l by: its child's pass-on was found on its own port
    // (the stack asked), not on its switch's (a round of the switch handed it on).
    bool passedBy(int32_t l) const { return child(l)->passOnPort == child(l)->mainInput; }
    // Element l of a host parameter from the next round on.
    void set(const char* name, int32_t l, double value) {
        CAudioParam* param = instance.inst.collector->acquireParam(CString((std::string("host.") + name).c_str()));
        paramtest::Change c(0, l, {value});
        param->setValues(c.of(param), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(s->time);
    }
    // `frames` frames in rounds of 64.
    void run(int32_t frames) {
        for (int32_t done = 0; done < frames; done += 64) {
            push(instance.kernel, in, 0, std::min(64, frames - done), 1.0);
            push(instance.kernel, in, 1, std::min(64, frames - done), 0.5);
            s->process();
            sink->process();
        }
    }

    Instance instance;
    CAudioProcessBase* s = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
};

// While every layer of the chain would only hand its input on, the stack takes the input past
// them all (no layer's module is called, every layer keeps the stack's time); a layer that stops
// passing (its gain off unity, another alternative fading in) makes the rounds go through the
// layers again from that round on, and the chain is passed again once it passes throughout.
TEST_F(SwitchFixture, AStackOfPassingLayersHandsItsInputPastThemUntilOneStopsPassing) {
    PassingChain c(defRoot);
    c.run(128);
    ASSERT_EQ(c.stack()->runList.count(), 3);
    const int32_t before[3] = {c.rounds(0), c.rounds(1), c.rounds(2)};
    c.run(256);
    for (int32_t l = 0; l < 3; ++l) {
        EXPECT_TRUE(c.passedBy(l)) << l;
        EXPECT_EQ(c.rounds(l), before[l]) << l;
        EXPECT_DOUBLE_EQ(c.layer(l)->time, c.s->time) << l;
        EXPECT_DOUBLE_EQ(c.layer(l)->children[0]->time, c.s->time) << l;
    }
    ASSERT_EQ(c.sink->received[0].size(), 384u);
    for (size_t k = 0; k < 384; ++k) {
        ASSERT_DOUBLE_EQ(c.sink->received[0][k], 1.0) << k;
        ASSERT_DOUBLE_EQ(c.sink->received[1][k], 0.5) << k;
    }

    // The middle layer at a gain of 2 from this round on: its module runs, the others still
    // hand on within their own rounds.
    c.set("g0", 1, 2.0);
    c.run(128);
    for (size_t k = 384; k < 512; ++k) {
        ASSERT_DOUBLE_EQ(c.sink->received[0][k], 2.0) << k;
        ASSERT_DOUBLE_EQ(c.sink->received[1][k], 1.0) << k;
    }
    EXPECT_GT(c.rounds(1), before[1]);
    EXPECT_EQ(c.rounds(0), before[0]);
    EXPECT_FALSE(c.passedBy(0));
    c.set("g0", 1, 1.0);
    c.run(64);
    const int32_t again = c.rounds(1);
    c.run(128);
    EXPECT_EQ(c.rounds(1), again);
    EXPECT_TRUE(c.passedBy(0));
    EXPECT_DOUBLE_EQ(c.sink->received[0].back(), 1.0);

    // The last layer switches to mod1 (x3): the fade takes the rounds through the layers,
    // y(n) = 1 (0.5 + w) + 3 (0.5 - w), w = cos(pi n / N) / 2, and passes nothing past them.
    const int32_t n = roundToNearestInt(CModProcessSwitch::kFadeSeconds * c.s->sampleRate);
    const size_t start = c.sink->received[0].size();
    c.set("index", 2, 2.0);
    c.run(n + 256);
    ASSERT_GE(c.sink->received[0].size(), start + n + 256);
    double worst = 0.0;
    for (int32_t k = 0; k < n + 256; ++k) {
        const long double w = k < n ? 0.5L * std::cos(3.14159265358979323846264338327950288L * k / n) : -0.5L;
        const long double expected = 1.0L * (0.5L + w) + 3.0L * (0.5L - w);
        worst = std::max(worst, static_cast<double>(std::fabs(c.sink->received[0][start + k] - expected)));
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_FALSE(c.passedBy(0));
    EXPECT_EQ(c.layer(2)->leaving.count(), 0);
    EXPECT_DOUBLE_EQ(c.layer(2)->time, c.s->time);
}

// A change during a fade waits for its end, and then selects with the latest index; a reset in
// the middle of a fade leaves only the new chain.
TEST_F(SwitchFixture, ChangesDuringAFadeWaitAndResetEndsIt) {
    RunningSwitch r(def("0:.mod0;1:.mod1;9:.mod0"));
    const int32_t n = r.fadeFrames();
    r.set("index", 0);
    r.run(64);
    ASSERT_EQ(r.sw->leaving.count(), 1);
    r.set("index", 9);  // mod0 again: nothing to do once the fade has ended
    r.set("index", 1);  // back to mod1: a second fade, after the first one
    r.run(n);
    EXPECT_EQ(r.sw->currentIndex, 1);
    EXPECT_EQ(r.sw->leaving.count(), 1);
    r.run(n + 128);
    EXPECT_EQ(r.sw->leaving.count(), 0);
    EXPECT_DOUBLE_EQ(r.out().back(), 3.0);

    r.set("index", 0);
    r.run(64);
    ASSERT_EQ(r.sw->leaving.count(), 1);
    r.sw->reset();
    EXPECT_EQ(r.sw->leaving.count(), 0);
    r.run(64);
    EXPECT_DOUBLE_EQ(r.out().back(), 2.0);
}

TEST_F(SwitchFixture, AllPassBankChainsCopiesForTheElementsAbove) {
    auto* d = make<CModProcessSwitchDef>(defRoot.root, "bank",
                                         {{"process-list", "0:.mod0"}, {"is-allpass-bank", "true"}});
    auto* a = make<CTestGainDef>(d, "mod0", {{"is-prototype", "true"}});
    remappedSlot(a, 0, "gain", "g0");
    finish(a);
    remappedSlot(d, 1, "count", "count");
    finish(d);
    Instance instance;
    hostParam(instance, "g0", {2.0});
    hostParam(instance, "count", {8.0});
    CAudioProcessBase* sw = nullptr;
    ASSERT_EQ(d->createProcessTree(sw, CString("sw"), &instance.context, 0.0, 0, 2, false, false, false), nullptr);
    CSink* sink = makeSink(instance);
    sw->addOutputLink(sink, 0, 0);
    push(instance.kernel, feed(sw, 0, 1), 0, 16, 1.0);
    sw->process();
    sink->process();
    auto* bank = static_cast<CModProcessSwitch*>(sw);
    ASSERT_EQ(bank->children.count(), 5);
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(bank->children[k]->elementIndex, 3 + k);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 32.0);  // five copies of x2 in series
    sw->unlinkPorts();
    delete sw;
    delete sink;
}

}  // namespace
}  // namespace cmodroutertest
}  // namespace qel
