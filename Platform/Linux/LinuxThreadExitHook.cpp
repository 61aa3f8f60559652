// Thread-exit hooks over POSIX thread-specific data keys.
#include "Platform/ThreadExitHook.h"

#include <pthread.h>
#include <sched.h>

namespace qel::platform {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));

bool armThreadExitHook(ThreadExitHook& hook, void* arg)
{
    int32_t state = hook.state.load(std::memory_order_acquire);
    while (state != 2) {
        if (state == 3) return false;
        int32_t expected = 0;
        if (state == 0 && hook.state.compare_exchange_strong(expected, 1)) {
            pthread_key_t key;
            const bool made = pthread_key_create(&key, hook.fn) == 0;
            if (made) hook.key = static_cast<uint32_t>(key);
            hook.state.store(made ? 2 : 3, std::memory_order_release);
            return made && pthread_setspecific(key, arg) == 0;
        }
        sched_yield();  // another thread is creating the key
        state = hook.state.load(std::memory_order_acquire);
    }
    return pthread_setspecific(static_cast<pthread_key_t>(hook.key), arg) == 0;
}

void retireThreadExitHook(ThreadExitHook& hook)
{
    if (hook.state.exchange(3, std::memory_order_acq_rel) == 2) {
        pthread_key_delete(static_cast<pthread_key_t>(hook.key));
    }
}

}  // namespace qel::platform
