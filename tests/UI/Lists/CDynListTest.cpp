// The dynamic-list interface: the base answers, the record cache (produced once on demand,
// never grown by a lookup, emptied by fetchItems) and the not-available prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Lists/CDynList.h"

namespace qel {
namespace cdynlisttest {
namespace {

// List 0 holds `texts`; item i has the value values[i] and is not available where flagged.
class FakeList : public CDynList {
public:
    void getItems(int32_t listId, CStringArray& items) override {
        ++produced;
        if (listId != 0) return;
        for (size_t i = 0; i < texts.size(); ++i) {
            items.add(CString(texts[i].c_str()));
            CDynListItemInfo& info = itemRecord(listId, static_cast<int32_t>(i));
            info.value = values[i];
            info.isNotAvailable = notAvailable[i];
        }
    }
    std::vector<std::string> texts{"a", "b", "c"};
    std::vector<int32_t> values{7, 9, 7};
    std::vector<bool> notAvailable{false, true, false};
    int produced = 0;
};

TEST(DynList, BaseAnswers) {
    FakeList list;
    EXPECT_EQ(list.getSubListId(-1, 5), 0);
    EXPECT_EQ(list.getSubListId(0, 3), -1);
    EXPECT_EQ(list.getDefaultIndex(0), -1);
    CAttributeMap params;
    params.findOrInsert(CString("x"));
    EXPECT_EQ(list.getItemParams(0, 1, &params), nullptr);
    EXPECT_TRUE(params.isEmpty());
}

TEST(DynList, RecordsAreProducedOnceAndLookupsInsertNothing) {
    FakeList list;
    EXPECT_FALSE(list.findOrLoadItem(0, 0));
    EXPECT_EQ(list.produced, 1);
    EXPECT_TRUE(list.findOrLoadItem(0, 1));
    EXPECT_EQ(list.getItemValue(0, 2), 7);
    EXPECT_EQ(list.produced, 1);
    // Past the end: false and -1, and the entry keeps its three records.
    EXPECT_FALSE(list.findOrLoadItem(0, 7));
    EXPECT_EQ(list.getItemValue(0, 7), -1);
    EXPECT_EQ(list.itemCache[0].size(), 3u);
    // Two positions with one value: the lower wins; an unknown value gives -1.
    EXPECT_EQ(list.findPositionOfValue(0, 7), 0);
    EXPECT_EQ(list.findPositionOfValue(0, 8), -1);
    // A list that produces no record has no entry: every lookup answers "none".
    EXPECT_FALSE(list.findOrLoadItem(3, 0));
    EXPECT_EQ(list.getItemValue(3, 0), -1);
    EXPECT_EQ(list.findPositionOfValue(3, 7), -1);
    EXPECT_EQ(list.itemCache.count(3), 0u);
    // After the cache is cleared the next use produces the list again.
    list.clearItemCache();
    EXPECT_TRUE(list.findOrLoadItem(0, 1));
    EXPECT_EQ(list.produced, 5);
}

TEST(DynList, FetchItemsStartsFromAnEmptyArrayAndFreshRecords) {
    FakeList list;
    CStringArray items;
    items.add(CString("old"));
    list.fetchItems(0, items);
    ASSERT_EQ(items.count(), 3);
    EXPECT_TRUE(items[0] == "a");
    // Records of positions the list no longer produces go with the fetch.
    list.itemRecord(0, 10).isNotAvailable = true;
    list.texts.pop_back();
    list.values.pop_back();
    list.notAvailable.pop_back();
    list.fetchItems(0, items);
    EXPECT_EQ(items.count(), 2);
    EXPECT_EQ(list.itemCache[0].size(), 2u);
    EXPECT_FALSE(list.findOrLoadItem(0, 10));
}

TEST(DynList, NotAvailablePrefix) {
    struct Case {
        const char* title;
        bool remove;
        const char* expected;
    };
    const Case cases[] = {
        {"Bank 3", false, "[N/A]Bank 3"},
        {"[N/A]Bank 3", false, "[N/A]Bank 3"},
        {"", false, "[N/A]"},
        {"[N/A", false, "[N/A][N/A"},
        {"[N/A]Bank 3", true, "Bank 3"},
        {"[N/A]", true, ""},
        {"[n/a]x", true, "[n/a]x"},
        {"Bank", true, "Bank"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(markNotAvailable(CString(c.title), c.remove) == c.expected) << c.title;
    }
    // Widths are ignored in the comparison and the title's width is kept.
    CString wide("[N/A]x");
    wide.widen();
    const CString stripped = markNotAvailable(wide, true);
    EXPECT_TRUE(stripped.isWide());
    EXPECT_TRUE(stripped == CString("x"));
    CString plain("y");
    plain.widen();
    EXPECT_TRUE(markNotAvailable(plain) == CString("[N/A]y"));
}

}  // namespace
}  // namespace cdynlisttest
}  // namespace qel
