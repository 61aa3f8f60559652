// Abstract input streams: sequential reads, the positioned variant, and the typed readers
// (little-endian int32 and double, the UTF-8 stream string) every binary format builds on.
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CByteBuffer;
class CError;
class CPosInputStream;
class CString;

// Every operation that can fail returns a CError record (null on success); the caller owns it.
// A failed operation leaves the stream wherever it stopped; callers abandon the whole structure.
// Thread rule: one thread at a time; nothing here locks.
class CInputStream : public CCheckedObject {
public:
    // Longest stream string a reader accepts, in bytes of UTF-8.
    static constexpr uint32_t kMaxStringBytes = 61440;

    ~CInputStream() override = default;

    // The unread bytes when the stream's data lie in memory, else null. Memory-backed
    // consumers parse through this pointer and then consume() what they used.
    virtual const uint8_t* getData();
    // Skips count bytes.
    virtual CError* consume(int32_t count) = 0;
    // Reads exactly count bytes into destination, or fails.
    virtual CError* read(void* destination, int32_t count) = 0;
    // Reads up to count bytes and sets count to the number read; reaching the end is not an
    // error (count becomes 0). The base reads exactly count bytes through read().
    virtual CError* readStreamed(void* destination, int32_t& count);
    // This stream as one with a position and a size, or null: what a cast to CPosInputStream
    // gives, without the type search that the readers of many small values would pay each time.
    virtual CPosInputStream* positioned() { return nullptr; }
    // Whether the stream reads the module's own constant data (an embedded resource's body),
    // which no one outside the module's image wrote.
    virtual bool readsModuleData() const { return false; }

    // 4 bytes, little-endian two's complement.
    CError* readInt32(int32_t& value);
    // 8 bytes, an IEEE 754 double, little-endian.
    CError* readDouble(double& value);
    // Stream string:
    //   +0  u32 LE  N, byte count (at most kMaxStringBytes)
    //   +4  N bytes UTF-8, no terminator
    // out is emptied first; a character 0 ends the text (the rest is consumed and ignored);
    // out turns wide at the first character above 255. A count above the limit (any count
    // with the top bit set included) is an error after the four count bytes.
    CError* readString(CString& out);
    // One compressed chunk with the given id into out (see CCompressedChunk.h).
    CError* readCompressedData(CByteBuffer& out, uint32_t id);
};

// An input stream with a position and a known size. Positions and sizes are bytes from the
// start of the stream.
class CPosInputStream : public CInputStream {
public:
    CPosInputStream* positioned() final { return this; }
    virtual CError* getPosition(uint64_t& position) = 0;
    virtual CError* setPosition(uint64_t position) = 0;
    virtual CError* getSize(uint64_t& size) = 0;
};

}  // namespace qel
