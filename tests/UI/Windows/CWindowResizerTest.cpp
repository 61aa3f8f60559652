// The window resizer: the stored size at start, requests snapped to whole unscaled pixels and
// coalesced to one per update tick (15 per second), the clamp to the root view's limits, the
// write-back to the UI parameter and the re-entry guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/UI/Windows/WindowTreeFixture.h"

namespace qel::windowtest {
namespace cwindowresizertest {
namespace {

// Tests call make() first. It creates the resizer under the main window's renderer and fills the
// two pointers that the checks read.
class WindowResizer : public WindowTreeTest {
protected:
    // A monitor far larger than every size asked for here: only the root view's limits clamp
    // (the work area's limit is the main window's test, MainWindowLayoutTest).
    WindowResizer() { setMonitor(20000, 20000); }
    // Scale and monitors are set through free functions rather than on the fixture, so they
    // outlast a test. Resetting them here lets a test change the scale without cleaning up itself.
    ~WindowResizer() override {
        setLayoutUiScale(1.0);
        setMonitor(1920, 1080);
    }
    static void setMonitor(int32_t width, int32_t height) {
        platform::MonitorInfo monitor;
        monitor.monitor = {0, 0, width, height};
        // The work area is 40 shorter than the monitor: 20000 gives 19960, still far above the
        // 9999 limits used below.
        monitor.workArea = {0, 0, width, height - 40};
        monitor.primary = true;
        platform::headless::setMonitors({monitor});
    }
    // Gives the main window the limits and creates its resizer from the template.
    CWindowResizer* make(Attrs limits = {{"min-window-width", "800"}, {"min-window-height", "500"},
                                         {"max-window-width", "9999"}, {"max-window-height", "9999"}},
                         const char* tmpl = "test:resizer") {
        // The limits must be on the main window before the resizer exists, because creating it
        // already applies the stored size and clamps it against them.
        for (const auto& [k, v] : limits) set(main, k, v);
        CWindowResizer* resizer = nullptr;
        ViewTree::expectOk(mainRenderer->createChild(resizer, CString(tmpl), CString("window-resizer"), true));
        renderer = static_cast<WindowTestRenderer*>(mainRenderer);
        // Stays null when creation failed or the child is of another type, so a test that relies
        // on the parameter needs the resizer to be non-null first.
        param = resizer != nullptr ? dynamic_cast<FakeWinsizeParam*>(resizer->findObject(CString(".ui-param-winsize")))
                                   : nullptr;
        return resizer;
    }
    // Reads the laid-out rectangle, not the requested size, so a request shows up here only once
    // it has been applied.
    std::vector<double> size() const { return {main->area->totalRect.width, main->area->totalRect.height}; }

