// What the leak checker of sanitizer builds must be told: objects made once and never freed on
// purpose, and memory outside the heap that holds pointers to heap blocks.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QEL_HAS_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_HAS_LEAK_CHECKER 1
#endif
#endif

#ifdef QEL_HAS_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace qel::platform {

// A registry that must outlive every static destructor that may still use it is made with new
// and never deleted. When the module is unloaded its last pointer goes with the module's data,
// and the leak checker would report it (and all it holds) although nothing is lost while the
// process runs: such an object is declared here, right after it is made. What it holds stays
// checked only through it. Any thread.
inline void keepForProcessLife(const void* object) {
#ifdef QEL_HAS_LEAK_CHECKER
    __lsan_ignore_object(object);
#else
    (void)object;
#endif
}

// An area mapped outside the heap whose words may hold the only pointers to heap blocks (an
// allocator's own regions): the leak checker searches it as it searches the heap's blocks, from
// registerLeakSearchedArea until unregisterLeakSearchedArea with the same address and size. Any
// thread.
inline void registerLeakSearchedArea(const void* address, size_t bytes) {
#ifdef QEL_HAS_LEAK_CHECKER
    __lsan_register_root_region(address, bytes);
#else
    (void)address;
    (void)bytes;
#endif
}

inline void unregisterLeakSearchedArea(const void* address, size_t bytes) {
#ifdef QEL_HAS_LEAK_CHECKER
    __lsan_unregister_root_region(address, bytes);
#else
    (void)address;
    (void)bytes;
#endif
}

}  // namespace qel::platform
