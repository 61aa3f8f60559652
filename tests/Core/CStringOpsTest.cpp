// Tests of the string operations: placeholders, wildcards, editing, number text and parsing.
#include "Sources/Core/CStringOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qel {
namespace cstringopstest {
namespace {

// A wide string from UTF-16 units (kept wide even when every unit fits a byte).
CString wide(std::u16string_view units) {
    CString s;
    s.widen();
    s.setLength(static_cast<int32_t>(units.size()), false);
    for (size_t i = 0; i < units.size(); ++i) s.wideData()[i] = units[i];
    return s;
}

std::u16string unitsOf(const CString& s) {
    std::u16string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char16_t>(s.charAt(i)));
    return out;
}

std::string narrowOf(const CString& s) {
    EXPECT_FALSE(s.isWide());
    return std::string(s.narrowData(), static_cast<size_t>(s.length()));
}

CString formatWith(const CString& pattern, const std::vector<CString>& args) {
    std::vector<const CString*> ptrs;
    for (const CString& a : args) ptrs.push_back(&a);
    return format(pattern, ptrs.data(), static_cast<int32_t>(ptrs.size()));
}

// ---- format ------------------------------------------------------------------------------

TEST(CStringOpsFormat, PlaceholderTable) {
    struct Case {
        const char* pattern;
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"Unknown event '%1'.", {"tick"}, "Unknown event 'tick'."},
        {"%2-%1", {"a", "b"}, "b-a"},
        {"100%% sure", {}, "100% sure"},
        {"%%1", {"x"}, "%1"},
        {"[%3]", {"a", "b"}, "[]"},
        {"%1%1", {"ab"}, "abab"},
        {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"a%qb", {"x"}, "ab"},
        {"a%0b", {"x"}, "ab"},
        {"ends with %", {"x"}, "ends with "},
        {"%", {}, ""},
        {"", {"x"}, ""},
        {"no placeholders", {}, "no placeholders"},
        {"%1", {""}, ""},
    };
    for (const Case& c : cases) {
        std::vector<CString> args;
        for (const char* a : c.args) args.emplace_back(a);
        const CString out = formatWith(CString(c.pattern), args);
        EXPECT_EQ(narrowOf(out), c.expected) << c.pattern;
    }
}

TEST(CStringOpsFormat, WidensForWideArgumentsAndWidePatternCharacters) {
    // A wide argument widens the result; narrow pattern text after it is stored as units.
    const CString a = formatWith(CString("x%1y"), {wide(u"\u20AC")});
    EXPECT_TRUE(a.isWide());
    EXPECT_EQ(unitsOf(a), u"x\u20ACy");

    // A wide pattern whose characters all fit a byte gives a narrow result ...
    const CString b = formatWith(wide(u"caf\u00E9 %1"), {CString("ok")});
    EXPECT_FALSE(b.isWide());
    EXPECT_EQ(unitsOf(b), u"caf\u00E9 ok");

    // ... and widens at the first character above 255.
    const CString c = formatWith(wide(u"%1\u0141%%"), {CString("ab")});
    EXPECT_TRUE(c.isWide());
    EXPECT_EQ(unitsOf(c), u"ab\u0141%");
}

TEST(CStringOpsFormat, TakesAStringArray) {
    CStringArray args;
    args.add(CString("one"));
    args.add(wide(u"\u20AC"));
    const CString out = format(CString("%1/%2/%3"), args);
    EXPECT_TRUE(out.isWide());
    EXPECT_EQ(unitsOf(out), u"one/\u20AC/");
}

TEST(CStringOpsFormat, NullArgumentListFillsNothing) {
    EXPECT_EQ(narrowOf(format(CString("<%1>"), nullptr, 3)), "<>");
}

// ---- matchWildcard -----------------------------------------------------------------------

