// CDynList: the interface of dynamic lists, sources of item texts that text views, buttons and
// control arrays show, with the small per-item record cache that outlives a request.
#pragma once

#include <cstdint>
#include <map>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// The record of one produced item: whether it is shown as not available (and skipped when
// stepping), and the value it stands for (a parameter value, a colour index, a preset index),
// which need not equal its position.
struct CDynListItemInfo {
    bool isNotAvailable = false;
    int32_t value = -1;
};

// One object serves several lists, each under a list id: 0 is the root list, and -1 stands for
// the missing parent (when asking for the root) and for "no list" in results. An item of one
// list may open a further list (a sub-list); that is how nested popups are built.
//
// Item texts are produced anew on every request and handed over in a CStringArray that the
// caller owns; they may carry text markup. Only the records survive between requests: a list
// entry of the cache is absent until the list is produced, and positions past the current item
// count keep their old records until the entry is emptied, so readers of records produce the
// list with fetchItems first.
//
// GUI thread only; nothing here locks. Implementations are tree objects (a CObject base first,
// this interface second); links reach them as CTarget<CDynList*>, which finds them by
// dynamic_cast.
class CDynList : public CCheckedObject {
public:
    using ItemRecords = std::map<int32_t, CDynListItemInfo>;

    CDynList() = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;
    ~CDynList() override = default;

    // ---- Virtual operations, in interface order ----------------------------------------------

    // The position of the item that list listId designates as the current one (a text view
    // draws it as its active paragraph); -1 when none.
    virtual int32_t getDefaultIndex(int32_t listId) {
        (void)listId;
        return -1;
    }
    // Attributes that identify the item to whoever receives the choice; a text view copies
    // them into its "popup-result" parameters before its own "list-id", "index" and "text".
    // An error aborts the choice. The base empties the map.
    virtual CError* getItemParams(int32_t listId, int32_t position, CAttributeMap* params) {
        (void)listId;
        (void)position;
        if (params != nullptr) params->clear();
        return nullptr;
    }
    // The id of the list that item parentPosition of list parentListId opens, -1 when none;
    // with parent -1 the id of the root list. The base has only the root list 0.
    virtual int32_t getSubListId(int32_t parentListId, int32_t parentPosition) {
        (void)parentPosition;
        return parentListId == -1 ? 0 : -1;
    }
    // Appends one new text per item of list listId, in position order, and may find or insert
    // the record of each position produced (value, isNotAvailable). Must not rely on the
    // entry of listId being empty.
    virtual void getItems(int32_t listId, CStringArray& items) = 0;
    // Makes sure the records of list listId exist: the base produces the list into a scratch
    // array and drops the texts.
    virtual void refresh(int32_t listId) {
        CStringArray scratch;
        getItems(listId, scratch);
    }
    // The hint of the item at position of list listId: what the status line shows while the
    // pointer is over the item (a colour chip's name). The base has none: the empty text.
    virtual CString getItemHint(int32_t listId, int32_t position) {
        (void)listId;
        (void)position;
        return CString();
    }

    // ---- Operations on the cache ----------------------------------------------------------------

    // Produces list listId into items with fresh records: the texts held are deleted, the
    // list's records removed, then getItems.
    void fetchItems(int32_t listId, CStringArray& items) {
        items.clear();
        itemCache[listId].clear();
        getItems(listId, items);
    }
    // The item's isNotAvailable. A list without an entry is produced once (refresh); false
    // when there is still no entry or no record. Never inserts an entry or a record.
    bool findOrLoadItem(int32_t listId, int32_t position) {
        const CDynListItemInfo* info = findRecord(listId, position);
        return info != nullptr && info->isNotAvailable;
    }
    // The item's value, -1 when the list or the record is missing (same steps as above).
    int32_t getItemValue(int32_t listId, int32_t position) {
        const CDynListItemInfo* info = findRecord(listId, position);
        return info != nullptr ? info->value : -1;
    }
    // The lowest position whose record holds value, -1 when none.
    int32_t findPositionOfValue(int32_t listId, int32_t value) {
        const ItemRecords* records = loadedRecords(listId);
        if (records == nullptr) return -1;
        for (const auto& [position, info] : *records) {
            if (info.value == value) return position;
        }
        return -1;
    }
    // The record of a produced position, inserted when missing (for getItems).
    CDynListItemInfo& itemRecord(int32_t listId, int32_t position) {
        return itemCache[listId][position];
    }
    // Forgets every list's records (the contents changed).
    void clearItemCache() { itemCache.clear(); }

    // list id -> position -> record; owned, freed with the list.
    std::map<int32_t, ItemRecords> itemCache;

private:
    const ItemRecords* loadedRecords(int32_t listId) {
        auto entry = itemCache.find(listId);
        if (entry == itemCache.end()) {
            refresh(listId);
            entry = itemCache.find(listId);
        }
        return entry != itemCache.end() ? &entry->second : nullptr;
    }
    const CDynListItemInfo* findRecord(int32_t listId, int32_t position) {
        const ItemRecords* records = loadedRecords(listId);
        if (records == nullptr) return nullptr;
        const auto record = records->find(position);
        return record != records->end() ? &record->second : nullptr;
    }
};

// The not-available prefix of item texts ("[N/A]", five characters, no blank after it).
// remove false: the title with the prefix in front, unless it already begins with it (then a
// copy); remove true: the title without the prefix when it begins with it (else a copy). The
// comparison is exact and ignores the widths of the two texts; the result keeps the title's
// width.
inline CString markNotAvailable(const CString& title, bool remove = false) {
    static const char kPrefix[] = "[N/A]";
    constexpr int32_t kPrefixLength = 5;
    bool marked = title.length() >= kPrefixLength;
    for (int32_t i = 0; marked && i < kPrefixLength; ++i) {
        marked = title.charAt(i) == static_cast<unsigned char>(kPrefix[i]);
    }
    if (remove) return marked ? mid(title, kPrefixLength, -1) : title;
    if (marked) return title;
    CString result(kPrefix);
    if (title.isWide()) result.widen();
    append(result, title);
    return result;
}

}  // namespace qel
