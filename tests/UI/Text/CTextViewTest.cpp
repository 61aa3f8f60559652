// The text view's data model: settings read at init, the attribute handlers, title and font,
// max-item-count, selected paragraph, tab groups and fixSelectedParagraph.
#include "TextViewTestUtil.h"

#include "Sources/UI/Views/LayoutScale.h"

namespace qel::texttest {
namespace ctextviewtest {
namespace {

using viewtest::set;
using viewtest::takeMessage;

// Attributes given to addText are already there when the view is initialised; those given to set
// go through the handlers of a finished view. Several tests depend on that difference.
class TextView : public TextViewFixture {};

TEST_F(TextView, ClassTableAndFactoryHook) {
    CTextView* view = addText("label", {{"title", "Hello"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(text(view), "Hello");
    EXPECT_EQ(view->title, CString("Hello"));
    // Every text view is one for the window's auto-click and right-press rules; other views not.
    EXPECT_TRUE(CWindowRenderer::isTextView(view));
    EXPECT_FALSE(CWindowRenderer::isTextView(tree->main));
    // Unknown attributes stay plain; the view's own events are known.
    for (const char* event : {"copy", "paste", "cursor-timer", "editbox-timer", "text-source-update"}) {
        // A null result means the event was handled without an error. The label has no text
        // source, so "text-source-update" must cope with that too.
        EXPECT_EQ(view->runEvent(CString(event)), nullptr) << event;
    }
}

TEST_F(TextView, SettingsReadAtInit) {
    CTextView* plain = addText("plain");
    EXPECT_EQ(plain->disabledParagraphOpacity, 0.0);
    EXPECT_FALSE(plain->isAcceptEnter);
    // The text has no slot of its own here; it shares the view's.
    EXPECT_EQ(plain->textSlot, plain->viewSlot);
    // Six own slots in order after the view's.
    EXPECT_EQ(plain->caretSlot, plain->viewSlot + 1);
    // The slot numbers are consecutive, so a slot added or moved in the view shifts the ones after
    // it and these offsets must follow.
    EXPECT_EQ(plain->hoverSlot, plain->viewSlot + 2);
    EXPECT_EQ(plain->selectedParagraphSlot, plain->viewSlot + 3);
    EXPECT_EQ(plain->selectionSlots[0], plain->viewSlot + 4);
    EXPECT_EQ(plain->selectionSlots[2], plain->viewSlot + 6);
    // The addresses are compared because the view points at the wrapper's rectangles and keeps no
    // copy that could go stale.
    EXPECT_EQ(plain->selectionRects, &plain->wrapper->selectionRects);
    // Without "accept-chars" there is no table at all, not a table with every entry set.
    EXPECT_TRUE(plain->wrapper->acceptedChars.empty());

    CTextView* v = addText("v", {{"disabled-paragraph-opacity", "0.33"},
                                 {"separator-char", ";"},
                                 {"is-accept-enter", "true"},
                                 {"is-editbox-on-click", "true"},
                                 {"is-editbox-on-singleclick", "true"},
                                 {"is-select-all-on-focus", "true"},
                                 {"is-virtual-keyboard-allowed", "true"},
                                 {"max-paragraph-length", "6"},
                                 {"is-password", "true"},
                                 {"is-read-only", "true"},
                                 {"accept-chars", "abc"},
                                 {"allow-no-paragraphs", "true"},
                                 {"active-paragraph-prefix", "> "},
                                 {"is-text-wrapped", "true"}});
    EXPECT_EQ(v->disabledParagraphOpacity, 0.33);
    EXPECT_EQ(v->separatorChar, CString(";"));
    EXPECT_TRUE(v->isAcceptEnter);
    EXPECT_TRUE(v->isEditBoxOnClick);
    EXPECT_TRUE(v->isEditBoxOnSingleClick);
    EXPECT_TRUE(v->isSelectAllOnFocus);
    EXPECT_TRUE(v->isVirtualKeyboardAllowed);
    EXPECT_EQ(v->maxParagraphLength, 6);
    // The view and the wrapper each hold this limit, so both are checked; the wrap flag below is
    // held twice in the same way.
    EXPECT_EQ(v->wrapper->maxParagraphLength, 6);
    EXPECT_TRUE(v->wrapper->isPassword);
    EXPECT_TRUE(v->wrapper->isReadOnly);
    EXPECT_TRUE(v->wrapper->allowNoParagraphs);
    EXPECT_EQ(v->wrapper->activeParagraphPrefix, CString("> "));
    EXPECT_TRUE(v->isTextWrapped);
    EXPECT_TRUE(v->wrapper->isWrapped);
    // "abc": a table of 100 entries with 97, 98 and 99 set.
    ASSERT_EQ(v->wrapper->acceptedChars.size(), 100u);
    // The sum over the whole table is 3 and so is the sum of entries 97 to 99, so no other entry
    // is set. The table ends right after the highest accepted character, 99. This local hides the
    // set helper for the rest of the test.
    int32_t set = 0;
    for (uint8_t e : v->wrapper->acceptedChars) set += e;
    EXPECT_EQ(set, 3);
    EXPECT_EQ(v->wrapper->acceptedChars[97] + v->wrapper->acceptedChars[98] + v->wrapper->acceptedChars[99], 3);

    // A double click to edit excludes the single-click ways, whatever their attributes say.
    CTextView* d = addText("d", {{"is-editbox-on-dblclick", "true"},
                                 {"is-editbox-on-click", "true"},
                                 {"is-editbox-on-singleclick", "true"}});
    EXPECT_TRUE(d->isEditBoxOnDblClick);
    EXPECT_FALSE(d->isEditBoxOnClick);
    EXPECT_FALSE(d->isEditBoxOnSingleClick);
}

TEST_F(TextView, AlignmentWordsAreExact) {
    CTextView* view = addText("label", {{"title", "x"}});
    const struct {
        const char* text;
        int32_t alignment;
    } cases[] = {{"left", 1}, {"right", 2}, {"justify", 3}, {"center", 0}, {"Left", 0}, {"", 0}, {"RIGHT", 0}};
    // Each round starts from "justify" (3), so a word that was merely ignored would leave 3
    // behind. "Left" and "RIGHT" give 0 because the comparison is case-sensitive, and 0 is also
    // what "center" means.
    for (const auto& c : cases) {
        set(view, "text-alignment", "justify");
        set(view, "text-alignment", c.text);
        EXPECT_EQ(view->wrapper->alignment, c.alignment) << c.text;
    }
    set(view, "text-alignment-v", "top");
    EXPECT_EQ(view->wrapper->isTopAligned, 1);
    // Starting from "top" each time shows that the other word really switches the flag off. Only
    // the exact word "top" sets it.
    for (const char* other : {"bottom", "Top", "center"}) {
        set(view, "text-alignment-v", "top");
        set(view, "text-alignment-v", other);
        EXPECT_EQ(view->wrapper->isTopAligned, 0) << other;
    }
}

TEST_F(TextView, PixelAttributesFollowTheUiScale) {
    // The scale must be set before the view is created, because the pixel values are converted as
    // the attributes are applied: 1 x 1.25 = 1.25 and 10 x 1.25 = 12.5.
    setLayoutUiScale(1.25);
    CTextView* view = addText("label", {{"line-height-modifier", "1"}, {"paragraph-spacing", "10"}});
    EXPECT_EQ(view->wrapper->lineHeightModifier, 1.25);
    EXPECT_EQ(view->wrapper->paragraphSpacing, 12.5);
    // The scale is global, so it is put back for the tests that follow. The checks above are
    // EXPECTs, so a failing one does not skip this line.
    setLayoutUiScale(1.0);
}

TEST_F(TextView, ParagraphFlagsAndWrapReachTheWrapper) {
    CTextView* view = addText("list", {{"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"}});
    EXPECT_TRUE(view->wrapper->isParagraphHoverable);
    EXPECT_TRUE(view->wrapper->isParagraphSelectable);
    set(view, "is-paragraph-hoverable", "false");
    // Switching off must reach the wrapper as well; a handler that only passed on "true" would
    // fail here.
    EXPECT_FALSE(view->wrapper->isParagraphHoverable);
    set(view, "is-text-wrapped", "true");
    EXPECT_TRUE(view->isTextWrapped);
    EXPECT_TRUE(view->wrapper->isWrapped);
}

TEST_F(TextView, ColourAttributesNameTheSlots) {
    CTextView* view = addText("label", {{"paragraph-hover-color", "/HoveredParagraph"},
                                        {"paragraph-select-color", "/Selection"},
                                        {"paragraph-select-text-color", "/SelectionText"},
                                        {"text-color", "Text"},
                                        {"text-color1", "Caption"},
                                        {"text-color2", "Action"}});
    const CStringArray& names = view->colorTable->slotNames;
    // An ASSERT, because the loop reads entries 0 to 5 and must not run past a shorter table.
    ASSERT_GE(names.count(), 6);
    const char* expected[] = {"/HoveredParagraph", "/Selection", "/SelectionText", "Text", "Caption", "Action"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(viewtest::str(names[i]), expected[i]) << i;
    set(view, "text-color1", "Text");
    // Index 4 belongs to "text-color1". A new colour name replaces the old one in place, so
    // indices already in use stay valid.
    EXPECT_EQ(viewtest::str(view->colorTable->slotNames[4]), "Text");
}

TEST_F(TextView, FontName) {
    CTextView* view = addText("label", {{"title", "abc"}});
    EXPECT_EQ(view->fontName, CString("ui.font"));
    ASSERT_NE(view->wrapper->faces[3], nullptr);
    EXPECT_EQ(view->wrapper->ascent, 14.0);
    double w = 0, h = 0;
    view->wrapper->layout(w, h);
    // Three glyphs of 10 pixels. The wrapper's own width has no caret pixels, unlike
    // "compact-width" in the Title test.
    EXPECT_EQ(w, 30.0);

    EXPECT_EQ(takeMessage(view->setAttribute("font-name", "", true)), "Attribute 'font-name' is empty");
    // A failed lookup returns a message but does not clear the wrapper, so the text can still be
    // laid out with the earlier font.
    EXPECT_EQ(takeMessage(view->setAttribute("font-name", "ui.nofont", true)), "Font 'ui.nofont' not found.");
    // The failed path is remembered: setting it again reports nothing, and the wrapper kept its font.
    EXPECT_EQ(view->setAttribute("font-name", "ui.nofont", true), nullptr);
    EXPECT_NE(view->wrapper->faces[3], nullptr);

    // The same valid path twice binds once: faces changed meanwhile are left alone.
    set(view, "font-name", "ui.font");
    // The set before this line binds again, since the remembered path was "ui.nofont". The cleared
    // face is then a marker: another binding would fill it, so finding it still null shows that
    // the repeated path was skipped.
    view->wrapper->faces[4] = nullptr;
    set(view, "font-name", "ui.font");
    EXPECT_EQ(view->wrapper->faces[4], nullptr);
}

TEST_F(TextView, FailingFontEndsTheConstruction) {
    CTextView* view = nullptr;
    // The same kind of lookup failure that a finished view merely reports makes creation fail
    // here. The cause comes first in the entries, and the places it passed through may follow.
    const std::vector<std::string> entries =
        viewtest::takeEntries(addTextChecked("bad", {{"font-name", "ui.missing"}}, view));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Font 'ui.missing' not found.");
    bool located = false;
    // Only the path prefix is searched for, so edits inside the view's source do not break the
    // check.
    for (const std::string& e : entries) located = located || e.find("Sources/UI/CTextView") != std::string::npos;
    EXPECT_TRUE(located);
}

TEST_F(TextView, Title) {
    CTextView* view = addText("label", {{"title", "One"}});
    tree->layout();
    // Layout and creation leave redraw flags behind. They are cleared so that needsFullRedraw can
    // only come from the title changes below.
    view->clearInvalidation();
    const double height = view->getAttrDouble("compact-height");
    // The text it already shows: nothing changes, not even a repaint.
    set(view, "title", "One");
    EXPECT_FALSE(view->needsFullRedraw);
    set(view, "title", "Two words");
    EXPECT_EQ(text(view), "Two words");
    EXPECT_EQ(view->wrapper->paragraphCount(), 1);
    EXPECT_TRUE(view->needsFullRedraw);
    EXPECT_EQ(view->getAttrDouble("compact-width"), 92.0);  // 9 glyphs + 2 caret pixels
    // The new title is wider but still one line, so the height must equal the one stored before
    // the change.
    EXPECT_EQ(view->getAttrDouble("compact-height"), height);

    // Several paragraphs are replaced by one, even when paragraph 0 holds the title's text.
    view->wrapper->addParagraph(CString("second"));
    view->wrapper->addParagraph(CString("third"));
    set(view, "title", "Two words");
    // Paragraph 0 already reads "Two words", so comparing the text alone would take the shortcut
    // for an unchanged title and leave three paragraphs. The paragraph count has to be part of
    // that test.
    EXPECT_EQ(view->wrapper->paragraphCount(), 1);

    // While the view has the key focus a new title is dropped, not applied later.
    view->hasFocus = true;
    set(view, "title", "Lost");
    // The field is written directly, so no focus handling runs. The text is read after the focus
    // is gone to show that the title was not kept for later.
    view->hasFocus = false;
    EXPECT_EQ(text(view), "Two words");
}

TEST_F(TextView, TitleWinsOverChildParagraphs) {
    CTextView* view = addText("label", {{"title", "Shown"}});
    CObject* p = nullptr;
    ViewTree::expectOk(view->addChild(p, CString("ui:textview-p"), CString("p"), false));
    // Children added later do not matter either; the title stays the only paragraph.
    EXPECT_EQ(view->wrapper->paragraphCount(), 1);
    // The count alone would not notice the child's text taking the place of the title.
    EXPECT_EQ(text(view), "Shown");
}

TEST_F(TextView, MaxItemCountSetsTheTextHeightLimit) {
    // (n - 1) x spacing + n x (ascent + descent): 4 x 10 + 5 x (14 + 3) = 125.
    CTextView* view = addText("list", {{"paragraph-spacing", "10"}, {"max-item-count", "5"}});
    // The result depends on the spacing and on the font's ascent and descent, so both must be
    // known when the item count is turned into pixels. The limit can be read as an attribute and
    // as a field.
    EXPECT_EQ(view->getAttrDouble("max-text-height"), 125.0);
    EXPECT_EQ(view->maxTextHeight, 125.0);
    CTextView* none = addText("none", {{"max-item-count", "0"}});
    // A count of 0 gives a limit of 0, not the height of one line.
    EXPECT_EQ(none->maxTextHeight, 0.0);
}

TEST_F(TextView, SelectedParagraphAtCreation) {
    CTextView* absent = addText("a", {{"title", "x"}, {"is-paragraph-selectable", "true"}});
    EXPECT_EQ(absent->wrapper->selectedParagraph, 0);
    // An explicit -1 is kept and means no selection, whereas a missing attribute selects paragraph
    // 0.
    CTextView* none = addText("b", {{"title", "x"}, {"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"}});
    EXPECT_EQ(none->wrapper->selectedParagraph, -1);
    // For a second after creation the compact-size updates centre the selection.
    EXPECT_EQ(absent->centerSelectionUntil, uiClock + 1.0);
}

TEST_F(TextView, FixSelectedParagraph) {
    CTextView* view = addText("list", {{"title", "a"}, {"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"}});
    view->wrapper->addParagraph(CString("b"));
    view->wrapper->addParagraph(CString("c"));
    // Watching starts once the paragraphs are in place, so nothing sent while building the list is
    // counted.
    recorder->watch(view, "selected-paragraph-changed");
    const struct {
        int32_t before;
        int32_t after;
        size_t events;
    } cases[] = {{-1, 0, 1}, {5, 2, 1}, {1, 1, 0}};
    size_t events = 0;
    for (const auto& c : cases) {
        // Written straight into the field, so that setting up the case sends no event of its own.
        view->wrapper->selectedParagraph = c.before;
        ViewTree::expectOk(view->fixSelectedParagraph(true));
        // The recorder never forgets events, so the expected total grows along with it: 1, 2, 2.
        events += c.events;
        EXPECT_EQ(view->wrapper->selectedParagraph, c.after) << c.before;
        EXPECT_EQ(recorder->events.size(), events) << c.before;
    }
    // Without notify nothing is sent.
    view->wrapper->selectedParagraph = -1;
    ViewTree::expectOk(view->fixSelectedParagraph(false));
    // The selection is repaired even without notify; only the event is left out.
    EXPECT_EQ(view->wrapper->selectedParagraph, 0);
    EXPECT_EQ(recorder->events.size(), events);

    // No paragraphs at all (a view that allows none): -1 stays and nothing is sent.
    CTextView* empty = addText("empty", {{"is-paragraph-selectable", "true"}, {"allow-no-paragraphs", "true"}});
    empty->wrapper->clear();
    recorder->watch(empty, "selected-paragraph-changed");
    empty->wrapper->selectedParagraph = -1;
    ViewTree::expectOk(empty->fixSelectedParagraph(true));
    EXPECT_EQ(empty->wrapper->selectedParagraph, -1);
    // The recorder's total covers both watched views, so it still has to be the 2 from the loop.
    EXPECT_EQ(recorder->events.size(), events);
}

TEST_F(TextView, TabGroupsJoinAndLeave) {
    // A dot separates the parts of an object path, so each dot in a group name becomes "--"; ".."
    // gives four dashes after the prefix's own. The leading dot belongs to the path, not to the
    // name, which is why findChild below leaves it out.
    EXPECT_EQ(CTextView::tabGroupListPath(CString("a.b")), CString(".tab-group-value-list-a--b"));
    EXPECT_EQ(CTextView::tabGroupListPath(CString("..")), CString(".tab-group-value-list-----"));

    // The first view of a group brings its list into being and the second joins the same list; a
    // view without "tab-group" gets no list name.
    CTextView* first = addText("first", {{"tab-group", "a.b"}});
    CTextView* second = addText("second", {{"tab-group", "a.b"}});
    CTextView* other = addText("other", {{"tab-group", "knobs"}});
    CTextView* alone = addText("alone");
    EXPECT_EQ(first->tabGroupListName, CString(".tab-group-value-list-a--b"));
    EXPECT_TRUE(alone->tabGroupListName.isEmpty());
    auto* list = dynamic_cast<CValueList*>(tree->main->findChild(CString("tab-group-value-list-a--b")));
    ASSERT_NE(list, nullptr);
    // Members are stored as full object paths in the order they joined, and each entry's title
    // equals its value.
    EXPECT_EQ(values(list), (std::vector<std::string>{"ui.main.first", "ui.main.second"}));
    EXPECT_EQ(titles(list), values(list));
    auto* knobs = dynamic_cast<CValueList*>(tree->main->findChild(CString("tab-group-value-list-knobs")));
    ASSERT_NE(knobs, nullptr);
    EXPECT_EQ(values(knobs), (std::vector<std::string>{"ui.main.other"}));

    // Watched only after both views have joined, so the single event below is the one for leaving.
    recorder->watch(list, "values-changed");
    CObject::destroyTree(first);  // detaches first
    EXPECT_EQ(values(list), (std::vector<std::string>{"ui.main.second"}));
    // Values and titles must shrink together, or the remaining entries would no longer match. Both
    // change under one event.
    EXPECT_EQ(titles(list), values(list));
    EXPECT_EQ(recorder->events.size(), 1u);
    // A view in no group does nothing on detach.
    CObject::destroyTree(alone);
    EXPECT_EQ(recorder->events.size(), 1u);
    (void)second;
    (void)other;
}

TEST_F(TextView, TabGroupNeedsAValueListTemplate) {
    CTextView* view = nullptr;
    // "test:object" makes an object that is not a value list, so the view cannot get the list its
    // group needs and its init fails.
    const std::string message = takeMessage(addTextChecked("t", {{"tab-group", "g"}, {"value-list-manual-tag", "test:object"}}, view));
    EXPECT_EQ(message, "Unable to create tab group value list");
    // The parent still holds the view whose init failed; its handlers find a wrapper.
    ASSERT_NE(view, nullptr);
    // Handlers can still be called after the failed init, so the wrapper must exist before the tab
    // group step is reached.
    EXPECT_EQ(view->setAttribute("title", "still safe", true), nullptr);
    EXPECT_EQ(text(view), "still safe");
}

}  // namespace
}  // namespace ctextviewtest
}  // namespace qel::texttest
