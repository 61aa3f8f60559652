// Text views after the layout pass: the inline edit box (its creation parameters for a list row
// and for a full read-out, the focus in its read-out, the commit with trimming, the empty value
// and the unchanged text, the cancel), the click-to-edit timer that opens it, the own height of
// views that follow their text, the on-screen keyboard's keys and its opening, and an area
// update that changes nothing.
#include <gtest/gtest.h>

#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CViewArea.h"
#include "TextViewTreeFixture.h"

namespace qel {
namespace ctextvieweditboxtest {
namespace {

using textviewtest::Recorder;
using textviewtest::recorded;
using textviewtest::TextViewTree;
using viewtest::Attrs;
using viewtest::str;

class TextViewEditBox : public TextViewTree {
protected:
    // A read-only list of three rows whose rows are edited in compact boxes.
    CTextView* addEditableList(Attrs extra = {}) {
        Attrs base = {{"is-read-only", "true"}, {"is-paragraph-hoverable", "true"},
                      {"is-paragraph-selectable", "true"}, {"editbox-popup-tag", "test:editbox"},
                      {"editbox-placement", "overlay"}, {"editbox-readout-placement", "match"},
                      {"inner-border", "L3"}, {"accept-chars", "abcXYZ "}, {"tab-group", ""},
                      {"timer-tag", "core:timer"}};
        CTextView* list = addView("list", base, {"Alpha", "Beta", "Gamma", "007"});
        for (const auto& [k, v] : extra) expectOk(list->setAttribute(k, v, true));
        layout();
        return list;
    }
    static std::string attr(CObject* object, const char* name) {
        const auto* node = object->attributes.find(CString(name));
        return node != nullptr ? str(const_cast<CAttributeValue&>(node->value).toString()) : "<none>";
    }
    CObject* box(CTextView* view) { return view->findObject(CString(".temp-editbox")); }
    CTextView* readoutOf(CTextView* view) {
        return dynamic_cast<CTextView*>(view->findObject(CString(".temp-editbox.readout")));
    }
    CError* commit(CTextView* view, const char* text, bool cancelled = false) {
        CAttributeMap p;
        p.getOrInsertCStr("text").setFromText(text);
        p.getOrInsertCStr("is-cancelled").setBool(cancelled);
        return view->runEventParams(CString("editbox-text-changed"), &p);
    }
};

TEST_F(TextViewEditBox, CompactBoxOverTheSelectedRow) {
    CTextView* list = addEditableList();
    list->wrapper->selectParagraph(2);
    expectOk(list->beginEditBox(-1, false));
    EXPECT_TRUE(list->isEditboxPending);
    EXPECT_EQ(box(list), nullptr);  // created by the next layout pass
    layout();
    CObject* b = box(list);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list->editboxParagraph, 2);
    EXPECT_EQ(str(list->editboxName), "ui.main.list.temp-editbox");
    EXPECT_EQ(attr(b, "outer-border"), "L3.0000 T34.0000");
    // As wide as the text column (the list's width less its left border of 3), one row high.
    const double column = list->area->totalRect.width - 3.0;
    EXPECT_EQ(attr(b, "width"), str(fromDouble(column, 4)));
    EXPECT_EQ(attr(b, "height"), "17.0000");
    EXPECT_EQ(attr(b, "title"), "Gamma");
    EXPECT_EQ(attr(b, "placement"), "overlay");
    EXPECT_EQ(attr(b, "placement-match"), "ui.main.list");
    EXPECT_EQ(attr(b, "readout-placement-match"), "ui.main.list");
    EXPECT_EQ(attr(b, "temp-editbox-owner"), "ui.main.list");
    EXPECT_EQ(attr(b, "accept-chars"), "abcXYZ ");
    EXPECT_EQ(attr(b, "virtual-keyboard-tag"), "ui:virtual-keyboard");
    EXPECT_EQ(b->getAttrInt("z-index"), list->zOrder + 10000);
    EXPECT_EQ(attr(b, "inner-border"), "<none>");
    // The box's read-out holds the text and the key focus, taken as a Tab move.
    CTextView* readout = readoutOf(list);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(str(readout->wrapper->getParagraph(0).text), "Gamma");
    EXPECT_TRUE(readout->hasFocus);
    // A row whose name reads as a number is given as text; the new box replaces the old one.
    list->wrapper->selectParagraph(3);
    expectOk(list->beginEditBox(-1, false));
    layout();
    platform::pump();
    ASSERT_NE(box(list), nullptr);
    EXPECT_EQ(box(list), root->findObject(list->editboxName));
    EXPECT_EQ(attr(box(list), "title"), "007");
}

TEST_F(TextViewEditBox, FullBoxAndEmptyRowTitle) {
    CTextView* view = addView("value", {{"is-read-only", "true"}, {"is-editbox-full", "true"},
                                        {"editbox-popup-tag", "test:editbox"}, {"editbox-placement", "overlay"},
                                        {"editbox-inner-border", "2"}, {"virtual-keyboard-tag", "ui:virtual-keyboard-digital"}},
                              {""});
    expectOk(view->beginEditBox(0, false));
    layout();
    CObject* b = box(view);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(attr(b, "width"), "100%");
    EXPECT_EQ(attr(b, "height"), "100%");
    EXPECT_EQ(attr(b, "outer-border"), "<none>");
    EXPECT_EQ(attr(b, "inner-border"), "<none>");
    EXPECT_EQ(attr(b, "title"), " ");
    EXPECT_EQ(attr(b, "virtual-keyboard-tag"), "ui:virtual-keyboard-digital");
}

TEST_F(TextViewEditBox, CommitWritesTheTrimmedTextOnce) {
    struct Case {
        const char* text;
        bool cancelled;
        const char* emptyValue;
        const char* expected;  // row 1 afterwards
        bool changed;          // "paragraph-text-changed" sent
    };
    const Case cases[] = {
        {"  New name \t", false, "", "New name", true},
        {"Beta  ", false, "", "Beta", false},
        {"Other", true, "", "Beta", false},
        {"   ", false, " Unnamed instance ", "Unnamed instance", true},
        {"", false, "", "", true},
    };
    for (const Case& c : cases) {
        recorded().clear();
        CTextView* list = addEditableList({{"editbox-empty-value", c.emptyValue}});
        auto* heard = add<Recorder>(ui, "text-test:recorder", "heard");
        heard->hear(list, textviewtest::kHeardTextChanged);
        list->wrapper->selectParagraph(1);
        expectOk(list->beginEditBox(-1, false));
        layout();
        ASSERT_NE(box(list), nullptr) << c.text;
        expectOk(commit(list, c.text, c.cancelled));
        // The box is closed first in every case and goes with the next pump.
        EXPECT_TRUE(list->editboxName.isEmpty()) << c.text;
        EXPECT_EQ(list->editboxParagraph, -1) << c.text;
        EXPECT_TRUE(list->skipClickEdit) << c.text;
        EXPECT_EQ(str(list->wrapper->getParagraph(1).text), c.expected) << c.text;
        EXPECT_EQ(recorded().size(), c.changed ? 1u : 0u) << c.text;
        platform::pump();
        EXPECT_EQ(box(list), nullptr) << c.text;
        CObject::destroyTree(heard);
        CObject::destroyTree(list);
    }
}

TEST_F(TextViewEditBox, SingleClickViewsCommitIntoTheFirstParagraph) {
    CTextView* view = addView("value", {{"is-read-only", "true"}, {"is-editbox-on-singleclick", "true"},
                                        {"editbox-popup-tag", "test:editbox"}, {"editbox-placement", "overlay"}},
                              {"One", "Two"});
    view->wrapper->selectParagraph(1);
    expectOk(commit(view, "Uno"));
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"Uno", "Two"}));
}

