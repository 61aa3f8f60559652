// Tests of CString storage: inline/heap capacities, shrink rules, widths, UTF-8, comparison.
#include "Sources/Core/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {
namespace cstringtest {
namespace {

// Built by a dynamic static initialiser: the allocator and the shared empty string are ready.
CString g_builtAtStaticInit(
    "a text long enough to need a heap block, built before main");
// Copied during static initialisation, so sharedEmpty() has to be usable before main;
// SharedEmptyAndStaticInit reads the result later.
const CString g_copyOfSharedEmpty(CString::sharedEmpty());
// Constant-initialised: ready before any dynamic initialiser runs.
constinit CString g_constantInitialised;

// Widens while the string is still empty, so just the flag changes, then setLength reserves two
// bytes per unit and writes the terminator. An empty vector gives a wide string of length 0, which
// several cases rely on.
CString makeWide(const std::vector<uint16_t>& units) {
    CString s;
    s.widen();
    s.setLength(static_cast<int32_t>(units.size()), false);
    for (size_t i = 0; i < units.size(); ++i) s.wideData()[i] = units[i];
    return s;
}

// The result is inline for n up to 35 and on the heap from 36, because the terminator takes one of
// the 36 inline bytes. Callers pass 40 or more when they need a heap block.
CString makeNarrow(int32_t n, char fill = 'x') {
    CString s;
    s.setLength(n, false);
    for (int32_t i = 0; i < n; ++i) s.narrowData()[i] = fill;
    return s;
}

// Reads through charAt, so narrow and wide strings with the same characters give equal vectors.
// The width is lost here, which is why callers check isWide() separately.
std::vector<uint16_t> unitsOf(const CString& s) {
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(s.charAt(i));
    return out;
}

TEST(CString, EmptyAndFromCStr) {
    CString empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_FALSE(empty.isWide());
    EXPECT_FALSE(empty.isOnHeap());
    EXPECT_EQ(empty.charAt(0), 0);

    // A null pointer is accepted and gives an empty narrow string.
    CString fromNull = CString::fromCStr(nullptr);
    EXPECT_EQ(fromNull.length(), 0);
    EXPECT_FALSE(fromNull.isWide());

    // Bytes are kept unchanged and read unsigned.
    CString bytes = CString::fromCStr("A\xE9\xFF");
    // Fatal check, so the indexed reads below do not run on a string of the wrong length. A signed
    // read of \xE9 would give 0xFFE9 instead of 0xE9.
    ASSERT_EQ(bytes.length(), 3);
    EXPECT_EQ(bytes.charAt(1), 0xE9);
    EXPECT_EQ(bytes.charAt(2), 0xFF);
    EXPECT_EQ(bytes.charAt(3), 0);
}

TEST(CString, SharedEmptyAndStaticInit) {
    const CString& shared = CString::sharedEmpty();
    // Compares addresses: both calls must return the same object, not merely equal ones.
    EXPECT_EQ(&shared, &CString::sharedEmpty());
    EXPECT_EQ(shared.length(), 0);
    EXPECT_FALSE(shared.isWide());
    EXPECT_EQ(g_copyOfSharedEmpty.length(), 0);
    EXPECT_EQ(g_constantInitialised.narrowData()[0], 0);
    EXPECT_FALSE(g_constantInitialised.isOnHeap());
    EXPECT_TRUE(g_builtAtStaticInit.isOnHeap());
    EXPECT_TRUE(g_builtAtStaticInit.equalsText(
        "a text long enough to need a heap block, built before main"));
}

// Texts up to 36 bytes with terminator stay inline; past that the block is need + slack.
TEST(CString, InlineAndHeapCapacities) {
    struct Case {
        bool wide;
        int32_t length;
        bool onHeap;
        int32_t capacity;
    };
    // Lengths are in characters, capacities in bytes. The need is (length + 1) * width and the
    // slack is 8 characters. Narrow 36 needs 37 and gets 37 + 8 = 45; wide 18 needs 38 and gets 38
    // + 16 = 54. Lengths 35 and 17 fill the inline buffer exactly.
    const Case cases[] = {
        {false, 0, false, 36},  {false, 35, false, 36}, {false, 36, true, 45},
        {false, 100, true, 109}, {true, 0, false, 36},  {true, 17, false, 36},
        {true, 18, true, 54},   {true, 100, true, 218},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, since capacity depends on earlier lengths as well as on
        // the current one.
        CString s;
        if (c.wide) s.widen();
        s.setLength(c.length, false);
        EXPECT_EQ(s.isOnHeap(), c.onHeap) << c.wide << " " << c.length;
        EXPECT_EQ(s.capacity(), c.capacity) << c.wide << " " << c.length;
        EXPECT_EQ(s.charAt(c.length), 0);
        if (c.onHeap) {
            // Pool class k serves blocks of (k + 1) * 16 bytes, so a capacity of 45 needs class 2
            // (48 bytes) or higher. narrowData() serves here just as the block address, for wide
            // strings too.
            EXPECT_GE((poolClassOf(s.narrowData()) + 1) * 16, c.capacity);
        }
    }
}

// A block is reallocated downwards once its capacity is at least twice the need, and then to the
// exact need without slack. Once on the heap, a string stays there under setLength, even when the
// text would fit inline again.
TEST(CString, ShrinkRulesAndNoReturnToInline) {
    CString s;
    s.setLength(91, false);  // need 92 + 8
    ASSERT_EQ(s.capacity(), 100);
    for (int i = 0; i < 91; ++i) s.narrowData()[i] = static_cast<char>('a' + i % 26);

    s.setLength(60, true);  // 61 needed, 100 < 122: the block stays
    EXPECT_EQ(s.capacity(), 100);
    s.setLength(40, true);  // 41 needed, 100 >= 82: exactly 41
    EXPECT_EQ(s.capacity(), 41);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(s.charAt(i), 'a' + i % 26) << i;
    EXPECT_EQ(s.charAt(40), 0);

    // One byte is needed and 41 >= 2, so the block shrinks to a single byte that holds the
    // terminator.
    s.setLength(0, false);
    EXPECT_TRUE(s.isOnHeap());
    EXPECT_EQ(s.capacity(), 1);
    EXPECT_EQ(s.charAt(0), 0);
    s.setLength(3, true);  // 4 > 1: grows with slack, still heap
    EXPECT_EQ(s.capacity(), 12);

    CString w;
    w.widen();
    // 31 units need 62 bytes, plus 16 of slack. Going back to length 0 leaves one wide terminator,
    // hence a capacity of 2.
    w.setLength(30, false);
    ASSERT_TRUE(w.isOnHeap());
    w.setLength(0, false);
    EXPECT_TRUE(w.isOnHeap());
    EXPECT_EQ(w.capacity(), 2);
}

// Growing one character at a time reallocates once every 9 characters in either width.
TEST(CString, AppendGrowthSteps) {
    for (bool wide : {false, true}) {
        CString s;
        if (wide) s.widen();
        std::vector<int32_t> growths;
        int32_t capacity = s.capacity();
        // Narrow: n = 36 needs 37 and allocates 45, which lasts until n = 45 needs 46. Wide: n =
        // 18 allocates 54 bytes, which lasts until n = 27 needs 56. Passing true keeps the
        // characters written in earlier rounds.
        for (int32_t n = 1; n <= 80; ++n) {
            s.setLength(n, true);
            if (wide) {
                s.wideData()[n - 1] = static_cast<uint16_t>(0x100 + n);
            } else {
                s.narrowData()[n - 1] = static_cast<char>('0' + n % 10);
            }
            if (s.capacity() != capacity) growths.push_back(n);
            capacity = s.capacity();
        }
        const std::vector<int32_t> expected =
            wide ? std::vector<int32_t>{18, 27, 36, 45, 54, 63, 72}
                 : std::vector<int32_t>{36, 45, 54, 63, 72};
        EXPECT_EQ(growths, expected) << "wide " << wide;
        // Checks that the text survived each reallocation. Index i was written when n was i + 1,
        // hence the shifted expected values.
        for (int32_t i = 0; i < 80; ++i) {
            ASSERT_EQ(s.charAt(i), wide ? 0x101 + i : '0' + (i + 1) % 10) << i;
        }
    }
}

TEST(CString, WidenAndNarrow) {
    // Inline text of 17 characters widens in place; 19 characters move to exactly 40 bytes.
    CString inl = CString::fromCStr("abcdefghijklmnopq");
    inl.widen();
    EXPECT_FALSE(inl.isOnHeap());
    EXPECT_TRUE(inl.equalsText("abcdefghijklmnopq"));

    CString moved = CString::fromCStr("abcdefghijklmnopqr\xE9");
    // 19 characters and the terminator need 20 * 2 = 40 bytes, more than the 36 inline. Widening
    // allocates the exact need, whereas growth through setLength adds slack.
    moved.widen();
    EXPECT_TRUE(moved.isOnHeap());
    EXPECT_EQ(moved.capacity(), 40);
    EXPECT_EQ(moved.charAt(18), 0xE9);
    EXPECT_TRUE(moved.equalsText("abcdefghijklmnopqr\xE9"));

    // Heap narrow text of 40 characters (block 49) widens to exactly 82 bytes.
    CString heap = makeNarrow(40, 'z');
    ASSERT_EQ(heap.capacity(), 49);
    heap.widen();
    EXPECT_EQ(heap.capacity(), 82);
    EXPECT_EQ(heap.length(), 40);
    EXPECT_EQ(heap.charAt(39), 'z');
    EXPECT_EQ(heap.charAt(40), 0);

    // Narrowing keeps the low byte and never reallocates.
    CString w = makeWide({0x41, 0x20AC, 0xFF});
    const int32_t capacity = w.capacity();
    // 0x20AC loses its high byte and becomes 0xAC, so narrowing loses data for units above 0xFF.
    w.narrow();
    EXPECT_FALSE(w.isWide());
    EXPECT_EQ(w.capacity(), capacity);
    EXPECT_EQ(unitsOf(w), (std::vector<uint16_t>{0x41, 0xAC, 0xFF}));
    EXPECT_EQ(w.charAt(3), 0);

    // On an empty string only the flag changes.
    CString e;
    e.widen();
    EXPECT_TRUE(e.isWide());
    EXPECT_FALSE(e.isOnHeap());
    e.narrow();
    EXPECT_FALSE(e.isWide());
}

TEST(CString, SetUtf8) {
    struct Case {
        const char* bytes;
        bool wide;
        std::vector<uint16_t> units;
    };
    // Units hold 16 bits and the string turns wide at the first unit above 0xFF. U+1F600 is cut to
    // 0xF600, not split into a surrogate pair. Stray \x80, \xBF and \xFF bytes are skipped. In
    // "\xC3\x29" the low six bits of 0x29 are used as they are: 0xC0 | 0x29 = 0xE9. Literals are
    // split where a following letter would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"", false, {}},
        {"abc", false, {'a', 'b', 'c'}},
        {"\xC3\xA9", false, {0xE9}},
        {"\xE2\x82\xAC", true, {0x20AC}},
        {"\xF0\x9F\x98\x80", true, {0xF600}},
        {"a\xC3\xA9\xE2\x82\xAC", true, {0x61, 0xE9, 0x20AC}},
        {"\x80" "A", false, {'A'}},
        {"\xFF" "A\xBF" "B", false, {'A', 'B'}},
        {"A\xC0\x80" "B", false, {'A'}},        // overlong 0 ends the text
        {"A\xE2\x82", false, {'A'}},            // cut short by the terminator
        {"A\xF0\x9F", false, {'A'}},
        {"\xC4\x80\xC3\xBF", true, {0x100, 0xFF}},
        {"\xC3\x29", false, {0xE9}},            // continuation bits are not checked
    };
    for (const Case& c : cases) {
        CString s = makeWide({0x1234, 0x5678});  // previous content and width are replaced
        s.setUtf8(c.bytes);
        EXPECT_EQ(s.isWide(), c.wide) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(unitsOf(s), c.units) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(s.charAt(s.length()), 0);
    }

