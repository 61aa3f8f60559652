// The object factory: creator registration and the class tables built for the factory rows.
#include "Sources/Core/CObjectFactory.h"

#include <atomic>
#include <map>

#include "Platform/Platform.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"

namespace qel {

namespace {

// A table left to its first use: its builder, and whether it ran (set after the builder under
// the fill lock, so a thread that reads it set sees every entry).
struct CLateFill {
    explicit CLateFill(CClassTableBuilder b) : builder(b) {}
    CClassTableBuilder builder;
    std::atomic<bool> filled{false};
};

// Filled at start-up, then only read (its records' flags aside) until module unload.
std::map<const CClassTable*, CLateFill>& lateFills() {
    static std::map<const CClassTable*, CLateFill> fills;
    return fills;
}

platform::RecursiveMutex& fillLock() {
    static platform::RecursiveMutex lock;
    return lock;
}

}  // namespace

void fillClassTableOnFirstUse(CClassTable* table, CClassTableBuilder builder) {
    if (table != nullptr && builder != nullptr) lateFills().try_emplace(table, builder);
}

CClassTable* readyClassTable(CClassTable* table) {
    auto& fills = lateFills();
    if (fills.empty()) return table;
    const auto found = fills.find(table);
    if (found == fills.end()) return table;
    CLateFill& fill = found->second;
    if (fill.filled.load(std::memory_order_acquire)) return table;
    platform::ScopedLock guard(fillLock());
    if (!fill.filled.load(std::memory_order_relaxed)) {
        fill.builder(table);
        fill.filled.store(true, std::memory_order_release);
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
        tables[i] = nullptr;
        delete table;
    }
    tables.destroy(0);
    lateFills().clear();
}

}  // namespace qel
