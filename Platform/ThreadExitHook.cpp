// Thread-exit hooks: the key is made once, by the first thread that arms the hook, over the
// backend's per-thread key (ThreadExitKey.h).
#include "Platform/ThreadExitHook.h"

#include "Platform/ThreadExitKey.h"

namespace qel::platform {

bool armThreadExitHook(ThreadExitHook& hook, void* arg)
{
    int32_t state = hook.state.load(std::memory_order_acquire);
    while (state != 2) {
        if (state == 3) return false;
        int32_t expected = 0;
        if (state == 0 && hook.state.compare_exchange_strong(expected, 1)) {
            uint32_t key = 0;
            const bool made = createThreadExitKey(hook.fn, key);
            if (made) hook.key = key;
            hook.state.store(made ? 2 : 3, std::memory_order_release);
            return made && setThreadExitKey(key, arg);
        }
        yieldToKeyMaker();  // another thread is creating the key
        state = hook.state.load(std::memory_order_acquire);
    }
    return setThreadExitKey(hook.key, arg);
}

void retireThreadExitHook(ThreadExitHook& hook)
{
    if (hook.state.exchange(3, std::memory_order_acq_rel) == 2) deleteThreadExitKey(hook.key);
}

}  // namespace qel::platform
