// The plain value list: child items, the empty entry, the capacity cut, the title split and
// the change announcements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Params/ValueListTestUtil.h"

namespace qel {
namespace cvaluelisttest {
namespace {

using valuelisttest::ListTree;
using valuelisttest::Node;
using valuelisttest::texts;
using viewtest::str;
using viewtest::takeMessage;
using viewtest::ViewTree;

// Every test calls this first, so each also works when run alone; the static makes repeated calls
// do nothing.
void registerList() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Turns each string into a "content" node with the text in its "value" attribute; an empty list
// gives no nodes.
std::vector<Node> contents(std::initializer_list<const char*> values) {
    std::vector<Node> out;
    for (const char* v : values) out.push_back({"content", "value", v, {}});
    return out;
}

TEST(ValueList, ChildItemsJoinIntoEntries) {
    registerList();
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        std::vector<std::string> entries;
    };
    // A paragraph ends an entry, and a break inside an entry becomes the text "[BR]". Loose
    // content is held until a paragraph or the end of the children: "x", a break and the paragraph
    // "y" make the one entry "x[BR]y", while "A", a break and "B" without a paragraph still make
    // "A[BR]B". Unknown tags and content nodes without a value add nothing, not even an empty
    // entry.
    const Case cases[] = {
        {"no children", {}, {}},
        {"a paragraph holding one content node",
         {{"ui:textview-p", "content", "", {{"content", "value", "80%", {}}}}},
         {"80%"}},
        {"content and a break before a paragraph join its content",
         {{"content", "value", "x", {}},
          {"ui:textview-br", nullptr, nullptr, {}},
          {"ui:textview-p", "content", "y", {}}},
         {"x[BR]y"}},
        {"content, break, content inside a paragraph",
         {{"ui:textview-p",
           "content",
           "",
           {{"content", "value", "A", {}}, {"ui:textview-br", nullptr, nullptr, {}}, {"content", "value", "B", {}}}}},
         {"A[BR]B"}},
        {"content, break, content without a paragraph",
         {{"content", "value", "A", {}}, {"ui:textview-br", nullptr, nullptr, {}}, {"content", "value", "B", {}}},
         {"A[BR]B"}},
        {"paragraphs in order, other tags and missing values skipped",
         {{"ui:textview-p", "content", "one", {}},
          {"core:object", "value", "ignored", {}},
          {"content", nullptr, nullptr, {}},
          {"ui:textview-p", "content", "two", {}}},
         {"one", "two"}},
    };
    for (const Case& c : cases) {
        // The ListTree constructor clears the recorded calls, so the counts below belong to this
        // case alone.
        ListTree tree;
        auto* list = tree.make<CValueList>("ui:value-list-manual", {}, c.nodes);
        // This takeMessage gives "<no error>" for a null error, so a failed creation shows its
        // message in the test output.
        EXPECT_EQ(takeMessage(tree.lastError), "<no error>") << c.what;
        EXPECT_EQ(texts(list->values), c.entries) << c.what;
        // No separator is set, so titles and values are the same texts.
        EXPECT_EQ(texts(list->titles), c.entries) << c.what;
        // "value-list-ready" comes once even for a list that stays empty, unlike the change event.
        EXPECT_EQ(tree.count("ready"), 1) << c.what;
        // The first update announces a change only when it produced entries.
        EXPECT_EQ(tree.changes(), c.entries.empty() ? 0 : 1) << c.what;
    }
}

TEST(ValueList, TitlesAreCutBeforeTheLastSeparator) {
    registerList();
    struct Case {
        const char* separator;
        const char* value;
        const char* title;
    };
    // The cut is at the last separator: "a;b;c" gives "a;b". A separator at the very start leaves
    // an empty title, as ";5" and "ab" do. A longer separator must match as a whole, so "x:y" is
    // not cut by "::", and an empty separator cuts nothing.
    const Case cases[] = {
        {";", "Name;3", "Name"},   {";", "a;b;c", "a;b"}, {";", ";5", ""},    {";", "Plain", "Plain"},
        {"::", "x::y::z", "x::y"}, {"::", "x:y", "x:y"},  {"", "a;b", "a;b"}, {"ab", "ab", ""},
    };
    for (const Case& c : cases) {
        ListTree tree;
        auto* list = tree.make<CValueList>("ui:value-list-manual", {{"separator-char", c.separator}},
                                           {{"ui:textview-p", "content", c.value, {}}});
        EXPECT_EQ(takeMessage(tree.lastError), "<no error>");
        // The list must hold one entry before its title and value can say anything about the
        // split.
        ASSERT_EQ(list->count(), 1) << c.value;
        EXPECT_EQ(str(list->titleAt(0)), c.title) << c.separator << " " << c.value;
        // Only the title is shortened; the value keeps the separator and the part after it.
        EXPECT_EQ(str(list->valueAt(0)), c.value);
    }
}

TEST(ValueList, CapacityCutsOnlyCollectedEntries) {
    registerList();
    struct Case {
        const char* what;
        viewtest::Attrs attrs;
        std::vector<std::string> entries;
        int32_t fixed;
    };
    // The limit applies to the entries collected from children, not to the fixed ones in front.
    // With limit 2 the empty entry "---" stays and two more follow, three in all. Manual items all
    // count as fixed, so the same limit leaves all five. Zero, the last number, means that no
    // entry is fixed.
    const Case cases[] = {
        {"no limit", {}, {"a", "b", "c", "d", "e"}, 0},
        {"negative limit", {{"max-capacity", "-1"}}, {"a", "b", "c", "d", "e"}, 0},
        {"limit 2", {{"max-capacity", "2"}}, {"a", "b"}, 0},
        {"empty entry kept", {{"add-empty-value", "true"}, {"max-capacity", "2"}}, {"---", "a", "b"}, 1},
        {"manual items are fixed",
         {{"is-add-manual-items", "true"}, {"max-capacity", "2"}},
         {"a", "b", "c", "d", "e"},
         5},
    };
    for (const Case& c : cases) {
        ListTree tree;
        // The list is created without children, so the entries come only from the paragraphs added
        // below and the explicit update.
        auto* list = tree.make<CValueList>("ui:value-list-manual", c.attrs, contents({}));
        for (const char* v : {"a", "b", "c", "d", "e"}) {
            CObject* p = nullptr;
            ViewTree::expectOk(list->addChild(p, CString("ui:textview-p"), CString("p"), false));
            ViewTree::expectOk(p->setAttribute("content", v, false));
        }
        EXPECT_EQ(takeMessage(tree.lastError), "<no error>");
        // The paragraphs were added after the creation steps had run, so the list has to collect
        // its entries again.
        EXPECT_EQ(takeMessage(list->updateValues()), "<no error>");
        EXPECT_EQ(texts(list->values), c.entries) << c.what;
        EXPECT_EQ(list->fixedCount, c.fixed) << c.what;
    }
}

TEST(ValueList, AnnouncesOnlyRealChanges) {
    registerList();
    ListTree tree;
    auto* list =
        tree.make<CValueList>("ui:value-list-manual", {{"separator-char", ";"}},
                              {{"ui:textview-p", "content", "A;1", {}}, {"ui:textview-p", "content", "B;2", {}}});
    EXPECT_EQ(takeMessage(tree.lastError), "<no error>");
    // The first update during make() already counts as one change; the numbers below build on it.
    EXPECT_EQ(tree.changes(), 1);

    // Nothing changed: no event, also through the event and the same capacity again.
    EXPECT_EQ(takeMessage(list->runEvent(CString("update-values"))), "<no error>");
    viewtest::set(list, "max-capacity", "0");
    EXPECT_EQ(tree.changes(), 1);

    // Only the part after the separator changes: the titles stay, the values differ.
    viewtest::set(list->children[1], "content", "B;3");
    EXPECT_EQ(takeMessage(list->runEvent(CString("update-values"))), "<no error>");
    EXPECT_EQ(tree.changes(), 2);
    // Comparing titles alone would have missed this change, because "B;2" and "B;3" are both shown
    // as "B".
    EXPECT_EQ(texts(list->titles), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(texts(list->values), (std::vector<std::string>{"A;1", "B;3"}));

    // A new capacity updates at once.
    viewtest::set(list, "max-capacity", "1");
    EXPECT_EQ(tree.changes(), 3);
    // No event was run after the attribute was set: the shorter list is already in place.
    EXPECT_EQ(texts(list->values), (std::vector<std::string>{"A;1"}));

    // An owner that fills the list itself is announced the same way.
    CStringArray own;
    own.add(CString("x;9"));
    EXPECT_EQ(takeMessage(list->setEntries(own)), "<no error>");
    EXPECT_EQ(tree.changes(), 4);
    // Entries handed over by setEntries are not split: the title stays "x;9" although the
    // separator is still ";".
    EXPECT_EQ(texts(list->titles), (std::vector<std::string>{"x;9"}));
    // However many updates follow, "value-list-ready" remains a single event of the creation.
    EXPECT_EQ(tree.count("ready"), 1);
}

TEST(ValueList, WideAndNarrowTextsWithTheSameCharactersAreEqual) {
    registerList();
    ListTree tree;
    auto* list = tree.make<CValueList>("ui:value-list-manual", {}, {{"ui:textview-p", "content", "Gain", {}}});
    EXPECT_EQ(takeMessage(tree.lastError), "<no error>");
    // Only the storage of the held texts changes here, not their characters. The update then
    // collects the narrow "Gain" again and must find it equal, or the count below would be 2.
    list->values[0].widen();
    list->titles[0].widen();
    EXPECT_EQ(takeMessage(list->updateValues()), "<no error>");
    EXPECT_EQ(tree.changes(), 1);
    // An index past the end or below zero gives an empty text, so callers may ask for a position
    // that the list does not have.
    EXPECT_EQ(str(list->titleAt(5)), "");
    EXPECT_EQ(str(list->valueAt(-1)), "");
}

}  // namespace
}  // namespace cvaluelisttest
}  // namespace qel
