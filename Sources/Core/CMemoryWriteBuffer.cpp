// Growing in-memory output stream made of contiguous pooled chunks.
#include "Sources/Core/CMemoryWriteBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

namespace {

constexpr int32_t kMaxBytes = INT32_MAX;

}  // namespace

CMemoryWriteBuffer::~CMemoryWriteBuffer() {
    clear();
}

CMemoryWriteBuffer::Chunk* CMemoryWriteBuffer::findChunk(int32_t offset) {
    if (current_ != nullptr && offset >= current_->start && offset - current_->start < current_->length) {
        return current_;
    }
    for (Chunk* c = first_; c != nullptr; c = c->next) {
        if (offset >= c->start && offset - c->start < c->length) {
            return c;
        }
    }
    return nullptr;
}

CMemoryWriteBuffer::Chunk* CMemoryWriteBuffer::appendChunk(int32_t offset) {
    Chunk* last = first_;
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    const int32_t start = last != nullptr ? last->start + last->length : 0;
    const int32_t need = offset - start + 1;
    int32_t length = chunkSize_;
    if (need >= chunkSize_) {
        length = need;
        if (chunkSize_ <= kMaxBytes / 2) {
            chunkSize_ *= 2;
        }
    }
    // The buffer never reaches past 2^31 - 1 bytes, so neither does a chunk.
    length = std::min(length, kMaxBytes - start);
    Chunk* chunk = static_cast<Chunk*>(allocBlock(sizeof(Chunk)));
    uint8_t* data = static_cast<uint8_t*>(allocBlock(static_cast<uint64_t>(length)));
    if (chunk == nullptr || data == nullptr) {
        freeBlock(chunk);
        freeBlock(data);
        return nullptr;
    }
    chunk->data = data;
    chunk->start = start;
    chunk->length = length;
    chunk->next = nullptr;
    if (last != nullptr) {
        last->next = chunk;
    } else {
        first_ = chunk;
    }
    return chunk;
}

// Copies count bytes at the position (0 <= position <= size, position + count within the
// limit), adding chunks as needed; the current chunk follows the position. False when a
// chunk could not be allocated (nothing was copied then).
bool CMemoryWriteBuffer::copyIn(const uint8_t* source, int32_t count) {
    const int32_t end = position_ + count;
    if (end > size_) {
        if (findChunk(end - 1) == nullptr && appendChunk(end - 1) == nullptr) {
            return false;
        }
        size_ = end;
    }
    Chunk* chunk = findChunk(position_);
    if (chunk == nullptr && (chunk = appendChunk(position_)) == nullptr) {
        return false;
    }
    while (count > 0) {
        const int32_t offset = position_ - chunk->start;
        if (offset == chunk->length) {
            chunk = chunk->next;
            continue;
        }
        const int32_t n = std::min(count, chunk->length - offset);
        if (source != nullptr) {
            std::memcpy(chunk->data + offset, source, static_cast<size_t>(n));
            source += n;
        } else {
            std::memset(chunk->data + offset, 0, static_cast<size_t>(n));
        }
        position_ += n;
        count -= n;
    }
    current_ = chunk;
    return true;
}

CError* CMemoryWriteBuffer::write(const void* source, int32_t count) {
    if (count < 0 || count > kMaxBytes - position_) {
        return QEL_ERROR("@qelstr_CMemoryWriteBuffer_write_Limit Memory buffer limit exceeded "
                         "(pos %1, count %2).",
                         position_, count);
    }
    if (count == 0) {
        return nullptr;
    }
    if (position_ > size_) {
        // The gap left by a position set beyond the end reads as zeros, whatever chunks that
        // were kept for reuse still hold there.
        const int32_t target = position_;
        position_ = size_;
        if (!copyIn(nullptr, target - size_)) {
            return QEL_ERROR("@qelstr_CMemoryWriteBuffer_write_Alloc Out of memory in memory buffer "
                             "(pos %1, count %2).",
                             position_, target - position_);
        }
    }
    if (!copyIn(static_cast<const uint8_t*>(source), count)) {
        return QEL_ERROR("@qelstr_CMemoryWriteBuffer_write_Alloc Out of memory in memory buffer "
                         "(pos %1, count %2).",
                         position_, count);
    }
    return nullptr;
}

CError* CMemoryWriteBuffer::getPosition(uint64_t& position) {
    position = static_cast<uint64_t>(position_);
    return nullptr;
}

CError* CMemoryWriteBuffer::setPosition(uint64_t position) {
    if (position > static_cast<uint64_t>(kMaxBytes)) {
        return QEL_ERROR("@qelstr_CMemoryWriteBuffer_setPosition_Limit Memory buffer position %1 "
                         "beyond the limit.",
                         position);
    }
    position_ = static_cast<int32_t>(position);
    return nullptr;
}

CError* CMemoryWriteBuffer::getSize(uint64_t& size) {
    size = static_cast<uint64_t>(size_);
    return nullptr;
}

CError* CMemoryWriteBuffer::writeTo(COutputStream& stream) const {
    int32_t left = size_;
    for (const Chunk* c = first_; c != nullptr && left > 0; c = c->next) {
        if (c->length >= left) {
            if (CError* e = stream.write(c->data, left)) {
                return QEL_PASS(e);
            }
            break;
        }
        if (CError* e = stream.write(c->data, c->length)) {
            return QEL_PASS(e);
        }
        left -= c->length;
    }
    return nullptr;
}

int32_t CMemoryWriteBuffer::chunkCount() const {
    int32_t n = 0;
    for (const Chunk* c = first_; c != nullptr; c = c->next) {
        ++n;
    }
    return n;
}

int64_t CMemoryWriteBuffer::chunkCapacity() const {
    int64_t total = 0;
    for (const Chunk* c = first_; c != nullptr; c = c->next) {
        total += c->length;
    }
    return total;
}

uint32_t CMemoryWriteBuffer::adler32() const {
    uLong sum = ::adler32(0L, Z_NULL, 0);
    int32_t left = size_;
    for (const Chunk* c = first_; c != nullptr && left > 0; c = c->next) {
        const int32_t n = std::min(left, c->length);
        sum = ::adler32(sum, c->data, static_cast<uInt>(n));
        left -= n;
    }
    return static_cast<uint32_t>(sum);
}

void CMemoryWriteBuffer::freeChunks() {
    Chunk* c = first_;
    while (c != nullptr) {
        Chunk* next = c->next;
        freeBlock(c->data);
        freeBlock(c);
        c = next;
    }
    first_ = nullptr;
    current_ = nullptr;
}

void CMemoryWriteBuffer::clear() {
    freeChunks();
    size_ = 0;
    position_ = 0;
}

void CMemoryWriteBuffer::getData(CByteBuffer& out, bool reset) {
    if (size_ == 0) {
        out.clear();
    } else if (first_->length >= size_) {
        // Everything in the first chunk: hand its block over (or copy a short payload inline).
        // The chunk is left without bytes, so the buffer is emptied in either mode.
        out.adopt(first_->data, size_);
        first_->data = nullptr;
        clear();
        return;
    } else {
        uint8_t* to = out.allocate(size_);
        int32_t left = size_;
        for (const Chunk* c = first_; c != nullptr && left > 0; c = c->next) {
            const int32_t n = std::min(left, c->length);
            std::memcpy(to, c->data, static_cast<size_t>(n));
            to += n;
            left -= n;
        }
    }
    if (reset) {
        size_ = 0;
        position_ = 0;
        current_ = first_;
    }
}

}  // namespace qel
