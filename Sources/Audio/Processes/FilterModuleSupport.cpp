// Helpers shared by the filter modules: the generator array of a definition and 8-bit copies of names for the debug log.
#include "Sources/Audio/Processes/FilterModuleSupport.h"

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"

namespace qel {

// Looks up the generator array that a definition's "gen-array" attribute names, and ties generator
// value names to a module's parameter keys. A failed lookup is reported and then treated like a
// missing array: a log line and null. bindGeneratorValues fills the key list that
// generatorValuesBound later checks, so binding comes first.
CAudioFilterGenArray* resolveGenArray(CAudioProcessDefBase* definition, const CString& processName) {
    CAudioFilterGenArray* array = nullptr;
    if (definition == nullptr) return nullptr;
    if (CError* err = definition->findObjectByAttr(array, CString("gen-array"), false)) {
        reportError(err);
        CError::destroy(err);
        array = nullptr;
    }
    if (array == nullptr) {
        const CLogText attr(definition->getAttrString(CString("gen-array")));
        const CLogText name(processName);
        debugLog("The 'gen-array' '%s' not found in '%s'.", attr.c(), name.c());
    }
    return array;
}

void bindGeneratorValues(CAudioModule& module, CFilterValueNames& names, CIntArray& keys,
                         std::initializer_list<const char*> reserved) {
    if (module.definition == nullptr) return;
    for (auto& node : module.definition->allocTable.allocsBySlot) {
        const CString& name = node.value->paramName;
        bool skip = false;
        for (const char* r : reserved) skip = skip || name == r;
        if (skip) continue;
        // The entry stores the position in keys, not the key, and is written before the add: a
        // first parameter with key 7 gets 0, and keys[0] becomes 7.
        names.findOrInsert(name)->value = keys.count();
        keys.add(node.key);
        module.regParam(node.key);
    }
}

bool generatorValuesBound(const CAudioModule& module, const CIntArray& keys) {
    for (int32_t i = 0; i < keys.count(); ++i) {
        const int32_t k = keys[i];
        // The range test comes first because k indexes params. An empty key list counts as bound.
        if (k < 0 || k >= CAudioModule::kMaxKeys || module.params[k] == nullptr || !module.params[k]->isSetUp())
            return false;
    }
    return true;
}

}  // namespace qel
