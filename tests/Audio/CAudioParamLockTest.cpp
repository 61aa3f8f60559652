// Lock states of parameter operations: host calls deferred past every parameter lock, replacement of repeated calls.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Core/CBridge.h"
#include "tests/Audio/ParamCollectorTestUtil.h"

namespace qel {
namespace caudioparamlocktest {
namespace {

using namespace paramtest;

// True when another thread can take the lock now, i.e. nobody holds it.
bool isFree(platform::RecursiveMutex& mutex) {
    bool free = false;
    platform::Thread probe;
    probe.start([&] {
        free = mutex.tryLock();
        if (free) mutex.unlock();
    });
    probe.join();
    return free;
}

// A stand-in host: records each automation call and whether any watched lock was held then.
struct Host {
    static void automate(void* target, int32_t index, double value) {
        auto* host = static_cast<Host*>(target);
        host->calls.push_back({index, value});
        for (platform::RecursiveMutex* m : host->watched) {
            host->anyLockHeld = host->anyLockHeld || !isFree(*m);
        }
        host->threadHeldLock = host->threadHeldLock || CAudioParamLock::isHeldByThisThread();
    }
    std::vector<std::pair<int32_t, double>> calls;
    std::vector<platform::RecursiveMutex*> watched;
    bool anyLockHeld = false;
    bool threadHeldLock = false;
};

}  // namespace

// Observers that call back into a subject from its notification, in a named namespace so that
// the thread checker's suppression file can name them.
namespace locktest {

using namespace paramtest;

// Queues host automation from its notification, as the host-visible parameters do.
struct AutomatingObserver : CBridge {
    void onNotify(const CBridgeNotification* record) override {
        const auto* n = static_cast<const CAudioParamNotify*>(record);
        n->lockContext->addDeferredCall(host, &Host::automate, index, n->change->values[0]);
        if (alsoSet != nullptr) {
            // A second parameter changed without passing the lock state on.
            Change change(0, 0, {n->change->values[0] * 10});
            alsoSet->setValues(change.of(alsoSet), nullptr, kQueued);
        }
    }
    Host* host = nullptr;
    int32_t index = 0;
    CAudioParam* alsoSet = nullptr;
};

}  // namespace locktest

namespace {

using locktest::AutomatingObserver;

struct LockFixture : ::testing::Test {
    LockFixture() {
        a = inst.collector->acquireParam(CString("p.a"));
        b = inst.collector->acquireParam(CString("p.b"));
        a->setDef(numericInfo("p.a", {{0}}), nullptr, kImmediate);
        b->setDef(numericInfo("p.b", {{0}}), nullptr, kImmediate);
        host.watched = {&a->lock, &b->lock};
    }
    Instance inst;
    CAudioParam* a = nullptr;
    CAudioParam* b = nullptr;
    Host host;
};

TEST_F(LockFixture, HostCallRunsAfterTheParameterLockIsReleased) {
    AutomatingObserver obs;
    obs.host = &host;
    obs.index = 3;
    obs.setTarget(inst.collector, a);
    Change change(0, 0, {0.5});
    a->setValues(change.of(a), nullptr, kQueued);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, 3);
    EXPECT_DOUBLE_EQ(host.calls[0].second, 0.5);
    EXPECT_FALSE(host.anyLockHeld);
    EXPECT_FALSE(host.threadHeldLock);
}

// Two changes inside one outer operation queue two calls for the same host index: the host sees
// one call, with the later value, once the outermost state ends.
TEST_F(LockFixture, RepeatedCallsForOneIndexCollapseIntoTheLastValue) {
    AutomatingObserver obs;
    obs.host = &host;
    obs.index = 7;
    obs.setTarget(inst.collector, a);
    CAudioParamLock outer;
    outer.enter(a->lock, nullptr);
    Change first(0, 0, {0.25});
    Change second(0, 0, {0.75});
    a->setValues(first.of(a), &outer, kQueued);
    a->setValues(second.of(a), &outer, kQueued);
    EXPECT_TRUE(host.calls.empty());
    outer.leave();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(host.calls[0].second, 0.75);
    EXPECT_FALSE(host.anyLockHeld);
}

// An observer of a changes b without passing its lock state: b's own operation looks outermost,
// but its host call still waits until a's lock is released too.
TEST_F(LockFixture, CallsOfANestedChainWaitForTheThreadsLastParameterLock) {
    AutomatingObserver onA, onB;
    onA.host = &host;
    onA.index = 1;
    onA.alsoSet = b;
    onB.host = &host;
    onB.index = 2;
    onA.setTarget(inst.collector, a);
    onB.setTarget(inst.collector, b);
    Change change(0, 0, {0.5});
    a->setValues(change.of(a), nullptr, kQueued);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].first, 1);
    EXPECT_EQ(host.calls[1].first, 2);
    EXPECT_DOUBLE_EQ(host.calls[1].second, 5.0);
    EXPECT_FALSE(host.anyLockHeld);
    EXPECT_FALSE(host.threadHeldLock);
    EXPECT_DOUBLE_EQ(valueOf(b->currentValues, 0, 0), 5.0);
}

// Re-entering the same parameter from its own notification (a recursive lock) must not run the
// inner operation's host call while the outer one still holds the lock.
TEST_F(LockFixture, ReentryOfTheSameParameterDefersToTheOuterRelease) {
    struct Reentrant : CBridge {
        void onNotify(const CBridgeNotification* record) override {
            const auto* n = static_cast<const CAudioParamNotify*>(record);
            n->lockContext->addDeferredCall(host, &Host::automate, depth, n->change->values[0]);
            if (depth++ == 0) {
                Change change(0, 0, {2.0});
                param->setValues(change.of(param), nullptr, kQueued);
            }
        }
        Host* host = nullptr;
        CAudioParam* param = nullptr;
        int32_t depth = 0;
    } obs;
    obs.host = &host;
    obs.param = a;
    obs.setTarget(inst.collector, a);
    Change change(0, 0, {1.0});
    a->setValues(change.of(a), nullptr, kQueued);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_FALSE(host.anyLockHeld);
    EXPECT_FALSE(host.threadHeldLock);
}

TEST(CAudioParamDeferredCallsTest, GrowsPastTheInlineEntriesInOrder) {
    Host host;
    CAudioParamDeferredCalls calls;
    for (int32_t i = 0; i < 9; ++i) calls.add(&host, &Host::automate, i, i * 0.5);
    calls.add(&host, &Host::automate, 4, 100.0);  // replaces, keeps its place
    EXPECT_EQ(calls.count(), 9);
    calls.runAll();
    ASSERT_EQ(host.calls.size(), 9u);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(host.calls[i].first, i);
    EXPECT_DOUBLE_EQ(host.calls[4].second, 100.0);
    EXPECT_EQ(calls.count(), 0);
}

}  // namespace
}  // namespace caudioparamlocktest
}  // namespace qel
