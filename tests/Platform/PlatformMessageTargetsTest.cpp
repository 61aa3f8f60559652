// Tests of message targets: cross-thread ordering, bounds, destruction, timers and pumping.
#include "Platform/LifeLock.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace qel::platform;

namespace platformmessagetargetstest {
namespace {

struct Received {
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
};

// Records what a target receives; destroys the target and restores the clock at the end.
class PlatformTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 1000;
        setClock([] { return s_now.load(); });
    }
    void TearDown() override
    {
        for (TargetHandle t : m_targets)
            destroyTarget(t);
        setClock({});
        EXPECT_FALSE(hasTargets());
    }
    TargetHandle make(std::vector<Received>& log)
    {
        TargetHandle t = createTarget([&log](uint32_t msg, uint64_t w, int64_t l) { log.push_back({msg, w, l}); });
        m_targets.push_back(t);
        return t;
    }

    static inline std::atomic<uint64_t> s_now{0};
    std::vector<TargetHandle> m_targets;
};

}  // namespace

TEST_F(PlatformTargets, TwoPostersKeepOrderWhileOwnerPumps)
{
    constexpr int kPerPoster = 50000;
    std::vector<int64_t> next(2, 0);
    int wrongOrder = 0;
    int total = 0;
    TargetHandle target = createTarget([&](uint32_t, uint64_t seq, int64_t poster) {
        if (static_cast<int64_t>(seq) != next[poster]++)
            ++wrongOrder;
        ++total;
    });
    m_targets.push_back(target);

    std::atomic<int> refused{0};
    auto poster = [&](int64_t id) {
        for (int i = 0; i < kPerPoster;) {
            int err = post(target, 0x400, static_cast<uint64_t>(i), id);
            if (err == 0)
                ++i;
            else if (err == ENOBUFS)
                ++refused;  // owner behind: retry the same message
            else
                return;
        }
    };
    Thread a, b;
    ASSERT_EQ(a.start([&] { poster(0); }), 0);
    ASSERT_EQ(b.start([&] { poster(1); }), 0);
    while (total < 2 * kPerPoster) {
        const int before = total;
        const int delivered = pump();
        EXPECT_EQ(delivered, total - before);
    }
    a.join();
    b.join();
    EXPECT_EQ(pump(), 0);
    EXPECT_EQ(wrongOrder, 0);
    EXPECT_EQ(next[0], kPerPoster);
    EXPECT_EQ(next[1], kPerPoster);
}

TEST_F(PlatformTargets, QueueBoundRefusesExtraPosts)
{
    std::vector<Received> log;
    TargetHandle full = make(log);
    std::vector<Received> otherLog;
    TargetHandle other = make(otherLog);

    for (size_t i = 0; i < kMaxPendingMessages; ++i)
        ASSERT_EQ(post(full, 1, i, 0), 0) << i;
    EXPECT_EQ(post(full, 1, 0, 0), ENOBUFS);
    EXPECT_EQ(post(other, 2, 0, 0), 0);  // the bound is per target

    EXPECT_EQ(pump(), static_cast<int>(kMaxPendingMessages) + 1);
    ASSERT_EQ(log.size(), kMaxPendingMessages);
    EXPECT_EQ(log.back().wparam, kMaxPendingMessages - 1);
    EXPECT_EQ(otherLog.size(), 1u);
    EXPECT_EQ(post(full, 1, 7, 0), 0);  // room again once pumped
}

TEST_F(PlatformTargets, DestroyedTargetRefusesAndDropsPending)
{
    std::vector<Received> log;
    TargetHandle target = make(log);
    std::vector<Received> keptLog;
    TargetHandle kept = make(keptLog);
    EXPECT_TRUE(hasTargets());
    ASSERT_EQ(post(target, 1, 1, 1), 0);
    ASSERT_EQ(post(kept, 2, 2, 2), 0);
    ASSERT_EQ(post(target, 3, 3, 3), 0);
    ASSERT_EQ(setTimer(target, 5, 10), 0);

    ASSERT_EQ(destroyTarget(target), 0);
    EXPECT_EQ(destroyTarget(target), EBADF);
    EXPECT_EQ(post(target, 1, 0, 0), EBADF);
    EXPECT_EQ(setTimer(target, 1, 10), EBADF);
    EXPECT_EQ(killTimer(target, 5), EBADF);
    EXPECT_EQ(post(TargetHandle{}, 1, 0, 0), EBADF);

    s_now += 100;
    EXPECT_EQ(pump(), 1);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(keptLog.size(), 1u);
    EXPECT_EQ(keptLog[0].wparam, 2u);

    // A new target never takes over a stale handle.
    TargetHandle fresh = make(log);
    EXPECT_NE(fresh, target);
    EXPECT_EQ(post(target, 1, 0, 0), EBADF);
}

