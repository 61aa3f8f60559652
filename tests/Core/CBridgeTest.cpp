// Tests of bridge subjects and observers: key routing, order, detaching mid-walk, either side dying first, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/COwnedBridge.h"

namespace qel {
namespace cbridgetest {
namespace {

class TestSubject : public CBridgeBase {
public:
    ~TestSubject() override { retireSubject(); }
};

}  // namespace

// Observers that call back into a subject from its notification, in a named namespace so that
// the thread checker's suppression file can name them.
namespace bridgetest {

// Records its calls in a shared log; an optional action runs inside onNotify.
class TestBridge : public CBridge {
public:
    explicit TestBridge(std::vector<TestBridge*>* log = nullptr) : m_log(log) {}
    ~TestBridge() override { setTarget(nullptr, nullptr); }

    void onNotify(const CBridgeNotification* record) override {
        ++calls;
        lastRecord = record;
        if (m_log) m_log->push_back(this);
        if (action) action(this);
    }

    int calls = 0;
    const CBridgeNotification* lastRecord = nullptr;
    std::function<void(TestBridge*)> action;

private:
    std::vector<TestBridge*>* m_log;
};

}  // namespace bridgetest

namespace {

using bridgetest::TestBridge;

// Observers in ascending address order.
std::vector<std::unique_ptr<TestBridge>> makeSorted(int n, std::vector<TestBridge*>* log) {
    std::vector<std::unique_ptr<TestBridge>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_unique<TestBridge>(log));
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return reinterpret_cast<std::uintptr_t>(a.get()) < reinterpret_cast<std::uintptr_t>(b.get());
    });
    return v;
}

int64_t keyOf(const void* parameter) {
    return static_cast<int64_t>(reinterpret_cast<std::intptr_t>(parameter));
}

TEST(CBridgeTest, NotifiesObserversOfTheKeyOnlyInAscendingAddressOrder) {
    TestSubject subject;
    std::vector<TestBridge*> log;
    auto obs = makeSorted(5, &log);
    int paramA = 0;
    int paramB = 0;
    // Attached out of address order: 2, 0, 1 under A; 3 under B; 4 under null (key 0).
    obs[2]->setTarget(&subject, &paramA);
    obs[0]->setTarget(&subject, &paramA);
    obs[1]->setTarget(&subject, &paramA);
    obs[3]->setTarget(&subject, &paramB);
    obs[4]->setTarget(&subject, nullptr);
    EXPECT_EQ(obs[0]->getKey(), keyOf(&paramA));
    EXPECT_EQ(obs[4]->getKey(), 0);
    EXPECT_EQ(subject.linkEntryCount(), 3);

    CBridgeNotification record{&subject, keyOf(&paramA)};
    subject.notifyBridges(&record);
    EXPECT_EQ(log, (std::vector<TestBridge*>{obs[0].get(), obs[1].get(), obs[2].get()}));
    EXPECT_EQ(obs[0]->lastRecord, &record);

    log.clear();
    subject.notifyBridges(nullptr);
    ASSERT_EQ(log, (std::vector<TestBridge*>{obs[4].get()}));
    EXPECT_EQ(obs[4]->lastRecord, nullptr);

    log.clear();
    CBridgeNotification unknown{nullptr, 12345};
    subject.notifyBridges(&unknown);
    EXPECT_TRUE(log.empty());
}

TEST(CBridgeTest, AttachDetachAndRetargetKeepTheSetsExact) {
    TestSubject first;
    TestSubject second;
    int param = 0;
    TestBridge a;
    TestBridge b;

    a.setTarget(nullptr, nullptr);  // unbound: nothing happens
    EXPECT_EQ(a.getTarget(), nullptr);

    a.setTarget(&first, &param);
    a.setTarget(&first, &param);  // bound twice: listed once
    b.setTarget(&first, &param);
    EXPECT_EQ(first.bridgeCount(keyOf(&param)), 2);

    a.setTarget(nullptr, nullptr);
    EXPECT_EQ(a.getTarget(), nullptr);
    EXPECT_EQ(a.getKey(), keyOf(&param));  // a detach keeps the key
    b.setTarget(nullptr, nullptr);
    EXPECT_EQ(first.linkEntryCount(), 0);  // the last one out removes the entry

    a.setTarget(&first, &param);
    EXPECT_EQ(first.bridgeCount(keyOf(&param)), 1);

    a.setTarget(&second, &param);  // re-targeted: the first no longer reaches it
    EXPECT_EQ(first.linkEntryCount(), 0);
    CBridgeNotification record{nullptr, keyOf(&param)};
    first.notifyBridges(&record);
    EXPECT_EQ(a.calls, 0);
    second.notifyBridges(&record);
    EXPECT_EQ(a.calls, 1);
}

