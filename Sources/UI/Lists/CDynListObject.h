// CDynListObject: a tree object that is a dynamic list; the base of the editor's list classes.
#pragma once

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Lists/CDynList.h"

namespace qel {

// Bases in this order: CObject, then CDynList. Adds no virtual operation; derived classes
// produce their items through getItems. Links reach the list part as CTarget<CDynListObject*>
// or CTarget<CDynList*>. GUI thread only.
class CDynListObject : public CObject, public CDynList {
public:
    // Announces changed contents: forgets every list's records, then sends
    // "dynamic-list-updated" (no parameters) under this object's full name; a send error gets
    // this class's location.
    CError* notifyListUpdated();
};

}  // namespace qel
