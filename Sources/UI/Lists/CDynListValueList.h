// CDynListValueList ("ui:dynlist-value-list"): one value list presented as a dynamic list, and
// the binding routine through which owners link their item lists.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Lists/CDynListObject.h"

namespace qel {

class CValueList;

// Attribute "value-list": the path of the value list (required link; its "values-changed", and
// every re-binding of the link, empty the item cache and announce "dynamic-list-updated").
//
// Items: one per value-list entry, in entry order, under every list id. An entry is cut at the
// last occurrence of the list's "separator-char": the part before it is the item text, the part
// after it the item's value when it parses as an integer (decimal, or hexadecimal after "0x",
// "#" or "$"); otherwise, and for entries without the separator, the value is the position.
// Only the root list exists: no sub-lists, no default index, no item parameters.
//
// GUI thread only; no locks.
class CDynListValueList : public CDynListObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CDynListValueList>(table); }
    // CObject's entries, then "values-changed".
    static void buildClassTable(CClassTable* table);

    // Binds an owner's dynamic-list link through its attribute attributeName. A path naming a
    // plain value list gets a wrapper: the child "dynlist-value-list" made from the run-time
    // template named by the owner's "dynlist-value-list-tag" (a previous wrapper of that name is
    // destroyed first), and link is bound to it by full name. Any other path binds link through
    // the attribute itself, re-read at every access. With a handler name, the owner hears
    // "dynamic-list-updated" of whatever the link designates under that handler. An unresolved
    // path is no error; a failed wrapper creation is returned and leaves link unbound.
    static CError* resolveDynamicList(CObject* owner, CTarget<CDynListObject*>& link, const CString& attributeName,
                                      const CString& handlerName);

    // The item text and value of one entry under separator (see above); value is position when
    // the entry holds no integer after the separator.
    static CString splitEntry(const CString& entry, const CString& separator, int32_t position, int32_t& value);

    CError* init() override;
    void getItems(int32_t listId, CStringArray& items) override;

    // Virtual operation after CObject's: the value list changed or the link found another one.
    virtual CError* onValuesChanged();

    CDynListValueList() = default;
    ~CDynListValueList() override = default;

    CTarget<CValueList*> valueList;  // "value-list"
};

}  // namespace qel
