// Test support: the linker names of qel::allocBlock(uint64_t) and qel::reallocBlock(void*,
// uint64_t), for the wrappers of a test binary that links with --wrap of both
// (tests/CMakeLists.txt, QEL_POOL_ALLOC_SYMBOLS). uint64_t is unsigned long ("m") in the Linux
// ABI and unsigned long long ("y") in the Windows one, so the mangled names differ; the
// declarations below give each function its platform's name whatever C++ calls it here.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define QEL_POOL_U64 "y"
#else
#define QEL_POOL_U64 "m"
#endif

extern "C" {
void* qelRealAllocBlock(uint64_t len) asm("__real__ZN3qel10allocBlockE" QEL_POOL_U64);
void* qelRealReallocBlock(void* block, uint64_t len) asm(
    "__real__ZN3qel12reallocBlockEPv" QEL_POOL_U64);
// Defined by the including file: every call of the product's allocBlock and reallocBlock.
void* qelWrapAllocBlock(uint64_t len) asm("__wrap__ZN3qel10allocBlockE" QEL_POOL_U64);
void* qelWrapReallocBlock(void* block, uint64_t len) asm(
    "__wrap__ZN3qel12reallocBlockEPv" QEL_POOL_U64);
}

#undef QEL_POOL_U64
