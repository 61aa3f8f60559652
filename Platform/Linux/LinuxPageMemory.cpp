// Page areas over anonymous private mappings: the kernel gives a zero page at the first touch.
#include "Platform/PageMemory.h"

#include <sys/mman.h>

namespace qel::platform {

void* allocatePages(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? nullptr : area;
}

void freePages(void* address, size_t bytes) {
    if (address != nullptr) munmap(address, bytes);
}

}  // namespace qel::platform