    // Both pointers are borrowed from the view tree and are null until make() has run.
    WindowTestRenderer* renderer = nullptr;
    FakeWinsizeParam* param = nullptr;
};

TEST_F(WindowResizer, TheStoredSizeIsAppliedAtStartAndComesBackUnchanged) {
    // The scale has to be set before make(), since the stored size is multiplied by it during
    // creation.
    setLayoutUiScale(1.25);
    CWindowResizer* resizer = make();
    ASSERT_NE(resizer, nullptr);
    ASSERT_NE(param, nullptr);
    // 844 x 610 at 1.25: 1055 x 762.5, rounded up to 763.
    EXPECT_EQ(size(), (std::vector<double>{1055, 763}));
    EXPECT_EQ(renderer->winsizeBounds, 1);
    // One write per dimension, width first. The values are the window's size divided by the scale:
    // 1055 / 1.25 = 844 and 763 / 1.25 = 610.4.
    ASSERT_EQ(param->written.size(), 2u);
    EXPECT_DOUBLE_EQ(param->written[0], 844.0);
    EXPECT_DOUBLE_EQ(param->written[1], 610.4) << "written unrounded";
    // The write comes back as a pending size that equals the window's: nothing more happens.
    EXPECT_TRUE(resizer->sizePending);
    EXPECT_DOUBLE_EQ(resizer->pendingWidth, 1055);
    // Keeping the fraction is what makes the round trip stable: 610.4 x 1.25 is 763 again, while a
    // stored 610 would give 762.5.
    EXPECT_DOUBLE_EQ(resizer->pendingHeight, 763);
    // At 15 updates per second a tick comes about every 67 ms, so 70 ms is enough for one.
    advance(70);
    EXPECT_FALSE(resizer->sizePending);
    EXPECT_EQ(renderer->winsizeBounds, 1);
    EXPECT_EQ(param->written.size(), 2u);
    // The attribute says 800, and 800 x 1.25 = 1000.
    EXPECT_DOUBLE_EQ(resizer->minWidth, 1000) << "limits carry the scale";
}

TEST_F(WindowResizer, RequestsSnapAndTheLastOneInATickWins) {
    CWindowResizer* resizer = make();
    ASSERT_NE(resizer, nullptr);
    // At scale 1 each dimension rounds to the nearest whole number, 1000.4 down to 1000 and 600.6
    // up to 601.
    resizer->requestWindowSize(1000.4, 600.6);
    EXPECT_TRUE(resizer->sizePending);
    EXPECT_DOUBLE_EQ(resizer->pendingWidth, 1000);
    EXPECT_DOUBLE_EQ(resizer->pendingHeight, 601);
    resizer->requestWindowSize(900, 650);
    EXPECT_EQ(size(), (std::vector<double>{844, 610})) << "nothing is applied before the tick";
    // Creation has already caused a layout pass, so passes are counted from here and not from
    // zero.
    const int32_t before = renderer->winsizeBounds;
    advance(70);
    EXPECT_EQ(size(), (std::vector<double>{900, 650}));
    EXPECT_EQ(renderer->winsizeBounds, before + 1) << "one layout pass for both requests";
    advance(70);
    EXPECT_EQ(renderer->winsizeBounds, before + 1) << "nothing pending, nothing done";
}

TEST_F(WindowResizer, SizesAreClampedToTheRootViewsLimits) {
    CWindowResizer* resizer = make();
    ASSERT_NE(resizer, nullptr);
    // The rows run in order on one window, so whether a row is applied depends on the size the row
    // before it left behind.
    struct Case {
        double w, h;
        double wantW, wantH;
        bool applied;
    };
    const Case cases[] = {
        {799, 499, 800, 500, true},
        {799, 499, 800, 500, false},         // already that size
        {12000, 12000, 9999, 9999, true},
        {1000, 600, 1000, 600, true},
        {1000.4, 599.6, 1000, 600, false},   // rounds to the laid-out size
    };
    for (const Case& k : cases) {
        const int32_t before = renderer->winsizeBounds;
        const size_t written = param->written.size();
        // Unlike requestWindowSize, this applies the size before it returns, so no tick is needed
        // between rows. A null result means success.
        ASSERT_EQ(resizer->setWindowSize(k.w, k.h), nullptr);
        EXPECT_EQ(size(), (std::vector<double>{k.wantW, k.wantH})) << k.w << " x " << k.h;
        EXPECT_EQ(renderer->winsizeBounds - before, k.applied ? 1 : 0) << k.w;
        // Both dimensions are written or neither is. A size that ends up equal to the current one
        // causes no layout and no write.
        EXPECT_EQ(param->written.size() - written, k.applied ? 2u : 0u) << k.w;
    }
}

TEST_F(WindowResizer, WithoutAMaximumTheMinimumHolds) {
    // An unset maximum does not mean unlimited: the stored 844 x 610 is already cut to 800 x 500
    // at start.
    CWindowResizer* resizer = make({{"min-window-width", "800"}, {"min-window-height", "500"}});
    ASSERT_NE(resizer, nullptr);
    EXPECT_EQ(size(), (std::vector<double>{800, 500}));
    resizer->requestWindowSize(1200, 900);
    advance(70);
    EXPECT_EQ(size(), (std::vector<double>{800, 500}));
}

TEST_F(WindowResizer, ANestedCallDoesNothing) {
    CWindowResizer* resizer = make();
    ASSERT_NE(resizer, nullptr);
    CError* nested = nullptr;
    // A null result from the nested call is also the starting value of nested, so this flag is
    // needed to prove that the hook ran at all.
    bool called = false;
    // The hook runs during the write-back, while the outer setWindowSize is still in progress. The
    // nested call must return without an error and leave 1200 x 700 unapplied.
    param->onWrite = [&] {
        called = true;
        nested = resizer->setWindowSize(1200, 700);
    };
    ASSERT_EQ(resizer->setWindowSize(900, 600), nullptr);
    EXPECT_TRUE(called);
    EXPECT_EQ(nested, nullptr);
    EXPECT_EQ(size(), (std::vector<double>{900, 600}));
    EXPECT_FALSE(resizer->busy) << "cleared on the way out";
    // The hook captures locals by reference, so it is dropped before they go out of scope. A later
    // write would otherwise reach dead variables.
    param->onWrite = nullptr;
}

TEST_F(WindowResizer, AnInactiveParameterIsNeitherReadNorWritten) {
    // The minimum is lowered to 100 so that the window's initial 400 x 300 lies within the limits
    // and an unchanged size is a valid outcome.
    CWindowResizer* resizer = make({{"min-window-width", "100"}, {"min-window-height", "100"},
                                    {"max-window-width", "9999"}, {"max-window-height", "9999"}},
                                   "test:resizer-inactive");
    ASSERT_NE(resizer, nullptr);
    EXPECT_EQ(size(), (std::vector<double>{400, 300})) << "nothing applied at start";
    // Only the link to the parameter is off; the window itself still resizes.
    ASSERT_EQ(resizer->setWindowSize(900, 600), nullptr);
    EXPECT_EQ(size(), (std::vector<double>{900, 600}));
    EXPECT_TRUE(param->written.empty());
}

}  // namespace
}  // namespace cwindowresizertest
}  // namespace qel::windowtest

