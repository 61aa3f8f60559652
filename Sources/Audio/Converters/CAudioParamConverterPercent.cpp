// The percent converter: percent texts of fractions and the linear mapping.
#include "Sources/Audio/Converters/CAudioParamConverterPercent.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

CObject* CAudioParamConverterPercent::create(CClassTable* table) {
    return createObject<CAudioParamConverterPercent>(table);
}

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t component,
                                                const CString& text, bool* ok) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    double percent = 0.0;
    const bool parsed = parseNumber(text, percent);
    if (ok) *ok = parsed;
    return parsed ? clampToRange(percent * 0.01, m, M) : m;
}

double CAudioParamConverterPercent::parseValue(const CAudioParamInfo&, int32_t,
                                               const CString& text, bool* ok) const {
    double percent = 0.0;
    const bool parsed = parseNumber(text, percent);
    if (ok) *ok = parsed;
    return parsed ? percent * 0.01 : 0.0;
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo&, int32_t, double value,
                                                 const CAudioParamData*, int32_t textForm) const {
    return fromDouble(value * 100.0, textForm == 1 ? 0 : 1);
}

double CAudioParamConverterPercent::normToValue(const CAudioParamInfo& info, int32_t component,
                                                double norm) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    return linearNormToValue(norm, m, M);
}

double CAudioParamConverterPercent::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                                double value) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    return linearValueToNorm(value, m, M);
}

}  // namespace qel
