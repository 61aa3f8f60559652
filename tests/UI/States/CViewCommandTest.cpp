// View commands: registration, conditions, run events with targets and parameter objects,
// state and attribute actions, shared-attribute resets and failures.
#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cviewcommandtest {
namespace {

using namespace statetest;

// The commands under test sit on v. Its parent panel also holds the recorder bar, so "^bar" in a
// command's target reaches a sibling of v.
class ViewCommandTest : public ::testing::Test {
protected:
    // The recorder's creator must be registered before bar is added by its tag. The call list is
    // static and outlives a test, so it is cleared here as well as in the destructor.
    ViewCommandTest() : tree({}, true, true) {
        registerStateCreators();
        registerRecorder();
        Recorder::calls().clear();
        panel = tree.add(tree.main, "panel");
        v = tree.add(panel, "v");
        bar = addObject(panel, "test:recorder", "bar");
    }
    ~ViewCommandTest() override {
        Recorder::calls().clear();
        uiClock = 0.0;
    }

    // Runs the commands registered for "mouse-press" and returns the error of the run, or null
    // when it succeeded; tests that expect a failure hand the result to takeMessage.
    CError* press(CAttributeMap* parameters = nullptr) {
        return v->runCommand(CString("mouse-press"), parameters);
    }

    ViewTree tree;
    CView* panel = nullptr;
    CView* v = nullptr;
    CObject* bar = nullptr;
};

TEST_F(ViewCommandTest, RegistryKeepsOrderOncePerCommandAndDropsEmptyLists) {
    CObject* a = command(v, "a", {{"on-event", "mouse-press"}});
    CObject* b = command(v, "b", {{"on-event", "mouse-press"}});
    // The pointer to the registry entry can be used as long as the list has a command in it.
    // Destroying b removes the entry, so list is not read after that.
    auto* list = v->commandRegistry.find(CString("mouse-press"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->value.count(), 2);
    EXPECT_EQ(list->value[0], a);
    EXPECT_EQ(list->value[1], b);
    // Registering the same command for the same event again leaves the list at two.
    v->addCommand(CString("mouse-press"), a);
    EXPECT_EQ(list->value.count(), 2);
    // Destroying a command object takes it out of the view's registry, so a later run cannot reach
    // it.
    CObject::destroyTree(a);
    EXPECT_EQ(list->value.count(), 1);
    CObject::destroyTree(b);
    EXPECT_EQ(v->commandRegistry.find(CString("mouse-press")), nullptr);
    EXPECT_EQ(press(), nullptr);  // nothing registered: nothing happens
    EXPECT_EQ(takeMessage(addObjectChecked(tree.ui, "ui:view-command", "loose", {})),
              "Parent object is not a view.");
}

TEST_F(ViewCommandTest, RunEventVisitsEveryTargetInOrderWithAFreshMap) {
    // "^" of a command's view is the panel: a recorder named there gets "ping" too.
    CObject* self = addObject(v, "test:recorder", "me");
    // An attribute set on the parameter object itself, here "popup-tag", is passed along with the
    // values of its children.
    CObject* params = addObject(v, "core:object", "params", {{"popup-tag", "ui:popup"}});
    // A value's text decides its type: "true" arrives as Bool, "0x10" as the Integer 16, while
    // "1.5" stays Text.
    addObject(params, "ui:param-data", "p1", {{"attr", "flag"}, {"value", "true"}});
    addObject(params, "ui:param-data", "p2", {{"attr", "hex"}, {"value", "0x10"}});
    addObject(params, "ui:param-data", "p3", {{"attr", "real"}, {"value", "1.5"}});
    addObject(params, "ui:param-data", "p4", {{"attr", "none"}, {"value", ""}});
    addObject(params, "ui:param-data", "p5", {{"attr", "index"}, {"value", "7"}});
    // Two targets separated by a blank: ".me" is a child of v and "^bar" a child of panel. They
    // are called in the order written.
    command(v, "c", {{"on-event", "mouse-press"}, {"run-event", "ping"},
                     {"run-event-target", ".me ^bar"}, {"run-event-params", "^params"},
                     {"run-event-forward-params", "index missing"}});
    CAttributeMap event;
    // The event's index 3 replaces the 7 from p5 because "index" is in the forward list. "missing"
    // is listed but absent from the event, so no parameter appears for it; "x" is present but not
    // listed.
    fill(event, {{"index", "3"}, {"x", "10"}});
    ASSERT_EQ(press(&event), nullptr);
    auto& calls = Recorder::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, str(self->fullName));
    EXPECT_EQ(calls[1].name, str(bar->fullName));
    // Both recorded maps get the full set of checks, so a value lost or altered after the first
    // target would show at the second.
    for (auto& call : calls) {
        CAttributeMap& p = call.parameters;
        EXPECT_EQ(p.find("flag")->value.type(), CAttributeValue::Type::Bool);
        EXPECT_EQ(p.find("hex")->value.type(), CAttributeValue::Type::Integer);
        EXPECT_EQ(p.find("hex")->value.getInt(), 16);
        EXPECT_EQ(p.find("real")->value.type(), CAttributeValue::Type::Text);
        EXPECT_EQ(str(p.find("real")->value.toString()), "1.5");
        EXPECT_TRUE(p.find("none")->value.isEmpty());
        EXPECT_EQ(p.find("index")->value.getInt(), 3) << "forwarded values replace";
        EXPECT_EQ(str(p.find("popup-tag")->value.toString()), "ui:popup");
        EXPECT_EQ(p.find("missing"), nullptr);
        EXPECT_EQ(p.find("x"), nullptr) << "only named parameters are forwarded";
    }
    // Without event parameters nothing is forwarded.
    calls.clear();
    // With no event map there is nothing to replace p5, so index is 7 again.
    ASSERT_EQ(press(), nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].parameters.find("index")->value.getInt(), 7);
}

