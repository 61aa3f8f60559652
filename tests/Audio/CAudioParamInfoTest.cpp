// Parameter info data set: round trips, renumbered items, versions and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Core/CMemoryReader.h"
#include "tests/Audio/ParamTestUtil.h"
#include "tests/Audio/ParamTreeFixture.h"

namespace qel {
namespace caudioparaminfotest {
namespace {

using paramtest::Bytes;
using paramtest::Image;
using paramtest::message;

// Saves parameter infos to bytes and loads them back, from valid, renumbered, cut and hand-made
// images. build makes a valid info with the parsing operations, in the order they depend on each
// other: format and converter names, then converters, then limits, then default values. save and
// load work on plain byte vectors, so tests can compare two infos byte for byte or put an image
// together piece by piece. A load that fails must return an error and leave isDefined false.
class CAudioParamInfoTest : public paramtest::ParamTree {
protected:
    // A defined info of the given kind, built through the parsing operations.
    CAudioParamInfo build(int32_t dtype, int32_t esize, const char* converter, const char* minText,
                          const char* maxText, const char* defText) {
        CAudioParamInfo info;
        // The element size comes first because parseConverterNames checks the number of names
        // against it.
        info.format.esize = esize;
        info.format.dtype = dtype;
        info.format.isSingleGroup = true;
        info.format.defVersion = 7;
        // isPersistent and isDiscrete are left alone, so the round trip can tell flags that were
        // mixed up.
        info.isStorable = info.isGlobal = info.isUndoDisabled = true;
        info.name = CString("plugin.modMain.io-params.names");
        info.visualName = CString("Names");
        // One name per component; all components share the same converter.
        for (int32_t j = 0; j < esize; ++j) info.converterNames.add(CString(converter));
        // EXPECT is used because the fatal ASSERT macros only work in functions returning void.
        EXPECT_EQ(message(info.parseConverterNames()), "<no error>");
        EXPECT_EQ(message(info.convertMinMaxValues(CString(minText), CString(maxText))),
                  "<no error>");
        EXPECT_EQ(message(info.parseDefValues(CString(defText))), "<no error>");
        // The parsing operations are run directly here, so the flag is set by hand; an undefined
        // info is saved as a single 0 and nothing more.
        info.isDefined = true;
        return info;
    }

