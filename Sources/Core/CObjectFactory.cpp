// The object factory: creator registration and the class tables built for the factory rows.
#include "Sources/Core/CObjectFactory.h"

#include "Platform/Platform.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

platform::RecursiveMutex& fillLock() {
    // One lock serves every table. Being recursive, it lets a builder call readyClassTable for
    // another table on the same thread without deadlock.
    static platform::RecursiveMutex lock;
    return lock;
}

}  // namespace

void fillClassTableOnFirstUse(CClassTable* table, CClassTableBuilder builder) {
    if (table != nullptr) table->lateBuilder = builder;
}

CClassTable* readyClassTable(CClassTable* table) {
    if (table == nullptr || table->lateBuilder == nullptr ||
        table->lateFilled.load(std::memory_order_acquire)) {
        return table;
    }
    platform::ScopedLock guard(fillLock());
    // Checked again because another thread may have filled the table while this one waited; the
    // lock already gives the ordering, so a relaxed load is enough.
    if (!table->lateFilled.load(std::memory_order_relaxed)) {
        table->lateBuilder(table);
        // Set only after the builder returns: the release store pairs with the acquire load above,
        // so a thread that skips the lock sees a completely filled table.
        table->lateFilled.store(true, std::memory_order_release);
    }
    return table;
}

CError* registerCreator(const CString& tag, CCreatorFunc creator, CClassTable* classTable) {
    bool inserted = false;
    CCreatorRegistry::Node* node = creatorRegistry().findOrInsert(tag, &inserted);
    if (!inserted) {
        return QEL_ERROR("@qelstr_CObject_registerCreator Creator for '%1' has already been "
                         "registered.",
                         tag);
    }
    node->value.creator = creator;
    node->value.classTable = classTable;
    return nullptr;
}

CPtrArrayOf<CClassTable>& classTables() {
    static CPtrArrayOf<CClassTable> tables;
    return tables;
}

void releaseClassTables() {
    CPtrArrayOf<CClassTable>& tables = classTables();
    for (int32_t i = tables.count() - 1; i >= 0; --i) {
        CClassTable* table = tables[i];
        // The slot is cleared first, so the list never holds a pointer to a deleted table.
        tables[i] = nullptr;
        delete table;
    }
    tables.destroy(0);
}

}  // namespace qel
