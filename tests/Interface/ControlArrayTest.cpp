// The control array over a real UI param, bridge and interface client: element views made and
// removed as the count changes, positions and value titles from the item values, popup choices
// written back (unique values, the values-update switch), the default toggle with its bounded
// memory, the title list, attribute mode and the value titles' prefix and separator rules.
#include <string>
#include <vector>

#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Lists/CDynListValueList.h"
#include "tests/Interface/ControllerFixture.h"
#include "tests/Interface/RunTimeTemplate.h"

namespace qel::ifacetest {
namespace controlarraytest {
namespace {

// A test calls buildRouting before array, because the array's attributes and UI params refer by
// path to the interface client and the bridge made there. It then drives the array through events
// or through host changes, and reads the outcome from the element attributes or from the bridge's
// mirror.
class ControlArrayTest : public ControllerFixture {
protected:
    // The base setup comes first because it resets the application, which empties the creator
    // registry; rows registered earlier would be lost.
    static void SetUpTestSuite() {
        ControllerFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:control-array", &CControlArray::create, &CControlArray::buildClassTable},
            {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }

    // The editor tree with a bridge "ui.sidechain-bridge" on the four-entry routing parameter
    // whose minimum is -1 (defaults -1), and the templates the array instantiates.
    void buildRouting() {
        // This puts the gain parameter at the front of audioParams and makes "ui.gain-bridge"; the
        // routing parameter is appended after it. The tests rely on that order: front() is gain,
        // back() is routing.
        build({"gain"});
        const char* full = "plugin.modMain.io-params.sidechain";
        audioParams.push_back(param(instance, full, "audio.modMain.io-params.sidechain"));
        // The bridge is made by hand because build would derive its name from the whole parameter
        // path and call it "io-params.sidechain-bridge".
        make(tree->ui, "ui:param-bridge", "sidechain-bridge", {{"interface-client", "ui.interface-client"}, {"param", full}});
        // These two template names must match the "object-tag" and "dynlist-value-list-tag"
        // attributes that array passes.
        addTemplate(tree->ui, "test:element", "ui:view");
        addTemplate(tree->ui, "ui:dynlist-value-list", "ui:dynlist-value-list");
    }

    // "ui.main.array" with its value list "values" (entries given) and, unless withValues is
    // false, the UI param "ui-param-values" on the routing bridge; built as the tree loader
    // does; with countBridge also a "ui-param-count" on that bridge. The attributes extend and override those of a four-element array in parameter mode.
    CControlArray* array(Attrs attrs, std::vector<std::string> entries, bool withValues = true,
                         const char* countBridge = nullptr) {
        CObject* a = nullptr;
        EXPECT_EQ(objtest::takeMessage(tree->main->addChild(a, CString("ui:control-array"), CString("array"), false)),
                  "<no error>");
        CAttributeMap map;
        viewtest::fill(map, {{"object-tag", "test:element"}, {"object-count", "4"}, {"object-value-list", ".values"},
                             {"dynlist-value-list-tag", "ui:dynlist-value-list"},
                             {"interface-client", "ui.interface-client"}, {"width", "200"}, {"height", "30"}});
        // Filled second so that a caller's entry replaces the default of the same name:
        // {"object-count", "1"} gives one element instead of four.
        viewtest::fill(map, attrs);
        EXPECT_EQ(objtest::takeMessage(a->setAttributes(map, false)), "<no error>");
        EXPECT_EQ(objtest::takeMessage(a->init()), "<no error>");
        EXPECT_EQ(objtest::takeMessage(a->applyDeferredAttributes()), "<no error>");
        // The name must stay "values", since "object-value-list" is the relative path ".values".
        // The list and the UI params are added before initChilds, so they all exist when the array
        // initialises its children.
        auto* list = static_cast<CValueList*>(make(a, "ui:value-list-manual", "values", {{"separator-char", ";"}}));
        CStringArray texts;
        for (const std::string& e : entries) texts.add(CString(e.c_str()));
        EXPECT_EQ(objtest::takeMessage(list->setEntries(texts)), "<no error>");
        if (withValues) make(a, "ui:ui-param", "ui-param-values", {{"bridge", "ui.sidechain-bridge"}});
        if (countBridge != nullptr) make(a, "ui:ui-param", "ui-param-count", {{"bridge", countBridge}});
        EXPECT_EQ(objtest::takeMessage(a->initChilds()), "<no error>");
        // A created object of another type gives null here, which is why the callers assert on the
        // result before using it.
        return dynamic_cast<CControlArray*>(a);
    }
    static std::string attr(CObject* o, const char* name) { return str(o->getAttrString(name)); }
    // Reads the four entries of group 0 from the bridge, so a test sees what the editor shows and
    // not the audio parameter directly. A missing bridge would show up as -12345.0 in each place.
    std::vector<double> entries() {
        std::vector<double> out;
        for (int32_t e = 0; e < 4; ++e) out.push_back(shown("ui.sidechain-bridge", 0, e));
        return out;
    }
    // Sends a menu choice as the array receives it: the source is the full path of the element
    // view, and the index is a position in the value list, not an item value. "combine-changes" is
    // left out entirely unless asked for, so the plain calls also cover its absence.
    static void popup(CControlArray* a, int32_t element, int32_t index, bool combine = false) {
        CAttributeMap p;
        p.getOrInsertCStr("source").setFromText(CString((std::string("ui.main.array.object") + std::to_string(element)).c_str()));
        p.getOrInsertCStr("index").setInt(index);
        if (combine) p.getOrInsertCStr("combine-changes").setBool(true);
        EXPECT_EQ(objtest::takeMessage(a->runEventParams(CString("popup-result"), &p)), "<no error>");
        // An edit travels to the audio side and comes back as an update, so the queue is emptied
        // before a caller compares entries.
        while (platform::pump() > 0) {
        }
    }
    // The index is passed directly and not through an element's path, which lets a test name
    // indexes that have no view.
    static void toggle(CControlArray* a, int32_t index) {
        CAttributeMap p;
        p.getOrInsertCStr("object-index").setInt(index);
        EXPECT_EQ(objtest::takeMessage(a->runEventParams(CString("toggle-default-value"), &p)), "<no error>");
        while (platform::pump() > 0) {
        }
    }
};

TEST_F(ControlArrayTest, ElementsShowTheItemsOfTheirEntries) {
    buildRouting();
    // Item values 0, 2, 4 after the separator, a title with two separators, a prefixed title.
    CControlArray* a = array({}, {"Off;0", "[N/A]Pair;1", "In 2;2", "a;b;4"});
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->elements.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        // The views are children named "object" plus the zero-based index, and the array's own
        // vector must hold the same pointers in the same order.
        CObject* e = a->findObject(CString((".object" + std::to_string(i)).c_str()));
        ASSERT_EQ(e, a->elements[static_cast<size_t>(i)]);
        EXPECT_EQ(e->getAttrInt("object-index"), i);
        EXPECT_EQ(e->getAttrInt("object-index-incr"), i + 1);
        EXPECT_EQ(attr(e, "object-title"), "?");
    }
    // Entry -1 minus the minimum -1 is the item value 0: position 0.
    EXPECT_EQ(a->elements[0]->getAttrInt("object-value"), 0);
    EXPECT_EQ(attr(a->elements[0], "object-value-title"), "Off");
    EXPECT_FALSE(a->elements[0]->hasState("error"));

