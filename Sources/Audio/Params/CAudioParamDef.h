// "audio:param": a parameter declared in the shared tree, validated into a CAudioParamInfo once.
#pragma once

#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Core/CObject.h"

namespace qel {

class CClassTable;
class CError;

// Reads every attribute once, in init, into `info` (which stays not defined: runtime parameters
// define their copies). Read-only afterwards, so any instance on any thread may read `info`.
// Attributes: "element-size", "data-type" ("string", "str", "1" -> 1; "raw" -> 2; anything
// else 0), "is-single-group", "is-single-element", "is-persistent", "is-storable", "is-global",
// "is-discrete", "is-undo-disabled", "visual-name", "param-registry", "converter",
// "converter2" ... up to the element size, "min-values", "max-values", "def-values".
class CAudioParamDef : public CObject {
public:
    CAudioParamDef() = default;
    ~CAudioParamDef() override;

    // Creator of "audio:param" (default class table, no handlers of its own).
    static CObject* create(CClassTable* table);

    // CObject::init, then the validation; the first failure is returned with this location.
    CError* init() override;

    CAudioParamInfo info;
};

}  // namespace qel
