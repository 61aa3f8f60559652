// Positioned input stream over a block of bytes it does not own (embedded resources, buffers).
#include "Sources/Core/CMemoryReader.h"

#include <cstring>

#include "Sources/Core/CError.h"

namespace qel {

CMemoryReader::CMemoryReader(const void* data, int32_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(size > 0 ? size : 0) {}

const uint8_t* CMemoryReader::getData() {
    return position_ < size_ ? data_ + position_ : nullptr;
}

// The bounds checks compare the count with the bytes left (size - position, never negative),
// so no sum can overflow; a negative count is refused, it would move backwards.
CError* CMemoryReader::consume(int32_t count) {
    if (count < 0 || count > bytesLeft()) {
        return QEL_ERROR("@qelstr_CMemoryReader_consume_EOF Premature end of memory resource while "
                         "consuming (pos %1, count %2, size %3).",
                         position_, count, size_);
    }
    position_ += count;
    return nullptr;
}

CError* CMemoryReader::read(void* destination, int32_t count) {
    if (count < 0 || count > bytesLeft()) {
        return QEL_ERROR("@qelstr_CMemoryReader_read_EOF Premature end of memory resource while "
                         "reading (pos %1, count %2, size %3).",
                         position_, count, size_);
    }
    // The typed readers' 4- and 8-byte reads (most reads of a stream) copy as one word.
    if (count == 4) {
        std::memcpy(destination, data_ + position_, 4);
    } else if (count == 8) {
        std::memcpy(destination, data_ + position_, 8);
    } else if (count > 0) {
        std::memcpy(destination, data_ + position_, static_cast<size_t>(count));
    }
    position_ += count;
    return nullptr;
}

CError* CMemoryReader::readStreamed(void* destination, int32_t& count) {
    if (count < 0) {
        count = 0;
    } else if (count > bytesLeft()) {
        count = bytesLeft();
    }
    if (count > 0) {
        std::memcpy(destination, data_ + position_, static_cast<size_t>(count));
        position_ += count;
    }
    return nullptr;
}

CError* CMemoryReader::getPosition(uint64_t& position) {
    position = static_cast<uint64_t>(position_);
    return nullptr;
}

CError* CMemoryReader::setPosition(uint64_t position) {
    if (position > static_cast<uint64_t>(size_)) {
        return QEL_ERROR("@qelstr_CMemoryReader_setPosition_seek Positioning beyond memory resource "
                         "end (newpos %1, size %2).",
                         position, size_);
    }
    position_ = static_cast<int32_t>(position);
    return nullptr;
}

CError* CMemoryReader::getSize(uint64_t& size) {
    size = static_cast<uint64_t>(size_);
    return nullptr;
}

}  // namespace qel
