// Counted list of doubles with 16 values inline: default values of parameter groups and elements.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// Holds up to 16 doubles in the record itself and more in one pooled block. Copies are deep.
// The capacity only grows (clear() releases it), so refilling a list to a size it already had
// never allocates. No lock: a list belongs to its owner.
class CAudioParamValueList {
public:
    static constexpr int32_t kInlineCount = 16;

    CAudioParamValueList() = default;
    CAudioParamValueList(const CAudioParamValueList& source);
    CAudioParamValueList& operator=(const CAudioParamValueList& source);
    ~CAudioParamValueList();

    int32_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    int32_t capacity() const { return capacity_; }
    bool isInline() const { return data_ == inline_; }
    double* data() { return data_; }
    const double* data() const { return data_; }
    double& operator[](int32_t i) { return data_[i]; }
    double operator[](int32_t i) const { return data_[i]; }

    // Sets the count to n (negative counts as 0); values up to the old count are kept, new ones
    // are 0.
    void setCount(int32_t n);
    // Makes room for n values without changing the count.
    void reserve(int32_t n);
    // Replaces the contents with a copy of n values (values may be null when n is 0).
    void assign(const double* values, int32_t n);
    void add(double value);
    // Count 0 and any heap block released.
    void clear();

    // Lists made with new (the per-group default lists of an info) come from the pooled
    // allocator.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    int32_t count_ = 0;
    int32_t capacity_ = kInlineCount;
    double inline_[kInlineCount] = {};
    double* data_ = inline_;
};

}  // namespace qel
