// "audio:param-alloc": gives one module parameter slot of a process definition its parameter name.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParamDef;
class CAudioParamScopeDef;
class CClassTable;
class CError;

// Attributes: "param-name" (required, relative to the definition that holds the node),
// "index" (the slot; 0 when absent or not a number), "use-all-groups", "use-all-elements".
// Holds validated data only; the process definition sets paramDef and scope when it collects
// its children (CAudioParamAllocTable) and reads the fields directly. Shared-tree object:
// read-only after the process definition's initialisation.
class CAudioParamAllocDef : public CObject {
public:
    CAudioParamAllocDef() = default;
    ~CAudioParamAllocDef() override = default;

    // Creator of "audio:param-alloc" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::init, then the attributes; an empty "param-name" fails with "Invalid parameter
    // name specified.".
    CError* init() override;

    CString paramName;                      // never empty after init
    int32_t index = 0;
    bool useAllGroups = false;
    bool useAllElements = false;
    CAudioParamDef* paramDef = nullptr;     // set by the process definition
    CAudioParamScopeDef* scope = nullptr;   // set by the process definition
};

}  // namespace qel
