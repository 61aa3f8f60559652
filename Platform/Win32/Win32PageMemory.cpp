// Page areas over VirtualAlloc: committed pages are demand-zero, given as first touched.
#include "Platform/PageMemory.h"

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

void* allocatePages(size_t bytes) {
    if (bytes == 0) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Large pages need a privilege a plug-in's host seldom has: the area is an ordinary one.
size_t largePageAreaAlignment() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void* allocateLargePageArea(size_t bytes) { return allocatePages(bytes); }

void freePages(void* address, size_t /*bytes*/) {
    // A release names the whole area by its base and size 0.
    if (address != nullptr) VirtualFree(address, 0, MEM_RELEASE);
}

}  // namespace qel::platform
