// Test support: heap and mutex calls of a marked thread, counted by symbol interposition, so that
// calls made inside a module loaded with dlopen are counted as well (the link-time wrapping of
// AllocationCounter.h sees only the test binary's own objects).
//
// Include it in exactly one file of a test binary linked with
//   -Wl,--export-dynamic-symbol=<each function defined below>
// (tests/CMakeLists.txt), so that the dynamic linker binds every module's calls to these
// definitions. Each one counts when the calling thread is marked and forwards to the next
// definition in lookup order (the C library's, or a sanitizer's interceptor). operator new and
// delete are replaced so that they go through malloc and free even where a sanitizer would serve
// them itself.
//
// Sanitizer builds leave the interposer out: their runtimes serve and watch the heap
// themselves, from start-up on, and a layer in front of them breaks that. There nothing is
// counted and interposerActive() is false.
//
// QEL_COUNTER_TRACE=1 in the environment prints the call stack of every counted call to stderr
// (written straight to the descriptor: the trace allocates nothing on the marked thread).
#pragma once

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_INTERPOSED_COUNTING 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEL_INTERPOSED_COUNTING 0
#endif
#endif
#ifndef QEL_INTERPOSED_COUNTING
#define QEL_INTERPOSED_COUNTING 1
#endif

// The interposer runs from the dynamic linker's start-up on: its state is plain words read and
// written with the compiler's atomic built-ins, nothing needs a constructor or a guard variable.

