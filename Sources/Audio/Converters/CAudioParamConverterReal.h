// The real converter ("audio:cvt-real"): plain numbers with a fixed number of decimals.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Plain values.
//   valueToText   fromDouble(value, 0 for the compact form, else `decimals`)
//   textToValue   plain number, clamped; unparsable: m, ok false
//   parseValue    plain number; unparsable: 0
//   mapping       linear between m and M
class CAudioParamConverterReal : public CAudioParamConverterNumber {
public:
    static CObject* create(CClassTable* table);
    CAudioParamConverterReal() : CAudioParamConverterNumber(Mapping::linear, 0.0) {}

    // CObject::init, then "decimals" (0 when absent); outside 0..10 fails with "Invalid decimals
    // %1 specified." (%1 the attribute's text).
    CError* init() override;

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

    int32_t decimals = 0;

};

}  // namespace qel
