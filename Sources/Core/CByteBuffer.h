// Owned byte string with 32 bytes inline: the payload of compressed chunks and stored items.
#pragma once

#include <cstdint>

namespace qel {

// Holds up to 32 bytes in its own storage and longer contents in one block of the pooled
// allocator. Replacing the contents frees a previous block first. Not copyable (copy with
// assign()); movable. Thread rule: one thread at a time.
class CByteBuffer {
public:
    static constexpr int32_t kInlineBytes = 32;

    CByteBuffer() = default;
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;
    ~CByteBuffer();

    const uint8_t* getData() const { return data_; }
    uint8_t* getData() { return data_; }
    int32_t getLength() const { return length_; }
    bool isEmpty() const { return length_ == 0; }

    // Replaces the contents with length uninitialised bytes and returns where to write them;
    // null (and the buffer empty) when the memory cannot be had. A negative length counts as 0.
    uint8_t* allocate(int32_t length);
    // Replaces the contents with a copy of count bytes (source may be null when count is 0).
    void assign(const void* source, int32_t count);
    // Replaces the contents with a block of the pooled allocator holding length bytes; the
    // buffer owns the block from now on. A length up to 32 is copied inline and the block
    // freed, so the inline rule keeps holding.
    void adopt(uint8_t* block, int32_t length);
    // Frees a pooled block and makes the buffer empty.
    void clear();

private:
    bool isInline() const { return data_ == inline_; }

    uint8_t inline_[kInlineBytes] = {};
    uint8_t* data_ = inline_;
    int32_t length_ = 0;
};

}  // namespace qel
