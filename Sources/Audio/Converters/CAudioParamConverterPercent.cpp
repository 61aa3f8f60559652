// The percent converter: percent texts of fractions and the linear mapping.
#include "Sources/Audio/Converters/CAudioParamConverterPercent.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

CObject* CAudioParamConverterPercent::create(CClassTable* table) {
    return createObject<CAudioParamConverterPercent>(table);
}

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t component,
                                                const CString& text, bool* ok) const {
    double percent = 0.0;
    const bool parsed = parseNumber(text, percent);
    return parsedInRange(info, component, parsed, percent * 0.01, ok);
}

double CAudioParamConverterPercent::parseValue(const CAudioParamInfo&, int32_t,
                                               const CString& text, bool* ok) const {
    double percent = 0.0;
    const bool parsed = parseNumber(text, percent);
    return parsedOr(parsed, percent * 0.01, 0.0, ok);
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo&, int32_t, double value,
                                                 const CAudioParamData*, int32_t textForm) const {
    return fromDouble(value * 100.0, textForm == 1 ? 0 : 1);
}

double CAudioParamConverterPercent::normToValue(const CAudioParamInfo& info, int32_t component,
                                                double norm) const {
    return mapNormToValue(Mapping::linear, info, component, norm);
}

double CAudioParamConverterPercent::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                                double value) const {
    return mapValueToNorm(Mapping::linear, info, component, value);
}

}  // namespace qel
