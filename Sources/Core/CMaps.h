// The framework's named map instances: CRBTree with the key, value and ownership of each use.
#pragma once

#include <cstdint>

#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

// Pointer sets and plain-data maps keyed by an integer or a pointer (compared by value, a
// pointer as an unsigned address); nodes own nothing.
template <class Key, class Value = CNoValue>
using CPtrMapOf = CRBTree<Key, Value>;
using CPtrMap = CPtrMapOf<const void*>;

// Name -> pointer (not owned); a new node's pointer is null and the caller stores it at once.
using CStringPtrMap = CRBTree<CString, void*>;
// Name -> text; a node owns both strings.
using CStringPairMap = CRBTree<CString, CString>;
// Set of names.
using CNameSet = CRBTree<CString, CNoValue>;
// Name -> instance number -> object (not owned): the child-name map of objects.
template <class T>
using CChildNameMapOf = CRBTree<CString, CRBTree<int32_t, T*>>;
using CChildNameMap = CChildNameMapOf<void>;
// Name -> pointer array (4 inline), empty when inserted; a node owns the array storage.
using CStringArrayMap = CRBTree<CString, CPtrArray>;
// Name -> set of pointers (owning nothing); a node owns the nested map.
using CObjectRefMap = CRBTree<CString, CPtrMap>;

// int32 -> 32-bit value (0 when inserted).
using CIntMap = CRBTree<int32_t, int32_t>;
// int32 -> pointer array (4 inline), empty when inserted.
using CIntArrayMap = CRBTree<int32_t, CPtrArray>;
// int32 -> string, empty when inserted.
using CInlineStringRecordMap = CRBTree<int32_t, CString>;
// int32 -> object the node owns (null when inserted), destroyed with the node through its
// deleting destructor.
template <class T>
using COwnedObjectMap = CRBTree<int32_t, COwnedPtr<T>>;

// Copy routine of CStringPairMap: a new node (in dest) copying source's key and text in their
// widths, its colour and subtree; see CRBTree::copyNode.
inline CStringPairMap::Node* copyStringMapNode(CStringPairMap& dest,
                                               const CStringPairMap::Node* source,
                                               CRBNodeBase* parent,
                                               const CRBNodeBase* sourceSentinel) {
    return dest.copyNode(source, parent, sourceSentinel);
}

}  // namespace qel
