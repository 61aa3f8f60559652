// The ratio converter: "n:1" / "1:n" texts, ratio parsing and the arctangent mapping.
#include "Sources/Audio/Converters/CAudioParamConverterRatio.h"

#include <cmath>

#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Converts between ratio texts and a single factor, where 4:1 is 0.25 and 1:4 is 4. init sets the
// digit count that valueToText relies on, while parseRatio does the parsing for readValue and
// needs no instance.
CObject* CAudioParamConverterRatio::create(CClassTable* table) {
    return createObject<CAudioParamConverterRatio>(table);
}

CError* CAudioParamConverterRatio::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    decimals = getAttrInt("decimals");
    // The lower limit is 1, not 0, because valueToText takes one digit off for large ratios and
    // would otherwise ask for -1 decimals.
    if (decimals < 1 || decimals > 10) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamConverterRatio_init_InvalidDecimals Invalid "
                               "decimals %1 specified.",
                               getAttrString("decimals"));
    }
    return nullptr;
}

bool CAudioParamConverterRatio::parseRatio(const CString& text, double& value) {
    CStringArray parts;
    split(text, parts, ':', true);
    // The defaults let a lone number stand for "a:1": "4" leaves the numerator at 1 and gives 1 /
    // 4 = 0.25.
    double numerator = 1.0;
    double divisor = 0.0;
    if (parts.count() == 1) {
        if (!parseNumber(trimmed(parts[0]), divisor)) return false;
    } else if (parts.count() == 2) {
        if (!parseNumber(trimmed(parts[0]), divisor)) return false;
        if (!parseNumber(trimmed(parts[1]), numerator)) return false;
    } else {
        return false;
    }
    if (divisor == 0.0) return false;
    double result = numerator / divisor;
    // Keeps results off exactly 1. "1:1" gives 1.0, which is not above 1, so it becomes 0.999 and
    // valueToText shows it on the ":1" side.
    if (std::fabs(result - 1.0) < 0.001) result = result > 1.0 ? 1.001 : 0.999;
    value = result;
    return true;
}

CString CAudioParamConverterRatio::valueToText(const CAudioParamInfo&, int32_t, double value,
                                               const CAudioParamData*, int32_t textForm) const {
    const int32_t c = textForm == 1 ? 1 : decimals;
    // Scaled by 1000 so that one integer picks both side and digits. With 2 decimals, 0.25 gives
    // 4000 and two digits after the point, while 0.05 gives 20000 and only one.
    const int32_t r = whole(1000.0 / value);
    if (r > 1000) {
        CString text = fromDouble(1.0 / value, r > 9999 ? c - 1 : c);
        append(text, ":1");
        return text;
    }
    CString text("1:");
    // The same digit saving on the expansion side: 12.5 gives 125, so one decimal is dropped; 4
    // gives 40 and keeps them all.
    append(text, fromDouble(value, whole(10.0 * value) >= 100 ? c - 1 : c));
    return text;
}

bool CAudioParamConverterRatio::readValue(const CString& text, double& value) const {
    return parseRatio(text, value);
}

}  // namespace qel
