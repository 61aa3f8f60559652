// Page areas over anonymous private mappings: the kernel gives a zero page at the first touch.
#include "Platform/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qel::platform {

namespace {

// Transparent huge pages on x86-64 and arm64 with 4 KB pages: 2 MB.
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

}  // namespace

void* allocatePages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? nullptr : area;
}

size_t largePageAreaAlignment() { return kLargePage; }

void* allocateLargePageArea(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kLargePage) return nullptr;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t length = (bytes + page - 1) & ~(page - 1);
    // Map one large page more than asked and unmap what lies before the first boundary and after
    // the area, so that the area starts on a boundary.
    void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t tail = start + length + kLargePage - (aligned + length);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Advice only: a kernel without huge pages (or with them off) refuses it or ignores it, and
    // the area is an ordinary one.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void freePages(void* address, size_t bytes) {
    if (address != nullptr) munmap(address, bytes);
}

}  // namespace qel::platform