TEST_F(PlatformTargets, TimersFollowInjectedClock)
{
    std::vector<Received> log;
    TargetHandle target = make(log);
    EXPECT_EQ(killTimer(target, 1), ENOENT);
    ASSERT_EQ(setTimer(target, 1, 10), 0);  // due at 1010, 1020, ...
    ASSERT_EQ(setTimer(target, 2, 25), 0);  // due at 1025

    struct Step {
        uint64_t now;
        std::vector<uint64_t> ticks;
    };
    const Step steps[] = {
        {1009, {}},
        {1010, {1}},
        {1015, {}},
        {1020, {1}},
        {1100, {1, 2}},  // one tick each however late; no catch-up burst
        {1105, {}},
        {1110, {1}},
    };
    for (const Step& step : steps) {
        s_now = step.now;
        log.clear();
        pump();
        std::vector<uint64_t> ids;
        for (const Received& r : log) {
            EXPECT_EQ(r.msg, kTimerMessage);
            EXPECT_EQ(r.lparam, 0);
            ids.push_back(r.wparam);
        }
        EXPECT_EQ(ids, step.ticks) << "at " << step.now;
    }

    ASSERT_EQ(killTimer(target, 2), 0);
    ASSERT_EQ(setTimer(target, 1, 50), 0);  // restart: new period and phase from now
    s_now = 1159;
    log.clear();
    pump();
    EXPECT_TRUE(log.empty());
    s_now = 1160;
    pump();
    EXPECT_EQ(log.size(), 1u);

    ASSERT_EQ(killTimer(target, 1), 0);
    EXPECT_EQ(killTimer(target, 2), ENOENT);
    s_now = 5000;
    log.clear();
    EXPECT_EQ(pump(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(PlatformTargets, DeliveryStaysOnOwnerThreadAndKeepsOrderAcrossTargets)
{
    std::vector<Received> log;
    TargetHandle first = make(log);
    TargetHandle second = make(log);
    ASSERT_EQ(post(second, 1, 0, 0), 0);
    ASSERT_EQ(post(first, 2, 0, 0), 0);
    ASSERT_EQ(post(second, 3, 0, 0), 0);

    int otherPumped = -1;
    bool otherHasTargets = true;
    Thread other;
    ASSERT_EQ(other.start([&] {
        otherHasTargets = hasTargets();
        otherPumped = pump();
    }), 0);
    other.join();
    EXPECT_FALSE(otherHasTargets);
    EXPECT_EQ(otherPumped, 0);

    EXPECT_EQ(pump(), 3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].msg, 1u);
    EXPECT_EQ(log[1].msg, 2u);
    EXPECT_EQ(log[2].msg, 3u);
}

TEST_F(PlatformTargets, HandlersMayPostPumpAndDestroy)
{
    int calls = 0;
    TargetHandle self{};
    self = createTarget([&](uint32_t msg, uint64_t, int64_t) -> int64_t {
        ++calls;
        if (msg == 1) {
            EXPECT_EQ(post(self, 5, 0, 0), 0);  // posts to itself: next pump, not this one
        } else if (msg == 2) {
            EXPECT_EQ(destroyTarget(self), 0);
        } else if (msg == 3) {
            EXPECT_TRUE(insidePump());
            EXPECT_EQ(pump(), 1);  // nested pump delivers what is left
        }
        return 42;
    });
    ASSERT_TRUE(self);
    m_targets.push_back(self);

    ASSERT_EQ(post(self, 1, 0, 0), 0);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(pump(), 0);

    ASSERT_EQ(post(self, 3, 0, 0), 0);
    ASSERT_EQ(post(self, 4, 0, 0), 0);
    calls = 0;
    EXPECT_EQ(pump(), 1);  // the nested pump delivered message 4
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(insidePump());

    ASSERT_EQ(post(self, 2, 0, 0), 0);
    ASSERT_EQ(post(self, 4, 0, 0), 0);  // dies with the target
    ASSERT_EQ(setTimer(self, 9, 1), 0);
    s_now += 10;
    calls = 0;
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(post(self, 1, 0, 0), EBADF);
    EXPECT_FALSE(createTarget(MessageHandler{}));
}

// A host may create the instance on a thread that ends and call it from others: the targets
// made in a domain's scope are delivered by whichever thread pumps the domain, never by a
// thread's own pump, and their timers tick there too.
TEST_F(PlatformTargets, DomainTargetsAreDeliveredByWhicheverThreadPumpsTheDomain)
{
    std::unique_ptr<DeliveryDomain> made;
    std::vector<Received> log;
    TargetHandle target;
    std::thread maker([&] {
        made = std::make_unique<DeliveryDomain>();
        DomainScope scope(*made);
        target = make(log);
        EXPECT_FALSE(hasTargets());  // the domain's, not this thread's
        EXPECT_EQ(post(target, 7, 1, 2), 0);
        EXPECT_EQ(setTimer(target, 3, 10), 0);
    });
    maker.join();
    DeliveryDomain& domain = *made;
    EXPECT_EQ(pump(), 0);
    EXPECT_TRUE(log.empty());
    std::thread other([&] { EXPECT_EQ(pumpDomain(domain), 1); });
    other.join();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].msg, 7u);
    s_now += 10;
    EXPECT_EQ(pumpDomain(domain), 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].msg, kTimerMessage);
    // A target made outside the scope stays its thread's.
    std::vector<Received> own;
    TargetHandle mine = make(own);
    ASSERT_EQ(post(mine, 1, 0, 0), 0);
    EXPECT_EQ(pumpDomain(domain), 0);
    EXPECT_EQ(pump(), 1);
    destroyTarget(target);
    m_targets.erase(m_targets.begin());
}

