// Change records queued for the audio side (shared by reference count) and their FIFO lists.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// A change copied for the audio side: its own values (16 inline) and, for non-numeric data,
// its own item set holding clones of the items. Shared by the queues that hold it; whoever
// drops the last reference frees it.
class CAudioParamPendingChange {
public:
    // A new record, reference count 1, holding a copy of change (source, header, values, items).
    static CAudioParamPendingChange* create(const void* listener, const CAudioParamChange& change,
                                            double timeStamp);

    // One more holder. Any thread; the count is atomic.
    void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // One holder less; frees the record when it was the last.
    void release();
    int32_t refCount() const { return refCount_.load(std::memory_order_relaxed); }

    // Folds a later change c into this record when the result of applying the record equals
    // applying the record and then c; true when it did. The record keeps its source and time
    // stamp. Format mismatches and gaps between the two ranges refuse the merge.
    bool merge(const CAudioParamChange& c);

    double timeStamp = 0.0;          // audio-side time line; -1 for initial states
    const void* listener = nullptr;  // key of the queue owner (the changed parameter)
    CAudioParamChange change;        // values -> values_, items -> items_

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CAudioParamPendingChange() = default;
    ~CAudioParamPendingChange() = default;
    // Points change.values / change.items at the own storage after the values changed.
    void bindStorage();
    // Stores element k of c (0 <= k < c.count) at element index `at` of values_ (numeric: the
    // esize doubles; otherwise a clone of the item under a new key).
    void storeElement(const CAudioParamChange& c, int32_t k, int32_t at);
    // Removes the items of elements from .. to-1 of the record (non-numeric data only).
    void removeItems(int32_t from, int32_t to);

    CAudioParamValueList values_;
    CAudioParamData items_;
    std::atomic<int32_t> refCount_{1};
};

// First-in first-out list of record pointers. Each entry holds one reference to its record.
// Nodes come from a pool of blocks owned by the list: block k holds 2^k nodes, at most 24
// blocks (16777215 nodes); blocks are freed only with the list, so after warm-up appending
// and clearing never allocate. No lock: the owner serialises use (the collector's batch lock for
// its batch; the graph thread for parameter and process queues).
class CAudioParamPendingList {
public:
    struct Node {
        CAudioParamPendingChange* record;
        Node* next;
    };
    static constexpr int32_t kMaxBlocks = 24;
    // Not on the audio thread: gives the pooled allocator's classes of the first
    // kReservedNodeBlocks node blocks their reserve (see poolReserveFor), so that a list on
    // the audio thread that grows into one of them finds blocks waiting.
    static constexpr int32_t kReservedNodeBlocks = 8;
    static void reserveNodeBlocks();

    CAudioParamPendingList() = default;
    CAudioParamPendingList(const CAudioParamPendingList&) = delete;
    CAudioParamPendingList& operator=(const CAudioParamPendingList&) = delete;
    // Drops the reference of every record still held, then frees the node blocks.
    ~CAudioParamPendingList();

    // Copies the change into a new record appended at the tail and returns it (the list holds
    // its only reference). Null when the node pool is exhausted (the record is not made).
    CAudioParamPendingChange* add(const void* listener, const CAudioParamChange& change,
                                  double timeStamp);
    // Appends an existing record and takes one more reference to it; false (no reference
    // taken) when the node pool is exhausted.
    bool append(CAudioParamPendingChange* record);
    // Folds the change into the queued record of the same listener and group whose time stamp
    // equals timeStamp within 2^-52, unless a whole-set record of that listener queued after it
    // (and not earlier in time) stands between; whole-set changes are never merged. True when
    // it merged.
    bool tryMerge(const void* listener, const CAudioParamChange& change, double timeStamp);
    // Drops every entry's reference; the nodes go back to the free list.
    void clear();

    bool isEmpty() const { return head_ == nullptr; }
    int32_t count() const { return count_; }
    // Walk: head(), then node->next until null.
    const Node* head() const { return head_; }

private:
    Node* takeNode();

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* free_ = nullptr;
    int32_t count_ = 0;
    int32_t blockCount_ = 0;
    Node* blocks_[kMaxBlocks] = {};
};

}  // namespace qel
