// Test support: the allocation counter of AllocationCounter.h, seen from the other files of the
// same test binary. Counts the calling thread's heap and pooled allocations in between.
#pragma once

#include <cstdint>

namespace qel::test {
void beginAllocationCount();
int64_t endAllocationCount();
}  // namespace qel::test
