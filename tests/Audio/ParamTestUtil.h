// Helpers for the parameter tests: byte images of streams, little-endian builders, readers of
// unknown size, and a small tree of converters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Core/ObjectTestUtil.h"

namespace qel::paramtest {

using Bytes = std::vector<uint8_t>;

// Everything a save wrote, as bytes; the save must succeed.
template <class Save>
Bytes saved(Save&& save) {
    CMemoryWriteBuffer buffer;
    CError* err = save(buffer);
    EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
    CByteBuffer out;
    buffer.getData(out, true);
    return Bytes(out.getData(), out.getData() + out.getLength());
}

// Little-endian builder of data set images.
struct Image {
    Bytes bytes;
    Image& i32(int32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * k)));
        return *this;
    }
    Image& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<uint8_t>(bits >> (8 * k)));
        return *this;
    }
    Image& str(const char* text) {
        const auto n = static_cast<int32_t>(std::strlen(text));
        i32(n);
        bytes.insert(bytes.end(), text, text + n);
        return *this;
    }
    Image& raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// An input stream that cannot tell its size (as a decompressing stream), over its own copy of
// the bytes.
class UnsizedReader : public CInputStream {
public:
    explicit UnsizedReader(Bytes bytes)
        : bytes_(std::move(bytes)), inner_(bytes_.data(), int32_t(bytes_.size())) {}
    CError* consume(int32_t count) override { return inner_.consume(count); }
    CError* read(void* destination, int32_t count) override {
        return inner_.read(destination, count);
    }

private:
    Bytes bytes_;
    CMemoryReader inner_;
};

// The message of an operation's error ("<no error>" on success); destroys the record.
inline std::string message(CError* err) { return objtest::takeMessage(err); }

}  // namespace qel::paramtest
