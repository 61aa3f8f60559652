// Lock states of parameter operations: one lock entry per call chain and host calls deferred past the last parameter lock.
#include "Sources/Audio/Params/CAudioParamLock.h"

#include <cstring>
#include <new>

namespace qel {

namespace {
// The first lock state the calling thread entered and has not left yet; deferred calls of
// every later state of the thread collect there.
thread_local CAudioParamLock* t_threadFirst = nullptr;
}  // namespace

// ---- CAudioParamDeferredCalls --------------------------------------------------------------

CAudioParamDeferredCalls::~CAudioParamDeferredCalls() {
    if (data_ != inline_) freeBlock(data_);
}

void CAudioParamDeferredCalls::add(void* target, CAudioParamDeferredFn fn, int32_t index,
                                   double value) {
    for (int32_t i = 0; i < count_; ++i) {
        Call& call = data_[i];
        if (call.target == target && call.fn == fn && call.index == index) {
            call.value = value;
            return;
        }
    }
    if (count_ == capacity_) {
        const int32_t capacity = capacity_ * 2 + 1;
        auto* block = static_cast<Call*>(allocBlock(sizeof(Call) * static_cast<size_t>(capacity)));
        std::memcpy(block, data_, sizeof(Call) * static_cast<size_t>(count_));
        if (data_ != inline_) freeBlock(data_);
        data_ = block;
        capacity_ = capacity;
    }
    data_[count_++] = Call{target, fn, index, value};
}

void CAudioParamDeferredCalls::runAll() {
    // Index walk: a call may append to this list (and move its storage).
    for (int32_t i = 0; i < count_; ++i) {
        const Call call = data_[i];
        call.fn(call.target, call.index, call.value);
    }
    count_ = 0;
}

// ---- CAudioParamLock -----------------------------------------------------------------------

CAudioParamLock::~CAudioParamLock() { leave(); }

void CAudioParamLock::enter(platform::RecursiveMutex& mutex, CAudioParamLock* outerState) {
    if (active_) return;
    active_ = true;
    if (outerState != nullptr) {
        outer = outerState->outer != nullptr ? outerState->outer : outerState;
        return;
    }
    mutex.lock();
    heldLock = &mutex;
    if (t_threadFirst == nullptr) {
        t_threadFirst = this;
        threadFirst_ = true;
    }
}

CAudioParamLock* CAudioParamLock::collector() {
    CAudioParamLock* state = outer != nullptr ? outer : this;
    // A state nested in another chain of the same thread hands its calls to the thread's first.
    if (!state->threadFirst_ && t_threadFirst != nullptr) return t_threadFirst;
    return state;
}

void CAudioParamLock::addDeferredCall(void* target, CAudioParamDeferredFn fn, int32_t index,
                                      double value) {
    CAudioParamLock* state = collector();
    if (state->deferred == nullptr) {
        state->deferred =
            new (allocBlock(sizeof(CAudioParamDeferredCalls))) CAudioParamDeferredCalls();
    }
    state->deferred->add(target, fn, index, value);
}

bool CAudioParamLock::isHeldByThisThread() { return t_threadFirst != nullptr; }

void CAudioParamLock::leave() {
    if (!active_) return;
    active_ = false;
    if (heldLock != nullptr) {
        heldLock->unlock();
        heldLock = nullptr;
    }
    if (threadFirst_) {
        threadFirst_ = false;
        t_threadFirst = nullptr;
    }
    if (deferred != nullptr) {
        // Only the thread's first state collects calls, so no parameter lock taken through a
        // lock state is held by this thread any more.
        deferred->runAll();
        deferred->~CAudioParamDeferredCalls();
        freeBlock(deferred);
        deferred = nullptr;
    }
    outer = nullptr;
}

}  // namespace qel
