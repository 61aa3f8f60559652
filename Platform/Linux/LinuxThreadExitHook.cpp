// Thread-exit keys over POSIX thread-specific data.
#include "Platform/ThreadExitKey.h"

#include <pthread.h>
#include <sched.h>

namespace qel::platform {

// Keys travel through the interface as uint32_t, so the native key must fit without loss.
static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));

// At thread exit, fn receives that thread's value if it is not null. On failure key is left
// unchanged.
bool createThreadExitKey(void (*fn)(void*), uint32_t& key)
{
    pthread_key_t made;
    if (pthread_key_create(&made, fn) != 0) return false;
    key = static_cast<uint32_t>(made);
    return true;
}

bool setThreadExitKey(uint32_t key, void* value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

// Deleting a key runs no fn for values that threads still hold.
void deleteThreadExitKey(uint32_t key) { pthread_key_delete(static_cast<pthread_key_t>(key)); }

void yieldToKeyMaker() { sched_yield(); }

}  // namespace qel::platform
