// The UI param controller over a real UI param, bridge and interface client: drags with the
// drag factors, end limits, discrete snapping, wheel steps, resets, the update timer and its
// flush, multi-change, linked drags, scale events, and a window closed mid-drag.
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "tests/Interface/ControllerFixture.h"

namespace qel::ifacetest {
namespace uiparamcontrollertest {
namespace {

// Default factors of the global settings, computed here from their definitions.
const double kDrag = 0.05 * std::pow(0.001 / 0.05, 0.8);
const double kWheel = 0.2 * std::pow(0.005 / 0.2, 0.5);
const double kShift = 1.0 / (1.5 * std::pow(10.0 / 1.5, 0.5));

class UIParamControllerTest : public ControllerFixture {
protected:
    // Normalised value of the UI param's element in its own group, read from the mirror.
    static double norm(CUIParam* p, int32_t element = 0, int32_t group = -1) {
        return p->getElementData(element, group).values[0];
    }
    // A press at y, moves to each y in turn, a release.
    void drag(CUIParamController* c, double from, std::vector<double> moves, bool fine = false, bool endLimited = true) {
        pointerTo(from);
        c->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
        for (double y : moves) {
            pointerTo(y);
            c->dragEdit(fine, false, endLimited);
        }
        c->endEdit();
    }
};

TEST_F(UIParamControllerTest, PressAndReleaseWithoutMovementSendNothing) {
    build({"gain"});
    Control k = control("knob", "ui.gain-bridge");
    received();
    const size_t steps = undoTitles(client).size();
    drag(k.controller, 100.0, {});
    drag(k.controller, 100.0, {100.0});  // a move that goes nowhere still sends its value
    EXPECT_EQ(count(received(), "update-param"), 1);
    EXPECT_EQ(undoTitles(client).size(), steps + 1);
    EXPECT_FALSE(k.controller->isDragActive);
    EXPECT_EQ(k.param->editDepth, 0);
}

TEST_F(UIParamControllerTest, DragRaisesByTheDragFactorAsOneUndoStepInsideOneHostGesture) {
    struct Case {
        bool fine;
        double sensitivity;
        double expected;  // normalised change of a 100-pixel drag upwards
    };
    for (const Case& c : {Case{false, 1.0, 100 * kDrag}, Case{true, 1.0, 100 * kDrag * kShift},
                          Case{false, 2.0, 200 * kDrag}}) {
        SCOPED_TRACE(c.fine);
        build({"gain"});
        const std::string s = std::to_string(c.sensitivity);
        Control k = control("knob", "ui.gain-bridge", {}, {{"sensitivity", s.c_str()}});
        const double start = norm(k.param);
        provider.edits.clear();
        const size_t steps = undoTitles(client).size();
        drag(k.controller, 200.0, {180.0, 150.0, 100.0}, c.fine);
        EXPECT_NEAR(norm(k.param) - start, c.expected, 1e-9);
        EXPECT_EQ(undoTitles(client).size(), steps + 1);
        EXPECT_EQ(undoTitles(client).back(), "gain change (1)");
        EXPECT_EQ(provider.edits, (std::vector<std::string>{"begin 0/0", "end 0/0"}));
        tree.reset();
    }
    EXPECT_NEAR(100 * kDrag, 0.2187, 1e-4);
    EXPECT_NEAR(100 * kDrag * kShift, 0.05646, 1e-5);
}

TEST_F(UIParamControllerTest, EndLimitFreezesTheOffsetPastTheEnd) {
    // From the default (0.505) up in 10-pixel steps: the step to 230 pixels passes 1.0001;
    // the drag goes on to 500 pixels, then 10 pixels back.
    struct Case {
        bool endLimited;
        bool backBelowTop;  // the 10 pixels back already leave 1
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        build({"gain"});
        Control k = control("knob", "ui.gain-bridge");
        pointerTo(1000.0);
        k.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
        for (double y = 990.0; y >= 500.0; y -= 10.0) {
            pointerTo(y);
            k.controller->dragEdit(false, false, c.endLimited);
        }
        EXPECT_DOUBLE_EQ(norm(k.param), 1.0);
        pointerTo(510.0);
        k.controller->dragEdit(false, false, c.endLimited);
        EXPECT_EQ(norm(k.param) < 1.0, c.backBelowTop) << c.endLimited;
        if (c.endLimited) {
            EXPECT_NEAR(norm(k.param), 0.505 + 220 * kDrag, 1e-9);
        }
        k.controller->endEdit();
        tree.reset();
    }
}

TEST_F(UIParamControllerTest, DiscreteValuesSnapInDirectDragsOnly) {
    build({"slope"});  // whole values 0 .. 4
    Control k = control("knob", "ui.slope-bridge");
    Control timed = control("timed", "ui.slope-bridge", {}, {{"update-fps", "15"}});
    Control absolute = control("absolute", "ui.slope-bridge");
    const double perPixel = kDrag;
    // 70 pixels: 0.153 normalised, 0.61 of a step: a direct drag lands on 1 (0.25).
    drag(k.controller, 200.0, {130.0});
    EXPECT_DOUBLE_EQ(norm(k.param), 0.25);
    drag(timed.controller, 200.0, {130.0});  // from 0.25: 0.25 + 0.153, unsnapped
    EXPECT_NEAR(norm(timed.param), 0.25 + 70 * perPixel, 1e-9);
    absolute.controller->beginEdit(CUIParamController::kModeAbsolute, 0, 1, nullptr);
    absolute.controller->setEditPosition(0.3);
    absolute.controller->endEdit();
    EXPECT_NEAR(norm(absolute.param), 0.3, 1e-12);
}

TEST_F(UIParamControllerTest, WheelStepsOneWholeStepOfADiscreteRangeWhereverItStarts) {
    build({"gain", "slope", "mode"});
    Control gain = control("gain", "ui.gain-bridge");
    Control slope = control("slope", "ui.slope-bridge");  // 0 .. 4
    Control mode = control("mode", "ui.mode-bridge");     // 1 .. 5
    struct Case {
        Control* k;
        double delta;
        bool fine;
        double step;
    };
    for (const Case& c : {Case{&gain, 1.0, false, kWheel}, Case{&gain, -1.0, true, -kWheel * kShift},
                          Case{&slope, 1.0, false, 0.25}, Case{&mode, 1.0, false, 0.25},
                          Case{&mode, 1.0, false, 0.25}, Case{&mode, -1.0, false, -0.25}}) {
        const double before = norm(c.k->param);
        c.k->controller->wheelEdit(c.delta, 0, 1, c.fine);
        EXPECT_NEAR(norm(c.k->param) - before, c.step, 1e-9) << objtest::str(c.k->owner->fullName);
    }
    EXPECT_NEAR(kWheel, 0.031623, 1e-6);
    EXPECT_NEAR(kWheel * kShift, 0.0081650, 1e-7);
    EXPECT_DOUBLE_EQ(value(audioParams[2]), 2.0);  // mode: 1, 2, 3, 2
    // At the top a step up stays at the top.
    for (int i = 0; i < 6; ++i) mode.controller->wheelEdit(1.0, 0, 1, false);
    EXPECT_DOUBLE_EQ(value(audioParams[2]), 5.0);
}

TEST_F(UIParamControllerTest, WheelMessagesMergeIntoOneUndoStepAndMoveTheStartOfAPendingDrag) {
    build({"gain"});
    Control k = control("knob", "ui.gain-bridge");
    const double start = norm(k.param);
    const size_t steps = undoTitles(client).size();
    k.controller->wheelEdit(1.0, 0, 1, false);
    k.controller->wheelEdit(1.0, 0, 1, false);
    EXPECT_EQ(undoTitles(client).size(), steps + 1) << "wheel steps of one element merge";

    // Between press and first move the wheel shifts the start; once editing it does nothing.
    pointerTo(200.0);
    k.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
    k.controller->wheelEdit(1.0, 0, 1, false);
    pointerTo(190.0);
    k.controller->dragEdit(false, false, true);
    EXPECT_NEAR(norm(k.param), start + 3 * kWheel + 10 * kDrag, 1e-9);
    k.controller->wheelEdit(1.0, 0, 1, false);
    EXPECT_NEAR(norm(k.param), start + 3 * kWheel + 10 * kDrag, 1e-9);
    k.controller->endEdit();
}

TEST_F(UIParamControllerTest, DoubleClickResetsToTheDefaultWithAnUndoStep) {
    build({"gain"});
    Control k = control("knob", "ui.gain-bridge");
    drag(k.controller, 200.0, {100.0});
    ASSERT_NE(value(audioParams[0]), 1.0);
    k.controller->resetElements(0, 1);
    EXPECT_DOUBLE_EQ(value(audioParams[0]), 1.0);
    EXPECT_EQ(undoTitles(client).back(), "gain reset (1)");
}

TEST_F(UIParamControllerTest, TheUpdateTimerCoalescesDragValuesAndTheReleaseFlushesTheLast) {
    static int64_t nowMs = 0;
    nowMs = 1000;
    platform::setClock([] { return nowMs; });
    build({"gain"});
    Control k = control("knob", "ui.gain-bridge", {}, {{"update-fps", "15"}});
    ASSERT_NE(k.controller->updateTimer, nullptr);
    EXPECT_EQ(k.controller->updateTimer->getAttrInt("fps"), 15);
    received();
    provider.edits.clear();
    // One second of moves, one pixel up every 5 ms, the pump running as the host's idle does.
    pointerTo(1000.0);
    k.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
    for (int i = 1; i <= 200; ++i) {
        pointerTo(1000.0 - i);
        k.controller->dragEdit(false, false, true);
        nowMs += 5;
        while (platform::pump() > 0) {
        }
    }
    const int ticked = count(received(), "update-param");
    EXPECT_GE(ticked, 14);
    EXPECT_LE(ticked, 16);
    pointerTo(790.0);  // a last move after the last tick
    k.controller->dragEdit(false, false, true);
    EXPECT_EQ(count(received(), "update-param"), 0);
    k.controller->endEdit();
    EXPECT_EQ(count(received(), "update-param"), 1);
    EXPECT_NEAR(norm(k.param), 0.505 + 210 * kDrag, 1e-9);
    EXPECT_EQ(provider.edits, (std::vector<std::string>{"begin 0/0", "end 0/0"}));

    // Back to 0: the timer goes, the next drag sends at once.
    viewtest::set(k.controller, "update-fps", "0");
    while (platform::pump() > 0) {
    }
    EXPECT_EQ(k.controller->updateTimer, nullptr);
    EXPECT_EQ(k.controller->findObject(CString(".update-timer")), nullptr);
    pointerTo(700.0);
    k.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
    pointerTo(710.0);
    k.controller->dragEdit(false, false, true);
    EXPECT_EQ(count(received(), "update-param"), 1);
    k.controller->endEdit();
    platform::setClock({});
}

TEST_F(UIParamControllerTest, MultiChangeAddsTheChangeToEachActiveGroupClampedPerGroup) {
    build({"gain"});
    auto* groups = static_cast<CValueList*>(make(tree->ui, "ui:value-list-manual", "active-groups"));
    CStringArray items;
    for (const char* s : {"One;1", "Two;2", "Three;3", "Bad;x", "Plain"}) items.add(CString(s));
    ASSERT_EQ(objtest::takeMessage(groups->setEntries(items)), "<no error>");
    hostSet(audioParams[0], 1, 0, {-40.0});
    hostSet(audioParams[0], 2, 0, {95.0});
    Control k = control("knob", "ui.gain-bridge", {}, {{"active-audio-groups", "ui.active-groups"}});
    k.controller->isMultiChange = true;
    const double d = 40 * kDrag;  // 40 pixels up
    drag(k.controller, 200.0, {160.0});
    EXPECT_NEAR(value(audioParams[0], 0), 1.0 + d * 200.0, 1e-6);
    EXPECT_NEAR(value(audioParams[0], 1), -40.0 + d * 200.0, 1e-6);
    EXPECT_DOUBLE_EQ(value(audioParams[0], 2), 100.0);
    EXPECT_EQ(undoTitles(client).back(), "gain change (1, 2, 3)");
    // Groups that "Bad;x" might stand for take no part: the own group moved once.
    EXPECT_EQ(k.controller->editGroups.count(), 3);
    // A double click resets the element in every group that multi-change names now.
    k.controller->resetElements(0, 1);
    for (int32_t g : {0, 1, 2}) EXPECT_DOUBLE_EQ(value(audioParams[0], g), 1.0) << g;
    hostSet(audioParams[0], 1, 0, {-40.0});
    k.controller->isMultiChange = false;
    k.controller->resetElements(0, 1);
    EXPECT_DOUBLE_EQ(value(audioParams[0], 1), -40.0) << "after multi-change is off, only the own group";
}

TEST_F(UIParamControllerTest, AFollowerOnTheLeadersBridgeSendsUnderTheLeadersStep) {
    build({"bands"});
    Control leader = control("leader", "ui.bands-bridge");
    Control follower = control("follower", "ui.bands-bridge", {{"element", "1"}});
    const size_t steps = undoTitles(client).size();
    provider.edits.clear();
    pointerTo(200.0);
    leader.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
    follower.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, leader.controller);
    pointerTo(190.0);
    leader.controller->dragEdit(false, false, true);
    follower.controller->dragEdit(false, false, false);
    EXPECT_FALSE(follower.controller->isEditOpen);
    follower.controller->endEdit();
    leader.controller->endEdit();
    EXPECT_EQ(undoTitles(client).size(), steps + 1);
    EXPECT_NEAR(value(audioParams[0], 0, 0), 5.0 + 10 * kDrag * 200.0, 1e-6);
    EXPECT_NEAR(value(audioParams[0], 0, 1), 6.0 + 10 * kDrag * 200.0, 1e-6);
}

TEST_F(UIParamControllerTest, ScaleEventsStretchTheRunAboutItsCentre) {
    build({"bands"});  // two elements: 5 and 6 of -100 .. 100 (0.525 and 0.53)
    Control curve = control("curve", "ui.bands-bridge");
    Control axis = control("axis", "ui.bands-bridge", {}, {{"is-axis-zero", "true"}});
    CAttributeMap none;
    ASSERT_EQ(objtest::takeMessage(curve.controller->runEventParams(CString("scale"), &none)), "<no error>");
    EXPECT_NEAR(value(audioParams[0], 0, 0), 5.5, 1e-9);
    EXPECT_NEAR(value(audioParams[0], 0, 1), 5.5, 1e-9);
    CAttributeMap mirror;
    mirror.getOrInsertCStr("scale").setFromText("-1.0");
    ASSERT_EQ(objtest::takeMessage(axis.controller->runEventParams(CString("scale"), &mirror)), "<no error>");
    EXPECT_NEAR(value(audioParams[0], 0, 0), -5.5, 1e-9);

    // The whole run counts as many elements as "ui-param-count" says, rounded half away
    // from zero; 0 or less edits nothing.
    make(curve.owner, "ui:ui-param", "count", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0.4"}});
    viewtest::set(curve.controller, "ui-param-count", "^count");
    CAttributeMap half;
    half.getOrInsertCStr("scale").setFromText("0.5");
    received();
    ASSERT_EQ(objtest::takeMessage(curve.controller->runEventParams(CString("scale"), &half)), "<no error>");
    EXPECT_EQ(count(received(), "update-param"), 0);
    viewtest::set(curve.owner->findObject(CString(".count")), "shared-attribute-value", "1.5");
    ASSERT_EQ(objtest::takeMessage(curve.controller->runEventParams(CString("scale"), &half)), "<no error>");
    EXPECT_EQ(count(received(), "update-param"), 2);

    // Scale drags about the axis: 10 pixels down shrink by dragFactor x 10; more than
    // 1 / dragFactor pixels turn the factor negative and mirror the values.
    for (double pixels : {10.0, 600.0}) {
        const double before = value(audioParams[0], 0, 1);
        pointerTo(0.0);
        CAttributeMap params;
        ASSERT_EQ(objtest::takeMessage(axis.controller->runEventParams(CString("start-scale"), &params)), "<no error>");
        pointerTo(pixels);
        ASSERT_EQ(objtest::takeMessage(axis.controller->runEventParams(CString("advance-scale"), &params)),
                  "<no error>");
        ASSERT_EQ(objtest::takeMessage(axis.controller->runEvent(CString("finish-scale"))), "<no error>");
        EXPECT_NEAR(value(audioParams[0], 0, 1), before * (1 - pixels * kDrag), 1e-6) << pixels;
    }
    EXPECT_GT(value(audioParams[0], 0, 1), 0.0) << "mirrored";
}

// The window that holds a control goes away mid-drag: the values reach the audio side, the
// step is kept and the host's gesture ends.
TEST_F(UIParamControllerTest, ClosingTheWindowMidDragEndsTheHostGesture) {
    for (const char* fps : {"0", "15"}) {
        SCOPED_TRACE(fps);
        build({"gain"});
        Control k = control("knob", "ui.gain-bridge", {}, {{"update-fps", fps}});
        provider.edits.clear();
        const size_t steps = undoTitles(client).size();
        pointerTo(200.0);
        k.controller->beginEdit(CUIParamController::kModeDrag, 0, 1, nullptr);
        pointerTo(100.0);
        k.controller->dragEdit(false, false, true);
        CObject::destroyTree(k.owner);
        EXPECT_EQ(provider.edits, (std::vector<std::string>{"begin 0/0", "end 0/0"}));
        EXPECT_NEAR(value(audioParams[0]), 1.0 + 100 * kDrag * 200.0, 1e-6);
        EXPECT_EQ(undoTitles(client).size(), steps + 1);
        tree.reset();
    }
}

}  // namespace
}  // namespace uiparamcontrollertest
}  // namespace qel::ifacetest