TEST_F(ViewCommandTest, BridgedEventsRunLaterFromTheMessageLoop) {
    command(v, "c", {{"on-event", "mouse-press"}, {"run-event", "ping"}, {"run-event-target", "^bar"},
                     {"is-run-event-bridged", "true"}});
    // The run succeeds without reaching bar yet: a bridged event is posted, not called.
    ASSERT_EQ(press(), nullptr);
    EXPECT_TRUE(Recorder::calls().empty());
    // Pumps until no work is reported, so the posted event is delivered before the recorder is
    // read.
    while (platform::pump() > 0) {
    }
    ASSERT_EQ(Recorder::calls().size(), 1u);
    // The command names no parameters, yet "sender" arrives and holds the full name of the
    // command's view.
    EXPECT_EQ(str(Recorder::calls()[0].parameters.find("sender")->value.toString()), str(v->fullName));
}

TEST_F(ViewCommandTest, MissingTargetsAreLoggedAndSkipped) {
    LogCapture log;
    command(v, "c", {{"on-event", "mouse-press"}, {"run-event", "ping"},
                     {"run-event-target", "^nothing ^bar"}});
    command(v, "quiet", {{"on-event", "mouse-press"}, {"run-event", "ping"}, {"run-event-target", ""}});
    // The run still succeeds. Of the targets just bar is called, and the single log line is for
    // "^nothing"; the command "quiet" adds neither a call nor a line.
    ASSERT_EQ(press(), nullptr);
    EXPECT_EQ(Recorder::calls().size(), 1u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Target not found: '^nothing' (command mouse-press) // " + str(v->fullName));
}

// The parameters are built before a target is called, so a wrong child stops the run with no call
// made. The rest of the command and the command registered after it are skipped too.
TEST_F(ViewCommandTest, ParameterChildOfAnotherTagAbortsTheRun) {
    CObject* params = addObject(v, "core:object", "params");
    addObject(params, "core:object", "odd");
    command(v, "c", {{"on-event", "mouse-press"}, {"run-event", "ping"},
                     {"run-event-target", "^bar"}, {"run-event-params", "^params"},
                     {"set-state", "after"}});
    command(v, "later", {{"on-event", "mouse-press"}, {"set-state", "later"}});
    EXPECT_EQ(takeMessage(press()), "Unexpected tag 'core:object', expected <param>.");
    EXPECT_TRUE(Recorder::calls().empty());
    EXPECT_FALSE(v->hasState("after"));
    EXPECT_FALSE(v->hasState("later"));
}

// The error comes back from running the event on bar. As "run-event" is carried out before
// "set-state", the state is not set.
TEST_F(ViewCommandTest, UnknownEventFailsTheRunAndSkipsTheRest) {
    command(v, "c", {{"on-event", "mouse-press"}, {"run-event", "no-such-event"},
                     {"run-event-target", "^bar"}, {"set-state", "after"}});
    EXPECT_EQ(takeMessage(press()), "Unknown event 'no-such-event'.");
    EXPECT_FALSE(v->hasState("after"));
}

TEST_F(ViewCommandTest, StateAndAttributeActions) {
    CView* other = tree.add(panel, "other");
    // The two targets are separate: "state-target" sends the states to other, while the attribute
    // has no target of its own and is written on v.
    command(v, "c", {{"on-event", "mouse-press"}, {"set-state", "a b"}, {"state-target", "^other"},
                     {"set-attr", "title"}, {"set-attr-value", "set"}});
    command(v, "t", {{"on-event", "mouse-press"}, {"toggle-state", "t"}, {"toggle-attr", "is-active"}});
    command(v, "u", {{"on-event", "mouse-release"}, {"unset-state", "a"}, {"state-target", "^other"},
                     {"set-attr", "title"}, {"set-attr-target", "^nothing"}, {"set-attr-value", "v"}});
    ASSERT_EQ(press(), nullptr);
    EXPECT_TRUE(other->hasState("a") && other->hasState("b"));
    EXPECT_TRUE(v->hasState("t"));
    EXPECT_EQ(v->getAttrInt("is-active"), 1);
    EXPECT_EQ(str(v->getAttrString("title")), "set") << "empty target: the view itself";
    // The second press flips what the first one toggled: state "t" goes off again and "is-active"
    // goes from 1 to 0.
    ASSERT_EQ(press(), nullptr);
    EXPECT_FALSE(v->hasState("t"));
    EXPECT_EQ(v->getAttrInt("is-active"), 0);
    // This event runs just the command "u": it takes "a" from other and leaves "b", which shows
    // that unsetting works name by name.
    ASSERT_EQ(v->runCommand(CString("mouse-release"), nullptr), nullptr);
    EXPECT_FALSE(other->hasState("a"));
    EXPECT_TRUE(other->hasState("b"));
    EXPECT_EQ(str(v->getAttrString("title")), "v") << "unresolved target: the view itself";
}

// The condition is read from v although the state is set on other; other having or lacking "ok"
// plays no part.
TEST_F(ViewCommandTest, ConditionsTestTheCommandsOwnViewAndWaitForTransitions) {
    CView* other = tree.add(panel, "other");
    command(v, "c", {{"on-event", "mouse-press"}, {"condition-state-set", "ok"},
                     {"set-state", "ran"}, {"state-target", "^other"}});
    command(v, "d", {{"on-event", "mouse-press"}, {"condition-state-unset", "ok"},
                     {"set-state", "ran-unset"}, {"state-target", "^other"}});
    ASSERT_EQ(press(), nullptr);
    EXPECT_FALSE(other->hasState("ran"));
    EXPECT_TRUE(other->hasState("ran-unset"));
    // Clears the trace of the first press, so that a state found later must come from a later one.
    ViewTree::expectOk(other->unsetState(CString("ran-unset"), false));
    ViewTree::expectOk(v->setState(CString("ok"), false));
    v->morphRunning = true;  // a transition under way holds both kinds of condition
    ASSERT_EQ(press(), nullptr);
    EXPECT_FALSE(other->hasState("ran") || other->hasState("ran-unset"));
    v->morphRunning = false;
    // With the transition over, "ok" on v lets the first command through and holds back the
    // second, the reverse of the first press.
    ASSERT_EQ(press(), nullptr);
    EXPECT_TRUE(other->hasState("ran"));
    EXPECT_FALSE(other->hasState("ran-unset"));
}

TEST_F(ViewCommandTest, ResetSharedAttributeOnlyTouchesSharedAttributes) {
    CObject* plain = addObject(panel, "core:object", "plain", {{"def-value", "x"}, {"value", "y"}});
    // The target exists but is an ordinary object, so its "value" stays "y" instead of going back
    // to "x". The command with the unresolved target does not fail the run either.
    command(v, "c", {{"on-event", "mouse-press"}, {"reset-shared-attr", "^plain"}});
    command(v, "d", {{"on-event", "mouse-press"}, {"reset-shared-attr", "^nothing"}});
    ASSERT_EQ(press(), nullptr);
    EXPECT_EQ(str(plain->getAttrString("value")), "y");
}

}  // namespace
}  // namespace cviewcommandtest
}  // namespace qel
