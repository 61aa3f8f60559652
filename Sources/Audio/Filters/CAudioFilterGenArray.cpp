// Generator arrays: item resolution at init and the index table built once the items are ready.
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"

#include "Sources/Audio/Filters/CAudioFilterGen.h"

namespace qel {

// Maps a numeric filter-type index to a generator through the children of a tree object. Each item
// resolves its generator and reads its index in init; initChilds of the array runs the base pass
// first and only then builds its pointer table, since the indexes are not known earlier. getGen
// afterwards just reads that table, which may have gaps.
CObject* CAudioFilterGenArrayItem::create(CClassTable* table) {
    return createObject<CAudioFilterGenArrayItem>(table);
}

CError* CAudioFilterGenArrayItem::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (dynamic_cast<CAudioFilterGenArray*>(parent) == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterGenArrayItem_init_InvalidParent "
                               "CAudioFilterGenArray class parent expected.");
    }
    if (CError* err = findObjectByAttr(generator, CString("fltgen"), true)) {
        generator = nullptr;
        return QEL_PASS_NAMED(err, fullName);
    }
    index = getAttrInt("index");
    return nullptr;
}

CAudioFilterGenArray::~CAudioFilterGenArray() { items.destroy(0); }

CObject* CAudioFilterGenArray::create(CClassTable* table) {
    return createObject<CAudioFilterGenArray>(table);
}

CError* CAudioFilterGenArray::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    for (int32_t i = 0; i < children.count(); ++i) {
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(children[i]);
        if (item == nullptr || item->index < 0) continue;
        // The table grows only when needed: items with indexes 2 and then 0 give three slots, with
        // slot 1 left null.
        if (items.count() <= item->index) items.resize(item->index + 1);
        items[item->index] = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGen(int32_t index) const {
    if (index < 0 || index >= items.count()) return nullptr;
    // A gap in the table is a null item, so it is tested before its generator is read.
    const CAudioFilterGenArrayItem* item = items[index];
    return item != nullptr ? item->generator : nullptr;
}

}  // namespace qel
