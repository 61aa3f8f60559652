// Worker thread base class and the process-wide thread-name registry.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;

// Work on a thread of its own: a derived class implements run(), the owner starts it with
// runThread() and ends it with stop() (or destruction).
//
// Thread rules: runThread, stop and destruction are called by the owner on one thread; the
// fields carry no lock. run() executes on the new thread and shares the derived object's
// fields with the owner; the derived class decides how results travel back.
// A derived class's destructor must call stop() before it destroys anything run() uses.
class CThread : public CCheckedObject {
public:
    // Keeps a copy of name (same width); an empty name is never entered in the registry.
    // Creates no system object.
    explicit CThread(const CString& name);
    // stop(), then releases the events.
    ~CThread() override;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Creates the two update events when they do not exist yet (they survive stop() and are
    // reused), starts the thread running run() (time-critical: the platform is asked for a
    // real-time priority; a refusal is ignored), registers the name and sets running.
    // Failures: "Thread is already running." (the running thread is untouched), "Unable to
    // create a thread update event (error %1)", "Thread creation error %1" (errno values;
    // afterwards not running).
    CError* runThread(bool timeCritical);

    // When running: signals the second update event, waits for the thread to end without a
    // time limit, unregisters the name and clears running. Otherwise nothing. A run() that
    // never waits on the second event runs to its end before stop() returns.
    void stop();

    // True from a successful runThread until stop(), also after run() has returned.
    bool isRunning() const { return m_running; }
    // Platform id of the thread last started (0 before the first start).
    uint32_t threadId() const { return m_threadId; }
    const CString& name() const { return m_name; }

protected:
    // The work; runs on the new thread. A returned failure goes to showFatalError there.
    virtual CError* run() = 0;

    // Update event 0 (first; never signalled by CThread) or 1 (second; signalled by stop()).
    // Auto-reset. Null before the first runThread, then fixed until destruction. The second
    // event may still be signalled from an earlier stop() that nobody waited for.
    platform::AutoResetEvent* updateEvent(int index) const { return m_events[index & 1]; }

private:
    // Thread entry: floating-point guard, run(), failure to showFatalError. Returns 0.
    static uint32_t threadStartRoutine(CThread* self);

    uint32_t m_threadId = 0;
    platform::AutoResetEvent* m_events[2] = {nullptr, nullptr};  // null: not created yet
    platform::Thread m_thread;
    bool m_running = false;
    CString m_name;
};

// Thread-name registry: thread id -> copy of the name (same width), ascending by id, under
// one lock. Any thread.
// Sets (inserting when absent) the entry of threadId to a copy of name.
void registerThreadName(uint32_t threadId, const CString& name);
// Removes the entry of threadId; nothing when there is none.
void unregisterThreadName(uint32_t threadId);
// Diagnostics: copies the registered name of threadId into name and returns true, or returns
// false (name unchanged) when the id is not registered.
bool findThreadName(uint32_t threadId, CString& name);

}  // namespace qel
