// Page areas over VirtualAlloc: committed pages are demand-zero, given as first touched.
#include "Platform/PageMemory.h"

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

void* allocatePages(size_t bytes) {
    if (bytes == 0) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freePages(void* address, size_t /*bytes*/) {
    // A release names the whole area by its base and size 0.
    if (address != nullptr) VirtualFree(address, 0, MEM_RELEASE);
}

}  // namespace qel::platform
