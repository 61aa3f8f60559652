// CValueList ("ui:value-list-manual"): an ordered list of entries, each a display title and a
// full value text, for other objects to show or choose from; filled from its own child nodes,
// by a derived class (CValueListAudio) or by an owner that replaces the sequences itself.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

// Attributes: "max-capacity" (handler; at most this many entries after the fixed ones, 0 or
// less: no limit), read once in init: "add-empty-value" (the list starts with "---"),
// "is-add-manual-items" (the parsed child items come first and count as fixed) and
// "separator-char" (empty: titles equal values).
//
// Entries: titles and values always have the same count. With a separator, a title is its
// value cut before the last occurrence of the separator (empty when it stands first); a value
// without it is its own title. The part after the separator is the readers' business (the
// dynamic-list wrapper reads an integer id there).
//
// Events: sends "values-changed" after every update that changed a title, a value or the
// count (never for an update that produced the same entries), and "value-list-ready" once at
// the end of initChilds; receives "update-values" (anyone may send it to make the list
// recompute).
//
// Readers hold no pointer into titles or values across a "values-changed". An owner that
// fills the list itself calls setEntries, which announces the change as an update would.
// GUI thread only; no locks.
class CValueList : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CValueList>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;

    // Handler of "max-capacity": a new value is stored and the list updated.
    virtual CError* attrMaxCapacity(CAttributeValue* value);
    // Handler of "update-values": the parameters are ignored; the list is updated.
    virtual CError* onUpdateValues();
    // Appends the list's own entries to the array under construction (the empty entry and the
    // manual items are already there). The plain list appends the items of its child nodes
    // unless isAddManualItems put them in already.
    virtual CError* collectValues(CStringArray& values);

    // Rebuilds the entries (empty entry, manual items, collected entries, capacity cut, titles)
    // and sends "values-changed" when anything differs. A failed collectValues keeps the old
    // entries and sends nothing.
    CError* updateValues();

    // Appends the entries that the children of object describe: "content" nodes (their
    // "value") and "ui:textview-br" nodes ("[BR]") join an accumulator; a "ui:textview-p"
    // appends its "content", ends the accumulated entry and is walked itself with an
    // accumulator of its own; other children are skipped. Works on any object's children.
    static void parseChildItems(CObject* object, CStringArray& out);

    // For owners that fill the list themselves: the texts become both titles and values, and
    // "values-changed" goes out from the list.
    CError* setEntries(const CStringArray& texts);

    // Reads.
    int32_t count() const { return values.count(); }
    const CString& titleAt(int32_t index) const;  // the shared empty text out of range
    const CString& valueAt(int32_t index) const;  // the shared empty text out of range

    // The title of value under separator (see above).
    static CString titleOf(const CString& value, const CString& separator);

    int32_t fixedCount = 0;
    bool addEmptyValue = false;
    bool isAddManualItems = false;
    int32_t maxCapacity = 0;
    CString separator;
    CStringArray titles;
    CStringArray values;
};

}  // namespace qel
