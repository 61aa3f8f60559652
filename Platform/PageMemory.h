// Whole pages straight from the system: an area that costs memory only where it is written.
#pragma once

#include <cstddef>

namespace qel::platform {

// Maps an area of at least `bytes` bytes (whole pages, page-aligned), readable and writable and
// reading zero, whose pages the system gives one by one as they are first touched: an area
// that stays mostly unused costs only the pages used, and taking it writes nothing. Null
// without memory or for 0 bytes. Any thread; a system call, so not on an audio thread.
void* allocatePages(size_t bytes);
// As allocatePages, for an area that is about to be used whole: it starts on a boundary of the
// system's large pages and is advised to be backed by them where the system allows, so that its
// first touches cost one fault per large page instead of one per page. Where the system has no
// such pages (or they are off) it is an ordinary area. Freed with freePages. Same thread rules.
void* allocateLargePageArea(size_t bytes);
// The boundary allocateLargePageArea aligns to (the large page size, or the page size).
size_t largePageAreaAlignment();
// Returns an area of allocatePages or allocateLargePageArea to the system; `bytes` is the size it was asked for. Null
// is ignored. Same thread rules.
void freePages(void* address, size_t bytes);

}  // namespace qel::platform
