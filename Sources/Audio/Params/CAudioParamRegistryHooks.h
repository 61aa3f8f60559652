// What the runtime parameters and the collector call on a parameter registry.
#pragma once

#include "Sources/Core/CString.h"

namespace qel {

class CAudioParam;
class CObject;
struct CAudioParamApplyContext;
struct CAudioParamChange;

// Implemented by the parameter registry (CAudioParamRegistry, a tree object and a bridge
// subject). The collector orders registries by isEnumeratedRegistry and the length of
// hierarchyPrefixText, offers parameters under its collector lock, and applies the initial
// preset once at its start; a parameter whose definition names the registry calls
// onEnumParamChanged under its own lock after each change.
class CAudioParamRegistryHooks {
public:
    virtual ~CAudioParamRegistryHooks() = default;

    // The "hierarchy" attribute followed by "." (fixed after the registry's init).
    virtual const CString& hierarchyPrefixText() const = 0;
    virtual bool isEnumeratedRegistry() const = 0;
    // The registry's tree object (its full name identifies it to findRegistry).
    virtual CObject* registryObject() = 0;
    // True when the registry accepts the parameter of that full name.
    virtual bool offerParam(const CString& name, CAudioParam* param) = 0;
    virtual void applyInitialPreset() = 0;
    virtual void onEnumParamChanged(const CAudioParamChange& change,
                                    const CAudioParamApplyContext& context) = 0;
};

}  // namespace qel
