// The dynamic-list objects: the update announcement, the value-list wrapper (entry parsing and
// the binding routine), colour swatches with their chip lists, and the release history lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/UI/Lists/ListsTreeFixture.h"

namespace qel {
namespace cdynlistobjectstest {
namespace {

using liststest::ListOwner;
using liststest::ListsTree;
using liststest::texts;
using viewtest::str;
using viewtest::takeMessage;

using DynListObjects = ListsTree;

// Each list id that is fetched gets its own entry in itemCache. One announcement has to empty the
// whole cache and still call the bound owner just once.
TEST_F(DynListObjects, AnUpdateForgetsEveryListAndReachesTheBoundOwner) {
    auto* chips = at<CDynListColorSwatch>("ui.chips");
    ASSERT_NE(chips, nullptr);
    // The attribute's value is the path of the list to bind. The binding routine is told which
    // attribute to read by the name passed to it, here "object-value-list".
    ListOwner* owner = addOwner("owner", {{"object-value-list", "ui.chips"}});
    ASSERT_EQ(takeMessage(CDynListValueList::resolveDynamicList(owner, owner->link, CString("object-value-list"),
                                                                  CString("list-updated"))),
              "<no error>");
    // Bound directly: no wrapper child, the link finds the list itself.
    EXPECT_EQ(owner->findChild(CString("dynlist-value-list")), nullptr);
    EXPECT_EQ(owner->link.resolve(), chips);
    // The baseline is taken after binding, so the later check counts the announcement alone,
    // whatever the binding itself did to the counter.
    const int before = owner->updates;
    CStringArray items;
    chips->fetchItems(0, items);
    // A second list id gives the cache two entries, so the clearing below is shown to cover more
    // than list 0.
    chips->fetchItems(3, items);
    ASSERT_EQ(chips->itemCache.size(), 2u);
    EXPECT_EQ(takeMessage(chips->notifyListUpdated()), "<no error>");
    EXPECT_TRUE(chips->itemCache.empty());
    EXPECT_EQ(owner->updates, before + 1);
    // The next use produces the list again.
    EXPECT_EQ(chips->getItemValue(3, 1), 2);
}

// The text is what stands before the last separator and the value is what follows it. When the
// tail is missing or is no complete number, the value falls back to the entry's position, but the
// text is still cut at the separator.
TEST(DynListValueList, EntriesSplitAtTheLastSeparator) {
    struct Case {
        const char* separator;
        const char* entry;
        const char* text;
        int32_t value;  // the position is 4
    };
    // "a;b;3" is cut at the second semicolon, giving "a;b" and 3. "#", "$" and "0x" introduce
    // hexadecimal digits, so "#1F" is 31, while a prefix with no digits after it yields the
    // position, 4. "1A" has no prefix and is not read as far as the 1: it yields 4 too. An empty
    // separator never splits, so "a;3" stays whole.
    const Case cases[] = {
        {";", "Alpha;0", "Alpha", 0},   {";", ";7", "", 7},           {";", "a;b;3", "a;b", 3},
        {";", "End;", "End", 4},        {";", "Neg;-0", "Neg", 0},    {";", "Hex;#1F", "Hex", 31},
        {";", "Hex;$ff", "Hex", 255},   {";", "Hex;0x10", "Hex", 16}, {";", "Only;#", "Only", 4},
        {";", "Only;$", "Only", 4},     {";", "Only;0x", "Only", 4},  {";", "Lead;007", "Lead", 7},
        {";", "Bad;1A", "Bad", 4},      {";", "Word;abc", "Word", 4}, {";", "Plain", "Plain", 4},
        {";", "Minus;-12", "Minus", -12}, {"", "a;3", "a;3", 4},      {"::", "x::y::5", "x::y", 5},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that left the value unwritten would fail the comparison.
        int32_t value = -1;
        const CString text = CDynListValueList::splitEntry(CString(c.entry), CString(c.separator), 4, value);
        EXPECT_EQ(str(text), c.text) << c.entry;
        EXPECT_EQ(value, c.value) << c.entry;
    }
}

TEST_F(DynListObjects, AValueListGetsAWrapperThatFollowsItsEntries) {
    auto* values = at<CValueList>("ui.values");
    ASSERT_NE(values, nullptr);
    // A value list is not itself a dynamic list, so the owner also names the template from which
    // the wrapper child is made.
    ListOwner* owner = addOwner("owner", {{"object-value-list", "ui.values"},
                                          {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    ASSERT_EQ(takeMessage(CDynListValueList::resolveDynamicList(owner, owner->link, CString("object-value-list"),
                                                                  CString("list-updated"))),
              "<no error>");
    auto* wrapper = dynamic_cast<CDynListValueList*>(owner->findChild(CString("dynlist-value-list")));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(owner->link.resolve(), wrapper);
    // The wrapper refers to its source by full name, held in its own "value-list" attribute.
    EXPECT_EQ(str(wrapper->getAttrString("value-list")), str(values->fullName));

    // An empty value list is an empty dynamic list.
    CStringArray items;
    wrapper->fetchItems(0, items);
    EXPECT_TRUE(texts(items).empty());
    EXPECT_FALSE(wrapper->findOrLoadItem(0, 0));
    EXPECT_EQ(wrapper->getItemValue(0, 0), -1);

    // From here the chain is tested end to end: new entries in the value list reach the wrapper,
    // and through it the owner's update routine, once for the whole set.
    const int before = owner->updates;
    CStringArray entries;
    // "#A" is 10. "[N/A]Mid" has no separator, so it takes its position, 3, as its value, the same
    // number that "Left" and "Both" state outright. Its prefix stays in the text.
    for (const char* e : {"Left;3", "Right;#A", "Both;3", "[N/A]Mid"}) entries.add(CString(e));
    ASSERT_EQ(takeMessage(values->setEntries(entries)), "<no error>");
    EXPECT_EQ(owner->updates, before + 1);
    EXPECT_TRUE(wrapper->itemCache.empty());
    wrapper->fetchItems(0, items);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"Left", "Right", "Both", "[N/A]Mid"}));
    EXPECT_EQ(wrapper->getItemValue(0, 1), 10);
    EXPECT_EQ(wrapper->getItemValue(0, 3), 3);
    // Two items with the value 3: the lower position wins.
    EXPECT_EQ(wrapper->findPositionOfValue(0, 3), 0);
    EXPECT_EQ(wrapper->findPositionOfValue(0, 10), 1);
    // -1 means that the item opens no sub-list.
    EXPECT_EQ(wrapper->getSubListId(0, 0), -1);

    // Binding again replaces the wrapper instead of adding a second one.
    ASSERT_EQ(takeMessage(CDynListValueList::resolveDynamicList(owner, owner->link, CString("object-value-list"),
                                                                  CString("list-updated"))),
              "<no error>");
    // The children are walked and counted because a lookup by name returns a single child and
    // could not reveal a duplicate. The earlier wrapper pointer must not be used after the second
    // binding, since the child it pointed to has been replaced.
    int wrappers = 0;
    for (int32_t i = 0; i < owner->children.count(); ++i) {
        wrappers += dynamic_cast<CDynListValueList*>(owner->children[i]) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(wrappers, 1);
    EXPECT_NE(owner->link.resolve(), nullptr);
}

// An empty tag and an unknown one fail alike, and the message quotes the tag as given. This owner
// uses "item-list", which shows that the attribute name is the caller's choice.
TEST_F(DynListObjects, AMissingWrapperTemplateFailsAndLeavesTheLinkUnbound) {
    for (const char* tag : {"", "test:no-such-template"}) {
        ListOwner* owner = addOwner("owner", {{"item-list", "ui.values"}, {"dynlist-value-list-tag", tag}});
        const std::vector<std::string> entries = viewtest::takeEntries(CDynListValueList::resolveDynamicList(
            owner, owner->link, CString("item-list"), CString("list-updated")));
        ASSERT_FALSE(entries.empty()) << tag;
        EXPECT_EQ(entries[0], std::string("Run-time template '") + tag + "' does not exist.");
        // The source location is searched for in all entries, so its place in the error's list is
        // not fixed by this test.
        EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                               [](const std::string& e) { return e.find("Sources/UI/CDynListValueList") != std::string::npos; }),
                  entries.end());
        // A failed binding must leave nothing half done: no target in the link and no wrapper
        // under the owner.
        EXPECT_EQ(owner->link.resolve(), nullptr);
        EXPECT_EQ(owner->findChild(CString("dynlist-value-list")), nullptr);
        // Both passes use the name "owner", so each removes its own before the next one starts.
        CObject::destroyTree(owner);
    }
}

TEST_F(DynListObjects, SwatchEntriesAndChipsGoByIndex) {
    auto* swatch = at<CColorSwatch>("ui.swatch");
    ASSERT_NE(swatch, nullptr);
    std::vector<std::pair<int32_t, std::string>> colors;
    // The pairs are copied in the container's own order, so the comparison also checks that
    // colours come out by ascending index.
    for (const auto& [index, name] : swatch->colors) colors.emplace_back(index, str(name));
    // Skipped child (no "is-color"), index 0 when absent, the later of two index-5 entries.
    EXPECT_EQ(colors, (std::vector<std::pair<int32_t, std::string>>{
                          {0, "Custom8"}, {2, "Custom1"}, {5, "Custom6"}, {9, "CustomSpec3"}}));
    // colorAt takes the colour's index, not its position: 9 finds the fourth colour, and the
    // unused index 4 gives an empty text.
    EXPECT_EQ(str(swatch->colorAt(9)), "CustomSpec3");
    EXPECT_EQ(str(swatch->colorAt(4)), "");

    auto* chips = at<CDynListColorSwatch>("ui.chips");
    ASSERT_NE(chips, nullptr);
    // The list id does not select anything here: both ids produce the same chips, though each is
    // cached under its own id.
    for (int32_t listId : {0, 4}) {
        CStringArray items;
        chips->fetchItems(listId, items);
        EXPECT_EQ(texts(items), (std::vector<std::string>{"[IMG=is.button#Color:Custom8]", "[IMG=is.button#Color:Custom1]",
                                                          "[IMG=is.button#Color:Custom6]",
                                                          "[IMG=is.button#Color:CustomSpec3]"}));
        // A chip's value is its colour index. Position 1 holds index 2 and position 3 holds index
        // 9; in reverse, value 5 is found at position 2.
        EXPECT_EQ(chips->getItemValue(listId, 1), 2);
        EXPECT_EQ(chips->getItemValue(listId, 3), 9);
        EXPECT_EQ(chips->findPositionOfValue(listId, 5), 2);
        EXPECT_FALSE(chips->findOrLoadItem(listId, 2));
    }
    EXPECT_EQ(chips->itemCache.count(4), 1u);

    auto* empty = at<CDynListColorSwatch>("ui.no-chips");
    ASSERT_NE(empty, nullptr);
    CStringArray items;
    empty->fetchItems(0, items);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(empty->getItemValue(0, 0), -1);
}

// A release node: name, version, date, and its paragraph groups (each a list of values; a null
// value leaves the attribute out).
struct Release {
    const char* name;
    const char* version;
    // Plain text that goes into the heading as it is; one case below simply uses "d".
    const char* date;
    std::vector<std::vector<const char*>> groups;
};

// Builds a separate tree of root, releases, "p" groups and "content" values. The caller owns the
// returned root and must release it with destroyTree.
CObject* historyRoot(const std::vector<Release>& nodes) {
    CObject* root = CObject::create(&baseClassTable());
    root->setupRoot();
    for (const Release& r : nodes) {
        CObject* release = nullptr;
        viewtest::ViewTree::expectOk(root->addChild(release, CString("core:object"), CString(r.name), false));
        viewtest::ViewTree::expectOk(release->setAttribute("name", r.name, false));
        if (r.version != nullptr) viewtest::ViewTree::expectOk(release->setAttribute("version", r.version, false));
        if (r.date != nullptr) viewtest::ViewTree::expectOk(release->setAttribute("date", r.date, false));
        // An empty group still adds its "p" node, and a null value still adds its "content" node,
        // so the tests can tell a group without lines from a line without text.
        for (const auto& group : r.groups) {
            CObject* p = nullptr;
            viewtest::ViewTree::expectOk(release->addChild(p, CString("core:object"), CString("p"), false));
            for (const char* value : group) {
                CObject* content = nullptr;
                viewtest::ViewTree::expectOk(p->addChild(content, CString("content"), CString("content"), false));
                if (value != nullptr) viewtest::ViewTree::expectOk(content->setAttribute("value", value, false));
            }
        }
    }
    return root;
}

TEST(DynListWhatsNew, ReleasesBecomeHeadingsBulletsAndRules) {
    const std::string rule = "[IMG=is.button#HR:Action]";
    const std::string bullet = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    struct Case {
        const char* what;
        std::vector<Release> nodes;
        std::vector<std::string> items;
    };
    // A rule precedes a release unless that release is the root's very first child. In the second
    // case "audio" holds that place, so "whatsnew-1" gets a rule although no heading comes before
    // it. In the third, the empty group adds no line, while the content node without a value still
    // yields a bare bullet.
    const Case cases[] = {
        {"three releases first: rules between them",
         {{"whatsnew", "3.0", "5-12-2024", {{"New A", "New B"}}},
          {"whatsnew", "2.1", "1-6-2024", {{"Fix"}, {"Other group"}}},
          {"whatsnew", "2.0", "2-1-2024", {{"Start"}}}},
         {"[B]Version 3.0, 5-12-2024[/B]", bullet + "New A", bullet + "New B", rule, "[B]Version 2.1, 1-6-2024[/B]",
          bullet + "Fix", bullet + "Other group", rule, "[B]Version 2.0, 2-1-2024[/B]", bullet + "Start"}},
        {"suffixes match, prefixes do not; a first release after other children gets a rule",
         {{"audio", nullptr, nullptr, {{"ignored"}}},
          {"whatsnew-1", "1.1", "d", {}},
          {"old-whatsnew", "0.9", "d", {{"ignored"}}}},
         {rule, "[B]Version 1.1, d[/B]"}},
        {"an empty group, a missing value and missing attributes",
         {{"whatsnew", nullptr, nullptr, {{}, {nullptr}}}},
         {"[B]Version , [/B]", bullet}},
        {"no release nodes", {{"ui", nullptr, nullptr, {}}}, {}},
    };
    for (const Case& c : cases) {
        CObject* root = historyRoot(c.nodes);
        CStringArray items;
        CDynListWhatsNew::collectHistory(root, items);
        EXPECT_EQ(texts(items), c.items) << c.what;
        CObject::destroyTree(root);
    }
}

// The list reads its releases from the shared root, so the test installs a tree of its own there
// for as long as the list is in use.
TEST(DynListWhatsNew, ProducingReplacesTheArrayAndWritesNoRecords) {
    CObject* shared = historyRoot({{"whatsnew", "1.0", "1-1-2025", {{"First"}}}});
    CObject* previous = sharedRoot();
    setSharedRoot(shared);
    auto* list = static_cast<CDynListWhatsNew*>(CDynListWhatsNew::create(&baseClassTable()));
    list->setupRoot();
    CStringArray items;
    items.add(CString("stale"));
    // "stale" must vanish, as getItems itself empties the array here. Id 5 yields the history as
    // well, so the list id is not a selector.
    list->getItems(5, items);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"[B]Version 1.0, 1-1-2025[/B]",
                                                      "[IMG=is.button#DynListCircle:ListItemMarker] First"}));
    // Without records there is no value to report and no item counts as unavailable, even though
    // the texts exist.
    EXPECT_EQ(list->getItemValue(0, 0), -1);
    EXPECT_FALSE(list->findOrLoadItem(0, 1));
    CObject::destroyTree(list);
    // The previous root goes back before the test's tree is destroyed, so the shared pointer never
    // refers to a destroyed tree and later tests find what they had.
    setSharedRoot(previous);
    CObject::destroyTree(shared);
}

}  // namespace
}  // namespace cdynlistobjectstest
}  // namespace qel
