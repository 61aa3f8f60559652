// Tests of the worker thread base class and the thread-name registry.
#include "Sources/Core/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/CapturedLineBreak.h"
#include "tests/Support/FatalErrorWindowWatch.h"

namespace qel {
namespace cthreadtest {
namespace {

using test::takeEntries;
using test::takeMessage;
using test::toStd;

// Runs until stop() signals the second update event (or returns at once when told to),
// recording what it saw on its own thread.
class ProbeThread : public CThread {
public:
    explicit ProbeThread(const char* name, bool waitForStop = true)
        : CThread(CString(name)), waitForStop_(waitForStop) {}
    ~ProbeThread() override { stop(); }

    platform::AutoResetEvent* event(int index) const { return updateEvent(index); }
    // Waits until run() has begun its latest round.
    void awaitStart() { ASSERT_EQ(started_.wait(5000), platform::WaitResult::Signalled); }

    CError* failure = nullptr;  // handed back by the next run()
    std::atomic<int> runs{0};
    std::atomic<uint32_t> runThreadId{0};
    std::atomic<uint32_t> runMxcsr{0};

protected:
    CError* run() override {
        runThreadId = platform::currentThreadId();
        runMxcsr = platform::getMxcsr();
        ++runs;
        started_.set();
        if (waitForStop_) updateEvent(1)->wait();
        CError* err = failure;
        failure = nullptr;
        return err;
    }

private:
    bool waitForStop_;
    platform::AutoResetEvent started_;
};

TEST(CThreadTest, RunsOnItsOwnThreadUntilStopped) {
    ProbeThread thread("worker");
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.awaitStart();
    EXPECT_TRUE(thread.isRunning());
    EXPECT_NE(thread.threadId(), 0u);
    EXPECT_EQ(thread.runThreadId.load(), thread.threadId());
    EXPECT_NE(thread.threadId(), platform::currentThreadId());
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(CThreadTest, SecondStartWhileRunningFailsAndChangesNothing) {
    ProbeThread thread("worker");
    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.awaitStart();
    const uint32_t id = thread.threadId();
    platform::AutoResetEvent* stopEvent = thread.event(1);

    const std::vector<std::string> entries = takeEntries(thread.runThread(true));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Thread is already running.");
    EXPECT_EQ(entries[1].rfind("Sources/Core/CThread.cpp( ", 0), 0u) << entries[1];

    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(thread.threadId(), id);
    EXPECT_EQ(thread.event(1), stopEvent);
    thread.stop();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(CThreadTest, StopBeforeStartAndTwiceInARowDoesNothing) {
    ProbeThread thread("worker");
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.event(0), nullptr);  // no system object before the first start

    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.stop();
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(CThreadTest, RestartReusesTheEventsAndRunsAgain) {
    ProbeThread thread("worker");
    ASSERT_EQ(thread.runThread(false), nullptr);
    platform::AutoResetEvent* first = thread.event(0);
    platform::AutoResetEvent* second = thread.event(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    thread.stop();

    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.awaitStart();
    EXPECT_EQ(thread.event(0), first);
    EXPECT_EQ(thread.event(1), second);
    thread.stop();
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST(CThreadTest, TimeCriticalStartSucceedsWhetherOrNotThePriorityIsGranted) {
    ProbeThread thread("audio-ish");
    ASSERT_EQ(thread.runThread(true), nullptr);
    thread.awaitStart();
    thread.stop();
    EXPECT_EQ(thread.runs.load(), 1);
}

TEST(CThreadTest, RunStartsWithMaskedExceptionsAndRoundToNearest) {
    // Round upward in the owner; a new thread may inherit it, and run() must not see it.
    const uint32_t saved = platform::getMxcsr();
    platform::setMxcsr((saved & ~platform::kMxcsrRoundingMask) | 0x4000u);
    ProbeThread thread("worker", false);
    CError* err = thread.runThread(false);
    platform::setMxcsr(saved);
    ASSERT_EQ(err, nullptr);
    thread.stop();
    const uint32_t seen = thread.runMxcsr.load();
    EXPECT_EQ(seen & (platform::kMxcsrExceptionMasks | platform::kMxcsrRoundingMask),
              platform::kMxcsrExceptionMasks);
}

TEST(CThreadTest, NamedThreadIsListedFromStartUntilStop) {
    ProbeThread thread("http-worker");
    ASSERT_EQ(thread.runThread(false), nullptr);
    // Listed once runThread has returned (the worker may begin run() slightly earlier).
    CString listed;
    ASSERT_TRUE(findThreadName(thread.threadId(), listed));
    EXPECT_EQ(toStd(listed), "http-worker");
    const uint32_t id = thread.threadId();
    thread.stop();
    EXPECT_FALSE(findThreadName(id, listed));
}

TEST(CThreadTest, UnnamedThreadIsNeverListed) {
    ProbeThread thread("");
    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.awaitStart();
    CString listed;
    EXPECT_FALSE(findThreadName(thread.threadId(), listed));
    thread.stop();
}

TEST(CThreadTest, RunFailureGoesToTheFatalErrorReportAndStopStillCompletes) {
    test::FatalErrorWindowWatch window;
    ProbeThread thread("failing", false);
    thread.failure = QEL_ERROR("Transfer broke (%1).", 104);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(thread.runThread(false), nullptr);
    thread.stop();  // joins: the report has been written by then
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(report.find("Tavrelo Application Message"), std::string::npos) << report;
    const std::string details = "Transfer broke (104)." + test::kCapturedCrLf + "tests/Core/CThreadTest.cpp( ";
    EXPECT_NE(report.find(details), std::string::npos) << report;
    EXPECT_EQ(window.shown().size(), 1u);
}

TEST(CThreadTest, DestructionStopsARunningThread) {
    std::atomic<int> runs{0};
    {
        ProbeThread thread("worker");
        ASSERT_EQ(thread.runThread(false), nullptr);
        thread.awaitStart();
        runs = thread.runs.load();
    }
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadNameRegistryTest, RegisterReplacesKeepsWidthAndUnregisterIgnoresUnknownIds) {
    const uint32_t id = 0xFFFFFF01u;  // no live thread has this id
    CString wideName;
    wideName.widen();
    wideName.setLength(2, false);
    wideName.wideData()[0] = 'w';
    wideName.wideData()[1] = 0x4E2D;

    registerThreadName(id, CString("first"));
    registerThreadName(id, wideName);
    CString listed;
    ASSERT_TRUE(findThreadName(id, listed));
    EXPECT_TRUE(listed.isWide());
    EXPECT_EQ(listed, wideName);

    unregisterThreadName(id);
    EXPECT_FALSE(findThreadName(id, listed));
    unregisterThreadName(id);  // nothing there: no effect
    EXPECT_FALSE(findThreadName(id, listed));
}

TEST(ThreadNameRegistryTest, ConcurrentRegistrationsKeepEveryEntry) {
    constexpr int kThreads = 4;
    constexpr uint32_t kPerThread = 200;
    std::vector<platform::Thread> threads(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(threads[t].start([t] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                const uint32_t id = 0xF0000000u + static_cast<uint32_t>(t) * 1000u + i;
                registerThreadName(id, CString("n"));
                if (i % 2) unregisterThreadName(id);
            }
        }),
                  0);
    }
    for (platform::Thread& thread : threads) thread.join();
    int listedCount = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (uint32_t i = 0; i < kPerThread; ++i) {
            const uint32_t id = 0xF0000000u + static_cast<uint32_t>(t) * 1000u + i;
            CString listed;
            if (findThreadName(id, listed)) {
                ++listedCount;
                unregisterThreadName(id);
            }
        }
    }
    EXPECT_EQ(listedCount, kThreads * static_cast<int>(kPerThread) / 2);
}

}  // namespace
}  // namespace cthreadtest
}  // namespace qel
