// The process-wide export slot registry: slots, published nodes, listener changes and names.
#include "Sources/Audio/Interface/CVizDataList.h"

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

namespace {

// A module global (see Plugin/Module/ModuleLifetime.h for the order): built before start-up and
// destroyed only after shut-down, so collectors can reach the registry while the module
// unloads; the list itself goes with it.
struct SharedList {
    // Held by attach, existing and destroyShared, so two collectors starting at once cannot each
    // create a registry; it also covers the instance counter.
    platform::RecursiveMutex creationLock;
    CVizDataList* list = nullptr;
    ~SharedList() { delete list; }
};

// Lower priorities are constructed earlier and destroyed later, so this object outlives globals
// that have a higher priority or none.
__attribute__((init_priority(120))) SharedList g_shared;

SharedList& shared() { return g_shared; }

bool validSlot(int32_t slot) { return slot >= 0 && slot < CVizDataList::kSlotCount; }

}  // namespace

// ---- Node lists ----------------------------------------------------------------------------

void CVizNodeList::append(CVizSpectrumNode* node) {
    // Both links are overwritten, so the node must not be in a list already. Callers hold the
    // slot's dataLock.
    node->previous = tail;
    node->next = nullptr;
    if (tail != nullptr) {
        tail->next = node;
    } else {
        head = node;
    }
    tail = node;
    ++count;
}

void CVizNodeList::unlink(CVizSpectrumNode* node) {
    // A missing neighbour means the node was at that end, so head or tail moves instead. The node
    // itself is not freed.
    if (node->previous != nullptr) node->previous->next = node->next; else head = node->next;
    if (node->next != nullptr) node->next->previous = node->previous; else tail = node->previous;
    node->previous = node->next = nullptr;
    --count;
}

void CVizNodeList::clear() {
    while (head != nullptr) {
        CVizSpectrumNode* node = head;
        // Unlinking before the deletes moves head on, which is what ends the loop.
        unlink(node);
        delete node->item;
        delete node;
    }
}

// ---- Slots ---------------------------------------------------------------------------------

CVizSlotRecord::~CVizSlotRecord() {
    // The lists hold raw pointers and have no destructor, so dropping the tree alone would leak
    // the nodes and their items.
    for (auto& node : items) node.value.clear();
    delete pendingListeners.exchange(nullptr);
    for (auto& spare : spareListeners) delete spare.exchange(nullptr);
}

void CVizSlotRecord::release() {
    platform::ScopedLock hold(dataLock);
    free = true;
    owner = -1;
    for (auto& node : items) node.value.clear();
    items.clear();
}

void CVizSlotRecord::pushItem(const CString& name, CAudioVizData* item, double time, int32_t expectedReaders) {
    auto* node = new CVizSpectrumNode();
    node->time = time;
    node->item = item;
    node->expectedReaders = expectedReaders;
    // The node is allocated and filled before the lock is taken, which keeps the time under
    // dataLock short.
    platform::ScopedLock hold(dataLock);
    items.findOrInsert(name)->value.append(node);
}

// With now = 10.0 the threshold is 9.25: a node stamped 9.24 goes, one stamped exactly 9.25 stays.
// The walk stops at the first node young enough, so it relies on times not decreasing within a
// list. A name whose list runs empty keeps its entry.
void CVizSlotRecord::pruneItems(double now) {
    const double threshold = now - kNodeLifetime;
    platform::ScopedLock hold(dataLock);
    for (auto& entry : items) {
        CVizNodeList& list = entry.value;
        while (list.head != nullptr && list.head->time < threshold) {
            CVizSpectrumNode* node = list.head;
            list.unlink(node);
            delete node->item;
            delete node;
        }
    }
}

CRBTree<CString, int32_t>* CVizSlotRecord::takePendingListeners() {
    // A cheap test for the usual case of no change. A map stored just after it is picked up by the
    // next call, and the exchange below may still give null if a writer has pulled the map out in
    // between.
    if (pendingListeners.load(std::memory_order_relaxed) == nullptr) return nullptr;
    return pendingListeners.exchange(nullptr, std::memory_order_acq_rel);
}

void CVizSlotRecord::recyclePendingListeners(CRBTree<CString, int32_t>* map) {
    for (auto& spare : spareListeners) {
        // Reset for each spare, because a failed compare-exchange overwrites it with the pointer
        // it found.
        CRBTree<CString, int32_t>* empty = nullptr;
        if (spare.compare_exchange_strong(empty, map, std::memory_order_acq_rel)) return;
    }
    delete map;  // not reached: see the class comment
}

int32_t CVizSlotRecord::nodeCount(const CString& name) {
    platform::ScopedLock hold(dataLock);
    auto* list = items.find(name);
    return list ? list->value.count : 0;
}

int32_t CVizSlotRecord::getOwner() {
    platform::ScopedLock hold(dataLock);
    return owner;
}

bool CVizSlotRecord::isFree() {
    platform::ScopedLock hold(dataLock);
    return free;
}

// ---- Registry ------------------------------------------------------------------------------

CVizDataList::CVizDataList() {
    // -1 marks a name without an owner; the array has no initialiser of its own.
    for (int32_t& owner : nameOwners) owner = -1;
}

CVizDataList* CVizDataList::attach(int32_t& instanceId) {
    SharedList& s = shared();
    platform::ScopedLock hold(s.creationLock);
    if (s.list == nullptr) s.list = new CVizDataList();
    // Counts up within one registry, so ids start at 1 again after destroyShared and a new attach.
    instanceId = ++s.list->instanceCounter;
    return s.list;
}

