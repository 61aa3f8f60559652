// Item sets of non-numeric parameter values: keys, kinds, stream form and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Core/CMemoryReader.h"
#include "tests/Audio/ParamTestUtil.h"

namespace qel {
namespace caudioparamdatatest {
namespace {

using paramtest::Bytes;
using paramtest::Image;
using paramtest::message;

// Builds sets in memory or from hand-made byte images, sends them through save and load, and
// compares bytes, keys and error texts. The stream holds an item count, then for each item its
// key, its type (1 for a string, 2 for raw bytes) and a length-prefixed payload. Image writes such
// streams field by field, and message turns a load result into text, with "<no error>" for
// success. A set also keeps a last-key counter, which the tests follow through loading, removal
// and assignment.
Bytes save(const CAudioParamData& set) {
    return paramtest::saved([&](COutputStream& s) { return set.save(s); });
}

// The reader works on memory of known size, which lets load compare a count with the bytes left.
// The result may be an error, which the tests hand to message.
CError* load(CAudioParamData& set, const Bytes& bytes) {
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return set.load(reader);
}

TEST(CAudioParamData, StreamLayoutOfEmptyStringAndRawSets) {
    CAudioParamData empty;
    EXPECT_EQ(save(empty), Bytes({0, 0, 0, 0}));

    CAudioParamData strings;
    EXPECT_EQ(strings.addString(CString("abc")), 1);
    EXPECT_EQ(save(strings), Image().i32(1).i32(1).i32(1).str("abc").bytes);
    // 4 bytes of item count, 4 of key, 4 of type, 4 of text length and 3 characters.
    EXPECT_EQ(save(strings).size(), 19u);

    // A raw item of 5 bytes under key 2, read and written back unchanged.
    const Bytes raw = Image().i32(1).i32(2).i32(2).i32(5).raw({9, 8, 7, 6, 5}).bytes;
    CAudioParamData set;
    EXPECT_EQ(message(load(set, raw)), "<no error>");
    EXPECT_EQ(set.findItem(2).getLength(), 5);
    EXPECT_EQ(save(set), raw);
}

TEST(CAudioParamData, KeysComeFromTheCounterAndLoadedKeys) {
    CAudioParamData set;
    // Two items: key 5 is the string "x", key 9 a raw item of length 0. Keys need not be
    // consecutive, and the counter ends at 9, not at the item count.
    ASSERT_EQ(message(load(set, Image().i32(2).i32(5).i32(1).str("x").i32(9).i32(2).i32(0).bytes)),
              "<no error>");
    EXPECT_EQ(set.lastKey(), 9);
    EXPECT_EQ(set.addString(CString("y")), 10);
    set.removeItem(10);
    EXPECT_EQ(set.addRaw(), 11) << "a removed key is not handed out again";

    // Kinds do not mix: the other kind reads as the shared empty value.
    EXPECT_TRUE(set.getString(9).isEmpty());
    EXPECT_EQ(set.findItem(5).getLength(), 0);
    // Compares addresses: a lookup of the wrong kind returns one shared object, not a new empty
    // one.
    EXPECT_EQ(&set.findItem(5), &CAudioParamData::emptyRaw());
    EXPECT_TRUE(set.getString(1234).isEmpty());

    // Copies are independent items under new keys; a missing key copies nothing.
    CAudioParamData other;
    const int32_t a = other.copyItemFrom(5, set);
    const int32_t b = other.copyItemFrom(5, set);
    EXPECT_NE(a, b);
    // 0 reports that nothing was copied. It cannot be mistaken for a key from a new set, whose
    // first key is 1.
    EXPECT_EQ(other.copyItemFrom(77, set), 0);
    EXPECT_EQ(other.count(), 2);

    CAudioParamData copy;
    copy.assign(set);
    EXPECT_EQ(copy.lastKey(), set.lastKey());
    // Equal bytes mean the same keys, kinds, contents and order.
    EXPECT_EQ(save(copy), save(set));
    copy.removeItem(5);
    EXPECT_TRUE(set.hasItem(5));
}

TEST(CAudioParamData, CountsOfZeroOrBelowReadAsEmpty) {
    for (int32_t count : {0, -1, INT32_MIN}) {
        CAudioParamData set;
        // Puts an item and a used key in place first, so the test shows that load clears both the
        // contents and the counter.
        set.addString(CString("old"));
        EXPECT_EQ(message(load(set, Image().i32(count).bytes)), "<no error>") << count;
        EXPECT_TRUE(set.isEmpty());
        EXPECT_EQ(set.lastKey(), 0);
    }
}

TEST(CAudioParamData, UnknownTypeStopsTheLoadKeepingEarlierItems) {
    CAudioParamData set;
    // The second item has key 4 and the unknown type 3. Its key is counted before the type is
    // refused, so lastKey is 4 although no such item is stored, and the first item is not rolled
    // back.
    const Bytes bytes = Image().i32(2).i32(1).i32(1).str("a").i32(4).i32(3).i32(0).bytes;
    EXPECT_EQ(message(load(set, bytes)), "Unknown data type 3 encountered");
    EXPECT_EQ(set.getString(1), CString("a"));
    EXPECT_EQ(set.lastKey(), 4);
}

TEST(CAudioParamData, WideTextsSurviveTheStream) {
    CString text;
    text.setUtf8("\xce\xa9mega \xe2\x82\xac");  // Omega, blank, euro sign
    // Without this check the test could pass on a narrow text and never exercise the wide form.
    ASSERT_TRUE(text.isWide());
    CAudioParamData set;
    const int32_t key = set.addString(text);
    CAudioParamData back;
    ASSERT_EQ(message(load(back, save(set))), "<no error>");
    EXPECT_EQ(back.getString(key), text);
}

TEST(CAudioParamData, DamagedInputFailsWithoutSizingFromTheCounts) {
    // Every cut of a valid image fails (the empty prefix too).
    CAudioParamData set;
    set.addString(CString("abc"));
    set.addRaw();
    // The cast relies on key 2 being the raw item: a new set hands out 1 to the string and then 2
    // to addRaw.
    static_cast<CAudioParamDataItemRaw*>(set.getItem(2))->bytes.assign("\1\2\3", 3);
    const Bytes whole = save(set);
    // The image is 34 bytes long: 4 for the count and 15 for each item. Cuts run from 0 to 33, so
    // the complete image is not among them.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CAudioParamData back;
        EXPECT_NE(message(load(back, Bytes(whole.begin(), whole.begin() + cut))), "<no error>")
            << "cut at " << cut;
    }

    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    };
    // Counts are checked before anything is read for them: after the item count only three int32
    // values, 12 bytes, remain. A negative raw length is an error, unlike a negative item count,
    // which reads as an empty set. The string row has no bytes left either, yet reports the length
    // limit, so that check comes first.
    const Case cases[] = {
        {"huge item count", Image().i32(INT32_MAX).i32(1).i32(1).i32(0).bytes,
         "Count 2147483647 exceeds the 12 bytes left in the data set."},
        {"huge raw length", Image().i32(1).i32(1).i32(2).i32(INT32_MAX).bytes,
         "Count 2147483647 exceeds the 0 bytes left in the data set."},
        {"negative raw length", Image().i32(1).i32(1).i32(2).i32(-1).raw({1, 2, 3}).bytes,
         "Invalid count -1 in data set."},
        {"string above the limit", Image().i32(1).i32(1).i32(1).i32(61441).bytes,
         "String length 61441 too long in readString()."},
    };
    for (const Case& c : cases) {
        CAudioParamData back;
        EXPECT_EQ(message(load(back, c.bytes)), c.expected) << c.what;
    }

    // A stream that cannot tell its size grows with the data and fails at its end.
    CAudioParamData back;
    // The length claims INT32_MAX bytes but one follows. Only failure is required here, since
    // without a known size there is no number of bytes left to report.
    paramtest::UnsizedReader reader(Image().i32(1).i32(1).i32(2).i32(INT32_MAX).raw({1}).bytes);
    EXPECT_NE(message(back.load(reader)), "<no error>");
}

TEST(CAudioParamData, KeysHeldInDoublesRoundHalfAwayFromZero) {
    // Out-of-range values saturate by sign and NaN becomes 0, so the result is defined for every
    // double listed. 0.49999999999999994 guards against adding 0.5 and truncating, which would
    // give 1.
    const struct {
        double value;
        int32_t key;
    } cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.4999999, 2},
        {-0.5, -1},
        {0.49999999999999994, 0},
        {3.0000001, 3},
        {1e20, INT32_MAX},
        {-1e20, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CAudioParamData::keyOf(c.value), c.key) << c.value;
}

}  // namespace
}  // namespace caudioparamdatatest
}  // namespace qel
