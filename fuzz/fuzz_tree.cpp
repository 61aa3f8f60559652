// Fuzz target: the object-tree loader with the product factory table, an instance tree loaded
// beside the product's shared tree.
#include <cstddef>
#include <cstdint>

#include "Sources/Core/CApplication.h"
#include "Sources/Core/CObject.h"
#include "fuzz/FuzzSupport.h"
#include "kFuzzProductTrees.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Resources& resources = fuzz::startProduct(kFuzzProductTrees);
    resources.set("fuzz/Tree.bin", data, size);
    resources.install();
    CObject* root = nullptr;
    if (CError* err = CApplication::initRootObject(nullptr, root, CString("fuzz/Tree.bin"))) {
        CError::destroy(err);
    }
    CObject::destroyTree(root);
    return 0;
}
