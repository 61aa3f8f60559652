// The scroll bar's model on tables of cases: offsets clamped into the content, ratios clamped to
// the minimum and kept at the start, centre or end, the thumb held at 40 pixels, and the thumb
// parts and hit zones placed from the thumb.
#include <gtest/gtest.h>

#include <algorithm>

#include "Sources/UI/Controls/CScrollerModel.h"

namespace qel {
namespace cscrollermodeltest {
namespace {

using Mode = CScrollerModel::RatioMode;

// Writes the four fields directly, so a test can begin in a state that the setters would reach
// only through several steps. Nothing is clamped here: the caller must pass values that fit
// together, such as an offset of at most 1 - ratio. The other members keep their defaults.
CScrollerModel at(double offset, double ratio, double thumbPos, double thumbSize) {
    CScrollerModel m;
    m.offset = offset;
    m.ratio = ratio;
    m.thumbPos = thumbPos;
    m.thumbSize = thumbSize;
    return m;
}

// Holds the rules that must be true after any setter. The 1e-12 slack absorbs rounding in sums
// such as offset + ratio, while the bounds 0 and 1 themselves are checked without slack. barLength
// must be above 0 because it is a divisor.
void expectInvariants(const CScrollerModel& m, double barLength, double minRatio, const char* where) {
    // The shortest thumb as a share of the bar: 40 / 200 = 0.2 on a bar of 200 pixels, and 30 / 30
    // = 1.0 on one of 30, where the bar itself is shorter than 40 pixels.
    const double minThumb = std::min(barLength, 40.0) / barLength;
    EXPECT_GE(m.offset, 0.0) << where;
    EXPECT_LE(m.offset, 1.0 - m.ratio + 1e-12) << where;
    EXPECT_GE(m.ratio, minRatio - 1e-12) << where;
    EXPECT_LE(m.ratio, 1.0) << where;
    EXPECT_GE(m.thumbSize, minThumb - 1e-12) << where;
    EXPECT_GE(m.thumbPos, 0.0) << where;
    EXPECT_LE(m.thumbPos, 1.0 - m.thumbSize + 1e-12) << where;
}

struct OffsetCase {
    const char* what;
    double ratio;
    double request;
    double expected;
};

TEST(CScrollerModel, SetOffsetClampsIntoTheContent) {
    const OffsetCase cases[] = {
        {"below 0 moves to 0", 0.3, -0.5, 0.0},
        {"past the end stops at 1 - ratio", 0.3, 2.0, 0.7},
        {"inside is kept", 0.3, 0.25, 0.25},
        {"a whole view cannot move", 1.0, 0.5, 0.0},
    };
    for (const OffsetCase& c : cases) {
        // Keeps the starting state valid for each ratio: 0.3 starts at 0.1, but 1.0 has to start
        // at 0 because a whole view leaves no room to move.
        const double start = std::min(0.1, 1.0 - c.ratio);
        // Thumb and range start out identical, so the thumb is not held at its minimum and must
        // land on the same clamped value as the offset.
        CScrollerModel m = at(start, c.ratio, start, c.ratio);
        // The result is not checked because it differs by case: with ratio 1.0 the request 0.5 is
        // clamped to 0, which is where the model already stands.
        m.setOffset(c.request, true);
        EXPECT_DOUBLE_EQ(m.offset, c.expected) << c.what;
        EXPECT_DOUBLE_EQ(m.thumbPos, c.expected) << c.what << ": the thumb follows one to one";
    }
}

TEST(CScrollerModel, ChangesOfAtMostTwoToTheMinus52ChangeNothing) {
    CScrollerModel m = at(0.25, 0.5, 0.25, 0.5);
    EXPECT_FALSE(m.setOffset(0.25 + 1e-17, true));
    EXPECT_FALSE(m.setRatio(0.5 + 1e-17, Mode::KeepCentre, 200.0, 0.1));
    EXPECT_DOUBLE_EQ(m.offset, 0.25);
    EXPECT_DOUBLE_EQ(m.ratio, 0.5);
    EXPECT_TRUE(m.setOffset(0.3, true));
    // The request 0.2 lies above the minimum 0.1 and differs from the current 0.5, so only the bar
    // length of 0.05 can be the reason for the refusal.
    EXPECT_FALSE(m.setRatio(0.2, Mode::KeepCentre, 0.05, 0.1)) << "a bar shorter than 0.1 pixel";
}

TEST(CScrollerModel, ThumbIsNeverShorterThanFortyPixels) {
    // 200 pixels, zoomed to 5%: the thumb stays 40 pixels and is centred on the range.
    CScrollerModel m;
    // A new model shows the whole content, so its centre is 0.5. The range becomes 0.5 - 0.025 =
    // 0.475 onwards, and the thumb, held at 40 / 200 = 0.2, starts at 0.5 - 0.1 = 0.4.
    ASSERT_TRUE(m.setRatio(0.05, Mode::KeepCentre, 200.0, 0.0));
    EXPECT_DOUBLE_EQ(m.ratio, 0.05);
    EXPECT_DOUBLE_EQ(m.offset, 0.475);
    EXPECT_DOUBLE_EQ(m.thumbSize, 0.2);
    EXPECT_DOUBLE_EQ(m.thumbPos, 0.4);
    // The real range is laid out from offset and ratio, not from the thumb: 0.475 * 200 = 95 and
    // 0.05 * 200 = 10, while the held thumb covers 80 to 120.
    const CScrollerModel::Layout l = m.layoutThumb(200.0, {});
    EXPECT_DOUBLE_EQ(l.realRange.start, 95.0);
    EXPECT_DOUBLE_EQ(l.realRange.length, 10.0);

    // 30 pixels: the minimum thumb is the whole bar.
    CScrollerModel s;
    // The range is 0.25 to 0.75, but a thumb of size 1.0 has 0 as its only possible position.
    ASSERT_TRUE(s.setRatio(0.5, Mode::KeepCentre, 30.0, 0.0));
    EXPECT_DOUBLE_EQ(s.thumbSize, 1.0);
    EXPECT_DOUBLE_EQ(s.thumbPos, 0.0);
}

TEST(CScrollerModel, HeldThumbMovesAtHalfSpeedAndIsPushedAtTheEnds) {
    CScrollerModel m;
    ASSERT_TRUE(m.setRatio(0.05, Mode::KeepCentre, 200.0, 0.0));  // range 0.475, thumb 0.4
    // The range moves by 0.02 and stays inside the thumb, so the thumb moves by only 0.01.
    m.setOffset(0.495, true);
    EXPECT_DOUBLE_EQ(m.thumbPos, 0.41) << "half the range's travel";
    // Half speed alone would give 0.41 + 0.2025 = 0.6125, a thumb ending at 0.8125 and leaving the
    // range's end at 0.95 outside. The thumb must contain the range, so it is pushed further.
    m.setOffset(0.9, true);
    EXPECT_DOUBLE_EQ(m.thumbPos, 0.75) << "pushed by the range's end: 0.95 - 0.2";
    m.setOffset(0.95, true);
    EXPECT_DOUBLE_EQ(m.thumbPos, 0.8);
    // Half speed would leave the thumb at 0.8 - 0.425 = 0.375, behind the range's start at 0.1, so
    // this time the start pulls it along.
    m.setOffset(0.1, true);
    EXPECT_DOUBLE_EQ(m.thumbPos, 0.1) << "pushed by the range's start";
    for (int i = 0; i <= 40; ++i) {
        // 37 and 41 share no factor, so the 41 rounds visit each of 0/40 to 40/40 once, in large
        // jumps (0, 37, 33, ...) rather than in order. The thumb position depends on the path
        // taken, which is why jumps matter. The two highest requests lie past the limit 0.95 and
        // are clamped.
        m.setOffset((i * 37 % 41) / 40.0, true);
        expectInvariants(m, 200.0, 0.0, "sweep");
    }
}

// One call of setRatio: the state before it, the request with its mode and lower limit, and the
// offset and ratio afterwards.
struct RatioCase {
    const char* what;
    double offset, ratio;  // before
    double request;
    Mode mode;
    double minRatio;
    double expectedOffset, expectedRatio;
};

TEST(CScrollerModel, SetRatioKeepsTheChosenEnd) {
    // Keeping the centre, 0.4 with 0.2 has its centre at 0.5, so ratio 0.3 starts at 0.5 - 0.15 =
    // 0.35. From 0.79 the same sum gives 0.74, which is cut to 1 - 0.3 = 0.7. Keeping an end never
    // moves that end to make room: with offset 0.1 the end stays at 0.3, so the ratio can reach
    // 0.3 and no more.
    const RatioCase cases[] = {
        {"keep centre: offset moves by half the change", 0.4, 0.2, 0.3, Mode::KeepCentre, 0.1, 0.35, 0.3},
        {"keep centre near the end pins to the end", 0.79, 0.2, 0.3, Mode::KeepCentre, 0.1, 0.7, 0.3},
        {"below the minimum yields the minimum", 0.4, 0.2, 0.01, Mode::KeepCentre, 0.1, 0.45, 0.1},
        {"above 1 yields 1", 0.4, 0.2, 3.0, Mode::KeepCentre, 0.1, 0.0, 1.0},
        {"keep start grows the end", 0.2, 0.3, 0.5, Mode::KeepStart, 0.1, 0.2, 0.5},
        {"keep start at the end is limited to 1 - offset", 0.7, 0.3, 0.6, Mode::KeepStart, 0.1, 0.7, 0.3},
        {"keep start shrinks the end", 0.7, 0.3, 0.2, Mode::KeepStart, 0.1, 0.7, 0.2},
        {"keep end grows the start", 0.5, 0.2, 0.4, Mode::KeepEnd, 0.1, 0.3, 0.4},
        {"keep end with offset 0.1 grows by 0.1 only", 0.1, 0.2, 0.5, Mode::KeepEnd, 0.1, 0.0, 0.3},
        {"keep end shrinks the start", 0.5, 0.4, 0.25, Mode::KeepEnd, 0.1, 0.65, 0.25},
    };
    for (const RatioCase& c : cases) {
        // On 400 pixels the minimum thumb is 40 / 400 = 0.1, no larger than any ratio expected
        // here, so the thumb has to stay equal to the range.
        CScrollerModel m = at(c.offset, c.ratio, c.offset, c.ratio);
        // True does not prove that a value moved: the case limited to 1 - offset also returns
        // true, though its offset and ratio end at 0.7 and 0.3 as they began.
        ASSERT_TRUE(m.setRatio(c.request, c.mode, 400.0, c.minRatio)) << c.what;
        EXPECT_NEAR(m.offset, c.expectedOffset, 1e-12) << c.what;
        EXPECT_NEAR(m.ratio, c.expectedRatio, 1e-12) << c.what;
        EXPECT_NEAR(m.thumbPos, m.offset, 1e-12) << c.what << ": thumb above its minimum is the range";
        EXPECT_NEAR(m.thumbSize, m.ratio, 1e-12) << c.what;
        expectInvariants(m, 400.0, c.minRatio, c.what);
    }
}

TEST(CScrollerModel, ResizingAHeldThumbKeepsItsMovingEndOrStays) {
    // 200 pixels: minimum thumb 0.2. Range 0.5 .. 0.55 inside the thumb 0.425 .. 0.625.
    CScrollerModel grow = at(0.5, 0.05, 0.425, 0.2);
    // The range grows to 0.5 .. 0.6, still inside the thumb 0.425 .. 0.625, so nothing forces the
    // thumb to move.
    ASSERT_TRUE(grow.setRatio(0.1, Mode::KeepStart, 200.0, 0.0));
    EXPECT_DOUBLE_EQ(grow.ratio, 0.1);
    EXPECT_DOUBLE_EQ(grow.thumbSize, 0.2);
    EXPECT_DOUBLE_EQ(grow.thumbPos, 0.425) << "the range's end 0.6 stays inside the thumb";
    // Now the range ends at 0.65, beyond the thumb's end at 0.625, and the thumb moves just far
    // enough: 0.65 - 0.2 = 0.45.
    ASSERT_TRUE(grow.setRatio(0.15, Mode::KeepStart, 200.0, 0.0));
    EXPECT_DOUBLE_EQ(grow.thumbPos, 0.45) << "the thumb's end follows the range's end 0.65";

    CScrollerModel shrink = at(0.2, 0.4, 0.2, 0.4);
    // The end 0.2 + 0.4 = 0.6 is kept, so the range becomes 0.5 .. 0.6. The thumb shrinks with it
    // only down to 0.2 and keeps the same end.
    ASSERT_TRUE(shrink.setRatio(0.1, Mode::KeepEnd, 200.0, 0.0));
    EXPECT_DOUBLE_EQ(shrink.offset, 0.5);
    EXPECT_DOUBLE_EQ(shrink.thumbSize, 0.2);
    EXPECT_DOUBLE_EQ(shrink.thumbPos, 0.4) << "the thumb's end 0.6 stays";
    expectInvariants(shrink, 200.0, 0.0, "shrink");
}

TEST(CScrollerModel, LayoutPlacesPartsAndZonesFromTheThumb) {
    // 300 pixels, thumb 0.1234 .. 0.4234: P = 37.02, S = 90. Caps 6, handles 8.
    const CScrollerModel m = at(0.15, 0.2, 0.1234, 0.3);
    // The four sizes are start cap, end cap, start handle and end handle. The thumb ends at
    // 127.02, so the end cap starts at 122.02, rounded to the tenth 122.0, and the body fills the
    // gap from 43 to 122. Zones use the unrounded edges: 127.02 - 9 = 118.02, and the body zone
    // runs from 45.02 to there.
    const CScrollerModel::Layout l = m.layoutThumb(300.0, {6.0, 5.0, 8.0, 9.0});
    EXPECT_NEAR(l.startCap.start, 37.0, 1e-9);
    EXPECT_DOUBLE_EQ(l.startCap.length, 6.0);
    EXPECT_NEAR(l.body.start, 43.0, 1e-9);
    EXPECT_NEAR(l.body.length, 79.0, 1e-9);
    EXPECT_NEAR(l.endCap.start, 122.0, 1e-9);
    EXPECT_NEAR(l.startHandle.start, 37.02, 1e-9) << "handles are not rounded";
    EXPECT_NEAR(l.endHandle.start, 118.02, 1e-9);
    EXPECT_NEAR(l.zoneBody.start, 45.02, 1e-9);
    EXPECT_NEAR(l.zoneBody.length, 73.0, 1e-9);
    EXPECT_NEAR(l.zoneEnd.start, 118.02, 1e-9);
    EXPECT_DOUBLE_EQ(l.zoneEnd.length, 9.0);
    EXPECT_NEAR(l.zoneStart.start, 37.02, 1e-9);
    EXPECT_DOUBLE_EQ(l.zoneStart.length, 8.0);
    EXPECT_NEAR(l.realRange.start, 45.0, 1e-9);
    EXPECT_NEAR(l.realRange.length, 60.0, 1e-9);

    // Without handles the body zone is the whole thumb and the handle zones are empty.
    const CScrollerModel::Layout plain = m.layoutThumb(300.0, {6.0, 5.0, 0.0, 0.0});
    EXPECT_NEAR(plain.zoneBody.length, 90.0, 1e-9);
    EXPECT_DOUBLE_EQ(plain.zoneEnd.length, 0.0);
    EXPECT_DOUBLE_EQ(plain.zoneStart.length, 0.0);
    EXPECT_DOUBLE_EQ(CScrollerModel::roundTenth(-0.25), -0.3) << "half away from zero";
    // Ten times these is the double next below a half (0.49999999999999994), which rounds to 0.
    EXPECT_DOUBLE_EQ(CScrollerModel::roundTenth(0.049999999999999996), 0.0);
    // Adding 0.5 and cutting off the fraction would fail for this input and the one before,
    // because 0.49999999999999994 + 0.5 is rounded up to 1.0. A result of negative zero passes,
    // since it compares equal to 0.0.
    EXPECT_DOUBLE_EQ(CScrollerModel::roundTenth(-0.049999999999999996), 0.0);
}

// A 200-pixel bar, thumb 0.3 .. 0.5 on the range itself, caps 4, handles 6 when resizeable.
CScrollerModel::Layout layoutOf(const CScrollerModel& m, bool resizeable) {
    // A handle size of 0 is what makes a bar plain: its handle zones are then empty and the body
    // zone covers the whole thumb.
    return m.layoutThumb(200.0, {4.0, 4.0, resizeable ? 6.0 : 0.0, resizeable ? 6.0 : 0.0});
}

struct HitCase {
    const char* what;
    bool resizeable;
    double along, across;
    int32_t expected;
};

TEST(CScrollerModel, HitZonesPreferHandlesAndExcludeTheFarEdge) {
    // With handles the zones are 60 to 66, 66 to 94 and 94 to 100. Each includes its first pixel
    // and excludes its last edge, so 66 is body, 94 is the end handle and 100 is track. The
    // thickness follows the same rule: 12.0 across a bar of 12.0 is outside.
    const CScrollerModel m = at(0.3, 0.2, 0.3, 0.2);  // thumb 60 .. 100 pixels
    const HitCase cases[] = {
        {"track before the thumb", false, 59.9, 5.0, CScrollerModel::NoZone},
        {"body start", false, 60.0, 5.0, CScrollerModel::BodyZone},
        {"body end is track", false, 100.0, 5.0, CScrollerModel::NoZone},
        {"no handles on a plain bar", false, 99.0, 5.0, CScrollerModel::BodyZone},
        {"across outside the bar", false, 80.0, 12.0, CScrollerModel::NoZone},
        {"start handle", true, 60.0, 5.0, CScrollerModel::StartZone},
        {"body between the handles", true, 66.0, 5.0, CScrollerModel::BodyZone},
        {"end handle", true, 94.0, 5.0, CScrollerModel::EndZone},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(CScrollerModel::hitZone(layoutOf(m, c.resizeable), c.along, c.across, 12.0), c.expected)
            << c.what;
    // The sign tells the side of the thumb. The amount does not grow with the distance: 30 pixels
    // before the thumb and 50 pixels after it both give 2.0.
    EXPECT_DOUBLE_EQ(m.pagingDelta(layoutOf(m, false), 30.0), -2.0) << "before the thumb";
    EXPECT_DOUBLE_EQ(m.pagingDelta(layoutOf(m, false), 150.0), 2.0) << "after the thumb";
}

// The step is in signed pixels along the bar, and the flag for the right button matters only
// together with resizeable, as the second and third cases show.
struct DragCase {
    const char* what;
    int32_t zone;
    double step;
    bool vertical, resizeable, right;
    double expectedOffset, expectedRatio;
};

TEST(CScrollerModel, DragStepsScrollOrResizeByTheirZone) {
    // 200 pixels, range 0.3 .. 0.5; a step of 20 pixels is a tenth of the content.
    const DragCase cases[] = {
        {"body scrolls", CScrollerModel::BodyZone, 20.0, false, false, false, 0.4, 0.2},
        {"body scrolls on a right drag of a plain bar", CScrollerModel::BodyZone, -20.0, false, false, true, 0.2, 0.2},
        {"right drag right zooms out about the centre", CScrollerModel::BodyZone, 20.0, false, true, true, 0.25, 0.3},
        {"right drag up on a vertical bar zooms out", CScrollerModel::BodyZone, -20.0, true, true, true, 0.25, 0.3},
        {"end handle down keeps the start", CScrollerModel::EndZone, 20.0, true, true, false, 0.3, 0.3},
        {"start handle down keeps the end", CScrollerModel::StartZone, 20.0, true, true, false, 0.4, 0.1},
    };
    for (const DragCase& c : cases) {
        // Each case starts afresh from centre 0.4. Zooming out by 0.1 gives ratio 0.3 and offset
        // 0.4 - 0.15 = 0.25. On a vertical bar the right drag counts upwards, so -20 enlarges, but
        // the handles keep the plain direction: +20 on the start handle moves the start to 0.4 and
        // leaves the end at 0.5.
        CScrollerModel m = at(0.3, 0.2, 0.3, 0.2);
        EXPECT_TRUE(m.dragStep(c.zone, c.step, 200.0, 0.05, c.vertical, c.resizeable, c.right)) << c.what;
        EXPECT_NEAR(m.offset, c.expectedOffset, 1e-12) << c.what;
        EXPECT_NEAR(m.ratio, c.expectedRatio, 1e-12) << c.what;
    }
    CScrollerModel m = at(0.3, 0.2, 0.3, 0.2);
    double lo = 0.0, hi = 0.0;
    // Fills lo and hi with how far the range can travel in pixels: 0.3 * 200 back to the start and
    // (1 - 0.5) * 200 on to the end.
    m.dragRange(200.0, lo, hi);
    EXPECT_DOUBLE_EQ(lo, -60.0);
    EXPECT_DOUBLE_EQ(hi, 100.0);
}

TEST(CScrollerModel, WheelZoomsResizeableBarsAndScrollsOthers) {
    CScrollerModel plain = at(0.3, 0.2, 0.3, 0.2);
    ASSERT_TRUE(plain.wheel(1.0, 200.0, 0.05, false));
    EXPECT_NEAR(plain.offset, 0.2, 1e-12) << "a positive delta scrolls towards the start";
    CScrollerModel zoom = at(0.3, 0.2, 0.3, 0.2);
    // The same delta that moves a plain bar by 0.1 adds 0.1 to the ratio here, about the unchanged
    // centre 0.4.
    ASSERT_TRUE(zoom.wheel(1.0, 200.0, 0.05, true));
    EXPECT_NEAR(zoom.ratio, 0.3, 1e-12) << "and enlarges a zoom bar's range";
    EXPECT_NEAR(zoom.offset, 0.25, 1e-12);
}

TEST(CScrollerModel, AutoRepeatStepsAtOnceThenAfterFourTicksUntilStopped) {
    CScrollerModel m = at(0.0, 0.05, 0.0, 0.2);
    // Makes the thumb as long as the range, so that it is not held at a minimum; the repeat calls
    // take no bar length.
    m.thumbSize = 0.05;
    EXPECT_FALSE(m.repeatTick()) << "ticks before any start do nothing";
    // A step of 1.0 is a tenth of the content, whatever the ratio: the offset moves by 0.1
    // although the range is only 0.05 long.
    EXPECT_TRUE(m.startRepeat(1.0));
    EXPECT_NEAR(m.offset, 0.1, 1e-12) << "the first step comes at once";
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(m.repeatTick()) << "delay tick " << i;
    EXPECT_TRUE(m.repeatTick());
    EXPECT_NEAR(m.offset, 0.2, 1e-12);

    // A second start while the delay still runs uses up one delay tick and restarts it.
    EXPECT_TRUE(m.startRepeat(1.0)) << "no delay left: steps at once";
    EXPECT_NEAR(m.offset, 0.3, 1e-12);
    EXPECT_FALSE(m.startRepeat(-1.0)) << "delay running: no step";
    EXPECT_NEAR(m.offset, 0.3, 1e-12);
    // The restarted delay lasts four full ticks again. The fifth applies the step from the refused
    // start, which was kept: 0.3 - 0.1 = 0.2.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(m.repeatTick());
    EXPECT_TRUE(m.repeatTick());
    EXPECT_NEAR(m.offset, 0.2, 1e-12) << "the newer step applies";

    m.stopRepeat();
    m.stopRepeat();
    EXPECT_FALSE(m.repeatTick()) << "stopped twice is stopped";
    EXPECT_NEAR(m.offset, 0.2, 1e-12);
    EXPECT_TRUE(m.startRepeat(1.0)) << "after a stop the next start steps at once";
}

}  // namespace
}  // namespace cscrollermodeltest
}  // namespace qel
