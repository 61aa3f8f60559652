// Remap node: the name redirections of a process definition, from its attributes and "content" children.
#include "Sources/Audio/Params/CAudioParamRemapDef.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Turns a node's attributes and content children into an owned list of name pairs. initChilds
// collects them through parsePairs and addPair, and refuses a malformed item or an empty result.
// The destructor frees what addPair allocated.
CObject* CAudioParamRemapDef::create(CClassTable* table) {
    return createObject<CAudioParamRemapDef>(table);
}

CAudioParamRemapDef::~CAudioParamRemapDef() {
    // The list holds plain pointers, so the pairs are deleted one by one before the list itself is
    // released.
    for (int32_t i = remaps.count() - 1; i >= 0; --i) delete remaps[i];
    remaps.destroy(0);
}

void CAudioParamRemapDef::addPair(CPtrArrayOf<CParamRemapPair>& pairs, const CString& from,
                                  const CString& to) {
    auto* pair = new CParamRemapPair;
    pair->from = from;
    pair->to = to;
    pairs.add(pair);
}

bool CAudioParamRemapDef::parsePairs(const CString& text, CPtrArrayOf<CParamRemapPair>& pairs) {
    CStringArray items;
    split(text, items, ' ', true);
    CStringArray pieces;
    for (int32_t i = 0; i < items.count(); ++i) {
        split(items[i], pieces, '=', true);
        // "a=b=c" gives three pieces and "a=" only one, so both are refused. pieces is reused for
        // each item, which counts on split replacing its old contents.
        if (pieces.count() != 2) return false;
        addPair(pairs, pieces[0], pieces[1]);
    }
    return true;
}

CError* CAudioParamRemapDef::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const CString& orig = getAttrString("orig");
    const CString& target = getAttrString("new");
    // One attribute without the other adds no pair and is no error in itself.
    if (!orig.isEmpty() && !target.isEmpty()) addPair(remaps, orig, target);

    for (int32_t i = 0; i < children.count(); ++i) {
        CObject* child = children[i];
        if (!(child->tag == "content")) continue;
        const CString value = child->getAttrString("value");
        if (value.isEmpty()) continue;
        // Pairs added before the bad item stay in remaps and are freed by the destructor.
        if (!parsePairs(value, remaps)) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CAudioParamRemapDef_initChilds_BadItem Invalid "
                                   "remapping string '%1' defined.",
                                   value);
        }
    }
    if (remaps.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamRemapDef_initChilds_Empty No remappings "
                               "defined.");
    }
    return nullptr;
}

}  // namespace qel
