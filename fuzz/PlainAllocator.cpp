// The pooled allocator's entry points replaced by plain malloc per block (linked with --wrap), so
// that AddressSanitizer sees every block with its exact size.
#include <cstdint>
#include <cstdlib>

// allocBlock, freeBlock, reallocBlock, zlibAlloc and zlibFree of namespace qel, by their
// mangled names: the fuzz targets link with -Wl,--wrap=<name> for each (fuzz/CMakeLists.txt).
extern "C" {

void* __wrap__ZN3qel10allocBlockEm(uint64_t len) {
    return std::malloc(len > 0 ? len : 1);
}

void __wrap__ZN3qel9freeBlockEPv(void* block) {
    std::free(block);
}

void* __wrap__ZN3qel12reallocBlockEPvm(void* block, uint64_t len) {
    // As the pool's: the old block stays valid when the new one cannot be had.
    return std::realloc(block, len > 0 ? len : 1);
}

void* __wrap__ZN3qel9zlibAllocEPvjj(void* /*opaque*/, unsigned items, unsigned size) {
    const uint64_t total = static_cast<uint64_t>(items) * size;
    return std::malloc(total > 0 ? total : 1);
}

void __wrap__ZN3qel8zlibFreeEPvS0_(void* /*opaque*/, void* address) {
    std::free(address);
}

}  // extern "C"
