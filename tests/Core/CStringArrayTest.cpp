// Arrays of owned heap strings: copies on add, assign, clearing and the release convention.
#include "Sources/Core/CStringArray.h"

#include <gtest/gtest.h>

namespace qel {
namespace cstringarraytest {
namespace {

// Widening keeps the characters but stores them as 16-bit units, which lets the tests check that
// copies keep the width of their source.
CString wide(const char* text) {
    CString s(text);
    s.widen();
    return s;
}

TEST(CStringArrayTest, AddStoresIndependentCopiesInTheirWidth) {
    CStringArray a;
    CString source("first");
    CString* stored = a.add(source);
    EXPECT_NE(stored, &source);
    // Changing the source after the add shows that the entry has its own text.
    source.assignText("changed");
    EXPECT_TRUE(a[0].equalsText("first"));
    a.add(wide("second"));
    EXPECT_TRUE(a[1].isWide());
    EXPECT_TRUE(a[1].equalsText("second"));
    for (int i = 0; i < 6; ++i) a.add(CString("more"));
    EXPECT_EQ(a.count(), 8);
    // Capacity grows by doubling plus one, 1, 3, 7, 15, so the eighth entry brings it to 15.
    EXPECT_EQ(a.capacity(), 15);
    EXPECT_TRUE(a[0].equalsText("first"));
    EXPECT_EQ(a.at(1), &a[1]);
}

TEST(CStringArrayTest, AssignReplacesEveryEntryWithCopies) {
    CStringArray source;
    for (const char* t : {"a", "bb", "a text long enough to need a heap block of its own", "d", "e"})
        source.add(CString(t));
    source.add(wide("w"));

    CStringArray a;
    a.add(CString("old"));
    a.assign(source);
    EXPECT_EQ(a.count(), 6);
    // "old" left a capacity of 1; six entries need 7, the first step of 1, 3, 7 that holds them.
    EXPECT_EQ(a.capacity(), 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CString::compare(a[i], source[i]), 0);
        EXPECT_EQ(a[i].isWide(), source[i].isWide());
        // Different addresses: the strings are copied, not shared.
        EXPECT_NE(a.at(i), source.at(i));
    }

    // Clearing the target before copying would empty the source as well.
    a.assign(a);  // self-assignment keeps the strings
    EXPECT_EQ(a.count(), 6);
    EXPECT_TRUE(a[1].equalsText("bb"));

    CStringArray empty;
    a.assign(empty);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 7);  // capacity never shrinks
}

TEST(CStringArrayTest, ClearKeepsStorageAndDestroyMakesTheArrayFresh) {
    CStringArray a;
    for (int i = 0; i < 5; ++i) a.add(CString("x"));
    a.clear();
    EXPECT_EQ(a.count(), 0);
    // Five adds had grown the storage to 7, and clear releases only the strings.
    EXPECT_EQ(a.capacity(), 7);
    a.add(CString("y"));
    a.destroy();
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.capacity(), 0);
    a.add(CString("z"));
    EXPECT_TRUE(a[0].equalsText("z"));

    auto* heap = new CStringArray;
    // Nine entries exceed the capacity of 7, and each text needs a block of its own.
    for (int i = 0; i < 9; ++i) heap->add(CString("a text long enough to need a heap block"));
    heap->destroy(1);  // strings, block and record released (checked by the sanitizers)
}

}  // namespace
}  // namespace cstringarraytest
}  // namespace qel