namespace qel::windowtest {
namespace cwindowresizertest {
namespace {

TEST_F(WindowResizer, InitFailsWithoutItsRootViewOrTimerTemplate) {
    struct Case {
        const char* rootView;
        const char* timerTag;
        const char* want;
    };
    // The first three rows fail on the root view: empty name, unknown object, wrong type. "^" is
    // the resizer's parent, the renderer. "^^" goes one level higher to a usable root view, so the
    // last row gets as far as the timer template.
    const Case cases[] = {
        {"", "core:timer", "Object name attribute 'root-view' cannot be empty."},
        {"^nowhere", "core:timer",
         "Name attribute 'root-view' refers to a non-existent object '^nowhere' ('ui.main.window-renderer.nowhere')"},
        {"^", "core:timer", "Name attribute 'root-view' refers to object '^' ('ui.main.window-renderer') of incompatible type."},
        {"^^", "test:no-timer", "Run-time template 'test:no-timer' does not exist."},
    };
    int n = 0;
    for (const Case& k : cases) {
        CAttributeMap attributes;
        fill(attributes, {{"root-view", k.rootView}, {"timer-tag", k.timerTag}, {"update-fps", "15"}});
        CWindowResizer* resizer = nullptr;
        // Each row gets its own name, so an object left by a failed creation cannot collide with
        // the next one.
        const std::string name = "resizer-" + std::to_string(n++);
        std::vector<std::string> entries = takeEntries(mainRenderer->createChild(
            resizer, CString("ui:window-resizer"), CString(name.c_str()), false, &attributes));
        // A failed creation can still hand back an object. The attribute map dies with this
        // iteration, so the object must not keep a pointer to it.
        if (resizer != nullptr) resizer->pendingAttributes = nullptr;
        // This has to be an ASSERT, because the next line indexes the first entry. Further entries
        // are not checked.
        ASSERT_FALSE(entries.empty()) << k.want;
        EXPECT_EQ(entries[0], k.want);
    }
}

}  // namespace
}  // namespace cwindowresizertest
}  // namespace qel::windowtest
