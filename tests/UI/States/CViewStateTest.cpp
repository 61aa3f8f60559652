// View states: declarations, precedence among active states, "color-state" composition, the
// reserved names and the set / unset / toggle operations.
#include <gtest/gtest.h>

#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cviewstatetest {
namespace {

using namespace statetest;

// Gives each test a new tree and puts the shared clock back to 0 afterwards. Views are added below
// tree.main, so their full names begin with "ui.main.".
class ViewStateTest : public ::testing::Test {
protected:
    ViewStateTest() : tree({}, true, true) { registerStateCreators(); }
    ~ViewStateTest() override { uiClock = 0.0; }

    // A button-like view with the four shipped colour states and the images of two of them.
    CView* button() {
        // The base values come first. A declaration lists in "state-attrs" the attributes it
        // contributes and carries their values; an attribute that no active state lists keeps the
        // view's own value.
        CView* v = tree.add(tree.main, "button", {{"color-state", ""}, {"title", "own"}});
        declare(v, "s-active", {{"state-name", "active"}, {"state-attrs", "color-state image-set-range"},
                                {"color-state", "Active"}, {"image-set-range", "Active"}});
        declare(v, "s-pushed", {{"state-name", "pushed"}, {"state-attrs", "image-set-range title"},
                                {"image-set-range", "Pushed"}, {"title", "pushed"}});
        declare(v, "s-error", {{"state-name", "error"}, {"state-attrs", "color-state"},
                               {"color-state", "Error"}});
        declare(v, "s-hover", {{"state-name", "hover"}, {"state-attrs", "color-state"},
                               {"color-state", "Hover"}});
        // The leading "/" makes this colour state absolute: it discards what the states before it
        // in name order have built up.
        declare(v, "s-focus", {{"state-name", "focus"}, {"state-attrs", "color-state"},
                               {"color-state", "/Focus"}});
        return v;
    }

