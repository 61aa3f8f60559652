// Text views over a text source: the title that wins over the source, value lists with the
// separator cut and a single shown entry, dynamic lists with not-available items, the active
// item, sub-list levels, rebuilds on the lists' events, and the "<no items>" paragraph.
#include <gtest/gtest.h>

#include "TextViewTreeFixture.h"

namespace qel {
namespace ctextviewsourcetest {
namespace {

using textviewtest::FakeDynList;
using textviewtest::TextViewTree;
using viewtest::Attrs;
using viewtest::str;

using Texts = std::vector<std::string>;

// Each test creates its source under ui first and the view after it, because the paragraphs are
// checked as soon as the view exists.
class TextViewSource : public TextViewTree {
protected:
    CValueList* addValues(std::vector<const char*> entries) {
        // The name "values" matters: views find the list by the path "ui.values".
        auto* list = add<CValueList>(ui, "ui:value-list-manual", "values");
        setEntries(list, entries);
        return list;
    }
    static void setEntries(CValueList* list, std::vector<const char*> entries) {
        // The entries are replaced as a whole in one call. On a list that a view already shows,
        // this change alone rebuilds the view's paragraphs.
        CStringArray texts;
        for (const char* e : entries) texts.add(CString(e));
        expectOk(list->setEntries(texts));
    }
    // A list view over the source with the text-view template's "dynamic-list-parent-id" and
    // "text-source-single-value" (both -1).
    CTextView* addSourced(const char* source, Attrs extra = {}) {
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "overlay"}, {"width", "200"}, {"height", "100"},
                             {"text-source", source}, {"dynamic-list-parent-id", "-1"},
                             {"text-source-single-value", "-1"}});
        // Filled in after the defaults so that a test's own value replaces the default of the same
        // name, as "text-source-single-value" = "2" replaces "-1".
        viewtest::fill(map, extra);
        CTextView* view = nullptr;
        expectOk(main->createChild(view, CString("ui:textview"), CString("list"), false, nullptr, &map));
        return view;
    }
};

TEST_F(TextViewSource, ATitleWinsOverTheSource) {
    addValues({"A", "B"});
    // The source exists and has two entries, so the single paragraph shows that the title
    // suppressed it, not that the lookup failed.
    CTextView* view = addSourced("ui.values", {{"title", "Caption"}});
    EXPECT_EQ(paragraphs(view), Texts{"Caption"});
}

TEST_F(TextViewSource, ValueListEntriesCutAtTheLastSeparator) {
    CValueList* values = addValues({"Alpha;1", "Beta", "a;b;c"});
    // "a;b;c" loses only ";c" and becomes "a;b"; "Beta" has no separator and stays whole.
    CTextView* view = addSourced("ui.values", {{"separator-char", ";"}});
    EXPECT_EQ(paragraphs(view), (Texts{"Alpha", "Beta", "a;b"}));
    // The view keeps the uncut entry beside the shown text, so the part after the separator is
    // still available.
    EXPECT_EQ(str(view->textSourceItems[0]), "Alpha;1");
    // A separator of several characters, and the list's change rebuilding the view.
    view->separatorChar = CString("::");
    setEntries(values, {"x::y::z", "plain"});
    EXPECT_EQ(paragraphs(view), (Texts{"x::y", "plain"}));
}

TEST_F(TextViewSource, SingleValueShowsOneEntry) {
    const struct {
        const char* index;
        Texts expected;
    } cases[] = {{"2", {"C"}}, {"5", {""}}, {"-1", {"A", "B", "C"}}, {"0", {"A"}}};
    for (const auto& c : cases) {
        CValueList* values = addValues({"A", "B", "C"});
        CTextView* view = addSourced("ui.values", {{"text-source-single-value", c.index}});
        EXPECT_EQ(paragraphs(view), c.expected) << c.index;
        // Every round uses the names "list" and "values" again, so both objects must go before the
        // next one. The view goes first, while its source still exists.
        CObject::destroyTree(view);
        CObject::destroyTree(values);
    }
}

