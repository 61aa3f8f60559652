// Text views under the pointer: the "hover" state and the paragraph hover, the auto-click
// countdown restarted by a new paragraph under the pointer, selection by release
// with its report to the result target ("result-target-index-attr" before "popup-result"), the
// sub-list popup of a dynamic-list item, the popup list that closes on its selected item, the
// click-to-edit timer and the double click of read-only lists, and the right release that
// selects.
#include <gtest/gtest.h>

#include "TextViewTreeFixture.h"

namespace qel {
namespace ctextviewmousetest {
namespace {

using textviewtest::FakeDynList;
using textviewtest::Recorder;
using textviewtest::recorded;
using textviewtest::TextViewTree;
using viewtest::Attrs;
using viewtest::str;

class TextViewMouse : public TextViewTree {
protected:
    // A read-only list of three paragraphs reporting to "ui.target" ("preset-index", and
    // "popup-result" to the object that the target's "redirect" names).
    CTextView* addList(Attrs extra = {}, std::vector<const char*> texts = {"Alpha", "Beta", "Gamma"}) {
        target = add<Recorder>(ui, "text-test:recorder", "target", {{"redirect", "ui.receiver"}});
        add<Recorder>(ui, "text-test:recorder", "receiver");
        CTextView* list = addView("list",
                                  {{"is-read-only", "true"}, {"is-paragraph-hoverable", "true"},
                                   {"is-paragraph-selectable", "true"}, {"result-target", "ui.target"},
                                   {"result-target-index-attr", "preset-index"},
                                   {"result-target-redirect-attr", "redirect"}},
                                  texts);
        for (const auto& [k, v] : extra) expectOk(list->setAttribute(k, v, true));
        return list;
    }
    // Binds the list to the dynamic list "ui.dynlist" at its top level.
    void bindSource(CTextView* list) {
        expectOk(list->setAttribute("text-source", "ui.dynlist", false));
        expectOk(list->setAttribute("dynamic-list-parent-id", "-1", false));
    }
    Recorder* target = nullptr;
};

TEST_F(TextViewMouse, HoverStateAndParagraphHover) {
    CTextView* list = addList();
    ASSERT_EQ(list->wrapper->getParagraph(1).y, 17.0);
    expectOk(list->runEvent(CString("mouse-enter")));
    EXPECT_TRUE(list->hasState("hover"));
    expectOk(pointer(list, "mouse-move", 5.0, 25.0));
    EXPECT_EQ(list->wrapper->hoverParagraph, 1);
    // Onto a child view: the paragraph highlight goes, the view stays hovered.
    expectOk(list->runEvent(CString("mouse-top-exit")));
    EXPECT_EQ(list->wrapper->hoverParagraph, -1);
    EXPECT_TRUE(list->hasState("hover"));
    expectOk(pointer(list, "mouse-move", 5.0, 42.0));
    EXPECT_EQ(list->wrapper->hoverParagraph, 2);
    expectOk(list->runEvent(CString("mouse-exit")));
    EXPECT_EQ(list->wrapper->hoverParagraph, -1);
    EXPECT_FALSE(list->hasState("hover"));
}

TEST_F(TextViewMouse, CrossingIntoAnotherParagraphRestartsTheAutoClickCountdown) {
    CTextView* list = addList();
    expectOk(main->setAttribute("auto-click-timeout", "0.1", true));
    const struct {
        double y;
        bool restarts;
        const char* what;
    } moves[] = {{5.0, true, "onto paragraph 0"}, {12.0, false, "within it"}, {25.0, true, "into paragraph 1"},
                 {90.0, true, "off the text"}, {95.0, false, "off it again"}};
    double clock = 10.0;
    for (const auto& m : moves) {
        uiClock = clock;
        renderer->autoClickTime = 0.0;
        expectOk(pointer(list, "mouse-move", 5.0, m.y));
        EXPECT_EQ(renderer->autoClickTime, m.restarts ? clock + 0.1 : 0.0) << m.what;
        clock += 1.0;
    }
    // A view that hovers no paragraph never restarts it.
    list->wrapper->isParagraphHoverable = false;
    expectOk(list->runEvent(CString("mouse-exit")));
    renderer->autoClickTime = 0.0;
    expectOk(pointer(list, "mouse-move", 5.0, 25.0));
    EXPECT_EQ(renderer->autoClickTime, 0.0);
}

TEST_F(TextViewMouse, ReleaseSelectsAndReportsTheIndexThenThePopupResult) {
    CTextView* list = addList();
    auto* heard = add<Recorder>(ui, "text-test:recorder", "heard");
    heard->hear(list, textviewtest::kHeardSelection);
    click(list, 1);
    EXPECT_EQ(list->wrapper->selectedParagraph, 1);
    EXPECT_EQ(target->getAttrInt("preset-index"), 1);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"selected-paragraph-changed ui.heard",
                                                    "popup-result ui.receiver index=1 list-id=-1 text=Beta"}));
    // The selected paragraph again: nothing new is reported.
    recorded().clear();
    click(list, 1);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(TextViewMouse, ResultOfADynamicListCarriesTheItemParameters) {
    auto* source = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    source->items = {"One;x", "Two;y", "Three;z"};
    CTextView* list = addList({});
    list->separatorChar = CString(";");
    bindSource(list);
    expectOk(list->bindTextSource());
    layout();
    click(list, 2);
    // The item's own text (before cutting) goes out, after the item's parameters.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"popup-result ui.receiver index=2 list-id=0 preset=20 text=Three;z"}));
}

TEST_F(TextViewMouse, AnItemWithASubListOpensItInsteadOfReporting) {
    auto* source = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    source->subListItem = 1;
    CTextView* list = addList();
    bindSource(list);
    expectOk(list->bindTextSource());
    layout();
    click(list, 1);
    EXPECT_EQ(list->wrapper->selectedParagraph, 1);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(target->getAttrInt("preset-index"), 0);
    ASSERT_EQ(requests().size(), 1u);
    const CWindowOpenerRecord& r = *requests()[0];
    EXPECT_EQ(str(r.templateName), "ui:window-app-popup-list");
    EXPECT_EQ(str(r.sourceViewName), "ui.main.list");
    auto attr = [&r](const char* name) {
        const auto* node = r.attributes.find(CString(name));
        return node != nullptr ? str(const_cast<CAttributeValue&>(node->value).toString()) : std::string("<none>");
    };
    EXPECT_EQ(attr("popup-dynamic-list-parent-id"), "0");
    EXPECT_EQ(attr("popup-dynamic-list-parent-item"), "1");
    EXPECT_EQ(attr("popup-result-target-redirect-attr"), "original-opener");
    EXPECT_EQ(attr("popup-inner-border"), "LR6");
    EXPECT_EQ(attr("popup-text-alignment"), "left");
    EXPECT_EQ(attr("window-alignment"), "right");
    EXPECT_EQ(attr("is-popup-window"), "0");
    // The shifts are the popup's placement, not its attributes.
    EXPECT_EQ(attr("shift-y"), "<none>");
}

TEST_F(TextViewMouse, ReleaseOffEveryParagraphDoesNothing) {
    CTextView* list = addList({}, {"Alpha", "[IMG=is.button#HR:Action]", "[N/A]Gamma"});
    const struct {
        double y;
        const char* where;
    } cases[] = {{25.0, "separator"}, {42.0, "disabled"}, {80.0, "below the text"}};
    for (const auto& c : cases) {
        expectOk(pointer(list, "mouse-release", 5.0, c.y));
        EXPECT_EQ(list->wrapper->selectedParagraph, -1) << c.where;
    }
    EXPECT_TRUE(recorded().empty());
}

TEST_F(TextViewMouse, PopupListClosesOnItsSelectedItemUnlessItOpensASubList) {
    auto* source = add<FakeDynList>(ui, "text-test:dynlist", "dynlist");
    source->subListItem = 2;
    CTextView* list = addList({{"is-selected-paragraph-click-cancels", "true"}});
    bindSource(list);
    expectOk(list->bindTextSource());
    layout();
    click(list, 0);
    EXPECT_EQ(renderer->closeRequestCount, 0);
    click(list, 0);
    EXPECT_EQ(renderer->closeRequestCount, 1);
    click(list, 2);
    click(list, 2);
    EXPECT_EQ(renderer->closeRequestCount, 1);
}

TEST_F(TextViewMouse, NotHoverableListsNeverCountAClickAsOnTheSelectedItem) {
    CTextView* list = addList({{"is-selected-paragraph-click-cancels", "true"}, {"timer-tag", "core:timer"}});
    list->isEditBoxOnClick = true;
    list->wrapper->isParagraphHoverable = false;
    click(list, 0);
    click(list, 0);
    EXPECT_EQ(renderer->closeRequestCount, 0);
    EXPECT_EQ(list->editboxTimer, nullptr);
}

TEST_F(TextViewMouse, ClickToEditTimerAndDoubleClick) {
    CTextView* list = addList({{"timer-tag", "core:timer"}});
    list->isEditBoxOnClick = true;
    auto* heard = add<Recorder>(ui, "text-test:recorder", "heard");
    heard->hear(list, textviewtest::kHeardDblClicked);
    click(list, 1);
    EXPECT_EQ(list->editboxTimer, nullptr);  // the click that selects arms nothing
    click(list, 1);
    CObject* first = list->editboxTimer;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(str(first->fullName), "ui.main.list.editbox-timer");
    EXPECT_DOUBLE_EQ(first->getAttrDouble("interval"), 0.5);
    // Another release on the selected item stops the first timer and arms a new one.
    click(list, 1);
    ASSERT_NE(list->editboxTimer, nullptr);
    EXPECT_NE(list->editboxTimer, first);
    // A double click stops it and arms none: the read-only list reports it instead.
    recorded().clear();
    expectOk(pointer(list, "mouse-press", 5.0, 25.0, {{"is-double-click", "true"}}));
    EXPECT_TRUE(list->skipClickEdit);
    expectOk(pointer(list, "mouse-release", 5.0, 25.0));
    EXPECT_EQ(list->editboxTimer, nullptr);
    EXPECT_FALSE(list->skipClickEdit);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"paragraph-dbl-clicked ui.heard"}));
}

