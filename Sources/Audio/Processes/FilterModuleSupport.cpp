// Helpers shared by the filter modules: the generator array of a definition and 8-bit copies of names for the debug log.
#include "Sources/Audio/Processes/FilterModuleSupport.h"

#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"

namespace qel {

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

}  // namespace qel
