// The equaliser display's zoom end to end on an X server: Corvantis.so in tools/vsthost's
// editor window, driven with XTest. The frequency bar's end handle dragged narrows the visible
// range at once, and a newly opened editor of the same instance shows the same zoom, which the
// instance keeps in its zoom parameters. On the display itself Alt + drag zooms into a
// rectangle, Alt + right drag pans and Alt + double click shows the whole range again, the Alt
// key held on the keyboard as a user holds it. Skips without a display.
#include <gtest/gtest.h>

#include <string>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"

// Last: Xlib's macros (None, Status ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

using vsthost::RgbImage;

// Window pixels at UI scale 1: the row through the middle of the frequency bar, a point near
// the start of its thumb (the thumb starts there at every zoom that keeps the start), the end
// handle of the full-length thumb, and a point that a thumb of half the length leaves free.
constexpr int32_t kBarY = 501;
constexpr int32_t kThumbStartX = 50;
constexpr int32_t kEndHandleX = 668;
constexpr int32_t kRightPartX = 528;

// A point of the display's plot above the bands' 0 dB line, where no band lies.
constexpr int32_t kPlotX = 200;
constexpr int32_t kPlotY = 130;

class CorvantisZoomXTest : public qel::test::ModuleEditorXTest {
protected:
    void TearDown() override {
        if (display != nullptr) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Alt_L), False, CurrentTime);
            XCloseDisplay(display);
        }
        ModuleEditorXTest::TearDown();
    }
    // A connection of the test's own for XTest; false without the extension.
    bool connect() {
        display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
    }
    void flushAndPump(double seconds) {
        XFlush(display);
        editor->pumpFor(seconds);
    }
    void holdAlt(bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Alt_L), down ? True : False, CurrentTime);
        flushAndPump(0.05);
    }
    void moveTo(int32_t x, int32_t y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor->window(), DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        flushAndPump(0.03);
    }
    // A drag with `button` (1 left, 3 right) from (x, y) of the host window by (dx, dy).
    void dragWith(unsigned int button, int32_t x, int32_t y, int32_t dx, int32_t dy) {
        moveTo(x, y);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        flushAndPump(0.03);
        for (int32_t i = 1; i <= 10; ++i) moveTo(x + dx * i / 10, y + dy * i / 10);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
    }
    void doubleClick(int32_t x, int32_t y) {
        moveTo(x, y);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            flushAndPump(0.03);
        }
        XSync(display, False);
    }
    // The frequency bar's thumb along its middle row: the first pixel and the number of
    // pixels of the thumb's colour (taken where the full-length thumb starts).
    struct Thumb {
        int32_t start = -1;
        int32_t length = 0;
        bool operator==(const Thumb&) const = default;
    };
    Thumb thumb(const std::string& colour) {
        const RgbImage image = capture();
        Thumb t;
        for (int32_t x = kThumbStartX - 30; x <= kEndHandleX + 10; ++x) {
            if (pixel(image, x, kBarY) != colour) continue;
            if (t.start < 0) t.start = x;
            ++t.length;
        }
        return t;
    }
    // The thumb once it differs from `before` and stays put for a few frames: the editor has
    // taken the input that moves it (the server has handed all of it over by then, so a pan
    // drawn halfway does not stand still that long).
    Thumb movedFrom(const Thumb& before, const std::string& colour) {
        Thumb now;
        EXPECT_TRUE(qel::test::pumpUntilChanged(*editor, [&] { return thumb(colour); }, before, now))
            << "the thumb did not move";
        return now;
    }

    Display* display = nullptr;
    // The pixel at (x, kBarY) differs from the thumb's near its start: the track shows there.
    bool isTrack(int32_t x) {
        const RgbImage image = capture();
        return !image.rgb.empty() && pixel(image, x, kBarY) != pixel(image, kThumbStartX, kBarY);
    }
};

TEST_F(CorvantisZoomXTest, DraggedZoomNarrowsTheBarAndStaysForTheNextEditor) {
    ASSERT_FALSE(isTrack(kRightPartX)) << "the thumb starts at full length";
    ASSERT_TRUE(editor->drag(kEndHandleX, kBarY, -180, 0, 12, 0.02));
    EXPECT_TRUE(pumpUntil([&] { return isTrack(kRightPartX); })) << "the end handle moved left";
    editor.reset();
    openEditor();
    EXPECT_TRUE(isTrack(kRightPartX)) << "the instance kept the zoom for the next editor";
}

// Alt held on the keyboard: a drag over empty space zooms into its rectangle (the frequency
// bar's thumb shortens), Alt + right drag pans (the thumb moves, keeping its length) and Alt +
// double click shows the whole range again.
TEST_F(CorvantisZoomXTest, AltDragZoomsAltRightDragPansAndAltDoubleClickResets) {
    if (!connect()) GTEST_SKIP() << "no XTest";
    const std::string colour = pixel(capture(), kThumbStartX, kBarY);
    const Thumb full = thumb(colour);
    ASSERT_GT(full.length, 500) << "the thumb starts at full length";
    holdAlt(true);
    dragWith(1, kPlotX, kPlotY, 220, 120);
    const Thumb zoomed = movedFrom(full, colour);
    EXPECT_LT(zoomed.length, full.length / 2) << "Alt + drag zoomed into the rectangle";
    EXPECT_GT(zoomed.start, full.start + 50) << "from the rectangle's left edge";

    dragWith(3, 400, kPlotY, -80, 0);
    const Thumb panned = movedFrom(zoomed, colour);
    EXPECT_LT(panned.start, zoomed.start - 10) << "Alt + right drag moved the range with the pointer";
    EXPECT_NEAR(panned.length, zoomed.length, 3) << "panning keeps the zoom";

    doubleClick(400, kPlotY);
    const Thumb reset = movedFrom(panned, colour);
    holdAlt(false);
    EXPECT_EQ(reset.start, full.start) << "Alt + double click shows the whole range";
    EXPECT_EQ(reset.length, full.length);
}

}  // namespace
