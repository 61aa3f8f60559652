// CDataBlock: an owned byte block with inline storage, and the length-prefixed block readers.
#include "Sources/Graphics/CDataBlock.h"

#include <cstring>

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"

namespace qel {

// Stores bytes inline or on the heap, and fills such a block from length-prefixed stream data or
// steps over that data. Whether data_ points at inline_ tells which storage is in use. A new
// allocation clears the block first, which frees old heap memory.
void CDataBlock::clear() {
    if (data_ != inline_) delete[] data_;
    data_ = inline_;
    length_ = 0;
}

uint8_t* CDataBlock::allocate(int32_t length) {
    clear();
    if (length <= 0) return data_;
    if (length > kInlineBytes) data_ = new uint8_t[static_cast<size_t>(length)];
    length_ = length;
    return data_;
}

// The source must not lie inside this block, since allocate drops the old contents before the
// copy.
void CDataBlock::assign(const uint8_t* bytes, int32_t length) {
    uint8_t* target = allocate(length);
    if (length > 0) std::memcpy(target, bytes, static_cast<size_t>(length));
}

CError* readDataBlock(CInputStream& stream, CDataBlock& block) {
    int32_t raw = 0;
    if (CError* err = stream.readInt32(raw)) return QEL_PASS(err);
    // A negative value becomes at least 2147483648 here, so the one limit test refuses it too.
    const uint32_t length = static_cast<uint32_t>(raw);
    if (length > CDataBlock::kMaxReadBytes) {
        block.clear();
        return QEL_ERROR("@qelstr_readDataBlock_TooLong Block length %1 too long.", length);
    }
    uint8_t* target = block.allocate(static_cast<int32_t>(length));
    if (CError* err = stream.read(target, static_cast<int32_t>(length))) return QEL_PASS(err);
    return nullptr;
}

CError* skipBlock(CInputStream& stream, uint32_t* length) {
    int32_t raw = 0;
    if (CError* err = stream.readInt32(raw)) return QEL_PASS(err);
    // Nothing is allocated here, so kMaxReadBytes does not apply.
    if (raw < 0) {
        return QEL_ERROR("@qelstr_skipBlock_TooLong Block length %1 too long.",
                         static_cast<uint32_t>(raw));
    }
    if (length != nullptr) *length = static_cast<uint32_t>(raw);
    if (CError* err = stream.consume(raw)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace qel
