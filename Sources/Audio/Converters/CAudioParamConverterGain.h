// The gain converter ("audio:cvt-gain"): linear factors shown and typed in decibels.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Values are linear amplitude factors (always positive: limits and defaults come from decibel
// texts through parseValue); texts are decibels, G = 20 / ln 10.
//   valueToText   fromDouble(ln(value) x G, 0 for the compact form, else `decimals`)
//   textToValue   plain number n in dB -> exp(n / G), clamped; unparsable: m, ok false
//   parseValue    exp(n / G); unparsable: 1.0 (0 dB)
//   mapping       logarithmic between m and M
class CAudioParamConverterGain : public CAudioParamConverterNumber {
public:
    static constexpr double kDecibelFactor = 8.685889638065037;  // 20 / ln 10

    static CObject* create(CClassTable* table);
    CAudioParamConverterGain() : CAudioParamConverterNumber(Mapping::log, 1.0) {}

    // CObject::init, then "decimals" (0 when absent); outside 0..10 fails with "Invalid decimals
    // %1 specified." (%1 the attribute's text).
    CError* init() override;

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

    int32_t decimals = 0;

private:
    bool readValue(const CString& text, double& value) const override;
};

}  // namespace qel
