// Generator arrays ("audio:fltgen-array"): modules pick a generator by a filter-type index.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioFilterGen;
class CClassTable;

// One entry of an array ("audio:fltgen-array-item"): attribute "fltgen" names the generator
// (required, resolved from the item with the paths of CObject::findObject), "index" its position
// (integer, 0 when absent). Read once by init; constant afterwards.
class CAudioFilterGenArrayItem : public CObject {
public:
    static CObject* create(CClassTable* table);

    // CObject::init; the parent must be a CAudioFilterGenArray ("CAudioFilterGenArray class
    // parent expected."); then "fltgen" is resolved (the findObjectByAttr errors; generator
    // null after a failure) and "index" read.
    CError* init() override;

    CAudioFilterGen* generator = nullptr;  // not owned
    int32_t index = 0;
};

// The array: its items collected by index once every child is initialised. Items of the same
// index: the later child wins; negative indexes are ignored; indexes no item names stay null.
// Shared-tree object; read from any thread after initChilds.
class CAudioFilterGenArray : public CObject {
public:
    ~CAudioFilterGenArray() override;
    static CObject* create(CClassTable* table);

    // CObject::initChilds, then collects the CAudioFilterGenArrayItem children (others are
    // ignored).
    CError* initChilds() override;

    // The generator of the item at index; null for a negative index, one not below count(), an
    // index no item holds, or an item without generator. Any thread.
    CAudioFilterGen* getGen(int32_t index) const;
    // Highest item index plus one.
    int32_t count() const { return items.count(); }

    CPtrArrayOf<CAudioFilterGenArrayItem> items;  // not owned (the tree owns the items)
};

}  // namespace qel
