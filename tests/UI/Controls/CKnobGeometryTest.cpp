// The knob's arithmetic on tables of the shipped geometry: the pointer angle to a value on the
// arc from 0.89 to 0.60, the value to a film-strip image, the scale labels round the knob, and
// the multi-change pop-up kept inside the root view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Sources/UI/Controls/CKnob.h"
#include "Sources/UI/Controls/CKnobLabels.h"

namespace qel {
namespace cknobgeometrytest {
namespace {

constexpr double kPi = 3.14159265358979323846;
const CKnobZone kShipped{0.89, 0.60};

struct AngleCase {
    const char* where;
    double degrees;  // screen angle, clockwise from the right
    double expected;
};

TEST(CKnobGeometry, PointerAngleMapsOntoTheValueArc) {
    const AngleCase cases[] = {
        {"straight up", -90.0, 0.36 / 0.71},
        {"straight left", 180.0, 0.11 / 0.71},
        {"straight right", 0.0, 0.61 / 0.71},
        {"the minimum", (0.89 - 0.5) * 360.0, 0.0},
        {"the maximum", (0.60 - 0.5) * 360.0, 1.0},
        {"straight down, just past the split", 90.0, 0.0},
        {"down right at 45 degrees, in the dead zone", 45.0, 1.0},
        {"just left of the split", (0.744 - 0.5) * 360.0, 1.0},
        {"upper left", -135.0, (0.125 + 1.0 - 0.89) / 0.71},
    };
    for (const AngleCase& c : cases) {
        const double a = c.degrees * kPi / 180.0;
        EXPECT_NEAR(CKnob::anglePosition(std::cos(a) * 20.0, std::sin(a) * 20.0, kShipped), c.expected, 1e-9)
            << c.where;
    }
}

TEST(CKnobGeometry, StraightUpIsJustAboveTheMiddle) {
    EXPECT_NEAR(CKnob::anglePosition(0.0, -10.0, kShipped), 0.507, 0.001);
}

TEST(CKnobGeometry, ZonesWithoutAnArcGiveZeroNotInfinity) {
    const CKnobZone none{0.6, -0.4};  // 1 - s + e = 0
    const double v = CKnob::anglePosition(0.0, -10.0, none);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(v, 0.0);
}

TEST(CKnobGeometry, ValuesPickTheNearestFilmStripImage) {
    struct Case {
        double value;
        int32_t first, last, expected;
    };
    const Case cases[] = {
        {0.0, 0, 84, 0},      {1.0, 0, 84, 84},    {0.5, 0, 84, 42},   {0.503, 0, 84, 42},
        {0.506, 0, 84, 43},   {1.2, 0, 84, 84},    {-0.3, 0, 84, 0},   {0.25, 10, 14, 11},
        {0.375, 10, 14, 12},  {std::numeric_limits<double>::quiet_NaN(), 0, 84, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKnob::frameOf(c.value, c.first, c.last), c.expected) << c.value;
    }
}

TEST(CKnobGeometry, SevenScaleLabelsSitOnTheArcRoundTheShippedBackdrop) {
    const double expected[7][2] = {{21.26, 76.34}, {14.21, 50.03}, {26.57, 25.76}, {52.0, 16.0},
                                   {77.43, 25.76}, {89.79, 50.03}, {82.74, 76.34}};
    for (int32_t i = 0; i < 7; ++i) {
        double left = 0.0, top = 0.0;
        CKnobLabels::labelOffset(i, 7, 120.0, 120.0, 38.0, 16.0, 12.0, left, top);
        EXPECT_NEAR(left, expected[i][0], 0.01) << i;
        EXPECT_NEAR(top, expected[i][1], 0.01) << i;
    }
}

TEST(CKnobGeometry, OneLabelSitsOnTopAndTwoAtTheEnds) {
    double left = 0.0, top = 0.0;
    CKnobLabels::labelOffset(0, 1, 120.0, 120.0, 38.0, 16.0, 12.0, left, top);
    EXPECT_NEAR(left, 52.0, 1e-9);
    EXPECT_NEAR(top, 16.0, 1e-9);
    CKnobLabels::labelOffset(0, 2, 120.0, 120.0, 38.0, 16.0, 12.0, left, top);
    EXPECT_NEAR(left, 21.26, 0.01);
    EXPECT_NEAR(top, 76.34, 0.01);
    CKnobLabels::labelOffset(1, 2, 120.0, 120.0, 38.0, 16.0, 12.0, left, top);
    EXPECT_NEAR(left, 82.74, 0.01);
    EXPECT_NEAR(top, 76.34, 0.01);
}

TEST(CKnobGeometry, LabelsScaleWithTheInterface) {
    // At 1.25 the radius is 47.5 and the labels 20 x 15 in a 150 x 150 backdrop.
    double left = 0.0, top = 0.0;
    CKnobLabels::labelOffset(3, 7, 150.0, 150.0, 47.5, 20.0, 15.0, left, top);
    EXPECT_NEAR(left, 65.0, 1e-9);
    EXPECT_NEAR(top, 20.0, 1e-9);
}

TEST(CKnobGeometry, MultiChangePopupStaysInsideTheRootView) {
    struct Case {
        double knobX, knobWidth, popupWidth, rootWidth, expected;
    };
    const Case cases[] = {
        {10.0, 70.0, 120.0, 640.0, -10.0},   // centred would be -25: held at the root's left edge
        {600.0, 70.0, 120.0, 640.0, -80.0},  // held at the root's right edge
        {300.0, 70.0, 120.0, 640.0, -25.0},  // centred
        {300.0, 70.0, 40.0, 640.0, 15.0},    // narrower than the knob: centred
        {100.0, 70.0, 800.0, 640.0, -260.0}, // wider than the root: the right edge wins
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CKnob::multiChangeLeft(c.knobX, c.knobWidth, c.popupWidth, c.rootWidth), c.expected)
            << c.knobX << " " << c.popupWidth;
    }
}

}  // namespace
}  // namespace cknobgeometrytest
}  // namespace qel
