// Abstract output streams: sequential writes, the positioned variant, and the typed writers
// (little-endian int32 and double, the UTF-8 stream string).
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CByteBuffer;
class CError;
class CString;

// Every operation that can fail returns a CError record (null on success); the caller owns it.
// Thread rule: one thread at a time; nothing here locks.
class COutputStream : public CCheckedObject {
public:
    ~COutputStream() override = default;

    // Writes exactly count bytes from source, or fails.
    virtual CError* write(const void* source, int32_t count) = 0;

    // 4 bytes, low byte first.
    CError* writeInt32(int32_t value);
    // 8 bytes, an IEEE 754 double, little-endian.
    CError* writeDouble(double value);
    // Stream string (see CInputStream::readString): the characters up to the first 0 or the
    // end, encoded as UTF-8 of at most three bytes; a narrow text's bytes are the code points
    // 0..255; UTF-16 surrogate halves are dropped. The length limit of readers is not checked.
    CError* writeString(const CString& text);
    // data as one compressed chunk with the given id (see CCompressedChunk.h).
    CError* writeCompressedData(const CByteBuffer& data, uint32_t id);
};

// An output stream with a position and a size (the end of the furthest write).
class CPosOutputStream : public COutputStream {
public:
    virtual CError* getPosition(uint64_t& position) = 0;
    virtual CError* setPosition(uint64_t position) = 0;
    virtual CError* getSize(uint64_t& size) = 0;
};

}  // namespace qel
