// Prefaulting on Windows: not done; committed pages fault in as they are first written.
#include "Platform/Prefault.h"

namespace qel::platform {

bool prefaultMemory(void* /*address*/, size_t /*bytes*/) { return false; }

}  // namespace qel::platform
