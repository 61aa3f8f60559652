// Test support: the bytes the C library's heap has handed out and not taken back, for tests
// that check a stretch of code allocates nothing (the count is the same before and after).
#pragma once

#include <malloc.h>

#include <cstddef>

namespace qel::test {

inline size_t heapBytesInUse() {
#if defined(_WIN32)
    // The C runtime's heap block by block (no summary like glibc's mallinfo2 there).
    size_t used = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace qel::test
