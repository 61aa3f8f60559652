// Parameter collector: acquisition, offers, the once-per-block hand-over to bound processes, observers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioParamBinding.h"
#include "Sources/Audio/Params/CAudioParamRegistryHooks.h"
#include "Sources/Core/CBridge.h"
#include "tests/Audio/ParamCollectorTestUtil.h"

namespace qel {
namespace caudioparamcollectortest {
namespace {

using namespace paramtest;

struct CollectorFixture : ::testing::Test {
    CollectorFixture() {
        gain = inst.collector->acquireParam(CString("plugin.mod.gain"));
        gain->setDef(numericInfo("plugin.mod.gain", {{0, 0, 0}}), nullptr, kImmediate);
    }
    void set(CAudioParam* p, int32_t g, int32_t e, double v, double t = 0.0) {
        Change change(g, e, {v});
        p->setValues(change.of(p), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, t});
    }
    Instance inst;
    CAudioParam* gain = nullptr;
};

TEST_F(CollectorFixture, AcquisitionReturnsOneParameterPerName) {
    EXPECT_EQ(inst.collector->acquireParam(CString("plugin.mod.gain")), gain);
    EXPECT_EQ(gain->collector, inst.collector);
    EXPECT_EQ(std::string(gain->getName().narrowData()), "plugin.mod.gain");
    CAudioParam* other = inst.collector->acquireParam(CString("plugin.mod.freq"));
    EXPECT_NE(other, gain);
    EXPECT_FALSE(other->info.isDefined);
}

// A change queued between blocks reaches the bound process at the next hand-over, with its time
// stamp moved onto the block's time line; the record is shared, not copied.
TEST_F(CollectorFixture, ChangesArriveOncePerBlockSharedByReference) {
    Process a, b;
    a.bind(inst.collector, gain);
    b.bind(inst.collector, gain, -1, 1);
    a.drain();
    b.drain();

    set(gain, 0, 1, 7.0, 0.25);
    EXPECT_EQ(a.queue.count(), 0);  // not before the block starts
    EXPECT_EQ(a.changed, 0);

    inst.env->runningTime = 2.0;
    inst.collector->applyPendingChanges(inst.env->runningTime.load());
    ASSERT_EQ(a.queue.count(), 1);
    ASSERT_EQ(b.queue.count(), 1);
    EXPECT_EQ(a.changed, 1);
    EXPECT_EQ(b.changed, 1);
    CAudioParamPendingChange* record = a.queue.head()->record;
    EXPECT_EQ(record, b.queue.head()->record);
    bool inPending = false;
    for (const auto* node = gain->pending.head(); node != nullptr; node = node->next) {
        inPending = inPending || node->record == record;
    }
    EXPECT_TRUE(inPending);
    EXPECT_EQ(record->refCount(), 3);  // parameter's pending list and two process queues
    EXPECT_DOUBLE_EQ(record->timeStamp, 2.25);

    a.drain();
    EXPECT_DOUBLE_EQ(a.value(0, 1), 7.0);
    b.drain();
    EXPECT_EQ(record->refCount(), 1);

    // A block without changes hands nothing over; what the last one handed over (the
    // definition's immediate change and ours) is folded into the audio-side copy, so that
    // pending lists do not grow while no batch comes.
    EXPECT_EQ(gain->pending.count(), 2);
    inst.collector->applyPendingChanges(3.0);
    EXPECT_EQ(a.queue.count(), 0);
    EXPECT_EQ(gain->pending.count(), 0);
    EXPECT_DOUBLE_EQ(valueOf(gain->audioValues, 0, 1), 7.0);
    inst.collector->applyPendingChanges(3.5);
    EXPECT_EQ(gain->pending.count(), 0);

    // The next batch is handed over the same way.
    set(gain, 0, 2, 9.0);
    inst.collector->applyPendingChanges(4.0);
    EXPECT_DOUBLE_EQ(valueOf(gain->audioValues, 0, 1), 7.0);
    EXPECT_DOUBLE_EQ(valueOf(gain->audioValues, 0, 2), 0.0);
    EXPECT_EQ(gain->pending.count(), 1);
    EXPECT_EQ(a.drain().size(), 1u);
}

TEST_F(CollectorFixture, InactiveEnvironmentMergesActiveKeepsEveryRecordInOrder) {
    Process p;
    p.bind(inst.collector, gain);
    p.drain();

    inst.env->isActive = false;
    set(gain, 0, 2, 1.0);
    set(gain, 0, 2, 2.0);
    inst.collector->applyPendingChanges(0.0);
    auto seen = p.drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].second, 2.0);

