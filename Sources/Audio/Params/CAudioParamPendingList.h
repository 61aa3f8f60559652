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
    // The listener's next record in the writers' batch that this record went into last (its
    // collector's, under the batch lock): the records of one listener in a batch, in order.
    CAudioParamPendingChange* nextInBatch = nullptr;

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

// The nodes of one instance's audio-side change lists (each parameter's pending list, each
// bound process's queue), shared by those lists so that the room a batch of changes will take
// on the audio side can be made before the batch gets there:
//
//   writers (batch lock)    reserve(n): blocks made here until supplied >= in use + reserved
//                           --- pushed to the donated chain (atomic) --->
//   graph thread            take / give: own free chain, refilled from the donated chain;
//                           handedOver(n) once the batch's records are in the lists
//
// So the graph thread takes a node block only for records no writer announced (changes made
// on the graph thread itself) and none is free: from the pooled allocator's reserve of the
// block size (CAudioParamPendingList::reserveNodeBlocks). Blocks are freed with the store.
class CAudioParamNodeStore {
public:
    struct Node {
        CAudioParamPendingChange* record;
        Node* next;
    };
    // A block is one pooled block: its link and 127 nodes.
    static constexpr int32_t kNodesPerBlock = 127;
    static constexpr uint64_t kBlockBytes = 2048;

    CAudioParamNodeStore() = default;
    CAudioParamNodeStore(const CAudioParamNodeStore&) = delete;
    CAudioParamNodeStore& operator=(const CAudioParamNodeStore&) = delete;
    // After every list that takes from it has gone.
    ~CAudioParamNodeStore();

    // A writer (serialised with the other writers by the batch lock; not on the audio thread):
    // the batch being built will take `nodes` more nodes on the graph thread when it is handed
    // over. Makes blocks until the nodes not in use cover every reservation not yet handed over.
    void reserve(int64_t nodes);
    // Graph thread: a batch whose records took their nodes, reserved for `nodes`, was handed over.
    void handedOver(int64_t nodes);
    // Graph thread: a free node (record and link null); null only without memory.
    Node* take();
    // Graph thread: a node back to the free chain.
    void give(Node* node);

    // Any thread, for tests and diagnostics: the nodes of every block, those in lists, and the
    // blocks the graph thread had to make itself.
    int64_t suppliedNodes() const { return supplied_.load(std::memory_order_relaxed); }
    int64_t nodesInUse() const { return inUse_.load(std::memory_order_relaxed); }
    int32_t graphThreadBlocks() const { return graphBlockCount_.load(std::memory_order_relaxed); }

private:
    struct Block {
        Block* next;
        uint64_t unused;  // keeps the nodes at the block's 16-byte alignment
        Node nodes[kNodesPerBlock];
    };
    static Block* makeBlock(Node*& first, Node*& last);

    std::atomic<Node*> donated_{nullptr};  // writers push, the graph thread takes it whole
    std::atomic<int64_t> supplied_{0};     // nodes in every block
    std::atomic<int64_t> inUse_{0};        // written by the graph thread only
    std::atomic<int64_t> reserved_{0};     // reserved by writers, not yet handed over
    std::atomic<int32_t> graphBlockCount_{0};
    Node* free_ = nullptr;                 // graph thread
    Block* writerBlocks_ = nullptr;        // writers (batch lock)
    Block* graphBlocks_ = nullptr;         // graph thread
};

// First-in first-out list of record pointers. Each entry holds one reference to its record.
// Nodes come either from a node store (setNodeStore, the audio-side lists) or from a pool of
// blocks owned by the list: block k holds 2^k nodes, at most 24 blocks (16777215 nodes); blocks
// are freed only with the list, so after warm-up appending and clearing never allocate. No
// lock: the owner serialises use (the collector's batch lock for its batch; the graph thread
// for parameter and process queues).
class CAudioParamPendingList {
public:
    using Node = CAudioParamNodeStore::Node;
    static constexpr int32_t kMaxBlocks = 24;
    // Not on the audio thread: gives the pooled allocator's classes of the first
    // kReservedNodeBlocks node blocks and of a node store's blocks their reserve (see
    // poolReserveFor), so that a list on the audio thread that grows into one of them finds
    // blocks waiting.
    static constexpr int32_t kReservedNodeBlocks = 8;
    static void reserveNodeBlocks();

    CAudioParamPendingList();
    CAudioParamPendingList(const CAudioParamPendingList&) = delete;
    CAudioParamPendingList& operator=(const CAudioParamPendingList&) = delete;
    // Drops the reference of every record still held, then frees the node blocks.
    ~CAudioParamPendingList();

    // The list takes its nodes from store from now on; only while it holds no node and owns no
    // block (else nothing changes). The store must outlive the list.
    void setNodeStore(CAudioParamNodeStore* store);
    CAudioParamNodeStore* nodeStore() const { return store_; }

    // Copies the change into a new record appended at the tail and returns it (the list holds
    // its only reference). Null when the node pool is exhausted (the record is not made).
    CAudioParamPendingChange* add(const void* listener, const CAudioParamChange& change,
                                  double timeStamp);
    // Appends an existing record and takes one more reference to it; false (no reference
    // taken) when the node pool is exhausted.
    bool append(CAudioParamPendingChange* record);
    // Folds the change into the record of the same group whose time stamp equals timeStamp
    // within 2^-52 among one listener's records in a list (first, then on by nextInBatch, in
    // list order), the last such, unless a whole-set record of the listener queued after it
    // (and not earlier in time) stands between; whole-set changes are never merged. True when
    // it merged.
    static bool tryMergeInChain(CAudioParamPendingChange* first, const CAudioParamChange& change, double timeStamp);
    // Drops every entry's reference; the nodes go back to the free list.
    void clear();
    // Hands each record, in order, to take(record); the entries it took (it returned true)
    // leave the list and their references are dropped, the others stay in their order.
    template <class F>
    void removeTaken(F&& take) {
        Node** link = &head_;
        tail_ = nullptr;
        while (Node* node = *link) {
            if (!take(node->record)) {
                tail_ = node;
                link = &node->next;
                continue;
            }
            *link = node->next;
            --count_;
            dropNode(node);
        }
    }

    bool isEmpty() const { return head_ == nullptr; }
    // Advances with every clear, and no two lists of a process start at the same one: a list
    // of the same address and generation as before is the same list, holding every record it
    // held then that no removeTaken took.
    uint64_t generation() const { return generation_; }
    int32_t count() const { return count_; }
    // Walk: head(), then node->next until null.
    const Node* head() const { return head_; }

    // The nodes the batch in this list reserved in its collector's node store (writers, under
    // the batch lock; handed over and reset with the batch).
    int64_t reservedNodes = 0;

private:
    Node* takeNode();
    // Releases node's record and gives the node back.
    void dropNode(Node* node);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    Node* free_ = nullptr;
    CAudioParamNodeStore* store_ = nullptr;
    int32_t count_ = 0;
    int32_t blockCount_ = 0;
    uint64_t generation_;
    Node* blocks_[kMaxBlocks] = {};
};

}  // namespace qel
