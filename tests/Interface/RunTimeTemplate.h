// Test support: a run-time template added to an object without loading a tree.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringPool.h"
#include "Sources/Core/CTemplateRecord.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::ifacetest {

// A template of that name on the owner whose body is an empty node of the tag: createChild
// with the name makes a plain object of the tag's class, with the attributes it is given.
inline void addTemplate(CObject* owner, const char* name, const char* tag) {
    static const uint8_t kEmptyNode[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // header, flag, no attributes, no children
    CObject* holder = nullptr;
    EXPECT_EQ(objtest::takeMessage(owner->addChild(holder, CString("core:object"), CString(name), false)), "<no error>");
    CTemplateRecord* record = nullptr;
    CStringPool* pool = CStringPool::create();
    EXPECT_EQ(CTemplateRecord::create(pool, CString(tag), kEmptyNode, sizeof kEmptyNode, true, record), nullptr);
    pool->release();  // the record keeps the pool alive
    holder->templateRecord = record;
    owner->templates.findOrInsert(CString(name))->value = holder;
}

}  // namespace qel::ifacetest