    inst.env->isActive = true;
    set(gain, 0, 2, 3.0);
    set(gain, 0, 2, 4.0);
    inst.collector->applyPendingChanges(0.0);
    seen = p.drain();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0].second, 3.0);
    EXPECT_DOUBLE_EQ(seen[1].second, 4.0);
    EXPECT_DOUBLE_EQ(p.value(0, 2), 4.0);
}

// While inactive, a change merges into its parameter's record of the same group and time among
// the records of other parameters and groups, not across a later whole-set record of its
// parameter, and never into what an earlier batch (the same list, handed over) held.
TEST_F(CollectorFixture, InactiveChangesMergeIntoTheirOwnParametersRecordsOfThisBatch) {
    CAudioParam* freq = inst.collector->acquireParam(CString("plugin.mod.freq"));
    freq->setDef(numericInfo("plugin.mod.freq", {{0, 0}, {0, 0}}), nullptr, kImmediate);
    gain->setDef(numericInfo("plugin.mod.gain", {{0, 0}, {0, 0}}), nullptr, kImmediate);
    Process g, f;
    g.bind(inst.collector, gain);
    f.bind(inst.collector, freq);
    inst.collector->applyPendingChanges(0.0);
    g.drain();
    f.drain();
    const auto values = [](const std::vector<std::pair<double, double>>& seen) {
        std::vector<double> v;
        for (const auto& s : seen) v.push_back(s.second);
        return v;
    };

    inst.env->isActive = false;
    set(gain, 0, 0, 1.0);
    set(freq, 0, 0, 10.0);
    set(gain, 1, 0, 2.0);
    set(freq, 1, 0, 20.0);
    set(gain, 0, 0, 3.0);   // into gain's first record, past three others
    set(freq, 1, 0, 30.0);  // into freq's second
    set(gain, 0, 1, 4.0, 0.5);  // another time: a record of its own
    set(gain, CAudioParamChange::kWholeSet, 0, 5.0);
    set(gain, 0, 0, 6.0);  // not into the first record: the whole-set one stands between
    set(gain, 0, 0, 7.0);  // into the one after it
    inst.collector->applyPendingChanges(1.0);
    EXPECT_EQ(values(g.drain()), (std::vector<double>{3.0, 2.0, 4.0, 5.0, 7.0}));
    EXPECT_EQ(values(f.drain()), (std::vector<double>{10.0, 30.0}));

    // The next batch, in the list the hand-over emptied: nothing of the last one to merge into,
    // also where the hand-over moved a record onto these changes' time.
    set(gain, 0, 0, 8.0, 1.0);
    set(gain, 0, 0, 9.0, 1.0);
    set(freq, 1, 0, 40.0, 1.0);
    inst.collector->applyPendingChanges(2.0);
    EXPECT_EQ(values(g.drain()), (std::vector<double>{9.0}));
    EXPECT_EQ(values(f.drain()), (std::vector<double>{40.0}));
    EXPECT_DOUBLE_EQ(g.value(0, 0), 9.0);
    EXPECT_DOUBLE_EQ(f.value(1, 0), 40.0);
}

// Changes queued on another thread arrive at the next hand-over, all of them, in queue order.
TEST_F(CollectorFixture, RecordsFromAnotherThreadArriveInOrder) {
    Process p;
    p.bind(inst.collector, gain);
    p.drain();
    inst.env->isActive = true;
    platform::Thread writer;
    ASSERT_EQ(writer.start([&] {
        for (int i = 1; i <= 200; ++i) set(gain, 0, 0, i);
    }), 0);
    writer.join();
    inst.collector->applyPendingChanges(1.0);
    const auto seen = p.drain();
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_DOUBLE_EQ(seen[i].second, i + 1.0);
}

// The match rule of bindings, as a table: {change group, first, count, truncate, single group,
// single element} against {binding group, element}.
TEST(CAudioParamBindingTest, MatchRule) {
    struct Case {
        int32_t group, first, count;
        bool truncate, singleGroup, singleElement;
        int32_t bindGroup, bindElement;
        bool expected;
    };
    const Case cases[] = {
        {2, 0, 1, false, false, false, 2, -1, true},
        {2, 0, 1, false, false, false, -1, -1, true},
        {2, 0, 1, false, false, false, 1, -1, false},
        {0, 0, 1, false, true, false, 5, -1, true},   // single group: group 0 serves all
        {1, 0, 1, false, true, false, 5, -1, false},
        {9999, 0, 1, false, false, false, 3, 7, true},
        {0, 1, 2, true, false, false, 0, 5, true},    // truncation reaches past the range
        {0, 1, 2, false, false, false, 0, 5, false},
        {0, 1, 2, false, false, false, 0, 2, true},
        {0, 1, 2, false, false, false, 0, 0, false},
        {0, 0, 1, false, false, true, 0, 6, true},    // single element: element 0 serves all
        {0, 1, 1, false, false, true, 0, 6, false},
        {0, 2147483647, 1, false, false, false, 0, 2147483647, true},  // no overflow
    };
    for (const Case& k : cases) {
        CAudioParamChange c;
        c.group = k.group;
        c.first = k.first;
        c.count = k.count;
        c.truncate = k.truncate;
        c.format.isSingleGroup = k.singleGroup;
        c.format.isSingleElement = k.singleElement;
        EXPECT_EQ(CAudioParamBinding::matches(c, k.bindGroup, k.bindElement), k.expected)
            << "change group " << k.group << " first " << k.first << " count " << k.count
            << " binding " << k.bindGroup << "/" << k.bindElement;
    }
}

