// Positioned input stream over a block of bytes it does not own (embedded resources, buffers).
#pragma once

#include <cstdint>

#include "Sources/Core/CInputStream.h"

namespace qel {

// The block must outlive the reader. Position stays within 0..size: a read or consume that
// would pass the end fails and leaves the position where it was.
// Thread rule: one thread at a time.
class CMemoryReader : public CPosInputStream {
public:
    CMemoryReader(const void* data, int32_t size);
    ~CMemoryReader() override = default;

    // data + position while bytes remain, else null.
    const uint8_t* getData() override;
    // Fails with the consume error when count is negative or more than the bytes left.
    CError* consume(int32_t count) override;
    // Fails with the read error when count is negative or more than the bytes left; nothing
    // is copied then.
    CError* read(void* destination, int32_t count) override;
    // Copies min(count, bytes left) and sets count to it; a negative count reads nothing.
    // Never fails.
    CError* readStreamed(void* destination, int32_t& count) override;
    CError* getPosition(uint64_t& position) override;
    // Accepts 0..size inclusive; anything larger fails and the position stays.
    CError* setPosition(uint64_t position) override;
    CError* getSize(uint64_t& size) override;

private:
    int32_t bytesLeft() const { return size_ - position_; }

    const uint8_t* data_;
    int32_t size_;
    int32_t position_ = 0;
};

}  // namespace qel
