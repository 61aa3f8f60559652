// Growing in-memory output stream made of contiguous pooled chunks.
#pragma once

#include <cstdint>

#include "Sources/Core/COutputStream.h"

namespace qel {

class CByteBuffer;

// Layout: a singly linked list of chunks, each covering [start, start + length) of the
// buffer, the next starting where the previous ends:
//
//   first -> [0, 2048) -> [2048, 4096) -> [4096, 4096 + n) -> null
//
// A new chunk is at least the current chunk size (2048 at first); a write that needs more
// gets exactly what it needs and doubles the chunk size for later chunks. Writing inside the
// data already written overwrites in place. A position set beyond the size may be written:
// the gap between the old size and the position reads as zero bytes.
// Size and positions are limited to 2^31 - 1 bytes; a write past that fails, as does one
// that cannot get memory for a chunk.
// Thread rule: one thread at a time. Memory comes from the pooled allocator.
class CMemoryWriteBuffer : public CPosOutputStream {
public:
    static constexpr int32_t kInitialChunkSize = 2048;

    CMemoryWriteBuffer() = default;
    CMemoryWriteBuffer(const CMemoryWriteBuffer&) = delete;
    CMemoryWriteBuffer& operator=(const CMemoryWriteBuffer&) = delete;
    ~CMemoryWriteBuffer() override;

    CError* write(const void* source, int32_t count) override;
    CError* getPosition(uint64_t& position) override;
    // Stores the position without touching the data; fails only beyond 2^31 - 1.
    CError* setPosition(uint64_t position) override;
    CError* getSize(uint64_t& size) override;

    // Number of valid bytes (the end of the furthest write).
    int32_t size() const { return size_; }
    // Growth state (diagnostics and tests): chunks in the list, their total length, and the
    // minimum length of the next chunk.
    int32_t chunkCount() const;
    int64_t chunkCapacity() const;
    int32_t chunkSize() const { return chunkSize_; }
    // Writes all valid bytes to another stream, chunk by chunk, in order.
    CError* writeTo(COutputStream& stream) const;
    // Adler-32 (zlib, starting value 1) of the valid bytes.
    uint32_t adler32() const;
    // Frees every chunk and its bytes; the buffer is empty again (the chunk size stays).
    void clear();
    // Moves the valid bytes into out (its previous contents freed). When one chunk holds
    // everything and it is longer than 32 bytes, its block is handed over without a copy and
    // the buffer is left empty, whatever reset says (a single chunk of up to 32 bytes is copied
    // and freed, with the same result). Otherwise the bytes are copied; with reset the
    // buffer is emptied and keeps its chunks for reuse, without it the buffer is unchanged.
    void getData(CByteBuffer& out, bool reset);

private:
    struct Chunk {
        uint8_t* data;
        int32_t start;
        int32_t length;
        Chunk* next;
    };

    // The chunk holding byte offset, or null; tries the current chunk first.
    Chunk* findChunk(int32_t offset);
    // Appends a chunk behind the last one that reaches at least byte offset; null when out of
    // memory.
    Chunk* appendChunk(int32_t offset);
    bool copyIn(const uint8_t* source, int32_t count);
    void freeChunks();

    Chunk* first_ = nullptr;
    int32_t size_ = 0;
    int32_t chunkSize_ = kInitialChunkSize;
    int32_t position_ = 0;
    Chunk* current_ = nullptr;
};

}  // namespace qel
