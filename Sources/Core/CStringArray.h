// Growable array of owned heap strings (4 inline slots): argument lists, split results,
// string tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

// Each entry is a pointer to a CString from the pooled allocator that the array owns: adding
// copies the string (keeping its width), and every way of dropping entries deletes them, the
// last first. Growth follows CSmallArray (capacity 2c + 1, 4 pointers inline). No lock.
class CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;
    ~CStringArray() { destroy(); }

    int32_t count() const { return m_items.count(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int32_t capacity() const { return m_items.capacity(); }
    // Entry i (0 <= i < count()).
    CString& operator[](int32_t i) { return *m_items[i]; }
    const CString& operator[](int32_t i) const { return *m_items[i]; }
    CString* at(int32_t i) const { return m_items[i]; }

    // Appends a new heap copy of text (same width); returns it.
    CString* add(const CString& text);
    // Grows to source's count, deletes every string held, then appends a copy of each source
    // string. Assigning an array to itself leaves it unchanged.
    void assign(const CStringArray& source);
    // Deletes every string (last first) and sets the count to 0; the storage is kept.
    void clear();
    // Deletes every string (last first) and releases a heap block: the array is fresh again.
    // With bit 0 of flags also the array record itself (which must then have been made with
    // new).
    void destroy(uint32_t flags = 0);

    // Records made with new come from the pooled allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CPtrArrayOf<CString> m_items;
};

}  // namespace qel
