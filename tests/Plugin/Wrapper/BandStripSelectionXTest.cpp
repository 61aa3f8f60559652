// The band strip and the display select the same band, end to end on an X server (the test
// command starts Xvfb): Corvantis.so in tools/vsthost's editor window, clicked with XTest. A
// click on a band's number in the strip marks that number and the band's point on the display;
// a click on a point of the display marks that band's number in the strip and unmarks the one
// marked before. Tests skip without a display.
#include <gtest/gtest.h>

#include <string>

// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

#include <X11/extensions/XTest.h>

namespace {

struct Point {
    int32_t x;
    int32_t y;
};

// At UI scale 1 the strip's seven cells share its 836 pixels from x 4, each 2 in: the band's
// number (20 x 24) at the cell's left, at y 516. The display's points of the default bands lie
// on its 0 dB line (y 265); bands 4 and 6 at x 303 and 411.
Point numberOf(int32_t band) {
    const double left = 4.0 + (band - 1) * 836.0 / 7.0 + 2.0;
    return {static_cast<int32_t>(left) + 10, 516 + 12};
}
constexpr Point kPoint4{303, 265};
constexpr Point kPoint6{411, 265};

class BandStripSelectionXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    // A click at p, then the pointer moved (not clicked: a click on the display's empty area
    // would clear the selection) to the status line, so that no hover look is in the pictures.
    void click(Point p) {
        ASSERT_TRUE(editor->drag(p.x, p.y, 0, 0, 1, 0.05));
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor->window(), DefaultRootWindow(display), 300, 602, &rx, &ry, &child);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        XSync(display, False);
    }
    // The pixels of the square of half-width `r` round p, from a fresh picture.
    std::string around(Point p, int32_t r) {
        const vsthost::RgbImage image = capture();
        std::string pixels;
        for (int32_t y = p.y - r; y <= p.y + r; ++y) {
            for (int32_t x = p.x - r; x <= p.x + r; ++x) pixels += pixel(image, x, y);
        }
        return pixels;
    }
    // Waits frame by frame until the square round p differs from `before` for a few frames in
    // a row (not a hover look drawn on the way of the pointer).
    bool changes(Point p, int32_t r, const std::string& before) {
        std::string after;
        return qel::test::pumpUntilChanged(*editor, [&] { return around(p, r); }, before, after);
    }
    bool becomes(Point p, int32_t r, const std::string& expected) {
        return pumpUntil([&] { return around(p, r) == expected; });
    }
};

TEST_F(BandStripSelectionXTest, StripAndDisplaySelectTheSameBand) {
    const std::string number4 = around(numberOf(4), 8);
    const std::string number6 = around(numberOf(6), 8);
    const std::string point4 = around(kPoint4, 8);

    click(numberOf(4));
    EXPECT_TRUE(changes(numberOf(4), 8, number4)) << "the strip does not mark band 4";
    EXPECT_TRUE(changes(kPoint4, 8, point4)) << "the display does not mark band 4";
    EXPECT_EQ(around(numberOf(6), 8), number6);

    click(kPoint6);
    EXPECT_TRUE(changes(numberOf(6), 8, number6)) << "the strip does not mark band 6";
    EXPECT_TRUE(becomes(numberOf(4), 8, number4)) << "band 4 stays marked in the strip";
    EXPECT_TRUE(becomes(kPoint4, 8, point4)) << "band 4 stays marked on the display";
}

}  // namespace
