// Helpers for object-tree tests: hand-built trees (named and indexed as addChild does), text
// conversion and error inspection.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringOps.h"
#include "tests/Support/TreeLink.h"

namespace qel::objtest {

inline std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

inline CString cs(const char* text) {
    return CString(text);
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
