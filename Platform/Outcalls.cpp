// Calls out of the plug-in queued per thread until its outermost entry ends.
#include "Platform/Outcalls.h"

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

thread_local int32_t t_outcalls = 0;  // calls out running on this thread, nested

// Runs one call unless its gate was closed, marked as a call out.
void runOutcall(const Outcall& call) {
    if (call.fn == nullptr) return;  // made already (runQueuedOutcalls)
    if (call.gate != nullptr && call.gate->isClosed()) return;
    OutcallScope mark;
    call.fn(call.target, call.opcode, call.index, call.value, call.opt);
}

}  // namespace

EntryScope::EntryScope() { ++entryState().depth; }

EntryScope::~EntryScope() {
    EntryState& state = entryState();
    if (state.depth == 1 && !state.flushing) {
        // What a call out queues (the host calls back in) is appended and runs in turn; each
        // call is copied out first, as the queue may grow under it.
        state.flushing = true;
        for (size_t next = 0; next < state.queue.size(); ++next) {
            const Outcall call = state.queue[next];
            runOutcall(call);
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
        runOutcall(call);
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
        runOutcall(call);
    }
}

OutcallScope::OutcallScope() { ++t_outcalls; }
OutcallScope::~OutcallScope() { --t_outcalls; }
bool insideOutcall() { return t_outcalls > 0; }

}  // namespace qel::platform