namespace qel::test {

// What the marked thread did while it was marked.
struct InterposedCounts {
    int64_t allocations = 0;  // malloc, calloc, realloc, aligned forms, operator new
    int64_t frees = 0;        // free and operator delete of a non-null block
    int64_t locks = 0;        // pthread_mutex_lock and _trylock, pthread_rwlock_rdlock, _wrlock
                              // and their try forms: a tried lock still touches a lock that
                              // another thread holds, and fails the real-time rule as well
};

namespace interposed {

inline thread_local bool t_marked = false;
inline thread_local bool t_inside = false;  // a trace is being written: nothing counts
inline thread_local InterposedCounts t_counts;

// Read once per process without a guard variable (whose first pass may take a lock itself).
inline int g_trace = -1;
inline bool traceEnabled() {
    int enabled = __atomic_load_n(&g_trace, __ATOMIC_RELAXED);
    if (enabled < 0) {
        const char* value = ::getenv("QEL_COUNTER_TRACE");
        enabled = value != nullptr && value[0] == '1' ? 1 : 0;
        __atomic_store_n(&g_trace, enabled, __ATOMIC_RELAXED);
    }
    return enabled == 1;
}

inline void trace(const char* what) {
    if (!traceEnabled()) return;
    t_inside = true;
    void* frames[32];
    const int depth = ::backtrace(frames, 32);
    (void)!::write(2, "-- ", 3);
    (void)!::write(2, what, ::strlen(what));
    (void)!::write(2, "\n", 1);
    ::backtrace_symbols_fd(frames, depth, 2);
    t_inside = false;
}

inline void count(int64_t InterposedCounts::*field, const char* what) {
    if (!t_marked || t_inside) return;
    ++(t_counts.*field);
    trace(what);
}

// dlsym may allocate while the first look-ups run: those requests are served from this buffer
// and never given back.
alignas(16) inline unsigned char g_bootstrap[8192];
inline size_t g_bootstrapUsed = 0;
inline thread_local bool t_resolving = false;

inline void* bootstrapAlloc(size_t n) {
    const size_t size = (n + 15) & ~size_t{15};
    const size_t at = __atomic_fetch_add(&g_bootstrapUsed, size, __ATOMIC_RELAXED);
    return at + size <= sizeof g_bootstrap ? g_bootstrap + at : nullptr;
}
inline bool isBootstrap(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= g_bootstrap && b < g_bootstrap + sizeof g_bootstrap;
}

// The next definition of `name`, looked up once (racing look-ups find the same address).
template <typename Fn>
Fn next(void*& slot, const char* name) {
    void* symbol = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (symbol == nullptr) {
        t_resolving = true;
        symbol = ::dlsym(RTLD_NEXT, name);
        t_resolving = false;
        if (symbol == nullptr) ::abort();
        __atomic_store_n(&slot, symbol, __ATOMIC_RELEASE);
    }
    return reinterpret_cast<Fn>(symbol);
}

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using AlignedAllocFn = void* (*)(size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using MutexLockFn = int (*)(pthread_mutex_t*);
using RwLockFn = int (*)(pthread_rwlock_t*);

inline void* g_malloc = nullptr;
inline void* g_calloc = nullptr;
inline void* g_realloc = nullptr;
inline void* g_free = nullptr;
inline void* g_alignedAlloc = nullptr;
inline void* g_posixMemalign = nullptr;
inline void* g_mutexLock = nullptr;
inline void* g_mutexTrylock = nullptr;
inline void* g_tryrdlock = nullptr;
inline void* g_trywrlock = nullptr;
inline void* g_rdlock = nullptr;
inline void* g_wrlock = nullptr;
constexpr int kParkedFrees = 8;
inline void* g_parked[kParkedFrees] = {};
inline int g_parkedCount = 0;

}  // namespace interposed

// Locks of a few chosen mutexes, counted on every thread from watchLock on: how often marked
// threads and other threads took them.
struct WatchedLocks {
    int64_t marked = 0;
    int64_t unmarked = 0;
};

namespace interposed {

constexpr int kWatchedLocks = 8;
inline void* g_watched[kWatchedLocks] = {};
inline int64_t g_watchedMarked[kWatchedLocks] = {};
inline int64_t g_watchedUnmarked[kWatchedLocks] = {};

inline void noteWatched(const void* mutex) {
    for (int i = 0; i < kWatchedLocks; ++i) {
        if (__atomic_load_n(&g_watched[i], __ATOMIC_ACQUIRE) != mutex) continue;
        __atomic_fetch_add(t_marked ? &g_watchedMarked[i] : &g_watchedUnmarked[i], 1, __ATOMIC_RELAXED);
    }
}

}  // namespace interposed

// Starts counting the locks of mutex (the address the lock calls receive) under index
// 0..kWatchedLocks-1, from zero.
inline void watchLock(int index, const void* mutex) {
    using namespace interposed;
    __atomic_store_n(&g_watched[index], nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&g_watchedMarked[index], 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g_watchedUnmarked[index], 0, __ATOMIC_RELAXED);
    __atomic_store_n(&g_watched[index], const_cast<void*>(mutex), __ATOMIC_RELEASE);
}

inline WatchedLocks watchedLocks(int index) {
    using namespace interposed;
    WatchedLocks counts;
    counts.marked = __atomic_load_n(&g_watchedMarked[index], __ATOMIC_RELAXED);
    counts.unmarked = __atomic_load_n(&g_watchedUnmarked[index], __ATOMIC_RELAXED);
    return counts;
}

inline void unwatchLocks() {
    for (void*& watched : interposed::g_watched) __atomic_store_n(&watched, nullptr, __ATOMIC_RELEASE);
}

// Marks the calling thread for its lifetime and collects what it counted.
class InterposedCountScope {
public:
    InterposedCountScope() {
        interposed::t_counts = InterposedCounts();
        interposed::t_marked = true;
    }
    ~InterposedCountScope() { interposed::t_marked = false; }
    InterposedCountScope(const InterposedCountScope&) = delete;
    InterposedCountScope& operator=(const InterposedCountScope&) = delete;