    ViewTree tree;
};

// Active states are applied in name order, not in the order they were set. For "color-state" the
// values are joined; for other attributes the last state that lists the attribute wins.
TEST_F(ViewStateTest, LastStateInNameOrderWinsAndColorStatesConcatenate) {
    CView* v = button();
    struct Case {
        const char* set;
        const char* unset;
        const char* names;
        const char* colorState;
        const char* imageSetRange;
        const char* title;
    };
    // The rows build on each other, since the view keeps its states between them. In the "focus"
    // row, "Active" and "Error" are joined, "/Focus" replaces them with "Focus", and "hover"
    // appends to give "FocusHover". "error" and "hover" list no image range, so "Active" stays
    // until "pushed", later in name order, overrides it.
    const Case cases[] = {
        {"active", "", "active", "Active", "Active", "own"},
        {"hover", "", "active hover", "ActiveHover", "Active", "own"},
        {"error", "", "active error hover", "ActiveErrorHover", "Active", "own"},
        {"pushed", "", "active error hover pushed", "ActiveErrorHover", "Pushed", "pushed"},
        {"", "pushed", "active error hover", "ActiveErrorHover", "Active", "own"},
        {"focus", "", "active error focus hover", "FocusHover", "Active", "own"},
        {"", "active error focus hover", "", "", "", "own"},
    };
    for (const Case& c : cases) {
        // Setting comes before unsetting in a row, and the expectations describe the view after
        // both.
        ViewTree::expectOk(v->setState(CString(c.set), false));
        ViewTree::expectOk(v->unsetState(CString(c.unset), false));
        // Morph durations are 0: the appearance is the current one at once.
        EXPECT_EQ(str(v->currentVisual.names), c.names) << c.set << "/" << c.unset;
        EXPECT_EQ(str(v->currentVisual.colorState), c.colorState) << c.names;
        EXPECT_EQ(str(v->currentVisual.imageSetRange), c.imageSetRange) << c.names;
        EXPECT_EQ(str(v->getAttrString("title")), c.title) << c.names;
    }
}

// Two absolute values in a row give "Hover" and not "HoverHover", because the second one replaces
// the first.
TEST_F(ViewStateTest, AbsoluteColorStateReplacesWhatCameBefore) {
    CView* v = tree.add(tree.main, "edit");
    declare(v, "f", {{"state-name", "focus"}, {"state-attrs", "color-state"}, {"color-state", "/Hover"}});
    declare(v, "h", {{"state-name", "hover"}, {"state-attrs", "color-state"}, {"color-state", "/Hover"}});
    for (const char* names : {"focus", "hover", "focus hover"}) {
        ViewTree::expectOk(v->setState(CString(names), false));
        EXPECT_EQ(str(v->currentVisual.colorState), "Hover") << names;
        // Clears both names so that the next round starts with no active state. After the first
        // round "hover" is not active, and unsetting it is still no error.
        ViewTree::expectOk(v->unsetState(CString("focus hover"), false));
    }
}

TEST_F(ViewStateTest, DeclarationFailuresAndTheirMessages) {
    CView* v = tree.add(tree.main, "v");
    struct Case {
        const char* name;
        AttrList attrs;
        std::string message;
    };
    // The messages end in the full name of the failing declaration: this prefix plus the name in
    // the row.
    const std::string full = "ui.main.v.";
    // Attributes that steer the declaration itself cannot be varied by a state. Row d2 puts an
    // ordinary name first, so the whole list is checked and not just its first entry. Row d7 gives
    // no state name, and its message does not mention the object.
    const std::vector<Case> cases = {
        {"d1", {{"state-name", "x"}, {"state-attrs", "duration"}},
         "Reserved attribute name specified in state-attrs in " + full + "d1"},
        {"d2", {{"state-name", "x"}, {"state-attrs", "title full-name"}},
         "Reserved attribute name specified in state-attrs in " + full + "d2"},
        {"d3", {{"state-name", "x"}, {"state-attrs", "state-name"}},
         "Reserved attribute name specified in state-attrs in " + full + "d3"},
        {"d4", {{"state-name", "x"}, {"state-attrs", "morph-duration"}},
         "Reserved attribute name specified in state-attrs in " + full + "d4"},
        {"d5", {{"state-name", "x"}, {"state-attrs", "state-attrs"}},
         "Reserved attribute name specified in state-attrs in " + full + "d5"},
        {"d6", {{"state-name", "x"}}, "The state-attrs attribute is empty in " + full + "d6"},
        {"d7", {{"state-attrs", "title"}}, "State name is empty."},
    };
    for (const Case& c : cases) {
        // A declaration is rejected while it is being added, so the rows can share one view
        // without influencing each other.
        EXPECT_EQ(takeMessage(addObjectChecked(v, "ui:view-state", c.name, c.attrs)), c.message);
    }
    EXPECT_EQ(takeMessage(addObjectChecked(tree.ui, "ui:view-state", "loose",
                                           {{"state-name", "x"}, {"state-attrs", "title"}})),
              "Parent object is not a view.");
}

TEST_F(ViewStateTest, EmptyNamesBetweenBlanksAreHarmless) {
    CView* v = tree.add(tree.main, "v", {{"title", "own"}});
    // The two blanks leave an empty name between "color-state" and "title". It must not stop the
    // parsing, or "title" would keep "own".
    declare(v, "d", {{"state-name", "on"}, {"state-attrs", "color-state  title"},
                     {"color-state", "On"}, {"title", "on"}});
    ViewTree::expectOk(v->setState(CString("on"), false));
    EXPECT_EQ(str(v->currentVisual.colorState), "On");
    EXPECT_EQ(str(v->getAttrString("title")), "on");
}

TEST_F(ViewStateTest, SetUnsetAndToggle) {
    CView* v = tree.add(tree.main, "v");
    ViewTree::expectOk(v->setState(CString(""), false));
    EXPECT_TRUE(v->activeStates.isEmpty());
    // Leading, trailing and doubled blanks add no state of their own: after removing "hover" and
    // "pushed" the set is empty again.
    ViewTree::expectOk(v->setState(CString(" hover  pushed "), false));
    EXPECT_TRUE(v->hasState("hover") && v->hasState("pushed"));
    ViewTree::expectOk(v->unsetState(CString("hover pushed"), false));
    EXPECT_TRUE(v->activeStates.isEmpty());
    // A single name is looked up among the active states, so it goes on with the first call and
    // off with the second.
    ViewTree::expectOk(v->toggleState(CString("a"), false));
    EXPECT_TRUE(v->hasState("a"));
    ViewTree::expectOk(v->toggleState(CString("a"), false));
    EXPECT_FALSE(v->hasState("a"));
    // "a b" is looked up as one name, which is not found, so the second round sets both again
    // instead of removing them.
    for (int i = 0; i < 2; ++i) {  // several names are never one key: always set
        ViewTree::expectOk(v->toggleState(CString("a b"), false));
        EXPECT_TRUE(v->hasState("a") && v->hasState("b"));
    }
    // The events that any object may run on a view.
    CAttributeMap p;
    // As events, the same operations take their names from the parameter "state" and not from an
    // argument.
    fill(p, {{"state", "focus"}});
    ViewTree::expectOk(v->runEventParams(CString("set-state"), &p));
    EXPECT_TRUE(v->hasState("focus"));
    ViewTree::expectOk(v->runEventParams(CString("unset-state"), &p));
    EXPECT_FALSE(v->hasState("focus"));
    ViewTree::expectOk(v->runEvent(CString("set-state")));  // no "state": nothing
}

TEST_F(ViewStateTest, RedeclaredNamesUseTheLaterOneAndDetachingForgetsTheName) {
    CView* v = tree.add(tree.main, "v", {{"title", "own"}});
    CObject* first = declare(v, "d1", {{"state-name", "on"}, {"state-attrs", "title"}, {"title", "one"}});
    // Both declarations share the name "on"; the one added later supplies the title.
    declare(v, "d2", {{"state-name", "on"}, {"state-attrs", "title"}, {"title", "two"}});
    ViewTree::expectOk(v->setState(CString("on"), false));
    EXPECT_EQ(str(v->getAttrString("title")), "two");
    // Destroys the overridden declaration, yet the name is dropped as a whole: d2 still exists but
    // no longer contributes, and the title goes back to "own".
    CObject::destroyTree(first);
    // The name stays active but contributes nothing: the base value returns.
    ViewTree::expectOk(v->setState(CString("on"), false));
    EXPECT_TRUE(v->hasState("on"));
    EXPECT_EQ(str(v->getAttrString("title")), "own");
}

TEST_F(ViewStateTest, StatesSetBeforeInitChildsWaitForIt) {
    CView* v = tree.add(tree.main, "v", {{"title", "own"}});
    declare(v, "d", {{"state-name", "on"}, {"state-attrs", "title"}, {"title", "on"}});
    // Puts the view back to a stage before its children are initialised. A state set now is
    // recorded in the active set, but no attribute is written.
    v->state = kStateDeferredApplied;  // as while the loader builds the view's children
    ViewTree::expectOk(v->setState(CString("on"), false));
    EXPECT_TRUE(v->hasState("on"));
    EXPECT_EQ(str(v->getAttrString("title")), "own");
    // Applies the states collected so far, which is when "title" changes from "own" to "on".
    ViewTree::expectOk(v->initChilds());
    EXPECT_EQ(str(v->getAttrString("title")), "on");
}

TEST_F(ViewStateTest, AViewWithoutDeclarationsAcceptsStatesAndWritesNothing) {
    CView* v = tree.add(tree.main, "v");
    // Counted before the state is set, so that an attribute added by setState would show as a
    // difference.
    const int32_t attributes = v->attributes.count();
    ViewTree::expectOk(v->setState(CString("anything"), false));
    EXPECT_TRUE(v->hasState("anything"));
    EXPECT_EQ(v->attributes.count(), attributes);
}

}  // namespace
}  // namespace cviewstatetest
}  // namespace qel
