// The dynamic lists of the product's description: the release history of the shared tree in the
// what's-new window (a rule between releases, none above the first), the knob colour swatch and
// the spectrum colour chips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "Sources/UI/Lists/CControlArray.h"
#include "Sources/UI/Lists/CDynListWhatsNew.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"

namespace editorliststest {
namespace {

using qel::CString;

using qel::test::narrowText;
using EditorListsTest = qel::test::HeadlessEditorTest;

// Checks the history twice: first as the flat item list collected from the shared tree, then as
// the text view of a real window, where each item must have become one paragraph.
TEST_F(EditorListsTest, TheWhatsNewWindowListsTheReleaseHistory) {
    qel::CStringArray items;
    qel::CDynListWhatsNew::collectHistory(qel::sharedRoot(), items);
    ASSERT_GT(items.count(), 0);
    const std::string rule = "[IMG=is.button#HR:Action]";
    int headings = 0;
    for (int32_t i = 0; i < items.count(); ++i) {
        const std::string item = narrowText(items[i]);
        // rfind with position 0 can match only at the start, so this is a prefix test; a heading
        // text in the middle of an item does not count.
        if (item.rfind("[B]Version ", 0) == 0) {
            ++headings;
            // Every heading after the first has the rule right above it.
            EXPECT_EQ(i == 0 ? std::string() : narrowText(items[i - 1]), i == 0 ? "" : rule) << item;
        }
    }
    // With a single heading the rule between releases would never be checked, so at least two are
    // required.
    EXPECT_GE(headings, 2);
    // The newest release is the project's version.
    const std::string version = narrowText(qel::sharedRoot()->findObject(CString("project"))->getAttrString("app-version"));
    // The trailing comma and space end the version number. For 1.2 the prefix is "[B]Version 1.2,
    // ", which an item for 1.20 or 1.2.1 does not start with.
    EXPECT_EQ(narrowText(items[0]).rfind("[B]Version " + version + ", ", 0), 0u) << narrowText(items[0]);

    qel::CObject* made = nullptr;
    qel::CError* err = window->createChild(made, CString("ui:win-whatsnew"), CString("whatsnew"), true);
    EXPECT_EQ(err, nullptr) << (err != nullptr ? narrowText(err->entry(0)) : std::string());
    qel::CError::destroy(err);
    ASSERT_NE(made, nullptr);
    auto* list = dynamic_cast<qel::CTextView*>(made->findObject(CString(".list")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->wrapper->paragraphCount(), items.count());
}

TEST_F(EditorListsTest, ColourSwatchesOfTheDescription) {
    auto* knobs = dynamic_cast<qel::CColorSwatch*>(editor->uiRoot()->findObject(CString("ui.color-swatch")));
    ASSERT_NE(knobs, nullptr);
    // Names count from 1 and indices from 0, so index 3 is "Custom4".
    EXPECT_EQ(narrowText(knobs->colorAt(0)), "Custom1");
    EXPECT_EQ(narrowText(knobs->colorAt(3)), "Custom4");

    auto* chips = dynamic_cast<qel::CDynListColorSwatch*>(
        editor->uiRoot()->findObject(CString("ui.dynlist-color-swatch-spectrum")));
    ASSERT_NE(chips, nullptr);
    qel::CStringArray items;
    chips->fetchItems(0, items);
    // Fatal, because the next line reads index 15 directly.
    ASSERT_EQ(items.count(), 16);
    EXPECT_EQ(narrowText(items[15]), "[IMG=is.button#Color:CustomSpec16]");
    // A chip's value is its index, not the number in its name: the chip for CustomSpec16 has the
    // value 15.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(chips->getItemValue(0, i), i);
}

TEST_F(EditorListsTest, ControlArrayElementsFromTheDescription) {
    for (const char* tag : {"ui:control-array-buttons-item", "ui:control-array-titled-buttons-item"}) {
        SCOPED_TRACE(tag);
        qel::CObject* made = nullptr;
        // Created with `false`, then taken through attributes, init() and the deferred attributes
        // by hand. That leaves room to add the value list before initChilds().
        ASSERT_EQ(window->addChild(made, CString("ui:control-array"), CString("array"), false), nullptr);
        qel::CAttributeMap map;
        // ".values" is a path relative to the array and has to match the name of the child created
        // below. The count of 2 is smaller than the three entries on purpose of the check: the
        // count, not the list's length, decides how many elements there are.
        for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"object-tag", tag}, {"object-count", "2"}, {"object-value-list", ".values"},
                 {"dynlist-value-list-tag", "ui:dynlist-value-list"}, {"is-attr-mode", "true"},
                 {"object-value", "1"}, {"element-width", "35"}, {"placement", "overlay"}}) {
            map.getOrInsertCStr(k).setFromText(CString(v));
        }
        ASSERT_EQ(made->setAttributes(map, false), nullptr);
        ASSERT_EQ(made->init(), nullptr);
        ASSERT_EQ(made->applyDeferredAttributes(), nullptr);
        qel::CValueList* values = nullptr;
        ASSERT_EQ(made->createChild(values, CString("ui:value-list-manual"), CString("values"), false), nullptr);
        qel::CStringArray entries;
        for (const char* e : {"Off", "In 1", "In 2"}) entries.add(CString(e));
        // The entries have to be in place before initChilds(), after which the elements are
        // expected to exist with their titles.
        ASSERT_EQ(values->setEntries(entries), nullptr);
        qel::CError* err = made->initChilds();
        EXPECT_EQ(err, nullptr) << (err != nullptr ? narrowText(err->entry(0)) : std::string());
        qel::CError::destroy(err);
        auto* array = dynamic_cast<qel::CControlArray*>(made);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->elements.size(), 2u);
        auto* button = dynamic_cast<qel::CButton*>(array->elements[1]->findObject(CString(".button")));
        ASSERT_NE(button, nullptr);
        // Element 1 takes entry 1 of "Off", "In 1", "In 2", so both its title and its object-index
        // follow the position counted from 0.
        EXPECT_EQ(narrowText(button->getAttrString("title")), "In 1");
        EXPECT_EQ(button->getAttrInt("object-index"), 1);
        EXPECT_NE(button->resolveItemList(), nullptr);
        // The next pass adds its array to the same window under the same name, so this one has to
        // be gone first.
        qel::CObject::destroyTree(made);
    }
}

}  // namespace
}  // namespace editorliststest
