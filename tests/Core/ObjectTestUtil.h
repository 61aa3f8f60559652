// Helpers for object-tree tests: hand-built trees (named and indexed as addChild does), text
// conversion and error inspection.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringOps.h"

namespace qel::objtest {

inline std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

inline CString cs(const char* text) {
    return CString(text);
}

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

// The message entry (entry 0) of an error; destroys the record.
inline std::string takeMessage(CError* err) {
    if (err == nullptr) return "<no error>";
    std::string message = str(err->entry(0));
    CError::destroy(err);
    return message;
}

// Resets the process-wide shared root around a test.
class SharedRootGuard {
public:
    SharedRootGuard() { setSharedRoot(nullptr); }
    ~SharedRootGuard() {
        CObject* shared = sharedRoot();
        setSharedRoot(nullptr);
        CObject::destroyTree(shared);
    }
};

}  // namespace qel::objtest
