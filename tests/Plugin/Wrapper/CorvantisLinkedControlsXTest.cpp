// The controls that act on more than one parameter at a time, end to end on an X server (the test
// command starts Xvfb): Corvantis.so in tools/vsthost's editor window, driven with XTest as a
// user drives it. The two gain knobs follow each other with the right button or Ctrl; Alt with
// the press edits the gain of every group with channels and lists the groups in a pop-up over the
// knob; the routing window's "Show All Channels" box makes the meters show the channels of the
// other groups. The host sees each parameter's change in a gesture of its own. Tests skip without
// a display or without XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/SelectorPoints.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace {

using qel::test::WindowPoint;
using vsthost::HostedPlugin;

// The knobs' face centres in the editor window at UI scale 1: the "in-gain" and "out-gain" views
// at (706, 206) and (776, 206) in the right column, the face at (0.5, 0.45) of the 56 x 59 knob.
constexpr WindowPoint kInGainKnob = {706 + 28, 206 + 27};
constexpr WindowPoint kOutGainKnob = {776 + 28, 206 + 27};
// The pop-up of the output gain's knob opens above it: the window's right part above the knobs'
// scale labels, which a knob under the pointer shows.
constexpr int32_t kPopUpLeft = 560;
constexpr int32_t kPopUpTop = 40;
constexpr int32_t kPopUpBottom = 190;
// A band through the middle of the pop-ups, clear of the knobs' scale labels.
constexpr int32_t kPopUpBandTop = 155;
constexpr int32_t kPopUpBandBottom = 185;
// The meters below the gains: channel letters, bars and scales of the input and output meters.
constexpr int32_t kMetersLeft = 694;
constexpr int32_t kMetersTop = 310;
constexpr int32_t kMetersBottom = 500;

class CorvantisLinkedControlsXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    // A running instance: routing changes reach the editor from the audio side.
    void beforeEditorOpens() override { plugin->resume(); }

    void SetUp() override {
        ModuleEditorWindowsXTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest";
    }

    float value(const char* name) { return plugin->parameter(plugin->findParameter(name)).value; }

    // A drag of `dy` pixels up from (x, y) of the editor window with pointer button `button`
    // (1 left, 3 right) and the keys `held` down from before the press until after the release,
    // in steps of 4 with the editor pumping between them; `during` runs before the release. Waits
    // until the host has seen the drag's gestures end.
    template <typename During = void (*)()>
    void drag(WindowPoint at, unsigned int button, const std::vector<KeySym>& held, int dy, During during = [] {}) {
        const size_t before = plugin->editCalls().size();
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor->window(), DefaultRootWindow(display), at.x, at.y, &rx, &ry, &child);
        XTestFakeMotionEvent(display, -1, rx, ry, 0);
        for (KeySym key : held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
        XTestFakeButtonEvent(display, button, True, 0);
        XFlush(display);
        editor->pumpFor(0.05);
        for (int d = 4; d <= dy; d += 4) {
            XTestFakeMotionEvent(display, -1, rx, ry - d, 0);
            XFlush(display);
            editor->pumpFor(0.02);
        }
        during();
        XTestFakeButtonEvent(display, button, False, 0);
        for (KeySym key : held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
        XSync(display, False);
        EXPECT_TRUE(pumpUntil([&] { return qel::test::gestureEnded(*plugin, before); })) << "the drag's gesture ends";
    }

    // The host parameters automated after the first `before` edit calls; each also opened its
    // gesture before its first automation and closed it after its last, one gesture each.
    std::set<int32_t> automatedSince(size_t before) {
        const auto calls = plugin->editCalls();
        std::set<int32_t> automated;
        for (size_t k = before; k < calls.size(); ++k) {
            if (calls[k].opcode == vst::HostOpcode::Automate) automated.insert(calls[k].index);
        }
        for (int32_t index : automated) {
            int32_t begins = 0, ends = 0;
            size_t first = calls.size(), last = 0, begin = calls.size(), end = 0;
            for (size_t k = before; k < calls.size(); ++k) {
                if (calls[k].index != index) continue;
                if (calls[k].opcode == vst::HostOpcode::BeginEdit) ++begins, begin = std::min(begin, k);
                if (calls[k].opcode == vst::HostOpcode::EndEdit) ++ends, end = k;
                if (calls[k].opcode == vst::HostOpcode::Automate) first = std::min(first, k), last = k;
            }
            EXPECT_EQ(begins, 1) << "parameter " << index;
            EXPECT_EQ(ends, 1) << "parameter " << index;
            EXPECT_LT(begin, first) << "parameter " << index;
            EXPECT_GT(end, last) << "parameter " << index;
        }
        return automated;
    }

    // The pixels of a region of the editor window, as three bytes each.
    std::vector<uint8_t> region(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        const vsthost::RgbImage image = capture();
        std::vector<uint8_t> pixels;
        for (int32_t y = top; y < bottom && y < image.height; ++y) {
            for (int32_t x = left; x < right && x < image.width; ++x) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
                pixels.insert(pixels.end(), &image.rgb[at], &image.rgb[at] + 3);
            }
        }
        return pixels;
    }
    std::vector<uint8_t> meters() { return region(kMetersLeft, kMetersTop, editor->width(), kMetersBottom); }
    std::vector<uint8_t> popUpArea() { return region(kPopUpLeft, kPopUpTop, editor->width(), kPopUpBottom); }
    std::vector<uint8_t> popUpBand() { return region(kPopUpLeft, kPopUpBandTop, editor->width(), kPopUpBandBottom); }

    // Opens the routing window with the main window's "Routing" button and puts channel B into
    // the second group with its group row's popup list, as a user does: channel A (the left
    // input) stays in group 1, channel B (the right input) makes group 2 one with channels.
    // The routing window, moved by its title off the editor window, or 0.
    Window moveChannelBToGroup2() {
        EXPECT_TRUE(editor->drag(editor->width() - qel::test::kRoutingButtonFromTopRight.x,
                                 qel::test::kRoutingButtonFromTopRight.y, 0, 0, 1, 0.05));
        const Window routing = qel::test::waitForTopLevelWindow(display, *editor, "Channel Routing");
        EXPECT_NE(routing, 0u) << "the routing window was not shown";
        if (routing == 0) return 0;
        const std::set<Window> before = qel::test::shownTopLevelWindows(display);
        qel::test::clickWindow(display, *editor, routing, qel::test::kRoutingGroupOfChannelB.x,
                               qel::test::kRoutingGroupOfChannelB.y);
        const Window popup = qel::test::waitForNewTopLevelWindow(display, *editor, before);
        EXPECT_NE(popup, 0u) << "no popup list of the groups";
        if (popup == 0) return 0;
        XWindowAttributes a;
        EXPECT_TRUE(XGetWindowAttributes(display, popup, &a));
        const int rows = qel::test::kRoutingGroupCount;
        qel::test::clickWindow(display, *editor, popup, a.width / 2, a.height * 3 / (2 * rows));  // row 1: "2"
        EXPECT_TRUE(pumpUntil([&] { return qel::test::shownTopLevelWindows(display).count(popup) == 0; }))
            << "the popup list stayed open";
        qel::test::dragWindow(display, *editor, routing, 100, 12, 1000);
        int ex = 0, ey = 0, rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor->window(), DefaultRootWindow(display), 0, 0, &ex, &ey, &child);
        EXPECT_TRUE(pumpUntil([&] {
            XTranslateCoordinates(display, routing, DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
            return rx >= ex + editor->width();
        })) << "the routing window still covers the editor at " << rx << "," << ry;
        return routing;
    }
};