    // Long texts grow in steps of 32 characters; the switch to wide keeps what came before.
    std::string text(40, 'q');
    text += "\xE2\x82\xAC";
    text += std::string(30, 'r');
    CString s;
    s.setUtf8(text.c_str());
    ASSERT_EQ(s.length(), 71);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.charAt(0), 'q');
    EXPECT_EQ(s.charAt(39), 'q');
    EXPECT_EQ(s.charAt(40), 0x20AC);
    EXPECT_EQ(s.charAt(70), 'r');
    EXPECT_EQ(s.charAt(71), 0);

    CString narrowLong;
    narrowLong.setUtf8(std::string(70, 'a').c_str());
    EXPECT_EQ(narrowLong.length(), 70);
    EXPECT_FALSE(narrowLong.isWide());
    EXPECT_TRUE(narrowLong.equalsText(std::string(70, 'a').c_str()));
}

TEST(CString, CompareAnyWidths) {
    struct Case {
        CString a;
        CString b;
        int expected;
    };
    // Shared characters decide first, then the shorter string sorts lower. Width alone makes no
    // difference: narrow "abc" equals wide "abc".
    const Case cases[] = {
        {CString("abc"), makeWide({'a', 'b', 'd'}), -1},
        {CString("ab"), CString("abc"), -1},
        {CString("abc"), CString("ab"), 1},
        {CString("abc"), makeWide({'a', 'b', 'c'}), 0},
        {makeWide({0x100}), CString("\xFF"), 1},
        {CString("\xFF"), CString("a"), 1},  // bytes compare unsigned
        {makeWide({0xFFFF}), makeWide({0x7FFF}), 1},
        {makeWide({'a'}), makeWide({'a', 'b'}), -1},
        {makeWide({'a', 'b'}), CString("a"), 1},
        {CString(), makeWide({}), 0},
        {CString(), CString("a"), -1},
        {CString("b"), CString("abc"), 1},       // the first byte decides
        {CString("a\xFF"), CString("ab"), 1},   // later bytes compare unsigned as well
        {CString("ab\xFF"), CString("ab"), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CString::compare(c.a, c.b), c.expected)
            << testing::PrintToString(unitsOf(c.a)) << " vs " << testing::PrintToString(unitsOf(c.b));
        // Swapping the operands must flip the sign exactly, which also runs each mixed-width pair
        // the other way round. The operators must agree with compare().
        EXPECT_EQ(CString::compare(c.b, c.a), -c.expected);
        EXPECT_EQ(c.a == c.b, c.expected == 0);
        EXPECT_EQ(c.a < c.b, c.expected < 0);
    }
}

