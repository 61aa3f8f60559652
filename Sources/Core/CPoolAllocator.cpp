// Process-wide pooled allocator: size classes with lock-free free lists, chunk refill, large blocks.
#include "Sources/Core/CPoolAllocator.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

namespace qel {
namespace {

// Block layout inside a chunk (stride = block size + 16):
//
//   chunk: [prev chunk ptr (8)] ... [c] block 0 ... [gap 15][c] block 1 ... [gap 15][c] block 2 ...
//
// The first block starts at the 16-byte-aligned address 10..25 bytes after the chunk's start, so
// the class byte c in front of it never overlaps the chunk link. A chunk is count x stride + 25
// bytes. A large block is one heap allocation of len + 25 bytes laid out as:
//
//   start ... [distance d (1)][len (8, unaligned)][255 (1)] block ...
//             ^ block - 10, start + d            ^ block - 1
constexpr uint64_t kLargeThreshold = 4080;  // requests above this are large blocks
constexpr uint64_t kHeadBytes = 25;

// Free-list head word. A tagged pointer keeps the Treiber stack ABA-safe with a plain 64-bit CAS
// (a 128-bit CAS would need libatomic, which may fall back to a lock):
//   bits 4..47   the block address (blocks are 16-byte aligned; user-space addresses on x86-64
//                fit in 47 bits unless a mapping is explicitly requested above that);
//   bits 0..3, 48..63   a 20-bit counter bumped on every change of the head.
// A pop whose head was popped and pushed again in between sees a different counter and retries.
constexpr uint64_t kAddressMask = 0x0000'FFFF'FFFF'FFF0ull;
static_assert(sizeof(void*) == 8, "the tagged free-list head assumes 64-bit pointers");

inline uint64_t packHead(void* block, uint64_t tag) {
    return reinterpret_cast<uintptr_t>(block) | (tag & 0xF) | ((tag >> 4) << 48);
}
inline uint8_t* headBlock(uint64_t head) {
    return reinterpret_cast<uint8_t*>(head & kAddressMask);
}
inline uint64_t headTag(uint64_t head) { return (head & 0xF) | ((head >> 48) << 4); }

// The link of a free block lives in its first 8 bytes. It is read through an atomic view because
// a pop may read the link of a block that another thread has just popped (the read value is then
// discarded by the failing CAS); pooled memory stays mapped, so the read itself is always safe.
inline uint8_t* loadLink(uint8_t* block) {
    return std::atomic_ref<uint8_t*>(*reinterpret_cast<uint8_t**>(block))
        .load(std::memory_order_relaxed);
}
inline void storeLink(uint8_t* block, uint8_t* next) {
    std::atomic_ref<uint8_t*>(*reinterpret_cast<uint8_t**>(block))
        .store(next, std::memory_order_relaxed);
}

// Offset of the first 16-byte-aligned address at least 10 bytes into an allocation (10..25).
inline uint64_t blockOffset(const void* start) {
    return kHeadBytes - ((reinterpret_cast<uintptr_t>(start) + 9) % 16);
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

struct alignas(64) PoolRecord {
    std::atomic<bool> refillLock{false};  // guards chunkList and chunkBlockCount only
    int32_t chunkLimit = 0;
    int32_t stride = 0;
    uint8_t classByte = 0;
    std::atomic<uint64_t> freeList{0};  // tagged head, see packHead
    // Atomic only so that poolDebugClassInfo may read it while another thread refills.
    std::atomic<int32_t> chunkBlockCount{1};
    uint8_t* chunkList = nullptr;  // newest chunk; each chunk's first 8 bytes point to the older one
};

// Constant-initialised: ready before any dynamic static initialiser of the module runs, so
// static objects anywhere may allocate.
struct PoolTable {
    PoolRecord records[kPoolClassCount];
    constexpr PoolTable() {
        for (int c = 0; c < kPoolClassCount; ++c) {
            PoolRecord& r = records[c];
            r.classByte = static_cast<uint8_t>(c);
            r.stride = (c + 1) * 16 + 16;
            r.chunkLimit = r.stride >= 2048 ? 64 : 128;
        }
    }
};
constinit PoolTable g_pools;

// Pushes the pre-linked run first..last (last's link is overwritten) onto r's free list.
void pushRun(PoolRecord& r, uint8_t* first, uint8_t* last) {
    uint64_t head = r.freeList.load(std::memory_order_relaxed);
    for (;;) {
        storeLink(last, headBlock(head));
        const uint64_t next = packHead(first, headTag(head) + 1);
        if (r.freeList.compare_exchange_weak(head, next, std::memory_order_release,
                                             std::memory_order_relaxed)) {
            return;
        }
    }
}

uint8_t* pop(PoolRecord& r) {
    uint64_t head = r.freeList.load(std::memory_order_acquire);
    for (;;) {
        uint8_t* block = headBlock(head);
        if (block == nullptr) return nullptr;
        const uint64_t next = packHead(loadLink(block), headTag(head) + 1);
        if (r.freeList.compare_exchange_weak(head, next, std::memory_order_acquire,
                                             std::memory_order_acquire)) {
            return block;
        }
    }
}

// Called when r's free list was found empty. Takes a new chunk from the heap, keeps its first
// block for the caller and pushes the others. A thread that finds another one refilling keeps
// popping and returns as soon as a block comes out.
uint8_t* refillSizeClass(PoolRecord& r) {
    while (r.refillLock.exchange(true, std::memory_order_acquire)) {
        do {
            if (uint8_t* block = pop(r)) return block;
            cpuRelax();
        } while (r.refillLock.load(std::memory_order_relaxed));
    }
    // A refill may have finished between our empty pop and taking the lock.
    if (uint8_t* block = pop(r)) {
        r.refillLock.store(false, std::memory_order_release);
        return block;
    }
    const int32_t count = r.chunkBlockCount.load(std::memory_order_relaxed);
    const uint64_t stride = static_cast<uint64_t>(r.stride);
    auto* chunk = static_cast<uint8_t*>(std::malloc(count * stride + kHeadBytes));
    if (chunk == nullptr) {
        r.refillLock.store(false, std::memory_order_release);
        return nullptr;
    }
    std::memcpy(chunk, &r.chunkList, sizeof(uint8_t*));
    r.chunkList = chunk;

    uint8_t* first = chunk + blockOffset(chunk);
    assert((reinterpret_cast<uintptr_t>(first) & ~kAddressMask) == 0);
    first[-1] = r.classByte;
    if (count > 1) {
        uint8_t* second = first + stride;
        uint8_t* last = first + (count - 1) * stride;
        for (uint8_t* block = second; block <= last; block += stride) {
            block[-1] = r.classByte;
            if (block != last) storeLink(block, block + stride);
        }
        pushRun(r, second, last);
    }
    if (count < r.chunkLimit) r.chunkBlockCount.store(count * 2, std::memory_order_relaxed);
    r.refillLock.store(false, std::memory_order_release);
    return first;
}

void* allocLarge(uint64_t len) {
    if (len > SIZE_MAX - kHeadBytes) return nullptr;
    auto* start = static_cast<uint8_t*>(std::malloc(len + kHeadBytes));
    if (start == nullptr) return nullptr;
    // Each of the first 16 bytes holds its own offset, so the byte that ends up at block - 10
    // tells freeBlock where the allocation starts.
    for (uint8_t i = 0; i < 16; ++i) start[i] = i;
    uint8_t* block = start + blockOffset(start);
    std::memcpy(block - 9, &len, sizeof len);
    block[-1] = kPoolLargeClass;
    return block;
}

uint64_t largeLength(const uint8_t* block) {
    uint64_t len;
    std::memcpy(&len, block - 9, sizeof len);
    return len;
}

// Returns the chunks to the heap when the module is unloaded. init_priority makes this the first
// dynamically initialised object of the module, hence the last one destroyed: every ordinary
// static object (whose destructor may still release blocks) is gone by then. The records are
// reset so that a stray later call allocates afresh instead of touching released chunks.
struct PoolTeardown {
    PoolTeardown() {}
    ~PoolTeardown() {
        for (int c = kPoolClassCount - 1; c >= 0; --c) {
            PoolRecord& r = g_pools.records[c];
            uint8_t* chunk = r.chunkList;
            while (chunk != nullptr) {
                uint8_t* older;
                std::memcpy(&older, chunk, sizeof older);
                std::free(chunk);
                chunk = older;
            }
            r.chunkList = nullptr;
            r.freeList.store(0, std::memory_order_relaxed);
            r.chunkBlockCount.store(1, std::memory_order_relaxed);
        }
    }
};
__attribute__((init_priority(101))) PoolTeardown g_poolTeardown;

}  // namespace

void* allocBlock(uint64_t len) {
    if (len > kLargeThreshold) return allocLarge(len);
    const uint64_t c = len == 0 ? 0 : (len + 15) / 16 - 1;
    PoolRecord& r = g_pools.records[c];
    if (uint8_t* block = pop(r)) return block;
    return refillSizeClass(r);
}

void freeBlock(void* block) {
    if (block == nullptr) return;
    auto* b = static_cast<uint8_t*>(block);
    const uint8_t c = b[-1];
    if (c == kPoolLargeClass) {
        const uint8_t distance = b[-10];
        std::free(b - 10 - distance);
        return;
    }
    pushRun(g_pools.records[c], b, b);
}

void* reallocBlock(void* block, uint64_t len) {
    if (block == nullptr) return allocBlock(len);
    const auto* old = static_cast<const uint8_t*>(block);
    const uint8_t c = old[-1];
    const uint64_t oldSize = c == kPoolLargeClass ? largeLength(old) : (c + 1u) * 16u;
    void* fresh = allocBlock(len);
    if (fresh == nullptr) return nullptr;  // the old block stays valid
    std::memcpy(fresh, block, std::min(oldSize, len));
    freeBlock(block);
    return fresh;
}

void* zlibAlloc(void* /*opaque*/, unsigned items, unsigned size) {
    // The product is taken in 64 bits: a 32-bit product could wrap and hand zlib a short block.
    return allocBlock(static_cast<uint64_t>(items) * size);
}

void zlibFree(void* /*opaque*/, void* address) { freeBlock(address); }

PoolClassInfo poolDebugClassInfo(int c) {
    const PoolRecord& r = g_pools.records[c];
    return {r.chunkBlockCount.load(std::memory_order_relaxed), r.stride, r.chunkLimit};
}

}  // namespace qel
