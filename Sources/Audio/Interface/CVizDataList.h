// The process-wide export slot registry: 48 slots through which instances show each other's data.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;
class COutputStream;

// One published item of a slot: the publisher's clock when added, the item (owned; export slot
// = the slot index, time 0), the instance ids of the editors that received it and the number
// of readers expected when it was published.
struct CVizSpectrumNode {
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    double time = 0.0;
    CAudioVizData* item = nullptr;
    CSmallArray<int32_t> readers;  // 8 ids inside the node
    int32_t expectedReaders = 0;
    CVizSpectrumNode* previous = nullptr;
    CVizSpectrumNode* next = nullptr;
};

// The published items of one visualisation name, oldest first.
struct CVizNodeList {
    CVizSpectrumNode* head = nullptr;
    CVizSpectrumNode* tail = nullptr;
    int32_t count = 0;

    void append(CVizSpectrumNode* node);
    void unlink(CVizSpectrumNode* node);
    void clear();  // deletes the nodes and their items
};

// One export slot. dataLock guards free, owner and items. The editors' threads change the
// listeners under listenerLock: the count of every name (activeCounts) and the changes since
// the owning instance last took them. The owner's audio thread takes those without a lock:
//
//   editor thread (listenerLock held): pendingListeners --exchange out--> add the change
//     (to an empty map from spareListeners, else a new one) --store back-->
//   owner's audio thread: takePendingListeners (exchange for null), applies the changes,
//     recyclePendingListeners (into spareListeners: the next writer empties and reuses it)
//
// A writer makes a map only when no map is pending and both spares are empty, that is while
// the owner holds the only other one: there are never more than two, and a map given back
// always finds a spare free.
//
// A claim or a release of the binding reads activeCounts under listenerLock.
class CVizSlotRecord {
public:
    CVizSlotRecord() = default;
    ~CVizSlotRecord();
    CVizSlotRecord(const CVizSlotRecord&) = delete;
    CVizSlotRecord& operator=(const CVizSlotRecord&) = delete;

    // Frees the slot (owner -1) and deletes every published node; listener changes and counts
    // stay for the editors that still listen.
    void release();
    // Appends a node at the newest end of the name's list (item owned from now on).
    void pushItem(const CString& name, CAudioVizData* item, double time, int32_t expectedReaders);
    // Deletes, per name, nodes from the oldest end while their time is below now - 0.75 s.
    void pruneItems(double now);
    // Swaps the pending listener changes out (the caller owns the map; null when none). Never
    // locks or allocates.
    CRBTree<CString, int32_t>* takePendingListeners();
    // The owner's audio thread: a map takePendingListeners gave, applied, kept for the next
    // change (freed and emptied by the editors' threads, never here).
    void recyclePendingListeners(CRBTree<CString, int32_t>* map);
    // The reader's undelivered nodes of name, newest first (stopping at the first node the
    // reader already has); each is handed to write (which returns its error); a node that
    // every expected reader now has is deleted, else the reader is noted on it. A failing
    // write ends the walk with that node counted as undelivered.
    template <class Write>
    CError* deliver(const CString& name, int32_t reader, Write&& write);
    int32_t nodeCount(const CString& name);
    int32_t getOwner();
    bool isFree();

    static constexpr double kNodeLifetime = 0.75;  // seconds

    platform::RecursiveMutex dataLock;
    bool free = true;
    int32_t owner = -1;
    CRBTree<CString, CVizNodeList> items;
    platform::RecursiveMutex listenerLock;
    std::atomic<CRBTree<CString, int32_t>*> pendingListeners{nullptr};  // owned; no entry holds 0
    std::atomic<CRBTree<CString, int32_t>*> spareListeners[2] = {};     // owned; applied
    CRBTree<CString, int32_t> activeCounts;  // listeners per name (no entry holds 0)
};

// The registry (one per process, shared by every instance). lock guards the names, their
// owners and the change counter. Every operation holds exactly one lock and calls out under
// none. Slot indexes outside 0..47 are refused (null, false, nothing).
class CVizDataList {
public:
    static constexpr int32_t kSlotCount = 48;

    CVizDataList();
    ~CVizDataList() = default;
    CVizDataList(const CVizDataList&) = delete;
    CVizDataList& operator=(const CVizDataList&) = delete;

    // The process's registry, created under the creation lock on first use; instanceId
    // receives the next instance id (1 for the first collector).
    static CVizDataList* attach(int32_t& instanceId);
    // The registry when one exists (tests, module unload).
    static CVizDataList* existing();
    // Destroys the process's registry (module unload, tests).
    static void destroyShared();

    CVizSlotRecord* claimSlot(int32_t slot, int32_t instanceId);
    CVizSlotRecord* slotAt(int32_t slot);
    void addPendingListener(int32_t slot, const CString& name);
    void removePendingListener(int32_t slot, const CString& name);
    bool setSlotName(int32_t slot, const CString& name, int32_t instanceId);
    bool setInstanceSlotNames(const CRBTree<int32_t, CString>& names, int32_t instanceId);
    CError* writeSlotNames(COutputStream& stream);
    int32_t getChangeCounter();
    CString getSlotName(int32_t slot);
    int32_t getNameOwner(int32_t slot);

    platform::RecursiveMutex lock;
    int32_t changeCounter = 0;
    CString slotNames[kSlotCount];
    int32_t nameOwners[kSlotCount];
    CVizSlotRecord slots[kSlotCount];
    int32_t instanceCounter = 0;

private:
    void changePending(int32_t slot, const CString& name, int32_t delta);
};

template <class Write>
CError* CVizSlotRecord::deliver(const CString& name, int32_t reader, Write&& write) {
    platform::ScopedLock hold(dataLock);
    auto* list = items.find(name);
    if (list == nullptr) return nullptr;
    CVizSpectrumNode* node = list->value.tail;
    while (node != nullptr) {
        for (int32_t i = 0; i < node->readers.count(); ++i) {
            if (node->readers[i] == reader) return nullptr;  // older nodes were delivered before
        }
        CVizSpectrumNode* older = node->previous;
        if (CError* err = write(*node->item)) return err;
        if (node->readers.count() + 1 >= node->expectedReaders) {
            list->value.unlink(node);
            delete node->item;
            delete node;
        } else {
            node->readers.add(reader);
        }
        node = older;
    }
    return nullptr;
}

}  // namespace qel