TEST(CString, EqualsText) {
    EXPECT_TRUE(CString("abc").equalsText("abc"));
    EXPECT_FALSE(CString("abc").equalsText("ab"));
    EXPECT_FALSE(CString("ab").equalsText("abc"));
    EXPECT_TRUE(makeWide({'a', 0xE9}).equalsText("a\xE9"));
    // 0x1E9 shares its low byte with \xE9, so a comparison that cut units to bytes would wrongly
    // match.
    EXPECT_FALSE(makeWide({'a', 0x1E9}).equalsText("a\xE9"));
    EXPECT_TRUE(CString().equalsText(""));
    EXPECT_FALSE(CString("a").equalsText(""));
    EXPECT_FALSE(CString().equalsText("a"));
    EXPECT_FALSE(CString("ab").equalsText("b"));
    // Null text compares like empty text, also against a wide string.
    EXPECT_TRUE(makeWide({}).equalsText(nullptr));
    EXPECT_TRUE(CString("x") == "x");
}

TEST(CString, CopyAndAssignFollowSourceWidth) {
    const CString wideSource = makeWide({'w', 0x20AC});
    CString copied = CString::copy(wideSource);
    EXPECT_TRUE(copied.isWide());
    EXPECT_EQ(unitsOf(copied), unitsOf(wideSource));

    // 51 bytes needed plus 8 of slack gives a 59-byte block. The assigned text needs 6 bytes and
    // would fit inline, yet the target keeps using the heap.
    CString target = makeNarrow(50, 'n');  // heap narrow
    target.assign(wideSource);
    EXPECT_TRUE(target.isWide());
    EXPECT_EQ(unitsOf(target), unitsOf(wideSource));
    EXPECT_TRUE(target.isOnHeap());  // stays on a heap block

    target.assignText("plain");
    EXPECT_FALSE(target.isWide());
    EXPECT_TRUE(target.equalsText("plain"));

    // Between strings on their inline buffers, either way round.
    CString inlineTarget = makeWide({'x', 'y', 'z', 'w'});
    inlineTarget.assign(CString("ab"));
    EXPECT_FALSE(inlineTarget.isWide());
    EXPECT_EQ(unitsOf(inlineTarget), (std::vector<uint16_t>{'a', 'b'}));
    EXPECT_EQ(inlineTarget.charAt(2), 0);
    inlineTarget.assign(wideSource);
    EXPECT_TRUE(inlineTarget.isWide());
    EXPECT_EQ(unitsOf(inlineTarget), unitsOf(wideSource));
    EXPECT_FALSE(inlineTarget.isOnHeap());

    CString self = makeWide({1, 2, 3});
    CString& selfRef = self;
    // Assigning through a reference makes this self-assignment, which must leave text and width
    // intact.
    self.assign(selfRef);
    EXPECT_EQ(unitsOf(self), (std::vector<uint16_t>{1, 2, 3}));

    // assignText from our own buffer copies before the buffer is released.
    CString alias = makeNarrow(60, 'k');
    alias.narrowData()[59] = 'e';
    // The source starts 10 characters into the string's own text, so 50 remain, and the 'e' from
    // index 59 lands at index 49.
    alias.assignText(alias.narrowData() + 10);
    EXPECT_EQ(alias.length(), 50);
    EXPECT_EQ(alias.charAt(49), 'e');
    EXPECT_EQ(alias.charAt(0), 'k');

    CString small = CString("0123456789");
    // The same aliasing inside the inline buffer, where source and destination overlap.
    small.assignText(small.narrowData() + 4);
    EXPECT_TRUE(small.equalsText("456789"));
}

