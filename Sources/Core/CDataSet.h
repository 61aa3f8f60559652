// CDataSet: base of every resource body that is loaded whole from a named resource or memory.
#pragma once

#include <cstdint>

#include "Sources/Core/CCheckedObject.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;
class CString;

// A body is stored alone (no id, length or checksum in front) and starts with its own u32
// version; all numbers are little-endian, strings are stream strings.
//
// In-place data: readers of large arrays (pixel blocks, colour ramps, brush masks) keep
// pointers into a memory-backed stream instead of copying. Embedded resources live as long
// as the module, so sets loaded from them stay valid; a block given to loadFromMemory must
// outlive the set.
//
// Threads: loaded and used on the thread that owns the tree; no locks.
class CDataSet : public CCheckedObject {
public:
    ~CDataSet() override = default;

    // Four-letter id whose little-endian bytes spell the kind ("plte" = 0x65746C70).
    virtual uint32_t getId() const = 0;
    virtual CError* read(CInputStream& stream) = 0;
    virtual CError* write(COutputStream& stream) = 0;

    // Opens name (embedded resource first, else a file of that name) and reads the body.
    CError* loadFromResource(const CString& name);
    // Reads the body from length bytes at data.
    CError* loadFromMemory(const uint8_t* data, int32_t length);

    // Reads the u32 version and, for version 1, the u32 count that follows it; count is -1 for
    // another version (whose body the readers leave unread).
    static CError* readVersionAndCount(CInputStream& stream, int32_t& count);

    // The id of four letters ("plte"), little-endian.
    static constexpr uint32_t makeId(const char (&text)[5]) {
        return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
               static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
    }
};

}  // namespace qel
