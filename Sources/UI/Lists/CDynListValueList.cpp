// CDynListValueList: the value-list wrapper and the dynamic-list binding routine.
#include "Sources/UI/Lists/CDynListValueList.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Presents the entries of a value list as dynamic-list items, and binds an owner's list link
// either straight to a dynamic list or to a wrapper made around a plain value list.
// resolveDynamicList makes that choice; the wrapper finds its value list through "value-list", and
// getItems cuts the entries with splitEntry. A "values-changed" event runs onValuesChanged, which
// goes through notifyListUpdated to reach owners listening for "dynamic-list-updated".
constexpr char kHeader[] = "Sources/UI/CDynListValueList";

}  // namespace

void CDynListValueList::buildClassTable(CClassTable* table) {
    using C = CDynListValueList;
    CObject::buildClassTable(table);
    table->setEvent("values-changed", &eventThunk<C, &C::onValuesChanged, kHeader, __LINE__>);
}

CError* CDynListValueList::resolveDynamicList(CObject* owner, CTarget<CDynListObject*>& link,
                                              const CString& attributeName, const CString& handlerName) {
    const CString path = owner->getAttrString(attributeName);
    CObject* found = path.isEmpty() ? nullptr : owner->findObject(path);
    if (auto* values = dynamic_cast<CValueList*>(found)) {
        CAttributeMap pending;
        // The full name is handed over because the path was looked up from the owner, while the
        // wrapper resolves it from its own place in the tree.
        pending.getOrInsertCStr("value-list").setFromText(values->fullName);
        const CString childName("dynlist-value-list");
        // A repeated binding would otherwise meet the wrapper of the previous one under the same
        // child name.
        if (CObject* previous = owner->findChild(childName)) CObject::destroyTree(previous);
        CObject* wrapper = nullptr;
        const CString templateName = owner->getAttrString("dynlist-value-list-tag");
        CError* err = owner->createChild(wrapper, templateName, childName, true, &pending);
        if (wrapper != nullptr) wrapper->pendingAttributes = nullptr;  // pending lives on this frame only
        if (err != nullptr) {
            CObject::destroyTree(wrapper);
            // The previous wrapper is already destroyed here, so a link kept from an earlier
            // binding would name an object that is gone.
            link.unbind();
            return passThunkError(err, kHeader, __LINE__);
        }
        link.init(owner, wrapper->fullName, handlerName, nullptr, CString());
    } else {
        link.init(owner, CString(), handlerName, nullptr, attributeName);
    }
    if (!handlerName.isEmpty()) link.listenEvent(CString("dynamic-list-updated"), handlerName);
    return nullptr;
}

CString CDynListValueList::splitEntry(const CString& entry, const CString& separator, int32_t position,
                                      int32_t& value) {
    // Set first, so that both the early return and a failed parse leave the position as the value.
    value = position;
    // The title is shorter than the entry exactly when the separator occurs in it.
    CString title = CValueList::titleOf(entry, separator);
    if (title.length() == entry.length()) return title;
    bool ok = false;
    // With separator "|", the entry "A|B|0x10" has the title "A|B" of length 3; the rest from
    // index 4 is "0x10", which gives 16.
    const int32_t parsed = toInt(mid(entry, title.length() + separator.length(), -1), 0, &ok);
    if (ok) value = parsed;
    return title;
}

CError* CDynListValueList::init() {
    if (CError* err = CObject::init()) return passThunkError(err, kHeader, __LINE__);
    valueList.init(this, CString(), CString("values-changed"), nullptr, CString("value-list"));
    valueList.isRequired = true;
    valueList.listenEvent(CString("values-changed"), CString("values-changed"));
    return nullptr;
}

void CDynListValueList::getItems(int32_t listId, CStringArray& items) {
    CValueList* values = valueList.resolve();
    if (values == nullptr) return;
    for (int32_t i = 0; i < values->count(); ++i) {
        int32_t value = i;
        items.add(splitEntry(values->valueAt(i), values->separator, i, value));
        // Records are addressed by entry index while texts are appended, so the two line up when
        // items arrives empty.
        itemRecord(listId, i).value = value;
    }
}

CError* CDynListValueList::onValuesChanged() { return passThunkError(notifyListUpdated(), kHeader, __LINE__); }

}  // namespace qel
