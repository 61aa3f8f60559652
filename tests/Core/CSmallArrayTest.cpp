// Growable arrays with inline slots: growth steps, inline/heap moves, resize, setCapacity,
// copies and the release convention.
#include "Sources/Core/CSmallArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qel {
namespace csmallarraytest {
namespace {

int slots[64];
void* ptr(int i) { return &slots[i]; }

TEST(CSmallArrayTest, FreshArrayHasNoStorage) {
    CPtrArray a;
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_FALSE(a.isInline());
    EXPECT_EQ(CPtrArray::kInlineCapacity, 4);
    EXPECT_EQ(CDoubleArray::kInlineCapacity, 4);
    EXPECT_EQ(CIntArray::kInlineCapacity, 8);
}

TEST(CSmallArrayTest, PointerArrayGrowsOneAtATime) {
    CPtrArray a;
    const int32_t expectedCapacity[] = {1, 3, 3, 7, 7, 7, 7, 15};
    const bool expectedInline[] = {true, true, true, false, false, false, false, false};
    for (int i = 0; i < 8; ++i) {
        a.add(ptr(i));
        EXPECT_EQ(a.capacity(), expectedCapacity[i]) << "after add " << i + 1;
        EXPECT_EQ(a.isInline(), expectedInline[i]) << "after add " << i + 1;
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], ptr(i));  // contents survive every move
}

TEST(CSmallArrayTest, IntArrayStaysInlineUpToSevenAndAddReturnsTheElement) {
    CIntArray a;
    for (int32_t i = 0; i < 7; ++i) {
        int32_t* e = a.add(i * 10);
        EXPECT_EQ(e, &a[i]);
        EXPECT_EQ(*e, i * 10);
    }
    EXPECT_EQ(a.capacity(), 7);
    EXPECT_TRUE(a.isInline());
    *a.add(0) = 70;
    EXPECT_EQ(a.capacity(), 15);
    EXPECT_FALSE(a.isInline());
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(a[i], i * 10);
}

TEST(CSmallArrayTest, AddingAnElementOfTheSameFullArrayCopiesItFirst) {
    CIntArray a;
    for (int32_t i = 0; i < 7; ++i) a.add(100 + i);
    a.add(a[0]);  // a[0] lives in the inline slots the move leaves
    EXPECT_EQ(a[7], 100);
}

TEST(CSmallArrayTest, ResizeGrowsByDoublingPlusOneAndNullsNewEntries) {
    CPtrArray a;
    a.resize(8);
    EXPECT_EQ(a.capacity(), 15);
    EXPECT_EQ(a.count(), 8);
    for (void* p : a) EXPECT_EQ(p, nullptr);

    // Shrinking lowers the count only; growing within the capacity nulls the new entries.
    a[5] = ptr(5);
    a.resize(3);
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.capacity(), 15);
    a.resize(6);
    EXPECT_EQ(a[5], nullptr);

    const struct {
        int32_t from, to, capacity;
    } cases[] = {{0, 1, 1}, {0, 3, 3}, {0, 4, 7}, {1, 2, 3}, {3, 4, 7}, {7, 16, 31}, {0, 0, 0}};
    for (const auto& c : cases) {
        CDoubleArray d;
        d.setCount(c.from);
        d.setCount(c.to);
        EXPECT_EQ(d.capacity(), c.capacity) << c.from << " -> " << c.to;
        EXPECT_EQ(d.count(), c.to);
    }
    CDoubleArray d;
    d.setCount(-3);
    EXPECT_EQ(d.count(), 0);
}

TEST(CSmallArrayTest, SetCapacityMovesBetweenHeapAndInlineSlots) {
    CPtrArray a;
    for (int i = 0; i < 5; ++i) a.add(ptr(i));
    ASSERT_FALSE(a.isInline());
    a.setCapacity(2);  // heap block -> inline, first two entries kept
    EXPECT_TRUE(a.isInline());
    EXPECT_EQ(a.capacity(), 2);
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a[0], ptr(0));
    EXPECT_EQ(a[1], ptr(1));

    a.setCapacity(9);  // inline -> exactly 9 on the heap
    EXPECT_FALSE(a.isInline());
    EXPECT_EQ(a.capacity(), 9);
    EXPECT_EQ(a[1], ptr(1));
    for (int i = 2; i < 9; ++i) a.add(ptr(i));
    EXPECT_EQ(a.capacity(), 9);
    a.setCapacity(12);  // heap -> larger heap block
    EXPECT_EQ(a.capacity(), 12);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], ptr(i));
    a.setCapacity(0);
    EXPECT_EQ(a.count(), 0);
    a.add(ptr(3));
    EXPECT_EQ(a[0], ptr(3));
}

TEST(CSmallArrayTest, CopiesTakeStorageOfExactlyTheSourceCount) {
    CPtrArray four;
    for (int i = 0; i < 4; ++i) four.add(ptr(i));
    CPtrArray copy(four);  // four entries fit inline
    EXPECT_TRUE(copy.isInline());
    EXPECT_EQ(copy.capacity(), 4);
    EXPECT_EQ(copy.count(), 4);
    EXPECT_NE(copy.data(), four.data());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copy[i], ptr(i));

    four.add(ptr(4));
    CPtrArray five(four);
    EXPECT_FALSE(five.isInline());
    EXPECT_EQ(five.capacity(), 5);
    five[0] = nullptr;
    EXPECT_EQ(four[0], ptr(0));

    copy = five;  // assignment grows when needed
    EXPECT_EQ(copy.count(), 5);
    EXPECT_EQ(copy[4], ptr(4));
    const CPtrArray& same = copy;  // self-assignment on purpose, through a second name
    copy = same;
    EXPECT_EQ(copy.count(), 5);
    CPtrArray empty;
    copy = empty;
    EXPECT_EQ(copy.count(), 0);
}

TEST(CSmallArrayTest, DestroyFollowsTheReleaseConvention) {
    CDoubleArray a;
    for (int i = 0; i < 9; ++i) a.add(i * 0.5);
    a.destroy(0);  // count 0, heap block released, array fresh and usable
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.data(), nullptr);
    a.add(1.5);
    EXPECT_EQ(a.capacity(), 1);

    auto* heap = new CPtrArray;
    for (int i = 0; i < 20; ++i) heap->add(ptr(i));
    heap->destroy(1);  // releases the block and the record (checked by the sanitizers)
    auto* small = new CSmallArray<int16_t>;
    small->add(1);
    small->destroy(1);
}

}  // namespace
}  // namespace csmallarraytest
}  // namespace qel