// One thread at a time delivers a domain, and never inside a pump (of the domain or of a
// thread): the others answer 0 at once.
TEST_F(PlatformTargets, ADomainHasOneDelivererAndNoPumpRunsInsideAnother)
{
    DeliveryDomain domain;
    std::atomic<bool> inHandler{false}, release{false};
    int nested = -1;
    TargetHandle target;
    {
        DomainScope scope(domain);
        target = createTarget([&](uint32_t msg, uint64_t, int64_t) {
            if (msg == 1) {
                nested = pumpDomain(domain);
                return;
            }
            inHandler.store(true);
            while (!release.load())
                std::this_thread::yield();
        });
        m_targets.push_back(target);
    }
    ASSERT_EQ(post(target, 1, 0, 0), 0);
    ASSERT_EQ(post(target, 1, 0, 0), 0);
    EXPECT_EQ(pumpDomain(domain), 2);  // the second message in the same pass, not nested
    EXPECT_EQ(nested, 0);
    ASSERT_EQ(post(target, 2, 0, 0), 0);
    std::thread deliverer([&] { EXPECT_EQ(pumpDomain(domain), 1); });
    while (!inHandler.load())
        std::this_thread::yield();
    ASSERT_EQ(post(target, 2, 0, 0), 0);
    EXPECT_EQ(pumpDomain(domain), 0);  // another thread delivers it now
    release.store(true);
    deliverer.join();
    inHandler.store(false);
    EXPECT_EQ(pumpDomain(domain), 1);  // what waited is delivered by the next call
    // The thread that made the domain delivers it in its own pump as well.
    ASSERT_EQ(post(target, 1, 0, 0), 0);
    EXPECT_EQ(pump(), 1);
    destroyTarget(target);
    m_targets.clear();
}
// A target made inside a life's scope is delivered inside that life: while another thread holds
// the life's lock (an editor opens or closes there), the pump leaves the target's messages, ring
// cells and timer ticks for a later pump, keeps their order, and delivers the other targets' at
// once; what a handler creates belongs to the same life.
TEST_F(PlatformTargets, ATargetOfABusyLifeWaitsForALaterPumpInOrder)
{
    const LifeLock life = makeLifeLock();
    std::vector<Received> inLife, free;
    LifeLock seenInHandler;
    TargetHandle held;
    {
        const LifeScope scope(life);
        held = createTarget([&](uint32_t msg, uint64_t w, int64_t l) {
            inLife.push_back({msg, w, l});
            seenInHandler = currentLife();
        });
        m_targets.push_back(held);
    }
    EXPECT_EQ(currentLife(), nullptr);
    const TargetHandle other = make(free);
    const std::shared_ptr<PostQueue> ring = PostQueue::open(held, 4);
    ASSERT_NE(ring, nullptr);

    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::thread holder([&] {
        const LifeEntry entry(life, LifeEntry::Mode::Wait);
        std::unique_lock<std::mutex> hold(m);
        holding = true;
        cv.notify_all();
        cv.wait(hold, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return holding; });
    }
    ASSERT_EQ(post(held, 1, 0, 0), 0);
    ASSERT_EQ(post(other, 2, 0, 0), 0);
    ASSERT_EQ(post(held, 3, 0, 0), 0);
    ASSERT_EQ(ring->post(4, 0, 0), 0);
    ASSERT_EQ(setTimer(held, 9, 10), 0);
    s_now += 10;
    EXPECT_EQ(pump(), 1);
    ASSERT_EQ(free.size(), 1u);
    EXPECT_EQ(free[0].msg, 2u);
    EXPECT_TRUE(inLife.empty());
    EXPECT_EQ(pump(), 0);
    {
        std::lock_guard<std::mutex> hold(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_EQ(pump(), 4);
    ASSERT_EQ(inLife.size(), 4u);
    EXPECT_EQ(inLife[0].msg, 1u);
    EXPECT_EQ(inLife[1].msg, 3u);
    EXPECT_EQ(inLife[2].msg, 4u);
    EXPECT_EQ(inLife[3].msg, kTimerMessage);
    EXPECT_EQ(seenInHandler, life);
    EXPECT_EQ(currentLife(), nullptr);
}

}  // namespace platformmessagetargetstest