    InterposedCounts counts() const { return interposed::t_counts; }
};

// The interposer works when a call made through the dynamic linker is counted.
inline bool interposerActive() {
    if (!QEL_INTERPOSED_COUNTING) return false;
    InterposedCountScope scope;
    auto* fn = reinterpret_cast<void* (*)(size_t)>(::dlsym(RTLD_DEFAULT, "malloc"));
    interposed::t_counts = InterposedCounts();
    void* p = fn != nullptr ? fn(24) : nullptr;
    const bool counted = scope.counts().allocations == 1;
    std::free(p);
    return counted;
}

}  // namespace qel::test

#if QEL_INTERPOSED_COUNTING
extern "C" {

void* malloc(size_t n) {
    using namespace qel::test::interposed;
    if (t_resolving) return bootstrapAlloc(n);
    count(&qel::test::InterposedCounts::allocations, "malloc");
    return next<MallocFn>(g_malloc, "malloc")(n);
}

void* calloc(size_t n, size_t size) {
    using namespace qel::test::interposed;
    if (t_resolving) {
        void* p = bootstrapAlloc(n * size);
        if (p != nullptr) ::memset(p, 0, n * size);
        return p;
    }
    count(&qel::test::InterposedCounts::allocations, "calloc");
    return next<CallocFn>(g_calloc, "calloc")(n, size);
}

void* realloc(void* p, size_t n) {
    using namespace qel::test::interposed;
    if (isBootstrap(p)) {
        void* moved = malloc(n);
        const size_t left = static_cast<size_t>(g_bootstrap + sizeof g_bootstrap -
                                                static_cast<unsigned char*>(p));
        if (moved != nullptr) ::memcpy(moved, p, n < left ? n : left);
        return moved;
    }
    count(&qel::test::InterposedCounts::allocations, "realloc");
    return next<ReallocFn>(g_realloc, "realloc")(p, n);
}

void free(void* p) {
    using namespace qel::test::interposed;
    if (p == nullptr || isBootstrap(p)) return;
    if (t_resolving) {
        // dlsym gives back an earlier error text while it looks up: freed once free is known.
        const int at = __atomic_fetch_add(&g_parkedCount, 1, __ATOMIC_RELAXED);
        if (at < kParkedFrees) __atomic_store_n(&g_parked[at], p, __ATOMIC_RELEASE);
        return;
    }
    count(&qel::test::InterposedCounts::frees, "free");
    const FreeFn real = next<FreeFn>(g_free, "free");
    if (__atomic_load_n(&g_parkedCount, __ATOMIC_RELAXED) > 0) {
        for (int i = 0; i < kParkedFrees; ++i) {
            if (void* parked = __atomic_exchange_n(&g_parked[i], nullptr, __ATOMIC_ACQ_REL)) real(parked);
        }
    }
    real(p);
}

void* aligned_alloc(size_t alignment, size_t n) {
    using namespace qel::test::interposed;
    count(&qel::test::InterposedCounts::allocations, "aligned_alloc");
    return next<AlignedAllocFn>(g_alignedAlloc, "aligned_alloc")(alignment, n);
}

int posix_memalign(void** p, size_t alignment, size_t n) {
    using namespace qel::test::interposed;
    count(&qel::test::InterposedCounts::allocations, "posix_memalign");
    return next<PosixMemalignFn>(g_posixMemalign, "posix_memalign")(p, alignment, n);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    using namespace qel::test::interposed;
    noteWatched(mutex);
    count(&qel::test::InterposedCounts::locks, "pthread_mutex_lock");
    return next<MutexLockFn>(g_mutexLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    using namespace qel::test::interposed;
    noteWatched(mutex);
    count(&qel::test::InterposedCounts::locks, "pthread_mutex_trylock");
    return next<MutexLockFn>(g_mutexTrylock, "pthread_mutex_trylock")(mutex);
}

int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
    using namespace qel::test::interposed;
    count(&qel::test::InterposedCounts::locks, "pthread_rwlock_tryrdlock");
    return next<RwLockFn>(g_tryrdlock, "pthread_rwlock_tryrdlock")(lock);
}

int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
    using namespace qel::test::interposed;
    count(&qel::test::InterposedCounts::locks, "pthread_rwlock_trywrlock");
    return next<RwLockFn>(g_trywrlock, "pthread_rwlock_trywrlock")(lock);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    using namespace qel::test::interposed;
    count(&qel::test::InterposedCounts::locks, "pthread_rwlock_rdlock");
    return next<RwLockFn>(g_rdlock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    using namespace qel::test::interposed;
    count(&qel::test::InterposedCounts::locks, "pthread_rwlock_wrlock");
    return next<RwLockFn>(g_wrlock, "pthread_rwlock_wrlock")(lock);
}

}  // extern "C"

// Replaced so that every module's operator new and delete reach the counted malloc and free.
__attribute__((noinline)) void* operator new(size_t n) {
    if (void* p = malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](size_t n) {
    if (void* p = malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return malloc(n == 0 ? 1 : n);
}
__attribute__((noinline)) void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return malloc(n == 0 ? 1 : n);
}
__attribute__((noinline)) void* operator new(size_t n, std::align_val_t a) {
    void* p = nullptr;
    if (posix_memalign(&p, std::max(static_cast<size_t>(a), sizeof(void*)), n == 0 ? 1 : n) == 0) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](size_t n, std::align_val_t a) {
    return operator new(n, a);
}
__attribute__((noinline)) void operator delete(void* p) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { free(p); }
__attribute__((noinline)) void operator delete(void* p, std::align_val_t) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
__attribute__((noinline)) void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    free(p);
}
#endif  // QEL_INTERPOSED_COUNTING