TEST(CBridgeTest, EitherSideMayDieFirst) {
    int param = 0;
    CBridgeNotification record{nullptr, keyOf(&param)};

    // Subject first: observers end unbound (key kept) and die later without touching it.
    {
        auto subject = std::make_unique<TestSubject>();
        TestBridge a;
        TestBridge b;
        a.setTarget(subject.get(), &param);
        b.setTarget(subject.get(), nullptr);
        subject.reset();
        EXPECT_EQ(a.getTarget(), nullptr);
        EXPECT_EQ(b.getTarget(), nullptr);
        EXPECT_EQ(a.getKey(), keyOf(&param));
    }

    // Observer first: removed from the subject, which then notifies and dies without it.
    {
        TestSubject subject;
        std::vector<TestBridge*> log;
        auto a = std::make_unique<TestBridge>(&log);
        TestBridge b(&log);
        a->setTarget(&subject, &param);
        b.setTarget(&subject, &param);
        a.reset();
        EXPECT_EQ(subject.bridgeCount(keyOf(&param)), 1);
        subject.notifyBridges(&record);
        EXPECT_EQ(log, (std::vector<TestBridge*>{&b}));
    }

    // Bound to a subject that is already gone: the pointer is kept, nothing is attached, and a
    // later detach or destruction touches nothing. The dangling pointer is handed on on purpose
    // (it is only compared, never dereferenced), which GCC's use-after-free check cannot tell.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    {
        auto subject = std::make_unique<TestSubject>();
        CBridgeBase* dead = subject.get();
        subject.reset();
        EXPECT_FALSE(g_bridgeRegistry.isLive(dead));
        TestBridge a;
        a.setTarget(dead, &param);
        EXPECT_EQ(a.getTarget(), dead);
        EXPECT_EQ(a.getKey(), 0);
        a.setTarget(nullptr, nullptr);
        a.setTarget(dead, &param);
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
}

