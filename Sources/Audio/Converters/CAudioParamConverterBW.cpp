// The bandwidth converter: two-decimal octave texts and the square-law mapping.
#include "Sources/Audio/Converters/CAudioParamConverterBW.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

CObject* CAudioParamConverterBW::create(CClassTable* table) {
    return createObject<CAudioParamConverterBW>(table);
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo&, int32_t, double value,
                                            const CAudioParamData*, int32_t) const {
    return fromDouble(value, 2);
}

}  // namespace qel