TEST(CStringOpsWildcard, MatchTable) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"", "*", true},          {"anything", "*", true},      {"", "", true},
        {"a", "", false},         {"", "a", false},             {"", "?", false},
        {"abc", "a?c", true},     {"ac", "a?c", false},         {"ab", "*b", true},
        {"a", "a*", true},        {"abc", "*x*", false},        {"abc", "ABC", false},
        {"abc", "abc", true},     {"abcd", "abc", false},       {"abc", "abcd", false},
        {"abc", "***", true},     {"abc", "a**c", true},        {"abc", "*?", true},
        {"", "**", true},         {"ab", "a*?", true},          {"a", "a*?", false},
        {"100%", "*%", true},     {"100", "*%", false},         {"aXbXc", "*X*X*", true},
        {"mississippi", "m*iss*ppi", true},                     {"mississippi", "m*iss*pi?", false},
        {"Cubase WaveLab 11", "*WaveLab*", true},               {"Cubase wavelab", "*WaveLab*", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchWildcard(CString(c.text), CString(c.pattern)), c.match)
            << '"' << c.text << "\" vs \"" << c.pattern << '"';
}

TEST(CStringOpsWildcard, MixedWidthsCompareByCode) {
    EXPECT_TRUE(matchWildcard(wide(u"abc"), CString("a?c")));
    EXPECT_TRUE(matchWildcard(CString("abc"), wide(u"a*")));
    EXPECT_TRUE(matchWildcard(wide(u"x\u20ACy"), CString("x?y")));
    EXPECT_FALSE(matchWildcard(wide(u"\u0141"), CString("A")));  // low byte alone is not equal
    EXPECT_TRUE(matchWildcard(wide(u"\u00E9t\u00E9"), wide(u"*\u00E9")));
}

// The recursive definition, written independently, as reference for random inputs.
bool referenceMatch(const std::string& s, size_t si, const std::string& p, size_t pi) {
    if (pi == p.size()) return si == s.size();
    if (p[pi] == '*')
        return referenceMatch(s, si, p, pi + 1) || (si < s.size() && referenceMatch(s, si + 1, p, pi));
    if (si == s.size()) return false;
    return (p[pi] == '?' || p[pi] == s[si]) && referenceMatch(s, si + 1, p, pi + 1);
}

TEST(CStringOpsWildcard, AgreesWithRecursiveDefinition) {
    std::mt19937 rng(12345);
    const char textChars[] = "ab";
    const char patternChars[] = "ab*?";
    for (int iter = 0; iter < 20000; ++iter) {
        std::string s;
        std::string p;
        for (size_t n = rng() % 8; n > 0; --n) s += textChars[rng() % 2];
        for (size_t n = rng() % 7; n > 0; --n) p += patternChars[rng() % 4];
        ASSERT_EQ(matchWildcard(CString(s.c_str()), CString(p.c_str())), referenceMatch(s, 0, p, 0))
            << '"' << s << "\" vs \"" << p << '"';
    }
}

// ---- findChar, mid, trimmed --------------------------------------------------------------

TEST(CStringOpsSearch, FindChar) {
    const CString s("a,b,,c");
    EXPECT_EQ(findChar(s, ',', 0), 1);
    EXPECT_EQ(findChar(s, ',', 2), 3);
    EXPECT_EQ(findChar(s, ',', 4), 4);
    EXPECT_EQ(findChar(s, ',', 5), -1);
    EXPECT_EQ(findChar(s, ',', 6), -1);  // start at the length
    EXPECT_EQ(findChar(s, ',', 99), -1);
    EXPECT_EQ(findChar(s, 'c', -3), 5);
    EXPECT_EQ(findChar(s, 0, 0), -1);    // the terminator is not searched
    EXPECT_EQ(findChar(CString(), 'a', 0), -1);
    // A wide unit above 255 never matches an 8-bit code, even with the same low byte.
    EXPECT_EQ(findChar(wide(u"\u0141A"), 0x41, 0), 1);
    EXPECT_EQ(findChar(wide(u"\u0141"), 0x41, 0), -1);
    EXPECT_EQ(findChar(wide(u"x\u00E9"), 0xE9, 0), 1);
    EXPECT_EQ(findChar(CString("x\xE9"), 0xE9, 0), 1);  // bytes are read unsigned
}

