// The bandwidth converter: two-decimal octave texts and the square-law mapping.
#include "Sources/Audio/Converters/CAudioParamConverterBW.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

CObject* CAudioParamConverterBW::create(CClassTable* table) {
    return createObject<CAudioParamConverterBW>(table);
}

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    double value = 0.0;
    const bool parsed = parseNumber(text, value);
    if (ok) *ok = parsed;
    return parsed ? clampToRange(value, m, M) : m;
}

double CAudioParamConverterBW::parseValue(const CAudioParamInfo&, int32_t, const CString& text,
                                          bool* ok) const {
    double value = 0.0;
    const bool parsed = parseNumber(text, value);
    if (ok) *ok = parsed;
    return parsed ? value : 0.001;
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo&, int32_t, double value,
                                            const CAudioParamData*, int32_t) const {
    return fromDouble(value, 2);
}

double CAudioParamConverterBW::normToValue(const CAudioParamInfo& info, int32_t component,
                                           double norm) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    return squareNormToValue(norm, m, M);
}

double CAudioParamConverterBW::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                           double value) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    return squareValueToNorm(value, m, M);
}

}  // namespace qel
