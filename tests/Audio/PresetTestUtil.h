// Helpers for the preset, bank and undo tests: hand-built little-endian bodies and stream capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CString.h"

namespace qel::prtest {

using Bytes = std::vector<uint8_t>;

inline void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A stream string of 8-bit ASCII text: u32 byte count, then the bytes.
inline void putStr(Bytes& b, const std::string& s) {
    putU32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

inline void putBytes(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

inline Bytes pattern(int32_t n, uint8_t seed) {
    Bytes b;
    for (int32_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(seed + i * 7));
    return b;
}

inline Bytes toBytes(const CByteBuffer& block) {
    return Bytes(block.getData(), block.getData() + block.getLength());
}

// Everything a writer produced, as bytes.
template <class Writer>
Bytes capture(Writer&& write) {
    CMemoryWriteBuffer buffer;
    CError* err = write(buffer);
    EXPECT_EQ(err, nullptr);
    CError::destroy(err);
    CByteBuffer out;
    buffer.getData(out, true);
    return toBytes(out);
}

// An input stream over memory that cannot tell its size (as a compressed stream): readers
// must not size anything by a length they read from it.
class UnsizedReader : public CInputStream {
public:
    explicit UnsizedReader(const Bytes& data) : data_(data) {}
    CError* consume(int32_t count) override {
        if (count < 0 || static_cast<size_t>(count) > data_.size() - pos_) return fail(count);
        pos_ += static_cast<size_t>(count);
        return nullptr;
    }
    CError* read(void* destination, int32_t count) override {
        if (count < 0 || static_cast<size_t>(count) > data_.size() - pos_) return fail(count);
        if (count > 0) std::memcpy(destination, data_.data() + pos_, static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
        largestRead = count > largestRead ? count : largestRead;
        return nullptr;
    }
    int32_t largestRead = 0;

private:
    CError* fail(int32_t count) {
        return QEL_ERROR("Unsized reader: %1 bytes not available.", count);
    }
    const Bytes& data_;
    size_t pos_ = 0;
};

}  // namespace qel::prtest
