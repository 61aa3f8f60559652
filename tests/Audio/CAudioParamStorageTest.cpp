// Parameter storage: change records on groups of elements, the data set and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CMemoryReader.h"
#include "tests/Audio/ParamTestUtil.h"

namespace qel {
namespace caudioparamstoragetest {
namespace {

using paramtest::Bytes;
using paramtest::Image;
using paramtest::message;

// Drives a parameter storage through change records and byte images, then compares what it holds.
// A storage keeps element defaults and groups of elements as doubles; in a string storage those
// doubles are keys into an item set that the storage owns. It has to get a format first, from
// setFormat(), setup() or a whole-set change, and ordinary changes before that are ignored. The
// helpers build formats and changes, read a group back as numbers or texts, and pass images
// through save() and load(). The later tests feed damaged images, whose counts must be refused
// before memory is sized by them.
CAudioParamFormat numericFormat(int32_t esize = 1) {
    CAudioParamFormat f;
    f.esize = esize;
    return f;
}

CAudioParamFormat stringFormat() {
    CAudioParamFormat f;
    f.dtype = kParamDataString;
    return f;
}

// The record stores pointers into values and items and copies neither, so both have to live until
// applyChange() has read them. A temporary list lasts long enough when the record is passed on in
// the same expression.
CAudioParamChange change(const CAudioParamFormat& f, int32_t group, int32_t first,
                         const std::vector<double>& values, bool truncate = false,
                         const CAudioParamData* items = nullptr) {
    CAudioParamChange c;
    c.group = group;
    c.first = first;
    // The record counts elements, not doubles: four values with an element size of 2 make two
    // elements.
    c.count = static_cast<int32_t>(values.size()) / f.esize;
    c.truncate = truncate;
    c.format = f;
    c.values = values.data();
    c.items = items;
    return c;
}

// Copies the group out, so the result stays valid when the storage changes later. A null pointer
// from groupValues() becomes an empty vector.
std::vector<double> group(const CAudioParamStorage& s, int32_t g) {
    const double* v = s.groupValues(g);
    const int32_t n = s.elementCount(g) * s.format().esize;
    return v ? std::vector<double>(v, v + n) : std::vector<double>();
}

std::vector<std::string> texts(const CAudioParamStorage& s, int32_t g) {
    std::vector<std::string> out;
    for (int32_t e = 0; e < s.elementCount(g); ++e) {
        // The element's double is turned into an item key, and the text is looked up in the
        // storage's own item set.
        out.push_back(objtest::str(s.items().getString(CAudioParamData::keyOf(*s.element(g, e)))));
    }
    return out;
}

// The default of -1 writes all groups; any other number writes just that group.
Bytes save(const CAudioParamStorage& s, int32_t g = -1) {
    return paramtest::saved([&](COutputStream& out) { return s.save(out, g); });
}

// Hands the error to the caller, which usually passes it to message(). The storage needs its
// format beforehand, because load() compares it with the one in the data.
CError* load(CAudioParamStorage& s, const Bytes& bytes) {
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    return s.load(reader);
}

// A string storage holding the texts in group 0 (applied through a change).
void fillStrings(CAudioParamStorage& s, const std::vector<const char*>& words) {
    // This item set is gone when the function returns, so the storage must take copies of the
    // texts and not hold on to these keys.
    CAudioParamData items;
    std::vector<double> keys;
    for (const char* w : words) keys.push_back(items.addString(CString(w)));
    // Truncation makes the words replace the whole of group 0, even if it was longer before.
    s.applyChange(change(stringFormat(), 0, 0, keys, true, &items));
}

TEST(CAudioParamStorage, WholeSetChangeSetsDefaultsAndGroupZero) {
    CAudioParamStorage s;
    s.applyChange(change(numericFormat(), 3, 0, {7}));  // not set up: ignored
    EXPECT_EQ(s.groupCount(), 0);

    s.setFormat(numericFormat());
    s.applyChange(change(numericFormat(), 0, 0, {1, 2}));
    s.applyChange(change(numericFormat(), 1, 0, {3}));
    // The change starts at element 2, yet elements 0 and 1 end up as 5 as well and not as the
    // earlier 1 and 2: a whole-set change does not build on the old group.
    s.applyChange(change(numericFormat(), CAudioParamChange::kWholeSet, 2, {5}));
    EXPECT_EQ(s.groupCount(), 1) << "every other group is dropped";
    EXPECT_EQ(std::vector<double>(s.defaults().data(), s.defaults().data() + 1),
              std::vector<double>{5});
    EXPECT_EQ(group(s, 0), (std::vector<double>{5, 5, 5}));
}

TEST(CAudioParamStorage, OrdinaryChangesExtendTruncateAndRefuseOtherFormats) {
    CAudioParamStorage s;
    // A whole-set change brings its own format, so no setFormat() is needed first.
    s.applyChange(change(numericFormat(), CAudioParamChange::kWholeSet, 0, {10, 11, 12}));

    // A gap is filled from default element i, or default element 0 past the defaults.
    s.applyChange(change(numericFormat(), 0, 5, {99}));
    // Group 0 had three elements and the change writes element 5. Elements 3 and 4 lie past the
    // three defaults, so both take default element 0, which is 10.
    EXPECT_EQ(group(s, 0), (std::vector<double>{10, 11, 12, 10, 10, 99}));

    // Without truncation a short change keeps the rest; with it the group ends there.
    s.applyChange(change(numericFormat(), 0, 1, {1}));
    EXPECT_EQ(group(s, 0), (std::vector<double>{10, 1, 12, 10, 10, 99}));
    // The group ends after the last element written: 2 goes into element 2 and the three elements
    // behind it are dropped.
    s.applyChange(change(numericFormat(), 0, 2, {2}, true));
    EXPECT_EQ(group(s, 0), (std::vector<double>{10, 1, 2}));
    // No values, but truncation at element 0, which is how a group is emptied.
    s.applyChange(change(numericFormat(), 0, 0, {}, true));
    EXPECT_EQ(s.elementCount(0), 0);
    // Element 4 is past the three defaults too, so the value is again that of default element 0.
    EXPECT_EQ(*s.element(0, 4), 10) << "reads past the end fall back to the defaults";

    // A change for group 5 of two groups creates groups 2 to 4 empty.
    s.applyChange(change(numericFormat(), 1, 0, {4}));
    s.applyChange(change(numericFormat(), 5, 0, {6}));
    EXPECT_EQ(s.groupCount(), 6);
    for (int32_t g = 2; g < 5; ++g) EXPECT_EQ(s.elementCount(g), 0) << g;
    EXPECT_EQ(group(s, 5), std::vector<double>{6});

    // Another definition version, element size, data type, or a nonsense range: no effect.
    CAudioParamFormat other = numericFormat();
    other.defVersion = 1;
    s.applyChange(change(other, 5, 0, {7}));
    // Starts again from the matching format, so the next refusal can only come from the
    // single-group flag and not from the version set above.
    other = numericFormat();
    other.isSingleGroup = true;
    s.applyChange(change(other, 5, 0, {7}));
    CAudioParamChange negative = change(numericFormat(), 5, -1, {7});
    s.applyChange(negative);
    negative = change(numericFormat(), -3, 0, {7});
    s.applyChange(negative);
    EXPECT_EQ(group(s, 5), std::vector<double>{6});
    EXPECT_EQ(s.groupCount(), 6);
}

// Group and element indexes beyond what any parameter can hold, and formats no definition
// allows, are ignored before anything is sized by them.
TEST(CAudioParamStorage, ChangesBeyondTheHolderLimitsAreIgnored) {
    CAudioParamStorage s;
    s.applyChange(change(numericFormat(), CAudioParamChange::kWholeSet, 0, {1, 2}));
    const std::vector<double> one{7};
    struct Case {
        const char* what;
        int32_t group;
        int32_t first;
    };
    // The holder takes 256 groups of up to 65536 values. INT32_MAX as a group index would overflow
    // when one is added to get a count, and element 0x7FFFFFFE would ask for a gap of about 16 GiB
    // of doubles. The far element lies one past the limit because with count 0 a start at the
    // limit itself would end exactly on it.
    const Case cases[] = {{"group INT32_MAX", INT32_MAX, 0},
                          {"group 10000000", 10000000, 0},
                          {"group past the last", kParamMaxGroups, 0},
                          {"first 0x7FFFFFFE", 0, 0x7FFFFFFE},
                          {"first past a group", 0, kParamMaxGroupValues + 1},
                          {"whole set from a far element", CAudioParamChange::kWholeSet,
                           kParamMaxGroupValues + 1}};
    for (const Case& c : cases) {
        // A change with count 0 writes nothing but could still create groups or fill a gap up to
        // its first element, so it has to be refused as well.
        for (int32_t count : {0, 1}) {
            CAudioParamChange ch = change(numericFormat(), c.group, c.first, one);
            ch.count = count;
            s.applyChange(ch);
            EXPECT_EQ(s.groupCount(), 1) << c.what;
            EXPECT_EQ(group(s, 0), (std::vector<double>{1, 2})) << c.what;
        }
    }
    // A text change of element size 2 (17 keys) would read two doubles per key.
    CAudioParamData items;
    std::vector<double> keys;
    // At two doubles per key, 17 keys would mean reading 34 doubles from a vector that holds 17.
    for (int k = 0; k < 17; ++k) keys.push_back(items.addString(CString("w")));
    CAudioParamFormat wide = stringFormat();
    wide.esize = 2;
    CAudioParamChange text = change(stringFormat(), CAudioParamChange::kWholeSet, 0, keys, true,
                                    &items);
    // The format is swapped in after the record is built. Passed to change() directly, element
    // size 2 would have cut the count to 17 / 2 = 8 and the read would stay inside the vector.
    text.format = wide;
    s.applyChange(text);
    // An accepted whole-set change would have turned this into a string storage, so the type shows
    // the refusal as well as the values do.
    EXPECT_TRUE(s.format().isNumeric());
    EXPECT_EQ(group(s, 0), (std::vector<double>{1, 2}));

    // The last group and the last element are taken.
    s.applyChange(change(numericFormat(), kParamMaxGroups - 1, 0, one));
    EXPECT_EQ(s.groupCount(), kParamMaxGroups);
    // Writing the last possible element fills the 65535 before it with defaults, so the group ends
    // exactly at its limit.
    s.applyChange(change(numericFormat(), 1, kParamMaxGroupValues - 1, one));
    EXPECT_EQ(s.elementCount(1), kParamMaxGroupValues);
    // Unlike a change, which is ignored, a direct request for too many groups is cut down to the
    // maximum.
    s.setGroupCount(INT32_MAX);
    EXPECT_EQ(s.groupCount(), kParamMaxGroups);
}

TEST(CAudioParamStorage, ChangesBuiltFromTheStorageItselfAreSafe) {
    // A reset copies the element defaults (and their items) into group 0 of the same storage.
    CAudioParamStorage s;
    CAudioParamData items;
    std::vector<double> keys = {double(items.addString(CString("L"))),
                                double(items.addString(CString("R")))};
    s.applyChange(change(stringFormat(), CAudioParamChange::kWholeSet, 0, keys, true, &items));
    fillStrings(s, {"x", "y", "z"});
    CAudioParamChange reset = change(stringFormat(), 0, 0, {}, true, &s.items());
    // Values and items now both point into the storage that is about to change. The texts have to
    // be copied before the old elements of group 0 release theirs, or the keys would name items
    // that are gone.
    reset.values = s.defaults().data();
    reset.count = s.defaults().count();
    s.applyChange(reset);
    EXPECT_EQ(texts(s, 0), (std::vector<std::string>{"L", "R"}));

    CAudioParamChange whole = reset;
    // Harder than the reset: the defaults being read are also the defaults being replaced.
    whole.group = CAudioParamChange::kWholeSet;
    s.applyChange(whole);
    EXPECT_EQ(texts(s, 0), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(s.items().count(), 4) << "two defaults and two elements, nothing shared or leaked";

    // Numeric values taken from the storage's own group while it grows.
    CAudioParamStorage n;
    n.applyChange(change(numericFormat(), CAudioParamChange::kWholeSet, 0, {1, 2, 3}));
    CAudioParamChange self = change(numericFormat(), 0, 2, {});
    // Source elements 0 to 2 overlap target elements 2 to 4, and growing the group may move its
    // memory. Copying in place from front to back would write 1 over element 2 before it is read
    // as the third value, giving 1, 2, 1, 2, 1; the expected result ends in 3.
    self.values = n.groupValues(0);
    self.count = 3;
    n.applyChange(self);
    EXPECT_EQ(group(n, 0), (std::vector<double>{1, 2, 1, 2, 3}));
}

TEST(CAudioParamStorage, StringElementsOwnTheirItemsAndReadKeysRounded) {
    CAudioParamStorage s;
    fillStrings(s, {"a", "b", "c"});  // not set up: ignored
    EXPECT_EQ(s.groupCount(), 0);
    s.setFormat(stringFormat());
    CAudioParamData items;
    // Keys follow the order of adding, from 1: "one" is 1, "two" is 2 and "three" is 3.
    items.addString(CString("one"));
    items.addString(CString("two"));
    items.addString(CString("three"));
    // Keys held in doubles: 0.6 -> 1, 2.5 -> 3, 1.5 -> 2.
    s.applyChange(change(stringFormat(), 0, 0, {0.6, 2.5, 1.5}, true, &items));
    EXPECT_EQ(texts(s, 0), (std::vector<std::string>{"one", "three", "two"}));
    // Element 1 changes from "three" to "one" and element 2 is cut off. Both remaining elements
    // read "one" but own separate items, hence the count of 2 below.
    s.applyChange(change(stringFormat(), 0, 1, {1.0}, true, &items));
    EXPECT_EQ(texts(s, 0), (std::vector<std::string>{"one", "one"}));
    EXPECT_EQ(s.items().count(), 2) << "overwritten and cut-off elements release their items";
    s.setGroupCount(0);
    EXPECT_EQ(s.items().count(), 0);
}

TEST(CAudioParamStorage, NumericDataSetLayoutAndRoundTrip) {
    CAudioParamStorage s;
    s.setFormat(numericFormat());
    s.applyChange(change(numericFormat(), 0, 0, {0, 0, 1, 1, 2, 2, 3, 3}));
    Image expected;
    // The header is version, element size, data type and group count, then each group has its
    // element count before its doubles. Numeric data has no item set. Here that makes 20 bytes of
    // header and count plus 64 bytes of values.
    expected.i32(1).i32(1).i32(0).i32(1).i32(8);
    for (double v : {0, 0, 1, 1, 2, 2, 3, 3}) expected.f64(v);
    EXPECT_EQ(save(s), expected.bytes);

    s.applyChange(change(numericFormat(), 1, 0, {-4.5, 1e300}));
    CAudioParamStorage back;
    back.setFormat(numericFormat());
    ASSERT_EQ(message(load(back, save(s))), "<no error>");
    EXPECT_EQ(back.groupCount(), 2);
    EXPECT_EQ(group(back, 1), (std::vector<double>{-4.5, 1e300}));

    // One group only: a group count of 1, loaded as the only group.
    const Bytes one = save(s, 1);
    // The group count follows three 4-byte fields, so it sits at bytes 12 to 15.
    EXPECT_EQ(Bytes(one.begin() + 12, one.begin() + 16), Image().i32(1).bytes);
    ASSERT_EQ(message(load(back, one)), "<no error>");
    EXPECT_EQ(back.groupCount(), 1);
    // The saved group was number 1 but loads as group 0, since the data does not record its index.
    // The two groups that were loaded before are replaced.
    EXPECT_EQ(group(back, 0), (std::vector<double>{-4.5, 1e300}));
    CMemoryWriteBuffer sink;
    // Groups 0 and 1 exist, so index 2 is the first one past the end.
    EXPECT_EQ(message(s.save(sink, 2)), "Group 2 cannot be saved (2 groups).");
}

TEST(CAudioParamStorage, StringDataSetRenumbersKeysInElementOrder) {
    CAudioParamStorage s;
    s.setFormat(stringFormat());
    fillStrings(s, {"dummy", "dummy2"});
    fillStrings(s, {"L"});  // keys in the storage are now above 1
    // Although the storage's own key is higher, the file numbers the item 1. The item set stands
    // between the group count and the groups, and the last two numbers are the element count and
    // the key of "L".
    EXPECT_EQ(
        save(s),
        Image().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).str("L").i32(1).i32(1).bytes);

    CAudioParamData items;
    std::vector<double> keys;
    for (const char* w : {"c", "a", "b"}) keys.push_back(items.addString(CString(w)));
    // The items are keyed in the order c, a, b but used as b, c, a, so numbering by item order and
    // numbering by element order give different results.
    s.applyChange(change(stringFormat(), 1, 0, {keys[2], keys[0], keys[1]}, true, &items));
    const Bytes bytes = save(s);
    // version, esize, dtype, groups, then the item set: 4 items keyed 1..4 in element order.
    CMemoryReader reader(bytes.data() + 16, static_cast<int32_t>(bytes.size()) - 16);
    CAudioParamData written;
    ASSERT_EQ(message(written.load(reader)), "<no error>");
    // Numbering runs on across groups: "L" in group 0 is 1, then group 1 continues with 2, 3 and
    // 4.
    const char* order[] = {"L", "b", "c", "a"};
    for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(objtest::str(written.getString(k)), order[k - 1]);
    std::vector<int32_t> counts, writtenKeys;
    for (int32_t g = 0; g < 2; ++g) {
        int32_t n = 0;
        ASSERT_EQ(reader.readInt32(n), nullptr);
        counts.push_back(n);
        for (int32_t e = 0; e < n; ++e) {
            int32_t key = 0;
            ASSERT_EQ(reader.readInt32(key), nullptr);
            writtenKeys.push_back(key);
        }
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(writtenKeys, (std::vector<int32_t>{1, 2, 3, 4}));

    CAudioParamStorage back;
    back.setFormat(stringFormat());
    ASSERT_EQ(message(load(back, bytes)), "<no error>");
    EXPECT_EQ(texts(back, 0), std::vector<std::string>{"L"});
    EXPECT_EQ(texts(back, 1), (std::vector<std::string>{"b", "c", "a"}));
}

TEST(CAudioParamStorage, RefusedDataSets) {
    CAudioParamStorage numeric;
    numeric.setFormat(numericFormat());
    CAudioParamStorage strings;
    strings.setFormat(stringFormat());
    fillStrings(strings, {"keep"});

    // The version is checked first, so nothing behind it matters; the next image ends right after
    // its version.
    EXPECT_EQ(message(load(numeric, Image().i32(2).i32(1).i32(0).i32(0).bytes)),
              "Unsupported data set version 2.");
    EXPECT_EQ(message(load(numeric, Image().i32(0).bytes)), "Unsupported data set version 0.");
    // The image is a valid empty numeric set, so the data type is the one thing wrong with it for
    // a string storage.
    EXPECT_EQ(message(load(strings, Image().i32(1).i32(1).i32(0).i32(1).i32(0).bytes)),
              "Unsupported storage format (esize=1, dtype=0; should be: esize=1, dtype=1).");
    EXPECT_EQ(strings.elementCount(0), 0) << "a string storage loses its elements first";
}

// Valid images of both kinds, used for the truncation table and the damaged-count cases.
Bytes validNumericImage() {
    // Element size 2 with two groups: one element (1, 2), then two elements (3, 4) and (5, 6). The
    // counts are in elements, so a count of 2 is followed by four doubles.
    return Image()
        .i32(1)
        .i32(2)
        .i32(0)
        .i32(2)
        .i32(1)
        .f64(1)
        .f64(2)
        .i32(2)
        .f64(3)
        .f64(4)
        .f64(5)
        .f64(6)
        .bytes;
}
Bytes validStringImage() {
    // Group 0 uses key 2 and group 1 uses key 1, so the keys run against the element order and a
    // loader cannot assume they count upwards.
    return Image()
        .i32(1)
        .i32(1)
        .i32(1)
        .i32(2)
        .i32(2)
        .i32(1)
        .i32(1)
        .str("a")
        .i32(2)
        .i32(1)
        .str("b")
        .i32(1)
        .i32(2)
        .i32(1)
        .i32(1)
        .bytes;
}

TEST(CAudioParamStorage, DamagedDataSetsFailBeforeSizing) {
    struct Setup {
        CAudioParamFormat format;
        Bytes image;
    };
    const Setup setups[] = {{numericFormat(2), validNumericImage()},
                            {stringFormat(), validStringImage()}};
    for (const Setup& setup : setups) {
        CAudioParamStorage s;
        s.setFormat(setup.format);
        ASSERT_EQ(message(load(s, setup.image)), "<no error>");
        // Each cut ends the image somewhere between 0 bytes and one byte short. All of them must
        // fail, which shows that load() needs every byte and reports a short read instead of
        // keeping a partial set without an error. A new storage per cut keeps the cases apart.
        for (size_t cut = 0; cut < setup.image.size(); ++cut) {
            CAudioParamStorage t;
            t.setFormat(setup.format);
            EXPECT_NE(message(load(t, Bytes(setup.image.begin(), setup.image.begin() + cut))),
                      "<no error>")
                << "dtype " << setup.format.dtype << " cut at " << cut;
        }
    }

    struct Case {
        const char* what;
        CAudioParamFormat format;
        Bytes bytes;
        const char* expected;
    };
    // The counts are chosen to break size arithmetic: 1 << 28 elements of 8 bytes are 2147483648
    // bytes, one more than a signed 32-bit integer holds. The messages show that a count is
    // compared with the bytes that are left. In "key without item" the counts are fine, but the
    // element names key 2 while the set holds only key 1.
    const Case cases[] = {
        {"huge group count", numericFormat(),
         Image().i32(1).i32(1).i32(0).i32(INT32_MAX).i32(0).bytes,
         "Count 2147483647 exceeds the 4 bytes left in the data set."},
        {"negative group count", numericFormat(), Image().i32(1).i32(1).i32(0).i32(-2).bytes,
         "Invalid count -2 in data set."},
        {"huge element count", numericFormat(),
         Image().i32(1).i32(1).i32(0).i32(1).i32(1 << 28).f64(1).bytes,
         "Count 268435456 exceeds the 8 bytes left in the data set."},
        {"negative element count", numericFormat(),
         Image().i32(1).i32(1).i32(0).i32(1).i32(-1).bytes, "Invalid count -1 in data set."},
        {"huge key count", stringFormat(),
         Image().i32(1).i32(1).i32(1).i32(1).i32(0).i32(INT32_MAX).i32(1).bytes,
         "Count 2147483647 exceeds the 4 bytes left in the data set."},
        {"key without item", stringFormat(),
         Image().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).str("a").i32(1).i32(2).bytes,
         "Key 2 names no data item."},
        {"huge item count", stringFormat(),
         Image().i32(1).i32(1).i32(1).i32(1).i32(INT32_MAX).bytes,
         "Count 2147483647 exceeds the 0 bytes left in the data set."},
    };
    for (const Case& c : cases) {
        CAudioParamStorage s;
        s.setFormat(c.format);
        EXPECT_EQ(message(load(s, c.bytes)), c.expected) << c.what;
    }
}

TEST(CAudioParamStorage, UnsizedStreamsGrowWithTheData) {
    // More values than one read step, through a stream that cannot tell its size.
    Image image;
    // Three full read steps and a rest of five, so both the repeated growth and the short last
    // step are covered.
    const int32_t n = 3 * kStreamReadStep + 5;
    image.i32(1).i32(1).i32(0).i32(1).i32(n);
    for (int32_t i = 0; i < n; ++i) image.f64(i);
    CAudioParamStorage s;
    s.setFormat(numericFormat());
    // This reader cannot say how much data is left, so the comparison of a count with the
    // remaining bytes is not available here.
    paramtest::UnsizedReader reader(image.bytes);
    ASSERT_EQ(message(s.load(reader)), "<no error>");
    ASSERT_EQ(s.elementCount(0), n);
    // Asserted so that a fault stops at the first wrong index and does not report thousands of
    // them.
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(s.groupValues(0)[i], i) << i;

    // Counts beyond what a parameter can hold fail before anything is sized.
    paramtest::UnsizedReader groups(Image().i32(1).i32(1).i32(0).i32(kParamMaxGroups + 1).bytes);
    EXPECT_EQ(message(s.load(groups)), "Count 257 exceeds the limit 256 of the data set.");
    paramtest::UnsizedReader elements(
        Image().i32(1).i32(1).i32(0).i32(1).i32(kParamMaxGroupValues + 1).bytes);
    EXPECT_EQ(message(s.load(elements)), "Count 65537 exceeds the limit 65536 of the data set.");

    // Huge counts fail at the end of the data instead of sizing up front.
    paramtest::UnsizedReader huge(Image().i32(1).i32(1).i32(0).i32(INT32_MAX).i32(1).f64(1).bytes);
    EXPECT_NE(message(s.load(huge)), "<no error>");
    EXPECT_LE(s.groupCount(), 2);
}

TEST(CAudioParamStorage, ClampAndSetupFromInfo) {
    CAudioParamInfo info;
    info.format = numericFormat();
    // The limits are reversed on purpose, minimum 3000 and maximum 10. Clamping has to treat them
    // as the range 10 to 3000.
    info.minValues.add(3000);
    info.maxValues.add(10);
    info.setDefGroupCount(3);
    for (int32_t g = 0; g < 3; ++g) {
        // The first value tells the groups apart (5, 6 and 7), 4000 lies above both limits, and
        // NaN compares false with either of them.
        for (double v : {5.0 + g, 4000.0, std::nan("")}) info.defValues[g]->add(v);
    }
    CAudioParamStorage s;
    // Passing -1 for both means no restriction to a group or an element.
    s.setup(info, -1, -1);
    EXPECT_EQ(s.groupCount(), 3);
    EXPECT_EQ(s.defaultElementCount(), 3);
    s.clampToInfo(info);
    // Group 1 started with 6, which is raised to the lower end of the range; 4000 beside it comes
    // down to 3000.
    EXPECT_EQ(group(s, 1)[0], 10);
    EXPECT_EQ(group(s, 1)[1], 3000);
    EXPECT_TRUE(std::isnan(group(s, 1)[2]));

    // Restricted to group 2 and element 1: groups 0..2, only group 2 filled, elements 0..1.
    CAudioParamStorage r;
    r.setup(info, 2, 1);
    EXPECT_EQ(r.groupCount(), 3);
    EXPECT_EQ(r.elementCount(0), 0);
    EXPECT_EQ(r.elementCount(1), 0);
    // Group 2 keeps its index and its own value, 5 + 2 = 7; the groups before it exist but stay
    // empty.
    EXPECT_EQ(group(r, 2)[0], 7);
    EXPECT_EQ(r.elementCount(2), 2);
}

}  // namespace
}  // namespace caudioparamstoragetest
}  // namespace qel
