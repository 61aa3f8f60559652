// Tests of CAttributeValue: the conversion table, the cache, set-from-text and assignment.
#include "Sources/Core/CAttributeValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sources/Core/CString.h"

namespace qel {
namespace cattributevaluetest {
namespace {

using Type = CAttributeValue::Type;

// Narrow rendering of a string for comparisons; wide units above 255 become '?'.
std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        const uint16_t c = s.charAt(i);
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
    return out;
}

CString wideOf(const char* text) {
    CString s(text);
    s.widen();
    return s;
}

int dummyObject;

// One row per native value: what each requested form gives, nullopt where the conversion
// fails and the getter's default comes back.
struct ConversionRow {
    const char* name;
    std::function<void(CAttributeValue&)> make;
    std::optional<bool> asBool;
    std::optional<double> asReal;
    std::optional<int32_t> asInt;
    std::optional<std::string> asText;
    bool asOpaque;
};

class ConversionTable : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(ConversionTable, EachFormOnFreshValue) {
    const ConversionRow& row = GetParam();
    // Each form read from a fresh value, so no other cached form can answer for it.
    {
        CAttributeValue v;
        row.make(v);
        const bool got = v.getBool(true);
        if (row.asBool) {
            EXPECT_EQ(got, *row.asBool);
            EXPECT_TRUE(v.flags() & CAttributeValue::kBoolValid);
        } else {
            EXPECT_TRUE(got) << "default expected";
            EXPECT_FALSE(v.flags() & CAttributeValue::kBoolValid);
            EXPECT_FALSE(v.getBool(false)) << "default expected";
        }
    }
    {
        CAttributeValue v;
        row.make(v);
        const double got = v.getReal(-777.0);
        if (row.asReal) {
            EXPECT_DOUBLE_EQ(got, *row.asReal);
            EXPECT_TRUE(v.flags() & CAttributeValue::kRealValid);
        } else {
            EXPECT_EQ(got, -777.0);
            EXPECT_FALSE(v.flags() & CAttributeValue::kRealValid);
        }
    }
    {
        CAttributeValue v;
        row.make(v);
        const int32_t got = v.getInt(-777);
        if (row.asInt) {
            EXPECT_EQ(got, *row.asInt);
            EXPECT_TRUE(v.flags() & CAttributeValue::kIntValid);
        } else {
            EXPECT_EQ(got, -777);
            EXPECT_FALSE(v.flags() & CAttributeValue::kIntValid);
        }
    }
    {
        CAttributeValue v;
        row.make(v);
        const CString& got = v.toString();
        if (row.asText) {
            EXPECT_EQ(str(got), *row.asText);
            EXPECT_TRUE(v.flags() & CAttributeValue::kTextValid);
            EXPECT_NE(&got, &CString::sharedEmpty());
        } else {
            EXPECT_EQ(&got, &CString::sharedEmpty());
            EXPECT_FALSE(v.flags() & CAttributeValue::kTextValid);
        }
    }
    {
        CAttributeValue v;
        row.make(v);
        void* fallback = &dummyObject + 1;
        void* got = v.getOpaque(fallback);
        if (row.asOpaque) {
            EXPECT_EQ(got, &dummyObject);
        } else {
            EXPECT_EQ(got, fallback);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AttributeValue, ConversionTable,
    ::testing::Values(
        // bool: no real form (table fails there), integer 1/0, text true/false.
        ConversionRow{"BoolTrue", [](CAttributeValue& v) { v.setBool(true); }, true, std::nullopt, 1, "true", false},
        ConversionRow{"BoolFalse", [](CAttributeValue& v) { v.setBool(false); }, false, std::nullopt, 0, "false", false},
        // real: no bool form; integer rounds half away from zero; text with 4 decimals.
        ConversionRow{"RealHalfUp", [](CAttributeValue& v) { v.setReal(2.5); }, std::nullopt, 2.5, 3, "2.5000", false},
        ConversionRow{"RealHalfDown", [](CAttributeValue& v) { v.setReal(-2.5); }, std::nullopt, -2.5, -3, "-2.5000", false},
        ConversionRow{"RealBelowHalf", [](CAttributeValue& v) { v.setReal(2.4999); }, std::nullopt, 2.4999, 2, "2.4999", false},
        ConversionRow{"RealManyDigits", [](CAttributeValue& v) { v.setReal(1234.56789); }, std::nullopt, 1234.56789, 1235, "1234.5679", false},
        ConversionRow{"RealTinyNegative", [](CAttributeValue& v) { v.setReal(-0.00001); }, std::nullopt, -0.00001, 0, "0.0000", false},
        // integer: bool is non-zero, real exact, text decimal.
        ConversionRow{"Int42", [](CAttributeValue& v) { v.setInt(42); }, true, 42.0, 42, "42", false},
        ConversionRow{"IntZero", [](CAttributeValue& v) { v.setInt(0); }, false, 0.0, 0, "0", false},
        ConversionRow{"IntNegative", [](CAttributeValue& v) { v.setInt(-7); }, true, -7.0, -7, "-7", false},
        ConversionRow{"IntMin", [](CAttributeValue& v) { v.setInt(INT32_MIN); }, true, -2147483648.0, INT32_MIN, "-2147483648", false},
        // text: bool only from exact 0/1/true/false; real by the decimal parse; integer by the
        // integer-text rules.
        ConversionRow{"TextDecimal", [](CAttributeValue& v) { v.setFromText("2.5"); }, std::nullopt, 2.5, std::nullopt, "2.5", false},
        ConversionRow{"TextComma", [](CAttributeValue& v) { v.setFromText("-0,25"); }, std::nullopt, -0.25, std::nullopt, "-0,25", false},
        ConversionRow{"TextWord", [](CAttributeValue& v) { v.setFromText("12px"); }, std::nullopt, std::nullopt, std::nullopt, "12px", false},
        ConversionRow{"TextUpperTrue", [](CAttributeValue& v) { v.setFromText("TRUE"); }, std::nullopt, std::nullopt, std::nullopt, "TRUE", false},
        ConversionRow{"TextWide", [](CAttributeValue& v) { v.setFromText(wideOf("7.75")); }, std::nullopt, 7.75, std::nullopt, "7.75", false},
        // A number beyond 32 bits stays text: its real is exact, its integer the nearest int32,
        // as for a real out of range.
        ConversionRow{"TextBeyondInt", [](CAttributeValue& v) { v.setFromText("99999999999"); }, std::nullopt, 99999999999.0, INT32_MAX, "99999999999", false},
        ConversionRow{"TextBelowInt", [](CAttributeValue& v) { v.setFromText("-4294967297"); }, std::nullopt, -4294967297.0, INT32_MIN, "-4294967297", false},
        // opaque: only its native form.
        ConversionRow{"Opaque", [](CAttributeValue& v) { v.setOpaque(&dummyObject); }, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        // empty: false, 0.0, 0 and the empty text, no opaque.
        ConversionRow{"Empty", [](CAttributeValue&) {}, false, 0.0, 0, "", false},
        ConversionRow{"EmptyFromText", [](CAttributeValue& v) { v.setFromText(""); }, false, 0.0, 0, "", false}),
    [](const ::testing::TestParamInfo<ConversionRow>& info) { return info.param.name; });

TEST(AttributeValueTable, CellsThatHoldNoRoutineAndTheOpaqueRow) {
    const Type types[] = {Type::Bool, Type::Real, Type::Integer, Type::Text, Type::Opaque, Type::Empty};
    for (Type native : types) {
        // The native form is always cached and nothing asks for the empty form.
        EXPECT_EQ(CAttributeValue::converter(native, native), nullptr);
        EXPECT_EQ(CAttributeValue::converter(native, Type::Empty), nullptr);
    }
    // Every cell of the opaque row and every request of the opaque form from another type is
    // the one shared failing routine.
    const CAttributeValue::Converter failing = CAttributeValue::converter(Type::Opaque, Type::Bool);
    ASSERT_NE(failing, nullptr);
    CAttributeValue anyValue;
    int32_t out = 0;
    EXPECT_FALSE(failing(anyValue, &out));
    for (Type t : {Type::Bool, Type::Real, Type::Integer, Type::Text})
        EXPECT_EQ(CAttributeValue::converter(Type::Opaque, t), failing);
    for (Type t : {Type::Bool, Type::Real, Type::Integer, Type::Text, Type::Empty})
        EXPECT_EQ(CAttributeValue::converter(t, Type::Opaque), failing);
    EXPECT_EQ(CAttributeValue::converter(Type::Bool, Type::Real), failing);
    EXPECT_EQ(CAttributeValue::converter(Type::Real, Type::Bool), failing);
}

TEST(AttributeValueCache, SuccessIsCachedFailureIsRetried) {
    CAttributeValue v;
    v.setFromText("0x1F");
    EXPECT_EQ(v.flags(), CAttributeValue::kIntValid);
    // The text form is made from the integer, not kept from the source text.
    EXPECT_EQ(str(v.toString()), "31");
    const CString* cached = &v.toString();
    EXPECT_EQ(&v.toString(), cached) << "second read answers from the cache";
    EXPECT_TRUE(v.getBool());
    EXPECT_DOUBLE_EQ(v.getReal(), 31.0);
    EXPECT_EQ(v.flags(), CAttributeValue::kIntValid | CAttributeValue::kTextValid |
                             CAttributeValue::kBoolValid | CAttributeValue::kRealValid);
    EXPECT_EQ(v.type(), Type::Integer);

    CAttributeValue text;
    text.setFromText("2.5");
    EXPECT_EQ(text.getInt(9), 9);
    EXPECT_EQ(text.getInt(4), 4) << "a failed conversion is tried again with the new default";
    EXPECT_EQ(text.flags(), CAttributeValue::kTextValid);
}

// fillForms caches every form a value converts to; each store (and assign) lets the next fill
// convert the new value again.
TEST(AttributeValueCache, FillFormsAfterEachStore) {
    constexpr uint32_t kAllScalars =
        CAttributeValue::kBoolValid | CAttributeValue::kRealValid | CAttributeValue::kIntValid;
    CAttributeValue v;
    v.setFromText("abc");
    v.fillForms();
    EXPECT_EQ(v.flags(), CAttributeValue::kTextValid);
    v.setFromText("1");
    v.fillForms();
    EXPECT_EQ(v.flags(), kAllScalars | CAttributeValue::kTextValid);
    v.setText(CString("2.5"));
    v.fillForms();
    EXPECT_EQ(v.flags(), CAttributeValue::kTextValid | CAttributeValue::kRealValid);
    EXPECT_DOUBLE_EQ(v.getReal(), 2.5);

    CAttributeValue copy;
    copy.setFromText("text");
    copy.fillForms();
    CAttributeValue number;
    number.setFromText("true");
    copy.assign(number);
    copy.fillForms();
    EXPECT_EQ(copy.flags(), CAttributeValue::kBoolValid | CAttributeValue::kIntValid |
                                CAttributeValue::kTextValid);
    EXPECT_EQ(str(copy.toString()), "true");
}

TEST(AttributeValueCache, RealOutsideIntRangeStaysDefined) {
    // No defined result in the value model; the conversion must at least not be undefined.
    CAttributeValue big;
    big.setReal(1e12);
    EXPECT_EQ(big.getInt(), INT32_MAX);
    CAttributeValue small;
    small.setReal(-1e12);
    EXPECT_EQ(small.getInt(), INT32_MIN);
    CAttributeValue nan;
    nan.setReal(std::nan(""));
    EXPECT_EQ(nan.getInt(5), 5);
}

struct FromTextCase {
    const char* text;
    Type type;
    const char* readBack;  // toString after the store
};

TEST(AttributeValueSetFromText, TypesTheText) {
    const FromTextCase cases[] = {
        {"12", Type::Integer, "12"},       {"-7", Type::Integer, "-7"},
        {"0x10", Type::Integer, "16"},     {"#FF0000", Type::Integer, "16711680"},
        {"$ff", Type::Integer, "255"},     {"0", Type::Integer, "0"},
        {"1", Type::Integer, "1"},         {"007", Type::Integer, "7"},
        {"0xFFFFFFFF", Type::Integer, "-1"},
        {"true", Type::Bool, "true"},      {"false", Type::Bool, "false"},
        {"", Type::Empty, ""},
        {"1.5", Type::Text, "1.5"},        {"TRUE", Type::Text, "TRUE"},
        {"12px", Type::Text, "12px"},      {"-", Type::Text, "-"},
        {"#", Type::Text, "#"},            {" 5", Type::Text, " 5"},
        {"+5", Type::Text, "+5"},          {"true ", Type::Text, "true "},
        {"4294967297", Type::Text, "4294967297"}, {"0x100000000", Type::Text, "0x100000000"},
    };
    for (const FromTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        for (bool wide : {false, true}) {
            CAttributeValue v;
            if (wide) {
                v.setFromText(wideOf(c.text));
            } else {
                v.setFromText(c.text);
            }
            EXPECT_EQ(v.type(), c.type) << (wide ? "wide" : "narrow");
            EXPECT_EQ(str(v.toString()), c.readBack);
            if (c.type == Type::Text) {
                EXPECT_EQ(v.toString().isWide(), wide);
            }
        }
    }
}

TEST(AttributeValueSetFromText, EdgeCasesOfReading) {
    CAttributeValue t;
    t.setFromText("true");
    EXPECT_TRUE(t.getBool());
    EXPECT_EQ(t.getInt(), 1);
    EXPECT_EQ(t.getReal(), 0.0) << "bool has no real form: the getter's default";

    CAttributeValue zero;
    zero.setFromText("0");
    EXPECT_FALSE(zero.getBool(true));

    CAttributeValue n;
    n.setFromText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(n.isEmpty());
    EXPECT_EQ(n.flags(), 0u);

    // A text above 255 keeps its wide form.
    CAttributeValue w;
    CString euro;
    euro.setUtf8("\xE2\x82\xAC" "5");
    w.setFromText(euro);
    ASSERT_EQ(w.type(), Type::Text);
    EXPECT_TRUE(w.toString().isWide());
    EXPECT_EQ(w.toString().charAt(0), 0x20AC);
}

TEST(AttributeValueSetFromText, OwnTextAsSource) {
    CAttributeValue v;
    v.setFromText("some text longer than the inline buffer of a string");
    v.setFromText(v.toString());
    EXPECT_EQ(str(v.toString()), "some text longer than the inline buffer of a string");

    CAttributeValue n;
    n.setInt(31);
    n.setFromText(n.toString());
    EXPECT_EQ(n.type(), Type::Integer);
    EXPECT_EQ(n.getInt(), 31);
}

TEST(AttributeValueSetters, ReplaceFormsKeepOwnerBits) {
    CAttributeValue v;
    CAttributeValue other;
    v.setPendingLink(&other);
    v.setOwnerFlag(CAttributeValue::kQueued, true);
    v.setOwnerFlag(CAttributeValue::kHandlerKnown, true);
    const uint32_t owner = CAttributeValue::kQueued | CAttributeValue::kHandlerKnown;

    v.setFromText("hello");
    EXPECT_EQ(v.flags(), owner | CAttributeValue::kTextValid);
    v.setInt(5);
    EXPECT_EQ(v.flags(), owner | CAttributeValue::kIntValid);
    EXPECT_EQ(str(v.toString()), "5") << "the old text was released, a new one made";
    v.setReal(0.5);
    EXPECT_EQ(v.flags(), owner | CAttributeValue::kRealValid);
    v.setBool(true);
    EXPECT_EQ(v.flags(), owner | CAttributeValue::kBoolValid);
    v.setOpaque(&dummyObject);
    EXPECT_EQ(v.flags(), owner | CAttributeValue::kOpaqueValid);
    EXPECT_EQ(v.type(), Type::Opaque);
    v.setFromText("");
    EXPECT_EQ(v.flags(), owner);
    EXPECT_EQ(v.type(), Type::Empty);

    CAttributeValue source;
    source.setFromText("abc");
    v.assign(source);
    EXPECT_EQ(v.flags(), owner | CAttributeValue::kTextValid);
    EXPECT_EQ(v.pendingLink(), &other);

    v.setOwnerFlag(CAttributeValue::kQueued, false);
    EXPECT_FALSE(v.hasOwnerFlag(CAttributeValue::kQueued));
    EXPECT_TRUE(v.hasOwnerFlag(CAttributeValue::kHandlerKnown));
    v.setOwnerFlag(CAttributeValue::kIntValid, true);  // not an owner bit: ignored
    EXPECT_FALSE(v.flags() & CAttributeValue::kIntValid);
}

TEST(AttributeValueAssign, TextIsDeepAndCachedTextIsDropped) {
    CAttributeValue text;
    text.setFromText("a text value");
    CAttributeValue copy(text);
    EXPECT_EQ(copy.type(), Type::Text);
    EXPECT_NE(&copy.toString(), &text.toString());
    copy.setFromText("changed");
    EXPECT_EQ(str(text.toString()), "a text value");

    // A cached text of a non-text value is not carried over; other valid forms are.
    CAttributeValue number;
    number.setInt(12);
    (void)number.toString();
    (void)number.getReal();
    CAttributeValue target;
    target.setFromText("old text");
    target.setOwnerFlag(CAttributeValue::kHandlerKnown, true);
    target = number;
    EXPECT_EQ(target.type(), Type::Integer);
    EXPECT_EQ(target.flags(), CAttributeValue::kHandlerKnown | CAttributeValue::kIntValid |
                                  CAttributeValue::kRealValid);
    EXPECT_EQ(str(target.toString()), "12");

    // Owner bits of the source are not copied; self-assignment changes nothing.
    CAttributeValue queued;
    queued.setOwnerFlag(CAttributeValue::kQueued, true);
    queued.setBool(true);
    CAttributeValue fresh(queued);
    EXPECT_EQ(fresh.flags(), CAttributeValue::kBoolValid);
    fresh.assign(fresh);
    EXPECT_TRUE(fresh.getBool());

    // An empty source leaves an empty destination.
    CAttributeValue empty;
    target.assign(empty);
    EXPECT_TRUE(target.isEmpty());
    EXPECT_EQ(target.flags(), CAttributeValue::kHandlerKnown);
}

TEST(AttributeValueDecimal, ParseRules) {
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"", true, 0.0},      {"-", true, 0.0},      {".", true, 0.0},
        {"1,", true, 1.0},    {",5", true, 0.5},     {"-2.25", true, -2.25},
        {"42", true, 42.0},   {"0.125", true, 0.125}, {"-0,5", true, -0.5},
        {"1e3", false, 0},    {"1.2.3", false, 0},   {"1,2.3", false, 0},
        {" 1", false, 0},     {"1 ", false, 0},      {"+1", false, 0},
        {"--1", false, 0},    {"1-", false, 0},      {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (wide ? " wide" : " narrow"));
            double out = -99.0;
            const bool ok = parseDecimalText(wide ? wideOf(c.text) : CString(c.text), out);
            EXPECT_EQ(ok, c.ok);
            if (c.ok) {
                EXPECT_DOUBLE_EQ(out, c.value);
            }
        }
    }
}

}  // namespace
}  // namespace cattributevaluetest
}  // namespace qel
