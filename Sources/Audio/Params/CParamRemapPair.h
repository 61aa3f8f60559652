// A pair of names mapping one name prefix to another (registry definition lookup, remap nodes).
#pragma once

#include <cstddef>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"

namespace qel {

// Plain record: `from` is replaced by `to`. Used by the parameter registry to find a
// parameter's definition in the shared tree ("plugin" -> "audio") and by the remap nodes of
// process definitions (full parameter name -> full parameter name).
struct CParamRemapPair {
    CString from;
    CString to;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
};

}  // namespace qel
