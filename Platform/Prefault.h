// Prefaulting fresh memory: page tables made in one call instead of one trap per page.
#pragma once

#include <cstddef>

namespace qel::platform {

// Makes the pages that cover [address, address + bytes) present and writable now, as writing
// to each of them would, without changing their contents. Memory about to be written page by
// page costs one call here instead of a fault per page. Only for memory the caller owns that
// is readable and writable; the pages the range only partly covers are prefaulted whole. Any
// thread, but it takes the kernel's time in proportion to the range: not on an audio thread.
// False when the system cannot (the pages then fault as they are first written, as before).
bool prefaultMemory(void* address, size_t bytes);

}  // namespace qel::platform