// A process bound after some blocks starts from the audio-side state: one initial record per
// group, then the records of the current cycle that concern it.
TEST_F(CollectorFixture, LateBindingStartsFromAudioSideState) {
    Process early;
    early.bind(inst.collector, gain);
    set(gain, 1, 0, 4.0);  // creates group 1
    inst.collector->applyPendingChanges(0.0);
    set(gain, 0, 0, 5.0);
    inst.collector->applyPendingChanges(1.0);  // group 1 change folded; group 0 change pending
    early.drain();

    Process late;
    late.bind(inst.collector, gain);
    const auto seen = late.drain();
    ASSERT_EQ(seen.size(), 3u);  // groups 0 and 1 of audioValues, then the pending change
    EXPECT_DOUBLE_EQ(seen[0].first, -1.0);
    EXPECT_DOUBLE_EQ(seen[1].first, -1.0);
    EXPECT_DOUBLE_EQ(late.value(1, 0), 4.0);
    EXPECT_DOUBLE_EQ(late.value(0, 0), 5.0);
    EXPECT_DOUBLE_EQ(early.value(0, 0), 5.0);

    // Group-restricted binding: only its own group's initial record.
    Process g1;
    g1.bind(inst.collector, gain, 1, -1);
    EXPECT_EQ(g1.drain().size(), 1u);
}

// A binding that queues no values (a process built to be parked) has them applied to a storage
// straight from the audio side: the same state as draining the queue a binding fills, for every
// kind of binding, with an immediate change still pending behind the initial values.
TEST_F(CollectorFixture, AppliedCurrentValuesEqualTheDrainedQueue) {
    Process early;
    early.bind(inst.collector, gain);
    set(gain, 1, 0, 4.0);
    inst.collector->applyPendingChanges(0.0);
    set(gain, 0, 0, 5.0);
    inst.collector->applyPendingChanges(1.0);
    early.drain();
    Change change(1, 0, {-2.0, 7.0});
    gain->setValues(change.of(gain), nullptr, kImmediate);

    for (const auto& [g, e] : std::vector<std::pair<int32_t, int32_t>>{{-1, -1}, {1, -1}, {0, 0}, {2, -1}}) {
        Process queued;
        queued.bind(inst.collector, gain, g, e);
        queued.drain();
        Process direct;
        if (gain->info.isDefined) direct.storage.setup(gain->info, g, e);
        direct.binding = inst.collector->addBinding(gain, &direct.queue, &direct.storage, &direct.changed, g, e, false);
        EXPECT_TRUE(direct.queue.isEmpty());
        inst.collector->applyCurrentValues(direct.binding, direct.storage);
        ASSERT_EQ(direct.storage.groupCount(), queued.storage.groupCount()) << g << "/" << e;
        for (int32_t k = 0; k < queued.storage.groupCount(); ++k) {
            ASSERT_EQ(direct.storage.elementCount(k), queued.storage.elementCount(k)) << g << "/" << e;
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(direct.value(k, i), queued.value(k, i)) << g << "/" << e << " " << k << "." << i;
        }
    }
}

// Immediate delivery while the tree is built: straight into the parameter's pending list and the
// bound processes, without entering the touched list before the first batch.
TEST_F(CollectorFixture, ImmediateChangesBeforeFirstBatchStayPending) {
    Process p;
    p.bind(inst.collector, gain);
    EXPECT_EQ(p.queue.count(), 1);  // the definition's whole-set change
    Change change(0, 0, {3.0});
    gain->setValues(change.of(gain), nullptr, kImmediate);
    EXPECT_EQ(p.queue.count(), 2);
    EXPECT_EQ(gain->pending.count(), 2);
    EXPECT_EQ(inst.collector->touchedParams.count(), 0);
    inst.collector->applyPendingChanges(0.0);  // no batch: nothing moves
    EXPECT_EQ(gain->pending.count(), 2);
}

