// CColorSwatch and CDynListColorSwatch: the colour table and its chip list.
#include "Sources/UI/Lists/CColorSwatch.h"

#include <iterator>

#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

// The base call comes first because the loop reads the children and their attributes.
CError* CColorSwatch::initChilds() {
    if (CError* err = CObject::initChilds()) return passThunkError(err, "Sources/UI/CColorSwatch", __LINE__);
    for (int32_t i = 0; i < children.count(); ++i) {
        CObject* child = children[i];
        if (!child->getAttrBool("is-color")) continue;
        // Both tables are written under the same index, so every key of one is a key of the other
        // and a hint can be looked up by colour index.
        colors[child->getAttrInt("index")] = child->getAttrString("color");
        titles[child->getAttrInt("index")] = child->getAttrString("title");
    }
    return nullptr;
}

const CString& CColorSwatch::colorAt(int32_t index) const {
    const auto entry = colors.find(index);
    // The result refers into the table or to the shared empty text, never to a local, so returning
    // a reference is valid.
    return entry != colors.end() ? entry->second : CString::sharedEmpty();
}

CError* CDynListColorSwatch::init() {
    if (CError* err = CObject::init()) return passThunkError(err, "Sources/UI/CDynListColorSwatch", __LINE__);
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.isRequired = true;
    return nullptr;
}

void CDynListColorSwatch::getItems(int32_t listId, CStringArray& items) {
    CColorSwatch* swatch = colorSwatch.get();
    // Without a swatch the list stays empty and no record is inserted.
    if (swatch == nullptr) return;
    int32_t position = 0;
    // Positions count up without gaps while indices may have them: entries 2, 5 and 9 give records
    // 0 -> 2, 1 -> 5 and 2 -> 9.
    for (const auto& [index, name] : swatch->colors) {
        itemRecord(listId, position++).value = index;
        CString chip("[IMG=is.button#Color:");
        append(chip, name);
        append(chip, "]");
        items.add(chip);
    }
}

CString CDynListColorSwatch::getItemHint(int32_t listId, int32_t position) {
    (void)listId;
    CColorSwatch* swatch = colorSwatch.get();
    // std::next must not step past the end, so the position is checked first; with entries 2, 5
    // and 9, position 1 leads to index 5.
    if (swatch == nullptr || position < 0 || static_cast<size_t>(position) >= swatch->colors.size()) return CString();
    // Items follow the entries in ascending index order.
    const int32_t index = std::next(swatch->colors.begin(), position)->first;
    const auto title = swatch->titles.find(index);
    return title != swatch->titles.end() ? title->second : CString();
}

}  // namespace qel
