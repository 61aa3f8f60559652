// Tests of the pooled allocator: size classes, chunk growth, large-block header, realloc, threads.
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CPoolAllocatorDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Platform.h"

namespace qel {
namespace cpoolallocatortest {
namespace {

bool isAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// Runs fn on a thread of our platform layer and waits until that thread has ended. The tests of
// what a thread's exit hands back use these threads, as the product and its hosts do: on Windows
// a std::thread of MinGW's thread library frees its thread_local storage before the exit hook
// runs, so its cache is gone by then.
template <class Fn>
void onEndedThread(Fn&& fn) {
    platform::Thread thread;
    ASSERT_EQ(thread.start(std::forward<Fn>(fn)), 0);
    thread.join();
}

uint64_t storedLargeLength(const void* block) {
    uint64_t len;
    std::memcpy(&len, static_cast<const uint8_t*>(block) - 9, sizeof len);
    return len;
}

TEST(PoolAllocator, SizeClassOfRequest) {
    struct Case {
        uint64_t len;
        int cls;
    };
    const Case cases[] = {{0, 0},      {1, 0},      {16, 0},     {17, 1},    {32, 1},
                          {33, 2},     {64, 3},     {100, 6},    {2016, 125}, {2017, 126},
                          {4079, 254}, {4080, 254}, {4081, 255}, {5000, 255}, {1u << 20, 255}};
    for (const Case& c : cases) {
        void* block = allocBlock(c.len);
        ASSERT_NE(block, nullptr) << c.len;
        EXPECT_TRUE(isAligned16(block)) << c.len;
        EXPECT_EQ(poolClassOf(block), c.cls) << c.len;
        if (c.cls == kPoolLargeClass) {
            EXPECT_EQ(storedLargeLength(block), c.len);
        }
        // The whole class size (or the large length) is usable.
        const uint64_t usable = c.cls == kPoolLargeClass ? c.len : (c.cls + 1u) * 16u;
        std::memset(block, 0xA5, usable);
        freeBlock(block);
    }
}

TEST(PoolAllocator, ClassRecordsTable) {
    for (int c = 0; c < kPoolClassCount; ++c) {
        const PoolClassInfo info = poolDebugClassInfo(c);
        const int32_t stride = (c + 1) * 16 + 16;
        EXPECT_EQ(info.stride, stride) << c;
        EXPECT_EQ(info.chunkLimit, stride >= 2048 ? 64 : 128) << c;
        EXPECT_GE(info.chunkBlockCount, 1);
        EXPECT_LE(info.chunkBlockCount, info.chunkLimit);
    }
    // The limit switches between block sizes 2016 (class 125) and 2032 (class 126).
    EXPECT_EQ(poolDebugClassInfo(125).chunkLimit, 128);
    EXPECT_EQ(poolDebugClassInfo(126).chunkLimit, 64);
}

// Finds a class that has never been refilled (its free list is then empty too), so the growth
// sequence can be observed from its start even when other tests of this binary used the pool.
int untouchedClassFrom(int from, int to) {
    for (int c = from; c <= to; ++c) {
        if (poolDebugClassInfo(c).chunkBlockCount == 1) return c;
    }
    return -1;
}

void checkChunkGrowth(int c) {
    const int32_t limit = poolDebugClassInfo(c).chunkLimit;
    const uint64_t size = (c + 1u) * 16u;
    std::vector<void*> blocks;
    // Chunks of 1, 2, 4 ... blocks: the refill comes exactly when all earlier chunks are used up,
    // and each refill doubles the next chunk's count until the limit; then it stays.
    int32_t expectedCount = 1;
    size_t taken = 0;
    for (int chunk = 0; chunk < 10; ++chunk) {
        ASSERT_EQ(poolDebugClassInfo(c).chunkBlockCount, expectedCount) << "class " << c;
        const int32_t chunkSize = expectedCount;
        for (int32_t i = 0; i < chunkSize; ++i) {
            void* block = allocBlock(size);
            ASSERT_EQ(poolClassOf(block), c);
            blocks.push_back(block);
            ++taken;
            // Only the first block of each chunk triggers a refill.
            const int32_t after = poolDebugClassInfo(c).chunkBlockCount;
            ASSERT_EQ(after, expectedCount < limit ? expectedCount * 2 : limit)
                << "class " << c << " block " << taken;
            // A chunk is handed out a batch at a time, never whole: the thread's cache holds
            // less than a batch while it only allocates.
            const PoolThreadCacheInfo cache = poolDebugThreadCache(c);
            ASSERT_LT(cache.count, cache.batchSize) << "class " << c << " block " << taken;
        }
        if (expectedCount < limit) expectedCount *= 2;
    }
    EXPECT_EQ(expectedCount, limit);
    // Blocks of one chunk are one stride apart (the chunk's remainder is pushed in address order
    // or in reverse; either way neighbours are a stride apart).
    const int32_t stride = poolDebugClassInfo(c).stride;
    const auto a = reinterpret_cast<uintptr_t>(blocks[1]);
    const auto b = reinterpret_cast<uintptr_t>(blocks[2]);
    EXPECT_EQ(a > b ? a - b : b - a, static_cast<uintptr_t>(stride));
    for (void* block : blocks) freeBlock(block);
    // Freed blocks are reused: no refill for the same number of allocations again.
    const int32_t countBefore = poolDebugClassInfo(c).chunkBlockCount;
    for (void*& block : blocks) block = allocBlock(size);
    EXPECT_EQ(poolDebugClassInfo(c).chunkBlockCount, countBefore);
    for (void* block : blocks) freeBlock(block);
}

TEST(PoolAllocator, ChunkGrowthSmallClass) {
    const int c = untouchedClassFrom(100, 125);
    if (c < 0) GTEST_SKIP() << "every class in range already refilled (repeated run)";
    checkChunkGrowth(c);
}

TEST(PoolAllocator, ChunkGrowthLargeClass) {
    const int c = untouchedClassFrom(200, 254);
    if (c < 0) GTEST_SKIP() << "every class in range already refilled (repeated run)";
    checkChunkGrowth(c);
}

// Real-time work gives the classes it allocates from a reserve in the shared store, which a
// refill on another thread fills: then the work takes every stored block without a chunk from
// the heap and asks for the next refill. Classes used only outside real-time work keep none.
TEST(PoolAllocator, RealTimeWorkDrawsOnAReserveFilledByAnotherThread) {
    const int c = untouchedClassFrom(150, 174);
    const int other = untouchedClassFrom(175, 199);
    if (c < 0 || other < 0) GTEST_SKIP() << "every class in range already refilled (repeated run)";
    const uint64_t size = (c + 1u) * 16u;
    std::vector<void*> blocks;
    freeBlock(allocBlock((other + 1u) * 16u));
    EXPECT_EQ(poolDebugClassInfo(other).reserveBlocks, 0);

    std::thread audio([&] { blocks.push_back(allocBlock(size)); });
    audio.join();
    EXPECT_EQ(poolDebugClassInfo(c).reserveBlocks, 0);

    auto realTime = [&](int32_t count) {
        std::thread([&] {
            EXPECT_FALSE(poolSetRealTime(true));
            for (int32_t i = 0; i < count; ++i) blocks.push_back(allocBlock(size));
            EXPECT_TRUE(poolSetRealTime(false));
            blocks.push_back(allocBlock((other + 1u) * 16u));
        }).join();
    };
    realTime(1);
    const int32_t reserve = poolDebugClassInfo(c).reserveBlocks;
    EXPECT_GT(reserve, 0);
    EXPECT_EQ(poolDebugClassInfo(other).reserveBlocks, 0);
    EXPECT_TRUE(poolReservesLow());
    for (int round = 0; round < 3; ++round) {
        poolRefillReserves();
        EXPECT_FALSE(poolReservesLow());
        const PoolClassInfo filled = poolDebugClassInfo(c);
        EXPECT_GE(filled.storedBlocks, reserve);
        realTime(filled.storedBlocks);
        EXPECT_EQ(poolDebugClassInfo(c).chunkCount, filled.chunkCount) << round;
        EXPECT_TRUE(poolReservesLow());
    }
    for (void* block : blocks) freeBlock(block);
}

// A reserve given ahead of real-time work is filled at once, and other work leaves it whole
// however much it allocates from the class: the real-time work's first blocks are there for it
// without a chunk from the heap.
TEST(PoolAllocator, OtherWorkLeavesTheReserveToRealTimeWork) {
    const int c = untouchedClassFrom(200, 224);
    if (c < 0) GTEST_SKIP() << "every class in range already refilled (repeated run)";
    const uint64_t size = (c + 1u) * 16u;
    poolReserveFor(size);
    const PoolClassInfo filled = poolDebugClassInfo(c);
    ASSERT_GT(filled.reserveBlocks, 0);
    ASSERT_GE(filled.storedBlocks, filled.reserveBlocks);

    std::vector<void*> blocks;
    std::thread([&] {
        for (int32_t i = 0; i < 4 * filled.reserveBlocks; ++i) blocks.push_back(allocBlock(size));
    }).join();
    EXPECT_GE(poolDebugClassInfo(c).storedBlocks, filled.reserveBlocks);

    const int32_t chunks = poolDebugClassInfo(c).chunkCount;
    std::thread([&] {
        poolSetRealTime(true);
        for (int32_t i = 0; i < filled.reserveBlocks; ++i) blocks.push_back(allocBlock(size));
        poolSetRealTime(false);
    }).join();
    EXPECT_EQ(poolDebugClassInfo(c).chunkCount, chunks);
    for (void* block : blocks) freeBlock(block);
}

TEST(PoolAllocator, LargeBlockHeader) {
    for (uint64_t len : {4081ull, 4096ull, 5000ull, 65537ull}) {
        auto* block = static_cast<uint8_t*>(allocBlock(len));
        ASSERT_TRUE(isAligned16(block));
        EXPECT_EQ(block[-1], 255);
        EXPECT_EQ(storedLargeLength(block), len);
        // The distance byte names its own offset into the allocation (0..15).
        EXPECT_LE(block[-10], 15);
        std::memset(block, 0x5A, len);
        freeBlock(block);
    }
}

TEST(PoolAllocator, NullArguments) {
    freeBlock(nullptr);
    void* block = reallocBlock(nullptr, 40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(poolClassOf(block), 2);
    freeBlock(block);
    void* large = reallocBlock(nullptr, 9000);
    EXPECT_EQ(poolClassOf(large), 255);
    EXPECT_EQ(storedLargeLength(large), 9000u);
    freeBlock(large);
}

TEST(PoolAllocator, ReallocCopiesOldClassSize) {
    // Prime the head of class 6 (112 bytes) with a pattern: the realloc below gets that block
    // back (LIFO) and must overwrite only its first 16 bytes.
    auto* primed = static_cast<uint8_t*>(allocBlock(100));
    std::memset(primed, 0xAA, 112);
    freeBlock(primed);

    auto* small = static_cast<uint8_t*>(allocBlock(16));
    std::memset(small, 0x11, 16);
    auto* grown = static_cast<uint8_t*>(reallocBlock(small, 100));
    ASSERT_EQ(grown, primed);
    EXPECT_EQ(poolClassOf(grown), 6);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], 0x11) << i;
    for (int i = 16; i < 112; ++i) EXPECT_EQ(grown[i], 0xAA) << i;
    freeBlock(grown);
}

TEST(PoolAllocator, ReallocLargeShrinkAndSameClassMove) {
    auto* big = static_cast<uint8_t*>(allocBlock(5000));
    for (int i = 0; i < 5000; ++i) big[i] = static_cast<uint8_t>(i * 7);
    auto* smaller = static_cast<uint8_t*>(reallocBlock(big, 4500));
    EXPECT_EQ(poolClassOf(smaller), 255);
    EXPECT_EQ(storedLargeLength(smaller), 4500u);
    for (int i = 0; i < 4500; ++i) ASSERT_EQ(smaller[i], static_cast<uint8_t>(i * 7)) << i;

    // Large to pooled copies only the new length.
    auto* pooled = static_cast<uint8_t*>(reallocBlock(smaller, 50));
    EXPECT_EQ(poolClassOf(pooled), 3);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(pooled[i], static_cast<uint8_t>(i * 7)) << i;

    // Same class: the block still moves; min(old class size, len) bytes are copied.
    for (int i = 0; i < 64; ++i) pooled[i] = static_cast<uint8_t>(200 - i);
    auto* moved = static_cast<uint8_t*>(reallocBlock(pooled, 60));
    EXPECT_NE(moved, pooled);
    EXPECT_EQ(poolClassOf(moved), 3);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(moved[i], static_cast<uint8_t>(200 - i)) << i;
    freeBlock(moved);
}

TEST(PoolAllocator, ZlibCallbacks) {
    void* block = zlibAlloc(nullptr, 10, 30);
    EXPECT_EQ(poolClassOf(block), 18);  // 300 bytes
    zlibFree(nullptr, block);
    void* large = zlibAlloc(nullptr, 1u << 10, 65u);
    EXPECT_EQ(poolClassOf(large), 255);
    EXPECT_EQ(storedLargeLength(large), 65u * 1024u);
    zlibFree(nullptr, large);
}

TEST(PoolAllocator, BlockFreedOnOneThreadIsReusedOnAnother) {
    void* first = nullptr;
    onEndedThread([&] {
        first = allocBlock(48);
        freeBlock(first);
    });
    void* again = nullptr;
    onEndedThread([&] { again = allocBlock(40); });
    EXPECT_EQ(again, first);
    freeBlock(again);
}

// A thread's cache of a class takes and gives back whole batches: once the cache is full, one
// more release hands a batch to the shared store, where the next thread's allocation finds it.
TEST(PoolAllocator, ThreadCacheMovesWholeBatches) {
    constexpr uint64_t kSize = 64;  // class 3
    const PoolThreadCacheInfo before = poolDebugThreadCache(3);
    std::vector<void*> blocks;
    std::thread([&] {
        const int32_t batch = poolDebugThreadCache(3).batchSize;
        for (int32_t i = 0; i < 4 * batch + 1; ++i) blocks.push_back(allocBlock(kSize));
        ASSERT_EQ(poolDebugThreadCache(3).limit, 2 * batch);
        for (void* block : blocks) freeBlock(block);
        // Releases fill the cache to its limit, then each overflow gives back all but one batch.
        const PoolThreadCacheInfo full = poolDebugThreadCache(3);
        EXPECT_GE(full.count, batch);
        EXPECT_LE(full.count, full.limit);
    }).join();
    // The main thread's cache is untouched by another thread's traffic.
    EXPECT_EQ(poolDebugThreadCache(3).count, before.count);
}

// Blocks released by a thread that then ends are not lost in its cache: another thread gets
// them back without the class taking a new chunk. Any class serves, whatever earlier tests of
// the binary left in it, as long as real-time work never gave it a reserve: the exiting thread
// pushes its whole cache (the released blocks on top) as the store's newest batch, and a new
// thread's first allocation takes that batch. (With a reserve, work outside real time may carve
// new blocks instead.) The least used such class is the least likely to see other threads of
// the process between the two.
TEST(PoolAllocator, ThreadExitReturnsItsCache) {
    int c = -1;
    for (int candidate = 40; candidate <= 99; ++candidate) {
        const PoolClassInfo info = poolDebugClassInfo(candidate);
        if (info.reserveBlocks == 0 && (c < 0 || info.chunkCount < poolDebugClassInfo(c).chunkCount)) c = candidate;
    }
    ASSERT_GE(c, 0) << "every class from 40 to 99 keeps a real-time reserve";
    const uint64_t size = (c + 1u) * 16u;
    std::vector<void*> first;
    onEndedThread([&] {
        for (int i = 0; i < 5; ++i) first.push_back(allocBlock(size));
        for (void* block : first) freeBlock(block);
        EXPECT_GT(poolDebugThreadCache(c).count, 0);
    });
    const int32_t chunkCount = poolDebugClassInfo(c).chunkBlockCount;
    std::vector<void*> again;
    onEndedThread([&] {
        for (size_t i = 0; i < first.size(); ++i) again.push_back(allocBlock(size));
    });
    EXPECT_EQ(poolDebugClassInfo(c).chunkBlockCount, chunkCount);  // no new chunk
    std::sort(first.begin(), first.end());
    std::vector<void*> sortedAgain = again;
    std::sort(sortedAgain.begin(), sortedAgain.end());
    EXPECT_EQ(sortedAgain, first);
    for (void* block : again) freeBlock(block);
}

// Blocks allocated on one thread and released on another (a producer/consumer pair through a
// queue) end up in the consumer's cache and its batches; nothing is handed out twice.
TEST(PoolAllocator, BlocksFreedByAnotherThreadStayDistinct) {
    constexpr int kBlocks = 4000;
    constexpr uint64_t kSize = 96;
    std::vector<uint8_t*> made(kBlocks);
    std::atomic<int> published{0};
    std::thread producer([&] {
        for (int i = 0; i < kBlocks; ++i) {
            made[i] = static_cast<uint8_t*>(allocBlock(kSize));
            std::memset(made[i], i & 0xFF, kSize);
            published.store(i + 1, std::memory_order_release);
        }
    });
    int errors = 0;
    std::vector<void*> reused;
    for (int i = 0; i < kBlocks; ++i) {
        while (published.load(std::memory_order_acquire) <= i) std::this_thread::yield();
        for (uint64_t k = 0; k < kSize; ++k) errors += made[i][k] != (i & 0xFF);
        freeBlock(made[i]);
        // Every few releases the consumer allocates again from what it has been given.
        if (i % 3 == 0) reused.push_back(allocBlock(kSize));
    }
    producer.join();
    EXPECT_EQ(errors, 0);
    std::vector<void*> sorted = reused;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (void* block : reused) freeBlock(block);
}

// Threads allocate, stamp, verify and free blocks of mixed sizes while others free theirs: a
// block handed out twice or a corrupted free list shows as a wrong stamp.
TEST(PoolAllocator, ConcurrentAllocFreeStress) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::atomic<int> errors{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            uint32_t seed = 12345u + t;
            std::vector<std::pair<uint8_t*, uint32_t>> live;
            for (int round = 0; round < kRounds; ++round) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t len = 1 + (seed >> 8) % 600;  // classes 0..37, shared by all
                auto* block = static_cast<uint8_t*>(allocBlock(len));
                std::memset(block, t + 1, len);
                live.emplace_back(block, len);
                if (live.size() > 32 || (seed & 3) == 0) {
                    const size_t pick = (seed >> 4) % live.size();
                    auto [b, n] = live[pick];
                    for (uint32_t i = 0; i < n; ++i) {
                        if (b[i] != t + 1) {
                            ++errors;
                            break;
                        }
                    }
                    freeBlock(b);
                    live[pick] = live.back();
                    live.pop_back();
                }
            }
            for (auto [b, n] : live) freeBlock(b);
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(errors.load(), 0);
}

// Many threads hit an untouched class at once: the refill lock lets one thread add a chunk
// while the others wait for its blocks; no block is handed out twice.
TEST(PoolAllocator, ConcurrentRefillOfOneClass) {
    const int c = untouchedClassFrom(130, 199);
    if (c < 0) GTEST_SKIP() << "every class in range already refilled (repeated run)";
    const uint64_t size = (c + 1u) * 16u;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::vector<std::vector<void*>> got(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            for (int i = 0; i < kPerThread; ++i) got[t].push_back(allocBlock(size));
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    std::vector<void*> all;
    for (auto& v : got) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (void* block : all) {
        EXPECT_EQ(poolClassOf(block), c);
        freeBlock(block);
    }
}

// A block that a thread of the tests below took, filled with its own byte.
struct Taken {
    uint8_t* block;
    uint64_t length;
    uint8_t fill;
};

// Starts `threads` threads at once; thread t does real-time work when realTime(t) says so and
// takes blocks of lengthAt(t, i) bytes for i = 0, 1, ... until that is 0, each filled with a
// byte of its own. The blocks of each thread, once all are done.
template <class RealTime, class LengthAt>
std::vector<std::vector<Taken>> takeAtOnce(int threads, RealTime realTime, LengthAt lengthAt) {
    std::vector<std::vector<Taken>> got(threads);
    std::atomic<bool> go{false};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const bool wasRealTime = poolSetRealTime(realTime(t));
            while (!go.load()) {
            }
            for (int i = 0;; ++i) {
                const uint64_t length = lengthAt(t, i);
                if (length == 0) break;
                auto* block = static_cast<uint8_t*>(allocBlock(length));
                const auto fill = static_cast<uint8_t>(t * 37 + i);
                std::memset(block, fill, length);
                got[t].push_back({block, length, fill});
            }
            poolSetRealTime(wasRealTime);
        });
    }
    go = true;
    for (auto& th : running) th.join();
    return got;
}