TEST(CString, MoveStealsHeapBlock) {
    CString heap = makeNarrow(60, 'm');
    // Kept from before the move: an equal pointer afterwards proves that the block changed hands
    // and the text was not copied.
    const char* block = heap.narrowData();
    CString moved(std::move(heap));
    EXPECT_EQ(moved.narrowData(), block);
    EXPECT_EQ(moved.length(), 60);
    EXPECT_EQ(heap.length(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty
    EXPECT_FALSE(heap.isOnHeap());

    // The target owns a wide heap block of its own, so move assignment has to replace block,
    // length and width together.
    CString target = makeWide(std::vector<uint16_t>(30, 0x300));
    target = std::move(moved);
    EXPECT_EQ(target.narrowData(), block);
    EXPECT_FALSE(target.isWide());

    // Inline text has no block to hand over, so its characters and terminator must be copied into
    // the new object.
    CString inl("short");
    CString inlMoved(std::move(inl));
    EXPECT_TRUE(inlMoved.equalsText("short"));
    EXPECT_FALSE(inlMoved.isOnHeap());
    EXPECT_EQ(inlMoved.narrowData()[5], 0);
    target = std::move(inlMoved);
    EXPECT_TRUE(target.equalsText("short"));
}

TEST(CString, HeapObjectAndDestroy) {
    CString* s = new CString(CString::fromCStr("a heap string object whose text is on the heap too"));
    // The object itself comes from the pool too. Its size is rounded up to a multiple of 16 and
    // turned into a zero-based class; 40 bytes, for example, would give 55 / 16 - 1 = 2.
    EXPECT_EQ(poolClassOf(s), (sizeof(CString) + 15) / 16 - 1);
    EXPECT_TRUE(s->isOnHeap());
    // Bit 0 set: the text and the object's own memory are both released, so s must not be used
    // afterwards.
    s->destroy(1);

    // Bit 0 clear: the text is released, the object's own storage is the caller's.
    alignas(CString) unsigned char storage[sizeof(CString)];
    // This text has 36 characters, the shortest narrow length that needs a heap block; one
    // character fewer would stay inline and leave destroy(0) no block to release.
    auto* placed = new (storage) CString(CString::fromCStr("another text long enough for a block"));
    placed->destroy(0);

    CString* deleted = new CString("x");
    delete deleted;
}

}  // namespace
}  // namespace cstringtest
}  // namespace qel
