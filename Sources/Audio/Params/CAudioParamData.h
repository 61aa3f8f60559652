// Keyed item sets of non-numeric parameter values: string and raw byte items and their stream form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMaps.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Item type codes (also the codes of the stream form).
enum : int32_t {
    kParamItemString = 1,
    kParamItemRaw = 2,
};

// One item of a set. Items come from the pooled allocator and are owned by their set.
class CAudioParamDataItem {
public:
    virtual ~CAudioParamDataItem() = default;
    // A new item of the same kind and content, owned by the caller.
    virtual CAudioParamDataItem* clone() const = 0;
    // Writes the payload (see CAudioParamData for the layout).
    virtual CError* save(COutputStream& stream) const = 0;
    // Replaces the content by a payload read from the stream.
    virtual CError* load(CInputStream& stream) = 0;
    virtual int32_t getType() const = 0;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

// Type 1: one text; the clone keeps its width. Payload: a stream string (u32 byte count, at
// most 61440, then UTF-8).
class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& value) : text(value) {}
    CAudioParamDataItem* clone() const override;
    CError* save(COutputStream& stream) const override;
    CError* load(CInputStream& stream) override;
    int32_t getType() const override { return kParamItemString; }

    CString text;
};

// Type 2: a byte block (32 bytes inline, more on the heap). Payload: u32 LE length, then the
// bytes. A length that is negative as int32, or larger than the bytes left in a stream whose
// size is known, fails the load before any room is made.
class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    CAudioParamDataItem* clone() const override;
    CError* save(COutputStream& stream) const override;
    CError* load(CInputStream& stream) override;
    int32_t getType() const override { return kParamItemRaw; }

    CByteBuffer bytes;
};

// Map int32 key -> owned item, walked in ascending key order; lastKey is the highest key handed
// out or loaded (0 in a new or cleared set). New items take lastKey + 1, so a removed key is
// never handed out again during the life of the set.
//
// Stream form (little-endian), written by save and read by load:
//
//   +0   int32  count            (0 or below reads as an empty set)
//   then count times, ascending keys:
//        int32  key
//        int32  type             1 string, 2 raw
//        ...    payload          type 1: u32 byte count + UTF-8; type 2: u32 length + bytes
//
// lastKey is not written; a reader derives it from the keys it reads.
//
// Copies (copy construction, assignment, assign()) are independent: same keys, cloned items,
// same lastKey. No lock: a set is used under its owner's lock or by one thread at a time.
class CAudioParamData {
public:
    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData& source) { assign(source); }
    CAudioParamData& operator=(const CAudioParamData& source) {
        assign(source);
        return *this;
    }
    ~CAudioParamData() = default;

    int32_t count() const { return items_.count(); }
    bool isEmpty() const { return items_.isEmpty(); }
    int32_t lastKey() const { return lastKey_; }

    // A new string item holding a copy of text (same width); returns its key.
    int32_t addString(const CString& text);
    // A new empty raw item (length 0); returns its key.
    int32_t addRaw();
    // Takes ownership of item and stores it under a new key; returns the key.
    int32_t addItem(CAudioParamDataItem* item);

    // The item under key, or null.
    const CAudioParamDataItem* getItem(int32_t key) const;
    CAudioParamDataItem* getItem(int32_t key);
    bool hasItem(int32_t key) const { return getItem(key) != nullptr; }
    // The text of a string item; the shared empty string when there is no item or it is raw.
    const CString& getString(int32_t key) const;
    // The bytes of a raw item; the shared empty block when there is no item or it is a string.
    const CByteBuffer& findItem(int32_t key) const;

    // Clones source's item under key into this set under a new key and returns the new key;
    // returns 0 and adds nothing when source holds no item under key.
    int32_t copyItemFrom(int32_t key, const CAudioParamData& source);
    // As copyItemFrom, but a key that source does not hold gives a new empty item of the kind
    // dtype names (raw for kParamDataRaw, else string). For the paths that cannot fail
    // (applying and queueing change records).
    int32_t copyItemOrEmpty(int32_t key, const CAudioParamData& source, int32_t dtype);
    // Destroys the item under key; nothing when absent.
    void removeItem(int32_t key);
    // Destroys every item; lastKey returns to 0.
    void clear();
    // Makes this set an independent copy of source (same keys, cloned items, same lastKey).
    void assign(const CAudioParamData& source);

    CError* save(COutputStream& stream) const;
    // Empties the set, then reads the stream form. On failure the items read before it stay
    // and lastKey already counts the failing item's key. Unknown type codes fail with
    // "Unknown data type %1 encountered"; a count above what the bytes left in a stream of known
    // size can hold fails before anything is read.
    CError* load(CInputStream& stream);

    // Walk in ascending key order.
    using ItemMap = CRBTree<int32_t, COwnedPtr<CAudioParamDataItem>>;
    const ItemMap& items() const { return items_; }

    // A key held in a double read back: rounded to the nearest integer, halves away from zero;
    // NaN gives 0, values beyond the int32 range saturate.
    static int32_t keyOf(double value);
    // The shared constant for a missing raw item (length 0, never modified).
    static const CByteBuffer& emptyRaw();

private:
    // Stores item under key, destroying an item already there.
    void put(int32_t key, CAudioParamDataItem* item);

    ItemMap items_;
    int32_t lastKey_ = 0;
};

}  // namespace qel
