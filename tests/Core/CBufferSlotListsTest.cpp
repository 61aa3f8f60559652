// Buffer-slot pool free list and the release of queued handles back into it.
#include "Sources/Core/CBufferSlotLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "Sources/Core/CBufferSlotPool.h"

namespace qel {
namespace cbufferslotliststest {
namespace {

TEST(CBufferSlotPoolTest, FreeListStartsAtSlotZeroAndHandsSlotsOutInOrder) {
    auto pool = std::make_unique<CBufferSlotPool>();
    EXPECT_EQ(pool->freeHead(), 0);
    EXPECT_EQ(pool->slot(0).refCount, 1);  // next-free link
    EXPECT_EQ(pool->slot(CBufferSlotPool::kSlotCount - 1).refCount, -1);
    EXPECT_EQ(pool->acquireSlot(), 0);
    EXPECT_EQ(pool->acquireSlot(), 1);
    EXPECT_EQ(pool->acquireSlot(), 2);
    EXPECT_EQ(pool->slot(1).refCount, 1);
    EXPECT_EQ(pool->freeHead(), 3);

    // Exhausting the pool gives -1.
    for (int i = 3; i < CBufferSlotPool::kSlotCount; ++i) ASSERT_EQ(pool->acquireSlot(), i);
    EXPECT_EQ(pool->freeHead(), -1);
    EXPECT_EQ(pool->acquireSlot(), -1);
}

TEST(CBufferSlotPoolTest, ReleaseDecrementsOrReturnsTheSlotToTheFrontOfTheFreeList) {
    auto pool = std::make_unique<CBufferSlotPool>();
    const int32_t a = pool->acquireSlot();  // 0
    const int32_t b = pool->acquireSlot();  // 1
    pool->addRef(b + (5 << 12));            // a handle with an offset names the same slot
    EXPECT_EQ(pool->slot(b).refCount, 2);

    pool->releaseRef(b + (8 << 12));
    EXPECT_EQ(pool->slot(b).refCount, 1);
    EXPECT_EQ(pool->freeHead(), 2);

    pool->releaseRef(a);
    EXPECT_EQ(pool->freeHead(), a);
    EXPECT_EQ(pool->slot(a).refCount, 2);  // link to the old first free slot
    pool->releaseRef(b);
    EXPECT_EQ(pool->freeHead(), b);
    EXPECT_EQ(pool->slot(b).refCount, a);
    EXPECT_EQ(pool->acquireSlot(), b);  // most recently freed first
    EXPECT_EQ(pool->acquireSlot(), a);
    EXPECT_EQ(pool->acquireSlot(), 2);

    // Slot numbers 4000..4095 (such as the "no buffer" handle -1) name no slot.
    pool->releaseRef(-1);
    pool->addRef(-1);
    EXPECT_EQ(pool->freeHead(), 3);
}

// Free slots of the given capacities, released in the order given (slot i holds capacity
// capacities[i]); the slots after them never had a buffer.
std::unique_ptr<CBufferSlotPool> poolOfFreeBuffers(const std::vector<int32_t>& capacities,
                                                   const std::vector<int32_t>& releaseOrder) {
    auto pool = std::make_unique<CBufferSlotPool>();
    for (size_t i = 0; i < capacities.size(); ++i) {
        const int32_t s = pool->acquireSlot();
        pool->setBuffer(s, nullptr, capacities[i]);
    }
    for (int32_t s : releaseOrder) pool->releaseRef(s);
    return pool;
}

int32_t freeCount(const CBufferSlotPool& pool) {
    int32_t n = 0;
    for (int32_t i = pool.freeHead(); i >= 0 && n <= CBufferSlotPool::kSlotCount; i = pool.slot(i).refCount) ++n;
    return n;
}

// Each request takes the free slot of smallest capacity that holds it (the most recently
// released of equals), whatever the order of the free list; one that no free slot holds
// takes a slot of the largest size to grow. The free list still shows every free slot.
TEST(CBufferSlotPoolTest, ARequestTakesTheFreeSlotThatFitsItBest) {
    const std::vector<int32_t> capacities = {64, 4096, 100, 4096, 65600, 128, 6000, 4100};
    auto pool = poolOfFreeBuffers(capacities, {1, 0, 3, 4, 2, 6, 7});
    ASSERT_EQ(pool->freeHead(), 7);
    const struct {
        int32_t bytes;
        int32_t slot;
    } requests[] = {
        {100, 2},     // exact
        {65, 3},      // 4096: slot 3 released after slot 1
        {4097, 7},    // 4100, in the request's own class
        {4097, 6},    // 6000, in the next class
        {4096, 1},    // the other 4096
        {0, 8},       // no buffer wanted: a slot that never had one, in number order
        {64, 0},
        {70000, 4},   // none holds it: the largest (65600) grows
        {70000, 9},   // no buffer left: a slot that never had one
    };
    int32_t taken = 1;  // slot 5 stays in use throughout
    for (const auto& r : requests) {
        EXPECT_EQ(pool->acquireSlot(r.bytes), r.slot) << r.bytes;
        EXPECT_EQ(pool->slot(r.slot).refCount, 1);
        EXPECT_EQ(freeCount(*pool), CBufferSlotPool::kSlotCount - ++taken) << r.bytes;
    }
}

// The classes of sizes from 32 KB on lie in the second word of class bits: a request below them
// finds the first of them whether or not the first word holds smaller classes, and one of them
// finds the next above it.
TEST(CBufferSlotPoolTest, ARequestFindsTheClassAboveItAcrossBothWordsOfClassBits) {
    const struct {
        std::vector<int32_t> capacities;
        int32_t bytes;
        int32_t slot;
    } cases[] = {
        {{100, 65600}, 200, 1},            // the first word holds only smaller classes
        {{65600}, 200, 0},                 // the first word holds none above class 0
        {{100, 8000, 65600}, 200, 1},      // the first word's class comes first
        {{40000, 70000, 300000}, 50000, 1},  // within the second word
        {{40000, 300000}, 70000, 1},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> order;
        for (size_t i = 0; i < c.capacities.size(); ++i) order.push_back(static_cast<int32_t>(i));
        auto pool = poolOfFreeBuffers(c.capacities, order);
        EXPECT_EQ(pool->acquireSlot(c.bytes), c.slot) << c.bytes << " from " << c.capacities.size();
    }
}

// Within one size class the smallest capacity serves first, whichever was released last: a
// power of two (the class's smallest size) and sizes above it in the same class.
TEST(CBufferSlotPoolTest, TheSmallestFreeSlotOfAClassServesFirstInAnyReleaseOrder) {
    const std::vector<int32_t> capacities = {4100, 4096, 5000, 4096};
    const std::vector<std::vector<int32_t>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 3, 1}, {0, 2, 1, 3}};
    for (const auto& order : orders) {
        auto pool = poolOfFreeBuffers(capacities, order);
        // The two 4096 slots in the order they came free last-first, then 4100 and 5000.
        const bool oneLater = std::find(order.begin(), order.end(), 1) > std::find(order.begin(), order.end(), 3);
        const int32_t expected[] = {oneLater ? 1 : 3, oneLater ? 3 : 1, 0, 2};
        for (int32_t slot : expected) EXPECT_EQ(pool->acquireSlot(4000), slot) << order[0] << order[1] << order[2];
    }
}

// A free slot given a buffer keeps its place in the free list and serves requests after the
// free slots of that size already there: slots never handed out keep their number order.
TEST(CBufferSlotPoolTest, AFreeSlotGivenABufferComesAfterTheFreeSlotsOfItsSize) {
    auto pool = poolOfFreeBuffers({4096, 4096}, {1, 0});
    for (int32_t s : {3, 2}) pool->setBuffer(s, nullptr, 4096);
    EXPECT_EQ(pool->freeHead(), 0);
    EXPECT_EQ(pool->slot(0).refCount, 1);
    EXPECT_EQ(pool->slot(1).refCount, 2);
    for (int32_t expected : {0, 1, 3, 2}) EXPECT_EQ(pool->acquireSlot(4000), expected);
    pool->setBuffer(3, nullptr, 8);  // in use: filed by its new size when released
    pool->releaseRef(3);
    EXPECT_EQ(pool->acquireSlot(8), 3);
}

// With every slot in use, whatever their buffers' size classes (both words of class bits),
// no request is served; a slot given back serves any request again, the pool then being
// empty once more.
TEST(CBufferSlotPoolTest, AFullPoolServesNothingUntilASlotComesBack) {
    auto pool = std::make_unique<CBufferSlotPool>();
    const int32_t capacities[] = {0, 8, 4160, 70000};
    for (int32_t i = 0; i < CBufferSlotPool::kSlotCount; ++i) {
        ASSERT_EQ(pool->acquireSlot(), i);
        pool->setBuffer(i, nullptr, capacities[i % 4]);
    }
    for (int32_t i = 0; i < CBufferSlotPool::kSlotCount; ++i) pool->releaseRef(i);
    for (int32_t i = 0; i < CBufferSlotPool::kSlotCount; ++i) ASSERT_GE(pool->acquireSlot(256), 0) << i;
    EXPECT_EQ(pool->freeHead(), -1);
    for (int32_t bytes : {0, 256, 100000}) EXPECT_EQ(pool->acquireSlot(bytes), -1) << bytes;
    for (int32_t s : {3, 2, 1, 0}) {
        pool->releaseRef(s);
        EXPECT_EQ(pool->acquireSlot(256), s);  // its class the only one with a free slot
        EXPECT_EQ(pool->acquireSlot(256), -1);
    }
}

// A long random run of requests, releases and new buffers (for slots in use and free ones)
// against a plain model of the pool: the free list in order, each free slot's place among the
// free slots of its capacity (a slot given back comes before them, a free slot given a buffer
// after them), a request served by the smallest free capacity that holds it. Takes and
// releases anywhere in the lists show any link the pool keeps wrong.
TEST(CBufferSlotPoolTest, ARandomRunAgreesWithAPlainModelOfThePool) {
    constexpr int32_t kSlots = CBufferSlotPool::kSlotCount;
    auto pool = std::make_unique<CBufferSlotPool>();
    std::vector<int32_t> freeList(kSlots), capacity(kSlots, 0), inUse;
    std::vector<int64_t> place(kSlots);
    for (int32_t i = 0; i < kSlots; ++i) freeList[i] = i, place[i] = i;
    int64_t front = -1, behind = kSlots;
    const int32_t sizes[] = {0, 8, 24, 256, 264, 512, 520, 4096, 4160, 5000, 70000, 300000};
    std::mt19937 rng(20261229);
    for (int32_t step = 0; step < 4000; ++step) {
        const uint32_t op = rng() % 100;
        if (op < 45 || inUse.empty()) {
            const int32_t bytes = sizes[rng() % std::size(sizes)];
            int32_t expected = -1;
            for (int32_t s : freeList) {
                if (capacity[s] < bytes) continue;
                if (expected < 0 || capacity[s] < capacity[expected] ||
                    (capacity[s] == capacity[expected] && place[s] < place[expected]))
                    expected = s;
            }
            const int32_t got = pool->acquireSlot(bytes);
            const auto at = std::find(freeList.begin(), freeList.end(), got);
            ASSERT_NE(at, freeList.end()) << step;
            if (expected >= 0) {
                ASSERT_EQ(got, expected) << step << " " << bytes;
            } else {
                ASSERT_LT(capacity[got], bytes) << step;  // none holds it: one to grow
                pool->setBuffer(got, nullptr, bytes);
                capacity[got] = bytes;
            }
            ASSERT_EQ(pool->slot(got).refCount, 1);
            freeList.erase(at);
            inUse.push_back(got);
        } else if (op < 85) {
            const size_t k = rng() % inUse.size();
            const int32_t s = inUse[k];
            inUse.erase(inUse.begin() + static_cast<ptrdiff_t>(k));
            pool->releaseRef(s);
            freeList.insert(freeList.begin(), s);
            place[s] = front--;
        } else {
            const int32_t s = static_cast<int32_t>(rng() % 64);
            const int32_t bytes = sizes[rng() % std::size(sizes)] + static_cast<int32_t>(rng() % 3) * 8;
            pool->setBuffer(s, nullptr, bytes);
            capacity[s] = bytes;
            if (std::find(inUse.begin(), inUse.end(), s) == inUse.end()) place[s] = behind++;
        }
        ASSERT_EQ(pool->freeHead(), freeList.empty() ? -1 : freeList[0]) << step;
        int32_t n = 0;
        for (int32_t i = pool->freeHead(); i >= 0 && n < kSlots; i = pool->slot(i).refCount, ++n) {
            ASSERT_EQ(i, freeList[n]) << step << " at " << n;
        }
        ASSERT_EQ(n, static_cast<int32_t>(freeList.size())) << step;
    }
}

TEST(CBufferSlotListsTest, TwoHandlesOfOneSlotReturnItToTheFreeList) {
    auto pool = std::make_unique<CBufferSlotPool>();
    const int32_t s = pool->acquireSlot();
    pool->addRef(s);  // count 2: one reference per queued handle
    const int32_t oldHead = pool->freeHead();
    {
        CBufferSlotLists lists(pool.get(), 3);
        lists.push(0, s);
        lists.push(2, s + (64 << 12));
        EXPECT_EQ(lists.count(0), 1);
        EXPECT_EQ(lists.count(2), 1);
    }
    EXPECT_EQ(pool->freeHead(), s);
    EXPECT_EQ(pool->slot(s).refCount, oldHead);
}

TEST(CBufferSlotListsTest, ReleaseWalksQueuesLastFirstAndEachQueueOldestFirst) {
    auto pool = std::make_unique<CBufferSlotPool>();
    const int32_t a = pool->acquireSlot();
    const int32_t b = pool->acquireSlot();
    const int32_t c = pool->acquireSlot();
    const int32_t kept = pool->acquireSlot();
    pool->addRef(kept);  // the queue's reference; the caller keeps one
    auto* lists = new CBufferSlotLists(pool.get(), 2);
    lists->push(0, a);
    lists->push(1, b);
    lists->push(1, c);
    lists->push(1, kept);
    lists->destroy(1);
    // Queue 1 (b, c, kept) first, then queue 0 (a): the free list reads a, c, b, 4, ...
    EXPECT_EQ(pool->freeHead(), a);
    EXPECT_EQ(pool->slot(a).refCount, c);
    EXPECT_EQ(pool->slot(c).refCount, b);
    EXPECT_EQ(pool->slot(b).refCount, 4);
    EXPECT_EQ(pool->slot(kept).refCount, 1);
}

TEST(CBufferSlotListsTest, PopHandsTheReferenceBackInQueueOrder) {
    auto pool = std::make_unique<CBufferSlotPool>();
    CBufferSlotLists lists(pool.get(), 1);
    EXPECT_EQ(lists.pop(0), -1);
    const int32_t a = pool->acquireSlot();
    const int32_t b = pool->acquireSlot();
    lists.push(0, a);
    lists.push(0, b);
    EXPECT_EQ(lists.pop(0), a);
    EXPECT_EQ(lists.count(0), 1);
    lists.push(0, a);
    EXPECT_EQ(lists.pop(0), b);
    EXPECT_EQ(lists.pop(0), a);
    EXPECT_EQ(lists.pop(0), -1);
    EXPECT_EQ(pool->slot(a).refCount, 1);  // nothing released on the way
    lists.destroy(0);
    EXPECT_EQ(lists.queueCount(), 0);
}

}  // namespace
}  // namespace cbufferslotliststest
}  // namespace qel