TEST(CStringOpsEdit, MidTable) {
    struct Case {
        const char* text;
        int32_t start;
        int32_t count;
        const char* expected;
    };
    const Case cases[] = {
        {"hello", 2, -1, "llo"}, {"hello", 4, 10, "o"}, {"hello", 5, 1, ""},  {"hello", 0, 5, "hello"},
        {"hello", 1, 3, "ell"},  {"hello", 1, 0, ""},   {"hello", 1, -2, ""}, {"", 0, -1, ""},
        {"hello", 9, -1, ""},    {"hello", -2, 2, "he"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrowOf(mid(CString(c.text), c.start, c.count)), c.expected)
            << c.text << " " << c.start << " " << c.count;

    const CString w = mid(wide(u"a\u20ACbc"), 1, 2);
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(unitsOf(w), u"\u20ACb");
    EXPECT_FALSE(mid(wide(u"abc"), 1, 0).isWide());  // empty results are narrow
}

std::vector<std::string> partsOf(const CStringArray& parts) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < parts.count(); ++i) out.push_back(narrowOf(parts[i]));
    return out;
}

TEST(CStringOpsEdit, SplitTable) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        char separator;
        bool skipEmpty;
        V expected;
    };
    const Case cases[] = {
        {" a  b ", ' ', true, {"a", "b"}},
        {" a  b ", ' ', false, {"", "a", "", "b", ""}},
        {"a,,b", ',', false, {"a", "", "b"}},
        {"a,,b", ',', true, {"a", "b"}},
        {"a,", ',', false, {"a", ""}},
        {"a,", ',', true, {"a"}},
        {",a", ',', false, {"", "a"}},
        {",", ',', false, {"", ""}},
        {",,,", ',', true, {}},
        {"", ',', false, {}},
        {"", ',', true, {}},
        {"abc", ',', false, {"abc"}},
        {"1.2.3", '.', true, {"1", "2", "3"}},
        {" x ; y ", ';', true, {" x ", " y "}},  // parts are not trimmed
    };
    CStringArray parts;
    parts.add(CString("stale entry"));  // the array is emptied first
    for (const Case& c : cases) {
        split(CString(c.text), parts, c.separator, c.skipEmpty);
        EXPECT_EQ(partsOf(parts), c.expected) << '"' << c.text << "\" skip " << c.skipEmpty;
    }
}

TEST(CStringOpsEdit, SplitWideText) {
    CStringArray parts;
    split(wide(u"\u20AC|b||"), parts, '|', false);
    ASSERT_EQ(parts.count(), 4);
    EXPECT_TRUE(parts[0].isWide());
    EXPECT_EQ(unitsOf(parts[0]), u"\u20AC");
    EXPECT_EQ(unitsOf(parts[1]), u"b");
    EXPECT_TRUE(parts[2].isEmpty());
    EXPECT_TRUE(parts[3].isEmpty());

    // The separator is compared by its full code: 0x17C does not split at '|' (0x7C).
    split(wide(u"a\u017Cb|c"), parts, '|', true);
    ASSERT_EQ(parts.count(), 2);
    EXPECT_EQ(unitsOf(parts[0]), u"a\u017Cb");
    // A wide separator splits a wide text.
    split(wide(u"a\u20ACb"), parts, 0x20AC, true);
    EXPECT_EQ(parts.count(), 2);
}

TEST(CStringOpsEdit, TrimmedTable) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"  a b  ", "a b"}, {"\t\r\n x \n\r\t", "x"}, {"\t \t ", ""}, {"", ""},
        {"x", "x"},         {"\vx\f", "\vx\f"},       {"\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const Case& c : cases) EXPECT_EQ(narrowOf(trimmed(CString(c.text))), c.expected);

    const CString w = trimmed(wide(u" \u20AC \t"));
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(unitsOf(w), u"\u20AC");
    EXPECT_EQ(unitsOf(trimmed(wide(u"\u00A0 "))), u"\u00A0");
}

