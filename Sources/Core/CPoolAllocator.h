// Process-wide pooled allocator: 255 lock-free size classes of 16..4080 bytes, larger
// blocks from the general-purpose heap behind a small header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// Any thread. Returns a 16-byte-aligned block of at least len bytes (at least 16).
void* allocBlock(uint64_t len);
// Any thread. Returns the block to its size class (or the heap for a large block); null is a no-op.
void freeBlock(void* block);
// Any thread. Always moves: a new block holding min(old size, len) bytes of the old one.
void* reallocBlock(void* block, uint64_t len);

// zlib's allocation callbacks, routed to the pool (opaque pointer ignored).
void* zlibAlloc(void* opaque, unsigned items, unsigned size);
void zlibFree(void* opaque, void* address);

}  // namespace qel
