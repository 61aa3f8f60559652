// The lock-free post path of real-time posters: bounded, ordered, allocation- and wait-free.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "Platform/Platform.h"

// Allocations made by each thread through operator new (the whole test binary counts).
namespace {
thread_local int64_t t_allocations = 0;
}

// Every replacement below stays out of line: inlined into a caller, the optimiser pairs the
// malloc and free inside them with the standard operators and warns about a mismatch that is
// not one.
namespace {
__attribute__((noinline)) void* countedAlloc(std::size_t size) {
    ++t_allocations;
    return std::malloc(size != 0 ? size : 1);
}
}  // namespace

__attribute__((noinline)) void* operator new(std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    if (void* p = countedAlloc(size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace qel::platform {
namespace {

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST(PostQueueTest, StalledOwnerRefusesBeyondCapacityWithoutGrowing) {
    std::vector<uint64_t> delivered;
    TargetHandle target = createTarget([&](uint32_t msg, uint64_t wparam, int64_t) {
        if (msg == 0x1234) delivered.push_back(wparam);
    });
    std::shared_ptr<PostQueue> ring = PostQueue::open(target, 8);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->capacity(), 8u);

    int accepted = 0;
    int refused = 0;
    int64_t allocations = -1;
    std::thread poster([&] {
        const int64_t before = t_allocations;
        for (uint64_t i = 0; i < 20; ++i) {
            const int rc = ring->post(0x1234, i, 0);
            if (rc == 0) ++accepted;
            if (rc == ENOBUFS) ++refused;
        }
        allocations = t_allocations - before;
    });
    poster.join();
    EXPECT_EQ(accepted, 8);
    EXPECT_EQ(refused, 12);
    EXPECT_EQ(ring->refusedCount(), 12u);
    EXPECT_EQ(allocations, 0);

    EXPECT_EQ(pump(), 8);
    EXPECT_EQ(delivered, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ring->post(0x1234, 8, 0), 0);  // room again after the pump

    ASSERT_EQ(destroyTarget(target), 0);
    EXPECT_EQ(ring->post(0x1234, 9, 0), EBADF);
    uint32_t msg = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    ASSERT_TRUE(ring->takePending(msg, wparam, lparam));  // left for the owner to free
    EXPECT_EQ(wparam, 8u);
    EXPECT_FALSE(ring->takePending(msg, wparam, lparam));
}

TEST(PostQueueTest, RealtimePosterWhileThePumpRuns) {
    constexpr uint64_t kCount = 200000;
    std::vector<uint64_t> delivered;
    delivered.reserve(kCount);
    TargetHandle target = createTarget([&](uint32_t, uint64_t wparam, int64_t lparam) {
        delivered.push_back(wparam);
        EXPECT_EQ(lparam, static_cast<int64_t>(wparam) * 3);
    });
    std::shared_ptr<PostQueue> ring = PostQueue::open(target, 256);
    // A locked post of the owner thread's other traffic runs alongside.
    ASSERT_EQ(post(target, 7, kCount + 1, 3 * static_cast<int64_t>(kCount + 1)), 0);

    std::atomic<bool> done{false};
    int64_t allocations = -1;
    long waits = -1;
    uint64_t retries = 0;
    std::thread poster([&] {
        const int64_t before = t_allocations;
        const long switches = voluntarySwitches();
        for (uint64_t i = 0; i < kCount; ++i) {
            // A full ring is answered at once; the poster decides what to do (here: spin).
            while (ring->post(1, i, static_cast<int64_t>(i) * 3) == ENOBUFS) ++retries;
        }
        waits = voluntarySwitches() - switches;
        allocations = t_allocations - before;
        done.store(true);
    });
    std::vector<uint64_t> fromRing;
    size_t seen = 0;
    while (fromRing.size() < kCount) {
        pump();
        for (; seen < delivered.size(); ++seen) {
            if (delivered[seen] < kCount) fromRing.push_back(delivered[seen]);
        }
        // The owner's own locked posts keep the registry lock busy while the poster runs.
        if (!done.load()) post(target, 7, kCount + 1, 3 * static_cast<int64_t>(kCount + 1));
    }
    poster.join();
    ASSERT_EQ(fromRing.size(), kCount);
    for (uint64_t i = 0; i < kCount; ++i) ASSERT_EQ(fromRing[i], i);
    EXPECT_EQ(allocations, 0);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime guards its own records of every atomic with internal locks, so
    // the poster may sleep inside the sanitizer; the count means nothing in that build.
    (void)waits;
#else
    EXPECT_EQ(waits, 0) << "the poster blocked " << waits << " times";
#endif
    EXPECT_EQ(ring->refusedCount(), retries);
    destroyTarget(target);
}

}  // namespace
}  // namespace qel::platform
