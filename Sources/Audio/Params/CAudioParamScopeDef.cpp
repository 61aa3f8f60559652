// Scope node: validation of the group-0 and element-0 overrides of one module parameter.
#include "Sources/Audio/Params/CAudioParamScopeDef.h"

#include "Sources/Core/CError.h"

namespace qel {

namespace {
// "1" and "true" set the flag; any other text clears it.
bool isSetText(const CString& text) { return text == "1" || text == "true"; }
}  // namespace

CObject* CAudioParamScopeDef::create(CClassTable* table) {
    return createObject<CAudioParamScopeDef>(table);
}

CError* CAudioParamScopeDef::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    paramName = getAttrString("param-name");
    if (paramName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamScopeDef_init_NoName Invalid parameter name "
                               "specified.");
    }
    const CString& groupText = getAttrString("is-group0");
    hasGroup0 = !groupText.isEmpty();
    group0 = hasGroup0 && isSetText(groupText);
    const CString& elementText = getAttrString("is-element0");
    hasElement0 = !elementText.isEmpty();
    element0 = hasElement0 && isSetText(elementText);
    return nullptr;
}

}  // namespace qel
