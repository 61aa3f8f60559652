// Class tables: the flattened attribute-handler and event maps of one class of tree objects.
#pragma once

#include <atomic>
#include <cstddef>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

class CObject;
class CError;

// Event handler of an event that takes no parameters.
using CEventHandler = CError* (*)(CObject* object);
// Event handler of an event that takes the event-parameter map (it may read and change it).
using CEventParamsHandler = CError* (*)(CObject* object, CAttributeMap* parameters);

// One event of a class (also the record of one subscription in CObject::listenMap): exactly
// one of the two handlers is set and takesParams says which.
struct CClassEventEntry {
    CEventHandler handler = nullptr;
    CEventParamsHandler paramsHandler = nullptr;
    bool takesParams = false;

    // Calls the handler that takesParams selects; a handler without parameters never sees
    // the map. Returns its result.
    CError* call(CObject* object, CAttributeMap* parameters) const {
        return takesParams ? paramsHandler(object, parameters) : handler(object);
    }
};

// Event name -> entry; keys compare as CString::compare (ordinal, case-sensitive).
using CEventMap = CRBTree<CString, CClassEventEntry>;

// Members in this order: attribute handlers (name -> CAttrHandler stored as a pointer slot),
// event map. A table is filled once, at start-up, by its class's builder after the builder of
// the class's base (so it holds every inherited entry and lookups never walk a base chain);
// afterwards it is only read, from any thread, without a lock.
class CClassTable {
public:
    CClassTable() = default;
    CClassTable(const CClassTable&) = delete;
    CClassTable& operator=(const CClassTable&) = delete;

    CStringPtrMap attributeHandlers;
    CEventMap eventMap;

    // Builder helpers: find or insert the name and store the handler, replacing what a base
    // builder stored under the same name (the most derived class wins).
    void setAttrHandler(const char* name, CAttrHandler handler) {
        attributeHandlers.findOrInsert(name)->value = reinterpret_cast<void*>(handler);
    }
    void setEvent(const char* name, CEventHandler handler) {
        CClassEventEntry& e = eventMap.findOrInsert(name)->value;
        e.handler = handler;
        e.paramsHandler = nullptr;
        e.takesParams = false;
    }
    void setEventParams(const char* name, CEventParamsHandler handler) {
        CClassEventEntry& e = eventMap.findOrInsert(name)->value;
        e.handler = nullptr;
        e.paramsHandler = handler;
        e.takesParams = true;
    }

    // Lookups (no insertion): the handler of an attribute name, or null.
    CAttrHandler findAttrHandler(const CString& name) const {
        const CStringPtrMap::Node* n = attributeHandlers.find(name);
        return n ? reinterpret_cast<CAttrHandler>(n->value) : nullptr;
    }

    // A table left to its first use (fillClassTableOnFirstUse): its builder, and whether it
    // ran (set after the builder under the fill lock, so a thread that reads it set sees every
    // entry). A table filled at start-up has no builder here.
    void (*lateBuilder)(CClassTable* table) = nullptr;
    std::atomic<bool> lateFilled{false};

    // Tables are allocated from the pooled allocator and released at module unload.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

}  // namespace qel