TEST(CStringOpsEdit, AppendAcrossWidths) {
    CString a("ab");
    append(a, CString("cd"));
    EXPECT_EQ(narrowOf(a), "abcd");

    CString b("x");
    append(b, wide(u"\u20AC"));  // narrow + wide: widens first
    EXPECT_TRUE(b.isWide());
    EXPECT_EQ(unitsOf(b), u"x\u20AC");

    CString c = wide(u"\u20AC");
    append(c, CString("\xE9z"));  // wide + narrow: bytes zero-extended
    EXPECT_TRUE(c.isWide());
    EXPECT_EQ(unitsOf(c), u"\u20AC\u00E9z");

    CString d("self");
    append(d, d);
    EXPECT_EQ(narrowOf(d), "selfself");

    // Growing past the inline buffer keeps the text.
    CString e("0123456789012345678901234567890123");
    append(e, "456789");
    append(e, static_cast<const char*>(nullptr));
    EXPECT_EQ(narrowOf(e), "0123456789012345678901234567890123456789");
    EXPECT_TRUE(e.isOnHeap());

    // C text: into a wide string (bytes zero-extended) and from the string's own buffer while
    // it grows onto a heap block.
    CString f = wide(u"\u20AC");
    append(f, "\xE9z");
    EXPECT_EQ(unitsOf(f), u"\u20AC\u00E9z");
    CString g("abcdefghijklmnopqrstuvwxyz");
    append(g, g.narrowData() + 6);
    EXPECT_EQ(narrowOf(g), "abcdefghijklmnopqrstuvwxyzghijklmnopqrstuvwxyz");
    EXPECT_TRUE(g.isOnHeap());
}

TEST(CStringOpsEdit, ReplaceTable) {
    struct Case {
        const char* text;
        int32_t position;
        int32_t count;
        const char* insert;
        const char* expected;
    };
    const Case cases[] = {
        {"a b c", 1, 1, "%20", "a%20b c"}, {"hello", 0, 0, ">", ">hello"}, {"hello", 5, 0, "!", "hello!"},
        {"hello", 9, 3, "!", "hello!"},    {"hello", 1, 99, "i", "hi"},     {"hello", 1, 3, "", "ho"},
        {"hello", 0, 5, "", ""},           {"hello", 2, -4, "-", "he-llo"}, {"", 0, 0, "new", "new"},
        {"hello", 1, 1, nullptr, "hllo"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        replace(s, c.position, c.count, c.insert);
        EXPECT_EQ(narrowOf(s), c.expected) << c.text << " " << c.position << " " << c.count;
    }

    CString w = wide(u"\u20AC x");
    replace(w, 1, 1, "\xE9\xE9");  // the string stays wide; bytes are widened
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(unitsOf(w), u"\u20AC\u00E9\u00E9x");
}

// ---- fromInt -----------------------------------------------------------------------------

TEST(CStringOpsNumbers, FromIntTable) {
    struct Case {
        int32_t value;
        int32_t minDigits;
        int32_t radix;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, 10, "0"},
        {-5, 4, 10, "-0005"},
        {255, 0, 16, "FF"},
        {-42, 0, 10, "-42"},
        {7, 3, 10, "007"},
        {12345, 2, 10, "12345"},
        {0, 3, 10, "000"},
        {5, 0, 2, "101"},
        {35, 0, 36, "Z"},
        {36, 0, 36, "10"},
        {2147483647, 0, 10, "2147483647"},
        {-2147483647, 0, 10, "-2147483647"},
        {std::numeric_limits<int32_t>::min(), 0, 10, "-2147483648"},
        {std::numeric_limits<int32_t>::min(), 0, 16, "-80000000"},
        {-1, 0, 2, "-1"},
        {10, 0, 1, "10"},   // radix out of range counts as 10
        {10, 0, 37, "10"},
        {1, -3, 10, "1"},
        {-1, 50, 10, "-00000000000000000000000000000000000001"},  // 38 digits at most
    };
    for (const Case& c : cases) {
        const CString s = fromInt(c.value, c.minDigits, c.radix);
        EXPECT_EQ(narrowOf(s), c.expected) << c.value << " " << c.minDigits << " " << c.radix;
    }
}

// ---- fromDouble --------------------------------------------------------------------------

