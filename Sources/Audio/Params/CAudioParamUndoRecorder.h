// What a parameter change needs of an open undo step: the group snapshots before and after it.
#pragma once

#include <cstdint>

namespace qel {

class CAudioParamStorage;
class CString;

// Implemented by the undo step record (CParamUndoData): the runtime parameter calls
// recordOldValues for a group before it changes it within the step and recordNewValues after.
// asEmpty records the group as absent (groups a load adds or removes). Called with the
// parameter's lock held.
class CAudioParamUndoRecorder {
public:
    virtual ~CAudioParamUndoRecorder() = default;
    virtual void recordOldValues(const CString& name, int32_t group,
                                 const CAudioParamStorage& storage, bool asEmpty) = 0;
    virtual void recordNewValues(const CString& name, int32_t group,
                                 const CAudioParamStorage& storage, bool asEmpty) = 0;
};

}  // namespace qel
