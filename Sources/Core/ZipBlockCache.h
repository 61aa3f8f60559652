// Per-thread cache of the large blocks that zip streams and zlib take for one stream and give back.
#pragma once

#include <cstdint>

namespace qel {

// Every chunk read or written builds a zlib state (deflate about 260 KB in five blocks, inflate
// about 40 KB) and a 32 KB staging buffer, and frees them at the end. Handed back to the heap,
// blocks of that size leave the heap top above the trim threshold, so the next chunk starts on
// fresh pages that the kernel must fault in and zero again: most of a small chunk's time. The
// blocks are kept per thread instead, up to kZipCacheBlocks blocks and kZipCacheBytes bytes,
// and handed out again for a request of the same size; they come from the pooled allocator
// and return to it when the cache is full and when the thread ends.
inline constexpr int32_t kZipCacheBlocks = 12;
inline constexpr uint64_t kZipCacheBytes = 1u << 20;

// A block of size bytes: a cached one of exactly that size, else a pooled one; null when out
// of memory.
void* takeZipBlock(uint64_t size);
// Gives a block of size bytes (from takeZipBlock; null is ignored) back to the cache, or to
// the pooled allocator when the cache is full.
void giveZipBlock(void* block, uint64_t size);

// zlib allocation functions over the cache (items x size in 64 bits; each block remembers its
// size in a 16-byte head, so its alignment stays 16).
void* zlibCachedAlloc(void* opaque, unsigned items, unsigned size);
void zlibCachedFree(void* opaque, void* address);

// The staging buffer of a zip stream: a block of the cache for the stream's life.
class CZipBuffer {
public:
    explicit CZipBuffer(int32_t size)
        : data_(static_cast<uint8_t*>(takeZipBlock(static_cast<uint64_t>(size)))),
          length_(data_ != nullptr ? size : 0) {}
    ~CZipBuffer() { giveZipBlock(data_, static_cast<uint64_t>(length_)); }
    CZipBuffer(const CZipBuffer&) = delete;
    CZipBuffer& operator=(const CZipBuffer&) = delete;

    // Null (and length 0) when the memory could not be had.
    uint8_t* getData() { return data_; }
    int32_t getLength() const { return length_; }

private:
    uint8_t* data_;
    int32_t length_;
};

}  // namespace qel