TEST(CStringOpsNumbers, FromDoubleTable) {
    struct Case {
        double x;
        int32_t decimals;
        const char* expected;
    };
    const Case cases[] = {
        {0.125, 2, "0.13"},       // 12.5 exactly: half away from zero
        {-0.125, 2, "-0.13"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {0.49, 0, "0"},
        {-0.49, 0, "0"},          // rounds to zero: no sign
        {0, 4, "0.0000"},
        {-0.0, 2, "0.00"},
        {123.456, 1, "123.5"},
        {0.05, 2, "0.05"},
        {0.5, 2, "0.50"},
        {-0.001, 2, "0.00"},
        {7, 0, "7"},
        {1.25, 4, "1.2500"},
        {3, 4, "3.0000"},
        {41.5, 4, "41.5000"},
        {-1234.5678, 2, "-1234.57"},
        {0.0001, 4, "0.0001"},
        {0.00005, 4, "0.0001"},   // 0.5 after scaling (slightly above in binary)
        {-0.00049, 4, "-0.0005"},
        {9.995, 2, "9.99"},       // 9.995 is 9.99499999... and 999.4999... x 100 stays below .5
        {99.5, 0, "100"},
        {1e15, 2, "1000000000000000.00"},
        {0.1, 20, "0.10000000000000000000"},  // the product rounds to 1e19 in double
        {123, -3, "123"},         // decimals clamped to 0..20
        {1, 25, "1.00000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(narrowOf(fromDouble(c.x, c.decimals)), c.expected) << c.x << " " << c.decimals;
}

// The rounding works on the product x x 10^n in double precision, not on the exact binary
// expansion of x nor on the decimal the caller typed: where the product lands on .5 it rounds
// away from zero, where it lands below it rounds down.
TEST(CStringOpsNumbers, FromDoubleRoundsTheDoubleProduct) {
    // 2.675 is 2.67499999999999982... in binary; x 100 rounds to exactly 267.5 in double.
    ASSERT_EQ(2.675 * 100.0, 267.5);
    EXPECT_EQ(narrowOf(fromDouble(2.675, 2)), "2.68");
    EXPECT_EQ(narrowOf(fromDouble(-2.675, 2)), "-2.68");
    // 1.005 is 1.00499999999999989... in binary; x 100 stays below 100.5.
    ASSERT_LT(1.005 * 100.0, 100.5);
    EXPECT_EQ(narrowOf(fromDouble(1.005, 2)), "1.00");
    // 0.125 is exact; 12.5 rounds away from zero (printf's round-half-even would give 0.12).
    EXPECT_EQ(narrowOf(fromDouble(0.125, 2)), "0.13");
    EXPECT_EQ(narrowOf(fromDouble(0.375, 2)), "0.38");
}

TEST(CStringOpsNumbers, FromDoubleExactWhereFloorPlusHalfIsNot) {
    // floor(y + 0.5) gives 1 here because y + 0.5 rounds up to 1.0.
    EXPECT_EQ(narrowOf(fromDouble(0.49999999999999994, 0)), "0");
    EXPECT_EQ(narrowOf(fromDouble(-0.49999999999999994, 0)), "0");
    // Odd integers above 2^52: y + 0.5 is not representable and rounds to the even neighbour.
    EXPECT_EQ(narrowOf(fromDouble(4503599627370497.0, 0)), "4503599627370497");
    EXPECT_EQ(narrowOf(fromDouble(-4503599627370497.0, 0)), "-4503599627370497");
}

TEST(CStringOpsNumbers, FromDoubleOutsideTheInt64Range) {
    // Largest products below 2^63 go through int64; from 2^63 on the integral double is
    // written exactly, in the same layout.
    EXPECT_EQ(narrowOf(fromDouble(9223372036854774784.0, 0)), "9223372036854774784");
    EXPECT_EQ(narrowOf(fromDouble(9223372036854775808.0, 0)), "9223372036854775808");
    EXPECT_EQ(narrowOf(fromDouble(-9223372036854775808.0, 0)), "-9223372036854775808");
    EXPECT_EQ(narrowOf(fromDouble(1e20, 0)), "100000000000000000000");
    EXPECT_EQ(narrowOf(fromDouble(1e17, 4)), "100000000000000000.0000");
    EXPECT_EQ(narrowOf(fromDouble(-1e17, 4)), "-100000000000000000.0000");

    const std::string big = narrowOf(fromDouble(1e300, 2));
    EXPECT_EQ(big.size(), 301u + 3u);  // the exact digits of the double 1e302, point 2 from the right
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(big[big.size() - 3], '.');

    EXPECT_EQ(narrowOf(fromDouble(std::numeric_limits<double>::quiet_NaN(), 2)), "nan");
    EXPECT_EQ(narrowOf(fromDouble(std::numeric_limits<double>::infinity(), 2)), "inf");
    EXPECT_EQ(narrowOf(fromDouble(-std::numeric_limits<double>::infinity(), 0)), "-inf");
    EXPECT_EQ(narrowOf(fromDouble(1e300, 20)), "inf");  // the product overflows
}

TEST(CStringOpsNumbers, FromDoubleLayoutOverRandomValues) {
    // Layout invariants for many values: optional "-", at least one integer digit, ".", exactly
    // n digits; no sign on a zero; the digits read back give the rounded product.
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (int iter = 0; iter < 5000; ++iter) {
        const double x = dist(rng) / static_cast<double>(1 + rng() % 1000);
        const int32_t n = static_cast<int32_t>(rng() % 7);
        const std::string s = narrowOf(fromDouble(x, n));
        std::string digits;
        size_t i = 0;
        const bool negative = !s.empty() && s[0] == '-';
        if (negative) ++i;
        size_t intDigits = 0;
        for (; i < s.size() && s[i] != '.'; ++i, ++intDigits) digits += s[i];
        ASSERT_GE(intDigits, 1u) << s;
        if (n > 0) {
            ASSERT_LT(i, s.size()) << s;
            ASSERT_EQ(s.size() - i - 1, static_cast<size_t>(n)) << s;
            digits += s.substr(i + 1);
        } else {
            ASSERT_EQ(i, s.size()) << s;
        }
        const long long value = std::stoll(digits);
        const double expected = std::round(x * std::pow(10.0, n));
        ASSERT_EQ(negative ? -value : value, static_cast<long long>(expected)) << x << " " << n;
        ASSERT_FALSE(negative && value == 0) << s;
    }
}

// ---- Parsing -----------------------------------------------------------------------------

TEST(CStringOpsParse, IntegerTextTable) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"-42", true, -42},
        {"0x1f", true, 31},
        {"0X1F", true, 31},
        {"#1F", true, 31},
        {"$1f", true, 31},
        {"-#10", true, -16},
        {"-0x10", true, -16},
        {"-$ff", true, -255},
        {"0", true, 0},
        {"-0", true, 0},
        {"007", true, 7},
        {"00", true, 0},
        {"012", true, 12},
        {"0xFFFFFFFF", true, -1},
        {"0x80000000", true, std::numeric_limits<int32_t>::min()},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"-0x80000000", true, std::numeric_limits<int32_t>::min()},
        {"-0xFFFFFFFF", true, 1},       // the bit pattern's int32, then the sign
        {"0000000000000000042", true, 42},
        {"0x000000000FFFFFFFF", true, -1},
        // Beyond 32 bits: refused, never wrapped.
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967296", false, 0},
        {"4294967297", false, 0},
        {"99999999999", false, 0},
        {"-99999999999", false, 0},
        {"0x100000000", false, 0},
        {"#1FFFFFFFF", false, 0},
        {"-$100000001", false, 0},
        {"184467440737095516160", false, 0},  // 2^64 x 10: a 64-bit sum would wrap to 0
        {"0x0", true, 0},
        {"", false, 0},
        {"-", false, 0},
        {"#", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"-0x", false, 0},
        {"12a", false, 0},
        {"1f", false, 0},               // hexadecimal letters need a prefix
        {" 5", false, 0},
        {"5 ", false, 0},
        {"+5", false, 0},
        {"1.5", false, 0},
        {"--5", false, 0},
        {"0-5", false, 0},
        {"0b1", false, 0},
        {"#1G", false, 0},
        {"0xx1", false, 0},
        {"0x-1", false, 0},
        {"\xB2", false, 0},             // superscript two is not a digit
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(parseIntText(c.text, &ok), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';

        // The same text in UTF-16, and as a string of either width.
        std::u16string units;
        for (const char* p = c.text; *p != 0; ++p) units.push_back(static_cast<unsigned char>(*p));
        bool okWide = !c.ok;
        EXPECT_EQ(parseIntTextWide(reinterpret_cast<const uint16_t*>(units.c_str()), &okWide), c.value)
            << '"' << c.text << '"';
        EXPECT_EQ(okWide, c.ok);

        bool okString = !c.ok;
        EXPECT_EQ(toInt(CString(c.text), -7, &okString), c.ok ? c.value : -7) << '"' << c.text << '"';
        EXPECT_EQ(okString, c.ok);
        EXPECT_EQ(toInt(wide(units), -7), c.ok ? c.value : -7) << '"' << c.text << '"';
    }
}

