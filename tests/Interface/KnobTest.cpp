// The knob over a real UI param, controller, bridge and interface client: where a press lands
// (face, ring, outside), relative and radial drags, double-click resets, wheel steps, the
// element and the disabled state, value notifications, linked knobs, the scale labels and the
// multi-change pop-up.
#include <cmath>
#include <string>
#include <vector>

#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CKnobLabels.h"
#include "Sources/UI/States/CViewState.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "tests/Interface/ControllerFixture.h"
#include "tests/Interface/RunTimeTemplate.h"

namespace qel::ifacetest {
namespace knobtest {
namespace {

// Interpolates geometrically from 0.05 towards 0.001 at 0.8, giving about 0.00219 of the
// normalised range per pixel, so a 40-pixel drag is worth about 0.0875.
const double kDrag = 0.05 * std::pow(0.001 / 0.05, 0.8);
// The same interpolation from 0.2 to 0.005 at 0.5, which is the geometric mean: sqrt(0.2 * 0.005),
// about 0.0316 for a wheel delta of 1.
const double kWheel = 0.2 * std::pow(0.005 / 0.2, 0.5);
// The reciprocal of the geometric mean of 1.5 and 10, so about 1 / 3.873 = 0.258. It multiplies
// kDrag when a drag is made fine.
const double kShift = 1.0 / (1.5 * std::pow(10.0 / 1.5, 0.5));

// Each value is stored as a real, so a mouse button travels as its character code: 'L' is 76 and
// 'R' is 82. Flags such as is-shift are text and are added separately through viewtest::fill.
CAttributeMap event(std::initializer_list<std::pair<const char*, double>> values) {
    CAttributeMap m;
    for (const auto& [k, v] : values) m.getOrInsertCStr(k).setReal(v);
    return m;
}

class KnobTest : public ControllerFixture {
protected:
    // Hides the base suite's static set-up, so it has to call that one itself before adding the
    // rows these tests need.
    static void SetUpTestSuite() {
        ControllerFixture::SetUpTestSuite();
        const viewtest::CreatorRow rows[] = {
            {"ui:knob", &CKnob::create, &CKnob::buildClassTable},
            {"ui:knob-labels", &CKnobLabels::create, &CKnobLabels::buildClassTable},
            {"ui:textview", &CTextView::create, &CTextView::buildClassTable},
            {"ui:view-state", &CViewState::create, &CObject::buildClassTable},
            {"core:object", &CObject::create, &CObject::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
    }

    // A knob "knob-base" (70 x 74 at (0, 0) of its holder "name") bound to the bridge, with its
    // UI param, controller and scale labels over a plain list of `scale` entries.
    CKnob* knob(const char* name, const char* bridge, Attrs knobAttrs = {}, std::vector<std::string> scale = {}) {
        // Runs once per tree: a test that builds two knobs calls this helper twice, and the second
        // call must not add the swatch and the templates again.
        if (tree->ui->findObject(CString(".color-swatch")) == nullptr) {
            CObject* swatch = make(tree->ui, "core:object", "color-swatch");
            make(swatch, "core:object", "color", {{"index", "1"}, {"color", "Custom2"}});
            addTemplate(tree->ui, "ui:knob-labels-label", "ui:textview");
            addTemplate(tree->ui, "ui:knob-multichange-item", "ui:view");
        }
        CObject* holder = make(tree->main, "ui:view", name, {{"placement", "left"}, {"width", "70"}, {"height", "74"}});
        CAttributeMap map;
        viewtest::fill(map, {{"placement", "full"}, {"width", "70"}, {"height", "74"}, {"center-x", "0.5"},
                             {"center-y", "0.45"}, {"inner-radius", "0.27"}, {"outer-radius", "0.44"},
                             {"zone-start", "0.89"}, {"zone-end", "0.60"}, {"color-index", "1"}, {"element", "0"},
                             {"color-swatch", "ui.color-swatch"}});
        viewtest::fill(map, knobAttrs);
        // Built as the tree loader builds a node: attributes, init, children, initChilds.
        CObject* made = nullptr;
        // These checks are EXPECT and not ASSERT because GoogleTest's fatal assertions return
        // without a value, which does not compile in a function returning CKnob*. A failing step
        // is therefore recorded and the build goes on.
        EXPECT_EQ(objtest::takeMessage(holder->addChild(made, CString("ui:knob"), CString("knob-base"), false)), "<no error>");
        auto* k = static_cast<CKnob*>(made);
        EXPECT_EQ(objtest::takeMessage(k->setAttributes(map, false)), "<no error>");
        EXPECT_EQ(objtest::takeMessage(k->init()), "<no error>");
        EXPECT_EQ(objtest::takeMessage(k->applyDeferredAttributes()), "<no error>");
        // The parameter comes before the controller that refers to it as "^ui-param", and both
        // exist before initChilds runs on the knob.
        make(k, "ui:ui-param", "ui-param", {{"bridge", bridge}});
        make(k, "ui:ui-param-controller", "ui-param-controller", {{"ui-param", "^ui-param"}});
        makeNode(k, "ui:knob-labels", "knob-labels",
                 {{"knob-labels-label-tag", "ui:knob-labels-label"}, {"placement", "overlay"},
                  {"width", "120"}, {"height", "120"}},
                 [&](CObject* labels) {
                     make(labels, "ui:view-state", "show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}});
                     CObject* list = make(labels, "ui:value-list-manual", "scale");
                     setEntries(static_cast<CValueList*>(list), scale);
                 });
        EXPECT_EQ(objtest::takeMessage(k->initChilds()), "<no error>");
        // Lays the tree out before returning, so callers can use pixel positions at once. The
        // press coordinates in the tests depend on this geometry.
        EXPECT_EQ(objtest::takeMessage(tree->main->area->update()), "<no error>");
        return k;
    }
    // Titles and values get the same strings. The event is sent after both lists are complete, so
    // a listener never sees them with different lengths; it is sent for an empty list too, which
    // is how the labels get cleared.
    static void setEntries(CValueList* list, const std::vector<std::string>& entries) {
        list->titles.clear();
        list->values.clear();
        for (const std::string& e : entries) {
            list->titles.add(CString(e.c_str()));
            list->values.add(CString(e.c_str()));
        }
        EXPECT_EQ(objtest::takeMessage(list->sendEvent(CString("values-changed"))), "<no error>");
    }
    // Reads the normalised value from the UI param and not from the knob, so comparing it with
    // k->value shows whether the knob has followed its parameter.
    static double norm(CKnob* k) { return k->uiParam->getElementData(0, -1).values[0]; }
    // A press at (x, y) of the knob, moves up by each dy (pointer rows of the window), a release.
    void drag(CKnob* k, double x, double y, std::vector<double> moves, Attrs press = {}, bool right = false) {
        pointerTo(200.0);
        CAttributeMap p = event({{"x", x}, {"y", y}});
        viewtest::fill(p, press);
        EXPECT_EQ(objtest::takeMessage(right ? k->onMousePressR(&p) : k->onMousePress(&p)), "<no error>");
        for (double dy : moves) {
            pointerTo(200.0 - dy);
            CAttributeMap m = event({{"x", x}, {"y", y - dy}, {"button", right ? 'R' : 'L'}});
            viewtest::fill(m, press);
            EXPECT_EQ(objtest::takeMessage(k->onMouseMove(&m)), "<no error>");
        }
        CAttributeMap r = event({{"x", x}, {"y", y}});
        EXPECT_EQ(objtest::takeMessage(right ? k->onMouseReleaseR(&r) : k->onMouseRelease(&r)), "<no error>");
        // Pumps until nothing is left, so that callers compare values only after the queued
        // messages have been handled.
        while (platform::pump() > 0) {
        }
    }
};

TEST_F(KnobTest, GeometryFollowsTheLayout) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge");
    ASSERT_NE(k, nullptr);
    // Worked from the attributes on a 70 x 74 area: the centre is 0.5 * 70 = 35 and 0.45 * 74 =
    // 33.3. Both radii scale with the width, 0.27 * 70 = 18.9 and 0.44 * 70 = 30.8.
    EXPECT_DOUBLE_EQ(k->centerXPx, 35.0);
    EXPECT_NEAR(k->centerYPx, 33.3, 1e-9);
    EXPECT_NEAR(k->innerRadiusPx, 18.9, 1e-9);
    EXPECT_NEAR(k->outerRadiusPx, 30.8, 1e-9);
    EXPECT_NE(k->uiParam, nullptr);
    EXPECT_NE(k->controller, nullptr);
    EXPECT_FALSE(k->isDisabledInTree());
}

TEST_F(KnobTest, WhereThePressLandsDecidesTheGesture) {
    struct Case {
        const char* where;
        double x, y;
        bool radial;
        int32_t dragMode;
    };
    // With the centre at (35, 33.3) and radii 18.9 and 30.8, the presses lie 0.3, 23.3 and 36.7
    // pixels away: on the face, on the ring and beyond it. Mode 0 is no gesture, 1 a relative drag
    // and 2 a radial one. The ring gives mode 2 only while the radial setting is on.
    const Case cases[] = {
        {"face", 35, 33, false, 1},       {"face, radial", 35, 33, true, 1},
        {"ring", 35, 10, false, 1},       {"ring, radial", 35, 10, true, 2},
        {"outside the ring", 35, 70, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A fresh tree for each case, so neither the setting nor a value moved by a radial press
        // carries over.
        build({"gain"});
        CKnob* k = knob("k", "ui.gain-bridge");
        // Switched after the knob has been built, so the press has to respect the current setting
        // and not one read at construction.
        tree->ui->findObject(CString(".global-settings"))->setAttribute("radial-knob-mode", c.radial ? "true" : "false", true);
        pointerTo(200.0);
        CAttributeMap p = event({{"x", c.x}, {"y", c.y}});
        ASSERT_EQ(objtest::takeMessage(k->onMousePress(&p)), "<no error>");
        EXPECT_EQ(k->dragMode, c.dragMode);
        EXPECT_EQ(k->controller->isDragActive, c.dragMode != 0);
        // The zone runs from 0.89 through a full turn to 0.60, a span of 0.60 + 1 - 0.89 = 0.71.
        // The top is at 0.25 of a turn, which is 0.25 + 1 - 0.89 = 0.36 into the zone, so the
        // press itself sets the value to about 0.507.
        if (c.dragMode == 2) {
            // Straight above the centre on the ring: the position just past the middle.
            EXPECT_NEAR(norm(k), 0.36 / 0.71, 1e-6);
        }
        CAttributeMap r;
        k->onMouseRelease(&r);
    }
}

TEST_F(KnobTest, DragUpwardsRaisesTheValueAndTheKnobShowsTheEcho) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge");
    const double start = norm(k);
    EXPECT_NEAR(k->value, start, 1e-12);
    // Counted before the drag because its three moves together must add a single undo step.
    const size_t steps = undoTitles(client).size();
    drag(k, 35, 33, {10, 20, 40});
    EXPECT_NEAR(norm(k), start + 40 * kDrag, 1e-9);
    EXPECT_NEAR(k->value, norm(k), 1e-12);
    EXPECT_EQ(undoTitles(client).size(), steps + 1);
    EXPECT_EQ(k->dragMode, 0);
    // Shift, or the other button held, makes it fine; a level meter's inverse flag turns it round.
    struct Case {
        const char* how;
        Attrs flags;
        double expected;  // change of a 40-pixel drag upwards
    };
    const Case cases[] = {
        {"Shift", {{"is-shift", "true"}}, 40 * kDrag * kShift},
        {"left with the right button down", {{"is-button-r", "true"}}, 40 * kDrag * kShift},
        {"inverse level meter", {{"is-from-level-meter-and-inverse", "true"}}, -40 * kDrag},
    };
    // The cases run on one knob and build on each other, so each is measured from its own starting
    // value. The two fine drags add about 0.0226 each, and the inverse drag takes off about
    // 0.0875, less than the earlier drags have added, so it cannot reach the lower end of the
    // range.
    for (const Case& c : cases) {
        const double before = norm(k);
        drag(k, 35, 33, {40}, c.flags);
        EXPECT_NEAR(norm(k) - before, c.expected, 1e-9) << c.how;
    }
}

TEST_F(KnobTest, DoubleClickResetsAndStartsNoGesture) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge");
    // The untouched parameter supplies the default. The drag that follows moves away from it,
    // since a reset from the default itself would prove nothing.
    const double def = norm(k);
    drag(k, 35, 33, {50});
    ASSERT_GT(norm(k), def);
    // The moves after the double-click would add about 0.131 if a gesture had started; the value
    // staying at the default shows that none did.
    drag(k, 35, 33, {30, 60}, {{"is-double-click", "true"}});
    EXPECT_NEAR(norm(k), def, 1e-12);
    EXPECT_NEAR(k->value, def, 1e-12);
}

TEST_F(KnobTest, WheelStepsAndANegativeElementDisables) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge");
    const double start = norm(k);
    CAttributeMap w = event({{"delta", 1}});
    ASSERT_EQ(objtest::takeMessage(k->onMouseWheel(&w)), "<no error>");
    EXPECT_NEAR(norm(k), start + kWheel, 1e-9);
    EXPECT_EQ(k->dragMode, 0);

