// The "core:attr-doubler" tree object: target lookup at init and the copy of "value" to every target.
#include "Sources/Core/CAttrDoubler.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

CAttrDoubler::~CAttrDoubler() { targets.destroy(0); }

CObject* CAttrDoubler::create(CClassTable* table) { return createObject<CAttrDoubler>(table); }

void CAttrDoubler::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("value", &CAttrDoubler::onAttrValue);
}

CError* CAttrDoubler::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);

    // A copy: looking targets up must not depend on the attribute text staying in place.
    const CString names(getAttrString("target"));
    const int32_t length = names.length();
    bool anyName = false;
    int32_t position = 0;
    while (position < length) {
        while (position < length && names.charAt(position) == ' ') ++position;
        if (position >= length) break;
        int32_t end = position;
        while (end < length && names.charAt(end) != ' ') ++end;
        anyName = true;
        const CString name = mid(names, position, end - position);
        CObject* target = findObject(name);
        if (target == nullptr) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CAttrDoubler_init_TargetNotFound Target object '%1' "
                                   "not found.",
                                   name);
        }
        targets.add(target);
        position = end;
    }
    if (!anyName) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAttrDoubler_init_NoTargets No target objects specified.");
    }
    targetAttribute = getAttrString("attr");
    return nullptr;
}

CError* CAttrDoubler::copyValue() {
    if (m_copyDepth >= kMaxCopyDepth) {
        // The doubler reaches its own "value" through its targets: stop instead of recursing.
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAttrDoubler_copyValue_Cycle Copies of '%1' nest deeper "
                               "than %2 levels (the doubler reaches its own value).",
                               fullName, kMaxCopyDepth);
    }
    ++m_copyDepth;
    CError* result = nullptr;
    for (int32_t i = 0; i < targets.count(); ++i) {
        // Read anew for each target: an earlier target's handler may have set "value" again.
        // The copy keeps the text alive while the target stores it.
        const CString text(getAttrString("value"));
        if (CError* err = targets[i]->setAttribute(targetAttribute, text, true)) {
            result = QEL_PASS_NAMED(err, fullName);
            break;
        }
    }
    --m_copyDepth;
    return result;
}

}  // namespace qel