// The clamping reader: what toInt refuses for its size lands on the nearest int32; everything
// else reads as toInt reads it.
TEST(CStringOpsParse, ClampedReaderGivesTheNearestInt32BeyondTheRange) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"2147483647", true, kMax},  {"2147483648", true, kMax},  {"99999999999", true, kMax},
        {"-2147483648", true, kMin}, {"-2147483649", true, kMin}, {"-99999999999", true, kMin},
        {"0x100000000", true, kMax}, {"-#1FFFFFFFF", true, kMin}, {"0xFFFFFFFF", true, -1},
        {"4294967297", true, kMax},  {"12", true, 12},            {"99999999999a", false, 0},
        {"", false, 0},              {"-", false, 0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(toIntClamped(CString(c.text), -7, &ok), c.ok ? c.value : -7) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        const CString text(c.text);
        EXPECT_EQ(toIntClamped(CStringView(text), -7), c.ok ? c.value : -7) << '"' << c.text << '"';
    }
}

TEST(CStringOpsParse, FlagIsOptionalAndNullFails) {
    EXPECT_EQ(parseIntText("0x10"), 16);
    EXPECT_EQ(parseIntText("bad"), 0);
    bool ok = true;
    EXPECT_EQ(parseIntText(nullptr, &ok), 0);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(parseIntTextWide(nullptr, &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(CStringOpsParse, ToIntDefaultAndWideDigits) {
    bool ok = true;
    EXPECT_EQ(toInt(CString("abc"), 7, &ok), 7);
    EXPECT_FALSE(ok);
    EXPECT_EQ(toInt(CString(), 3), 3);
    // A unit whose low byte is a digit is not a digit.
    EXPECT_EQ(toInt(wide(u"1\u0132"), 9), 9);  // 0x132: low byte '2'
    const char16_t fullWidthOne[] = {0xFF11, 0};
    EXPECT_EQ(parseIntTextWide(reinterpret_cast<const uint16_t*>(fullWidthOne), &ok), 0);
    EXPECT_FALSE(ok);
}

TEST(CStringOpsParse, FromIntReadsBack) {
    for (int32_t v : {0, 1, -1, 9, 10, -10, 123456789, -987654321, 2147483647,
                      std::numeric_limits<int32_t>::min()}) {
        bool ok = false;
        EXPECT_EQ(toInt(fromInt(v, 0, 10), 0, &ok), v);
        EXPECT_TRUE(ok);
        // Hexadecimal text reads back as its 32-bit pattern, sign included.
        CString hex(v < 0 ? "-0x" : "0x");
        append(hex, mid(fromInt(v, 0, 16), v < 0 ? 1 : 0, -1));
        EXPECT_EQ(toInt(hex, 0), v) << narrowOf(hex);
    }
}

// ---- Rounding ----------------------------------------------------------------------------

TEST(CStringOpsRounding, HalfAwayFromZero) {
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {0.0, 0.0},   {0.4, 0.0},     {0.5, 1.0},    {1.5, 2.0},          {2.5, 3.0},
        {-0.5, -1.0}, {-1.5, -2.0},   {-2.5, -3.0},  {-0.4, 0.0},         {2.4999, 2.0},
        {1e300, 1e300},               {0.49999999999999994, 0.0},         {-0.49999999999999994, 0.0},
        {4503599627370497.0, 4503599627370497.0},    {-4503599627370497.0, -4503599627370497.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundToInt(c.x), c.expected) << c.x;
        const CIndexValue v = roundToIndexValue(c.x);
        EXPECT_EQ(v.value, c.expected);
        EXPECT_EQ(v.pointer, nullptr);
        EXPECT_EQ(v.field2, 0);
        EXPECT_EQ(v.field3, 0);
    }
    EXPECT_EQ(static_cast<int32_t>(roundToInt(1.5)), 2);
    EXPECT_EQ(static_cast<int32_t>(roundToInt(-0.5)), -1);
}

}  // namespace
}  // namespace cstringopstest
}  // namespace qel
