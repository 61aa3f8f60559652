// The real converter: plain number texts with `decimals` digits and the linear mapping.
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

// Shows values unchanged as plain numbers. Only the digit count and the output are handled here;
// parsing, clamping and the linear mapping come from the base class, whose default readValue
// already fits a text without a unit.
CObject* CAudioParamConverterReal::create(CClassTable* table) {
    return createObject<CAudioParamConverterReal>(table);
}

CError* CAudioParamConverterReal::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    decimals = getAttrInt("decimals");
    // An absent attribute reads as 0 and passes, and then the full and compact forms look the
    // same.
    if (decimals < 0 || decimals > 10) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamConverterReal_init_InvalidDecimals Invalid "
                               "decimals %1 specified.",
                               getAttrString("decimals"));
    }
    return nullptr;
}

CString CAudioParamConverterReal::valueToText(const CAudioParamInfo&, int32_t, double value,
                                              const CAudioParamData*, int32_t textForm) const {
    return fromDouble(value, textForm == 1 ? 0 : decimals);
}

}  // namespace qel
