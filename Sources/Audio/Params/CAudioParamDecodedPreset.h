// The value blocks of a preset that never changes, each kept read for the member that loads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioParam;

// One value block as CAudioParam::loadElements reads it for a group or an element: the storage
// data set in the member's format, clamped to its info. It holds for `member` as long as that
// member's definition version is `defVersion` (a new definition may change format and limits);
// member null: nothing read yet, or the last read failed.
struct CAudioParamDecodedBlock {
    const CAudioParam* member = nullptr;
    int32_t defVersion = 0;
    CAudioParamStorage values;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

// The decoded blocks of one preset by entry ordinal (the preset's ascending key order), made on
// first use. A mode registry applies the same stored preset to each group its selector sets, so
// the blocks are read once instead of once per application. The owner's lock covers it (the
// registry's paramsLock).
class CAudioParamDecodedPreset {
public:
    CAudioParamDecodedPreset() = default;
    CAudioParamDecodedPreset(const CAudioParamDecodedPreset&) = delete;
    CAudioParamDecodedPreset& operator=(const CAudioParamDecodedPreset&) = delete;
    ~CAudioParamDecodedPreset();

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // The record of entry `index` (>= 0), empty when new. Its address stays while this exists.
    CAudioParamDecodedBlock& block(int32_t index);

private:
    CPtrArrayOf<CAudioParamDecodedBlock> blocks_;  // owned; null where not used yet
};

}  // namespace qel
