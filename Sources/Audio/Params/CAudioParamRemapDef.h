// "audio:param-remap": redirects parameters named inside a process to parameters elsewhere in the instance tree.
#pragma once

#include "Sources/Audio/Params/CParamRemapPair.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CClassTable;
class CError;

// Pairs {from, to}: `from` the name used inside the process, `to` the name it stands for, both
// relative to the path of the process that the holding definition builds.
//
// Sources, in this order: the attributes "orig" and "new" (one pair when both are given), then
// every child of tag "content" in child order, whose "value" holds blank-separated items
// "from=to" (empty pieces dropped at both splits):
//
//   <audio:param-remap name="r">
//     <content value="modPreGain.gain=ingain modFilter.index=eq-params.mode"/>
//   </audio:param-remap>
//
// Read-only after initChilds.
class CAudioParamRemapDef : public CObject {
public:
    CAudioParamRemapDef() = default;
    // Frees every pair and the list.
    ~CAudioParamRemapDef() override;

    // Creator of "audio:param-remap" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::initChilds, then the pairs. An item that is not two names joined by one "="
    // fails with "Invalid remapping string '%1' defined." (%1 the whole value text); no pair
    // at all fails with "No remappings defined.".
    CError* initChilds() override;

    // Splits text at blanks and each item at "=" into pairs appended to pairs; false (and the
    // pairs of the valid items before it appended) at the first item that does not give
    // exactly two names.
    static bool parsePairs(const CString& text, CPtrArrayOf<CParamRemapPair>& pairs);
    // Appends an owned pair.
    static void addPair(CPtrArrayOf<CParamRemapPair>& pairs, const CString& from,
                        const CString& to);

    CPtrArrayOf<CParamRemapPair> remaps;  // owned, definition order
};

}  // namespace qel
