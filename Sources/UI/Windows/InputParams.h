// Readers of the window events' parameter maps: a missing or unconvertible value reads as 0 /
// false, as the window procedure's maps are read everywhere in the input code.
#pragma once

#include <cstdint>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CString.h"

namespace qel::inputparams {

inline CAttributeValue* find(CAttributeMap* parameters, const char* key) {
    if (parameters == nullptr) return nullptr;
    CAttributeMap::Node* node = parameters->find(CString(key));
    return node != nullptr ? &node->value : nullptr;
}

inline bool readBool(CAttributeMap* parameters, const char* key) {
    CAttributeValue* v = find(parameters, key);
    return v != nullptr && v->getBool(false);
}

inline double readReal(CAttributeMap* parameters, const char* key) {
    CAttributeValue* v = find(parameters, key);
    return v != nullptr ? v->getReal(0.0) : 0.0;
}

inline int32_t readInt(CAttributeMap* parameters, const char* key) {
    CAttributeValue* v = find(parameters, key);
    return v != nullptr ? v->getInt(0) : 0;
}

// Copies the value under key from one map to another with its type; nothing when absent.
inline void copy(CAttributeMap* from, CAttributeMap& to, const char* key) {
    if (CAttributeValue* v = find(from, key)) to.getOrInsertCStr(key).assign(*v);
}

}  // namespace qel::inputparams
