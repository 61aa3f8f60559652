// The push button: its states through press, release, cancel, enter and exit; the value with
// its "active" state, shadow and write-back to the activity UI param; the disabled state from
// "is-disabled", the UI param and the item list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Controls/ButtonTestUtil.h"

namespace qel {
namespace cbuttontest {
namespace {

using controltest::ButtonTree;
using viewtest::ViewTree;

// Steps of a case run in order on one tree, so a row's states depend on the rows before it.
// Pressed and hover are remembered apart: after press and exit nothing is shown, yet the next
// enter shows "hover pushed" because the press is still held.
TEST(Button, PressReleaseCancelEnterAndExitDriveStatesAndCommands) {
    struct Step {
        const char* event;
        const char* states;    // shown after the event
        const char* commands;  // commands run by it
    };
    struct Case {
        const char* what;
        viewtest::Attrs attrs;
        // The states are compared as one string, so their order counts: hover comes before pushed.
        std::vector<Step> steps;
    };
    // Pushed can show without hover, as in the cases that press before any enter. A plain release
    // or cancel runs its command even with no press under way, while right-button events are
    // dropped entirely, command included, until "is-right-click-allowed" is true. A disabled
    // button likewise shows no hover and runs no enter or exit command.
    const Case cases[] = {
        {"drag out and back",
         {},
         {{"mouse-enter", "hover", "mouse-enter"},
          {"mouse-press", "hover pushed", "mouse-press"},
          {"mouse-exit", "", "mouse-exit"},
          {"mouse-enter", "hover pushed", "mouse-enter"},
          {"mouse-release", "hover", "mouse-release"}}},
        {"cancelled press",
         {},
         {{"mouse-press", "pushed", "mouse-press"}, {"mouse-cancel", "", "mouse-cancel"}}},
        {"release without a press", {}, {{"mouse-release", "", "mouse-release"}}},
        {"right press not allowed",
         {},
         {{"mouse-press-r", "", ""}, {"mouse-release-r", "", ""}, {"mouse-cancel-r", "", ""}}},
        {"right press allowed",
         {{"is-right-click-allowed", "true"}},
         {{"mouse-press-r", "pushed", "mouse-press-r"}, {"mouse-release-r", "", "mouse-release-r"}}},
        {"press never released",
         {},
         {{"mouse-press", "pushed", "mouse-press"}, {"mouse-exit", "", "mouse-exit"},
          {"mouse-enter", "hover pushed", "mouse-enter"}}},
        {"disabled", {{"is-disabled", "true"}}, {{"mouse-enter", "", ""}, {"mouse-exit", "", ""}}},
    };
    for (const Case& k : cases) {
        ButtonTree t(k.attrs);
        // Every event of the table gets a command in every case. An event that should be ignored
        // but gets through then appears in commands() instead of passing unnoticed.
        t.bindCommands({"mouse-enter", "mouse-exit", "mouse-press", "mouse-release", "mouse-cancel",
                        "mouse-press-r", "mouse-release-r", "mouse-cancel-r"});
        for (const Step& s : k.steps) {
            // Clearing before the send leaves only this event's commands to compare; otherwise
            // those of earlier steps would be counted again.
            t.calls.clear();
            t.send(s.event);
            EXPECT_EQ(t.states(), s.states) << k.what << ": " << s.event;
            EXPECT_EQ(t.commands(), s.commands) << k.what << ": " << s.event;
        }
    }
}

// Disabling freezes the hover as it stands, with no exit command. Enabling then drops the hover
// and runs "mouse-exit", so a command bound to leaving still gets its turn. The pointer itself
// sends no exit in this test.
TEST(Button, DisablingKeepsHoverAndEnablingClearsItWithTheExitCommands) {
    ButtonTree t({});
    t.bindCommands({"mouse-exit"});
    t.send("mouse-enter");
    viewtest::set(t.button, "is-disabled", "true");
    EXPECT_EQ(t.states(), "hover");
    // The calls are not cleared between the checks, so the empty text here and the single
    // "mouse-exit" below show that the command ran once, on enabling.
    EXPECT_EQ(t.commands(), "");
    viewtest::set(t.button, "is-disabled", "false");
    EXPECT_EQ(t.states(), "");
    EXPECT_EQ(t.commands(), "mouse-exit");
    // A disabled parent disables the button's hover too.
    ButtonTree inner({}, {{"is-disabled", "true"}});
    // The second argument above gives the parent's attributes; the button's own "is-disabled" is
    // left unset, so only the parent can hold the hover back.
    inner.send("mouse-enter");
    EXPECT_EQ(inner.states(), "");
}

// "is-inverse" flips what is shown, not the value: with it, "is-active" true shows nothing and
// false shows "active". The repeated "true" in the first case checks that setting the same value
// again keeps the state instead of toggling it.
TEST(Button, ActiveStateFollowsTheValueAndIsInverse) {
    struct Case {
        const char* inverse;
        std::vector<std::pair<const char*, const char*>> steps;  // is-active -> states
    };
    const Case cases[] = {
        {"false", {{"true", "active"}, {"true", "active"}, {"false", ""}}},
        {"true", {{"true", ""}, {"false", "active"}}},
    };
    for (const Case& k : cases) {
        ButtonTree t({{"is-inverse", k.inverse}});
        for (const auto& [value, states] : k.steps) {
            viewtest::set(t.button, "is-active", value);
            EXPECT_EQ(t.states(), states) << "inverse " << k.inverse << ", is-active " << value;
        }
    }
}

// The rows amount to: hidden if the style hides it, or the button is pressed, or it is active and
// not a checkbox. The checkbox exception covers only the active part, so an active checkbox still
// loses its shadow while pressed (fourth row).
TEST(Button, ShadowHidesWhilePressedActiveOrStyledUnlessACheckboxIsActive) {
    struct Case {
        const char* checkbox;
        const char* active;
        const char* styleHidden;
        bool pressed;
        bool hidden;
    };
    const Case cases[] = {
        {"false", "false", "false", false, false}, {"false", "true", "false", false, true},
        {"true", "true", "false", false, false},   {"true", "true", "false", true, true},
        {"false", "false", "false", true, true},   {"true", "false", "true", false, true},
    };
    for (const Case& k : cases) {
        ButtonTree t({{"is-checkbox", k.checkbox}, {"ui-style-shadow-hidden", k.styleHidden}});
        viewtest::set(t.button, "is-active", k.active);
        // No release follows, so the press is still held when the shadow is read.
        if (k.pressed) t.send("mouse-press");
        EXPECT_EQ(t.button->getAttrBool("is-shadow-hidden"), k.hidden)
            << k.checkbox << k.active << k.styleHidden << k.pressed;
    }
}

// The value travels both ways. A change of "is-active" is written to the parameter as text with
// four decimals; a change of the parameter sets the button but must leave the parameter's own text
// alone.
TEST(Button, ValueGoesToTheActivityParamAndComesBackWithoutWriteBack) {
    ButtonTree t({});
    CUIParam* param = t.addActivityParam("0");
    // The remaining checks need an enabled button, so the test stops here if adding the parameter
    // left it disabled.
    ASSERT_FALSE(t.button->isDisabled);
    // A click's "toggle-attr" writes 1, then 0.
    viewtest::set(t.button, "is-active", "true");
    EXPECT_EQ(viewtest::str(param->getAttrString("shared-attribute-value")), "1.0000");
    EXPECT_EQ(t.states(), "active");
    viewtest::set(t.button, "is-active", "false");
    EXPECT_EQ(viewtest::str(param->getAttrString("shared-attribute-value")), "0.0000");
    // Values from the parameter: rounded half away from zero.
    struct Case {
        const char* value;
        bool active;
    };
    // The values alternate between active and not, so each one has to change the button. 0.5
    // rounds to 1 and -0.5 to -1, both nonzero and so active; 0.49 rounds to 0.
    for (const Case& k : {Case{"0.5", true}, Case{"0.49", false}, Case{"-0.5", true}, Case{"0", false}}) {
        viewtest::set(param, "shared-attribute-value", k.value);
        EXPECT_EQ(t.button->isActive, k.active) << k.value;
        EXPECT_EQ(t.button->getAttrBool("is-active"), k.active) << k.value;
        EXPECT_EQ(t.states(), k.active ? "active" : "") << k.value;
        // The spelling reveals a write-back: "0.5" would have become "1.0000".
        EXPECT_EQ(viewtest::str(param->getAttrString("shared-attribute-value")), k.value) << "not written back";
    }
}

// An empty list disables the button; an undefined value alone does not, as the "?" and "---"
// titles show. A list whose single entry is "---" counts as empty, but "---" beside another entry
// does not.
TEST(Button, DisabledFromTheAttributeTheItemListAndTheParamActivity) {
    struct Case {
        const char* what;
        std::vector<const char*> items;  // null entry: no list at all
        const char* title;
        bool empty, undefined, disabled;
    };
    const Case cases[] = {
        {"no list", {nullptr}, "x", false, false, false},
        {"no list, title ?", {nullptr}, "?", false, true, false},
        {"single ---", {"---"}, "x", true, true, true},
        {"empty list", {}, "x", true, true, true},
        {"title --- with entries", {"a", "b"}, "---", false, true, false},
        {"two entries", {"---", "b"}, "b", false, false, false},
    };
    for (const Case& k : cases) {
        ButtonTree t({});
        // A vector without entries means a list with nothing in it, a null first entry means no
        // list. The empty() test has to come first, since items[0] may not be read from an empty
        // vector.
        if (k.items.empty() || k.items[0] != nullptr) t.addItemList(k.items);
        viewtest::set(t.button, "title", k.title);
        EXPECT_EQ(t.button->getAttrBool("is-item-list-empty"), k.empty) << k.what;
        EXPECT_EQ(t.button->getAttrBool("is-value-undefined"), k.undefined) << k.what;
        EXPECT_EQ(t.button->isDisabled, k.disabled) << k.what;
    }
    // "is-disabled" false with an empty list stays disabled; the list's update enables it.
    ButtonTree t({});
    controltest::TestList* list = t.addItemList({"---"});
    viewtest::set(t.button, "is-disabled", "false");
    EXPECT_TRUE(t.button->isDisabled);
    // The entries are replaced directly in the list; the button is expected to follow once it gets
    // "item-list-updated".
    list->items = {"a"};
    ViewTree::expectOk(t.button->runEvent(CString("item-list-updated")));
    EXPECT_FALSE(t.button->isDisabled);
    // An active activity param enables a button whose "is-disabled" is true, until it is set again.
    ButtonTree s({{"is-disabled", "true"}});
    EXPECT_TRUE(s.button->isDisabled);
    s.addActivityParam("0");
    EXPECT_FALSE(s.button->isDisabled);
    // This is the same text the button was built with, so the set has to take effect even when it
    // repeats that value.
    viewtest::set(s.button, "is-disabled", "true");
    EXPECT_TRUE(s.button->isDisabled);
}

// The press is recorded before its commands run and the pushed state is shown after them. A
// failing command stops in between, leaving isPressed true and no state shown.
TEST(Button, AFailingCommandEndsTheStepWithTheButtonsLocation) {
    ButtonTree t({});
    statetest::command(t.button, "broken", {{"on-event", "mouse-press"}, {"run-event", "no-such-event"},
                                            {"run-event-target", "ui.rec"}});
    const std::vector<std::string> entries = viewtest::takeEntries(t.button->runEvent(CString("mouse-press")));
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries[0].find("Unknown event 'no-such-event'"), std::string::npos) << entries[0];
    bool located = false;
    // The first entry names the cause. The button's own location may stand anywhere in the list,
    // but has to begin its entry, hence the comparison with 0.
    for (const std::string& e : entries) located = located || e.find("Sources/UI/Controls/CButton") == 0;
    EXPECT_TRUE(located);
    EXPECT_TRUE(t.button->isPressed) << "the press stays under way";
    EXPECT_EQ(t.states(), "") << "without its pushed look";
}

// The "temp-pushed" state comes from its attribute alone, without a mouse event, and is distinct
// from "pushed".
TEST(Button, TempPushedShowsItsState) {
    ButtonTree t({});
    viewtest::set(t.button, "is-temp-pushed", "true");
    EXPECT_EQ(t.states(), "temp-pushed");
    viewtest::set(t.button, "is-temp-pushed", "false");
    EXPECT_EQ(t.states(), "");
}

}  // namespace
}  // namespace cbuttontest
}  // namespace qel
