// The A/B button: clicks toggle the state, write its parameter and run the exchange; parameter
// updates only follow; the looks on the button, its labels and the copy button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Controls/ButtonTestUtil.h"

namespace qel {
namespace cbuttonabtest {
namespace {

using viewtest::ViewTree;

// "ui.plugin-control" (a recorder of "on-ab"), and in the root view "holder" with the A/B button
// "ab" (labels, A/B-state UI param) and, when copyFirst, its copy button "copy" before it (else
// the test adds it later with addCopy).
struct ABTree : ViewTree {
    // The copy button has to exist before createAB when copyFirst is set, so that the A/B button
    // can find it by "^copy" during its own creation. A failed creation ends up in error and does
    // not stop the constructor; the members made after the failing step then stay null.
    explicit ABTree(bool copyFirst, bool withLabels = true)
        : ViewTree({{"width", "300"}, {"height", "200"}}, false, true) {
        controltest::registerButtonTestCreators();
        // The call list is a static shared by all recorders in the process, so entries of earlier
        // tests are dropped here.
        calls.clear();
        statetest::addObject(ui, "test:button-recorder", "plugin-control");
        holder = add(main, "holder");
        if (copyFirst) addCopy();
        error = createAB(withLabels);
    }
    void addCopy() { copy = static_cast<CButton*>(add(holder, "copy", {}, "ui:button-base")); }

    // Created as a loaded tree creates a node: attributes, init, children, then initChilds.
    std::string createAB(bool withLabels) {
        // The order counts: attributes come before init, the deferred ones after it, and the
        // parameter and the labels must be in place when initChilds looks them up. Errors of init
        // and initChilds are returned as text, empty on success, so that a test can expect a
        // failure.
        CObject* made = nullptr;
        expectOk(holder->addChild(made, CString("ui:button-ab"), CString("ab"), false));
        ab = static_cast<CButtonAB*>(made);
        CAttributeMap map;
        viewtest::fill(map, {{"copy-button-path", "^copy"}, {"is-picture", "true"}});
        expectOk(ab->setAttributes(map, false));
        if (CError* err = ab->init()) return viewtest::takeMessage(err);
        expectOk(ab->applyDeferredAttributes());
        param = static_cast<CUIParam*>(statetest::addObject(
            ab, "test:ui-param", "ui-param-ab-state",
            {{"is-simple-attr", "true"}, {"simple-min-value", "0"}, {"simple-max-value", "1"},
             {"shared-attribute-value", "0"}}));
        if (withLabels) {
            CView* labels = add(ab, "labels", {{"inner-border", "BR1"}});
            labelA = add(labels, "a", {{"title", "[B]A[/B]"}});
            labelB = add(labels, "b", {{"title", "B"}});
        }
        if (CError* err = ab->initChilds()) return viewtest::takeMessage(err);
        return std::string();
    }
    // Needs both labels, so it must not be called on a tree made with withLabels false.
    std::string titles() const {
        return viewtest::str(labelA->getAttrString("title")) + " " + viewtest::str(labelB->getAttrString("title"));
    }
    // The first letter is the button's state, the second the copy button's, then both titles: "BB
    // A [B]B[/B]" means that both show B and the tags have moved to label B. Reads copy without a
    // check, so a copy button must have been added.
    std::string look() const {
        return std::string(ab->hasState("b-state") ? "B" : "A") + (copy->hasState("b-state") ? "B" : "A") + " " +
               titles();
    }
    // Each exchange reaches "ui.plugin-control" as one "on-ab" event; other recorded events are
    // not counted.
    int exchanges() const {
        int n = 0;
        for (const std::string& c : calls) n += c == "on-ab" ? 1 : 0;
        return n;
    }
    std::string paramValue() const { return viewtest::str(param->getAttrString("shared-attribute-value")); }

