// The object factory: factory-table rows, the class tables built for them and creator registration.
#pragma once

#include <cstdint>

#include "Sources/Core/CFramework.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CClassTable;
class CError;
class CString;

// One row of a factory table. A table is a constant array of rows that ends at the first row
// whose creator is null (its other fields null too). Tags that share a class share its creator
// and builder.
struct CCreatorEntry {
    const char* tag;             // zero-terminated 8-bit type tag
    CCreatorFunc creator;        // makes a new object of the row's class with its class table
    CClassTableBuilder builder;  // fills the row's class table, base builder first
};

// Enters tag -> {creator, classTable} into the creator registry (CFramework.h). A tag that is
// registered already fails with "Creator for '%1' has already been registered." (%1 = tag)
// and leaves the registry unchanged. Start-up thread only, before any object is created.
CError* registerCreator(const CString& tag, CCreatorFunc creator, CClassTable* classTable);

// Leaves table, a table of classTables() not filled yet, to be filled by builder at its first
// readyClassTable. Start-up thread only, before any object is created.
void fillClassTableOnFirstUse(CClassTable* table, CClassTableBuilder builder);

// The table, filled: one left to its first use is filled here, once, under a lock that only
// first uses take (any thread but the audio thread, which makes no tree objects); any other
// table is returned as it is, without a lock.
CClassTable* readyClassTable(CClassTable* table);

// The class tables of the factory rows, in row order (four inline slots, growth 2c + 1). A table
// is appended before its row's builder runs and stays even when its tag is rejected. Filled on
// the start-up thread, then only read.
CPtrArrayOf<CClassTable>& classTables();

// Module unload: deletes the class tables from the last to the first and frees the list.
void releaseClassTables();

}  // namespace qel
