// Allocation node: validation of a module parameter slot's name and flags.
#include "Sources/Audio/Params/CAudioParamAllocDef.h"

#include "Sources/Core/CError.h"

namespace qel {

// Creates the node through createObject and, in init, turns its attributes into plain fields for
// the owning definition to read.
CObject* CAudioParamAllocDef::create(CClassTable* table) {
    return createObject<CAudioParamAllocDef>(table);
}

CError* CAudioParamAllocDef::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    paramName = getAttrString("param-name");
    if (paramName.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamAllocDef_init_NoName Invalid parameter name "
                               "specified.");
    }
    index = getAttrInt("index");
    useAllGroups = getAttrBool("use-all-groups");
    useAllElements = getAttrBool("use-all-elements");
    // Both links start as null here and are filled by CAudioParamAllocTable::collect, so running
    // init again after collecting would drop them.
    paramDef = nullptr;
    scope = nullptr;
    return nullptr;
}

}  // namespace qel
