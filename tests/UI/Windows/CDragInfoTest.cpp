// The pointer state of an editor and the drag state: steps, limits, locks, fine mode, linked
// drags and the pointer moves of a drag.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Windows/CDragInfo.h"
#include "tests/UI/Windows/InputTestUtil.h"

namespace qel {
namespace cdraginfotest {
namespace {

using inputtest::InputTree;

// One event sets the position and the previous position together, so a fresh pointer event by
// itself shows no movement between the two.
TEST(HIDInfo, PointerEventsSetPositionFlagsAndPrevious) {
    CHIDInfo hid;
    // Preset to true so that the false checks below prove the event clears these flags, rather
    // than finding them at their defaults.
    hid.isAlt = hid.isButtonL = hid.isButtonR = true;
    CAttributeMap p = inputtest::move(100, -5, {{"is-ctrl", "1"}, {"is-shift", "1"}});
    hid.updateFromEvent(&p);
    EXPECT_EQ(hid.x, 100);
    EXPECT_EQ(hid.y, -5);
    EXPECT_EQ(hid.prevX, 100);
    EXPECT_EQ(hid.prevY, -5);
    EXPECT_TRUE(hid.isCtrl);
    EXPECT_TRUE(hid.isShift);
    // An extra-button event carries no left/right/alt flags: they read as up.
    EXPECT_FALSE(hid.isAlt);
    EXPECT_FALSE(hid.isButtonL);
    EXPECT_FALSE(hid.isButtonR);

    // A key event replaces the modifier state as a whole: ctrl was set by the pointer event above
    // and goes back to false here, because this key carries only alt.
    CAttributeMap k = inputtest::key('a', false, false, true);
    hid.updateModifiersFromEvent(&k);
    EXPECT_TRUE(hid.isAlt);
    EXPECT_FALSE(hid.isCtrl);
    EXPECT_EQ(hid.x, 100) << "keys leave the position alone";
}

// Reads the headless platform state instead of an event. That state outlives the test, so the keys
// pressed here are released again at the end; otherwise later tests in the process would see them
// held.
TEST(HIDInfo, UpdateReadsThePointerAndTheKeysNow) {
    platform::headless::setPointerPosition(640, 480);
    platform::headless::setKeyDown(platform::kVkControl, true, true);
    platform::headless::setKeyDown(platform::kVkRButton, true, true);
    struct Case {
        bool readPosition, alsoPrevious;
        double x, prevX;
    };
    // The two arguments are independent of the key state. With false, false the preset 1 and 2
    // survive; true, false reads 640 into x only; true, true writes it to both. The flags are
    // refreshed in every case, which also clears the preset shift.
    for (const Case& k : {Case{false, false, 1, 2}, Case{true, false, 640, 2}, Case{true, true, 640, 640}}) {
        CHIDInfo hid;
        hid.x = 1;
        hid.prevX = 2;
        hid.isShift = true;
        hid.update(k.readPosition, k.alsoPrevious);
        EXPECT_EQ(hid.x, k.x);
        EXPECT_EQ(hid.prevX, k.prevX);
        EXPECT_TRUE(hid.isCtrl);
        EXPECT_TRUE(hid.isButtonR);
        EXPECT_FALSE(hid.isShift);
        EXPECT_FALSE(hid.isButtonL);
    }
    platform::headless::setKeyDown(platform::kVkControl, false, true);
    platform::headless::setKeyDown(platform::kVkRButton, false, true);
}

// Records the position each handler saw when it was told.
struct Watcher : CHIDInfoUpdateHandler {
    explicit Watcher(CHIDInfo& h) : hid(h) {}
    // Copies the values at the moment of the call, so a position stored only after the handlers
    // ran would show up as a wrong entry.
    void handleHIDInfoUpdate() override { seen.push_back({hid.x, hid.y, hid.prevX, hid.prevY}); }
    CHIDInfo& hid;
    std::vector<std::vector<double>> seen;
};

TEST(HIDInfo, ProgramMovesTellEveryHandlerWithThePositionStored) {
    CHIDInfo hid;
    Watcher a(hid), b(hid);
    hid.addUpdateHandler(&a);
    hid.addUpdateHandler(&b);
    hid.addUpdateHandler(&a);
    EXPECT_EQ(hid.updateHandlers.size(), 2u) << "registered once";
    hid.pointerMovedByProgram(30, 40);
    // The previous position equals the new one, so a move made by the program does not look like a
    // movement of the user's hand. One entry per watcher also shows that the repeated registration
    // of a caused no second call.
    const std::vector<std::vector<double>> want = {{30, 40, 30, 40}};
    EXPECT_EQ(a.seen, want);
    EXPECT_EQ(b.seen, want);
    hid.removeUpdateHandler(&a);
    ASSERT_EQ(hid.updateHandlers.size(), 1u);
    EXPECT_EQ(hid.updateHandlers[0], &b);
}

// A view inside the editor tree with the global settings present.
struct DragTree : InputTree {
    // The creator must be registered before the settings child is made, and once per process is
    // enough. The pointer record is cleared last, so tests count hides, shows and warps from zero.
    DragTree() {
        static const bool registered = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable}};
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)registered;
        expectOk(ui->createChild(settings, CString("ui:global-settings"), CString("global-settings"), false));
        set(settings, "shift-key-precision", "0.5");
        v = view(main, "v", 50, 20, 100, 60);
        layoutMain();
        platform::resetPointerRecord();
    }
    // A pointer event at the screen point (what every mouse event does before views see it).
    void pointer(double x, double y) {
        // Only the shared state changes here and no update handler is told; a drag notices the new
        // position at its next update().
        shared->hidInfo.x = shared->hidInfo.prevX = x;
        shared->hidInfo.y = shared->hidInfo.prevY = y;
    }
    static void set(CObject* o, const char* n, const char* value) { viewtest::set(o, n, value); }
    CGlobalSettings* settings = nullptr;
    CView* v = nullptr;
};

