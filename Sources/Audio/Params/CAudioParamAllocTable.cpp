// Collecting a definition's allocation, scope, remap and parameter nodes, and writing its remaps into the collector.
#include "Sources/Audio/Params/CAudioParamAllocTable.h"

#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Params/CAudioParamScopeDef.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Sorts a definition's direct children by type and joins them by name, so that later lookups by
// slot or name are plain tree searches. collect fills both allocation maps and the remap list; the
// find methods and mapNamesToSlots read the maps and applyRemaps walks the list, so collect has to
// run first. The links to scope and parameter definition are written into the allocation nodes
// themselves, not into the table. makeFullName uses no table state.
void CAudioParamAllocTable::collect(CObject* definition) {
    allocsBySlot.clear();
    allocsByName.clear();
    remapDefs.setCount(0);
    CRBTree<CString, CAudioParamScopeDef*> scopes;
    CRBTree<CString, CAudioParamDef*> paramDefs;

    for (int32_t i = 0; i < definition->children.count(); ++i) {
        CObject* child = definition->children[i];
        if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
            allocsBySlot.findOrInsert(alloc->index)->value = alloc;
            allocsByName.findOrInsert(alloc->paramName)->value = alloc;
        } else if (auto* scope = dynamic_cast<CAudioParamScopeDef*>(child)) {
            scopes.findOrInsert(scope->paramName)->value = scope;
        } else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            remapDefs.add(remap);
        } else if (auto* paramDef = dynamic_cast<CAudioParamDef*>(child)) {
            paramDefs.findOrInsert(paramDef->getAttrString("name"))->value = paramDef;
        }
    }
    // Linking waits until the child loop has ended, so a scope or parameter node may stand before
    // or after its allocation node. An allocation node without a partner gets null, which also
    // clears a link from an earlier collect.
    for (auto* node = allocsByName.first(); node != nullptr; node = allocsByName.next(node)) {
        CAudioParamAllocDef* alloc = node->value;
        const auto* scope = scopes.find(alloc->paramName);
        alloc->scope = scope != nullptr ? scope->value : nullptr;
        const auto* paramDef = paramDefs.find(alloc->paramName);
        alloc->paramDef = paramDef != nullptr ? paramDef->value : nullptr;
    }
}

CAudioParamAllocDef* CAudioParamAllocTable::findBySlot(int32_t index) const {
    const auto* node = allocsBySlot.find(index);
    return node != nullptr ? node->value : nullptr;
}

CAudioParamAllocDef* CAudioParamAllocTable::findByName(const CString& name) const {
    const auto* node = allocsByName.find(name);
    return node != nullptr ? node->value : nullptr;
}

void CAudioParamAllocTable::mapNamesToSlots(const CString& names, CIntArray& slots) const {
    CStringArray parts;
    split(names, parts, ',', true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        if (const CAudioParamAllocDef* alloc = findByName(parts[i])) slots.add(alloc->index);
    }
}

CString CAudioParamAllocTable::makeFullName(const CString& processPath, const CString& name) {
    // An absolute name ignores the process path: "/a.b" gives "a.b", and a "^" after the slash
    // stays as text.
    if (name.length() > 0 && name.charAt(0) == '/') return mid(name, 1, -1);
    CString path(processPath);
    int32_t start = 0;
    // Example: path "a.b.c" and name "^^x" shorten the path to "a.b", then "a", and the result is
    // "a.x".
    while (start < name.length() && name.charAt(start) == '^') {
        int32_t cut = -1;
        for (int32_t i = path.length() - 1; i >= 0; --i) {
            if (path.charAt(i) == '.') {
                cut = i;
                break;
            }
        }
        // A path without a dot is a single component, so dropping it leaves nothing; further "^"
        // are still consumed and keep it empty.
        path = cut >= 0 ? mid(path, 0, cut) : CString();
        ++start;
    }
    const CString rest = mid(name, start, -1);
    // With no path left the name stands alone, since joining would give it a leading dot.
    if (path.isEmpty()) return rest;
    append(path, ".");
    append(path, rest);
    return path;
}

void CAudioParamAllocTable::applyRemaps(CAudioParamCollector* collector,
                                        const CString& processPath) const {
    for (int32_t i = 0; i < remapDefs.count(); ++i) {
        const CPtrArrayOf<CParamRemapPair>& pairs = remapDefs[i]->remaps;
        for (int32_t k = 0; k < pairs.count(); ++k) {
            collector->setRemap(makeFullName(processPath, pairs[k]->from),
                                makeFullName(processPath, pairs[k]->to));
        }
    }
}

}  // namespace qel
