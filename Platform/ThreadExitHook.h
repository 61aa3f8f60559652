// Per-thread exit hooks that do not keep the module loaded.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel::platform {

// A function run when a thread that armed the hook ends, with the argument that thread gave.
// Unlike a thread_local destructor it does not keep a dynamically loaded module in memory while
// threads live: the module retires the hook at unload, and no thread runs it afterwards. The
// process's main thread does not run it at exit. Constant-initialised, so it is usable from any
// static initialiser.
//
// Its place among the thread's other exit work differs by system. Linux: after the thread's
// C++ thread_local destructors (the C library runs those before its key destructors). Windows:
// before them, as a fiber-local storage callback, which the system runs first, ahead of the
// runtime's key destructors (the emulated thread_locals' storage is freed there) and of the
// thread-detach callbacks that run the C++ thread_local destructors. Either way the thread's
// thread_locals of types without a destructor still hold their values when the function runs;
// those with one may be destroyed already.
struct ThreadExitHook {
    constexpr explicit ThreadExitHook(void (*fn)(void*)) : fn(fn) {}
    void (*fn)(void*);
    std::atomic<int32_t> state{0};  // 0 no key yet, 1 creating it, 2 ready, 3 failed or retired
    uint32_t key = 0;
};

// Arms hook for the calling thread with arg (not null; a later call replaces it). False when
// the system has no key left or the hook is retired. Any thread.
bool armThreadExitHook(ThreadExitHook& hook, void* arg);
// Stops hook for every thread (module unload). Any thread; once.
void retireThreadExitHook(ThreadExitHook& hook);

}  // namespace qel::platform
