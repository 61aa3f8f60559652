// The bandwidth converter ("audio:cvt-bw"): octaves with two decimals, square-law mapping.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverter.h"

namespace qel {

// Values in octaves.
//   valueToText   fromDouble(value, 2) in every form
//   textToValue   plain number, clamped; unparsable: m, ok false
//   parseValue    plain number; unparsable: 0.001
//   mapping       m + norm^2 x (M - m); back sqrt(|(value - m) / (M - m)|)
class CAudioParamConverterBW : public CAudioParamConverter {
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
