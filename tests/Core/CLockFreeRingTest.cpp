// CLockFreeRing: capacity rounding, full and empty, FIFO order across laps, and two threads
// (and two pairs of threads) passing values through a small ring at full speed.
#include "Sources/Core/CLockFreeRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qel {
namespace clockfreeringtest {
namespace {

// Values are the addresses of a table's entries, so that a popped pointer tells its number.
std::vector<int64_t>& table(size_t n) {
    static std::vector<int64_t> values;
    if (values.size() < n) {
        values.resize(n);
        for (size_t i = 0; i < n; ++i) values[i] = static_cast<int64_t>(i);
    }
    return values;
}

TEST(CLockFreeRing, CapacityFullEmptyAndOrderOverManyLaps) {
    struct Case {
        size_t asked;
        size_t capacity;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 8}, Case{64, 64}}) {
        CLockFreeRing<int64_t> ring(c.asked);
        ASSERT_EQ(ring.capacity(), c.capacity) << c.asked;
        std::vector<int64_t>& v = table(20 * c.capacity + 1);
        EXPECT_EQ(ring.pop(), nullptr);
        // Full after capacity pushes; each value comes back once, oldest first, lap after lap.
        int64_t next = 0, expected = 0;
        for (int lap = 0; lap < 20; ++lap) {
            for (size_t k = 0; k < c.capacity; ++k) ASSERT_TRUE(ring.push(&v[next++]));
            EXPECT_FALSE(ring.push(&v[0]));
            for (size_t k = 0; k < c.capacity / 2 + 1; ++k) {
                int64_t* got = ring.pop();
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(*got, expected++);
            }
            while (int64_t* got = ring.pop()) EXPECT_EQ(*got, expected++);
            EXPECT_EQ(expected, next);
        }
    }
}

// One pusher and one popper: every value arrives exactly once and in order; a full ring makes
// the pusher try again, an empty one the popper.
TEST(CLockFreeRing, TwoThreadsPassEveryValueOnceInOrder) {
    constexpr int64_t kCount = 200000;
    std::vector<int64_t>& v = table(kCount);
    CLockFreeRing<int64_t> ring(8);
    std::thread pusher([&] {
        for (int64_t i = 0; i < kCount; ++i) {
            while (!ring.push(&v[i])) std::this_thread::yield();
        }
    });
    int64_t expected = 0;
    while (expected < kCount) {
        if (int64_t* got = ring.pop()) {
            ASSERT_EQ(*got, expected);
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    pusher.join();
    EXPECT_EQ(ring.pop(), nullptr);
}

// Two pushers and two poppers at once: nothing is lost or delivered twice, and the values of
// each pusher come out in its order.
TEST(CLockFreeRing, TwoPushersAndTwoPoppersLoseAndRepeatNothing) {
    constexpr int64_t kPerPusher = 100000;
    std::vector<int64_t>& v = table(2 * kPerPusher);
    CLockFreeRing<int64_t> ring(16);
    std::vector<std::atomic<int>> seen(2 * kPerPusher);
    std::atomic<int64_t> popped{0};
    std::atomic<bool> ordered{true};
    std::vector<std::thread> threads;
    for (int p = 0; p < 2; ++p) {
        threads.emplace_back([&, p] {
            for (int64_t i = 0; i < kPerPusher; ++i) {
                while (!ring.push(&v[p * kPerPusher + i])) std::this_thread::yield();
            }
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&] {
            int64_t last[2] = {-1, -1};
            while (popped.load() < 2 * kPerPusher) {
                int64_t* got = ring.pop();
                if (got == nullptr) {
                    std::this_thread::yield();
                    continue;
                }
                const int64_t pusher = *got / kPerPusher;
                if (*got <= last[pusher]) ordered = false;
                last[pusher] = *got;
                seen[static_cast<size_t>(*got)].fetch_add(1);
                popped.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(ordered.load());
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << i;
    EXPECT_EQ(ring.pop(), nullptr);
}

}  // namespace
}  // namespace clockfreeringtest
}  // namespace qel