    static Bytes save(const CAudioParamInfo& info) {
        return paramtest::saved([&](COutputStream& s) { return info.save(s); });
    }
    static CError* load(CAudioParamInfo& info, const Bytes& bytes) {
        CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        return info.load(reader);
    }
    // Lists the default texts with a ";" after each group, the last one included, so that group
    // borders can be compared: "L,R;IN3" gives L, R, ;, IN3, ;.
    static std::vector<std::string> texts(const CAudioParamInfo& info) {
        std::vector<std::string> out;
        for (int32_t g = 0; g < info.defGroupCount(); ++g) {
            for (int32_t e = 0; e < info.defGroup(g).count(); ++e) {
                out.push_back(objtest::str(
                    info.items.getString(CAudioParamData::keyOf(info.defGroup(g)[e]))));
            }
            out.push_back(";");
        }
        return out;
    }
};

TEST_F(CAudioParamInfoTest, NumericRoundTrip) {
    // Component 0 has a minimum of 3000 above its maximum of 10. Reversed limits are accepted;
    // only equal ones are an error.
    const CAudioParamInfo info = build(0, 2, "shared::real", "3000 -1", "10 1", "1 2,3 4;5 6");
    CAudioParamInfo back;
    ASSERT_EQ(message(load(back, save(info))), "<no error>");
    EXPECT_TRUE(back.isDefined);
    EXPECT_EQ(back.format, info.format);
    EXPECT_TRUE(back.isStorable && back.isGlobal && back.isUndoDisabled);
    EXPECT_FALSE(back.isPersistent || back.isDiscrete);
    EXPECT_EQ(back.name, info.name);
    EXPECT_EQ(back.visualName, info.visualName);
    ASSERT_EQ(back.converters.count(), 2);
    // back started without converters, so this pointer was looked up again from the saved name.
    EXPECT_EQ(back.converters[1], root->findChild(CString("real")));
    EXPECT_EQ(back.minValues[0], 3000);
    EXPECT_EQ(back.maxValues[1], 1);
    ASSERT_EQ(back.defGroupCount(), 2);
    // The range of four is the whole first group, two elements of two components each.
    EXPECT_EQ(std::vector<double>(back.defGroup(0).data(), back.defGroup(0).data() + 4),
              (std::vector<double>{1, 2, 3, 4}));
    // Comparing the bytes also covers the saved fields that have no check of their own above.
    EXPECT_EQ(save(back), save(info));

    // Copies are whole and independent.
    CAudioParamInfo copy(back);
    // If the copy shared its group lists with the source, its count would drop to 0 here as well.
    back.setDefGroupCount(0);
    EXPECT_EQ(copy.defGroupCount(), 2);
    EXPECT_EQ(save(copy), save(info));
}

TEST_F(CAudioParamInfoTest, StringItemsAreRenumberedInListOrder) {
    CAudioParamInfo info = build(1, 1, "shared::text", "", "", "L,R;IN3");
    // Make the keys of the lists out of order and sparse.
    const int32_t late = info.items.addString(CString("first"));
    // The key of "L" has to be read before the next statement overwrites it. Afterwards the item
    // is gone and its slot names the late one, so no list refers to a missing item.
    info.items.removeItem(CAudioParamData::keyOf(info.defGroup(0)[0]));
    info.defValues[0]->operator[](0) = late;
    const Bytes bytes = save(info);

    CAudioParamInfo back;
    ASSERT_EQ(message(load(back, bytes)), "<no error>");
    EXPECT_EQ(texts(back), (std::vector<std::string>{"first", "R", ";", "IN3", ";"}));
    EXPECT_EQ(back.minValues[0], 0);
    EXPECT_EQ(back.maxValues[0], 8388608);
    // Keys 1, 2, 3 in list order: the items of the loaded set were cloned in that order.
    EXPECT_EQ(back.defGroup(0)[0], 1);
    EXPECT_EQ(back.defGroup(0)[1], 2);
    EXPECT_EQ(back.defGroup(1)[0], 3);
    // The same bytes come out of the sparse keys and of the renumbered ones, so the image does not
    // depend on the keys in use before saving.
    EXPECT_EQ(save(back), bytes);
}

TEST_F(CAudioParamInfoTest, VersionsAndUndefinedInfos) {
    CAudioParamInfo undefined;
    EXPECT_EQ(save(undefined), Image().i32(0).bytes);

    // Starts from a defined info to show what a load touches: version 0 clears isDefined but keeps
    // the one default group, and version 2 is refused.
    CAudioParamInfo info = build(0, 1, "shared::real", "0", "1", "0");
    ASSERT_EQ(message(load(info, Image().i32(0).bytes)), "<no error>");
    EXPECT_FALSE(info.isDefined);
    EXPECT_EQ(info.defGroupCount(), 1) << "version 0 leaves the rest as it was";
    EXPECT_EQ(message(load(info, Image().i32(2).bytes)), "Unsupported data set version 2.");
    EXPECT_FALSE(info.isDefined);
}

TEST_F(CAudioParamInfoTest, DamagedDataSetsFail) {
    // Every cut of valid images fails and leaves the info undefined.
    for (const CAudioParamInfo& info : {build(1, 1, "shared::text", "", "", "L,R;IN3"),
                                        build(0, 1, "shared::real", "0", "9", "1,2;3")}) {
        const Bytes whole = save(info);
        // Runs from an empty image to one byte short of the whole; the complete image is left out
        // because it loads.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            CAudioParamInfo back;
            // Only the presence of an error is checked, as its text depends on where the cut
            // falls.
            EXPECT_NE(message(load(back, Bytes(whole.begin(), whole.begin() + cut))), "<no error>")
                << "dtype " << info.format.dtype << " cut at " << cut;
            EXPECT_FALSE(back.isDefined);
        }
    }

