// The locks of the user-interface lives and the scopes that hand them to new windows and targets.
#include "Platform/LifeLock.h"

#include <cstdint>

namespace qel::platform {

namespace {

thread_local LifeLock t_scope;       // the life whose scope is open on this thread
thread_local int32_t t_entries = 0;  // lives' locks this thread holds through entries

}  // namespace

LifeLock makeLifeLock() { return std::make_shared<RecursiveMutex>(); }

LifeScope::LifeScope(LifeLock lock) : m_outer(std::move(t_scope)) { t_scope = std::move(lock); }

LifeScope::~LifeScope() { t_scope = std::move(m_outer); }

LifeLock currentLife() { return t_scope; }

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
    m_outerScope = std::move(t_scope);
    t_scope = lock;
}

LifeEntry::~LifeEntry()
{
    if (!m_lock)
        return;
    t_scope = std::move(m_outerScope);
    --t_entries;
    m_lock->unlock();
}

bool insideLife() { return t_entries > 0; }

}  // namespace qel::platform
