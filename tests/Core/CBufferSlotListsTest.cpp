// Buffer-slot pool free list and the release of queued handles back into it.
#include "Sources/Core/CBufferSlotLists.h"

#include <gtest/gtest.h>

#include <memory>

#include "Sources/Core/CBufferSlotPool.h"

namespace qel {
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
}  // namespace qel
