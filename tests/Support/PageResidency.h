// Test support: how many pages of a range hold memory already (written once, or prefaulted),
// for tests that check memory stays untouched until it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qel::test {

// The resident pages among those that [address, address + bytes) reaches into, also in part;
// -1 where the system cannot tell (Windows here).
inline int64_t residentPages(const void* address, size_t bytes) {
#if defined(_WIN32)
    (void)address;
    (void)bytes;
    return -1;
#else
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes + page - 1) & ~(page - 1);
    if (end <= start) return 0;
    std::vector<unsigned char> flags((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, flags.data()) != 0) return -1;
    int64_t resident = 0;
    for (unsigned char flag : flags) resident += flag & 1;
    return resident;
#endif
}

}  // namespace qel::test
