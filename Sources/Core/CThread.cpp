// Worker thread base class and the process-wide thread-name registry.
#include "Sources/Core/CThread.h"

#include <cerrno>
#include <new>

#include "Sources/Core/CError.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSystem.h"

namespace qel {

namespace {

// Thread id -> name. Built on first use, destroyed at unload; every access holds the lock.
struct ThreadNameRegistry {
    platform::RecursiveMutex lock;
    CRBTree<uint32_t, CString> names;
};

ThreadNameRegistry& threadNames() {
    static ThreadNameRegistry registry;
    return registry;
}

}  // namespace

void registerThreadName(uint32_t threadId, const CString& name) {
    ThreadNameRegistry& registry = threadNames();
    platform::ScopedLock guard(registry.lock);
    registry.names.findOrInsert(threadId)->value.assign(name);
}

void unregisterThreadName(uint32_t threadId) {
    ThreadNameRegistry& registry = threadNames();
    platform::ScopedLock guard(registry.lock);
    if (auto* node = registry.names.find(threadId)) registry.names.erase(node);
}

bool findThreadName(uint32_t threadId, CString& name) {
    ThreadNameRegistry& registry = threadNames();
    platform::ScopedLock guard(registry.lock);
    const auto* node = registry.names.find(threadId);
    if (!node) return false;
    name.assign(node->value);
    return true;
}

CThread::CThread(const CString& name) : m_name(name) {}

CThread::~CThread() {
    stop();
    for (platform::AutoResetEvent*& event : m_events) {
        delete event;
        event = nullptr;
    }
}

CError* CThread::runThread(bool timeCritical) {
    if (m_running) {
        return QEL_ERROR("@qelstr_CThread_runThread_AlreadyRunning Thread is already running.");
    }
    for (platform::AutoResetEvent*& event : m_events) {
        if (event) continue;  // kept from an earlier start
        event = new (std::nothrow) platform::AutoResetEvent();
        if (!event) {
            return QEL_ERROR("@qelstr_CThread_runThread_createEvent Unable to create a thread "
                             "update event (error %1)",
                             ENOMEM);
        }
    }
    if (const int err = m_thread.start([this] { threadStartRoutine(this); }, timeCritical)) {
        return QEL_ERROR("@qelstr_CThread_runThread_createThread Thread creation error %1", err);
    }
    m_threadId = m_thread.id();
    if (!m_name.isEmpty()) registerThreadName(m_threadId, m_name);
    m_running = true;
    return nullptr;
}

void CThread::stop() {
    if (!m_running) return;
    m_events[1]->set();
    m_thread.join();
    if (!m_name.isEmpty()) unregisterThreadName(m_threadId);
    m_running = false;
}

uint32_t CThread::threadStartRoutine(CThread* self) {
    // Masks every floating-point exception and rounds to nearest for run(); the thread's
    // previous state comes back on return.
    platform::FloatingPointGuard fpGuard;
    if (CError* err = self->run()) showFatalError(err);
    return 0;
}

}  // namespace qel
