// Tests of the calls out that wait for the end of the outermost entry: order, calls that call
// back in, objects that go with calls queued, and the mark of a thread inside a call out.
#include "Platform/Outcalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace qel::platform;

namespace outcallstest {
namespace {

// A stand-in host: records each call (opcode, index) with whether the thread was marked, and
// runs `onCall` from inside the call when set.
struct Host {
    struct Call {
        int32_t opcode;
        int32_t index;
        bool marked;
    };
    std::vector<Call> calls;
    std::function<void(int32_t opcode)> onCall;
    std::shared_ptr<OutcallGate> gate = std::make_shared<OutcallGate>();

    static intptr_t receive(void* target, int32_t opcode, int32_t index, intptr_t, float) {
        auto* host = static_cast<Host*>(target);
        host->calls.push_back({opcode, index, insideOutcall()});
        if (host->onCall) host->onCall(opcode);
        return 0;
    }
    void call(int32_t opcode, int32_t index = 0) { callOutside(gate, &Host::receive, this, opcode, index, 0, 0.0f); }
};

}  // namespace

TEST(Outcalls, QueuedUntilTheOutermostEntryEndsThenMadeInOrder) {
    Host host;
    host.call(1);  // no entry: made at once
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_TRUE(host.calls[0].marked);
    EXPECT_FALSE(insideOutcall());
    {
        EntryScope outer;
        host.call(2);
        {
            EntryScope inner;  // a nested entry (our own call into ourselves)
            host.call(3);
        }
        EXPECT_EQ(host.calls.size(), 1u);
        host.call(4);
    }
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_EQ(host.calls[1].opcode, 2);
    EXPECT_EQ(host.calls[2].opcode, 3);
    EXPECT_EQ(host.calls[3].opcode, 4);
}

// The host calls back in from a call out; what that call queues comes after what was queued.
TEST(Outcalls, ACallBackInQueuesBehindTheRest) {
    Host host;
    host.onCall = [&](int32_t opcode) {
        if (opcode != 1) return;
        EntryScope callBack;
        host.call(9);
    };
    {
        EntryScope entry;
        host.call(1);
        host.call(2);
    }
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[0].opcode, 1);
    EXPECT_EQ(host.calls[1].opcode, 2);
    EXPECT_EQ(host.calls[2].opcode, 9);
    EXPECT_TRUE(host.calls[2].marked);
}

// An object that goes: its queued calls are dropped, or made before it goes when it asks; it
// may go from inside its own call out (a host that closes from its callback).
TEST(Outcalls, ClosedGatesDropTheirCallsAndQueuedCallsCanBeMadeEarly) {
    Host kept, closed, early;
    {
        EntryScope entry;
        kept.call(1);
        closed.call(2);
        early.call(3);
        early.call(4);
        runQueuedOutcalls(early.gate);
        EXPECT_EQ(early.calls.size(), 2u);
        closed.gate->close();
    }
    EXPECT_EQ(kept.calls.size(), 1u);
    EXPECT_TRUE(closed.calls.empty());
    EXPECT_EQ(early.calls.size(), 2u);  // not made twice

    Host self;
    self.onCall = [&](int32_t opcode) {
        if (opcode == 1) self.gate->close();  // from inside its own call
    };
    {
        EntryScope entry;
        self.call(1);
        self.call(2);
    }
    ASSERT_EQ(self.calls.size(), 1u);
}

// Closing never waits for a call running on another thread (whose host may wait for a lock the
// closing thread holds): it returns at once, and calls queued behind the running one are dropped.
TEST(Outcalls, CloseDoesNotWaitForACallRunningElsewhere) {
    Host host;
    std::atomic<bool> inside{false}, release{false};
    host.onCall = [&](int32_t opcode) {
        if (opcode != 1) return;
        inside.store(true);
        while (!release.load()) std::this_thread::yield();
    };
    std::thread caller([&] {
        EntryScope entry;
        host.call(1);
        host.call(2);
    });
    while (!inside.load()) std::this_thread::yield();
    host.gate->close();  // would hang here if it waited for call 1
    release.store(true);
    caller.join();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, 1);
}

}  // namespace outcallstest