CVizDataList* CVizDataList::existing() {
    SharedList& s = shared();
    platform::ScopedLock hold(s.creationLock);
    return s.list;
}

// Pointers from attach, slotAt and claimSlot dangle after this, so their holders must be finished
// with them.
void CVizDataList::destroyShared() {
    SharedList& s = shared();
    platform::ScopedLock hold(s.creationLock);
    delete s.list;
    s.list = nullptr;
}

CVizSlotRecord* CVizDataList::slotAt(int32_t slot) { return validSlot(slot) ? &slots[slot] : nullptr; }

CVizSlotRecord* CVizDataList::claimSlot(int32_t slot, int32_t instanceId) {
    if (!validSlot(slot)) return nullptr;
    CVizSlotRecord& record = slots[slot];
    // The test and the claim share one hold of the lock, so of two instances after the same slot
    // only one gets it. The current owner claiming again gets null too.
    platform::ScopedLock hold(record.dataLock);
    if (!record.free) return nullptr;
    record.free = false;
    record.owner = instanceId;
    return &record;
}

// Applies one change to the totals and to the owner's pending changes. Adding a name twice and
// removing it once before the owner looks leaves +1 in both; if the owner takes the +1 first, a
// later removal leaves -1 pending while the total drops to 0 and its entry goes.
void CVizDataList::changePending(int32_t slot, const CString& name, int32_t delta) {
    if (!validSlot(slot)) return;
    CVizSlotRecord& record = slots[slot];
    platform::ScopedLock hold(record.listenerLock);
    const auto add = [&](CRBTree<CString, int32_t>& counts) {
        bool inserted = false;
        auto* node = counts.findOrInsert(name, &inserted);
        node->value = (inserted ? 0 : node->value) + delta;
        if (node->value == 0) counts.erase(node);
    };
    add(record.activeCounts);
    // Held by this writer alone until it is stored back (the owner takes only a stored map).
    CRBTree<CString, int32_t>* pending = record.pendingListeners.exchange(nullptr, std::memory_order_acquire);
    for (auto& spare : record.spareListeners) {
        if (pending != nullptr) break;
        pending = spare.exchange(nullptr, std::memory_order_acquire);
        // A spare still holds changes the owner has applied; without clearing they would be
        // applied a second time.
        if (pending != nullptr) pending->clear();
    }
    if (pending == nullptr) pending = new CRBTree<CString, int32_t>();
    add(*pending);
    // A plain store loses nothing: writers are serialised by listenerLock and the owner only ever
    // puts null here. Release makes the map's contents visible to the owner's exchange.
    record.pendingListeners.store(pending, std::memory_order_release);
}

void CVizDataList::addPendingListener(int32_t slot, const CString& name) { changePending(slot, name, +1); }

void CVizDataList::removePendingListener(int32_t slot, const CString& name) { changePending(slot, name, -1); }

bool CVizDataList::setSlotName(int32_t slot, const CString& name, int32_t instanceId) {
    if (!validSlot(slot)) return false;
    platform::ScopedLock hold(lock);
    // Ownership moves even when the text is unchanged, but then the counter stays put and the
    // result is false.
    nameOwners[slot] = instanceId;
    if (slotNames[slot] == name) return false;
    slotNames[slot] = name;
    ++changeCounter;
    return true;
}

// Treats names as the instance's full set. If instance 3 owns slots 4 and 5 and passes 5 unchanged
// plus a new 6, slot 4 is cleared and 6 taken: two changes, but changeCounter rises by one. A slot
// named by another instance is taken over.
bool CVizDataList::setInstanceSlotNames(const CRBTree<int32_t, CString>& names, int32_t instanceId) {
    platform::ScopedLock hold(lock);
    int32_t changes = 0;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (nameOwners[slot] == instanceId && names.find(slot) == nullptr) {
            nameOwners[slot] = -1;
            slotNames[slot] = CString();
            ++changes;
        }
    }
    for (auto& entry : names) {
        if (!validSlot(entry.key)) continue;
        // A new owner counts as a change here even with the same text, unlike in setSlotName.
        if (nameOwners[entry.key] == instanceId && slotNames[entry.key] == entry.value) continue;
        nameOwners[entry.key] = instanceId;
        slotNames[entry.key] = entry.value;
        ++changes;
    }
    if (changes == 0) return false;
    ++changeCounter;
    return true;
}

CError* CVizDataList::writeSlotNames(COutputStream& stream) {
    // Held across both passes, so the count written first matches the slot and name pairs that
    // follow. A failing write returns at once, leaving the stream partly written.
    platform::ScopedLock hold(lock);
    int32_t count = 0;
    for (const CString& name : slotNames) {
        if (!name.isEmpty()) ++count;
    }
    if (CError* e = stream.writeInt32(count)) return QEL_PASS(e);
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (slotNames[slot].isEmpty()) continue;
        if (CError* e = stream.writeInt32(slot)) return QEL_PASS(e);
        if (CError* e = stream.writeString(slotNames[slot])) return QEL_PASS(e);
    }
    return nullptr;
}

int32_t CVizDataList::getChangeCounter() {
    platform::ScopedLock hold(lock);
    return changeCounter;
}

CString CVizDataList::getSlotName(int32_t slot) {
    // An empty result can mean a slot out of range or one without a name.
    if (!validSlot(slot)) return CString();
    platform::ScopedLock hold(lock);
    return slotNames[slot];
}

int32_t CVizDataList::getNameOwner(int32_t slot) {
    if (!validSlot(slot)) return -1;
    platform::ScopedLock hold(lock);
    return nameOwners[slot];
}

}  // namespace qel
