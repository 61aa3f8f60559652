// The bandwidth converter: two-decimal octave texts and the square-law mapping.
#include "Sources/Audio/Converters/CAudioParamConverterBW.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

CObject* CAudioParamConverterBW::create(CClassTable* table) {
    return createObject<CAudioParamConverterBW>(table);
}

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    double value = 0.0;
    const bool parsed = parseNumber(text, value);
    return parsedInRange(info, component, parsed, value, ok);
}

double CAudioParamConverterBW::parseValue(const CAudioParamInfo&, int32_t, const CString& text,
                                          bool* ok) const {
    double value = 0.0;
    const bool parsed = parseNumber(text, value);
    return parsedOr(parsed, value, 0.001, ok);
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo&, int32_t, double value,
                                            const CAudioParamData*, int32_t) const {
    return fromDouble(value, 2);
}

double CAudioParamConverterBW::normToValue(const CAudioParamInfo& info, int32_t component,
                                           double norm) const {
    return mapNormToValue(Mapping::square, info, component, norm);
}

double CAudioParamConverterBW::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                           double value) const {
    return mapValueToNorm(Mapping::square, info, component, value);
}

}  // namespace qel
