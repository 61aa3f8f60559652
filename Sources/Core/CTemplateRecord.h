// Run-time template record: the binary body of one template node, kept until instantiated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CStringPool;

// Body layout (indices into the record's string pool, little-endian):
//
//   +0  u16 tag index (the instance tag)    +2  u16 0 (name index)
//   +4  ordinary node: u8 0, u16 A, A x (u16 name, u16 value), u16 C, C children
//
// The record is owned by its template holder (CObject::templateRecord) and holds one
// reference on the string pool of the load it came from. A borrowed body is read in place
// from an embedded resource (which lives as long as the module); otherwise the body is
// copied into the record (inline up to 32 bytes). Read-only after creation: any thread may
// instantiate from it.
class CTemplateRecord {
public:
    CTemplateRecord(const CTemplateRecord&) = delete;
    CTemplateRecord& operator=(const CTemplateRecord&) = delete;
    // Drops the pool reference; frees the tag and a copied body.
    ~CTemplateRecord();

    // A record for the body of length bytes at body with instance tag tag, referencing pool.
    // Borrowed: the record points at body; otherwise it copies it. Fails (out null) only when
    // the copy cannot be allocated or length exceeds 2^31 - 1.
    static CError* create(CStringPool* pool, const CString& tag, const uint8_t* body, uint32_t length,
                          bool borrowed, CTemplateRecord*& out);

    const uint8_t* getBody() const { return body_; }
    int32_t getBodySize() const { return bodySize_; }
    bool isBorrowed() const { return borrowed_; }
    const CString& getTag() const { return tag_; }
    CStringPool* getPool() const { return pool_; }

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CTemplateRecord(CStringPool* pool, const CString& tag);

    CByteBuffer bodyBuffer_;
    int32_t bodySize_ = 0;
    bool borrowed_ = false;
    const uint8_t* body_ = nullptr;
    CString tag_;
    CStringPool* pool_;
};

}  // namespace qel
