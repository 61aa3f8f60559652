// The locks of the user-interface lives and the scopes that hand them to new windows and targets.
#include "Platform/LifeLock.h"

#include <cstdint>

namespace qel::platform {

namespace {

// The life whose scope is open on this thread, held by that scope (or entry) object: a plain
// pointer, since a thread_local with a destructor is not safe in every runtime we build for.
thread_local const LifeLock* t_scope = nullptr;
thread_local int32_t t_entries = 0;  // lives' locks this thread holds through entries

}  // namespace

LifeLock makeLifeLock() { return std::make_shared<RecursiveMutex>(); }

LifeScope::LifeScope(LifeLock lock) : m_lock(std::move(lock)), m_outer(t_scope) { t_scope = &m_lock; }

LifeScope::~LifeScope() { t_scope = m_outer; }

LifeLock currentLife() { return t_scope != nullptr ? *t_scope : nullptr; }

LifeEntry::LifeEntry(const LifeLock& lock, Mode mode)
{
    if (!lock) {
        m_held = true;
        return;
    }
    const bool wait = mode == Mode::Wait || (mode == Mode::WaitUnlessInLife && t_entries == 0);
    if (wait) {
        lock->lock();
    } else if (!lock->tryLock()) {
        return;
    }
    m_lock = lock;
    m_held = true;
    ++t_entries;
    m_outerScope = t_scope;
    t_scope = &m_lock;
}

LifeEntry::~LifeEntry()
{
    if (!m_lock)
        return;
    t_scope = m_outerScope;
    --t_entries;
    m_lock->unlock();
}

bool insideLife() { return t_entries > 0; }

}  // namespace qel::platform
