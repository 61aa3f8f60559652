// One audio process's subscription to one shared parameter, the pool of such records, and the match rule.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class CAudioParam;
class CAudioParamPendingList;
class CAudioParamStorage;
struct CAudioParamChange;

// What the collector knows of a bound process: the queue it appends the parameter's change
// records to, the process's storage of the parameter, the byte it sets to 1 whenever it
// appended records (the process clears it after handling its queue), and the group and
// element the process uses (-1: all). The process owns the queue, the storage and the byte;
// they must outlive the binding (bindings live as long as their parameter).
struct CAudioParamBinding {
    CAudioParam* param = nullptr;
    CAudioParamPendingList* processChanges = nullptr;
    CAudioParamStorage* processValues = nullptr;
    uint8_t* changedFlag = nullptr;
    int32_t group = -1;
    int32_t element = -1;
    CAudioParamBinding* next = nullptr;  // next binding of the same parameter
    // Out of the live list while its process is parked (CAudioParamBindingPool::detach).
    bool detached = false;

    // True when the change concerns a process bound to (group, element): a whole-set change
    // always; otherwise the group matches (equal, binding -1, or a single-group format and
    // group 0) and the element matches (binding -1, a single-element format and first 0, or
    // the binding's element lies at or after first and inside the range unless truncating).
    static bool matches(const CAudioParamChange& change, int32_t group, int32_t element);
    bool matches(const CAudioParamChange& change) const { return matches(change, group, element); }
};

// The binding records of one parameter: pages of 16 records from the pooled allocator, a free
// list, and the live list with the newest binding first. Records are released only with the
// pool. No lock: used by the thread that builds or runs the graph; heldCount may be read anywhere.
class CAudioParamBindingPool {
public:
    static constexpr int32_t kPageSize = 16;

    CAudioParamBindingPool() = default;
    CAudioParamBindingPool(const CAudioParamBindingPool&) = delete;
    CAudioParamBindingPool& operator=(const CAudioParamBindingPool&) = delete;
    ~CAudioParamBindingPool();

    // A cleared record put at the head of the live list.
    CAudioParamBinding* acquire();
    // Unlinks a live or detached record (its process is going away) and puts it on the free list.
    void release(CAudioParamBinding* binding);
    // Takes a live record out of the live list (its process is parked): it keeps its contents
    // and receives nothing until attach puts it back at the head of the live list.
    void detach(CAudioParamBinding* binding);
    void attach(CAudioParamBinding* binding);
    // The newest binding, then next ... until null.
    CAudioParamBinding* first() const { return live_; }
    // Any thread: the records acquired and not released (live and detached), a bound on the
    // queues one change of the parameter reaches.
    int32_t heldCount() const { return held_.load(std::memory_order_relaxed); }

private:
    struct Page {
        Page* nextPage;
        CAudioParamBinding records[kPageSize];
    };

    Page* pages_ = nullptr;
    CAudioParamBinding* free_ = nullptr;
    CAudioParamBinding* live_ = nullptr;
    std::atomic<int32_t> held_{0};
};

}  // namespace qel