// ---- Observers ---------------------------------------------------------------------------------

struct Observer : CBridge {
    void onNotify(const CBridgeNotification* record) override {
        const auto* n = static_cast<const CAudioParamNotify*>(record);
        params.push_back(n->param);
        values.push_back(n->change->count > 0 ? n->change->values[0] : 0.0);
        sources.push_back(n->sourceObject);
        hadLockState = hadLockState && n->lockContext != nullptr;
    }
    std::vector<CAudioParam*> params;
    std::vector<double> values;
    std::vector<const void*> sources;
    bool hadLockState = true;
};

TEST_F(CollectorFixture, ObserversAreNotifiedThroughTheCollectorSubject) {
    CAudioParam* freq = inst.collector->acquireParam(CString("plugin.mod.freq"));
    freq->setDef(numericInfo("plugin.mod.freq", {{100}}), nullptr, kImmediate);
    Observer onGain, onFreq;
    onGain.setTarget(inst.collector, gain);
    onFreq.setTarget(inst.collector, freq);

    int source = 0;
    Change change(0, 1, {6.0});
    CAudioParamChange c = change.of(gain);
    c.source = &source;
    gain->setValues(c, nullptr, kQueued);
    ASSERT_EQ(onGain.params.size(), 1u);
    EXPECT_EQ(onGain.params[0], gain);
    EXPECT_DOUBLE_EQ(onGain.values[0], 6.0);
    EXPECT_EQ(onGain.sources[0], &source);
    EXPECT_TRUE(onGain.hadLockState);
    EXPECT_TRUE(onFreq.params.empty());

    onGain.setTarget(nullptr, nullptr);
    set(gain, 0, 0, 1.0);
    EXPECT_EQ(onGain.params.size(), 1u);
}

// ---- Registries and remaps ---------------------------------------------------------------------

struct FakeRegistry : CAudioParamRegistryHooks {
    FakeRegistry(const char* hierarchy, bool enumerated, std::vector<std::string>* log)
        : prefix(hierarchy), enumerated(enumerated), log(log) {
        object = objtest::makeRoot();
        object->fullName = CString((std::string("plugin.reg-") + hierarchy).c_str());
    }
    ~FakeRegistry() override { CObject::destroyTree(object); }
    const CString& hierarchyPrefixText() const override { return prefix; }
    bool isEnumeratedRegistry() const override { return enumerated; }
    CObject* registryObject() override { return object; }
    bool offerParam(const CString& name, CAudioParam*) override {
        const int32_t n = prefix.length();
        if (name.length() <= n) return false;
        for (int32_t i = 0; i < n; ++i) {
            if (name.charAt(i) != prefix.charAt(i)) return false;
        }
        log->push_back(std::string(prefix.narrowData()) + " <- " + name.narrowData());
        return true;
    }
    void applyInitialPreset() override {
        log->push_back(std::string("initial ") + prefix.narrowData());
        if (onInitial) onInitial();
    }
    void onEnumParamChanged(const CAudioParamChange&, const CAudioParamApplyContext&) override {}

    CString prefix;
    bool enumerated;
    std::vector<std::string>* log;
    CObject* object;
    std::function<void()> onInitial;
};

TEST(CAudioParamCollectorTest, OffersFollowEnumeratedThenLongestPrefixOrder) {
    Instance inst;
    std::vector<std::string> log;
    FakeRegistry master("plugin.modMain.", false, &log);
    FakeRegistry io("plugin.modMain.io-params.", false, &log);
    FakeRegistry comp("plugin.modMain.modCorvantis.compander-params.", true, &log);
    inst.collector->addRegistry(&master);
    inst.collector->addRegistry(&comp);
    inst.collector->addRegistry(&io);

    inst.collector->acquireParam(CString("plugin.modMain.io-params.group-names"));
    EXPECT_TRUE(log.empty());  // not started: no offers yet
    inst.collector->start();
    inst.collector->start();  // second start does nothing
    inst.collector->acquireParam(CString("plugin.modMain.modCorvantis.compander-params.mode-name"));
    inst.collector->acquireParam(CString("plugin.modMain.modCorvantis.compander-params.mode-name"));

    const std::vector<std::string> expected = {
        "plugin.modMain.io-params. <- plugin.modMain.io-params.group-names",
        "plugin.modMain. <- plugin.modMain.io-params.group-names",
        "initial plugin.modMain.modCorvantis.compander-params.",
        "initial plugin.modMain.io-params.",
        "initial plugin.modMain.",
        "plugin.modMain.modCorvantis.compander-params. <- "
        "plugin.modMain.modCorvantis.compander-params.mode-name",
    };
    EXPECT_EQ(log, expected);

    EXPECT_EQ(inst.collector->findRegistry(CString("plugin.reg-plugin.modMain.")), &master);
    EXPECT_EQ(inst.collector->findRegistry(CString("plugin.reg-PLUGIN.modMain.")), nullptr);
    inst.collector->removeRegistry(&master);
    EXPECT_EQ(inst.collector->findRegistry(CString("plugin.reg-plugin.modMain.")), nullptr);
    EXPECT_EQ(inst.collector->registries.count(), 2);
}

