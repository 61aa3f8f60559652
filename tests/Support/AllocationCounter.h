// Test support: every heap entry point counted on the thread that asks for it. Include it in
// exactly one file of a test binary that links with ${QEL_POOL_ALLOC_WRAP} (qel::allocBlock,
// qel::reallocBlock) and ${QEL_HEAP_WRAP} (malloc, calloc, realloc and the C library's aligned
// allocation: aligned_alloc and posix_memalign, or msvcrt's _aligned_malloc on Windows), and
// call qel::test::beginAllocationCount() and endAllocationCount() around the code that must not
// allocate (on Linux, setting t_counting around it and reading t_allocations does the same).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <atomic>

#include "Platform/Platform.h"
#endif
#include "tests/Support/PoolAllocWrap.h"

namespace {
#if defined(_WIN32)
// MinGW emulates thread_local storage with blocks from the heap, taken on a thread's first use
// of it: a wrapper that read a thread_local would enter itself again. The count belongs to the
// one thread that began it, known by its id (0 is no thread's).
std::atomic<uint32_t> g_countingThread{0};
std::atomic<int64_t> g_allocations{0};
void count() {
    if (g_countingThread.load(std::memory_order_relaxed) == qel::platform::currentThreadId())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
#else
thread_local bool t_counting = false;
thread_local int64_t t_allocations = 0;
void count() {
    if (t_counting) ++t_allocations;
}
#endif
}  // namespace

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t n, size_t size);
void* __real_realloc(void* p, size_t n);
#if !defined(_WIN32)
void* __real_aligned_alloc(size_t alignment, size_t n);
int __real_posix_memalign(void** p, size_t alignment, size_t n);
#endif

void* qelWrapAllocBlock(uint64_t len) {
    count();
    return qelRealAllocBlock(len);
}
void* qelWrapReallocBlock(void* block, uint64_t len) {
    count();
    return qelRealReallocBlock(block, len);
}
void* __wrap_malloc(size_t n) {
    count();
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t size) {
    count();
    return __real_calloc(n, size);
}
void* __wrap_realloc(void* p, size_t n) {
    count();
    return __real_realloc(p, n);
}
#if defined(_WIN32)
// msvcrt's headers import _aligned_malloc from the DLL, so callers reach it through the import's
// pointer, __imp__aligned_malloc: that pointer is the reference wrapped, and the wrapper is a
// pointer too.
extern void* (*__real___imp__aligned_malloc)(size_t n, size_t alignment);
static void* countedAlignedMalloc(size_t n, size_t alignment) {
    count();
    return __real___imp__aligned_malloc(n, alignment);
}
void* (*__wrap___imp__aligned_malloc)(size_t n, size_t alignment) = countedAlignedMalloc;
#else
void* __wrap_aligned_alloc(size_t alignment, size_t n) {
    count();
    return __real_aligned_alloc(alignment, n);
}
int __wrap_posix_memalign(void** p, size_t alignment, size_t n) {
    count();
    return __real_posix_memalign(p, alignment, n);
}
#endif
}

__attribute__((noinline)) void* operator new(size_t n) {
    count();
    if (void* p = __real_malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Replaced as well, so that every operator delete below frees what its own family allocated
// (a sanitizer's nothrow new paired with the free below is a mismatch).
__attribute__((noinline)) void* operator new(size_t n, const std::nothrow_t&) noexcept {
    count();
    return __real_malloc(n == 0 ? 1 : n);
}
// Kept out of line: inlined into a caller, the optimiser pairs the free with the replaced
// operator new above and warns about a mismatch that is not one.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

// The counter for the other files of the same test binary (declared in AllocationCounting.h).
namespace qel::test {
#if defined(_WIN32)
void beginAllocationCount() {
    g_allocations = 0;
    g_countingThread = platform::currentThreadId();
}
int64_t endAllocationCount() {
    g_countingThread = 0;
    return g_allocations;
}
#else
void beginAllocationCount() {
    t_allocations = 0;
    t_counting = true;
}
int64_t endAllocationCount() {
    t_counting = false;
    return t_allocations;
}
#endif
}  // namespace qel::test
