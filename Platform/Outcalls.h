// Calls out of the plug-in made once none of its locks is held, and the mark of a thread that is
// inside one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace qel::platform {

// A host may hold a lock of its own when it calls into the plug-in and take the same lock in
// the plug-in's callbacks; so no call out (to the host) is made while the plug-in holds a lock
// of its own. Every entry into the plug-in (a host call; on Windows also the host's message loop
// running one of our window procedures) opens an EntryScope; a call out that the entry's work
// makes meanwhile is queued on the thread and runs, in order, when the outermost scope ends,
// after the entry has released everything it took:
//
//   host --> EntryScope { locks ... callOutside(a) ... callOutside(b) ... unlocked } --> a, b
//
// Outside any entry (the audio thread's process call, the instance's creation) a call out is
// made at once. A call out may call back into the plug-in: that call opens a nested scope, and
// what it queues runs after what was queued before it.
class EntryScope {
public:
    EntryScope();
    ~EntryScope();
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;
};

// The life of an object that calls out, shared with the calls queued for it (each holds the
// gate): once closed, queued calls are dropped. Closing never waits for a call running on
// another thread: the host that runs it may be waiting for a lock that the closing thread
// holds. So a call must need nothing of the object but what the gate holds: derive from it and
// keep there what the calls use.
class OutcallGate {
public:
    OutcallGate() = default;
    virtual ~OutcallGate() = default;
    OutcallGate(const OutcallGate&) = delete;
    OutcallGate& operator=(const OutcallGate&) = delete;
    // Any thread; after it no call of this gate starts.
    void close() { m_closed.store(true, std::memory_order_release); }
    bool isClosed() const { return m_closed.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_closed{false};
};

// One call out: fn(target, opcode, index, value, opt).
using OutcallFn = intptr_t (*)(void* target, int32_t opcode, int32_t index, intptr_t value, float opt);

// Makes the call now when the calling thread is inside no entry, else queues it for the end of
// the outermost one; `target` is what the call is made with (the gate or what it holds). Never
// from a real-time thread inside an entry (queuing may allocate).
void callOutside(const std::shared_ptr<OutcallGate>& gate, OutcallFn fn, void* target, int32_t opcode,
                 int32_t index, intptr_t value, float opt);

// Makes now, in order, the calls queued on this thread for the gate's object (before the object
// goes: the host hears what its last work queued). Only where the caller holds none of our locks.
void runQueuedOutcalls(const std::shared_ptr<OutcallGate>& gate);

// Marks the calling thread as calling out for the scope's life (every call to the host, queued
// or made at once): a host that calls back in from there is answered without delivering
// anything (insideOutcall).
class OutcallScope {
public:
    OutcallScope();
    ~OutcallScope();
    OutcallScope(const OutcallScope&) = delete;
    OutcallScope& operator=(const OutcallScope&) = delete;
};
bool insideOutcall();

}  // namespace qel::platform
