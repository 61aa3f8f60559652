// Container process: automatic chain and explicit links, nodes, run order, bypass states.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Processes/CModNode.h"
#include "Sources/Core/CDebugLog.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocesstest {
namespace {

using namespace graphtest;

// Builds a container process from gain children, nodes and links, feeds it one channel and checks
// the output against the gains on the path. A test first declares children and links on the
// definition; build() then finishes it, creates the process tree and connects feed and sink, so
// declarations must come before it. Each run() returns the frames of its own round. Besides the
// audio, the tests look at the run order, the output list and which children have a process. The
// bypass tests extend the fixture with a fixed chain whose middle child a host parameter switches
// out.
struct ContainerFixture : ::testing::Test {
    // Automatic links are off, so a test gets just the links it declares; a test that wants the
    // chain sets the attribute again before build().
    ContainerFixture() {
        def = make<CAudioProcessDef>(defRoot.root, "c", {{"is-auto-links", "false"}}, nullptr, "audio:process-def");
    }
    // c and sink stay null in a test that does not call build(), and deleting null does nothing.
    ~ContainerFixture() override {
        if (c != nullptr) c->unlinkPorts();
        delete c;
        delete sink;
    }
    // A gain child whose gain is the host parameter "host.<name>" with that value.
    CTestGainDef* gainChild(const char* name, double value,
                            std::initializer_list<std::pair<const char*, const char*>> attrs = {}) {
        auto* g = make<CTestGainDef>(def, name, attrs, nullptr, "audio:modTestGain");
        make<CAudioParamAllocDef>(g, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        // The remap takes the path with its leading slash, "/host.a"; the collector is asked for
        // the same name without it, hence the + 1 below.
        const std::string target = std::string("/host.") + name;
        finish(make<CAudioParamRemapDef>(g, "remap", {{"orig", "gain"}, {"new", target.c_str()}}));
        finish(g);
        CAudioParam* p = instance.inst.collector->acquireParam(CString(target.c_str() + 1));
        p->setDef(paramtest::numericInfo(target.c_str() + 1, {{value}}), nullptr, paramtest::kImmediate);
        return g;
    }
    // "*" stands for the container itself: its input as a source, its output as a destination. A
    // suffix as in "side/1" picks the input port of a child.
    void link(const char* src, const char* dst, const char* bypass = nullptr) {
        // The running number gives every link definition a name of its own, even when two links
        // join the same ends.
        const std::string name = numbered("link", linkCount++);
        if (bypass != nullptr) {
            make<CAudioProcessLinkDef>(def, name.c_str(), {{"src", src}, {"dst", dst}, {"bypass-state-id", bypass}});
        } else {
            make<CAudioProcessLinkDef>(def, name.c_str(), {{"src", src}, {"dst", dst}});
        }
    }
    void node(const char* name) { make<CModNodeDef>(def, name, {}, nullptr, "audio:modNode"); }
    void build() {
        // The definition is finished here and not earlier, since children and links are added to
        // it up to this point.
        finish(def);
        ASSERT_EQ(def->createProcessTree(c, CString("c"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        c->addOutputLink(sink, 0, 0);
        in = feed(c, 0, 1);
    }
    std::vector<double> run(int32_t n, double v) {
        // The sink keeps the frames of all rounds, so the old size marks where this round starts.
        // After a round of 64 frames, run(32, v) returns 32 values, not 96.
        const size_t before = sink->received.empty() ? 0 : sink->received[0].size();
        push(instance.kernel, in, 0, n, v);
        c->process();
        sink->process();
        // Without any received channel there is nothing to index, so the result is empty.
        if (sink->received.empty()) return {};
        return std::vector<double>(sink->received[0].begin() + static_cast<long>(before), sink->received[0].end());
    }
    CAudioProcess* container() { return static_cast<CAudioProcess*>(c); }
    // The name must belong to a child the container knows, as the entry is dereferenced unchecked.
    // The result is null for a child that has no process at the moment.
    CAudioProcessBase* childProcess(const char* name) {
        return container()->childByName(CString(name))->process;
    }

    Instance instance;
    paramtest::Root defRoot;
    CAudioProcessDef* def = nullptr;
    CAudioProcessBase* c = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
    int32_t linkCount = 0;
};

// Children and links are declared back to front, so the order a, b can come only from following
// the links.
TEST_F(ContainerFixture, ExplicitChainRunsInOrderAndFeedsTheOutput) {
    gainChild("b", 3.0);
    gainChild("a", 2.0);
    link("b", "*");
    link("a", "b");
    link("*", "a");
    build();
    const std::vector<double> out = run(64, 1.0);
    ASSERT_EQ(out.size(), 64u);
    // 1.0 * 2.0 * 3.0 = 6.0.
    EXPECT_DOUBLE_EQ(out[0], 6.0);
    ASSERT_EQ(container()->runOrder.count(), 2);
    EXPECT_EQ(container()->runOrder[0], childProcess("a"));
    EXPECT_EQ(container()->runOrder[1], childProcess("b"));
    EXPECT_DOUBLE_EQ(run(32, 0.5)[31], 3.0);
}

TEST_F(ContainerFixture, EmptyContainerPassesItsInputThrough) {
    build();
    EXPECT_DOUBLE_EQ(run(16, 0.25)[15], 0.25);
    EXPECT_EQ(container()->runOrder.count(), 0);
}

TEST_F(ContainerFixture, NodeSourcesAreSubstitutedAndSummed) {
    gainChild("a", 2.0);
    gainChild("b", 3.0);
    node("n");
    link("*", "a");
    link("*", "b");
    link("a", "n");
    link("b", "n");
    // The node's sources take its place, so a and b both feed the output: 1.0 * 2.0 + 1.0 * 3.0 =
    // 5.0.
    link("n", "*");
    build();
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 5.0);
    EXPECT_EQ(childProcess("n"), nullptr);  // a node never gets a process
}

TEST_F(ContainerFixture, LinkFromInputToOutputTakesNoPart) {
    link("*", "*");
    build();
    // The direct link leaves no entry in the output list, the same state as in a container without
    // links.
    EXPECT_TRUE(container()->outputList.isEmpty());
    EXPECT_DOUBLE_EQ(run(8, 0.5)[7], 0.5);  // no provider: the input passes through
}

TEST_F(ContainerFixture, EqualLinksCountTwiceAndSurviveLosingOne) {
    gainChild("a", 2.0);
    make<CAudioProcessBypassStateDef>(def, "state", {{"id", "4"}, {"param", "bp"}, {"value", "1.0"}});
    link("*", "a");
    link("a", "*");
    // The same connection again, this time tied to bypass state 4.
    link("a", "*", "4");
    build();
    // The audio of a is added once, giving 2.0 and not 4.0; the second link shows just in the
    // entry's count.
    EXPECT_DOUBLE_EQ(run(8, 1.0)[0], 2.0);
    ASSERT_EQ(container()->outputList.count(), 1);
    EXPECT_EQ(container()->outputList[0].count, 2);
}

TEST_F(ContainerFixture, PrototypesAndChildrenNotFedOnPortZeroGetNoProcess) {
    gainChild("a", 2.0);
    gainChild("side", 3.0);
    gainChild("proto", 5.0, {{"is-prototype", "true"}});
    link("*", "a");
    link("a", "*");
    // side is fed on port 1 alone, which is not enough for a process, so its link to the output
    // adds nothing.
    link("*", "side/1");
    link("side", "*");
    link("proto", "*");
    build();
    EXPECT_DOUBLE_EQ(run(8, 1.0)[0], 2.0);
    // The two cases differ: a prototype has no entry in the container at all, while side has an
    // entry whose process is null.
    EXPECT_EQ(container()->childByName(CString("proto")), nullptr);
    EXPECT_EQ(childProcess("side"), nullptr);
    EXPECT_EQ(container()->runOrder.count(), 1);
}

TEST_F(ContainerFixture, AutoChainEndingInANodeFeedsItsSourcesToTheOutput) {
    def->setAttribute("is-auto-links", "true", false);
    gainChild("a", 2.0, {{"bypass-state-id", "-1"}});
    // If b were in the chain, the output would be 6.0 instead of 2.0.
    gainChild("b", 3.0, {{"bypass-state-id", "-1"}, {"is-outoforder", "true"}});
    node("n");
    build();
    EXPECT_DOUBLE_EQ(run(8, 1.0)[0], 2.0);  // in -> a -> n -> out; b stays out of the chain
    EXPECT_EQ(childProcess("b"), nullptr);
}

TEST_F(ContainerFixture, CycleIsLoggedAndItsChildrenDoNotRun) {
    // mkstemp replaces the X characters in place, so this must be a writable array and not a
    // string literal.
    char path[] = "/tmp/graph_seq_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Just the unique name is needed; the log writes to the file by its path.
    close(fd);
    setDebugLogPath(path);
    gainChild("a", 2.0);
    gainChild("b", 3.0);
    // Port 0 of a is fed, so a does not drop out for lack of input. The cycle comes from l1 and
    // l2: a waits for b on port 1 and b waits for a.
    make<CAudioProcessLinkDef>(def, "l0", {{"src", "*"}, {"dst", "a"}});
    make<CAudioProcessLinkDef>(def, "l1", {{"src", "b"}, {"dst", "a/1"}});
    make<CAudioProcessLinkDef>(def, "l2", {{"src", "a"}, {"dst", "b"}});
    make<CAudioProcessLinkDef>(def, "l3", {{"src", "b"}, {"dst", "*"}});
    build();
    run(16, 1.0);
    // The log path is global, so it is reset before the file is read and before other tests run.
    setDebugLogPath(nullptr);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path);
    EXPECT_NE(text.str().find("process seq err"), std::string::npos);
    EXPECT_EQ(container()->runOrder.count(), 0);
}

TEST_F(ContainerFixture, DuplicateChildNamesAndWrongDefinitionClassFail) {
    gainChild("a", 1.0);
    // The definition is called "a2", but its "name" attribute makes the process name "a", which
    // collides with the first child.
    gainChild("a2", 1.0, {{"name", "a"}});
    // build() expects success, so this test finishes the definition and creates the tree itself,
    // into a local pointer that it deletes.
    finish(def);
    CAudioProcessBase* p = nullptr;
    CError* err = def->createProcessTree(p, CString("c"), &instance.context, 0.0, 0, 0, false, false, false);
    EXPECT_EQ(objtest::takeMessage(err), "Duplicate audio process name 'a'.");
    delete p;
    auto* plain = new CAudioProcess;
    // A gain definition is not a container definition, so init() must refuse it.
    plain->definition = make<CTestGainDef>(defRoot.root, "g", {});
    EXPECT_EQ(objtest::takeMessage(plain->init()), "Audio process def of invalid class supplied.");
    delete plain;
}

// Bypass state 1 on "host.bypass", reached through the container's remap of "c.bp": the state
// parameter exists only as a remap, as the product's do.
struct BypassFixture : ContainerFixture {
    // Runs before each test body, so the tests start with a built chain of a, b and z: 2.0 * 3.0 *
    // 5.0 = 30.0, or 10.0 without b.
    void SetUp() override {
        def->setAttribute("is-auto-links", "true", false);
        gainChild("a", 2.0, {{"bypass-state-id", "-1"}});
        // b is the child tied to state 1; a and z carry -1 and stay in the chain when that state
        // changes.
        gainChild("b", 3.0, {{"bypass-state-id", "1"}});
        gainChild("z", 5.0, {{"bypass-state-id", "-1"}});
        make<CAudioProcessBypassStateDef>(def, "state", {{"id", "1"}, {"param", "bp"}, {"value", "1.0"}});
        finish(make<CAudioParamRemapDef>(def, "remap", {{"orig", "bp"}, {"new", "/host.bypass"}}));
        bypass = instance.inst.collector->acquireParam(CString("host.bypass"));
        // Starts away from the state's value of 1.0, so b takes part at first.
        bypass->setDef(paramtest::numericInfo("host.bypass", {{0.0}}), nullptr, paramtest::kImmediate);
        build();
    }
    // Sets the host parameter for one group, or for all with kWholeSet; the tests see the chain
    // change in the next run().
    void setBypass(double v, int32_t group = 0) {
        paramtest::Change change(group, 0, {v});
        bypass->setValues(change.of(bypass), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(c->time);
    }
    void setGain(const char* name, double v) {
        CAudioParam* p = instance.inst.collector->acquireParam(CString((std::string("host.") + name).c_str()));
        paramtest::Change change(0, 0, {v});
        p->setValues(change.of(p), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(c->time);
    }
    CAudioParam* bypass = nullptr;
};

TEST_F(BypassFixture, ActiveStateTakesTheChildOutOfTheChainAndBackIn) {
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 30.0);
    ASSERT_NE(childProcess("b"), nullptr);
    CAudioProcessBase* a = childProcess("a");
    // 0.95 already counts as the state's value 1.0, so the comparison is not exact.
    setBypass(0.95);
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 10.0);
    EXPECT_EQ(childProcess("b"), nullptr);
    EXPECT_EQ(childProcess("a"), a);  // unchanged links keep their processes
    setBypass(0.0);
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 30.0);
    EXPECT_NE(childProcess("b"), nullptr);
}

// The child a bypass state takes out is parked: nothing reaches it meanwhile, and when the
// state lets it in again the same process comes back with the values its parameter took.
TEST_F(BypassFixture, ChildTakenOutIsParkedAndRevivedWithItsCurrentValues) {
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 30.0);
    CAudioProcessBase* b = childProcess("b");
    ASSERT_NE(b, nullptr);
    setBypass(1.0);
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 10.0);
    // The entry's process is null while b is out, and the object itself waits in parked.
    EXPECT_EQ(container()->childByName(CString("b"))->parked, b);
    setGain("b", 4.0);
    setGain("b", 7.0);
    // Neither change was queued on the parked process, so such changes do not pile up while it is
    // out.
    EXPECT_TRUE(b->paramQueue.isEmpty());
    setBypass(0.0);
    // 2.0 * 7.0 * 5.0 = 70.0: the revived process starts with the latest value, not with 3.0 or
    // 4.0.
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 70.0);
    EXPECT_EQ(childProcess("b"), b);
    EXPECT_EQ(container()->childByName(CString("b"))->parked, nullptr);
    setGain("b", 0.5);
    // 2.0 * 0.5 * 5.0 = 5.0 shows that changes reach the process again after its return.
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 5.0);
}

TEST_F(BypassFixture, ChangeForAnotherGroupCausesNoRebuildAndAllGroupsAlwaysApply) {
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 30.0);
    // The value matches the state, but it is set for group 1, so the chain keeps b and still gives
    // 30.0.
    setBypass(1.0, 1);
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 30.0);
    EXPECT_NE(childProcess("b"), nullptr);
    setBypass(1.0, CAudioParamChange::kWholeSet);
    EXPECT_DOUBLE_EQ(run(16, 1.0)[0], 10.0);
}

}  // namespace
}  // namespace caudioprocesstest
}  // namespace qel