// Every block is read back whole and none overlaps another; then all are freed.
void expectWholeAndApartThenFree(const std::vector<std::vector<Taken>>& got) {
    std::vector<std::pair<uintptr_t, uint64_t>> spans;
    for (const auto& taken : got) {
        for (const Taken& k : taken) {
            EXPECT_EQ(std::count(k.block, k.block + k.length, k.fill), static_cast<ptrdiff_t>(k.length));
            spans.emplace_back(reinterpret_cast<uintptr_t>(k.block), k.length);
        }
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].first + spans[i - 1].second, spans[i].first) << "block " << i;
    for (const auto& taken : got) {
        for (const Taken& k : taken) freeBlock(k.block);
    }
}

// Chunks of the largest classes and large blocks have their pages made present when they are
// taken outside real-time work, over the same memory as the blocks already handed out;
// real-time work takes its chunks as they come. Threads of both kinds fill an untouched class
// and take large blocks at once: every block is whole (written end to end by its owner and
// read back intact after all threads are done) and no block overlaps another.
TEST(PoolAllocator, PrefaultedChunksAndLargeBlocksStayWholeAndDistinct) {
    const int c = untouchedClassFrom(200, 254);
    if (c < 0) GTEST_SKIP() << "every class in range already refilled (repeated run)";
    const uint64_t size = (c + 1u) * 16u;
    constexpr uint64_t kLarge = 3 * 4096 + 40;
    const auto got = takeAtOnce(
        6, [](int t) { return t % 3 == 0; },
        [&](int, int i) -> uint64_t { return i == 150 ? 0 : i % 4 == 3 ? kLarge : size; });
    for (const auto& taken : got) {
        for (const Taken& k : taken)
            EXPECT_EQ(poolClassOf(k.block), k.length == kLarge ? kPoolLargeClass : c);
    }
    expectWholeAndApartThenFree(got);
    // The class grew to chunks long enough to be prefaulted.
    EXPECT_GE(static_cast<int64_t>(poolDebugClassInfo(c).chunkBlockCount) * poolDebugClassInfo(c).stride, 8192);
}

// Chunks of every class taken outside real-time work are cut one after another from shared
// regions of memory; real-time work takes its own from the heap. Threads of both kinds fill
// classes of different sizes at once, together far more than one region holds: no block overlaps
// another and each is read back intact after all threads are done.
TEST(PoolAllocator, ChunksOfManyClassesCutAtOnceStayWholeAndDistinct) {
    constexpr uint64_t kBytesPerThread = 1200 * 1024;
    const auto sizeOf = [](int t) { return (40u + 29u * static_cast<uint64_t>(t)) * 16u; };  // 640 .. 3888
    const auto got = takeAtOnce(
        8, [](int t) { return t % 4 == 3; },
        [&](int t, int i) -> uint64_t { return i * sizeOf(t) >= kBytesPerThread ? 0 : sizeOf(t); });
    expectWholeAndApartThenFree(got);
}

}  // namespace
}  // namespace cpoolallocatortest
}  // namespace qel
