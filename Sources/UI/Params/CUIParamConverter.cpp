// CUIParamConverter: a UI param's value written into another object's attribute.
#include "Sources/UI/Params/CUIParamConverter.h"

#include <algorithm>
#include <limits>

#include "Sources/Core/CError.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

// Turns a UI param change into an attribute write on another object. The two mode flags are fixed
// here, while the target, the attribute name and the increment are looked up anew for each handled
// change, so edits to them take effect at the next change.
CError* CUIParamConverter::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    isIgnoreNegative = getAttrBool("is-ignore-negative");
    isInteger = getAttrBool("is-integer");
    return nullptr;
}

CError* CUIParamConverter::performHandleUIParam(CUIParamSource* param, int32_t first, int32_t /*count*/) {
    CObject* target = nullptr;
    if (CError* err = findObjectByAttr(target, CString("target"), true)) return QEL_PASS_NAMED(err, fullName);
    const double value = param->getValues(first, -1).values[0];
    const CString attr = CString::copy(getAttrString("attr"));
    CError* err = nullptr;
    if (isInteger) {
        // Widened so that a large value plus the increment saturates instead of wrapping.
        const int64_t sum = static_cast<int64_t>(roundToInt32(value)) + getAttrInt("incr");
        // Tested after rounding and shifting: -0.5 rounds to -1, so with an increment of 0 nothing
        // is written, while an increment of 1 writes 0. The real branch does not consult this
        // flag.
        if (isIgnoreNegative && sum < 0) return nullptr;
        const int64_t limited = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max());
        err = target->setAttrInt(attr, static_cast<int32_t>(limited), true);
    } else {
        err = target->setAttrReal(attr, value + getAttrDouble("incr"), true);
    }
    if (err != nullptr) return QEL_PASS_NAMED(err, target->fullName);
    return nullptr;
}

}  // namespace qel