TEST_F(TextViewEditBox, ClickToEditTimerOpensTheBoxOnTheSelectedRow) {
    CTextView* list = addEditableList();
    list->isEditBoxOnClick = true;
    click(list, 0);
    click(list, 0);
    ASSERT_NE(list->editboxTimer, nullptr);
    expectOk(list->runEvent(CString("editbox-timer")));
    EXPECT_EQ(list->editboxTimer, nullptr);
    layout();
    EXPECT_EQ(list->editboxParagraph, 0);
    EXPECT_NE(box(list), nullptr);
}

TEST_F(TextViewEditBox, OwnHeightFollowsTheTextUpToTheLimit) {
    struct Case {
        int32_t paragraphs;
        double height;
    };
    // 17 pixels per paragraph against "max-text-height" 100: below 108 the text height plus 0.3.
    const Case cases[] = {{3, 51.3}, {6, 102.3}, {8, 100.0}};
    for (const Case& c : cases) {
        std::vector<const char*> texts(static_cast<size_t>(c.paragraphs), "x");
        CTextView* view = addView("growing", {{"height", "20"}}, texts);
        expectOk(view->setAttribute("max-text-height", "100", true));
        layout();
        EXPECT_NEAR(view->getAttrDouble("height"), c.height, 1e-9) << c.paragraphs;
        CObject::destroyTree(view);
    }
}

