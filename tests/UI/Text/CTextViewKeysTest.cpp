// The keyboard side of text views: focus and blur with commit and cancel, Enter and Escape,
// Tab navigation in tab groups, select-all on focus, the on-screen keyboard request, copy,
// paste and auto-click.
#include <string>
#include <vector>

#include "Sources/Core/CClipboard.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "TextViewTestUtil.h"

namespace qel::texttest {
namespace ctextviewkeystest {
namespace {

using viewtest::set;

// Key codes travel as decimal text because the "keycode" parameter is given as a string; the hex
// form is beside each one, for example 0x7F01 = 32513.
constexpr const char* kEscape = "32513";     // 0x7F01
constexpr const char* kTab = "32517";        // 0x7F05
constexpr const char* kEnter = "32518";      // 0x7F06
constexpr const char* kLeft = "32523";       // 0x7F0B
constexpr const char* kUndo = "32536";       // 0x7F18

// Every input goes in as an event or a focus change on a real view tree, and one recorder collects
// what the views send back. Its list grows through a whole test, over all fields, unless the test
// clears it.
class TextKeys : public TextViewFixture {
protected:
    void SetUp() override {
        TextViewFixture::SetUp();
        uiClock = 5.0;  // past every grace time of 0
    }
    void TearDown() override {
        // The clock is put back so that the 5.0 set for this test does not carry over into the
        // next one.
        uiClock = 0.0;
        TextViewFixture::TearDown();
    }
    // An editable field that the window focuses, with its events recorded.
    CTextView* addField(const char* name, Attrs attrs = {}) {
        CTextView* view = addText(name, attrs, nullptr,
                                  {{"placement", "top"}, {"width", "200"}, {"height", "20"}, {"text-alignment", "left"},
                                   {"is-focusable", "true"}});
        // Both events land in the same list and are told apart later by whether the record carries
        // a text.
        recorder->watch(view, "text-changed");
        recorder->watch(view, "editbox-text-changed");
        return view;
    }
    // The view is asked to move the focus to its own full name. The tests take the focus away with
    // the same call and an empty name.
    void focus(CTextView* view, bool isTab = false) { ViewTree::expectOk(view->changeKeyFocus(view->fullName, isTab)); }
    void key(CTextView* view, const char* code, bool ctrl = false, bool shift = false) {
        run(view, "key-press", {{"keycode", code}, {"is-ctrl", ctrl ? "1" : "0"}, {"is-shift", shift ? "1" : "0"}});
    }
    // Sends one key press per byte, so it suits single-byte characters only. The cast to unsigned
    // char keeps a byte above 127 from becoming a negative key code; "x" goes out as "120".
    void type(CTextView* view, const char* text) {
        for (const char* p = text; *p; ++p) key(view, std::to_string(static_cast<unsigned char>(*p)).c_str());
    }
    CView* focused() { return tree->shared->getFocusView(); }
    // "text-changed" events, then "editbox-text-changed" as text|cancelled.
    int32_t textChanges() const {
        // Only two events are watched, and only the edit box report has a text, so the records
        // without one are the "text-changed" events.
        int32_t n = 0;
        for (const auto& e : recorder->events) n += e.hasText ? 0 : 1;
        return n;
    }
    // Keeps the order of arrival; a commit of "xabc" reads "xabc|committed".
    std::vector<std::string> editboxReports() const {
        std::vector<std::string> out;
        for (const auto& e : recorder->events) {
            if (e.hasText) out.push_back(e.text + (e.cancelled ? "|cancelled" : "|committed"));
        }
        return out;
    }
};

TEST_F(TextKeys, FocusSubscribesTheCaretBlinkAndBlurCommits) {
    CObject* timer = nullptr;
    // The timer has to exist before the field is focused, since taking the focus is what
    // subscribes the view to its ticks.
    ViewTree::expectOk(tree->renderer->createChild(timer, CString("core:timer"), CString("cursor-timer"), false));
    CTextView* view = addField("field", {{"title", "abc"}});
    focus(view);
    ASSERT_EQ(focused(), view);
    EXPECT_TRUE(view->hasFocus);
    EXPECT_EQ(view->focusText, CString("abc"));
    EXPECT_TRUE(view->wrapper->caretVisible);
    // The window's cursor timer drives the blink: the first tick after the focus is held.
    ViewTree::expectOk(timer->sendEvent(CString("tick")));
    EXPECT_TRUE(view->wrapper->caretVisible);
    // The second tick is the first one that toggles the caret, here from visible to hidden.
    ViewTree::expectOk(timer->sendEvent(CString("tick")));
    EXPECT_FALSE(view->wrapper->caretVisible);
    type(view, "x");
    EXPECT_EQ(text(view), "xabc");  // the caret stood at the start

    ViewTree::expectOk(view->changeKeyFocus(CString(), false));
    EXPECT_EQ(focused(), nullptr);
    EXPECT_FALSE(view->hasFocus);
    EXPECT_FALSE(view->wrapper->caretVisible);
    // The caret is already hidden, so a subscription left behind could show itself by turning it
    // on again.
    ViewTree::expectOk(timer->sendEvent(CString("tick")));  // no longer subscribed
    EXPECT_FALSE(view->wrapper->caretVisible);
    // The one event comes from the blur. Typing sends none by itself, as the Escape test shows
    // with two typed characters and a count of 0.
    EXPECT_EQ(textChanges(), 1);
    EXPECT_EQ(editboxReports(), (std::vector<std::string>{"xabc|committed"}));
}

TEST_F(TextKeys, EscapeLeavesAtOnceAndRestoresTheText) {
    // The restored text is the exact text, also where it reads as a number.
    for (const char* original : {"abc", "007", "0x10"}) {
        // The fields of earlier rounds stay in the tree and share the recorder, so it is emptied
        // to count this round alone.
        recorder->events.clear();
        CTextView* view = addField(original);
        CAttributeValue title;
        // The title is set as a text value instead of through the attribute list, so that "007"
        // and "0x10" enter the view as text and not as numbers.
        title.setText(CString(original));
        ViewTree::expectOk(view->applyAttribute(CString("title"), title, true));
        focus(view);
        // Gives the check for 0.0 below something to prove: without a grace time set here it could
        // pass even if Escape cleared nothing.
        view->setFocusGraceTime(100.0);  // Escape clears the grace time
        type(view, "zz");
        key(view, kEscape);
        EXPECT_EQ(focused(), nullptr) << original;
        EXPECT_EQ(tree->renderer->focusLostIgnoredUntil, 0.0);
        EXPECT_EQ(text(view), original);
        EXPECT_EQ(textChanges(), 0) << original;
        // A cancel is reported too, and with the text from before the typing, not with the "zz" in
        // it.
        EXPECT_EQ(editboxReports(), (std::vector<std::string>{std::string(original) + "|cancelled"}));
    }
}

TEST_F(TextKeys, EnterCommitsWithAcceptEnterWhateverTheModifiers) {
    CTextView* view = addField("field", {{"title", "abc"}, {"is-accept-enter", "true"}});
    const struct {
        bool ctrl, shift;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    int32_t commits = 0;
    for (const auto& c : cases) {
        focus(view);
        key(view, kEnter, c.ctrl, c.shift);
        EXPECT_EQ(focused(), nullptr);
        // The count runs on over the three rounds because the recorder is not cleared. The text
        // stays "abc" throughout, so a commit by Enter is reported even when nothing was changed.
        EXPECT_EQ(textChanges(), ++commits);
        EXPECT_EQ(view->wrapper->paragraphCount(), 1);  // no paragraph split
    }
    // Without "is-accept-enter" Enter is an editing key and the focus stays.
    CTextView* multi = addField("multi", {{"title", "ab"}});
    focus(multi);
    key(multi, kEnter);
    EXPECT_EQ(focused(), multi);
    EXPECT_EQ(multi->wrapper->paragraphCount(), 2);
}

TEST_F(TextKeys, EveryKeyUpdatesTheCompactSize) {
    CTextView* view = addField("field", {{"title", ""}});
    focus(view);
    set(view, "compact-width", "77");
    key(view, kLeft);  // moves nothing in an empty text
    // 77 is a stale marker. An empty text has a compact width of 2, so reading 2 proves that the
    // size was computed again although the key changed no text.
    EXPECT_EQ(view->getAttrDouble("compact-width"), 2.0);
}

TEST_F(TextKeys, TabWalksTheGroup) {
    CTextView* a = addField("a", {{"tab-group", "g"}});
    CTextView* hidden = addField("hidden", {{"tab-group", "g"}, {"is-hidden", "true"}});
    CTextView* disabled = addField("disabled", {{"tab-group", "g"}, {"is-disabled", "true"}});
    CTextView* d = addField("d", {{"tab-group", "g"}});
    CTextView* clickEdit = addField("click", {{"tab-group", "g"}, {"is-editbox-on-click", "true"}});
    // A member that no longer resolves is passed over.
    auto* list = dynamic_cast<CValueList*>(tree->main->findChild(CString("tab-group-value-list-g")));
    // The group keeps its members' full names in this value list, and the code below rewrites it,
    // so the test stops here if it is absent.
    ASSERT_NE(list, nullptr);
    CStringArray members;
    for (int32_t i = 0; i < list->count(); ++i) {
        // The unresolvable name goes directly in front of d, so Tab from a to d and Shift+Tab from
        // d to a both have to step over it.
        if (list->valueAt(i) == d->fullName) members.add(CString("ui.main.gone"));
        members.add(list->valueAt(i));
    }
    ViewTree::expectOk(list->setEntries(members));
    tree->layout();
    (void)hidden;
    (void)disabled;

    // The eligible order is a, d, click. The third and fourth cases wrap around the ends: forwards
    // from the last member to a, and backwards from a to the last.
    const struct {
        CTextView* from;
        bool backwards;
        CTextView* to;
    } cases[] = {{a, false, d}, {d, false, clickEdit}, {clickEdit, false, a}, {a, true, clickEdit}, {d, true, a}};
    for (const auto& c : cases) {
        focus(c.from);
        key(c.from, kTab, false, c.backwards);
        EXPECT_EQ(focused(), c.to) << c.from->fullName.narrowData() << (c.backwards ? " back" : "");
    }
    // Ctrl+Tab is an editing key of the wrapper: the focus stays.
    focus(a);
    key(a, kTab, true, false);
    EXPECT_EQ(focused(), a);
}

TEST_F(TextKeys, TabInAGroupWithoutAnotherEligibleMemberStays) {
    // Two ways to have nowhere to go: a group of one, and a group whose other member is disabled.
    // The search must end in both and leave the focus alone.
    CTextView* only = addField("only", {{"tab-group", "one"}});
    CTextView* first = addField("first", {{"tab-group", "two"}});
    addField("off", {{"tab-group", "two"}, {"is-disabled", "true"}});
    tree->layout();
    for (CTextView* view : {only, first}) {
        focus(view);
        key(view, kTab);
        EXPECT_EQ(focused(), view);
    }
}

TEST_F(TextKeys, TabToAnInlineEditedMemberOpensItsEditBox) {
    CTextView* a = addField("a", {{"tab-group", "g"}});
    // The single-click kind is edited through a box, so Tab requests that box. The member with
    // "is-editbox-on-click" in the test above takes the focus directly.
    CTextView* readout = addField("readout", {{"tab-group", "g"}, {"is-editbox-on-singleclick", "true"}});
    tree->layout();
    focus(a);
    key(a, kTab);
    // The focus stays until the edit box is created at the next layout and takes it.
    EXPECT_TRUE(readout->isEditboxPending);
    EXPECT_EQ(readout->editboxRequest, 0);
}

TEST_F(TextKeys, SelectAllOnFocus) {
    const struct {
        const char* name;
        Attrs attrs;
        bool isTab;
        bool selected;
    } cases[] = {
        {"plain", {{"title", "abc"}}, false, false},
        {"tab", {{"title", "abc"}}, true, true},
        {"always", {{"title", "abc"}, {"is-select-all-on-focus", "true"}}, false, true},
        {"readonly", {{"title", "abc"}, {"is-read-only", "true"}}, true, false},
    };
    for (const auto& c : cases) {
        CTextView* view = addField(c.name, c.attrs);
        tree->layout();
        focus(view, c.isTab);
        // Equal begin and end positions mean that nothing is selected. A read-only view stays
        // unselected even when the focus arrives by Tab.
        EXPECT_EQ(!CTextWrapper::positionsEqual(view->wrapper->selectionBegin, view->wrapper->selectionEnd),
                  c.selected)
            << c.name;
    }
}

TEST_F(TextKeys, OnScreenKeyboardIsRequestedWhenAllowedAndEnabled) {
    CTextView* view = addField("field", {{"title", "1"}, {"is-virtual-keyboard-allowed", "true"}});
    // Without the global settings object the keyboard counts as switched off.
    focus(view);
    EXPECT_FALSE(view->isVirtualKeyboardPending);
    ViewTree::expectOk(view->changeKeyFocus(CString(), false));

    CObject* settings = nullptr;
    // Created without attributes, the settings object counts as having the keyboard switched on.
    ViewTree::expectOk(tree->ui->createChild(settings, CString("ui:global-settings"), CString("global-settings"), false));
    focus(view);
    EXPECT_TRUE(view->isVirtualKeyboardPending);
    // The clock stands at 5.0, so a loss of focus is ignored until 5.2.
    EXPECT_EQ(tree->renderer->focusLostIgnoredUntil, uiClock + 0.2);
    // Within the grace time the window keeps the focus where it is.
    ViewTree::expectOk(tree->renderer->runEvent(CString("focus-lost")));
    EXPECT_EQ(focused(), view);

    set(settings, "show-virtual-keyboard", "false");
    ViewTree::expectOk(view->changeKeyFocus(CString(), false));
    // No layout runs in this test to use up the request, so the flag is still set from the
    // previous focus. Left as it is, it would make the last check fail.
    view->isVirtualKeyboardPending = false;
    focus(view);
    EXPECT_FALSE(view->isVirtualKeyboardPending);
}

TEST_F(TextKeys, CopyPutsTheWholeTextOnTheClipboard) {
    CTextView* view = addField("field", {{"title", "one"}});
    // Two paragraphs are needed to see the joining: a line break goes between them and none after
    // the last.
    view->wrapper->addParagraph(CString("two"));
    setClipboardText(CString("old"));
    runPlain(view, "copy");
    CString clip;
    getClipboardText(clip);
    EXPECT_EQ(viewtest::str(clip), "one\r\ntwo");
    EXPECT_TRUE(CTextWrapper::positionsEqual(view->wrapper->selectionBegin, view->wrapper->selectionEnd));

    // An empty text copies nothing.
    CTextView* empty = addField("empty", {{"title", ""}});
    setClipboardText(CString("kept"));
    runPlain(empty, "copy");
    getClipboardText(clip);
    EXPECT_EQ(viewtest::str(clip), "kept");
}

TEST_F(TextKeys, PasteReplacesTheWholeTextInOneUndoStep) {
    CTextView* view = addField("field", {{"title", "old text"}});
    setClipboardText(CString("new"));
    runPlain(view, "paste");
    EXPECT_EQ(text(view), "new");
    EXPECT_EQ(view->wrapper->paragraphCount(), 1);
    // The view has no focus yet, so the change is reported by the paste itself and not by a later
    // commit.
    EXPECT_EQ(textChanges(), 1);
    focus(view);
    // A single undo must bring back the whole old text, which fails if removing the old text and
    // inserting the new one are separate steps.
    key(view, kUndo);
    EXPECT_EQ(text(view), "old text");

    // An empty clipboard empties the text and still reports the change.
    setClipboardText(CString());
    runPlain(view, "paste");
    EXPECT_EQ(text(view), "");
    EXPECT_EQ(textChanges(), 2);

    // Only accepted characters arrive, cut to the view's paragraph length.
    CTextView* number = addField("number", {{"title", "1"}, {"accept-chars", "0123456789.,-"}, {"max-paragraph-length", "6"}});
    setClipboardText(CString("-12a3.4567"));
    runPlain(number, "paste");
    // Filtering comes before cutting: "-12a3.4567" loses its "a" to become "-123.4567", whose
    // first six characters are "-123.4". Cutting first would leave "-123.".
    EXPECT_EQ(text(number), "-123.4");
}

TEST_F(TextKeys, AutoClickSelectsTheParagraphUnderThePointer) {
    CTextView* list = addField("list", {{"title", "one"}, {"is-paragraph-selectable", "true"}, {"is-read-only", "true"},
                                        {"selected-paragraph", "-1"}, {"height", "100"}});
    list->wrapper->addParagraph(CString("two"));
    // The layout gives the added paragraph its place; the pointer position is matched against
    // that.
    tree->layout();
    run(list, "auto-click", {{"x", "5"}, {"y", "20"}});
    // The list started with -1, no selection, so index 1 can only come from the click at y 20,
    // which lies in the second paragraph.
    EXPECT_EQ(list->wrapper->selectedParagraph, 1);
}

}  // namespace
}  // namespace ctextviewkeystest
}  // namespace qel::texttest
