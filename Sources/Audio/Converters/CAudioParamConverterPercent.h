// The percent converter ("audio:cvt-percent"): fractions shown and typed in percent.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Values are fractions; texts are percent.
//   valueToText   fromDouble(value x 100, 0 for the compact form, else 1)
//   textToValue   plain number x 0.01, clamped; unparsable: m, ok false
//   parseValue    number x 0.01; unparsable: 0
//   mapping       linear between m and M
class CAudioParamConverterPercent : public CAudioParamConverterNumber {
public:
    static CObject* create(CClassTable* table);
    CAudioParamConverterPercent() : CAudioParamConverterNumber(Mapping::linear, 0.0) {}

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

private:
    bool readValue(const CString& text, double& value) const override;
};

}  // namespace qel
