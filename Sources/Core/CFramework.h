// Process-wide globals of the object tree: shared root, base class table, creator registry.
#pragma once

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

class CObject;

// Creator of a factory row: makes a new object of its class with the given table (the creator
// contract of CObject::create / CObject::createObject<T>).
using CCreatorFunc = CObject* (*)(CClassTable* table);
// Builder of a factory row: fills its class table, base builder first.
using CClassTableBuilder = void (*)(CClassTable* table);

// One entry of the creator registry: the creator and the class table built for its row.
struct CCreatorRecord {
    CCreatorFunc creator = nullptr;
    CClassTable* classTable = nullptr;
};
// Type tag -> creator record. Filled by application start-up (registerCreator) before any
// object exists and only read afterwards (addChild), from any thread, without a lock.
using CCreatorRegistry = CRBTree<CString, CCreatorRecord>;
CCreatorRegistry& creatorRegistry();

// Root of the shared tree, null until application start-up creates it. Set on the module's
// load thread before any instance exists and cleared at unload; read from any thread.
CObject* sharedRoot();
void setSharedRoot(CObject* root);

// The static class table of CObject: roots and plain objects made for tags without a creator
// use it. It holds "release-child-bridged" from its first use on (CObject::buildClassTable);
// application start-up entering the same entry again changes nothing.
CClassTable& baseClassTable();

}  // namespace qel
