// Objects made once and never freed on purpose: told to the leak checker of sanitizer builds.
#pragma once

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

}  // namespace qel::platform