TEST_F(TextViewMouse, SinglePressOnAReadOutAsksForRenameOrRequestsTheEditBox) {
    add<Recorder>(ui, "text-test:recorder", "renamer");
    CTextView* readout = addView("readout", {{"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"},
                                  {"editbox-popup-tag", "test:editbox"}, {"editbox-placement", "overlay"}},
                                 {"12.5"});
    expectOk(pointer(readout, "mouse-press", 5.0, 8.0));
    EXPECT_TRUE(readout->isEditboxPending);
    EXPECT_EQ(readout->editboxRequest, 0);

    CTextView* asking = addView("asking", {{"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"},
                                           {"editbox-can-rename-event", "ask-rename"},
                                           {"editbox-can-rename-target", "ui.renamer"}},
                                {"Preset"});
    expectOk(pointer(asking, "mouse-press", 5.0, 8.0));
    EXPECT_FALSE(asking->isEditboxPending);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"rename ui.renamer"}));
    // A rename target that does not exist refuses silently.
    expectOk(asking->setAttribute("editbox-can-rename-target", "ui.nobody", true));
    expectOk(pointer(asking, "mouse-press", 5.0, 8.0));
    EXPECT_FALSE(asking->isEditboxPending);
}

TEST_F(TextViewMouse, RightReleaseSelectsOnlyWhenAsked) {
    CTextView* list = addList();
    expectOk(pointer(list, "mouse-move", 5.0, 25.0));
    expectOk(pointer(list, "mouse-release-r", 5.0, 25.0));
    EXPECT_EQ(list->wrapper->selectedParagraph, -1);
    expectOk(list->setAttribute("is-right-click-selects", "true", true));
    expectOk(pointer(list, "mouse-release-r", 5.0, 25.0));
    EXPECT_EQ(list->wrapper->selectedParagraph, 1);
    EXPECT_EQ(target->getAttrInt("preset-index"), 1);
}

}  // namespace
}  // namespace ctextviewmousetest
}  // namespace qel