// What an observer does from inside its own notification, and who is called afterwards.
TEST(CBridgeTest, ObserversMayLeaveDuringANotificationOfTheSameSubject) {
    struct Case {
        const char* what;
        std::function<void(TestBridge* self, std::vector<std::unique_ptr<TestBridge>>& obs,
                           TestSubject& subject, TestSubject& other)>
            act;                   // run by obs[1] on the first notification
        std::vector<int> called;   // indices called by that notification
    };
    int param = 0;
    const std::vector<Case> cases = {
        {"detaches itself",
         [](TestBridge* self, auto&, auto&, auto&) { self->setTarget(nullptr, nullptr); },
         {0, 1, 2, 3}},
        {"re-targets itself to another subject",
         [&](TestBridge* self, auto&, auto&, TestSubject& other) { self->setTarget(&other, &param); },
         {0, 1, 2, 3}},
        {"destroys itself",
         [](TestBridge*, auto& obs, auto&, auto&) { obs[1].reset(); },
         {0, 1, 2, 3}},
        {"detaches the next one",
         [](TestBridge*, auto& obs, auto&, auto&) { obs[2]->setTarget(nullptr, nullptr); },
         {0, 1, 3}},
        {"destroys every later one",
         [](TestBridge*, auto& obs, auto&, auto&) {
             obs[2].reset();
             obs[3].reset();
         },
         {0, 1}},
        {"detaches everyone, removing the key's entry",
         [](TestBridge*, auto& obs, auto&, auto&) {
             for (auto& o : obs)
                 if (o) o->setTarget(nullptr, nullptr);
         },
         {0, 1}},
        {"detaches an earlier one and re-attaches it",
         [&](TestBridge*, auto& obs, TestSubject& subject, auto&) {
             obs[0]->setTarget(nullptr, nullptr);
             obs[0]->setTarget(&subject, &param);
         },
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSubject subject;
        TestSubject other;
        std::vector<TestBridge*> log;
        auto obs = makeSorted(4, &log);
        std::vector<TestBridge*> raw;
        for (auto& o : obs) {
            raw.push_back(o.get());
            o->setTarget(&subject, &param);
        }
        bool done = false;
        obs[1]->action = [&](TestBridge* self) {
            if (done) return;
            done = true;
            c.act(self, obs, subject, other);
        };
        CBridgeNotification record{nullptr, keyOf(&param)};
        subject.notifyBridges(&record);
        std::vector<TestBridge*> expected;
        for (int i : c.called) expected.push_back(raw[i]);
        EXPECT_EQ(log, expected);
    }
}

TEST(CBridgeTest, StripeFormula) {
    const std::vector<std::pair<std::uintptr_t, int32_t>> table = {
        {0x0, 0},         {0x10, 1},        {0x3F0, 63},       {0x400, 0},
        {0x1000, 1},      {0x1010, 0},      {0x10000000, 1},   {0x7F12345678F0, 14},
        {0xDEADBEEF0, 34},
    };
    for (const auto& [address, stripe] : table) {
        EXPECT_EQ(CBridgeRegistry::stripeOf(reinterpret_cast<const void*>(address)), stripe)
            << std::hex << address;
    }
}

TEST(CBridgeTest, SubjectsSharingAStripeComeAndGoIndependently) {
    std::vector<std::unique_ptr<TestSubject>> subjects;
    std::map<int32_t, std::vector<TestSubject*>> byStripe;
    TestSubject* x = nullptr;
    TestSubject* y = nullptr;
    while (x == nullptr) {
        subjects.push_back(std::make_unique<TestSubject>());
        auto& group = byStripe[CBridgeRegistry::stripeOf(subjects.back().get())];
        group.push_back(subjects.back().get());
        if (group.size() == 2) {
            x = group[0];
            y = group[1];
        }
    }
    const int32_t stripe = CBridgeRegistry::stripeOf(x);
    const int32_t before = g_bridgeRegistry.stripeCount(stripe);
    EXPECT_TRUE(g_bridgeRegistry.isLive(x));
    EXPECT_TRUE(g_bridgeRegistry.isLive(y));
    for (auto& s : subjects)
        if (s.get() == x) s.reset();
    EXPECT_FALSE(g_bridgeRegistry.isLive(x));
    EXPECT_TRUE(g_bridgeRegistry.isLive(y));
    EXPECT_EQ(g_bridgeRegistry.stripeCount(stripe), before - 1);

    TestBridge b;
    b.setTarget(y, nullptr);
    EXPECT_EQ(y->bridgeCount(0), 1);
}

TEST(CBridgeTest, OwnedBridgeReachesItsOwner) {
    struct Owner {
        int heard = 0;
    };
    struct OwnerBridge : COwnedBridge<Owner> {
        void onNotify(const CBridgeNotification*) override { ++getOwner()->heard; }
    };
    Owner owner;
    TestSubject subject;
    OwnerBridge bridge;
    bridge.setOwner(&owner);
    bridge.setTarget(&subject, nullptr);
    subject.notifyBridges(nullptr);
    EXPECT_EQ(owner.heard, 1);
    bridge.setTarget(nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Two threads

// Runs a on this thread and b on another, both released at once.
void runTogether(const std::function<void()>& a, const std::function<void()>& b) {
    std::atomic<int> ready{0};
    platform::Thread thread;
    ASSERT_EQ(thread.start([&] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        b();
    }),
              0);
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
    a();
    thread.join();
}

// One thread notifies a subject and then deletes it while another detaches and deletes its
// observers. Every notification reaches every observer of its key that was still attached when
// it began; none reaches an observer after its detach returned; an observer that detaches from
// the dead subject is refused cleanly, having received everything.
TEST(CBridgeStressTest, SubjectAndObserversDestroyedOnTwoThreadsAtOnce) {
    constexpr int kObservers = 16;
    constexpr int kNotifications = 8;  // per key
    int param = 0;
    for (int round = 0; round < 1000; ++round) {
        auto* subject = new TestSubject();
        std::vector<TestBridge*> obs;
        std::vector<std::atomic<int>> calls(kObservers);
        for (int i = 0; i < kObservers; ++i) {
            obs.push_back(new TestBridge());
            obs.back()->action = [&calls, i](TestBridge*) { calls[i].fetch_add(1); };
            obs.back()->setTarget(subject, i % 2 ? &param : nullptr);
        }
        std::vector<int> seen(kObservers, -1);    // calls when the observer's detach returned
        std::vector<char> afterDeath(kObservers);  // the subject was retiring or gone before it
        runTogether(
            [&] {
                CBridgeNotification withKey{nullptr, keyOf(&param)};
                CBridgeNotification withoutKey{nullptr, 0};
                for (int n = 0; n < kNotifications; ++n) {
                    subject->notifyBridges(&withKey);
                    subject->notifyBridges(&withoutKey);
                }
                delete subject;
            },
            [&] {
                for (int i = 0; i < kObservers; ++i) {
                    afterDeath[i] = !g_bridgeRegistry.isLive(subject);
                    obs[i]->setTarget(nullptr, nullptr);
                    seen[i] = calls[i].load();
                    delete obs[i];
                }
            });
        int previous[2] = {0, 0};
        for (int i = 0; i < kObservers; ++i) {
            ASSERT_LE(seen[i], kNotifications) << "round " << round << " observer " << i;
            ASSERT_EQ(calls[i].load(), seen[i]) << "late, round " << round << " observer " << i;
            if (afterDeath[i]) {
                ASSERT_EQ(seen[i], kNotifications) << "round " << round << " observer " << i;
            }
            // A notification that reached an observer also reached every observer of the same key
            // that was detached later.
            ASSERT_GE(seen[i], previous[i % 2]) << "round " << round << " observer " << i;
            previous[i % 2] = seen[i];
        }
    }
}

TEST(CBridgeStressTest, RetargetWhileTheOldSubjectDiesEndsBoundToTheNewOne) {
    int param = 0;
    for (int round = 0; round < 1000; ++round) {
        auto* dying = new TestSubject();
        TestSubject next;
        std::vector<std::unique_ptr<TestBridge>> obs;
        for (int i = 0; i < 16; ++i) {
            obs.push_back(std::make_unique<TestBridge>());
            obs.back()->setTarget(dying, &param);
        }
        runTogether([&] { delete dying; },
                    [&] {
                        for (auto& o : obs) o->setTarget(&next, &param);
                    });
        ASSERT_EQ(next.bridgeCount(keyOf(&param)), 16);
        for (auto& o : obs) ASSERT_EQ(o->getTarget(), &next);
        CBridgeNotification record{nullptr, keyOf(&param)};
        next.notifyBridges(&record);
        for (auto& o : obs) ASSERT_EQ(o->calls, 1);
    }
}

TEST(CBridgeStressTest, NoNotificationArrivesAfterDetachHasReturned) {
    TestSubject subject;
    std::vector<std::unique_ptr<TestBridge>> obs;
    std::vector<std::unique_ptr<std::atomic<bool>>> detached;
    std::atomic<int> late{0};
    for (int i = 0; i < 8; ++i) {
        obs.push_back(std::make_unique<TestBridge>());
        detached.push_back(std::make_unique<std::atomic<bool>>(false));
        std::atomic<bool>* flag = detached.back().get();
        obs.back()->action = [flag, &late](TestBridge*) {
            if (flag->load()) late.fetch_add(1);
        };
    }
    std::atomic<bool> stop{false};
    runTogether(
        [&] {
            for (int round = 0; round < 3000; ++round) {
                for (size_t i = 0; i < obs.size(); ++i) {
                    detached[i]->store(false);
                    obs[i]->setTarget(&subject, nullptr);
                }
                for (size_t i = 0; i < obs.size(); ++i) {
                    obs[i]->setTarget(nullptr, nullptr);
                    detached[i]->store(true);
                }
            }
            stop.store(true);
        },
        [&] {
            while (!stop.load()) subject.notifyBridges(nullptr);
        });
    EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace cbridgetest
}  // namespace qel
