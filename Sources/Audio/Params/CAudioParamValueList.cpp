// Counted list of doubles with 16 values inline: default values of parameter groups and elements.
#include "Sources/Audio/Params/CAudioParamValueList.h"

#include <algorithm>
#include <cstring>

#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// Growth goes through reserve, which moves the values from the inline array to a pooled block; a
// copy starts inline with count 0, so assign has a valid list to fill.
CAudioParamValueList::CAudioParamValueList(const CAudioParamValueList& source) {
    assign(source.data_, source.count_);
}

CAudioParamValueList& CAudioParamValueList::operator=(const CAudioParamValueList& source) {
    if (this != &source) assign(source.data_, source.count_);
    return *this;
}

CAudioParamValueList::~CAudioParamValueList() { clear(); }

void CAudioParamValueList::reserve(int32_t n) {
    if (n <= capacity_) return;
    // Computed in 64 bits so doubling cannot overflow: from 16, one more value gives 33, while n =
    // 100 gives exactly 100.
    int64_t grown = static_cast<int64_t>(capacity_) * 2 + 1;
    const int32_t capacity = static_cast<int32_t>(std::clamp<int64_t>(grown, n, INT32_MAX));
    auto* block =
        static_cast<double*>(allocBlock(static_cast<uint64_t>(capacity) * sizeof(double)));
    if (count_ > 0) std::memcpy(block, data_, static_cast<size_t>(count_) * sizeof(double));
    // The old block goes only after its values are copied; the inline array must never reach
    // freeBlock.
    if (!isInline()) freeBlock(data_);
    data_ = block;
    capacity_ = capacity;
}

void CAudioParamValueList::setCount(int32_t n) {
    n = std::max(n, 0);
    reserve(n);
    // Slots past the count may hold values left by an earlier shrink.
    if (n > count_) std::fill(data_ + count_, data_ + n, 0.0);
    count_ = n;
}

void CAudioParamValueList::assign(const double* values, int32_t n) {
    n = std::max(n, 0);
    // Makes reserve skip copying values about to be replaced.
    count_ = 0;
    reserve(n);
    if (n > 0) std::memcpy(data_, values, static_cast<size_t>(n) * sizeof(double));
    count_ = n;
}

void CAudioParamValueList::add(double value) {
    if (count_ == capacity_) reserve(count_ + 1);
    data_[count_++] = value;
}

void CAudioParamValueList::clear() {
    if (!isInline()) freeBlock(data_);
    // Leaves the list usable, and a second clear frees nothing.
    data_ = inline_;
    capacity_ = kInlineCount;
    count_ = 0;
}

}  // namespace qel
