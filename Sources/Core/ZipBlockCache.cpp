// Per-thread cache of the large blocks that zip streams and zlib take for one stream and give back.
#include "Sources/Core/ZipBlockCache.h"

#include <cstring>

#include "Platform/ThreadLocalObject.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

namespace {

constexpr uint64_t kHead = 16;

struct ZipBlockCache {
    struct Entry {
        void* block;
        uint64_t size;
    };
    Entry entries[kZipCacheBlocks] = {};
    int32_t count = 0;
    uint64_t bytes = 0;

    ~ZipBlockCache() {
        for (int32_t i = 0; i < count; ++i) freeBlock(entries[i].block);
    }
};

using ThreadZipBlockCache = platform::ThreadLocalObject<ZipBlockCache>;

}  // namespace

void* takeZipBlock(uint64_t size) {
    ZipBlockCache& cache = ThreadZipBlockCache::get();
    for (int32_t i = cache.count - 1; i >= 0; --i) {
        if (cache.entries[i].size == size) {
            void* block = cache.entries[i].block;
            cache.entries[i] = cache.entries[--cache.count];
            cache.bytes -= size;
            return block;
        }
    }
    return allocBlock(size);
}

void giveZipBlock(void* block, uint64_t size) {
    if (block == nullptr) return;
    ZipBlockCache& cache = ThreadZipBlockCache::get();
    if (cache.count < kZipCacheBlocks && cache.bytes + size <= kZipCacheBytes) {
        cache.entries[cache.count++] = {block, size};
        cache.bytes += size;
        return;
    }
    freeBlock(block);
}

void* zlibCachedAlloc(void* /*opaque*/, unsigned items, unsigned size) {
    // The product is taken in 64 bits: a 32-bit product could wrap and hand zlib a short block.
    const uint64_t total = static_cast<uint64_t>(items) * size + kHead;
    auto* base = static_cast<uint8_t*>(takeZipBlock(total));
    if (base == nullptr) return nullptr;
    std::memcpy(base, &total, sizeof total);
    return base + kHead;
}

void zlibCachedFree(void* /*opaque*/, void* address) {
    if (address == nullptr) return;
    uint8_t* base = static_cast<uint8_t*>(address) - kHead;
    uint64_t total = 0;
    std::memcpy(&total, base, sizeof total);
    giveZipBlock(base, total);
}

}  // namespace qel
