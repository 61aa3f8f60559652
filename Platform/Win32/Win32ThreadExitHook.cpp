// Thread-exit keys over fiber-local storage, whose callback runs when a thread ends.
#include "Platform/ThreadExitKey.h"

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

bool createThreadExitKey(void (*fn)(void*), uint32_t& key)
{
    const DWORD made = ::FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(fn));
    if (made == FLS_OUT_OF_INDEXES) return false;
    key = static_cast<uint32_t>(made);
    return true;
}

bool setThreadExitKey(uint32_t key, void* value) { return ::FlsSetValue(static_cast<DWORD>(key), value) != FALSE; }

// Unlike the POSIX key, FlsFree calls the function once more on the retiring thread for every
// live thread that armed the hook: a hook's function acts on the calling thread's own state (as
// the pool allocator's does), so these calls find nothing left to do after the first.
void deleteThreadExitKey(uint32_t key) { ::FlsFree(static_cast<DWORD>(key)); }

void yieldToKeyMaker() { ::SwitchToThread(); }

}  // namespace qel::platform
