// Test and benchmark support: hand-built object trees, named and indexed as addChild does (no GoogleTest needed).
#pragma once

#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringOps.h"

namespace qel::objtest {

// A fresh root (base class table, no notify server).
inline CObject* makeRoot() {
    CObject* root = CObject::create(&baseClassTable());
    root->setupRoot();
    return root;
}

// Links child under parent with the exact name "base" or "base#n" (the number must be free):
// index, full name, "name" and "full-name" attributes, children array. No life cycle runs.
inline CObject* linkChild(CObject* parent, const char* name, CObject* child = nullptr) {
    if (child == nullptr) child = CObject::create(&baseClassTable());
    const CString text(name);
    const int32_t hash = findChar(text, '#', 0);
    const CString base = hash < 0 ? text : mid(text, 0, hash);
    const int32_t number = hash < 0 ? 0 : toInt(mid(text, hash + 1, -1), 0);
    child->parent = parent;
    child->root = parent->root;
    child->listenerId = -1;
    parent->nameIndex.findOrInsert(base)->value.findOrInsert(number)->value = child;
    CString full(parent->fullName);
    if (!full.isEmpty()) append(full, ".");
    append(full, text);
    child->fullName = full;
    child->attributes.getOrInsertCStr("name").setFromText(text);
    child->attributes.getOrInsertCStr("full-name").setFromText(full);
    parent->children.add(child);
    return child;
}

}  // namespace qel::objtest