// The right button moves the other gain the opposite way, Ctrl with either button the same way;
// the host sees each of the two gains in one gesture. The left button alone moves one gain.
TEST_F(CorvantisLinkedControlsXTest, GainKnobsFollowEachOtherWithTheRightButtonOrCtrl) {
    struct Case {
        const char* what;
        unsigned int button;
        std::vector<KeySym> held;
        int inDirection;  // of the input gain, while the output gain goes up
    };
    const Case cases[] = {
        {"left button", 1, {}, 0},
        {"right button: the opposite way", 3, {}, -1},
        {"left button with Ctrl: the same way", 1, {XK_Control_L}, 1},
    };
    const int32_t in = plugin->findParameter("1IGain");
    const int32_t out = plugin->findParameter("1OGain");
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float inBefore = value("1IGain");
        const float outBefore = value("1OGain");
        const size_t before = plugin->editCalls().size();
        drag(kOutGainKnob, c.button, c.held, 24);
        EXPECT_GT(value("1OGain"), outBefore + 0.01f);
        const float moved = value("1IGain") - inBefore;
        if (c.inDirection == 0) {
            EXPECT_EQ(moved, 0.0f);
            EXPECT_EQ(automatedSince(before), (std::set<int32_t>{out}));
        } else {
            EXPECT_GT(moved * static_cast<float>(c.inDirection), 0.01f) << moved;
            EXPECT_EQ(automatedSince(before), (std::set<int32_t>{in, out}));
        }
    }
    // The input knob leads as well: the right button on it moves the output gain down.
    const float outBefore = value("1OGain");
    const size_t before = plugin->editCalls().size();
    drag(kInGainKnob, 3, {}, 24);
    EXPECT_LT(value("1OGain"), outBefore - 0.01f);
    EXPECT_EQ(automatedSince(before), (std::set<int32_t>{in, out}));
}