// A registry applies its initial preset under its own locks and may acquire parameters from
// there (collectorLock), so the collector must not hold collectorLock around it: another
// thread can take the lock meanwhile.
TEST(CAudioParamCollectorTest, InitialPresetsAreAppliedOutsideTheCollectorLock) {
    Instance inst;
    std::vector<std::string> log;
    FakeRegistry master("plugin.modMain.", false, &log);
    int tries = 0;
    bool lockWasFree = false;
    master.onInitial = [&] {
        ++tries;
        std::thread([&] {
            lockWasFree = inst.collector->collectorLock.tryLock();
            if (lockWasFree) inst.collector->collectorLock.unlock();
        }).join();
    };
    inst.collector->addRegistry(&master);
    inst.collector->start();
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(lockWasFree);
}

TEST(CAudioParamCollectorTest, RemapChainsAreFollowedToTheEnd) {
    Instance inst;
    CAudioParamCollector* c = inst.collector;
    c->setRemap(CString("a.x"), CString("b.x"));
    c->setRemap(CString("b.x"), CString("c.x"));
    c->setRemap(CString("self"), CString("self"));
    EXPECT_TRUE(c->isRemapped(CString("a.x")));
    EXPECT_FALSE(c->isRemapped(CString("self")));
    EXPECT_FALSE(c->isRemapped(CString("c.x")));
    EXPECT_EQ(c->acquireRemappedParam(CString("a.x")), c->acquireParam(CString("c.x")));
    EXPECT_EQ(c->acquireRemappedParam(CString("self")), c->acquireParam(CString("self")));
    // A circle in the table ends instead of looping.
    c->setRemap(CString("c.x"), CString("a.x"));
    EXPECT_NE(c->acquireRemappedParam(CString("a.x")), nullptr);
}

TEST(CAudioParamCollectorTest, InitRequiresAnEnvironment) {
    Root tree;
    auto* collector = static_cast<CAudioParamCollector*>(CAudioParamCollector::create(table()));
    objtest::linkChild(tree.root, "param-collector", collector);
    CError* err = collector->init();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(objtest::takeMessage(err), "Object name attribute 'env' cannot be empty.");
    EXPECT_EQ(collector->setAttribute("env", "^param-collector", false), nullptr);
    err = collector->init();
    ASSERT_NE(err, nullptr);
    EXPECT_NE(objtest::takeMessage(err).find("incompatible type"), std::string::npos);
    EXPECT_EQ(collector->env, nullptr);
}

// ---- Two threads -------------------------------------------------------------------------------

// A writer queues changes while the block thread hands them over: nothing is lost, duplicated or
// reordered, and the process ends on the last value.
TEST_F(CollectorFixture, StressQueueingAgainstHandOver) {
    constexpr int kChanges = 20000;
    Process p;
    p.bind(inst.collector, gain);
    p.drain();
    inst.env->isActive = true;
    std::atomic<bool> done{false};
    platform::Thread writer;
    ASSERT_EQ(writer.start([&] {
        for (int i = 1; i <= kChanges; ++i) set(gain, 0, i % 3, i);
        done.store(true);
    }), 0);

    std::vector<double> seen;
    double blockTime = 0.0;
    for (;;) {
        const bool last = done.load();
        inst.collector->applyPendingChanges(blockTime);
        blockTime += 0.01;
        for (const auto& [t, v] : p.drain()) seen.push_back(v);
        if (last) break;
    }
    writer.join();
    inst.collector->applyPendingChanges(blockTime);
    for (const auto& [t, v] : p.drain()) seen.push_back(v);

    ASSERT_EQ(seen.size(), static_cast<size_t>(kChanges));
    for (int i = 0; i < kChanges; ++i) ASSERT_DOUBLE_EQ(seen[i], i + 1.0);
    EXPECT_DOUBLE_EQ(p.value(0, kChanges % 3), kChanges);
}

}  // namespace
}  // namespace caudioparamcollectortest
}  // namespace qel
