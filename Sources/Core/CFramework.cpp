// Process-wide globals of the object tree: shared root, base class table, creator registry.
#include "Sources/Core/CFramework.h"

#include <atomic>

#include "Sources/Core/CObject.h"

namespace qel {

namespace {
std::atomic<CObject*> g_sharedRoot{nullptr};
}  // namespace

CCreatorRegistry& creatorRegistry() {
    static CCreatorRegistry registry;
    return registry;
}

CObject* sharedRoot() {
    return g_sharedRoot.load(std::memory_order_acquire);
}

void setSharedRoot(CObject* root) {
    g_sharedRoot.store(root, std::memory_order_release);
}

CClassTable& baseClassTable() {
    // Built on first use (thread-safe static initialisation), so roots made before start-up
    // already answer to "release-child-bridged".
    static CClassTable table;
    static const bool built = (CObject::buildClassTable(&table), true);
    (void)built;
    return table;
}

}  // namespace qel