TEST_F(TextViewSource, DynamicListItemsWithNotAvailableMarksAndTheActiveItem) {
    auto* list = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    list->items = {"Bank 1", "Bank 3", "[N/A]Bank 4", "Bank 5"};
    // Item 1 gets the "[N/A]" mark added; item 2 already carries it in its text and must not get a
    // second one.
    list->notAvailable = {1, 2};
    list->defaultIndex = 3;
    CTextView* view = addSourced("ui.dynlist");
    EXPECT_EQ(view->textSourceListId, 0);
    EXPECT_EQ(paragraphs(view), (Texts{"Bank 1", "[N/A]Bank 3", "[N/A]Bank 4", "Bank 5"}));
    EXPECT_EQ(view->wrapper->activeParagraph, 3);
    // The list's update rebuilds the paragraphs and applies the active item again.
    list->items = {"Bank 1", "Bank 2"};
    // All fields of the fake are changed before notifyListUpdated, since the rebuild reads them
    // then. The old default index 3 would lie beyond the two new items.
    list->notAvailable.clear();
    list->defaultIndex = 0;
    expectOk(list->notifyListUpdated());
    EXPECT_EQ(paragraphs(view), (Texts{"Bank 1", "Bank 2"}));
    EXPECT_EQ(view->wrapper->activeParagraph, 0);
}

TEST_F(TextViewSource, SubListLevel) {
    auto* list = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    list->subListItem = 2;
    // Parent list 0 and item 2 match the fake's subListItem, so the view resolves to list 7 and
    // shows that list's items instead of the top level's.
    CTextView* view = addSourced("ui.dynlist", {{"dynamic-list-parent-id", "0"}, {"dynamic-list-parent-item", "2"}});
    EXPECT_EQ(view->textSourceListId, 7);
    EXPECT_EQ(paragraphs(view), (Texts{"Sub A", "Sub B"}));
}

TEST_F(TextViewSource, EmptySourceShowsTheNoItemsTitleUntilItemsArrive) {
    auto* list = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    list->items.clear();
    CTextView* view = addSourced("ui.dynlist", {{"allow-no-paragraphs", "true"}, {"no-items-title", "<no items>"}});
    EXPECT_EQ(paragraphs(view), Texts{"<no items>"});
    EXPECT_TRUE(view->isNoItemsTitleShown);
    // The placeholder is not a real item, so the view disables itself while it is shown and
    // enables itself again at the first rebuild with items.
    EXPECT_EQ(view->getAttrInt("is-disabled"), 1);
    list->items = {"First"};
    // Assigning the fake's items notifies nobody, so the update event is run by hand.
    expectOk(view->runEvent(CString("text-source-update")));
    EXPECT_EQ(paragraphs(view), Texts{"First"});
    EXPECT_FALSE(view->isNoItemsTitleShown);
    EXPECT_EQ(view->getAttrInt("is-disabled"), 0);
}

TEST_F(TextViewSource, EmptySourceInAViewThatKeepsAParagraph) {
    auto* list = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    list->items.clear();
    // Without "allow-no-paragraphs" the view keeps one empty paragraph; the no-items title is not
    // used and the view stays enabled.
    CTextView* view = addSourced("ui.dynlist", {{"no-items-title", "<no items>"}});
    EXPECT_EQ(paragraphs(view), Texts{""});
    EXPECT_FALSE(view->isNoItemsTitleShown);
    EXPECT_EQ(view->getAttrInt("is-disabled"), 0);
}

TEST_F(TextViewSource, ASourceThatNamesNothingLeavesTheChildParagraphs) {
    viewtest::LogCapture log;
    // addSourced expects success, so a source that cannot be found must not fail the creation; it
    // only leaves a log line.
    CTextView* view = addSourced("ui.nothing", {{"is-text-source-forced", "true"}});
    EXPECT_EQ(view->textSourceList.tryGet(), nullptr);
    EXPECT_EQ(view->textSourceValueList.tryGet(), nullptr);
    EXPECT_FALSE(view->isNoItemsTitleShown);
    bool traced = false;
    for (const std::string& line : log.lines()) traced = traced || line.find("Target object not found") != std::string::npos;
    EXPECT_TRUE(traced);
}

}  // namespace
}  // namespace ctextviewsourcetest
}  // namespace qel
