// The percent converter: percent texts of fractions and the linear mapping.
#include "Sources/Audio/Converters/CAudioParamConverterPercent.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

// Shows fractions as percent and turns typed percent back into fractions. Parsing reaches
// readValue through the base class, which then clamps or falls back.
CObject* CAudioParamConverterPercent::create(CClassTable* table) {
    return createObject<CAudioParamConverterPercent>(table);
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo&, int32_t, double value,
                                                 const CAudioParamData*, int32_t textForm) const {
    // Example: 0.256 is passed on as 25.6, with one decimal unless the compact form is asked for.
    return fromDouble(value * 100.0, textForm == 1 ? 0 : 1);
}

bool CAudioParamConverterPercent::readValue(const CString& text, double& value) const {
    double percent = 0.0;
    if (!parseNumber(text, percent)) return false;
    // Assigned only after a successful parse, so a failure leaves the caller's value alone.
    value = percent * 0.01;
    return true;
}

}  // namespace qel
