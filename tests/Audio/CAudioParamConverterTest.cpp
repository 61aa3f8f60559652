// Tests of the converter base and the numeric converters: texts in every form, input rules, clamping, mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/Audio/Converters/CAudioParamConverterBW.h"
#include "Sources/Audio/Converters/CAudioParamConverterFreq.h"
#include "Sources/Audio/Converters/CAudioParamConverterGain.h"
#include "Sources/Audio/Converters/CAudioParamConverterPercent.h"
#include "Sources/Audio/Converters/CAudioParamConverterRatio.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterTime.h"
#include "tests/Audio/ConverterTestUtil.h"

namespace qel {
namespace caudioparamconvertertest {
namespace {

using cvtest::ConverterTree;
using cvtest::range;
using cvtest::text;

// Checks converters in both directions: stored value to display text and normalised position, and
// typed text or position back to a value. Free tests cover the static parsers and rounding
// helpers; the fixture builds its converters from attribute lists through a ConverterTree, and its
// tests run them over tables of cases. Ranges reach a converter as a CAudioParamInfo argument, so
// one converter serves several ranges. The last tests load converters from good and bad attributes
// and compare the resulting fields or error messages. kG links decibels and linear gain as gain =
// exp(dB / kG).
constexpr double kG = 8.685889638065037;

// ---- Shared parsing rules -------------------------------------------------------------------

TEST(ConverterNumberText, PlainNumbersAcceptDotCommaAndLeadingMinusOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // An empty text, a lone minus and a lone separator succeed with 0, so a half-typed field is no
    // error. At most one separator is allowed, whichever kind: "1.2.3" and "1.2,3" both fail.
    // Exponents, a plus sign and blanks fail too. The 0.0 in failing rows is a filler that is not
    // compared.
    const std::vector<Case> cases = {
        {"", true, 0.0},       {"-", true, 0.0},      {".", true, 0.0},
        {"1.", true, 1.0},     {".5", true, 0.5},     {",5", true, 0.5},
        {"1,5", true, 1.5},    {"1.5", true, 1.5},    {"-2.25", true, -2.25},
        {"007", true, 7.0},    {"-,125", true, -0.125},
        {"123456789012345678901", true, 123456789012345678901.0},
        {"0.1234567890123456789999", true, 0.1234567890123456789},
        {" 1", false, 0.0},    {"1 ", false, 0.0},    {"+1", false, 0.0},
        {"1e3", false, 0.0},   {"1.2.3", false, 0.0}, {"1.2,3", false, 0.0},
        {"--1", false, 0.0},   {"1-", false, 0.0},    {"abc", false, 0.0},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a parser that writes its output before finding an error shows up
        // in the failure branch.
        double value = -99.0;
        EXPECT_EQ(CAudioParamConverter::parseNumber(CString(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(value, -99.0) << c.text << ": left alone on failure";
        }
    }
    // 16-bit texts read the same way.
    CString wide("-1,25");
    wide.widen();
    double value = 0.0;
    EXPECT_TRUE(CAudioParamConverter::parseNumber(wide, value));
    // Exact comparison works here because -1.25 has an exact binary form; the table uses
    // EXPECT_DOUBLE_EQ for decimals that do not.
    EXPECT_EQ(value, -1.25);
}

TEST(ConverterNumberText, IntegersWithHexPrefixes) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Stricter than parseNumber: an empty text, a lone minus and a bare prefix all fail. A leading
    // zero does not mean octal, so "012" is 12. The sign comes before the prefix, as in "-0x10"
    // for -16. Hex up to 32 bits is taken as a bit pattern, so 0xFFFFFFFF is -1, while one more,
    // 0x100000000, saturates to INT32_MAX.
    const std::vector<Case> cases = {
        {"3", true, 3},       {"-123", true, -123}, {"0x1F", true, 31}, {"#1f", true, 31},
        {"$1F", true, 31},    {"0X1f", true, 31},   {"012", true, 12},  {"0", true, 0},
        {"-0", true, 0},      {"-0x10", true, -16}, {"0xFFFFFFFF", true, -1},
        {"", false, 0},       {"-", false, 0},      {"0x", false, 0},   {"#", false, 0},
        {"1.0", false, 0},    {"A", false, 0},      {" 3", false, 0},   {"3 ", false, 0},
        {"0A", false, 0},     {"0x1G", false, 0},   {"+3", false, 0},
        // Beyond 32 bits: the nearest int32, for the callers to clamp to their range.
        {"99999999999", true, INT32_MAX}, {"-4294967297", true, INT32_MIN}, {"0x100000000", true, INT32_MAX},
    };
    for (const Case& c : cases) {
        int32_t value = -99;
        EXPECT_EQ(CAudioParamConverter::parseInteger(CString(c.text), value), c.ok) << c.text;
        // One check serves both outcomes: the parsed value on success, the untouched -99 on
        // failure.
        EXPECT_EQ(value, c.ok ? c.value : -99) << c.text;
    }
}

TEST(ConverterHelpers, ClampTakesTheRangeInEitherOrder) {
    EXPECT_EQ(CAudioParamConverter::clampToRange(25, -10, 10), 10);
    EXPECT_EQ(CAudioParamConverter::clampToRange(-25, -10, 10), -10);
    EXPECT_EQ(CAudioParamConverter::clampToRange(3, -10, 10), 3);
    // With bounds 10 and 2 the first is the larger. Taking the first as the lower bound would
    // break these three: 25 must give 10, 1 must give 2, and 5 must pass through.
    EXPECT_EQ(CAudioParamConverter::clampToRange(25, 10, 2), 10);
    EXPECT_EQ(CAudioParamConverter::clampToRange(1, 10, 2), 2);
    EXPECT_EQ(CAudioParamConverter::clampToRange(5, 10, 2), 5);
}

TEST(ConverterHelpers, WholeRoundsHalfAwayFromZero) {
    EXPECT_EQ(CAudioParamConverter::whole(1.5), 2);
    EXPECT_EQ(CAudioParamConverter::whole(-1.5), -2);
    EXPECT_EQ(CAudioParamConverter::whole(2.4999), 2);
    EXPECT_EQ(CAudioParamConverter::whole(-0.4), 0);
    // This is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so a plain floor(x
    // + 0.5) would return 1 instead of 0.
    EXPECT_EQ(CAudioParamConverter::whole(0.49999999999999994), 0);
    // A value that does not fit int32 gives INT32_MIN whatever its sign, so even +1e12 turns
    // negative. This is a marker and not a saturation; NaN gives the same result.
    EXPECT_EQ(CAudioParamConverter::whole(1e12), INT32_MIN);
    EXPECT_EQ(CAudioParamConverter::whole(std::nan("")), INT32_MIN);
}

// ---- Fixture with the product's numeric converters -----------------------------------------

class NumericConverters : public ::testing::Test {
protected:
    // Must stay the first member: the initialisers below call tree.ok, and members are initialised
    // in declaration order. Google Test builds a new fixture object for each test, so the tests
    // share no converters.
    ConverterTree tree;
    CAudioParamConverterGain* gain = tree.ok<CAudioParamConverterGain>(
        "gain", {{"decimals", "1"}, {"label", "dB"}, {"is-discrete", "false"}});
    CAudioParamConverterFreq* freq =
        tree.ok<CAudioParamConverterFreq>("freq", {{"label", "Hz"}, {"is-discrete", "false"}});
    CAudioParamConverterReal* real = tree.ok<CAudioParamConverterReal>(
        "real", {{"decimals", "2"}, {"label", ""}, {"is-discrete", "false"}});
    CAudioParamConverterPercent* percent =
        tree.ok<CAudioParamConverterPercent>("percent", {{"label", "%"}});
    // A scale of 0.001 means the text shows value / 0.001: a stored 0.005 reads "5.00", and typing
    // "12.5" stores 0.0125.
    CAudioParamConverterTime* time = tree.ok<CAudioParamConverterTime>(
        "time", {{"is-log", "false"}, {"scale", "0.001"}, {"is-exact", "false"},
                 {"is-precise", "false"}, {"label", "ms"}});
    CAudioParamConverterTime* timePrecise = tree.ok<CAudioParamConverterTime>(
        "time-precise", {{"scale", "0.001"}, {"is-precise", "true"}});
    // The time variants differ in more than their texts: is-exact also makes the normalised
    // mapping linear and is-log makes it logarithmic, while the plain converter follows a square
    // law.
    CAudioParamConverterTime* timeExact = tree.ok<CAudioParamConverterTime>(
        "time-exact", {{"scale", "0.001"}, {"is-exact", "true"}});
    CAudioParamConverterTime* timeLog =
        tree.ok<CAudioParamConverterTime>("time-log", {{"scale", "1.0"}, {"is-log", "true"}});
    // Label and is-discrete are left out on purpose for the ratios;
    // LabelAndDiscretenessComeFromTheTree relies on their absence to check the defaults.
    CAudioParamConverterRatio* ratio =
        tree.ok<CAudioParamConverterRatio>("ratio", {{"decimals", "1"}});
    CAudioParamConverterRatio* ratio2 =
        tree.ok<CAudioParamConverterRatio>("ratio2", {{"decimals", "2"}});
    CAudioParamConverterBW* bw = tree.ok<CAudioParamConverterBW>("bw", {{"label", "Oct"}});

    // Passed where the range should not matter. Texts such as "22.1k" for 22050 and parsed values
    // such as -1000 lie far outside 0..1, which shows that neither formatting nor parseValue
    // clamps to it.
    const CAudioParamInfo any = range(0.0, 1.0);
};

struct TextCase {
    const char* converter;
    double value;
    int32_t form;
    const char* expected;
};

TEST_F(NumericConverters, ValueTextsInEachForm) {
    const CAudioParamConverter* byName[] = {gain, freq, real, percent, time, timePrecise,
                                            timeExact, ratio, ratio2, bw};
    // Rows name their converter by the text given to tree.ok, compared here with fullName. A
    // converter missing from byName, as timeLog is, yields nullptr.
    auto find = [&](const std::string& name) -> const CAudioParamConverter* {
        for (const CAudioParamConverter* c : byName) {
            if (cvtest::str(c->fullName) == name) return c;
        }
        return nullptr;
    };
    // The layout depends on the rounded number, not the raw one. In the full frequency form 99.94
    // stays "99.9", but 99.95 would round to 100.0 and so becomes "100"; likewise 9995 gives
    // "10.0k". Ratios below 1 print 1 / value on the left, so 0.25 is "4.0:1", and from 1 upwards
    // the value goes on the right. Ratios lose a decimal once they reach 10: 0.05 is "20:1" with
    // one decimal and "20.0:1" with two. In compact time, 0.25 prints the unscaled value with a
    // star, "0.3*".
    const std::vector<TextCase> cases = {
        // Frequency, full form (0 and the host's form 2 alike).
        {"freq", 20, 0, "20.0"}, {"freq", 99.94, 0, "99.9"}, {"freq", 99.95, 0, "100"},
        {"freq", 440, 0, "440"}, {"freq", 999.4, 0, "999"}, {"freq", 999.5, 0, "1.00k"},
        {"freq", 9994, 0, "9.99k"}, {"freq", 9995, 0, "10.0k"}, {"freq", 12500, 0, "12.5k"},
        {"freq", 22050, 0, "22.1k"}, {"freq", 22050, 2, "22.1k"}, {"freq", 20, 7, "20.0"},
        // Frequency, compact form.
        {"freq", 20, 1, "20"}, {"freq", 999.5, 1, "1000"}, {"freq", 1000, 1, "1.0k"},
        {"freq", 9994, 1, "10.0k"}, {"freq", 12500, 1, "13k"}, {"freq", 20000, 1, "20k"},
        // Gain with 1 decimal.
        {"gain", 1.0, 0, "0.0"}, {"gain", 2.0, 0, "6.0"}, {"gain", 0.5, 0, "-6.0"},
        {"gain", 4.0, 0, "12.0"}, {"gain", 2.0, 1, "6"}, {"gain", 2.0, 2, "6.0"},
        {"gain", 0.0, 0, "-inf"},
        // Percent.
        {"percent", 0.5, 0, "50.0"}, {"percent", 0.123, 0, "12.3"}, {"percent", 0.123, 1, "12"},
        {"percent", 0.123, 2, "12.3"}, {"percent", -0.0004, 0, "0.0"},
        // Real with 2 decimals.
        {"real", 1.125, 0, "1.13"}, {"real", -2.5, 1, "-3"}, {"real", 2.5, 2, "2.50"},
        // Ratio with 1 and 2 decimals.
        {"ratio", 0.25, 0, "4.0:1"}, {"ratio", 0.1, 0, "10:1"}, {"ratio", 0.05, 0, "20:1"},
        {"ratio", 0.9995, 0, "1.0:1"}, {"ratio", 1.0, 0, "1:1.0"}, {"ratio", 2.0, 0, "1:2.0"},
        {"ratio", 9.95, 0, "1:10"}, {"ratio", 16, 0, "1:16"}, {"ratio2", 0.25, 0, "4.00:1"},
        {"ratio2", 0.05, 0, "20.0:1"}, {"ratio2", 0.25, 1, "4.0:1"}, {"ratio2", 0.25, 2, "4.00:1"},
        // Time in milliseconds (scale 0.001).
        {"time", 0.005, 0, "5.00"}, {"time", 0.0123, 0, "12.3"}, {"time", 0.0999, 0, "100"},
        {"time", 0.25, 0, "250"}, {"time", 1.5, 0, "1500"}, {"time-precise", 0.0123, 0, "12.30"},
        {"time-exact", 0.25, 0, "250.00"}, {"time", 0.0123, 1, "12"}, {"time", 0.25, 1, "0.3*"},
        {"time", 1.5, 1, "1.5*"}, {"time", 0.005, 1, "5.0"}, {"time", 0.25, 2, "250"},
        // Bandwidth in every form.
        {"bw", 1, 0, "1.00"}, {"bw", 1, 1, "1.00"}, {"bw", 1, 2, "1.00"}, {"bw", 0.333, 0, "0.33"},
        {"bw", 0.333, 1, "0.33"}, {"bw", 0.333, 2, "0.33"},
    };
    for (const TextCase& c : cases) {
        const CAudioParamConverter* converter = find(c.converter);
        // A misspelt name in the table ends the test here, before the pointer is dereferenced.
        ASSERT_NE(converter, nullptr) << c.converter;
        EXPECT_EQ(text(*converter, any, c.value, c.form), c.expected)
            << c.converter << " " << c.value << " form " << c.form;
    }
}

TEST_F(NumericConverters, NumericFormsTwoAndZeroAgree) {
    const CAudioParamConverter* all[] = {gain, freq, real, percent, time, ratio, bw};
    for (const CAudioParamConverter* c : all) {
        // The two forms are compared with each other and not with fixed texts, so values without a
        // row in the table above are covered too. 999.5 sits right where the frequency text
        // changes to "k".
        for (double v : {0.001, 0.0123, 0.5, 1.0, 3.3, 47.25, 999.5, 12500.0}) {
            EXPECT_EQ(text(*c, any, v, 2), text(*c, any, v, 0)) << cvtest::str(c->fullName) << v;
        }
    }
}

TEST_F(NumericConverters, TextToValueParsesClampsAndFallsBackToTheMinimum) {
    struct Case {
        const CAudioParamConverter* converter;
        double m, M;
        const char* text;
        bool ok;
        double expected;
    };
    // Failure returns m, the first bound, even when it is the larger one: "a:1" over 0.999..0.05
    // gives 0.999. Success can return the same number, since an empty frequency text parses as 0
    // and is clamped to 10, so only ok tells the two apart. Clamping happens in value units after
    // conversion: "1:4" is 4.0 and lands on 0.999.
    const std::vector<Case> cases = {
        {real, -10, 10, "", true, 0},        {real, -10, 10, "abc", false, -10},
        {real, -10, 10, "25", true, 10},     {real, 10, 2, "25", true, 10},
        {real, 10, 2, "1", true, 2},         {real, 10, 2, "5", true, 5},
        {real, -10, 10, "1,5", true, 1.5},   {real, -10, 10, "1.5", true, 1.5},
        {real, -10, 10, " 1.5", false, -10},
        {freq, 10, 22000, "1.5k", true, 1500}, {freq, 10, 22000, "1,5K", true, 1500},
        {freq, 10, 22000, "k", true, 10},      {freq, 10, 22000, "", true, 10},
        {freq, 10, 22000, "1kHz", false, 10},  {freq, 10, 22000, "440 Hz", false, 10},
        {freq, 10, 22000, "30k", true, 22000}, {freq, 10, 22000, "440", true, 440},
        {percent, 0, 1, "50", true, 0.5},      {percent, 0, 1, "150", true, 1},
        {percent, 0, 1, "x", false, 0},
        {time, 0.001, 2, "12.5", true, 0.0125}, {time, 0.001, 2, "0", true, 0.001},
        {bw, 0.1, 4, "1", true, 1},            {bw, 0.1, 4, "9", true, 4},
        {ratio, 0.999, 0.05, "4:1", true, 0.25}, {ratio, 0.999, 0.05, "1:4", true, 0.999},
        {ratio, 0.999, 0.05, "40:1", true, 0.05}, {ratio, 0.999, 0.05, "a:1", false, 0.999},
    };
    for (const Case& c : cases) {
        const CAudioParamInfo info = range(c.m, c.M);
        // Starts as the opposite of the expected flag, so a converter that forgets to write ok
        // fails in every row.
        bool ok = !c.ok;
        const double value = c.converter->textToValue(info, 0, CString(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << cvtest::str(c.converter->fullName) << " '" << c.text << "'";
        EXPECT_NEAR(value, c.expected, 1e-12)
            << cvtest::str(c.converter->fullName) << " '" << c.text << "'";
        // ok is optional.
        EXPECT_EQ(c.converter->textToValue(info, 0, CString(c.text), nullptr), value);
    }
    // Gain: decibel input.
    const CAudioParamInfo gainRange = range(std::exp(-60 / kG), std::exp(24 / kG));
    bool ok = false;
    // Worked through: -6.02 / kG is about -0.69308, and exp of that is about 0.50003. The loose
    // tolerance is needed because -6.02 is itself a rounded figure for one half.
    EXPECT_NEAR(gain->textToValue(gainRange, 0, CString("-6.02"), &ok), 0.5, 1e-4);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(gain->textToValue(gainRange, 0, CString("40"), &ok), std::exp(24 / kG));
    // The text printed for a gain of 0 does not read back: "-inf" is rejected and the lower bound
    // is returned with ok false.
    EXPECT_DOUBLE_EQ(gain->textToValue(gainRange, 0, CString("-inf"), &ok), std::exp(-60 / kG));
    EXPECT_FALSE(ok);
}

TEST_F(NumericConverters, ParseValueIsUnclampedWithPerClassFallbacks) {
    struct Case {
        const CAudioParamConverter* converter;
        const char* text;
        bool ok;
        double expected;
    };
    // With no clamping, the fallback cannot come from the range, so it depends on the class: 1.0
    // for gain, which is 0 dB, 0.001 for bandwidth, 0.5 for ratio and 0 for the others. "250"
    // percent stays 2.5 although the range passed in ends at 1.
    const std::vector<Case> cases = {
        {gain, "x", false, 1.0},       {gain, "0", true, 1.0},       {gain, "-6", true, std::exp(-6 / kG)},
        {bw, "x", false, 0.001},       {bw, "2.5", true, 2.5},
        {ratio, "x", false, 0.5},      {ratio, "20:1", true, 0.05},  {ratio, "1.75:1", true, 1 / 1.75},
        {freq, "x", false, 0},         {freq, "22k", true, 22000},
        {percent, "x", false, 0},      {percent, "250", true, 2.5},
        {real, "x", false, 0},         {real, "-1000", true, -1000},
        {time, "x", false, 0},         {time, "5000", true, 5.0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        const double value = c.converter->parseValue(any, 0, CString(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << cvtest::str(c.converter->fullName) << " '" << c.text << "'";
        EXPECT_NEAR(value, c.expected, 1e-12)
            << cvtest::str(c.converter->fullName) << " '" << c.text << "'";
        // Passing nullptr for ok must be accepted and must not change the result, on the failing
        // rows as well.
        EXPECT_EQ(c.converter->parseValue(any, 0, CString(c.text), nullptr), value);
    }
}

TEST_F(NumericConverters, RatioTexts) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The result is right / left, with a missing right side taken as 1, so both "4:1" and "4" give
    // 0.25. Blanks, tabs and line ends are ignored and a doubled colon counts as one, but three
    // numbers fail. Results close to 1 are pushed away from it: "1:1" and "1.0005:1" give 0.999,
    // "1:1.0005" gives 1.001. Zero on the left fails because it would be the divisor; zero on the
    // right simply gives 0.
    const std::vector<Case> cases = {
        {"4:1", true, 0.25},       {"4", true, 0.25},          {" 4 : 1 ", true, 0.25},
        {"1:4", true, 4.0},        {"2:2", true, 0.999},       {"1:1", true, 0.999},
        {"1.0005:1", true, 0.999}, {"1:1.0005", true, 1.001},  {"4::1", true, 0.25},
        {"4:0", true, 0.0},        {"1,5:1", true, 1 / 1.5},   {"\t2\r:\n1", true, 0.5},
        {"0:1", false, 0},         {":", false, 0},            {"1:2:3", false, 0},
        {"a:1", false, 0},         {"", false, 0},             {"0", false, 0},
        {"4:x", false, 0},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(CAudioParamConverterRatio::parseRatio(CString(c.text), value), c.ok) << c.text;
        // On failure the output is not checked, so unlike parseNumber nothing here promises that
        // it stays unchanged.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

// Normalised positions against the closed forms, and back.
TEST_F(NumericConverters, NormalisedMappingsFollowTheClosedForms) {
    struct Case {
        const CAudioParamConverter* converter;
        double m, M;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert.
        double (*closed)(double norm, double m, double M);
    };
    // Also holds for a falling range: from 10 to 2, position 0.25 gives 8.
    auto linear = [](double n, double m, double M) { return m + n * (M - m); };
    // Needs both ends to be positive and non-zero. Halfway from 10 to 22000 is their geometric
    // mean, about 469.
    auto logarithmic = [](double n, double m, double M) {
        return std::exp(std::log(m) + n * std::log(M / m));
    };
    // Gives the low end more travel: from 0.1 to 4, position 0.5 yields 0.1 + 0.25 * 3.9 = 1.075.
    auto square = [](double n, double m, double M) { return m + n * n * (M - m); };
    // Linear in the angle, so it suits ranges on either side of 1. From 0.999 to 0.05, position
    // 0.5 gives about 0.443.
    auto arctan = [](double n, double m, double M) {
        return std::tan(std::atan(m) + n * (std::atan(M) - std::atan(m)));
    };
    const std::vector<Case> cases = {
        {gain, std::exp(-24 / kG), std::exp(24 / kG), logarithmic},
        {freq, 10, 22000, logarithmic},
        {percent, 0, 1, linear},
        {real, -10, 10, linear},
        {real, 10, 2, linear},
        {time, 0.001, 2, square},
        {timeExact, 0.001, 2, linear},
        {timeLog, 0.001, 2, logarithmic},
        {bw, 0.1, 4, square},
        {ratio, 0.999, 0.05, arctan},
        {ratio2, 0.5, 16, arctan},
    };
    for (const Case& c : cases) {
        const CAudioParamInfo info = range(c.m, c.M);
        const std::string name = cvtest::str(c.converter->fullName);
        for (double n : {0.0, 0.1, 0.25, 0.5, 0.77, 1.0}) {
            const double v = c.converter->normToValue(info, 0, n);
            // The tolerance grows with the upper end, since a fixed 1e-12 would be finer than
            // doubles can resolve near 22000.
            EXPECT_NEAR(v, c.closed(n, c.m, c.M), 1e-12 * std::fabs(c.M)) << name << " " << n;
            EXPECT_NEAR(c.converter->valueToNorm(info, 0, v), n, 1e-9) << name << " " << n;
        }
        // Stricter than the loop for wide ranges: at position 0 the loop allows the frequency
        // 2.2e-8, this line only 1e-12.
        EXPECT_NEAR(c.converter->normToValue(info, 0, 0.0), c.m, 1e-12) << name;
        EXPECT_NEAR(c.converter->normToValue(info, 0, 1.0), c.M, 1e-9 * std::fabs(c.M)) << name;
    }
    // Square law: the midpoint of the range sits at sqrt(1/2).
    const CAudioParamInfo bwRange = range(0.1, 4);
    EXPECT_NEAR(bw->valueToNorm(bwRange, 0, 2.05), std::sqrt(0.5), 1e-12);
    // Run over the bandwidth range, the time converter gives the same position, so its scale of
    // 0.001 affects texts and not the mapping.
    EXPECT_NEAR(time->valueToNorm(bwRange, 0, 2.05), std::sqrt(0.5), 1e-12);
    // Square law below m reflects (|q|); linear and log are not clamped.
    EXPECT_NEAR(bw->valueToNorm(bwRange, 0, 0.1 - 0.39), std::sqrt(0.1), 1e-12);
    // 15 in a range of 0 to 10 comes back as 1.5, so a caller that needs a position within 0..1
    // has to limit it itself.
    EXPECT_NEAR(real->valueToNorm(range(0, 10), 0, 15), 1.5, 1e-12);
    EXPECT_NEAR(real->normToValue(range(0, 10), 0, -0.5), -5, 1e-12);
}

TEST_F(NumericConverters, LabelAndDiscretenessComeFromTheTree) {
    EXPECT_EQ(cvtest::str(gain->label), "dB");
    EXPECT_EQ(cvtest::str(freq->label), "Hz");
    EXPECT_EQ(cvtest::str(real->label), "");
    EXPECT_EQ(cvtest::str(ratio->label), "");  // absent
    EXPECT_FALSE(gain->isDiscrete);
    EXPECT_FALSE(ratio->isDiscrete);            // absent
    CError* err = nullptr;
    auto* discrete = tree.make<CAudioParamConverterReal>(
        "discrete", {{"decimals", "0"}, {"is-discrete", "true"}}, &err);
    EXPECT_EQ(err, nullptr);
    EXPECT_TRUE(discrete->isDiscrete);
    EXPECT_EQ(discrete->decimals, 0);
    // 2.5 is an exact tie. Rounding ties to even would print "2", so this pins rounding away from
    // zero, on both signs.
    EXPECT_EQ(text(*discrete, any, 2.5, 0), "3");
    EXPECT_EQ(text(*discrete, any, -2.5, 0), "-3");
}

TEST(NumericConverterInit, AttributesReadAtInit) {
    ConverterTree tree;
    auto* time = tree.ok<CAudioParamConverterTime>(
        "t", {{"is-log", "true"}, {"scale", "0.5"}, {"is-exact", "true"}, {"is-precise", "true"}});
    EXPECT_TRUE(time->isLog);
    EXPECT_EQ(time->scale, 0.5);
    EXPECT_TRUE(time->isExact);
    // isPrecise is compared as a number, 1 or 0, unlike the two flags above, which are tested as
    // booleans.
    EXPECT_EQ(time->isPrecise, 1);
    auto* plain = tree.ok<CAudioParamConverterTime>("t2", {{"scale", "1"}});
    EXPECT_FALSE(plain->isLog);
    EXPECT_FALSE(plain->isExact);
    EXPECT_EQ(plain->isPrecise, 0);
    // Gain accepts a missing decimals attribute as 0, and 10 is still valid. Ratio accepts 10 as
    // well but refuses both 0 and a missing attribute, as the next test shows.
    EXPECT_EQ(tree.ok<CAudioParamConverterGain>("g", {})->decimals, 0);
    EXPECT_EQ(tree.ok<CAudioParamConverterGain>("g2", {{"decimals", "10"}})->decimals, 10);
    EXPECT_EQ(tree.ok<CAudioParamConverterRatio>("r", {{"decimals", "10"}})->decimals, 10);
}

TEST(NumericConverterInit, InvalidAttributesStopTheLoading) {
    ConverterTree tree;
    struct Case {
        std::string message;
        CError* err;
    };
    // One variable receives every error, so each pointer is stored in cases before the next make
    // call overwrites it. The errors are examined only after the last call, so an earlier one has
    // to survive later loads.
    CError* err = nullptr;
    std::vector<Case> cases;
    tree.make<CAudioParamConverterRatio>("r0", {{"decimals", "0"}}, &err);
    cases.push_back({"Invalid decimals 0 specified.", err});
    // The decimals message quotes the attribute text, so a missing attribute leaves two blanks in
    // a row. The scale message prints the parsed number with four decimals instead, so a missing
    // scale reads 0.0000.
    tree.make<CAudioParamConverterRatio>("r-", {}, &err);
    cases.push_back({"Invalid decimals  specified.", err});
    tree.make<CAudioParamConverterRatio>("r11", {{"decimals", "11"}}, &err);
    cases.push_back({"Invalid decimals 11 specified.", err});
    tree.make<CAudioParamConverterGain>("g11", {{"decimals", "11"}}, &err);
    cases.push_back({"Invalid decimals 11 specified.", err});
    tree.make<CAudioParamConverterGain>("g-1", {{"decimals", "-1"}}, &err);
    cases.push_back({"Invalid decimals -1 specified.", err});
    tree.make<CAudioParamConverterReal>("re11", {{"decimals", "11"}}, &err);
    cases.push_back({"Invalid decimals 11 specified.", err});
    tree.make<CAudioParamConverterTime>("t-", {}, &err);
    cases.push_back({"Invalid scale 0.0000 specified.", err});
    tree.make<CAudioParamConverterTime>("t0", {{"scale", "-0.25"}}, &err);
    cases.push_back({"Invalid scale -0.2500 specified.", err});
    for (Case& c : cases) {
        ASSERT_NE(c.err, nullptr) << c.message;
        // Guards entry(1) below, which has to name a converter source file; the shared path prefix
        // matches each of the classes used here.
        ASSERT_GE(c.err->count(), 2);
        EXPECT_NE(cvtest::str(c.err->entry(1)).find("Sources/Audio/Converters/CAudioParamConverter"),
                  std::string::npos);
        EXPECT_EQ(objtest::takeMessage(c.err), c.message);
    }
}

}  // namespace
}  // namespace caudioparamconvertertest
}  // namespace qel