    // A negative element leaves the knob without one to control. norm() still reads element 0
    // directly, so the checks below can show that neither the wheel nor a drag reached the
    // parameter.
    ASSERT_EQ(objtest::takeMessage(k->setAttribute("element", "-1", true)), "<no error>");
    EXPECT_TRUE(k->isDisabledInTree());
    const double stepped = norm(k);
    k->onMouseWheel(&w);
    drag(k, 35, 33, {50});
    EXPECT_NEAR(norm(k), stepped, 1e-12);
    ASSERT_EQ(objtest::takeMessage(k->setAttribute("element", "0", true)), "<no error>");
    EXPECT_FALSE(k->isDisabledInTree());
    EXPECT_NEAR(k->value, stepped, 1e-12);
}

TEST_F(KnobTest, OnlyARealValueChangeRedraws) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge");
    const double v = shown("ui.gain-bridge", 0);
    // Building and laying out the knob may already have requested a redraw, so the flag is cleared
    // before the host repeats the value already shown.
    k->clearInvalidation();
    hostSet(audioParams[0], 0, 0, {v});
    EXPECT_FALSE(k->needsFullRedraw);
    hostSet(audioParams[0], 0, 0, {v + 10.0});
    EXPECT_TRUE(k->needsFullRedraw);
    EXPECT_NEAR(k->value, norm(k), 1e-12);
}

TEST_F(KnobTest, LinkedKnobsFollowByButtonAndCtrl) {
    struct Case {
        const char* gesture;
        Attrs press;
        bool right;
        int direction;  // of the partner: +1 with the leader, -1 against it, 0 left alone
    };
    const Case cases[] = {
        {"left alone", {}, false, 0},
        {"left with Ctrl", {{"is-ctrl", "true"}}, false, 1},
        {"right", {}, true, -1},
        {"right with Ctrl", {{"is-ctrl", "true"}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        build({"gain", "bands"});
        // "knob" and "knob#1" are the holders' names; the knobs inside are both called
        // "knob-base". The first link names a holder that is created only on the next line.
        CKnob* a = knob("knob", "ui.gain-bridge", {{"linked-knob", "^knob#1"}, {"is-link-inversed", "true"}});
        CKnob* b = knob("knob#1", "ui.bands-bridge", {{"linked-knob", "^knob"}, {"is-link-inversed", "true"}});
        const double a0 = norm(a), b0 = norm(b);
        drag(a, 35, 33, {20, 40}, c.press, c.right);
        EXPECT_GT(norm(a), a0);
        // Only the direction is checked, with 0.01 as a margin. The partner is bound to a
        // different parameter, so its distance is not compared with the leader's.
        const double moved = norm(b) - b0;
        if (c.direction == 0) {
            EXPECT_NEAR(moved, 0.0, 1e-12);
        } else if (c.direction > 0) {
            EXPECT_GT(moved, 0.01);
        } else {
            EXPECT_LT(moved, -0.01);
        }
        // The release must close the gesture on both sides: the leader drops its link, and the
        // partner's knob and controller leave their drag as well.
        EXPECT_FALSE(a->isLinkActive);
        EXPECT_EQ(b->dragMode, 0);
        EXPECT_FALSE(b->controller->isDragActive);
    }
}

TEST_F(KnobTest, AKnobNeverLinksToItself) {
    build({"gain"});
    // "^knob" is this knob's own holder, so the reference leads back to the knob itself and has to
    // be filtered out.
    CKnob* k = knob("knob", "ui.gain-bridge", {{"linked-knob", "^knob"}});
    k->updateLinkedKnobs();
    EXPECT_TRUE(k->linkedKnobs.empty());
}

TEST_F(KnobTest, ScaleLabelsFollowTheirList) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge", {}, {"-12", "-8", "-4", "0", "4", "8", "12"});
    CKnobLabels* labels = k->knobLabels.get();
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->labels.count(), 7);
    EXPECT_EQ(str(labels->labels[3]->getAttrString("title")), "0");
    EXPECT_EQ(str(labels->labels[3]->fullName).substr(str(labels->fullName).size()), ".label#3");
    EXPECT_DOUBLE_EQ(labels->labels[3]->getAttrDouble("width"), 16.0);
    // The placement after the next layout: the fourth label centred 16 pixels below the top.
    EXPECT_EQ(objtest::takeMessage(tree->main->area->update()), "<no error>");
    // Measured from the corner of the label overlay, so the knob's own position does not matter.
    // The fourth of seven labels is the middle one: in a width of 120, a 16-pixel label centred
    // horizontally starts at (120 - 16) / 2 = 52.
    EXPECT_NEAR(labels->labels[3]->area->totalRect.x - labels->area->totalRect.x, 52.0, 0.01);
    EXPECT_NEAR(labels->labels[3]->area->totalRect.y - labels->area->totalRect.y, 16.0, 0.01);

    // Kept only as an address to compare; it must not be dereferenced once the list has changed,
    // because the label may have been released.
    CObject* old = labels->labels[0];
    setEntries(static_cast<CValueList*>(labels->scale.get()), {"a", "b", "c", "d", "e"});
    ASSERT_EQ(labels->labels.count(), 5);
    EXPECT_NE(labels->labels[0], old);
    while (platform::pump() > 0) {
    }
    int32_t children = 0;
    // Only text views are counted, since the label container also holds the view state and the
    // scale list as children.
    for (int32_t i = 0; i < labels->children.count(); ++i) children += dynamic_cast<CTextView*>(labels->children[i]) ? 1 : 0;
    EXPECT_EQ(children, 5) << "the seven old labels are released";
    setEntries(static_cast<CValueList*>(labels->scale.get()), {});
    EXPECT_EQ(labels->labels.count(), 0);
}

TEST_F(KnobTest, PointerOverTheKnobShowsTheLabelsWhenTheSettingIsOn) {
    for (bool setting : {true, false}) {
        SCOPED_TRACE(setting);
        build({"gain"});
        CKnob* k = knob("k", "ui.gain-bridge", {}, {"0", "1"});
        // The tree is rebuilt for each setting, so the second pass does not start with a state
        // left by the first. Leaving the knob must end without "show" in both passes.
        tree->ui->findObject(CString(".global-settings"))->setAttribute("show-knob-labels", setting ? "true" : "false", true);
        CKnobLabels* labels = k->knobLabels.get();
        ASSERT_EQ(objtest::takeMessage(k->onMouseEnter()), "<no error>");
        EXPECT_EQ(labels->hasState(CString("show")), setting);
        ASSERT_EQ(objtest::takeMessage(k->onMouseExit()), "<no error>");
        EXPECT_FALSE(labels->hasState(CString("show")));
    }
}

TEST_F(KnobTest, AltPressShowsTheMultiChangePopupWithOneLinePerUsableGroup) {
    build({"gain"});
    CKnob* k = knob("k", "ui.gain-bridge", {{"knob-multichange", ".knob-multichange"}, {"active-audio-groups", ".groups"}});
    CValueList* groups = static_cast<CValueList*>(make(k, "ui:value-list-manual", "groups"));
    // Usable entries have exactly two non-empty fields between semicolons. "Two;;3" and "Trail;1;"
    // qualify because empty fields do not count, "Lonely;" has one field and "a;b;c" has three.
    // That leaves four lines, in list order.
    setEntries(groups, {"Bass;2", "Lonely;", "Two;;3", "Trail;1;", "a;b;c", "Own;x"});
    CObject* popup = makeNode(k, "ui:view", "knob-multichange",
                              {{"placement", "overlay"}, {"multichange-item-tag", "ui:knob-multichange-item"}},
                              [&](CObject* made) {
                                  make(made, "ui:view-state", "show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1"}});
                                  make(made, "ui:view", "items", {{"placement", "full"}});
                              });
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(objtest::takeMessage(tree->main->area->update()), "<no error>");
    pointerTo(200.0);
    CAttributeMap p = event({{"x", 35}, {"y", 33}});
    viewtest::fill(p, {{"is-alt", "true"}});
    ASSERT_EQ(objtest::takeMessage(k->onMousePress(&p)), "<no error>");
    EXPECT_TRUE(k->isMultiChangeShown);
    EXPECT_TRUE(k->controller->isMultiChange);
    CObject* items = popup->findObject(CString(".items"));
    ASSERT_EQ(items->children.count(), 4);
    const char* names[] = {"Bass", "Two", "Trail", "Own"};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(str(items->children[i]->getAttrString("group-name")), names[i]);
    // "Own;x" has no number as its second field, yet it keeps its line and shows the same text as
    // group 0.
    CString own;
    k->param()->getValueText(0, own, -1, -1);
    EXPECT_EQ(str(items->children[3]->getAttrString("value")), str(own));

    CAttributeMap r;
    ASSERT_EQ(objtest::takeMessage(k->onMouseRelease(&r)), "<no error>");
    EXPECT_FALSE(k->isMultiChangeShown);
    EXPECT_FALSE(k->controller->isMultiChange);

    // Fewer groups the next time: the surplus lines are released.
    setEntries(groups, {"Bass;2", "Own;1"});
    // The same press map still carries is-alt, so this opens the pop-up again with the shortened
    // list. The lines are counted only after pumping, once the surplus ones have gone.
    ASSERT_EQ(objtest::takeMessage(k->onMousePress(&p)), "<no error>");
    while (platform::pump() > 0) {
    }
    EXPECT_EQ(items->children.count(), 2);
    k->onMouseRelease(&r);
}

}  // namespace
}  // namespace knobtest
}  // namespace qel::ifacetest
