// The main window's regions in the product's editor, headless, from the view tree's rectangles:
// the display's plotting area at the default size, where the width and height the grip adds go,
// at the smallest size every control inside the window and clear of every other, and the grip
// stopping at the monitor's work area.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowResizer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/MainWindowControls.h"

namespace mainwindowlayouttest {
namespace {

uint64_t g_nowMs = 7000000;

constexpr char kResizer[] = "ui.main-window.window-renderer.window-resizer";
constexpr char kPlot[] = "ui.main-window.eq-display.main-container.cs-container.control-surface";
constexpr char kDisplay[] = "ui.main-window.eq-display";

double area(const qel::CLayoutRect& r) { return r.width * r.height; }

class MainWindowLayoutTest : public qel::test::HeadlessEditorTest {
protected:
    void SetUp() override {
        qel::platform::setClock([] { return g_nowMs; });
        HeadlessEditorTest::SetUp();
        frames(5);
    }
    void TearDown() override {
        HeadlessEditorTest::TearDown();
        qel::platform::setClock({});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            g_nowMs += 70;
            editor->idle();
            qel::platform::pump();
        }
    }
    qel::CView* view(const char* path) {
        return dynamic_cast<qel::CView*>(editor->uiRoot()->findObject(qel::CString(path)));
    }
    qel::CLayoutRect rect(const char* path) {
        qel::CView* v = view(path);
        EXPECT_NE(v, nullptr) << path;
        return v != nullptr && v->area != nullptr ? v->area->totalRect : qel::CLayoutRect{};
    }
    // Asks for a window size the way the resize grip does and lets the resizer apply it.
    void resizeTo(double width, double height) {
        auto* resizer = dynamic_cast<qel::CWindowResizer*>(editor->uiRoot()->findObject(qel::CString(kResizer)));
        ASSERT_NE(resizer, nullptr);
        resizer->requestWindowSize(width, height);
        frames(5);
        const qel::CLayoutRect root = rect("ui.main-window");
        ASSERT_EQ(root.width, width);
        ASSERT_EQ(root.height, height);
    }
    // A pointer message at window point (x, y) of the main window, the pointer there.
    void send(qel::CWindowRenderer* main, uint32_t msg, uint64_t flags, int32_t x, int32_t y) {
        qel::platform::headless::setPointerPosition(static_cast<int32_t>(main->actualX) + x,
                                                   static_cast<int32_t>(main->actualY) + y);
        qel::platform::headless::inject(main->window, msg, flags, qel::platform::packPoint(x, y));
        qel::platform::pump();
    }
    // The display's zoom bars and pan buttons: a bar's thumb reaches over the ends of its track
    // ("spread"), where the pan buttons stand, by design.
    bool zoomControl(const qel::CObject* o) {
        for (const char* name : {"scroller-gain", "scroller-spectrum", "scroller-freq"}) {
            const std::string path = std::string(kDisplay) + "." + name;
            if (qel::test::liesWithin(o, editor->uiRoot()->findObject(qel::CString(path.c_str())))) return true;
        }
        return false;
    }
};

TEST_F(MainWindowLayoutTest, DisplayTakesMostOfTheWindowAndWhatTheGripAdds) {
    const qel::CLayoutRect root = rect("ui.main-window");
    ASSERT_EQ(root.width, 844);
    ASSERT_EQ(root.height, 610);
    EXPECT_GE(area(rect(kPlot)), 0.45 * area(root));

    const double displayBefore = area(rect(kDisplay));
    const double plotBefore = area(rect(kPlot));
    resizeTo(844 + 200, 610 + 150);
    const double added = (844.0 + 200) * (610 + 150) - 844.0 * 610;
    EXPECT_GE(area(rect(kDisplay)) - displayBefore, 0.8 * added);
    EXPECT_GT(area(rect(kPlot)) - plotBefore, 0.7 * added) << "the plotting area grows with the display";
}

TEST_F(MainWindowLayoutTest, AtTheSmallestSizeEveryControlIsInsideAndClearOfTheOthers) {
    resizeTo(800, 500);
    std::vector<qel::CView*> controls;
    qel::test::collectControls(view("ui.main-window"), controls);
    ASSERT_GT(controls.size(), 40u);
    for (size_t i = 0; i < controls.size(); ++i) {
        const qel::CLayoutRect a = controls[i]->area->totalRect;
        const std::string name = qel::test::narrowText(controls[i]->fullName);
        EXPECT_GE(a.x, 0) << name;
        EXPECT_GE(a.y, 0) << name;
        EXPECT_LE(a.x + a.width, 800) << name;
        EXPECT_LE(a.y + a.height, 500) << name;
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (qel::test::liesWithin(controls[j], controls[i]) || qel::test::liesWithin(controls[i], controls[j])) continue;
            const qel::CLayoutRect b = controls[j]->area->totalRect;
            if (zoomControl(controls[i]) && zoomControl(controls[j])) continue;
            const bool overlap = qel::test::rectsOverlap(a, b);
            EXPECT_FALSE(overlap) << name << " (" << a.x << "," << a.y << " " << a.width << "x" << a.height << ") overlaps "
                                  << qel::test::narrowText(controls[j]->fullName) << " (" << b.x << "," << b.y << " " << b.width
                                  << "x" << b.height << ")";
        }
    }
}

