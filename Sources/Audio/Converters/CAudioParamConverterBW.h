// The bandwidth converter ("audio:cvt-bw"): octaves with two decimals, square-law mapping.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Values in octaves.
//   valueToText   fromDouble(value, 2) in every form
//   textToValue   plain number, clamped; unparsable: m, ok false
//   parseValue    plain number; unparsable: 0.001
//   mapping       m + norm^2 x (M - m); back sqrt(|(value - m) / (M - m)|)
class CAudioParamConverterBW : public CAudioParamConverterNumber {
public:
    static CObject* create(CClassTable* table);
    CAudioParamConverterBW() : CAudioParamConverterNumber(Mapping::square, 0.001) {}

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;
};

}  // namespace qel
