// The "core:attr-doubler" tree object: copies the text of its "value" into one attribute of several objects.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAttributeValue;
class CClassTable;

// Attributes:
//   "target"  read once by init: paths separated by blanks (U+0020 only; a tab or comma
//             belongs to the name), each resolved from the doubler with CObject::findObject
//   "attr"    read once by init, after every target was found: the attribute set on each
//   "value"   its handler runs copyValue: the text form of "value", read anew for each
//             target, is set on every target in list order with the target's handler run now
//
// The targets are looked up once and held as plain references: each must outlive the doubler
// (in a tree the targets precede their doubler, and children are destroyed last first).
//
// Re-entry: a target's handler may set the doubler's "value" again, which runs a nested copy
// first. A doubler that reaches itself through "value" (its own target with "attr" "value", or
// a cycle of doublers) would re-enter without end; copies nested deeper than kMaxCopyDepth on
// one doubler fail with an error instead, which every level passes up.
//
// Threads: no lock; everything runs on the thread that builds the tree and sets attributes.
class CAttrDoubler : public CObject {
public:
    static constexpr int32_t kMaxCopyDepth = 16;

    CAttrDoubler() = default;
    // Releases the targets list (not the targets), then the CObject part.
    ~CAttrDoubler() override;

    // Creator of "core:attr-doubler" (creator contract of CObject::createObject): empty
    // targets, no targetAttribute.
    static CObject* create(CClassTable* table);
    // Builder: "release-child-bridged" and the attribute handler of "value".
    static void buildClassTable(CClassTable* table);

    // CObject::init, then finds every target ("No target objects specified.", "Target object
    // '%1' not found." with the name as written; the lookup stops at the first missing name and
    // the targets found before it stay), then reads "attr" into targetAttribute.
    CError* init() override;

    // One copy to every target, first to last; the first failing target ends the copy with its
    // error (the targets after it keep their values). No targets: success without effect.
    virtual CError* copyValue();

    // Handler of "value": copyValue; an error gets a location entry of this header.
    static CError* onAttrValue(CObject* object, CAttributeValue*) {
        if (CError* err = static_cast<CAttrDoubler*>(object)->copyValue()) return QEL_PASS(err);
        return nullptr;
    }

    CPtrArrayOf<CObject> targets;  // not owned; one entry per name, in the order of the names
    CString targetAttribute;       // empty: copies set nothing

private:
    int32_t m_copyDepth = 0;  // copies of this doubler running on the stack
};

}  // namespace qel