// The band strip marks the band selected on the display; its numbers select theirs.
TEST_F(MainWindowLayoutTest, TheStripMarksTheSelectedBand) {
    qel::CObject* strip = editor->uiRoot()->findObject(qel::CString("ui.main-window.band-strip.bands"));
    ASSERT_NE(strip, nullptr);
    auto marked = [&] {
        std::string out;
        for (int i = 0; i < 7; ++i) {
            const std::string path = "ui.main-window.band-strip.bands.object" + std::to_string(i) + ".head.number";
            qel::CView* number = view(path.c_str());
            out += number != nullptr && number->hasState("selected") ? '1' : '0';
        }
        return out;
    };
    EXPECT_EQ(marked(), "0000000");
    qel::CAttributeMap params;
    params.getOrInsertCStr("object-index").setInt(3);
    qel::CError* err = strip->runEventParams(qel::CString("select-object"), &params);
    EXPECT_EQ(err, nullptr);
    qel::CError::destroy(err);
    frames(3);
    EXPECT_EQ(marked(), "0001000");

    // A click on band 6's number selects band 6.
    auto* main = dynamic_cast<qel::CWindowRenderer*>(editor->uiRoot()->findObject(
        qel::CString("ui.main-window.window-renderer")));
    ASSERT_NE(main, nullptr);
    const qel::CLayoutRect r = rect("ui.main-window.band-strip.bands.object5.head.number");
    const auto x = static_cast<int32_t>(r.x + r.width / 2);
    const auto y = static_cast<int32_t>(r.y + r.height / 2);
    send(main, qel::platform::kMsgMouseMove, 0, x, y);
    send(main, qel::platform::kMsgLButtonDown, qel::platform::kFlagButtonL, x, y);
    send(main, qel::platform::kMsgLButtonUp, 0, x, y);
    frames(3);
    EXPECT_EQ(marked(), "0000010");
}

// Dragged far past the screen's corner, the grip stops where the window meets the work area's
// right and bottom edges, so that it stays in reach.
TEST_F(MainWindowLayoutTest, TheGripStopsAtTheWorkArea) {
    qel::platform::MonitorInfo monitor;
    monitor.monitor = {0, 0, 1280, 800};
    monitor.workArea = {0, 0, 1280, 760};
    monitor.primary = true;
    qel::platform::headless::setMonitors({monitor});
    auto* main = dynamic_cast<qel::CWindowRenderer*>(editor->uiRoot()->findObject(
        qel::CString("ui.main-window.window-renderer")));
    ASSERT_NE(main, nullptr);
    qel::platform::Rect placed;
    ASSERT_EQ(qel::platform::getWindowRect(main->window, placed), 0);
    const qel::CLayoutRect grip = rect("ui.main-window.window-resize-handle.view.window-resize-handle-ctl");
    const auto x = static_cast<int32_t>(grip.x + grip.width / 2);
    const auto y = static_cast<int32_t>(grip.y + grip.height / 2);
    send(main, qel::platform::kMsgMouseMove, 0, x, y);
    send(main, qel::platform::kMsgLButtonDown, qel::platform::kFlagButtonL, x, y);
    for (int32_t step = 1; step <= 10; ++step) {
        send(main, qel::platform::kMsgMouseMove, qel::platform::kFlagButtonL, x + 200 * step, y + 200 * step);
        frames(1);
    }
    send(main, qel::platform::kMsgLButtonUp, 0, x + 2000, y + 2000);
    frames(5);
    const qel::CLayoutRect root = rect("ui.main-window");
    EXPECT_EQ(root.width, 1280 - placed.left);
    EXPECT_EQ(root.height, 760 - placed.top);

    // A size asked for by other means (the stored window size, the host) stops there too.
    auto* resizer = dynamic_cast<qel::CWindowResizer*>(
        editor->uiRoot()->findObject(qel::CString("ui.main-window.window-renderer.window-resizer")));
    ASSERT_NE(resizer, nullptr);
    resizer->requestWindowSize(800, 600);
    frames(3);
    ASSERT_EQ(rect("ui.main-window").width, 800);
    resizer->requestWindowSize(4000, 3000);
    frames(3);
    EXPECT_EQ(rect("ui.main-window").width, 1280 - placed.left);
    EXPECT_EQ(rect("ui.main-window").height, 760 - placed.top);

    monitor.monitor = {0, 0, 1920, 1080};
    monitor.workArea = {0, 0, 1920, 1040};
    qel::platform::headless::setMonitors({monitor});
}

}  // namespace
}  // namespace mainwindowlayouttest
