// Tests of locks, auto-reset events, threads, per-thread objects and the floating-point guard.
#include "Platform/Platform.h"
#include "Platform/ThreadExitHook.h"
#include "Platform/ThreadLocalObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

using namespace qel::platform;

TEST(PlatformLock, RecursiveReentryHoldsUntilLastUnlock)
{
    RecursiveMutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());  // re-entry by the owner never waits
    {
        ScopedLock again(mutex);
    }

    auto otherThreadGets = [&] {
        bool got = false;
        Thread other;
        EXPECT_EQ(other.start([&] {
            got = mutex.tryLock();
            if (got)
                mutex.unlock();
        }), 0);
        other.join();
        return got;
    };
    EXPECT_FALSE(otherThreadGets());  // depth 2
    mutex.unlock();
    EXPECT_FALSE(otherThreadGets());  // depth 1
    mutex.unlock();
    EXPECT_TRUE(otherThreadGets());
}

TEST(PlatformEvent, AutoResetConsumesOneSignal)
{
    AutoResetEvent event;
    EXPECT_EQ(event.wait(0), WaitResult::Timeout);
    event.set();
    event.set();  // signals do not count up
    EXPECT_EQ(event.wait(0), WaitResult::Signalled);
    EXPECT_EQ(event.wait(20), WaitResult::Timeout);

    // A waiter on another thread is woken by a later set.
    std::atomic<bool> woke{false};
    Thread waiter;
    ASSERT_EQ(waiter.start([&] { woke = event.wait(kWaitInfinite) == WaitResult::Signalled; }), 0);
    sleepMs(20);
    event.set();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(PlatformThread, IdsNamesAndRestart)
{
    Thread thread;
    EXPECT_EQ(thread.id(), 0u);
    std::atomic<uint32_t> seen{0};
    AutoResetEvent named;
    AutoResetEvent finish;
    ASSERT_EQ(thread.start([&] {
        seen = currentThreadId();
        setCurrentThreadName("corvantis-worker-thread");
        named.set();
        finish.wait();
    }), 0);
    EXPECT_NE(thread.id(), 0u);
    EXPECT_NE(thread.id(), currentThreadId());
    EXPECT_EQ(thread.start([] {}), EBUSY);  // still running
    ASSERT_EQ(named.wait(5000), WaitResult::Signalled);
    EXPECT_EQ(seen.load(), thread.id());

    // The kernel keeps the first 15 bytes of the name.
    File comm;
    ASSERT_EQ(comm.open("/proc/self/task/" + std::to_string(thread.id()) + "/comm", OpenMode::Read), 0);
    char text[64] = {};
    size_t got = 0;
    ASSERT_EQ(comm.read(text, sizeof(text) - 1, got), 0);
    EXPECT_EQ(std::string(text, got), "corvantis-worke\n");

    finish.set();
    thread.join();
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(thread.start([] {}, true), 0);  // time-critical refused or not, the thread runs
    thread.join();
    EXPECT_EQ(currentThreadId(), currentThreadId());
}

namespace platformthreadstest {
namespace {

// A per-thread object whose destructor reads its own heap buffer.
struct ThreadRecord {
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> intact{0};
    std::vector<int> values;
    ~ThreadRecord()
    {
        ++destroyed;
        if (values.size() == 1000 && values.front() == 7 && values.back() == 7)
            ++intact;
    }
};

}  // namespace

// Two threads at once: each gets its own object, kept across calls, and when each ends its
// object is destroyed once with its contents whole; the caller's own object is untouched.
TEST(PlatformThreadLocalObject, OwnPerThreadAndDestroyedWholeWhenTheThreadEnds)
{
    using Record = ThreadLocalObject<ThreadRecord>;
    ThreadRecord& mine = Record::get();
    mine.values.assign(3, 1);
    std::atomic<int> started{0};
    std::atomic<int> distinct{0};
    const auto body = [&] {
        ThreadRecord& own = Record::get();
        ++started;
        while (started.load() < 2) {
        }
        own.values.assign(1000, 7);
        if (&own != &mine && &Record::get() == &own)
            ++distinct;
    };
    Thread a;
    Thread b;
    ASSERT_EQ(a.start(body), 0);
    ASSERT_EQ(b.start(body), 0);
    a.join();
    b.join();
    EXPECT_EQ(distinct.load(), 2);
    EXPECT_EQ(ThreadRecord::destroyed.load(), 2);
    EXPECT_EQ(ThreadRecord::intact.load(), 2);
    EXPECT_EQ(&Record::get(), &mine);
    EXPECT_EQ(mine.values, std::vector<int>(3, 1));
}

namespace {

thread_local int t_exitMark = 0;
std::atomic<int> g_exitHookRuns{0};
std::atomic<int> g_exitHookSawMark{0};

void noteThreadExit(void* expected)
{
    ++g_exitHookRuns;
    if (t_exitMark == *static_cast<const int*>(expected))
        ++g_exitHookSawMark;
}

constinit ThreadExitHook g_exitHook{&noteThreadExit};

}  // namespace

// The hook runs once when the thread ends, with the thread's argument, while the thread's
// thread_locals without a destructor still hold their values (ThreadLocalObject's hook reads
// its own pointer there). On Windows that holds only because the hook runs before the runtime
// frees the emulated thread_locals' storage.
TEST(PlatformThreadExitHook, RunsOnceAtThreadEndWithPlainThreadLocalsIntact)
{
    static const int kMark = 7;
    std::atomic<bool> armed{false};
    Thread thread;
    ASSERT_EQ(thread.start([&] {
        t_exitMark = kMark;
        armed = armThreadExitHook(g_exitHook, const_cast<int*>(&kMark));
    }), 0);
    thread.join();
    ASSERT_TRUE(armed.load());
    EXPECT_EQ(g_exitHookRuns.load(), 1);
    EXPECT_EQ(g_exitHookSawMark.load(), 1);
}

// The guard must restore the caller's floating-point words exactly, whatever it found.
class PlatformFloatingPoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mxcsr = getMxcsr();
        m_x87 = getX87ControlWord();
    }
    void TearDown() override
    {
        setMxcsr(m_mxcsr);
        setX87ControlWord(m_x87);
    }
    uint32_t m_mxcsr = 0;
    uint16_t m_x87 = 0;
};

