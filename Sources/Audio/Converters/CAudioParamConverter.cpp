// Value converters: label and discreteness, number and integer texts, clamping and the shared mappings.
#include "Sources/Audio/Converters/CAudioParamConverter.h"

#include <cmath>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// The label is freed by its own destructor, after the derived classes' fields.
CAudioParamConverter::~CAudioParamConverter() = default;

// The base class runs first; if it fails, label and isDiscrete keep their previous values.
CError* CAudioParamConverter::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    label = getAttrString("label");
    isDiscrete = getAttrBool("is-discrete");
    return nullptr;
}

// The index is not checked here, so the caller must pass a component that both arrays of the info
// record hold.
void CAudioParamConverter::getRange(const CAudioParamInfo& info, int32_t component,
                                    double& minValue, double& maxValue) {
    minValue = info.minValues[component];
    maxValue = info.maxValues[component];
}

// Collects integer and fraction digits as whole numbers and divides once at the end, which avoids
// adding up rounded tenths. "12,5" gives integerPart 12, numerator 5 and denominator 10, hence
// 12.5.
bool CAudioParamConverter::parseNumber(const CString& text, double& value) {
    // Up to 18 digits fit the 64-bit accumulators exactly; further integer digits continue in
    // double precision and further fraction digits lie below it and are dropped.
    constexpr int32_t kMaxExactDigits = 18;
    const int32_t length = text.length();
    int32_t i = 0;
    const bool negative = length > 0 && text.charAt(0) == '-';
    if (negative) i = 1;
    uint64_t integerPart = 0;
    int32_t integerDigits = 0;
    double bigIntegerPart = 0.0;
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    int32_t fractionDigits = 0;
    bool inFraction = false;
    for (; i < length; ++i) {
        const uint16_t c = text.charAt(i);
        if (c >= '0' && c <= '9') {
            const uint32_t digit = c - '0';
            if (!inFraction) {
                if (integerDigits < kMaxExactDigits) {
                    integerPart = integerPart * 10 + digit;
                } else {
                    // Runs once, on the 19th integer digit: the 18 digits gathered so far move to
                    // the double, and integerPart is not used after that.
                    if (integerDigits == kMaxExactDigits) bigIntegerPart = double(integerPart);
                    bigIntegerPart = bigIntegerPart * 10.0 + digit;
                }
                ++integerDigits;
            } else if (fractionDigits < kMaxExactDigits) {
                // The digit cap keeps the denominator at 10^18 or less, which 64 bits hold. Later
                // digits are still checked for being digits, but change nothing.
                numerator = numerator * 10 + digit;
                denominator *= 10;
                ++fractionDigits;
            }
        } else if ((c == '.' || c == ',') && !inFraction) {
            // A second separator fails the !inFraction test and ends in the failure branch. There
            // is no digit grouping: "1,000" reads as 1 and "1,000.5" is refused.
            inFraction = true;
        } else {
            return false;
        }
    }
    const double whole = integerDigits > kMaxExactDigits ? bigIntegerPart : double(integerPart);
    // The denominator starts at 1, so a text without fraction digits adds 0 / 1. The sign is
    // applied last, which lets "-0.5" keep it although its integer part is 0.
    const double result = whole + double(numerator) / double(denominator);
    value = negative ? -result : result;
    return true;
}

bool CAudioParamConverter::parseInteger(const CString& text, int32_t& value) {
    bool ok = false;
    const int32_t parsed = toIntClamped(text, 0, &ok);
    if (ok) value = parsed;
    return ok;
}

// Handles reversed ranges: with m = 10 and M = -10, 12 becomes 10 and -15 becomes -10. NaN fails
// each comparison and is returned unchanged.
double CAudioParamConverter::clampToRange(double value, double minValue, double maxValue) {
    if (minValue > maxValue) {
        if (value < maxValue) return maxValue;
        if (value > minValue) return minValue;
        return value;
    }
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return value;
}

