// Owned observer of one named item of an application data store.
#pragma once

#include "Sources/Core/COwnedBridge.h"

namespace qel {

// Bound with setTarget(store, &itemName), the store being the global or the local
// CApplicationData and itemName a CString: it is then attached under that item's key in that
// store and called after every successful write of the item, with a CApplicationDataChange
// record whose origin is the writer. The derived onNotify does not touch its tree-object owner
// directly (it runs on the writing thread); it posts a named event to it.
template <class T>
class CApplicationDataBridge : public COwnedBridge<T> {};

}  // namespace qel