TEST(DragInfo, StepsOffsetsAndFineFactor) {
    DragTree t;
    CDragInfo d;
    t.pointer(200, 100);
    ASSERT_EQ(d.beginDrag(t.v, nullptr, false, false, false), nullptr);
    EXPECT_EQ(t.shared->hidInfo.updateHandlers.size(), 1u);
    t.pointer(210, 95);
    d.update(false);
    // A step is the distance from the position of the last update: 210 - 200 and 95 - 100.
    EXPECT_DOUBLE_EQ(d.stepX, 10);
    EXPECT_DOUBLE_EQ(d.stepY, -5);
    d.update(false);
    EXPECT_DOUBLE_EQ(d.stepX, 0) << "no pointer event in between: no movement";
    t.pointer(220, 95);
    d.update(true);
    // 1.5 * sqrt(20 / 3) is about 3.873, so the factor is about 0.2582. The raw step of 10 becomes
    // about 2.58, and the offset adds it to the earlier full step: about 12.58.
    const double fine = 1.0 / (1.5 * std::sqrt(20.0 / 3.0));
    EXPECT_NEAR(fine, 0.2582, 1e-4);
    EXPECT_DOUBLE_EQ(d.stepX, 10 * fine);
    EXPECT_DOUBLE_EQ(d.offsetX, 10 + 10 * fine);
    EXPECT_DOUBLE_EQ(d.offsetY, -5);

    // A drag linked to this one copies its steps; its own locks still apply.
    CDragInfo follower;
    ASSERT_EQ(follower.beginDrag(t.v, &d, false, false, false), nullptr);
    // The follower starts while the pointer is at 220 but takes over the origin of the drag it is
    // linked to.
    EXPECT_EQ(follower.originX, 200);
    follower.lockY = true;
    follower.lockValueY = 7;
    t.pointer(230, 105);
    // The leading drag is updated first, because the follower takes the step that the leader has
    // just computed.
    d.update(false);
    follower.update(false);
    EXPECT_DOUBLE_EQ(follower.stepX, 10);
    EXPECT_DOUBLE_EQ(follower.stepY, 0);
    EXPECT_DOUBLE_EQ(follower.offsetX, 10);
    EXPECT_DOUBLE_EQ(follower.offsetY, 7);

    // Started again without endDrag() in between. The two entries are this drag and the follower,
    // and both must be gone after their endDrag() calls.
    ASSERT_EQ(d.beginDrag(t.v, nullptr, false, false, false), nullptr);
    EXPECT_EQ(t.shared->hidInfo.updateHandlers.size(), 2u) << "a restarted drag keeps one entry";
    d.endDrag();
    follower.endDrag();
    EXPECT_TRUE(t.shared->hidInfo.updateHandlers.empty());
    EXPECT_DOUBLE_EQ(d.totalX, 0) << "restarted at 230";
}