    // Heads: version, five flags, three strings, esize, dtype, two flags, defVersion.
    auto head = [](int32_t esize, int32_t dtype) {
        // The cases append the body: a converter name, a minimum and a maximum, the group count,
        // then for each numeric group its count and values.
        Image image;
        image.i32(1).i32(1).i32(1).i32(0).i32(0).i32(0).str("v").str("n").str("");
        image.i32(esize).i32(dtype).i32(0).i32(0).i32(0);
        return image;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* expected;
    };
    // A count is checked against the bytes left before the fixed limit: INT32_MAX groups with
    // nothing behind them fail on the bytes, while 257 groups backed by 1028 zero bytes get past
    // that and fail on the limit of 256. The format is checked before the converter names, so a
    // huge element size is refused with only one name present. In the last case the only stored
    // item is "a", and the final word asks for key 3.
    const Case cases[] = {
        {"element size 0", head(0, 0).i32(0).bytes,
         "Invalid format in data set (esize=0, dtype=0)."},
        {"huge element size", head(INT32_MAX, 0).str("shared::real").f64(0).f64(1).bytes,
         "Invalid format in data set (esize=2147483647, dtype=0)."},
        {"data type 3", head(1, 3).str("shared::text").f64(0).f64(1).i32(0).bytes,
         "Invalid format in data set (esize=1, dtype=3)."},
        {"text of element size 2", head(2, 1).str("shared::text").f64(0).f64(1).bytes,
         "Invalid format in data set (esize=2, dtype=1)."},
        {"groups past the limit",
         head(1, 0).str("shared::real").f64(0).f64(1).i32(kParamMaxGroups + 1).raw(
             Bytes(4 * (kParamMaxGroups + 1), 0)).bytes,
         "Count 257 exceeds the limit 256 of the data set."},
        {"unknown converter", head(1, 0).str("shared::plain").f64(0).f64(1).i32(0).bytes,
         "Audio parameter converter 'shared::plain' not found."},
        {"huge group count", head(1, 0).str("shared::real").f64(0).f64(1).i32(INT32_MAX).bytes,
         "Count 2147483647 exceeds the 0 bytes left in the data set."},
        {"negative list count", head(1, 0).str("shared::real").f64(0).f64(1).i32(1).i32(-5).bytes,
         "Invalid count -5 in data set."},
        {"huge list count",
         head(1, 0).str("shared::real").f64(0).f64(1).i32(1).i32(1 << 30).f64(1).bytes,
         "Count 1073741824 exceeds the 8 bytes left in the data set."},
        {"key without item",
         head(1, 1)
             .str("shared::text")
             .f64(0)
             .f64(1)
             .i32(1)
             .i32(1)
             .i32(1)
             .i32(1)
             .str("a")
             .i32(1)
             .i32(3)
             .bytes,
         "Key 3 names no data item."},
    };
    for (const Case& c : cases) {
        CAudioParamInfo back;
        EXPECT_EQ(message(load(back, c.bytes)), c.expected) << c.what;
        EXPECT_FALSE(back.isDefined) << c.what;
    }
}

TEST_F(CAudioParamInfoTest, ParsingOperationsOnTheirOwn) {
    CAudioParamInfo info;
    // Two components with a single converter name: the shortage is reported before any lookup
    // matters.
    info.format.esize = 2;
    info.converterNames.add(CString("shared::real"));
    EXPECT_EQ(message(info.parseConverterNames()),
              "Not enough converters defined 1 (should be 2).");

    // The format is left as constructed, and one converter name is enough for it.
    CAudioParamInfo one;
    one.converterNames.add(CString("shared::real"));
    ASSERT_EQ(message(one.parseConverterNames()), "<no error>");
    // From "1 2" only the 1 is taken, which still differs from the maximum of 2, so the limits
    // pass.
    EXPECT_EQ(message(one.convertMinMaxValues(CString("1 2"), CString("2"))), "<no error>")
        << "parts beyond the element size are ignored";
    EXPECT_EQ(message(one.parseDefValues(CString("1,2;3"))), "<no error>");
    EXPECT_EQ(one.defGroupCount(), 2);
    // Growing from 2 to 5 adds empty groups at the end; shrinking to 1 keeps the two values of
    // group 0.
    one.setDefGroupCount(5);
    EXPECT_EQ(one.defGroupCount(), 5);
    EXPECT_TRUE(one.defGroup(4).isEmpty());
    one.setDefGroupCount(1);
    EXPECT_EQ(one.defGroup(0).count(), 2);
}

}  // namespace
}  // namespace caudioparaminfotest
}  // namespace qel
