// CColorSwatch ("ui:color-swatch"): a table from colour index to palette colour name, and
// CDynListColorSwatch ("ui:dynlist-color-swatch"), its colours as a list of colour chips.
#pragma once

#include <cstdint>
#include <map>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Lists/CDynListObject.h"

namespace qel {

// Entries are the children whose "is-color" is true: "index" (integer, 0 when absent), "color"
// (a palette colour name) and "title" (the colour's name as a user reads it, may be empty). They
// are read once, after the children exist; a later child with the same index replaces an earlier
// one. Users read `colors` directly (an index without an entry has no colour: colorAt gives the
// empty text). GUI thread only.
class CColorSwatch : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CColorSwatch>(table); }

    CError* initChilds() override;

    // The colour name of index, the shared empty text when the index has no entry.
    const CString& colorAt(int32_t index) const;

    CColorSwatch() = default;
    ~CColorSwatch() override = default;

    std::map<int32_t, CString> colors;  // colour index -> colour name
    std::map<int32_t, CString> titles;  // colour index -> the colour's name for a user
};

// Attribute "color-swatch": the swatch (required link). Items: one chip
// "[IMG=is.button#Color:<name>]" per swatch entry in ascending index order, the record's value
// the colour index; every list id gets the same items. The swatch never changes once loaded, so
// the list never announces an update. An item's hint is its entry's title. GUI thread only.
class CDynListColorSwatch : public CDynListObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CDynListColorSwatch>(table); }

    CError* init() override;
    void getItems(int32_t listId, CStringArray& items) override;
    CString getItemHint(int32_t listId, int32_t position) override;

    CDynListColorSwatch() = default;
    ~CDynListColorSwatch() override = default;

    CTarget<CColorSwatch*> colorSwatch;  // "color-swatch"
};

}  // namespace qel
