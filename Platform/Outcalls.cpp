// Calls out of the plug-in queued per thread until its outermost entry ends.
#include "Platform/Outcalls.h"

#include <thread>
#include <vector>

#include "Platform/ThreadLocalObject.h"

namespace qel::platform {

namespace {

struct Outcall {
    std::shared_ptr<OutcallGate> gate;
    OutcallFn fn = nullptr;
    void* target = nullptr;
    int32_t opcode = 0;
    int32_t index = 0;
    intptr_t value = 0;
    float opt = 0.0f;
};

// One thread's entries: how deep they nest, and the calls queued until the outermost ends.
struct EntryState {
    int32_t depth = 0;
    bool flushing = false;
    std::vector<Outcall> queue;
};

EntryState& entryState() { return ThreadLocalObject<EntryState>::get(); }

thread_local int32_t t_outcalls = 0;     // calls out running on this thread, nested
thread_local OutcallGate* t_inside = nullptr;  // the gate of the innermost one

}  // namespace

// Runs one call inside its gate, marked as a call out.
class OutcallRunner {
public:
    static void run(const Outcall& call) {
        if (call.fn == nullptr) return;  // made already (runQueuedOutcalls)
        OutcallGate* gate = call.gate.get();
        if (gate != nullptr && !gate->enter()) return;
        OutcallGate* outer = t_inside;
        t_inside = gate;
        {
            OutcallScope mark;
            call.fn(call.target, call.opcode, call.index, call.value, call.opt);
        }
        t_inside = outer;
        if (gate != nullptr) gate->leave();
    }
    // How many of the gate's calls the calling thread is inside.
    static int32_t ownShare(const OutcallGate* gate) { return t_inside == gate ? 1 : 0; }
};

bool OutcallGate::enter() {
    m_running.fetch_add(1, std::memory_order_acq_rel);
    if (m_closed.load(std::memory_order_acquire)) {
        m_running.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

void OutcallGate::leave() { m_running.fetch_sub(1, std::memory_order_acq_rel); }

void OutcallGate::close() {
    m_closed.store(true, std::memory_order_release);
    const int32_t own = OutcallRunner::ownShare(this);
    while (m_running.load(std::memory_order_acquire) > own) std::this_thread::yield();
}

EntryScope::EntryScope() { ++entryState().depth; }

EntryScope::~EntryScope() {
    EntryState& state = entryState();
    if (state.depth == 1 && !state.flushing) {
        // What a call out queues (the host calls back in) is appended and runs in turn; each
        // call is copied out first, as the queue may grow under it.
        state.flushing = true;
        for (size_t next = 0; next < state.queue.size(); ++next) {
            const Outcall call = state.queue[next];
            OutcallRunner::run(call);
        }
        state.queue.clear();
        state.flushing = false;
    }
    --state.depth;
}

void callOutside(const std::shared_ptr<OutcallGate>& gate, OutcallFn fn, void* target, int32_t opcode,
                 int32_t index, intptr_t value, float opt) {
    const Outcall call{gate, fn, target, opcode, index, value, opt};
    EntryState& state = entryState();
    if (state.depth == 0) {
        OutcallRunner::run(call);
        return;
    }
    state.queue.push_back(call);
}

void runQueuedOutcalls(const std::shared_ptr<OutcallGate>& gate) {
    EntryState& state = entryState();
    for (size_t next = 0; next < state.queue.size(); ++next) {
        if (state.queue[next].gate != gate || state.queue[next].fn == nullptr) continue;
        const Outcall call = state.queue[next];
        state.queue[next].fn = nullptr;
        OutcallRunner::run(call);
    }
}

OutcallScope::OutcallScope() { ++t_outcalls; }
OutcallScope::~OutcallScope() { --t_outcalls; }
bool insideOutcall() { return t_outcalls > 0; }

}  // namespace qel::platform
