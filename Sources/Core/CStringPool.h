// String pool of one loaded object tree: the decoded texts that its nodes refer to by index.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

class CError;

// Start of a binary object tree (little-endian):
//
//   +0       i32  N, string count (>= 0)
//   +4       i32  P, pool size in bytes (4N <= P)
//   +8       4N   i32 offset of string i, from +8 (the pool start)
//   +8+4N    ...  the strings, UTF-8, each ended by a zero byte, in any order
//   +8+P          the root record
//
// One pool is made per load with reference count 1 (the loader's); every template record of
// that load takes one more, so the pool lives as long as the last template holder of the load.
// The count is atomic: templates of the shared tree are instantiated from any thread. The
// strings themselves are written only by decode() and are read-only afterwards.
class CStringPool {
public:
    CStringPool(const CStringPool&) = delete;
    CStringPool& operator=(const CStringPool&) = delete;

    // A new, empty pool with reference count 1.
    static CStringPool* create();
    void addRef();
    // Drops one reference; the last one destroys the pool (its strings last first).
    void release();
    int32_t referenceCount() const { return refCount_.load(std::memory_order_relaxed); }

    // Reads the header and pool of the tree at data (size bytes) and decodes every string from
    // UTF-8. Every count, offset and terminator is checked against the data; a damaged pool
    // fails with an error and leaves the pool empty. On success nodesOffset is 8 + P, where
    // the root record starts. The pool bytes are borrowed: they must outlive this call only.
    CError* decode(const uint8_t* data, size_t size, size_t& nodesOffset);

    int32_t count() const { return count_; }
    // String index, or null when index is not below count().
    const CString* string(uint32_t index) const {
        return index < static_cast<uint32_t>(count_) ? strings_.at(static_cast<int32_t>(index)) : nullptr;
    }

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CStringPool() = default;
    ~CStringPool();

    std::atomic<int32_t> refCount_{1};
    int32_t count_ = 0;
    const uint8_t* poolBytes_ = nullptr;  // valid only during decode()
    CStringArray strings_;
};

}  // namespace qel
