// Parameter definitions: "audio:param" attributes validated into an info record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamDef.h"
#include "tests/Audio/ParamTreeFixture.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace caudioparamdeftest {
namespace {

using Attrs = std::vector<std::pair<const char*, const char*>>;

class CAudioParamDefTest : public paramtest::ParamTree {
protected:
    // A definition with a valid numeric base, overridden by attrs ("" values included).
    QEL_STDLIB_FALSE_POSITIVES_BEGIN
    CAudioParamDef* define(const Attrs& overrides, std::string* result) {
        // This set passes init by itself, so a failing case can be traced to its overrides.
        Attrs attrs = {{"element-size", "1"},
                       {"converter", "shared::real"},
                       {"min-values", "0"},
                       {"max-values", "10"},
                       {"def-values", "5"}};
        // A known key gets its text replaced in place and a new one is appended, so no attribute
        // is set twice: "element-size" = "2" takes the place of "1", while "converter2" goes to
        // the end.
        for (const auto& o : overrides) {
            bool replaced = false;
            for (auto& a : attrs) {
                // Going through std::string compares the characters; == on two const char* would
                // compare addresses.
                if (std::string(a.first) == o.first) {
                    a.second = o.second;
                    replaced = true;
                }
            }
            if (!replaced) attrs.push_back(o);
        }
        auto* def = static_cast<CAudioParamDef*>(CAudioParamDef::create(table()));
        // The counter is raised before use, giving the names p1, p2 and so on, so several
        // definitions can live under one root within a test.
        objtest::linkChild(root, ("p" + std::to_string(++counter)).c_str(), def);
        // What setAttribute returns is released unread; a case is judged by the result of init
        // alone.
        for (const auto& [key, text] : attrs) CError::destroy(def->setAttribute(key, text, false));
        *result = objtest::takeMessage(def->init());
        // Returned after a failed init too, because ValidationErrors looks at the info of rejected
        // definitions.
        return def;
    }
    QEL_STDLIB_FALSE_POSITIVES_END
    int counter = 0;
};

// The whole message is compared, so a case also pins down which check answers first when several
// could fail.
TEST_F(CAudioParamDefTest, ValidationErrors) {
    struct Case {
        Attrs attrs;
        const char* expected;
    };
    // Positions count characters from 0. With two components per element, "1 2,3" runs out at pos
    // 5, the end of the text, while "1;2 3" meets the group separator at pos 1 with one component
    // read. "1 2 3" has a third number where a separator is due, which is a plain parsing error. A
    // blank limit text counts as 0 values, and a missing "converter2" is reported as the empty
    // name ''.
    const Case cases[] = {
        {{{"element-size", "0"}}, "Invalid element size 0 specified."},
        {{{"element-size", "-1"}}, "Invalid element size -1 specified."},
        {{{"element-size", "2147483647"}}, "Invalid element size 2147483647 specified."},
        {{{"element-size", "257"}}, "Invalid element size 257 specified."},
        {{{"element-size", "2"}, {"data-type", "string"}},
         "Invalid element size 2 for non-float data specified."},
        {{{"element-size", "2"}, {"min-values", "0 0"}, {"max-values", "1 1"}},
         "Audio parameter converter '' not found."},
        {{{"converter", "shared::plain"}}, "Audio parameter converter 'shared::plain' not found."},
        {{{"converter", "shared::nothing"}},
         "Audio parameter converter 'shared::nothing' not found."},
        {{{"converter", ""}}, "Audio parameter converter '' not found."},
        {{{"min-values", "0"}, {"max-values", "0"}},
         "Zero default min-max values difference detected in element 0."},
        {{{"min-values", ""}}, "Not enough minimum values defined 0 (should be 1)."},
        {{{"max-values", "  "}}, "Not enough maximum values defined 0 (should be 1)."},
        {{{"def-values", ""}}, "Default values parsing error."},
        {{{"def-values", "1;"}}, "Default values parsing error."},
        {{{"def-values", "1,,2"}}, "Default values parsing error."},
        {{{"def-values", "1, 2"}}, "Default values parsing error."},
        {{{"def-values", "abc"}}, "Default values parsing error."},
        {{{"element-size", "2"},
          {"converter2", "shared::real"},
          {"min-values", "0 0"},
          {"max-values", "1 1"},
          {"def-values", "1 2,3"}},
         "Not enough default elements at pos 5."},
        {{{"element-size", "2"},
          {"converter2", "shared::real"},
          {"min-values", "0 0"},
          {"max-values", "1 1"},
          {"def-values", "1 2 3"}},
         "Default values parsing error."},
        {{{"element-size", "2"},
          {"converter2", "shared::real"},
          {"min-values", "0 0"},
          {"max-values", "1 1"},
          {"def-values", "1;2 3"}},
         "Not enough default elements at pos 1."},
    };
    for (const Case& c : cases) {
        std::string result;
        const CAudioParamDef* def = define(c.attrs, &result);
        // front() needs a non-empty list, so each case must override at least one attribute.
        EXPECT_EQ(result, c.expected) << c.attrs.front().first << "=" << c.attrs.front().second;
        EXPECT_FALSE(def->info.isDefined);
    }

    // The location entry names the definition.
    auto* def = static_cast<CAudioParamDef*>(CAudioParamDef::create(table()));
    // No attributes are set here, so init must fail; the linked name is what the location entry
    // has to show.
    objtest::linkChild(root, "located", def);
    // init is called directly because the separate entries are needed, not just the message; the
    // test then has to destroy the error itself.
    CError* err = def->init();
    ASSERT_NE(err, nullptr);
    EXPECT_NE(objtest::str(err->entry(err->count() - 1)).find("// located"), std::string::npos);
    CError::destroy(err);
}

// In the default text ';' separates groups, ',' separates elements and a blank separates the
// components of one element.
TEST_F(CAudioParamDefTest, DefaultValueLayouts) {
    std::string result;
    const CAudioParamDef* eight = define({{"def-values", "2;2;2;2;2;2;2;2"}}, &result);
    ASSERT_EQ(result, "<no error>");
    EXPECT_EQ(eight->info.defGroupCount(), 8);
    EXPECT_EQ(eight->info.defGroup(7).count(), 1);

    // The maximum is raised to 3000 because 844 and 610 lie above the base maximum of 10.
    const CAudioParamDef* two =
        define({{"def-values", "844,610;3.5"}, {"max-values", "3000"}}, &result);
    ASSERT_EQ(result, "<no error>");
    ASSERT_EQ(two->info.defGroupCount(), 2);
    EXPECT_EQ(two->info.defGroup(0)[1], 610);
    EXPECT_EQ(two->info.defGroup(1)[0], 3.5);

    // count() counts numbers, not elements: "1 2,3 4" is two elements of two components, hence 4,
    // and "5 6" is one element, hence 2.
    const CAudioParamDef* pairs = define({{"element-size", "2"},
                                          {"converter2", "/ratio"},
                                          {"min-values", "0 50:1"},
                                          {"max-values", "1 1:1"},
                                          {"def-values", "1 2,3 4;5 6"}},
                                         &result);
    ASSERT_EQ(result, "<no error>");
    EXPECT_EQ(pairs->info.defGroup(0).count(), 4);
    EXPECT_EQ(pairs->info.defGroup(1).count(), 2);
    EXPECT_EQ(pairs->info.defGroup(1)[0], 5) << "component 0 goes through the real converter";
    // Only the difference is checked, as the numbers made from "50:1" and "1:1" are up to the
    // ratio converter.
    EXPECT_NE(pairs->info.minValues[1], pairs->info.maxValues[1]);
    EXPECT_EQ(pairs->info.converters[1], root->findChild(CString("ratio")));

    // Strings: one item per element; the limits ignore the attributes; a blank is text.
    const CAudioParamDef* names = define({{"data-type", "string"},
                                          {"converter", "shared::text"},
                                          {"min-values", "5"},
                                          {"max-values", "5"},
                                          {"def-values", "L,R,IN3;Unnamed instance"}},
                                         &result);
    ASSERT_EQ(result, "<no error>");
    const CAudioParamInfo& info = names->info;
    // Equal limits of 5 and 5 would be rejected for a numeric parameter; for strings they are
    // replaced by the fixed range 0 to 8388608.
    EXPECT_EQ(info.format.dtype, kParamDataString);
    EXPECT_EQ(info.minValues[0], 0);
    EXPECT_EQ(info.maxValues[0], 8388608);
    std::vector<std::string> texts;
    // A string group holds keys, not texts: keyOf turns the stored number into a key and items
    // gives the text for it. The groups are flattened here, three texts from the first and one
    // from the second.
    for (int32_t g = 0; g < info.defGroupCount(); ++g) {
        for (int32_t e = 0; e < info.defGroup(g).count(); ++e) {
            texts.push_back(
                objtest::str(info.items.getString(CAudioParamData::keyOf(info.defGroup(g)[e]))));
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"L", "R", "IN3", "Unnamed instance"}));
}