// The range test is written as a negated "inside" test so that NaN, which fails both comparisons,
// is caught too. It must precede the cast, because converting an out-of-range double to int32_t is
// undefined.
int32_t CAudioParamConverter::whole(double x) {
    const double r = roundToInt(x);
    // Out of the int32 range (and NaN) gives the "integer indefinite" value of a truncating
    // conversion, so such values never land on a valid index.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}

double CAudioParamConverter::linearNormToValue(double norm, double minValue, double maxValue) {
    return minValue + norm * (maxValue - minValue);
}

// Needs m and M to differ, as their distance is the divisor. Reversed ranges work, since both
// differences change sign together.
double CAudioParamConverter::linearValueToNorm(double value, double minValue, double maxValue) {
    return (value - minValue) / (maxValue - minValue);
}

// Equal steps of norm multiply the value by equal factors, so both limits must be above 0. From 20
// to 20000, norm 0.5 gives 20 x sqrt(1000), about 632.
double CAudioParamConverter::logNormToValue(double norm, double minValue, double maxValue) {
    return std::exp(std::log(minValue) + norm * std::log(maxValue / minValue));
}

// The value must be above 0 like the limits. In the range 20 to 20000, 200 gives ln 10 / ln 1000 =
// 1/3.
double CAudioParamConverter::logValueToNorm(double value, double minValue, double maxValue) {
    return std::log(value / minValue) / std::log(maxValue / minValue);
}

// Gives finer steps near m: from 0 to 4, norm 0.5 yields 1, not 2.
double CAudioParamConverter::squareNormToValue(double norm, double minValue, double maxValue) {
    return minValue + norm * norm * (maxValue - minValue);
}

// The absolute value keeps the root real for values beyond m. These mirror back into the range:
// from 0 to 4, both 1 and -1 give 0.5.
double CAudioParamConverter::squareValueToNorm(double value, double minValue, double maxValue) {
    return std::sqrt(std::fabs((value - minValue) / (maxValue - minValue)));
}

// Linear leaves the switch and shares the final return. For arctan the steps are even in angle:
// from -1 to 1, norm 0.5 gives 0 and 0.75 gives tan(pi / 8), about 0.414.
double CAudioParamConverter::mapNormToValue(Mapping mapping, const CAudioParamInfo& info,
                                            int32_t component, double norm) {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    switch (mapping) {
        case Mapping::log: return logNormToValue(norm, m, M);
        case Mapping::square: return squareNormToValue(norm, m, M);
        case Mapping::arctan:
            return std::tan(std::atan(m) + norm * (std::atan(M) - std::atan(m)));
        case Mapping::linear: break;
    }
    return linearNormToValue(norm, m, M);
}

// Must stay the inverse of mapNormToValue case by case, or a value changes when it passes through
// its normalised position and back.
double CAudioParamConverter::mapValueToNorm(Mapping mapping, const CAudioParamInfo& info,
                                            int32_t component, double value) {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    switch (mapping) {
        case Mapping::log: return logValueToNorm(value, m, M);
        case Mapping::square: return squareValueToNorm(value, m, M);
        case Mapping::arctan:
            return (std::atan(value) - std::atan(m)) / (std::atan(M) - std::atan(m));
        case Mapping::linear: break;
    }
    return linearValueToNorm(value, m, M);
}

// The parsed number is ignored when parsing failed, so callers may hand over whatever their
// variable holds. The lower limit m is returned even if the range is reversed.
double CAudioParamConverter::parsedInRange(const CAudioParamInfo& info, int32_t component,
                                           bool parsed, double value, bool* ok) {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    if (ok) *ok = parsed;
    return parsed ? clampToRange(value, m, M) : m;
}

double CAudioParamConverter::parsedOr(bool parsed, double value, double fallback, bool* ok) {
    if (ok) *ok = parsed;
    return parsed ? value : fallback;
}

}  // namespace qel
