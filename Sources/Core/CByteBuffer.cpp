// Owned byte string with 32 bytes inline: the payload of compressed chunks and stored items.
#include "Sources/Core/CByteBuffer.h"

#include <cstring>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// Keeps data_ pointing either at the object's own inline_ or at an owned block, and that pointer
// alone decides whether clear frees anything. The move constructor can reuse assignment because
// the member initialisers have already made this buffer empty and inline.
CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept {
    *this = static_cast<CByteBuffer&&>(other);
}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    clear();
    if (other.isInline()) {
        // Inline bytes have to be copied, since other.data_ points into other itself and would
        // dangle once other is gone.
        std::memcpy(inline_, other.inline_, static_cast<size_t>(other.length_));
    } else {
        data_ = other.data_;
        // Back on its inline storage, other no longer frees the block now owned here.
        other.data_ = other.inline_;
    }
    length_ = other.length_;
    other.length_ = 0;
    return *this;
}

CByteBuffer::~CByteBuffer() {
    clear();
}

uint8_t* CByteBuffer::allocate(int32_t length) {
    clear();
    // A length of 32 stays inline, 33 takes a block; clear has already pointed data_ at inline_.
    if (length > kInlineBytes) {
        auto* block = static_cast<uint8_t*>(allocBlock(static_cast<uint64_t>(length)));
        if (block == nullptr) {
            return nullptr;  // out of memory: stays empty
        }
        data_ = block;
    }
    length_ = length > 0 ? length : 0;
    return data_;
}

void CByteBuffer::assign(const void* source, int32_t count) {
    uint8_t* out = allocate(count);
    if (out != nullptr && length_ > 0) {
        std::memcpy(out, source, static_cast<size_t>(length_));
    }
}

void CByteBuffer::adopt(uint8_t* block, int32_t length) {
    if (length <= kInlineBytes) {
        assign(block, length);
        freeBlock(block);
        return;
    }
    clear();
    data_ = block;
    length_ = length;
}

void CByteBuffer::clear() {
    if (!isInline()) {
        freeBlock(data_);
        data_ = inline_;
    }
    length_ = 0;
}

}  // namespace qel
