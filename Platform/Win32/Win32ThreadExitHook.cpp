// Thread-exit hooks over fiber-local storage, whose callback runs when a thread ends.
#include "Platform/ThreadExitHook.h"

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

bool armThreadExitHook(ThreadExitHook& hook, void* arg)
{
    int32_t state = hook.state.load(std::memory_order_acquire);
    while (state != 2) {
        if (state == 3) return false;
        int32_t expected = 0;
        if (state == 0 && hook.state.compare_exchange_strong(expected, 1)) {
            const DWORD key = ::FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(hook.fn));
            const bool made = key != FLS_OUT_OF_INDEXES;
            if (made) hook.key = static_cast<uint32_t>(key);
            hook.state.store(made ? 2 : 3, std::memory_order_release);
            return made && ::FlsSetValue(key, arg) != FALSE;
        }
        ::SwitchToThread();  // another thread is creating the key
        state = hook.state.load(std::memory_order_acquire);
    }
    return ::FlsSetValue(static_cast<DWORD>(hook.key), arg) != FALSE;
}

void retireThreadExitHook(ThreadExitHook& hook)
{
    // Unlike the POSIX key, FlsFree calls the function once more on the retiring thread for
    // every live thread that armed the hook: a hook's function acts on the calling thread's own
    // state (as the pool allocator's does), so these calls find nothing left to do after the
    // first.
    if (hook.state.exchange(3, std::memory_order_acq_rel) == 2) ::FlsFree(static_cast<DWORD>(hook.key));
}

}  // namespace qel::platform