    // The item value sought is the entry minus the minimum -1, and the position is that of the
    // item carrying it. Entry 3.0 seeks 4 and finds "a;b;4" at position 3; entry 2.0 seeks 3,
    // which no item has, so the position is -1, the title "?" and the error state is set. The last
    // row returns to a valid entry to show that the error state is cleared again.
    const struct {
        double entry;
        int32_t position;
        const char* title;
    } cases[] = {{0.0, 1, "Pair"}, {1.0, 2, "In 2"}, {3.0, 3, "a;b"}, {2.0, -1, "?"}, {-1.0, 0, "Off"}};
    for (const auto& c : cases) {
        // Writes only entry 2 of the routing parameter, from the audio side, so element 2 is the
        // one to look at.
        hostSet(audioParams.back(), 0, 2, {c.entry});
        EXPECT_EQ(a->elements[2]->getAttrInt("object-value"), c.position) << c.entry;
        EXPECT_EQ(attr(a->elements[2], "object-value-title"), c.title) << c.entry;
        EXPECT_EQ(a->elements[2]->hasState("error"), c.position < 0) << c.entry;
    }
}

TEST_F(ControlArrayTest, PopupChoicesAreWrittenBack) {
    buildRouting();
    {
        // The three blocks work on one parameter, and its entries outlive each array: the second
        // block starts from the -1, 4, -1, 2 left by the first.
        CControlArray* a = array({}, {"Off;0", "A;2", "B;5", "C"});
        ASSERT_NE(a, nullptr);
        // Counted after the array is built, so that only steps added by the popups make a
        // difference.
        const size_t steps = undoTitles(client).size();
        // Position 2 holds the value 5, the minimum is -1: the entry becomes 4.
        popup(a, 1, 2);
        EXPECT_EQ(undoTitles(client).size(), steps + 1);
        // Position 3 carries no value: its position 3, so 2; one step through the undo group.
        popup(a, 3, 3, true);
        EXPECT_EQ(undoTitles(client).size(), steps + 2);
        EXPECT_EQ(entries(), (std::vector<double>{-1.0, 4.0, -1.0, 2.0}));
        // The next block adds another child named "array" to the same parent, so this one is
        // destroyed and the queue emptied first.
        CObject::destroyTree(a);
        while (platform::pump() > 0) {
        }
    }
    {
        CControlArray* a = array({{"is-unique-values-only", "true"}}, {"Off;0", "A;2", "B;5", "C"});
        ASSERT_NE(a, nullptr);
        // Entry 3 holds 2 already: choosing it for entry 0 clears entry 3.
        popup(a, 0, 3);
        // Item "C" at position 3 has no value of its own, so the choice writes 3 - 1 = 2 to entry
        // 0, the number entry 3 held until then.
        EXPECT_EQ(entries(), (std::vector<double>{2.0, 4.0, -1.0, 0.0}));
        // A source with a negative index is ignored.
        a->elements[2]->setAttrInt(CString("object-index"), -1, false);
        popup(a, 2, 1);
        EXPECT_EQ(entries(), (std::vector<double>{2.0, 4.0, -1.0, 0.0}));
        CObject::destroyTree(a);
        while (platform::pump() > 0) {
        }
    }
    {
        CControlArray* a = array({{"is-disable-values-update", "true"}}, {"Off;0", "A;2"});
        ASSERT_NE(a, nullptr);
        // Without the switch this choice would write 2 - 1 = 1 to entry 1; the 4 from the first
        // block must survive.
        popup(a, 1, 1);
        EXPECT_EQ(entries(), (std::vector<double>{2.0, 4.0, -1.0, 0.0}));
    }
}

TEST_F(ControlArrayTest, TheDefaultToggleRemembersOnlyExistingEntries) {
    buildRouting();
    // The item values equal their positions here, so a popup at position n writes n - 1.
    CControlArray* a = array({}, {"Off;0", "A;1", "B;2", "C;3", "D;4"});
    ASSERT_NE(a, nullptr);
    // At the default: stays there.
    toggle(a, 1);
    EXPECT_EQ(entries()[1], -1.0);
    popup(a, 1, 4);  // entry 1 := 3
    // The first toggle away from a value stores it and writes the default -1; the next one,
    // finding the default, brings the stored 3 back.
    toggle(a, 1);
    EXPECT_EQ(entries()[1], -1.0);
    toggle(a, 1);
    EXPECT_EQ(entries()[1], 3.0);
    // Another element number has its own memory: at the default it stays.
    EXPECT_EQ(objtest::takeMessage(a->setAttribute("element", "1", true)), "<no error>");
    popup(a, 1, 2);  // entry 1 := 1
    toggle(a, 1);
    EXPECT_EQ(entries()[1], -1.0);
    toggle(a, 1);
    EXPECT_EQ(entries()[1], 1.0);
    // Indexes without an element view change nothing and leave the memory as long as it was.
    for (int32_t index : {4, 1000000, -3}) toggle(a, index);
    EXPECT_EQ(entries(), (std::vector<double>{-1.0, 1.0, -1.0, -1.0}));
    for (const auto& [element, memory] : a->toggleMemory) EXPECT_LE(memory.size(), 4u) << element;
}

TEST_F(ControlArrayTest, CountsGrowAndShrink) {
    buildRouting();
    CControlArray* a = array({}, {"Off;0"});
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(objtest::takeMessage(a->changeObjectCount(2)), "<no error>");
    // Kept to show that growing the array adds views behind the existing ones and does not rebuild
    // them.
    CView* first = a->elements[0];
    ASSERT_EQ(objtest::takeMessage(a->changeObjectCount(4)), "<no error>");
    EXPECT_EQ(a->elements[0], first);
    EXPECT_EQ(a->elements[3]->getAttrInt("object-index-incr"), 4);
    ASSERT_EQ(objtest::takeMessage(a->changeObjectCount(1)), "<no error>");
    EXPECT_EQ(a->elements.size(), 1u);
    // Shrinking takes the view out of elements at once, but the object stays in the tree, hidden,
    // until the queue is run. This lookup must therefore come before the pump, and the pointer
    // must not be used after it.
    CObject* gone = a->findObject(CString(".object3"));
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->getAttrBool("is-hidden"));
    while (platform::pump() > 0) {
    }
    EXPECT_EQ(a->findObject(CString(".object3")), nullptr);
    // A negative count is accepted without an error and means no elements.
    ASSERT_EQ(objtest::takeMessage(a->changeObjectCount(-2)), "<no error>");
    EXPECT_TRUE(a->elements.empty());
}

TEST_F(ControlArrayTest, ACountParameterDecidesTheCountRounded) {
    buildRouting();
    CControlArray* a = array({}, {"Off;0"}, true, "ui.gain-bridge");
    ASSERT_NE(a, nullptr);
    // 2.5 must give 3, which rules out both truncation and rounding halves to even. -0.5 must give
    // an empty array, whichever way the half is rounded, and 4.49 stays at 4.
    const struct {
        double value;
        size_t count;
    } cases[] = {{2.5, 3}, {1.4, 1}, {-0.5, 0}, {4.49, 4}};
    for (const auto& c : cases) {
        hostSet(audioParams.front(), 0, 0, {c.value});
        EXPECT_EQ(a->elements.size(), c.count) << c.value;
    }
}

TEST_F(ControlArrayTest, ATitleListDecidesCountAndTitles) {
    buildRouting();
    auto* titles = static_cast<CValueList*>(make(tree->main, "ui:value-list-manual", "titles"));
    auto setTitles = [&](std::vector<const char*> names) {
        CStringArray texts;
        for (const char* n : names) texts.add(CString(n));
        EXPECT_EQ(objtest::takeMessage(titles->setEntries(texts)), "<no error>");
    };
    setTitles({"L", "R"});
    // The title list wins over "object-count" 4.
    CControlArray* a = array({{"object-title-list", "ui.main.titles"}}, {"Off;0"});
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->elements.size(), 2u);
    EXPECT_EQ(attr(a->elements[1], "object-title"), "R");
    // No pump follows: the array hears the list's change and rebuilds within setEntries, adding
    // the third view and retitling the first two.
    setTitles({"In 1", "In 2", "In 3"});
    ASSERT_EQ(a->elements.size(), 3u);
    EXPECT_EQ(attr(a->elements[0], "object-title"), "In 1");
    EXPECT_EQ(attr(a->elements[2], "object-title"), "In 3");
}

TEST_F(ControlArrayTest, AnArrayWithoutObjectTagFails) {
    buildRouting();
    CObject* made = nullptr;
    // Creation succeeds without the tag; the check sits in init, which is called here with no
    // attributes set.
    ASSERT_EQ(objtest::takeMessage(tree->main->addChild(made, CString("ui:control-array"), CString("bad"), false)),
              "<no error>");
    EXPECT_EQ(objtest::takeMessage(made->init()), "Object tag not defined.");
}

TEST_F(ControlArrayTest, AttributeModeSetsItsOwnValue) {
    buildRouting();
    CControlArray* a =
        array({{"object-count", "1"}, {"is-attr-mode", "true"}, {"object-value", "0"}}, {"One;0", "Two;1", "Two;2"}, false);
    ASSERT_NE(a, nullptr);
    CAttributeMap p;
    p.getOrInsertCStr("string").setFromText(CString("Two"));
    EXPECT_EQ(objtest::takeMessage(a->runEventParams(CString("set-object-value-by-string"), &p)), "<no error>");
    EXPECT_EQ(a->getAttrInt("object-value"), 1);
    EXPECT_EQ(attr(a->elements[0], "object-value-title"), "Two");
    // A string that matches no title leaves the value as it was and is not reported as an error.
    p.getOrInsertCStr("string").setFromText(CString("none"));
    EXPECT_EQ(objtest::takeMessage(a->runEventParams(CString("set-object-value-by-string"), &p)), "<no error>");
    EXPECT_EQ(a->getAttrInt("object-value"), 1);

    CAttributeMap r;
    r.getOrInsertCStr("source").setFromText(CString("ui.main.array.object0"));
    r.getOrInsertCStr("index").setInt(2);
    EXPECT_EQ(objtest::takeMessage(a->runEventParams(CString("popup-result"), &r)), "<no error>");
    EXPECT_EQ(a->getAttrInt("object-value"), 2);
    // The handler writes the chosen title back into the parameter map it was given, so the sender
    // can read it after the event.
    EXPECT_EQ(str(r.getOrInsertCStr("object-value-string").toString()), "Two");
    // The map still holds "Two" from the previous call, so the empty string expected below shows
    // that the handler overwrites it when the index has no item.
    r.getOrInsertCStr("index").setInt(7);
    EXPECT_EQ(objtest::takeMessage(a->runEventParams(CString("popup-result"), &r)), "<no error>");
    EXPECT_EQ(str(r.getOrInsertCStr("object-value-string").toString()), "");
    EXPECT_EQ(attr(a->elements[0], "object-value-title"), "?");
    EXPECT_TRUE(a->elements[0]->hasState("error"));
}

TEST(ControlArrayTitles, PrefixAndSeparator) {
    // The title ends at the last separator, so "a;b;3" keeps "a;b". With an empty separator
    // nothing is cut, and the prefix is removed only in its exact upper-case spelling.
    const struct {
        const char* text;
        const char* separator;
        const char* title;
    } cases[] = {{"In 1;3", ";", "In 1"}, {"a;b;3", ";", "a;b"}, {"Plain", ";", "Plain"}, {"a;3", "", "a;3"},
                 {"[N/A]Pair;2", ";", "Pair"}, {"[n/a]x", "", "[n/a]x"}};
    for (const auto& c : cases) {
        EXPECT_EQ(str(CControlArray::valueTitleOf(CString(c.text), CString(c.separator))), c.title) << c.text;
    }
}

}  // namespace
}  // namespace controlarraytest
}  // namespace qel::ifacetest