// Alt held with the press: the pop-up above the knob shows while the drag goes on and goes with
// the release; the output gain of both groups with channels moves, each in a gesture of its own,
// and a group without channels keeps its gain.
TEST_F(CorvantisLinkedControlsXTest, AltDragEditsEveryGroupWithChannelsAndShowsThePopUp) {
    ASSERT_NE(moveChannelBToGroup2(), 0u);

    const std::vector<uint8_t> quiet = qel::test::pumpUntilSteady(*editor, [&] { return popUpArea(); });
    const float first = value("1OGain");
    const float second = value("2OGain");
    const float fourth = value("4OGain");
    const size_t before = plugin->editCalls().size();
    bool shown = false;
    drag(kOutGainKnob, 1, {XK_Alt_L}, 24, [&] { shown = pumpUntil([&] { return popUpArea() != quiet; }); });
    EXPECT_TRUE(shown) << "no pop-up above the knob during the drag";
    EXPECT_TRUE(pumpUntil([&] { return popUpArea() == quiet; })) << "the pop-up stayed after the release";
    EXPECT_GT(value("1OGain"), first + 0.01f);
    EXPECT_GT(value("2OGain"), second + 0.01f);
    EXPECT_EQ(value("4OGain"), fourth);
    EXPECT_EQ(automatedSince(before),
              (std::set<int32_t>{plugin->findParameter("1OGain"), plugin->findParameter("2OGain")}));
}

// Alt with the right button: both gains move in every group with channels, and both knobs show
// their pop-ups, side by side where each can be read. Along a band through the pop-ups' middle
// the pixels that changed form two runs with unchanged ones between them; two pop-ups on top of
// each other would form one.
TEST_F(CorvantisLinkedControlsXTest, LinkedAltDragShowsBothPopUpsApart) {
    ASSERT_NE(moveChannelBToGroup2(), 0u);
    const std::vector<uint8_t> quiet = qel::test::pumpUntilSteady(*editor, [&] { return popUpBand(); });
    // The runs of changed columns of the band, as (first, past the last) column pairs.
    const auto runs = [&] {
        const std::vector<uint8_t> now = popUpBand();
        const int32_t width = editor->width() - kPopUpLeft;
        const int32_t rows = kPopUpBandBottom - kPopUpBandTop;
        std::vector<std::pair<int32_t, int32_t>> found;
        for (int32_t x = 0; x < width && now.size() == quiet.size(); ++x) {
            bool changed = false;
            for (int32_t y = 0; y < rows && !changed; ++y) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
                changed = !std::equal(&now[at], &now[at] + 3, &quiet[at]);
            }
            if (!changed) continue;
            if (found.empty() || found.back().second != x) found.emplace_back(x, x);
            found.back().second = x + 1;
        }
        return found;
    };
    std::vector<std::pair<int32_t, int32_t>> shown;
    drag(kOutGainKnob, 3, {XK_Alt_L}, 24, [&] {
        pumpUntil([&] { return (shown = runs()).size() == 2; });
    });
    ASSERT_EQ(shown.size(), 2u) << "the two pop-ups are not apart";
    for (const auto& run : shown) EXPECT_GE(run.second - run.first, 40) << "a pop-up from " << kPopUpLeft + run.first;
    EXPECT_TRUE(pumpUntil([&] { return popUpBand() == quiet; })) << "the pop-ups stayed after the release";
}

// The box ticks and the main window's meters show channel B of the other group beside channel A;
// unticked, they show channel A alone again. No host parameter changes.
TEST_F(CorvantisLinkedControlsXTest, ShowAllChannelsBoxShowsTheOtherGroupsChannelsInTheMeters) {
    const Window routing = moveChannelBToGroup2();
    ASSERT_NE(routing, 0u);
    const std::vector<uint8_t> alone = qel::test::pumpUntilSteady(*editor, [&] { return meters(); });
    const size_t before = plugin->editCalls().size();
    const WindowPoint box = qel::test::kShowAllChannelsBox;
    auto boxPixels = [&] {
        XImage* image = XGetImage(display, routing, box.x - 6, box.y - 6, 12, 12, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        if (image == nullptr) return pixels;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) pixels.push_back(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return pixels;
    };
    const auto unticked = boxPixels();

    qel::test::clickWindow(display, *editor, routing, box.x, box.y);
    std::vector<uint8_t> all;
    EXPECT_TRUE(qel::test::pumpUntilChanged(*editor, [&] { return meters(); }, alone, all))
        << "the meters did not change";
    EXPECT_NE(boxPixels(), unticked) << "the box shows no tick";

    qel::test::clickWindow(display, *editor, routing, box.x, box.y);
    EXPECT_TRUE(pumpUntil([&] { return meters() == alone; })) << "the meters did not return";
    EXPECT_TRUE(pumpUntil([&] { return boxPixels() == unticked; })) << "the tick stayed";
    EXPECT_EQ(automatedSince(before), std::set<int32_t>{});
}

}  // namespace
