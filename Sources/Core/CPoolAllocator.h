// Process-wide pooled allocator: 255 lock-free size classes of 16..4080 bytes, larger
// blocks from the general-purpose heap behind a small header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// Any thread. Returns a 16-byte-aligned block of at least len bytes (at least 16).
// Null only when the general-purpose heap is exhausted (callers do not check).
void* allocBlock(uint64_t len);
// Any thread. Returns the block to its size class (or the heap for a large block); null is a no-op.
void freeBlock(void* block);
// Any thread. Always moves: a new block holding min(old size, len) bytes of the old one.
void* reallocBlock(void* block, uint64_t len);

// zlib's allocation callbacks, routed to the pool (opaque pointer ignored).
void* zlibAlloc(void* opaque, unsigned items, unsigned size);
void zlibFree(void* opaque, void* address);

// Read-only views for tests and diagnostics.
inline constexpr int kPoolClassCount = 255;  // classes 0..254 serve (c + 1) x 16 bytes
inline constexpr uint8_t kPoolLargeClass = 255;

// Class byte in front of a block from allocBlock: 0..254 pooled, 255 large.
inline uint8_t poolClassOf(const void* block) {
    return static_cast<const uint8_t*>(block)[-1];
}

struct PoolClassInfo {
    int32_t chunkBlockCount;  // blocks in the next chunk of this class
    int32_t stride;           // distance between blocks of a chunk: block size + 16
    int32_t chunkLimit;       // most blocks per chunk (128, or 64 for strides >= 2048)
};
// Snapshot of class c (0..254); chunkBlockCount may change concurrently.
PoolClassInfo poolDebugClassInfo(int c);

}  // namespace qel