TEST_F(TextViewEditBox, UnchangedAreaUpdateDoesNoLayout) {
    CTextView* view = addView("label", {}, {"Some text"});
    layout();
    ASSERT_FALSE(view->wrapper->layoutDirty);
    const CLayoutRect total = view->area->totalRect;
    const CLayoutRect clip = view->area->clipRect;
    view->wrapper->dirtyParagraphs.clear();
    // Marks in what a layout computes: the paragraph pass rebuilds the line, the position pass
    // sums the paragraph's height; both survive only when neither runs.
    CTextParagraph& paragraph = *view->wrapper->paragraphs[0];
    ASSERT_FALSE(paragraph.lines.empty());
    paragraph.lines[0]->width = -7.0;
    paragraph.height = -7.0;
    expectOk(view->handleViewAreaUpdate(total, clip));
    EXPECT_FALSE(view->wrapper->layoutDirty);
    EXPECT_TRUE(view->wrapper->dirtyParagraphs.empty());
    EXPECT_EQ(paragraph.lines[0]->width, -7.0);
    EXPECT_EQ(paragraph.height, -7.0);
    // A wider rectangle reaches the wrapper, which lays the text out again.
    CLayoutRect wider = total;
    wider.width += 10.0;
    expectOk(view->handleViewAreaUpdate(wider, clip));
    EXPECT_EQ(view->wrapper->viewWidth, wider.width);
    view->wrapper->update();
    ASSERT_FALSE(paragraph.lines.empty());
    EXPECT_GT(paragraph.lines[0]->width, 0.0);
    EXPECT_GT(paragraph.height, 0.0);
}

TEST_F(TextViewEditBox, KeyboardKeysBecomeKeyPresses) {
    CTextView* caps = addView("caps", {{"width", "10"}});
    CTextView* field = addView("field", {{"width", "150"}}, {""});
    expectOk(field->runEvent(CString("focus")));
    auto press = [&](const char* key, const char* capsButton) {
        CAttributeMap p;
        p.getOrInsertCStr("key").setFromText(key);
        p.getOrInsertCStr("caps-button").setFromText(capsButton);
        expectOk(field->runEventParams(CString("virtual-keyboard-press"), &p));
    };
    press("K", "ui.main.caps");       // caps off: lower case
    press("CAPS", "ui.main.caps");    // caps on, nothing typed
    EXPECT_EQ(caps->getAttrInt("is-active"), 1);
    press("K", "ui.main.caps");
    press("7", "ui.main.caps");
    press("x", "ui.main.nothing");    // no caps button: caps off
    press("Bkspace", "");
    press("-", "");
    press(" ", "");
    press("CAPS", "ui.main.nothing"); // no caps button to toggle: ignored
    press("", "");                    // no key: ignored
    press("CAPS", "ui.main.caps");
    EXPECT_EQ(caps->getAttrInt("is-active"), 0);
    press("Q", "ui.main.caps");
    EXPECT_EQ(str(field->wrapper->getParagraph(0).text), "kK7- q");
    press("Cancel", "");
    EXPECT_TRUE(field->wrapper->escapePressed);
}

TEST_F(TextViewEditBox, FocusOpensTheKeyboardAfterTheLayout) {
    CTextView* field = addView("field", {{"is-virtual-keyboard-allowed", "true"},
                                         {"virtual-keyboard-tag", "ui:virtual-keyboard-freq"}},
                               {"440"});
    // As the focus handler leaves it: the request, and the area queued for placement.
    field->isVirtualKeyboardPending = true;
    field->area->forceNotify = true;
    queueAreaPlacementUpdate(field->area->store, field->area);
    layout();
    EXPECT_FALSE(field->isVirtualKeyboardPending);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(str(requests()[0]->templateName), "ui:virtual-keyboard-freq");
    const auto* alignment = requests()[0]->attributes.find(CString("window-alignment"));
    ASSERT_NE(alignment, nullptr);
    EXPECT_EQ(str(const_cast<CAttributeValue&>(alignment->value).toString()), "bottom-local-center");
    // The window records the keyboard under the name its popup will have.
    EXPECT_EQ(str(renderer->getAttrString("last-virtual-keyboard")),
              "ui.main.field." + str(requests()[0]->childName));
}

}  // namespace
}  // namespace ctextvieweditboxtest
}  // namespace qel
