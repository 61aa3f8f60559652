// String pool of one loaded object tree: header checks and UTF-8 decoding.
#include "Sources/Core/CStringPool.h"

#include <cstring>

#include "Sources/Core/CError.h"

namespace qel {

namespace {

int32_t readI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CStringPool* CStringPool::create() {
    return new CStringPool();
}

CStringPool::~CStringPool() {
    // The bytes are always borrowed (a resource view or the loader's buffer): nothing to free.
    strings_.destroy();
}

void CStringPool::addRef() {
    refCount_.fetch_add(1, std::memory_order_relaxed);
}

void CStringPool::release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

CError* CStringPool::decode(const uint8_t* data, size_t size, size_t& nodesOffset) {
    strings_.clear();
    count_ = 0;
    if (size < 8) {
        return QEL_ERROR("@qelstr_CStringPool_decode_Short Object tree of %1 bytes is too short for its header.",
                         static_cast<uint64_t>(size));
    }
    const int32_t count = readI32(data);
    const int32_t poolSize = readI32(data + 4);
    if (count < 0 || poolSize < 0 || 4 * static_cast<int64_t>(count) > poolSize ||
        8 + static_cast<uint64_t>(poolSize) > size) {
        return QEL_ERROR(
            "@qelstr_CStringPool_decode_Pool Object tree damaged: a pool of %1 strings in %2 bytes does not fit its %3 bytes.",
            count, poolSize, static_cast<uint64_t>(size));
    }
    poolBytes_ = data + 8;
    const uint32_t limit = static_cast<uint32_t>(poolSize);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = readI32(poolBytes_ + 4 * static_cast<size_t>(i));
        const void* end = nullptr;
        if (offset >= 0 && static_cast<uint32_t>(offset) < limit)
            end = std::memchr(poolBytes_ + offset, 0, limit - static_cast<uint32_t>(offset));
        if (end == nullptr) {
            strings_.clear();
            poolBytes_ = nullptr;
            return QEL_ERROR(
                "@qelstr_CStringPool_decode_String Object tree damaged: string %1 at offset %2 does not end inside the pool of %3 bytes.",
                i, offset, poolSize);
        }
        strings_.add(CString::sharedEmpty())->setUtf8(reinterpret_cast<const char*>(poolBytes_ + offset));
    }
    count_ = count;
    poolBytes_ = nullptr;
    nodesOffset = 8 + static_cast<size_t>(poolSize);
    return nullptr;
}

}  // namespace qel