TEST_F(PlatformFloatingPoint, GuardSetsMasksAndNearestThenRestores)
{
    constexpr uint32_t kFlushToZero = 0x8000u, kDenormalsAreZero = 0x0040u;
    constexpr uint32_t kRoundUp = 0x4000u, kUnmaskDivideByZero = ~0x0200u;
    struct Case {
        uint32_t mxcsr;
        uint16_t x87;
    };
    const uint16_t x87Base = static_cast<uint16_t>(m_x87 & ~(kX87ExceptionMasks | kX87RoundingMask));
    const Case cases[] = {
        {0x1F80u, static_cast<uint16_t>(x87Base | 0x003F)},  // already as wanted
        {(0x1F80u | kRoundUp | kFlushToZero | kDenormalsAreZero) & kUnmaskDivideByZero,
         static_cast<uint16_t>(x87Base | 0x0C00 | 0x003B)},  // chop, x87 divide-by-zero unmasked
        {0x0000u | kRoundUp, static_cast<uint16_t>(x87Base | 0x0400)},  // nothing masked
    };
    for (const Case& c : cases) {
        setMxcsr(c.mxcsr);
        setX87ControlWord(c.x87);
        {
            FloatingPointGuard guard;
            const uint32_t inside = getMxcsr();
            EXPECT_EQ(inside & (kMxcsrExceptionMasks | kMxcsrRoundingMask), kMxcsrExceptionMasks);
            EXPECT_EQ(inside & (kFlushToZero | kDenormalsAreZero), c.mxcsr & (kFlushToZero | kDenormalsAreZero));
            const uint16_t x87Inside = getX87ControlWord();
            EXPECT_EQ(x87Inside & (kX87ExceptionMasks | kX87RoundingMask), kX87ExceptionMasks);
            EXPECT_EQ(x87Inside & 0x0300, c.x87 & 0x0300);  // precision control untouched
            {
                FloatingPointGuard nested;  // nothing to change: must leave the outer state
            }
            EXPECT_EQ(getMxcsr(), inside);

            // Exceptions raised under the guard neither trap now nor at the caller later.
            volatile double zero = 0.0;
            volatile double d = 1.0 / zero;
            volatile long double ld = 1.0L / static_cast<long double>(zero);
            EXPECT_TRUE(std::isinf(d));
            EXPECT_TRUE(std::isinf(static_cast<double>(ld)));
        }
        // Exception flags (bits 0-5) raised inside stay only where nothing needed changing.
        EXPECT_EQ(getMxcsr() & ~0x3Fu, c.mxcsr);
        EXPECT_EQ(getX87ControlWord(), c.x87);
        volatile long double after = 3.0L;
        after = after * 2.0L;  // traps if an x87 flag were left pending under an unmasked word
        EXPECT_EQ(static_cast<double>(after), 6.0);
    }
}
}  // namespace platformthreadstest
