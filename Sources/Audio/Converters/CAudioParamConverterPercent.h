// The percent converter ("audio:cvt-percent"): fractions shown and typed in percent.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverter.h"

namespace qel {

// Values are fractions; texts are percent.
//   valueToText   fromDouble(value x 100, 0 for the compact form, else 1)
//   textToValue   plain number x 0.01, clamped; unparsable: m, ok false
//   parseValue    number x 0.01; unparsable: 0
//   mapping       linear between m and M
class CAudioParamConverterPercent : public CAudioParamConverter {
public:
    static CObject* create(CClassTable* table);

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double parseValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                      bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;
    double normToValue(const CAudioParamInfo& info, int32_t component,
                       double norm) const override;
    double valueToNorm(const CAudioParamInfo& info, int32_t component,
                       double value) const override;
};

}  // namespace qel