TEST(DragInfo, LimitModeTrimsStepsAndNormalModeClampsOffsets) {
    DragTree t;
    CDragInfo d;
    t.pointer(0, 0);
    d.beginDrag(t.v, nullptr, false, false, false);
    d.setRange(-50, 50);
    struct Move {
        double to, step, offset, total;
    };
    // From 30 to 60 the raw movement is 30, but only 20 fits below the limit of 50. At 70 nothing
    // fits. Turning back to 50 lowers the offset at once to 30, since the overshoot is not kept,
    // while the total follows the raw pointer throughout.
    const Move moves[] = {{30, 30, 30, 30}, {60, 20, 50, 60}, {70, 0, 50, 70}, {50, -20, 30, 50}};
    for (const Move& m : moves) {
        t.pointer(m.to, 0);
        d.update(false);
        EXPECT_DOUBLE_EQ(d.stepX, m.step) << "to " << m.to;
        EXPECT_DOUBLE_EQ(d.offsetX, m.offset) << "to " << m.to;
        EXPECT_DOUBLE_EQ(d.totalX, m.total) << "to " << m.to;
    }

    CDragInfo n;
    t.pointer(0, 0);
    n.beginDrag(t.v, nullptr, false, false, false);
    // A maximum set directly, without setRange(), leaves limit mode off: the offset is clamped to
    // 100 but the step is not trimmed.
    n.hasMaxX = true;
    n.maxX = 100;
    t.pointer(150, 0);
    n.update(false);
    EXPECT_DOUBLE_EQ(n.offsetX, 100);
    EXPECT_DOUBLE_EQ(n.stepX, 150) << "the step reports the raw movement";

    n.offsetX = 0;
    // The sign of the offset picks the side that is limited: at 0 the earlier maximum of 100 is
    // dropped and a minimum is set, while at 12 the maximum becomes 12.
    n.limitToCurrent();
    EXPECT_TRUE(n.hasMinX);
    EXPECT_FALSE(n.hasMaxX) << "offset 0 sets a minimum";
    EXPECT_DOUBLE_EQ(n.minX, 0);
    n.offsetX = 12;
    n.limitToCurrent();
    EXPECT_TRUE(n.hasMaxX);
    EXPECT_DOUBLE_EQ(n.maxX, 12);

    // The second rectangle may travel until it just leaves the first on either side. In x that is
    // 0 - (90 + 20) = -110 to 100 - 90 = 10, in y 0 - (40 + 20) = -60 to 100 - 40 = 60.
    n.setRangeFromRects(CDragRect{0, 0, 100, 100}, CDragRect{90, 40, 20, 20});
    EXPECT_FALSE(n.isLimitMode);
    EXPECT_EQ((std::vector<double>{n.minX, n.maxX, n.minY, n.maxY}), (std::vector<double>{-110, 10, -60, 60}));
}

