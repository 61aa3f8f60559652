// The button's item list: stepping with X buttons and the wheel, the popup checks of list
// buttons, the popup bookkeeping of "popup-toggle" and "popup-closed", and the shared toggle.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Sources/Core/CSharedAttribute.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/UI/Controls/ButtonTestUtil.h"

namespace qel {
namespace cbuttonitemstest {
namespace {

using controltest::ButtonTree;
using viewtest::ViewTree;

// One step on an item list. The field calls holds the recorded events joined by spaces, where
// "popup-result 2/1" stands for index 2 with "combine-changes" 1.
struct StepCase {
    const char* what;
    std::vector<const char*> items;  // empty: no item list
    std::set<int32_t> unavailable;
    const char* selected;
    const char* event;  // "x1", "x2", "x?", "wheel+", "wheel0", "wheel-"
    const char* allowed;
    const char* calls;
};

// Turns the short event names of the cases into events with parameters. A name not listed here
// sends nothing, so a new case with a new name needs a line of its own.
void runStep(ButtonTree& t, const char* event) {
    const std::string e = event;
    if (e == "x1") t.sendParams("mouse-xbutton-release", {{"xbutton", "1"}});
    if (e == "x2") t.sendParams("mouse-xbutton-release", {{"xbutton", "2"}});
    if (e == "x3") t.sendParams("mouse-xbutton-release", {{"xbutton", "3"}});
    // A text that is not a number, to show that such a parameter selects no direction.
    if (e == "x?") t.sendParams("mouse-xbutton-release", {{"xbutton", "first"}});
    if (e == "wheel+") t.sendParams("mouse-wheel", {{"delta", "1"}});
    if (e == "wheel0") t.sendParams("mouse-wheel", {{"delta", "0"}});
    if (e == "wheel-") t.sendParams("mouse-wheel", {{"delta", "-1"}});
}

// X button 1 steps forward and 2 steps back, both wrapping around: from 2 of three entries forward
// gives 0, from 0 back gives 2. The wheel is turned into an X button release, so the button's
// command for that event runs in every case, even where no step follows.
TEST(ButtonItems, XButtonsAndTheWheelStepToTheNextAvailableEntry) {
    // Entries are passed over if they carry the "[N/A]" prefix or if their record says so. When no
    // other entry is available, the search ends without a result and the selection is not sent
    // again.
    const StepCase cases[] = {
        {"forward wraps to 0", {"a", "b", "c"}, {}, "2", "x1", "true", "mouse-xbutton-release popup-result 0/1"},
        {"back wraps to the end", {"a", "b", "c"}, {}, "0", "x2", "true", "mouse-xbutton-release popup-result 2/1"},
        {"prefix skipped", {"a", "[N/A]b", "c"}, {}, "0", "x1", "true", "mouse-xbutton-release popup-result 2/1"},
        {"record skipped", {"a", "b", "c"}, {1}, "0", "x1", "true", "mouse-xbutton-release popup-result 2/1"},
        {"nothing else available", {"a", "[N/A]b", "[N/A]c"}, {}, "0", "x1", "true", "mouse-xbutton-release"},
        {"wheel up is X button 1", {"a", "b", "c"}, {}, "0", "wheel+", "true", "mouse-xbutton-release popup-result 1/1"},
        {"wheel 0 is X button 2", {"a", "b", "c"}, {}, "0", "wheel0", "true", "mouse-xbutton-release popup-result 2/1"},
        {"wheel down is X button 2", {"a", "b", "c"}, {}, "1", "wheel-", "true", "mouse-xbutton-release popup-result 0/1"},
        {"stepping not allowed", {"a", "b", "c"}, {}, "0", "x1", "false", "mouse-xbutton-release"},
        {"no item list", {}, {}, "0", "wheel+", "true", "mouse-xbutton-release"},
        {"other X button", {"a", "b", "c"}, {}, "0", "x3", "true", "mouse-xbutton-release"},
        {"xbutton not a number", {"a", "b", "c"}, {}, "0", "x?", "true", "mouse-xbutton-release"},
        {"selection outside the list", {"a", "b"}, {}, "7", "x1", "true", "mouse-xbutton-release popup-result 0/1"},
    };
    for (const StepCase& k : cases) {
        ButtonTree t({{"is-x-button-allowed", k.allowed}, {"popup-result-target", "ui.rec"}});
        t.bindCommands({"mouse-xbutton-release"});
        // The positions are set after addItemList has already made the button read the list. The
        // records change only inside getItems, so "record skipped" also shows that the list is
        // asked again after that.
        if (!k.items.empty()) t.addItemList(k.items)->unavailable = k.unavailable;
        viewtest::set(t.button, "selected-item", k.selected);
        // Drops whatever the setup recorded, so that the comparison covers the step alone.
        t.calls.clear();
        runStep(t, k.event);
        EXPECT_EQ(t.commands(), k.calls) << k.what;
    }
}

// The press and the release check share the work: a list of one or two entries is switched by the
// release, while three entries or no list open a popup on the press and leave the release without
// effect.
TEST(ButtonItems, ShortListsSwitchOnReleaseAndLongerOnesOpenAPopupOnPress) {
    struct Case {
        const char* what;
        std::vector<const char*> items;  // empty: no item list
        const char* selected;
        int32_t popupsOpened;  // by the press check
        const char* releaseCalls;
    };
    // With two entries the release picks the other one, so selection 1 gives 0; if that one is
    // unavailable, neither check does anything. The "-" means that this result carries no
    // "combine-changes" parameter, unlike the steps by X button.
    const Case cases[] = {
        {"two entries", {"a", "b"}, "1", 0, "popup-result 0/-"},
        {"two entries, the other unavailable", {"a", "[N/A]b"}, "0", 0, ""},
        {"one entry chosen again", {"a"}, "0", 0, "popup-result 0/-"},
        {"a selection below -1 chooses the first entry", {"a", "b"}, "-3", 0, "popup-result 0/-"},
        {"three entries", {"a", "b", "c"}, "0", 1, ""},
        {"no item list", {}, "0", 1, ""},
    };
    for (const Case& k : cases) {
        ButtonTree t({{"popup-result-target", "ui.rec"}}, {}, true);
        if (!k.items.empty()) t.addItemList(k.items);
        viewtest::set(t.button, "selected-item", k.selected);
        // The counter is compared with its value before the press, so the case does not depend on
        // where it starts.
        const int32_t before = t.shared->popupCounter;
        t.sendParams("popup-toggle-check-press", {{"popup-tag", "ui:window-app-popup-list"}, {"is-same-width", "true"}});
        EXPECT_EQ(t.shared->popupCounter - before, k.popupsOpened) << k.what;
        // Cleared between the two checks, so the expected calls belong to the release only.
        t.calls.clear();
        t.send("popup-toggle-check-release");
        EXPECT_EQ(t.commands(), k.releaseCalls) << k.what;
    }
}

TEST(ButtonItems, AnOpenPopupMakesTheButtonActiveAndEndsThePressUntilItCloses) {
    ButtonTree t({});
    // A recorder takes the place of the popup window, so the request to close it can be read from
    // the call list.
    statetest::addObject(t.ui, "test:button-recorder", "popup");
    // The press's own command toggles the popup on record, re-creating it.
    CObject* toggle = statetest::command(t.button, "toggle", {{"on-event", "mouse-press"}, {"run-event", "popup-toggle"},
                                                              {"run-event-params", "."}});
    statetest::addObject(toggle, "ui:param-data", "always",
                         {{"attr", "is-popup-toggle-always-create"}, {"value", "true"}});
    // Tells the button that "ui.popup" is its open popup. Without it the toggle below would have
    // nothing to close.
    t.sendParams("popup-created", {{"window", "ui.popup"}, {"is-popup", "true"}});
    t.send("mouse-enter");
    // This one press runs the "toggle" command, which closes the old popup and opens the next
    // while the press is still being handled. The press must therefore be over when it returns,
    // leaving the button active but not pressed.
    t.send("mouse-press");
    EXPECT_EQ(t.commands(), "close-window") << "the old popup closed";
    EXPECT_TRUE(t.button->getAttrBool("is-active"));
    EXPECT_FALSE(t.button->isPressed);
    EXPECT_EQ(t.states(), "hover active") << "no pushed look for a press that opened a popup";
    t.send("popup-closed");
    EXPECT_FALSE(t.button->getAttrBool("is-active"));
    // The hover look stays because no "mouse-exit" was sent; closing the popup removes only the
    // active state.
    EXPECT_EQ(t.states(), "hover");
}

// The toggle reads the stored text and writes its opposite. An empty value counts as off, so it
// becomes "true".
TEST(ButtonItems, SharedToggleFlipsTheStoredValue) {
    // Keeps the stored setting in temporary folders. It is declared outside the loop, so it
    // outlives the tree of each case.
    test::TempAppDataFolders folders;
    struct Case {
        const char* stored;
        const char* written;
    };
    for (const Case& k : {Case{"true", "false"}, Case{"false", "true"}, Case{"", "true"}}) {
        ButtonTree t({{"shared-attribute", "ui.setting"}});
        CObject* setting = statetest::addObject(t.ui, "core:shared-attribute", "setting",
                                                {{"attribute", "value"}, {"data-name", "button-toggle-test"},
                                                 {"def-value", k.stored}});
        // Written explicitly because the cases share one "data-name": a value stored by the case
        // before would otherwise take precedence over this case's start value.
        ViewTree::expectOk(static_cast<CSharedAttribute*>(setting)->setValue(CString(k.stored)));
        ViewTree::expectOk(setting->runEvent(CString("update")));
        t.send("shared-attr-toggle");
        // The "value" attribute is read only after another "update", just as the start value was
        // brought in before the toggle.
        ViewTree::expectOk(setting->runEvent(CString("update")));
        EXPECT_EQ(viewtest::str(setting->getAttrString("value")), k.written) << "stored " << k.stored;
    }
}

}  // namespace
}  // namespace cbuttonitemstest
}  // namespace qel
