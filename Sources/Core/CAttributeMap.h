// String-keyed map of attribute values: object attributes, event parameters, listener records.
#pragma once

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

// Keys compare with CString::compare (narrow and wide keys holding the same characters are the
// same key); iteration is in ascending key order. A node owns its key and its value (with the
// value's text string); a new node's value is empty. No lock: the map belongs to the thread
// that owns its object or event.
class CAttributeMap : public CRBTree<CString, CAttributeValue> {
public:
    CAttributeMap() = default;
    // Deep copy with the source's shape: keys in their width, values as
    // CAttributeValue::assign gives them (text copied only for native text values).
    CAttributeMap(const CAttributeMap& source) : CRBTree() { copyFrom(source); }
    CAttributeMap& operator=(const CAttributeMap& source) {
        copyFrom(source);
        return *this;
    }

    // The node of an 8-bit name (null = the empty name), inserted with an empty value and a
    // narrow key when absent.
    Node* getOrInsert(const char* name) { return findOrInsert(name); }
    // The value of that name, as getOrInsert.
    CAttributeValue& getOrInsertCStr(const char* name) { return findOrInsert(name)->value; }
    // findOrInsert(const CString&), find, erase, clear, freeTree, copyNode, copyFrom and the
    // iteration come from CRBTree: findOrInsert keeps a CString key's width.
    using CRBTree::findOrInsert;

    // Releases every entry of a map that is being discarded. Same as clear(): the map is left
    // empty and stays usable.
    void destroyNodes() { clear(); }
};

}  // namespace qel