TEST(DragInfo, PointerHiddenWrappedAndReturnedToTheOrigin) {
    DragTree t;
    CDragInfo d;
    t.pointer(200, 100);  // inside v: window 100,50 + view 50,20 .. 150,80
    d.beginDrag(t.v, nullptr, false, true, true);
    t.pointer(260, 100);  // past the right edge at 250
    d.update(false);
    EXPECT_EQ(platform::pointerRecord().hideCount, 1);
    d.update(false);
    EXPECT_EQ(platform::pointerRecord().hideCount, 1) << "hidden once";
    EXPECT_FALSE(t.shared->hidInfo.isPointerShown);

    d.restoreCursor(false);
    EXPECT_EQ(platform::pointerRecord().x, 150) << "wrapped to the left edge";
    EXPECT_EQ(platform::pointerRecord().y, 100);
    // The last position moves along with the wrapped pointer. If it stayed at 260, the event at
    // 150 would count as a step of -110.
    EXPECT_DOUBLE_EQ(d.lastX, 150);
    EXPECT_TRUE(skipNextPointerMove);
    t.pointer(150, 100);
    d.update(false);
    EXPECT_DOUBLE_EQ(d.stepX, 0) << "the jump counts no movement";
    EXPECT_DOUBLE_EQ(d.offsetX, 60);

    // Another drag's program move resets this drag's last position to its origin.
    t.shared->hidInfo.pointerMovedByProgram(300, 300);
    // The last position becomes 200, the origin of this drag, and not the 300 that the program
    // moved to.
    EXPECT_DOUBLE_EQ(d.lastX, 200);

    d.endDrag();
    EXPECT_EQ(platform::pointerRecord().x, 200) << "back at the origin";
    EXPECT_EQ(platform::pointerRecord().y, 100);
    EXPECT_EQ(platform::pointerRecord().showCount, 1);
    EXPECT_TRUE(t.shared->hidInfo.isPointerShown);
    EXPECT_FALSE(d.isActive);
    // Ending clears the offset but not the total, so the distance dragged can still be read
    // afterwards.
    EXPECT_DOUBLE_EQ(d.offsetX, 0);
    EXPECT_DOUBLE_EQ(d.totalX, 60) << "totals stay";

    // Tablet mode: the same steps, but the pointer is never hidden, moved or wrapped.
    DragTree::set(t.settings, "tablet-mode", "true");
    // The first half of the test left hides and warps in the record, so it is cleared before
    // counting none.
    platform::resetPointerRecord();
    t.pointer(200, 100);
    d.beginDrag(t.v, nullptr, false, true, true);
    t.pointer(400, 100);
    d.update(false);
    d.restoreCursor(false);
    d.restoreCursor(true);
    d.centerCursor(CDragRect{0, 0, 10, 10});
    d.endDrag();
    EXPECT_EQ(platform::pointerRecord().warpCount, 0);
    EXPECT_EQ(platform::pointerRecord().hideCount, 0);
    EXPECT_DOUBLE_EQ(d.totalX, 200);
}

TEST(DragInfo, CentreAndDistance) {
    DragTree t;
    CDragInfo d;
    EXPECT_EQ(d.getDistance(), 0) << "no view";
    t.pointer(200, 100);
    d.beginDrag(t.v, nullptr, true, false, false);
    t.pointer(203, 104);
    // The distance is the straight line from the origin: 3 across and 4 down give 5.
    EXPECT_DOUBLE_EQ(d.getDistance(), 5);
    d.centerCursor(CDragRect{10, 20, 30, 40});
    // Window 100,50 + view 50,20 + centre 25,40.
    EXPECT_EQ(platform::pointerRecord().x, 175);
    EXPECT_EQ(platform::pointerRecord().y, 110);
    // Centring moves the origin as well as the pointer, so later distances are measured from the
    // centre.
    EXPECT_DOUBLE_EQ(d.originX, 175);
    EXPECT_DOUBLE_EQ(d.originY, 110);
    // This drag began with its third argument true, which makes it vertical, so the range goes to
    // y and x stays without a minimum.
    d.setRange(-5, 5);
    EXPECT_TRUE(d.hasMinY && d.hasMaxY && !d.hasMinX) << "vertical drags limit y";
    d.endDrag();
}

}  // namespace
}  // namespace cdraginfotest
}  // namespace qel
