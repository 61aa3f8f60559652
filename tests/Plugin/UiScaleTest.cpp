// The stored "ui-scale" text and the scale factor it gives.
#include <gtest/gtest.h>

#include <string>

#include "Plugin/UiScale.h"
#include "Sources/Core/CSystem.h"

namespace qel {
namespace uiscaletest {
namespace {

TEST(UiScale, ParsesDotOrCommaAndFallsBackToOneOnAnythingElse) {
    struct Case {
        const char* text;
        double scale;
    };
    const Case cases[] = {
        {"1.25", 1.25},  {"1,25", 1.25}, {"0.8", 0.8},    {"1.0000", 1.0}, {"2", 2.0},
        {".5", 0.5},     {"1.", 1.0},    {"1.2.5", 1.0},  {"1,2.5", 1.0},  {"1.25x", 1.0},
        {" 1.25", 1.0},  {"1.25 ", 1.0}, {"x1", 1.0},     {"1-2", 1.0},    {"+1.5", 1.0},
        {"1e2", 1.0},    {"", 1.0},      {"0", 1.0},      {"-1.25", 1.0},  {"-", 1.0},
        {".", 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseUiScale(CString(c.text)), c.scale) << c.text;
}

// The stored scale is outside input: a factor of 0, below 0 or beyond what a double holds
// would collapse or blow up every pixel size, so each reads as 1.0.
TEST(UiScale, ZeroNegativeAndNonFiniteScalesReadAsOne) {
    const std::string huge = "1" + std::string(400, '0');
    for (const std::string& text : {std::string("0"), std::string("0.0"), std::string("-0"),
                                    std::string("-0,0"), std::string("-3"), huge, "-" + huge,
                                    huge + ".5"}) {
        EXPECT_DOUBLE_EQ(parseUiScale(CString(text.c_str())), 1.0) << text;
    }
}

// A factor above kMaxUiScale would make windows larger than any screen: it reads as 1.0.
TEST(UiScale, ScalesAboveTheLargestReadAsOne) {
    EXPECT_DOUBLE_EQ(parseUiScale(CString("8")), 8.0);
    for (const char* text : {"8.01", "9", "100", "100000"}) EXPECT_DOUBLE_EQ(parseUiScale(CString(text)), 1.0) << text;
}

TEST(UiScale, WideTextParsesAlike) {
    CString text("1,25");
    text.widen();
    ASSERT_TRUE(text.isWide());
    EXPECT_DOUBLE_EQ(parseUiScale(text), 1.25);
    // A middle dot is no separator.
    EXPECT_DOUBLE_EQ(parseUiScale(wideFromUtf8("1\xC2\xB7" "25")), 1.0);
}

}  // namespace
}  // namespace uiscaletest
}  // namespace qel
