// The parameter-slot view of a process or module definition: its allocation, scope, remap and parameter nodes collected.
#pragma once

#include <cstdint>

#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamRemapDef;
class CAudioParamScopeDef;
class CObject;

// What a process definition keeps of its children for binding module parameters:
//   - the allocation nodes by slot index (a later node with the same index replaces the
//     earlier one) and by parameter name,
//   - each allocation node's `scope` (the scope node of the same name; scope nodes without an
//     allocation node are ignored) and `paramDef` (the "audio:param" child of the same name),
//   - the remap nodes, whose pairs become entries of the collector's remap table.
// The process definition owns one table and fills it once while it initialises; afterwards it
// is read-only. The nodes belong to the tree.
class CAudioParamAllocTable {
public:
    CAudioParamAllocTable() = default;
    CAudioParamAllocTable(const CAudioParamAllocTable&) = delete;
    CAudioParamAllocTable& operator=(const CAudioParamAllocTable&) = delete;

    // Collects the direct children of definition (after their initialisation) and links each
    // allocation node with its scope and parameter definition. Collecting again starts over.
    void collect(CObject* definition);

    // The allocation node of a slot / of a parameter name, or null.
    CAudioParamAllocDef* findBySlot(int32_t index) const;
    CAudioParamAllocDef* findByName(const CString& name) const;

    // Slot indices of the comma-separated parameter names (the "smooth-update-params" text),
    // through the allocation nodes; names without a node are skipped.
    void mapNamesToSlots(const CString& names, CIntArray& slots) const;

    // Writes every pair of every remap node into the collector's remap table, both names made
    // full relative to the path of the process being built (makeFullName). Graph thread.
    void applyRemaps(CAudioParamCollector* collector, const CString& processPath) const;

    // A remap name made full relative to a process path: each leading "^" drops the last
    // component of the path, a leading "/" makes the rest absolute; otherwise path "." name.
    static CString makeFullName(const CString& processPath, const CString& name);

    CRBTree<int32_t, CAudioParamAllocDef*> allocsBySlot;
    CRBTree<CString, CAudioParamAllocDef*> allocsByName;
    CPtrArrayOf<CAudioParamRemapDef> remapDefs;  // child order
};

}  // namespace qel
