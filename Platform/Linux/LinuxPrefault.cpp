// Prefaulting over madvise(MADV_POPULATE_WRITE) (Linux 5.14 and later).
#include "Platform/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace qel::platform {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // the value from Linux 5.14's uapi headers
#endif

// Cleared when the kernel refuses the advice, so that an older one is asked only once.
constinit std::atomic<bool> g_populateWorks{true};

uintptr_t pageSize() {
    static const uintptr_t size = [] {
        const long value = sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<uintptr_t>(value) : uintptr_t{4096};
    }();
    return size;
}

}  // namespace

bool prefaultMemory(void* address, size_t bytes) {
    if (address == nullptr || bytes == 0 || !g_populateWorks.load(std::memory_order_relaxed)) return false;
    const uintptr_t page = pageSize();
    const auto start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes + page - 1) & ~(page - 1);
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0) return true;
    // EINVAL: a kernel without the advice. (ENOMEM and the like leave the pages to fault later.)
    if (errno == EINVAL) g_populateWorks.store(false, std::memory_order_relaxed);
    return false;
}

}  // namespace qel::platform
