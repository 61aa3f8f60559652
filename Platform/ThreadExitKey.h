// The system's per-thread key with an exit callback, one form per backend, under the
// thread-exit hooks of ThreadExitHook.h.
#pragma once

#include <cstdint>

namespace qel::platform {

// Makes a key whose callback `fn` runs with the thread's value when a thread that set one ends.
bool createThreadExitKey(void (*fn)(void*), uint32_t& key);
// Sets the calling thread's value (not null).
bool setThreadExitKey(uint32_t key, void* value);
void deleteThreadExitKey(uint32_t key);
// Lets another thread run while it makes a key.
void yieldToKeyMaker();

}  // namespace qel::platform
