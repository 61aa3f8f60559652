// Diagnostic view of the pooled allocator's per-thread caches (tests, diagnostics).
#pragma once

#include <cstdint>

namespace qel {

struct PoolThreadCacheInfo {
    int32_t count;      // free blocks of the class held by the calling thread
    int32_t limit;      // count at which a release gives a batch back (0: cache not in use)
    int32_t batchSize;  // blocks moved between a thread and the shared store at once
};
// The calling thread's cache of class c (0..254).
PoolThreadCacheInfo poolDebugThreadCache(int c);

}  // namespace qel
