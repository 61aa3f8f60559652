// "audio:param-scope": narrows the groups and elements one module parameter is read from.
#pragma once

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CClassTable;
class CError;

// Attributes: "param-name" (required), "is-group0", "is-element0". A flag that is given (not
// empty) replaces the process definition's own "is-group0" / "is-element0" for that one
// parameter; "1" and "true" read as set, every other text as clear. Read-only after init.
class CAudioParamScopeDef : public CObject {
public:
    CAudioParamScopeDef() = default;
    ~CAudioParamScopeDef() override = default;

    // Creator of "audio:param-scope" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::init, then the attributes; an empty "param-name" fails with "Invalid parameter
    // name specified.".
    CError* init() override;

    // The group-0 and element-0 settings for the parameter: this node's when given, else the
    // process definition's.
    bool isGroup0(bool definitionSetting) const { return hasGroup0 ? group0 : definitionSetting; }
    bool isElement0(bool definitionSetting) const {
        return hasElement0 ? element0 : definitionSetting;
    }

    CString paramName;  // never empty after init
    bool hasGroup0 = false;
    bool group0 = false;
    bool hasElement0 = false;
    bool element0 = false;
};

}  // namespace qel
