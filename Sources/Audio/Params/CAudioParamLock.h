// Lock state of one parameter operation, its deferred calls, and the change context passed down nested operations.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

class CAudioParamPendingList;
class CAudioParamUndoRecorder;

// A call that must not run while a parameter lock is held (host automation): target, its
// operation, and the (index, value) it is called with.
using CAudioParamDeferredFn = void (*)(void* target, int32_t index, double value);

// Ordered list of deferred calls: two entries inline, growth capacity x 2 + 1 (pooled blocks).
// Adding a call whose target, operation and index equal an existing entry's replaces that
// entry's value instead of appending, so a host sees one call with the last value.
// No lock: a list belongs to one lock state on one thread.
class CAudioParamDeferredCalls {
public:
    struct Call {
        void* target;
        CAudioParamDeferredFn fn;
        int32_t index;
        double value;
    };
    static constexpr int32_t kInlineCount = 2;

    CAudioParamDeferredCalls() = default;
    CAudioParamDeferredCalls(const CAudioParamDeferredCalls&) = delete;
    CAudioParamDeferredCalls& operator=(const CAudioParamDeferredCalls&) = delete;
    ~CAudioParamDeferredCalls();

    void add(void* target, CAudioParamDeferredFn fn, int32_t index, double value);
    // Runs every call in the order added, then empties the list. A call may add new calls to
    // this list (they run in the same pass).
    void runAll();
    void clear() { count_ = 0; }

    int32_t count() const { return count_; }
    const Call& operator[](int32_t i) const { return data_[i]; }

private:
    int32_t count_ = 0;
    int32_t capacity_ = kInlineCount;
    Call inline_[kInlineCount] = {};
    Call* data_ = inline_;
};

// The lock state of one parameter operation. An operation called without an outer state
// enters its parameter's lock and is the outermost; given an outer state it takes no lock and
// hands its deferred calls to the outermost state.
//
// Deferred calls run only when no parameter lock taken through a lock state is held by the
// thread any more: a state that enters a lock while the same thread already holds one through
// another operation (an observer that changes a second parameter without passing the state it
// was given, or re-entry of the same parameter) hands its deferred calls to the thread's first
// state, which runs them after it has released its own lock. So the host is never called with
// a parameter lock held, however the operations nest.
//
//   state A (outermost, thread-first)  lock(A.param) ... leave: unlock, run deferred
//     state B (outer = A)               no lock; deferred -> A
//     state C (no outer, same thread)   lock(C.param) ... leave: unlock; deferred -> A
//
// Lives on the stack of the operation; not copyable. Allocates only when more than two
// deferred calls are queued (the list itself is created on demand from the pooled allocator).
class CAudioParamLock {
public:
    CAudioParamLock() = default;
    CAudioParamLock(const CAudioParamLock&) = delete;
    CAudioParamLock& operator=(const CAudioParamLock&) = delete;
    // Leaves the state when the owner forgot to (same as leave()).
    ~CAudioParamLock();

    // Starts the state: with outerState, nested (no lock taken); without, enters mutex.
    void enter(platform::RecursiveMutex& mutex, CAudioParamLock* outerState);
    // Ends the state: the outermost leaves its lock and, when it is the first state of its
    // thread, then runs every deferred call (its own and those handed to it) and frees the list.
    // Idempotent.
    void leave();

    // Queues a call to run after the last parameter lock of this thread is released.
    void addDeferredCall(void* target, CAudioParamDeferredFn fn, int32_t index, double value);

    // The state that collects deferred calls for this one.
    CAudioParamLock* collector();
    // True while the calling thread holds a parameter lock through some lock state.
    static bool isHeldByThisThread();

    CAudioParamLock* outer = nullptr;               // outermost state when nested, else null
    platform::RecursiveMutex* heldLock = nullptr;   // the lock this (outermost) state entered
    CAudioParamDeferredCalls* deferred = nullptr;   // created on demand

private:
    bool active_ = false;
    bool threadFirst_ = false;  // this state is the first lock state of its thread
};

// The change context of one operation, passed to nested operations.
struct CAudioParamApplyContext {
    CAudioParamUndoRecorder* undoData = nullptr;   // open undo step, or null
    CAudioParamPendingList* pendingList = nullptr; // queue into this instead of the batch
    bool isImmediate = false;   // deliver straight to the parameter's queue and its processes
    double timeStamp = 0.0;     // audio-side time of the change; -1 for initial states
    bool isDelivered = false;   // the audio side already has the change: not queued again
};

}  // namespace qel