TEST_F(CAudioParamDefTest, DataTypesFlagsAndNames) {
    struct Case {
        const char* text;
        int32_t dtype;
    };
    // Matching is exact and case-sensitive. The texts that match no type, the empty one included,
    // fall back to 0 without an error.
    for (const Case& c : {Case{"str", 1}, Case{"1", 1}, Case{"string", 1}, Case{"raw", 2},
                          Case{"String", 0}, Case{"STR", 0}, Case{"", 0}, Case{"float", 0}}) {
        std::string result;
        const CAudioParamDef* def = define({{"data-type", c.text}, {"def-values", "7"}}, &result);
        ASSERT_EQ(result, "<no error>") << c.text;
        EXPECT_EQ(def->info.format.dtype, c.dtype) << c.text;
    }

    std::string result;
    // When both flags are given, persistent wins: isStorable ends up false although the attribute
    // says "true".
    const CAudioParamDef* both = define({{"is-persistent", "true"},
                                         {"is-storable", "true"},
                                         {"visual-name", "Output gain"},
                                         {"param-registry", "plugin.reg"},
                                         {"converter2", "shared::nothing"}},
                                        &result);
    ASSERT_EQ(result, "<no error>") << "converter2 is not read at element size 1";
    EXPECT_TRUE(both->info.isPersistent);
    EXPECT_FALSE(both->info.isStorable);
    EXPECT_TRUE(both->info.isGlobal);
    // A clean init does not mark the info as defined.
    EXPECT_FALSE(both->info.isDefined);
    EXPECT_EQ(both->info.format.defVersion, 0);
    // The info is named after the definition's full name; the visual name is kept apart.
    EXPECT_EQ(both->info.name, both->fullName);
    EXPECT_EQ(objtest::str(both->info.visualName), "Output gain");
    EXPECT_EQ(objtest::str(both->info.registryName), "plugin.reg");

    const CAudioParamDef* storable = define({{"is-storable", "true"}}, &result);
    EXPECT_TRUE(storable->info.isStorable && storable->info.isGlobal);
    const CAudioParamDef* plain =
        define({{"is-discrete", "true"}, {"is-undo-disabled", "true"}}, &result);
    // Persistent or storable makes a parameter global; with neither, the discrete and undo flags
    // do not.
    EXPECT_FALSE(plain->info.isGlobal);
    EXPECT_TRUE(plain->info.isDiscrete && plain->info.isUndoDisabled);
}

}  // namespace
}  // namespace caudioparamdeftest
}  // namespace qel
