// CDataBlock: an owned byte block with 32 bytes of inline storage, and its stream reader.
#pragma once

#include <cstdint>

namespace qel {

class CError;
class CInputStream;

// A block of at most kInlineBytes lives inline, a longer one on the heap; refilling or
// destroying the block frees the heap storage. Not copyable.
class CDataBlock {
public:
    static constexpr int32_t kInlineBytes = 32;
    // Longest block a stream reader accepts: a larger length in a body is damage.
    static constexpr uint32_t kMaxReadBytes = 64u << 20;

    CDataBlock() = default;
    CDataBlock(const CDataBlock&) = delete;
    CDataBlock& operator=(const CDataBlock&) = delete;
    ~CDataBlock() { clear(); }

    // Frees heap storage; length 0.
    void clear();
    // Room for length bytes (contents undefined); the old contents are dropped.
    uint8_t* allocate(int32_t length);
    // A copy of length bytes.
    void assign(const uint8_t* bytes, int32_t length);

    const uint8_t* data() const { return data_; }
    uint8_t* data() { return data_; }
    int32_t length() const { return length_; }

private:
    uint8_t inline_[kInlineBytes] = {};
    uint8_t* data_ = inline_;
    int32_t length_ = 0;
};

// Reads a u32 length and that many bytes into block. A length above kMaxReadBytes fails
// before anything is allocated.
CError* readDataBlock(CInputStream& stream, CDataBlock& block);

// Reads a u32 byte count and consumes that many bytes; length receives the count.
CError* skipBlock(CInputStream& stream, uint32_t* length = nullptr);

}  // namespace qel