    std::vector<std::string>& calls = controltest::EventRecorder::calls();
    CView* holder = nullptr;
    CButtonAB* ab = nullptr;
    CButton* copy = nullptr;
    CUIParam* param = nullptr;
    CView* labelA = nullptr;
    CView* labelB = nullptr;
    std::string error;
};

// A click writes 1 for B and 0 for A, so the parameter, isA, both buttons and the label tags have
// to change together, with exactly one exchange per click.
TEST(ButtonAB, ClicksToggleWriteTheParameterAndRunTheExchange) {
    ABTree t(true);
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.look(), "AA [B]A[/B] B");
    ViewTree::expectOk(t.ab->runEvent(CString("mouse-release")));
    EXPECT_FALSE(t.ab->isA);
    EXPECT_EQ(t.paramValue(), "1.0000");
    EXPECT_EQ(t.exchanges(), 1);
    EXPECT_EQ(t.look(), "BB A [B]B[/B]");
    ViewTree::expectOk(t.ab->runEvent(CString("mouse-release")));
    EXPECT_EQ(t.paramValue(), "0.0000");
    EXPECT_EQ(t.exchanges(), 2);
    EXPECT_EQ(t.look(), "AA [B]A[/B] B");
}

// The value is set from outside, so the looks follow but no exchange may run; otherwise an
// automated parameter would swap the settings again.
TEST(ButtonAB, ParameterUpdatesFollowWithoutAnExchange) {
    ABTree t(true);
    struct Step {
        const char* value;
        const char* look;
    };
    // The switch to B lies between 0.4 and 0.5, with 0.5 already B. The step 1.0 after 0.5 covers
    // an update that changes nothing, and the 0 returns to A first so that -0.7 has to cause a
    // real change to B.
    for (const Step& s : {Step{"0.4", "AA [B]A[/B] B"}, Step{"0.5", "BB A [B]B[/B]"}, Step{"1.0", "BB A [B]B[/B]"},
                          Step{"0", "AA [B]A[/B] B"}, Step{"-0.7", "BB A [B]B[/B]"}}) {
        viewtest::set(t.param, "shared-attribute-value", s.value);
        EXPECT_EQ(t.look(), s.look) << s.value;
    }
    EXPECT_EQ(t.exchanges(), 0);
}

TEST(ButtonAB, ACopyButtonMadeLaterTakesTheStateWhenItIsReady) {
    ABTree t(false);
    viewtest::set(t.param, "shared-attribute-value", "1");
    // Only the A/B button is asked here: copy is still null, and look() would read through it.
    EXPECT_TRUE(t.ab->hasState("b-state"));
    // Made while B is active: "b-state" comes with its "view-ready".
    t.addCopy();
    EXPECT_EQ(t.look(), "BB A [B]B[/B]");
}

// The labels' border is "LT1" only while the button is held with the mouse over it. Leaving while
// held gives "BR1" back, and entering again restores "LT1" without a new press.
TEST(ButtonAB, HoldingMovesTheLabels) {
    ABTree t(true);
    CView* labels = static_cast<CView*>(t.ab->findObject(CString(".labels")));
    auto border = [&] { return viewtest::str(labels->getAttrString("inner-border")); };
    t.ab->runEvent(CString("mouse-enter"));
    ViewTree::expectOk(t.ab->runEvent(CString("mouse-press")));
    EXPECT_EQ(border(), "LT1");
    ViewTree::expectOk(t.ab->runEvent(CString("mouse-exit")));
    EXPECT_EQ(border(), "BR1");
    ViewTree::expectOk(t.ab->runEvent(CString("mouse-enter")));
    EXPECT_EQ(border(), "LT1");
    ViewTree::expectOk(t.ab->runEvent(CString("mouse-release")));
    EXPECT_EQ(border(), "BR1");
    // The release came after the mouse had returned, so it still counts as a click and toggles to
    // B.
    EXPECT_FALSE(t.ab->isA);
}

// Without labels initChilds returns an error that names the missing path. Only error is read here,
// as labelA and labelB stay null.
TEST(ButtonAB, MissingLabelsFailTheCreation) {
    ABTree t(true, false);
    EXPECT_NE(t.error.find("Unable to find object '.labels'"), std::string::npos) << t.error;
}

}  // namespace
}  // namespace cbuttonabtest
}  // namespace qel
