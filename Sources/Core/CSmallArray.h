// Growable arrays of plain elements that keep their first 32 bytes inline and move to a pooled
// heap block beyond them: CSmallArray<T>, CPtrArrayOf<T> (CPtrArray), CDoubleArray, CIntArray.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// Record layout: count, 32 inline bytes, items pointer, capacity.
//
//   fresh:   count 0, items null, capacity 0
//   inline:  items == inline slots, capacity <= kInlineCapacity (32 / sizeof(T))
//   heap:    items == pooled block of capacity x sizeof(T) bytes
//
// Growth: add on a full array takes capacity 2c + 1 (1, 3, 7, 15 ... from a fresh array);
// setCount past the capacity repeats c -> 2c + 1 until n fits. The capacity never shrinks
// except through setCapacity. So pointers stay inline for capacities 1 and 3 and move to a
// heap block at 7; int32 values stay inline up to capacity 7 and move at 15.
//
// Elements are copied bytewise (T must be trivially copyable) and never constructed or
// destroyed; dropping an element releases nothing it points to. No lock: an array belongs to
// its owner. Copies take storage of exactly the source's count; arrays do not move.
template <class T>
class CSmallArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved bytewise");
    static_assert(alignof(T) <= 8, "inline slots are 8-byte aligned");

public:
    static constexpr int32_t kInlineBytes = 32;
    static constexpr int32_t kInlineCapacity = kInlineBytes / static_cast<int32_t>(sizeof(T));

    CSmallArray() = default;
    CSmallArray(const CSmallArray& source) { copyFrom(source); }
    CSmallArray& operator=(const CSmallArray& source) {
        if (this != &source) copyFrom(source);
        return *this;
    }
    ~CSmallArray() { releaseStorage(); }

    int32_t count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int32_t capacity() const { return m_capacity; }
    // True while the elements live in the inline slots (false for a fresh array).
    bool isInline() const { return m_items != nullptr && m_items == inlineSlots(); }

    T* data() { return m_items; }
    const T* data() const { return m_items; }
    T& operator[](int32_t i) { return m_items[i]; }
    const T& operator[](int32_t i) const { return m_items[i]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

    // Appends a copy of element, growing a full array to 2c + 1; returns the stored element.
    T* add(const T& element) {
        const T copy = element;  // element may live in this array's storage
        if (m_count == m_capacity) moveTo(grow(m_capacity, m_count + 1));
        T* slot = m_items + m_count++;
        *slot = copy;
        return slot;
    }

    // Sets the count to n (negative counts as 0), growing the capacity by 2c + 1 steps until n
    // fits. New elements are not initialised; dropped ones are not released.
    void setCount(int32_t n) {
        n = std::max(n, 0);
        if (n > m_capacity) moveTo(grow(m_capacity, n));
        m_count = n;
    }

    // Moves the storage to exactly c elements (c >= 0): the inline slots when c fits them,
    // else a heap block. Elements beyond c are dropped (the count becomes at most c).
    void setCapacity(int32_t c) { moveTo(std::max(c, 0)); }

    // Release convention: count 0 and the heap block released (the array is fresh again);
    // with bit 0 of flags also the array record itself (which must then have been made with
    // new).
    void destroy(uint32_t flags) {
        if (flags & 1u) {
            delete this;
        } else {
            releaseStorage();
        }
    }

    // Records made with new come from the pooled allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

protected:
    // Capacity after repeated c -> 2c + 1 steps until it holds n (bounded by the int32 range).
    static int32_t grow(int32_t c, int32_t n) {
        int64_t next = c;
        do {
            next = next * 2 + 1;
        } while (next < n);
        return static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
    }

    void moveTo(int32_t c) {
        const int32_t keep = std::min(m_count, c);
        if (c <= kInlineCapacity) {
            if (m_items && !isInline()) {
                std::memcpy(inlineSlots(), m_items, static_cast<size_t>(keep) * sizeof(T));
                freeBlock(m_items);
            }
            m_items = inlineSlots();
        } else {
            const uint64_t bytes = static_cast<uint64_t>(c) * sizeof(T);
            if (!m_items || isInline()) {
                T* block = static_cast<T*>(allocBlock(bytes));
                if (keep) std::memcpy(block, m_items, static_cast<size_t>(keep) * sizeof(T));
                m_items = block;
            } else if (c != m_capacity) {
                m_items = static_cast<T*>(reallocBlock(m_items, bytes));
            }
        }
        m_capacity = c;
        m_count = keep;
    }

    void releaseStorage() {
        if (m_items && !isInline()) freeBlock(m_items);
        m_items = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    void copyFrom(const CSmallArray& source) {
        m_count = 0;
        if (source.m_count > m_capacity) moveTo(source.m_count);
        if (source.m_count)
            std::memcpy(m_items, source.m_items, static_cast<size_t>(source.m_count) * sizeof(T));
        m_count = source.m_count;
    }

    T* inlineSlots() { return reinterpret_cast<T*>(m_inline); }
    const T* inlineSlots() const { return reinterpret_cast<const T*>(m_inline); }

    int32_t m_count = 0;
    alignas(8) unsigned char m_inline[kInlineBytes];
    T* m_items = nullptr;
    int32_t m_capacity = 0;
};

// Array of pointers it does not own: 4 inline slots.
template <class T>
class CPtrArrayOf : public CSmallArray<T*> {
public:
    // setCount with the new entries set to null; dropped entries are not released.
    void resize(int32_t n) {
        const int32_t old = this->m_count;
        this->setCount(n);
        for (int32_t i = old; i < this->m_count; ++i) this->m_items[i] = nullptr;
    }
    // As CSmallArray::destroy, deleting this type.
    void destroy(uint32_t flags) {
        if (flags & 1u) {
            delete this;
        } else {
            CSmallArray<T*>::destroy(0);
        }
    }
};

using CPtrArray = CPtrArrayOf<void>;
// Doubles, 4 inline; new entries made by setCount are not initialised.
using CDoubleArray = CSmallArray<double>;
// int32 values, 8 inline; add returns the address of the stored element.
using CIntArray = CSmallArray<int32_t>;

}  // namespace qel
