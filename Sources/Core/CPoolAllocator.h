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

// Real-time work (an audio thread's process call) must not wait on the heap. A class's blocks
// come in chunks when the shared store of the class is empty (outside real-time work cut from
// regions of the system's large pages, in real-time work from the heap); a class that
// real-time work has allocated from keeps a reserve of free blocks in its store instead, filled
// by another thread, so that real-time work takes no chunk as long as each refill comes before
// the reserve runs out. Blocks above 4080 bytes always come from the heap.
//
// The calling thread does real-time work from now on (on) or no longer (off); returns what it
// did before. Cheap: a thread-local flag.
bool poolSetRealTime(bool on);
// Whether the calling thread does real-time work now (poolSetRealTime).
bool poolInRealTime();
// Any thread: a class that real-time work uses holds less than its reserve (or took its
// reserve on a first use), so a refill is due.
bool poolReservesLow();
// Not in real-time work: fills the reserve of every class that real-time work has used with
// chunks from the heap. Without memory the reserve stays short and poolReservesLow true.
void poolRefillReserves();
// Not in real-time work: real-time work will allocate blocks of len bytes. Their class gets its
// reserve now, filled at once, as a first real-time use would give it, so that the first such
// allocation in real-time work finds blocks in the store instead of taking a chunk from the heap.
void poolReserveFor(uint64_t len);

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
    int32_t storedBlocks;     // free blocks in the shared store (not in thread caches)
    int32_t reserveBlocks;    // blocks the store keeps for real-time work (0: none)
    int32_t chunkCount;       // chunks taken from the heap so far
};
// Snapshot of class c (0..254); the counts may change concurrently.
PoolClassInfo poolDebugClassInfo(int c);

}  // namespace qel
