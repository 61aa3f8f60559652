// The window renderer on the headless screen: window kinds and placement, stored positions, the
// render pass (clip, static and dynamic layers, clock), paint, idle and the host's wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "Sources/UI/Windows/PlaceBesideEditor.h"
#include "tests/Support/AllocationCounting.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel {
namespace cwindowrenderertest {
namespace {

using viewtest::set;
using viewtest::str;
using viewtest::takeMessage;
using viewtest::TestRenderer;
using viewtest::ViewTree;

// ---- Test objects ---------------------------------------------------------------------------

// A view whose drawing is a line in the log: name, sector and clip.
std::vector<std::string>& paintLog() {
    static std::vector<std::string> log;
    return log;
}

class RecordingView : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<RecordingView>(table); }
    void paint() override {
        paintLog().push_back(str(getAttrString("name")) + "@" + std::to_string(sectorColumn) + "," +
                             std::to_string(sectorRow));
    }
};

// Reads the UI clock when its window renders.
double g_clockSeenByListener = -1.0;
CError* onRenderSeen(CObject*) {
    g_clockSeenByListener = uiClock;
    return nullptr;
}
void buildClockReaderTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("on-render", &onRenderSeen);
}

uint64_t g_nowMs = 0;

void registerTestCreators() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"test:recording-view", &RecordingView::create, &CView::buildClassTable},
            {"test:clock-reader", &CObject::create, &buildClockReaderTable},
            {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::buildClassTable},
            {"test:bare-renderer", &CWindowRenderer::create, &CWindowRenderer::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// A 400 x 400 root view ("ui.main") with an event owner; the renderer is made by each test with
// its own attributes, so that init reads them.
struct WindowTree : ViewTree {
    explicit WindowTree(viewtest::Attrs mainAttrs = {{"window-alignment", "bottom"}})
        : ViewTree(mainAttrs, false, true) {
        registerTestCreators();
        platform::headless::resetScreen();
        paintLog().clear();
    }
    ~WindowTree() { platform::headless::resetScreen(); }

    TestRenderer* makeRenderer(CObject* parent, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, attrs);
        TestRenderer* r = nullptr;
        expectOk(parent->createChild(r, CString("ui:window-renderer"), CString("window-renderer"), false,
                                     nullptr, &map));
        return r;
    }
    // The main window's renderer, shown.
    TestRenderer* showMain(viewtest::Attrs attrs = {{"is-main-window", "true"}}) {
        set(main, "width", "400");
        set(main, "height", "400");
        layout();
        renderer = makeRenderer(main, attrs);
        expectOk(renderer->runEvent(CString("content-ready")));
        return renderer;
    }
};

std::string clipOf(const SectorClip& c) {
    return std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) + "," +
           std::to_string(c.height);
}

// ---- Initialisation ---------------------------------------------------------------------------

TEST(RendererInit, FailuresAndWhatTheyLeave) {
    {
        WindowTree t;
        CObject* plain = nullptr;
        ViewTree::expectOk(t.ui->createChild(plain, CString("core:object"), CString("plain"), false));
        CObject* r = nullptr;
        EXPECT_EQ(takeMessage(plain->createChild(r, CString("ui:window-renderer"), CString("r"), false)),
                  "Unable to find root view.");
    }
    {
        WindowTree t;
        CView* inner = t.add(t.main, "inner");
        CObject* r = nullptr;
        EXPECT_EQ(takeMessage(inner->createChild(r, CString("ui:window-renderer"), CString("r"), false)),
                  "Unable to find sector map.");
        EXPECT_EQ(str(inner->getAttrString("window")), "ui.main.inner.r") << "set before the check";
    }
    {
        ViewTree t({{"window-alignment", "bottom"}}, false, false);  // no event bridge
        CObject* r = nullptr;
        EXPECT_EQ(takeMessage(t.main->createChild(r, CString("ui:window-renderer"), CString("r"), false)),
                  "Unable to locate a suitable event bridge.");
    }
    {
        WindowTree t;
        CObject* r = nullptr;
        EXPECT_EQ(takeMessage(t.main->createChild(r, CString("test:bare-renderer"), CString("r"), false)),
                  "Unable to find object '.render-timer' ('ui.main.r.render-timer')");
    }
    {
        WindowTree t({{"is-popup-window", "true"}});
        CObject* r = nullptr;
        EXPECT_EQ(takeMessage(t.main->createChild(r, CString("test:bare-renderer"), CString("r"), false)),
                  "Unable to find object '.deactivate-timer' ('ui.main.r.deactivate-timer')");
    }
    {
        WindowTree t({{"auto-click-timeout", "2"}});
        CObject* r = nullptr;
        EXPECT_EQ(takeMessage(t.main->createChild(r, CString("ui:window-renderer"), CString("r"), false)),
                  "Unable to find object '.auto-click-timer' ('ui.main.r.auto-click-timer')");
    }
}

TEST(RendererInit, ReadsTheRootViewAndRegisters) {
    WindowTree t({{"window-x", "12"}, {"window-y", "34.4"}, {"constrain-y", "-1"}, {"unique-name", "app-main-window"},
                  {"auto-click-timeout", "-1"}});
    TestRenderer* r = t.makeRenderer(t.main, {{"is-plugin-vst", "true"}});
    EXPECT_EQ(str(t.main->getAttrString("window")), "ui.main.window-renderer");
    EXPECT_EQ(t.main->getWindowRenderer(), r);
    EXPECT_DOUBLE_EQ(r->windowX, 12);
    EXPECT_DOUBLE_EQ(r->windowY, 34);
    EXPECT_DOUBLE_EQ(r->getAttrDouble("y"), 34);
    EXPECT_DOUBLE_EQ(r->constrainY, -1);
    EXPECT_EQ(str(r->uniqueName), "app-main-window");
    EXPECT_TRUE(r->isPluginVst);
    EXPECT_EQ(r->autoClickTimer, nullptr);
    EXPECT_NE(r->renderTimer, nullptr);
    EXPECT_EQ(r->sectorMap, t.main->sectorMap);
    EXPECT_TRUE(r->isPositionChanged) << "the deferred position handler ran";
    ASSERT_EQ(t.shared->openWindows().size(), 1u);
    EXPECT_EQ(r->runEvent(CString("mouse-button-reset")), nullptr);
    EXPECT_EQ(r->runEvent(CString("popup-position-timer")), nullptr);
    EXPECT_EQ(takeMessage(r->runEvent(CString("no-such-event"))), "Unknown event 'no-such-event'.");

    // Leaving the tree unregisters a window that was never shown.
    CObject::destroyTree(r);
    t.renderer = nullptr;
    EXPECT_TRUE(t.shared->openWindows().empty());
}

TEST(RendererInit, PointerExitClearsTheHoverUnlessBlockedOrIntercepted) {
    WindowTree t;
    TestRenderer* r = t.makeRenderer(t.main, {});
    ASSERT_EQ(t.shared->setMouseView(t.main), nullptr);
    ASSERT_EQ(r->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_EQ(t.shared->hoverChain.size(), 1u) << "no move seen in this window: nothing";

    r->isPointerInside = true;
    set(r, "is-blocked", "true");
    ASSERT_EQ(r->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_TRUE(r->isPointerInside);
    set(r, "is-blocked", "false");
    t.shared->interceptViewName = CString("ui.main");
    ASSERT_EQ(r->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_TRUE(r->isPointerInside) << "a view holds the pointer";
    t.shared->interceptViewName = CString("ui.main.gone");
    ASSERT_EQ(r->runEvent(CString("mouse-exit")), nullptr);
    EXPECT_FALSE(r->isPointerInside) << "an intercept name that names no view holds nothing";
    EXPECT_TRUE(t.shared->hoverChain.empty());
}

// ---- Pure arithmetic ------------------------------------------------------------------------

TEST(RenderClip, DirtyRectanglesBecomeTilePixels) {
    struct Case {
        CLayoutRect dirty;
        int32_t column, row;
        const char* clip;
    };
    for (const Case& k : {Case{{130.5, 10.2, 5, 5}, 1, 0, "2,10,6,6"},
                          Case{{120, 0, 20, 10}, 0, 0, "120,0,8,11"},
                          Case{{120, 0, 20, 10}, 1, 0, "0,0,13,11"},
                          Case{{0, 0, 128, 128}, 0, 0, "0,0,128,128"}}) {
        SectorClip clip;
        renderClip(k.dirty, k.column, k.row, clip);
        EXPECT_EQ(clipOf(clip), k.clip) << k.dirty.x << " in " << k.column << "," << k.row;
    }
}

TEST(WindowAlignment, EightAlignmentsAndTheCursor) {
    // Opener view at (10, 300) 120 x 20 in a 844 x 610 window; the new window is 200 x 100;
    // the request (Part of the popup toggle) is the opener's bottom left corner on the screen.
    const windowpos::Rect o{10, 300, 120, 20}, orr{0, 0, 844, 610}, t{0, 0, 200, 100};
    const double wx = 1000 + 10, wy = 500 + 300 + 20;
    struct Case {
        const char* alignment;
        double x, y;
    };
    for (const Case& k : {Case{"bottom", wx, wy}, Case{"bottom-center", 1000 + 322, wy},
                          Case{"bottom-local-center", wx - 40, wy}, Case{"center", 1322, 500 + 255},
                          Case{"center-overlay", wx - 40, wy - 40}, Case{"left", 1000 - 200, 500},
                          Case{"right", 1000 + 844, 500}, Case{"cursor", 77 + 5, 66 + 3}}) {
        double x = 0, y = 0;
        bool sx = false, sy = false;
        ASSERT_TRUE(windowpos::isValidAlignment(CString(k.alignment)));
        windowpos::alignedPosition(CString(k.alignment), wx, wy, 77, 66, true, o, orr, t, x, y, sx, sy);
        EXPECT_DOUBLE_EQ(x, k.x) << k.alignment;
        EXPECT_DOUBLE_EQ(y, k.y) << k.alignment;
    }
    for (const char* bad : {"Bottom", "opener", "", "bottom "}) {
        EXPECT_FALSE(windowpos::isValidAlignment(CString(bad))) << bad;
    }
}

TEST(WindowAlignment, AWindowOverTheEditorMovesBesideItWhereTheWorkAreaHasRoom) {
    // An editor of 844 x 610 at (100, 50) on a 1920 x 1040 work area; a window of 400 x 300.
    const windowpos::Rect editor{100, 50, 844, 610};
    struct Case {
        const char* alignment;
        windowpos::Rect area;
        double x0, y0;  // the aligned position
        bool moved;
        double x, y;
    };
    for (const Case& k : {
             // Under its button, centred on the editor: below it, x kept.
             Case{"bottom-center", {0, 0, 1920, 1040}, 322, 82, true, 322, 660},
             // Below it there is no room (a work area 900 high): right of it, tops kept.
             Case{"bottom-center", {0, 0, 1920, 900}, 322, 82, true, 944, 82},
             // Centred on the editor: right of it first, the centred y kept.
             Case{"center", {0, 0, 1920, 1040}, 322, 205, true, 944, 205},
             // No room on the right: left of it, the y slid into the area.
             Case{"center", {-400, 0, 1444, 700}, 322, 500, true, -300, 400},
             // Only above the editor is there room.
             Case{"center", {100, -300, 844, 960}, 322, 205, true, 322, -250},
             // Nowhere: the aligned position stays.
             Case{"bottom-center", {100, 50, 844, 610}, 322, 82, false, 322, 82},
             // Beside the editor already: nothing moves.
             Case{"right", {0, 0, 1920, 1040}, 944, 50, false, 944, 50},
         }) {
        double x = k.x0, y = k.y0;
        EXPECT_EQ(windowpos::placeBesideEditor(CString(k.alignment), editor, k.area, {}, 400, 300, x, y), k.moved)
            << k.alignment << " in a work area " << k.area.w << " x " << k.area.h;
        EXPECT_DOUBLE_EQ(x, k.x) << k.alignment;
        EXPECT_DOUBLE_EQ(y, k.y) << k.alignment;
    }
    // Below the editor lies the title bar of a window open already: the next place that leaves
    // it uncovered, right of the editor; with no such place, the first that fits.
    const std::vector<windowpos::Rect> title{{200, 660, 440, 26}};
    double x = 322, y = 82;
    EXPECT_TRUE(windowpos::placeBesideEditor(CString("bottom-center"), editor, {0, 0, 1920, 1040}, title, 400, 300, x, y));
    EXPECT_DOUBLE_EQ(x, 944);
    EXPECT_DOUBLE_EQ(y, 82);
    x = 322, y = 82;
    EXPECT_TRUE(windowpos::placeBesideEditor(CString("bottom-center"), editor, {100, 50, 844, 1040}, title, 400, 300, x, y));
    EXPECT_DOUBLE_EQ(x, 322);
    EXPECT_DOUBLE_EQ(y, 660);
}

TEST(WindowPosition, StoredTextsAndNames) {
    EXPECT_EQ(str(windowpos::itemName(true, CString("plugin"), CString("settings"))),
              "winpos-plugin-settings");
    EXPECT_EQ(str(windowpos::itemName(true, CString(), CString("settings"))), "winpos--settings");
    EXPECT_EQ(str(windowpos::formatOffset(50, -15, 1.25)), "40 -12");
    EXPECT_EQ(str(windowpos::formatOffset(0.5, -0.5, 1.25)), "0 0") << "under half a pixel, no sign";
    struct Case {
        const char* text;
        bool ok;
        int32_t dx, dy;
    };
    for (const Case& k : {Case{"40 -12", true, 40, -12}, Case{"  7   0x10 ", true, 7, 16},
                          Case{"3 abc", true, 3, 0}, Case{"5", false, 0, 0},
                          Case{"1 2 3", false, 0, 0}, Case{"", false, 0, 0}}) {
        int32_t dx = 0, dy = 0;
        EXPECT_EQ(windowpos::parseOffset(CString(k.text), dx, dy), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(dx, k.dx) << k.text;
            EXPECT_EQ(dy, k.dy) << k.text;
        }
    }
}

TEST(WindowPosition, ClampedIntoTheWorkArea) {
    const platform::Rect area{0, 0, 1920, 1040};
    struct Case {
        platform::Rect window;
        int32_t x, y;
    };
    for (const Case& k : {Case{{100, 100, 500, 400}, 100, 100}, Case{{1700, 900, 2100, 1300}, 1520, 640},
                          Case{{-50, -20, 350, 380}, 0, 0}, Case{{300, 10, 2300, 300}, 0, 10}}) {
        int32_t x = 0, y = 0;
        windowpos::clampToWorkArea(k.window, area, x, y);
        EXPECT_EQ(x, k.x) << k.window.left;
        EXPECT_EQ(y, k.y) << k.window.left;
    }
}

// ---- Native windows -------------------------------------------------------------------------

TEST(NativeWindowKinds, MainWindowInTheHostIsAChildAtTheOrigin) {
    WindowTree t;
    const uint64_t host = platform::headless::createHostWindow(platform::Rect{100, 100, 1100, 900});
    ViewTree::expectOk(t.root->setAttribute(CString("ParentWindow"), CString(std::to_string(host).c_str()), true));
    TestRenderer* r = t.showMain();
    ASSERT_NE(r->window, 0u);
    platform::headless::WindowState s;
    ASSERT_TRUE(platform::headless::windowState(r->window, s));
    EXPECT_EQ(s.kind, platform::WindowKind::Child);
    EXPECT_EQ(s.parent, host);
    EXPECT_EQ(s.bounds, (platform::Rect{0, 0, 400, 400}));
    EXPECT_EQ(s.style, platform::kStyleToolWindow);
    EXPECT_TRUE(s.shown);
    EXPECT_TRUE(r->isChildWindow);
    EXPECT_EQ(r->outerWindow, host);
    EXPECT_EQ(platform::headless::countLogLines("showWindow " + std::to_string(r->window) + " 1 0"), 1u)
        << "shown without activation";
    EXPECT_EQ(platform::windowUserData(r->window), reinterpret_cast<uintptr_t>(r));
    EXPECT_DOUBLE_EQ(r->actualX, 100);
    EXPECT_TRUE(r->isContentShown);
}

TEST(NativeWindowKinds, MainWindowWithoutAHostIsCentredAndActivated) {
    for (const bool taskbar : {false, true}) {
        WindowTree t;
        TestRenderer* r = t.showMain({{"is-main-window", "true"}, {"is-taskbar", taskbar ? "true" : "false"}});
        platform::headless::WindowState s;
        ASSERT_TRUE(platform::headless::windowState(r->window, s));
        EXPECT_EQ(s.kind, platform::WindowKind::Tool);
        EXPECT_EQ(s.screenBounds, (platform::Rect{760, 340, 1160, 740})) << "(1920 - 400) / 2";
        EXPECT_EQ(s.style, taskbar ? 0u : platform::kStyleToolWindow);
        EXPECT_FALSE(r->isChildWindow);
        EXPECT_EQ(r->outerWindow, r->window);
        EXPECT_EQ(platform::headless::countLogLines("showWindow " + std::to_string(r->window) + " 1 1"), 1u);
    }
}

TEST(NativeWindowKinds, PopupAtTheCursorOwnedByTheOpenersWindow) {
    WindowTree t;
    TestRenderer* mainRenderer = t.showMain();
    CView* opener = t.add(t.main, "opener", {{"placement", "overlay"}, {"width", "40"}, {"height", "20"}});
    CView* popup = t.add(opener, "popup-1",
                         {{"is-root-view", "true"}, {"is-popup-window", "true"}, {"width", "100"},
                          {"height", "50"}, {"window-alignment", "cursor"}, {"opener", "ui.main.opener"},
                          {"constrain-y", "30"}});
    ViewTree::expectOk(popup->area->update());
    t.shared->hidInfo.x = 500;
    t.shared->hidInfo.y = 300;
    TestRenderer* r = t.makeRenderer(popup, {});
    ASSERT_EQ(r->runEvent(CString("content-ready")), nullptr);
    platform::headless::WindowState s;
    ASSERT_TRUE(platform::headless::windowState(r->window, s));
    EXPECT_EQ(s.kind, platform::WindowKind::Popup);
    EXPECT_EQ(s.parent, mainRenderer->outerWindow);
    EXPECT_EQ(s.screenBounds, (platform::Rect{505, 303, 605, 353})) << "cursor + (5, 3); no constrain-y";
    EXPECT_EQ(str(t.shared->topWindowName), "ui.main.opener.popup-1.window-renderer");
    EXPECT_EQ(platform::headless::countLogLines("showWindow " + std::to_string(r->window) + " 1 1"), 1u);
}

TEST(NativeWindowKinds, FailuresBeforeAnythingIsCreated) {
    {
        WindowTree t({{"window-alignment", "Bottom"}});
        set(t.main, "width", "400");
        set(t.main, "height", "400");
        t.layout();
        TestRenderer* r = t.makeRenderer(t.main, {{"is-main-window", "true"}});
        EXPECT_EQ(takeMessage(r->runEvent(CString("content-ready"))), "Invalid window alignment 'Bottom'");
        EXPECT_EQ(r->window, 0u);
        EXPECT_FALSE(r->isContentShown);
    }
    {
        WindowTree t;  // a window that is not the main one needs the window of its opener
        set(t.main, "width", "400");
        set(t.main, "height", "400");
        t.layout();
        TestRenderer* r = t.makeRenderer(t.main, {});
        EXPECT_EQ(takeMessage(r->runEvent(CString("content-ready"))), "Unable to locate parent window.");
        EXPECT_EQ(platform::headless::countLogLines("createWindow"), 0u);
    }
}

TEST(NativeWindowKinds, SecondContentReadySchedulesAMoveOnly) {
    WindowTree t;
    TestRenderer* r = t.showMain();
    platform::headless::clearCallLog();
    ASSERT_EQ(r->runEvent(CString("content-ready")), nullptr);
    EXPECT_EQ(platform::headless::countLogLines("createWindow"), 0u);
    EXPECT_FALSE(r->isMovePending) << "the pass of content-ready made the pending move";
    EXPECT_EQ(platform::headless::countLogLines("setWindowPos " + std::to_string(r->window) + " 760 340 400 400 0x714"), 1u);
}

TEST(NativeWindowKinds, KeptOnTheWorkArea) {
    WindowTree t;
    TestRenderer* r = t.showMain();
    // Dragged so that it overhangs the right edge and the task bar.
    ViewTree::expectOk(r->setAttrReal(CString("x"), 1700, false));
    ViewTree::expectOk(r->setAttrReal(CString("y"), 900, true));
    ASSERT_EQ(r->runEvent(CString("constrain-window")), nullptr);
    platform::Rect s;
    ASSERT_EQ(platform::getWindowRect(r->window, s), 0);
    EXPECT_EQ(s, (platform::Rect{1520, 640, 1920, 1040})) << "work area 1920 x 1040";
}

TEST(NativeWindowKinds, TheResizerResizesAChildWindowInPlace) {
    WindowTree t;
    const uint64_t host = platform::headless::createHostWindow(platform::Rect{100, 100, 1100, 900});
    ViewTree::expectOk(t.root->setAttribute(CString("ParentWindow"), CString(std::to_string(host).c_str()), true));
    TestRenderer* r = t.showMain();
    set(t.main, "width", "500");
    set(t.main, "height", "300");
    t.layout();
    platform::headless::clearCallLog();
    CAttributeMap p;
    p.getOrInsertCStr("is-winsize").setInt(1);
    ASSERT_EQ(r->runEventParams(CString("update-window-bounds"), &p), nullptr);
    EXPECT_EQ(platform::headless::countLogLines("setWindowPos"), 1u);
    EXPECT_EQ(platform::headless::callLog().back(), "setWindowPos " + std::to_string(r->window) + " 0 0 500 300 0x716")
        << "resized in place, after the tiles of the new size were drawn";
    EXPECT_FALSE(r->isMovePending);
}

TEST(NativeWindowKinds, TimersDrivePassesUntilTheContentIsHidden) {
    WindowTree t;
    platform::setClock([] { return g_nowMs; });
    g_nowMs = 5000;
    TestRenderer* r = t.showMain();
    const int32_t shownAt = r->frameCounter;
    g_nowMs += 100;
    platform::pump();
    EXPECT_GT(r->frameCounter, shownAt) << "the render timer's ticks reach the renderer";
    const platform::WindowHandle w = r->window;
    r->hideContent(true);
    EXPECT_EQ(r->window, 0u);
    EXPECT_FALSE(r->isContentShown);
    EXPECT_EQ(r->renderTimer, nullptr);
    EXPECT_FALSE(platform::windowExists(w));
    const int32_t hiddenAt = r->frameCounter;
    g_nowMs += 100;
    platform::pump();
    EXPECT_EQ(r->frameCounter, hiddenAt) << "no passes once the timers are stopped";
    platform::setClock(nullptr);
}

TEST(NativeWindowKinds, StackingFollowsTheOrderOfOpening) {
    WindowTree t;
    TestRenderer* lower = t.showMain();
    CView* opener = t.add(t.main, "opener", {{"placement", "overlay"}, {"width", "40"}, {"height", "20"}});
    CView* popup = t.add(opener, "popup-1",
                         {{"is-root-view", "true"}, {"is-popup-window", "true"}, {"width", "100"},
                          {"height", "50"}, {"window-alignment", "bottom"}, {"opener", "ui.main.opener"}});
    ViewTree::expectOk(popup->area->update());
    TestRenderer* upper = t.makeRenderer(popup, {});
    EXPECT_TRUE(upper->isBelow(lower)) << "not shown yet: no window, below everything";
    ASSERT_EQ(upper->runEvent(CString("content-ready")), nullptr);
    EXPECT_TRUE(lower->isBelow(upper));
    EXPECT_FALSE(upper->isBelow(lower));
}

// ---- Stored positions -----------------------------------------------------------------------

struct StoredTree : WindowTree {
    StoredTree() {
        set(main, "window-position-id", "plugin");
        owner = showMain();
        CView* opener = add(main, "opener", {{"placement", "overlay"}, {"width", "40"}, {"height", "20"}});
        win = add(opener, "settings",
                  {{"is-root-view", "true"}, {"width", "100"}, {"height", "50"},
                   {"window-position-id", "settings"}, {"is-window-position-stored", "true"},
                   {"is-window-position-storing-enabled", "true"}, {"window-alignment", "bottom"}});
        expectOk(win->area->update());
        renderer = makeRenderer(win, {});
    }
    ~StoredTree() { setLayoutUiScale(1.0); }
    std::string stored() {
        return str(g_localData.readString(CString("winpos-plugin-settings"), CString("<none>")));
    }
    test::TempAppDataFolders folders;
    TestRenderer* owner = nullptr;
    TestRenderer* renderer = nullptr;
    CView* win = nullptr;
};

TEST(WindowPosition, StoredRelativeToTheOwnerInUnscaledPixels) {
    StoredTree t;
    setLayoutUiScale(1.25);
    ASSERT_EQ(t.renderer->runEvent(CString("content-ready")), nullptr);
    // Moved to 50 right of and 15 above the owner window's corner (760, 340).
    ViewTree::expectOk(t.renderer->setAttrReal(CString("x"), 810, false));
    ViewTree::expectOk(t.renderer->setAttrReal(CString("y"), 325, true));
    ASSERT_EQ(t.renderer->runEvent(CString("winpos-store-timer")), nullptr);
    EXPECT_EQ(t.stored(), "40 -12");
    EXPECT_FALSE(t.renderer->isPositionChanged);

    // A window that opens again goes back there.
    CObject::destroyTree(t.renderer);
    platform::headless::clearCallLog();
    t.renderer = t.makeRenderer(t.win, {});
    ASSERT_EQ(t.renderer->runEvent(CString("content-ready")), nullptr);
    platform::Rect s;
    ASSERT_EQ(platform::getWindowRect(t.renderer->window, s), 0);
    EXPECT_EQ(s.left, 810);
    EXPECT_EQ(s.top, 325);
}

TEST(WindowPosition, TheStoreDividesByTheSanitisedScale) {
    StoredTree t;
    setLayoutUiScale(0.0);  // not a usable factor: the layout works at 1
    ASSERT_EQ(t.renderer->runEvent(CString("content-ready")), nullptr);
    ViewTree::expectOk(t.renderer->setAttrReal(CString("x"), 810, false));
    ViewTree::expectOk(t.renderer->setAttrReal(CString("y"), 325, true));
    ASSERT_EQ(t.renderer->runEvent(CString("winpos-store-timer")), nullptr);
    EXPECT_EQ(t.stored(), "50 -15");
}

TEST(WindowPosition, WrittenAtTheFirstTickEvenUnmoved) {
    StoredTree t;
    ASSERT_EQ(t.renderer->runEvent(CString("content-ready")), nullptr);
    ASSERT_EQ(t.renderer->runEvent(CString("winpos-store-timer")), nullptr);
    EXPECT_NE(t.stored(), "<none>");
    platform::Rect s;
    ASSERT_EQ(platform::getWindowRect(t.renderer->window, s), 0);
    EXPECT_EQ(t.stored(), std::to_string(s.left - 760) + " " + std::to_string(s.top - 340));
}

// ---- Render pass ----------------------------------------------------------------------------

// Three views over the same area of sector (0, 0): A static, B dynamic, C static.
struct LayerTree : WindowTree {
    LayerTree() {
        set(main, "width", "400");
        set(main, "height", "400");
        a = add(main, "A", {{"placement", "overlay"}, {"width", "50"}, {"height", "50"}, {"outer-border", "L10 T10"}},
                "test:recording-view");
        b = add(main, "B",
                {{"placement", "overlay"}, {"width", "50"}, {"height", "50"}, {"outer-border", "L10 T10"},
                 {"is-dynamic", "true"}},
                "test:recording-view");
        c = add(main, "C", {{"placement", "overlay"}, {"width", "50"}, {"height", "50"}, {"outer-border", "L10 T10"}},
                "test:recording-view");
        layout();
        renderer = makeRenderer(main, {});
        sizeBackBuffer();
    }
    std::vector<std::string> pass() {
        paintLog().clear();
        expectOk(renderer->render());
        std::vector<std::string> inSector0;
        for (const std::string& line : paintLog()) {
            if (line.size() > 4 && line.compare(line.size() - 4, 4, "@0,0") == 0) inSector0.push_back(line.substr(0, 1));
        }
        return inSector0;
    }
    CView *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST(RenderPass, StaticLayerBelowTheFirstDynamicView) {
    LayerTree t;
    EXPECT_EQ(t.pass(), (std::vector<std::string>{"A", "B", "C"})) << "first pass: all, saved at B";
    CSector* s = t.main->sectorMap->sector(0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isStaticValid);
    EXPECT_TRUE(t.main->sectorMap->dirtySectors.empty());
    EXPECT_TRUE(t.pass().empty()) << "nothing dirty, nothing drawn";

    t.b->invalidate();
    EXPECT_EQ(t.pass(), (std::vector<std::string>{"B", "C"})) << "A comes from the static layer";
    EXPECT_EQ(clipOf(SectorClip{t.b->sectorDirtyRect[0], t.b->sectorDirtyRect[1], t.b->sectorDirtyRect[2],
                                t.b->sectorDirtyRect[3]}),
              "10,10,51,51");

    t.a->invalidate();
    EXPECT_EQ(t.pass(), (std::vector<std::string>{"A", "B", "C"})) << "a static view redraws the layer";
}

TEST(RenderPass, TheClockIsSetAfterTheRenderEvent) {
    WindowTree t;
    platform::setClock([] { return g_nowMs; });
    CObject* reader = nullptr;
    ViewTree::expectOk(t.ui->createChild(reader, CString("test:clock-reader"), CString("reader"), false));
    TestRenderer* r = t.makeRenderer(t.main, {});
    reader->listenObject(r->fullName, CString("render"), CString("on-render"));
    resetUiClockForTesting();
    g_nowMs = 100000;
    ASSERT_EQ(r->render(), nullptr);
    const double first = uiClock;
    EXPECT_DOUBLE_EQ(first, 0.0) << "the first pass starts the clock";
    g_nowMs = 100500;
    ASSERT_EQ(r->render(), nullptr);
    EXPECT_DOUBLE_EQ(g_clockSeenByListener, first) << "listeners see the previous pass's time";
    EXPECT_DOUBLE_EQ(uiClock, first + 0.5);
    EXPECT_EQ(r->frameCounter, 2);
    platform::setClock(nullptr);
    uiClock = 0.0;
}

TEST(RenderPass, WithoutAWindowNothingReachesThePlatform) {
    LayerTree t;
    platform::headless::clearCallLog();
    EXPECT_FALSE(t.pass().empty()) << "the tiles are drawn all the same";
    EXPECT_EQ(platform::headless::countLogLines("invalidateRect"), 0u);

    // A paint of another window's context copies nothing from this renderer.
    platform::WindowCreate create;
    create.kind = platform::WindowKind::Popup;
    create.bounds = platform::Rect{0, 0, 300, 300};
    create.proc = &mainWindowProc;
    platform::WindowHandle other = 0;
    ASSERT_EQ(platform::createWindow(create, other), 0);
    platform::PaintContext context;
    context.window = other;
    context.clip = platform::Rect{0, 0, 300, 300};
    t.renderer->paintDC = &context;
    CAttributeMap p;
    viewtest::fill(p, {{"width", "300"}, {"height", "300"}});
    EXPECT_EQ(t.renderer->onPaint(&p), nullptr);
    t.renderer->paintDC = nullptr;
    EXPECT_EQ(t.renderer->onPaint(&p), nullptr);
    EXPECT_EQ(platform::headless::countLogLines("blit"), 0u);
}

TEST(Paint, AnUpdateRectangleBlitsTheTilesItTouches) {
    WindowTree t;
    TestRenderer* r = t.showMain();
    const std::string id = std::to_string(r->window);
    EXPECT_EQ(platform::headless::countLogLines("invalidateRect " + id), 16u) << "4 x 4 tiles drawn";
    platform::pumpWindows();
    platform::headless::clearCallLog();
    const platform::Rect update{0, 0, 300, 200};
    platform::invalidateRect(r->window, &update);
    platform::pumpWindows();
    EXPECT_EQ(platform::headless::countLogLines("blit " + id + " "), 6u) << "columns 0-2, rows 0-1";
    EXPECT_EQ(platform::headless::countLogLines("blit " + id + " 256 128 128 128"), 1u);
}

TEST(Paint, TheTilesReachTheWindowPixels) {
    WindowTree t;
    CView* v = t.add(t.main, "v", {{"placement", "overlay"}, {"width", "20"}, {"height", "20"},
                                   {"outer-border", "L130 T5"}, {"color", "Panel"}});
    (void)v;
    TestRenderer* r = t.showMain();
    platform::pumpWindows();
    // Mark one tile pixel and paint the tile again.
    CSector* s = t.main->sectorMap->sector(1, 0);
    ASSERT_NE(s, nullptr);
    reinterpret_cast<uint32_t*>(s->tile.pixels)[5 * 128 + 7] = 0x00ABCDEFu;
    const platform::Rect update{128, 0, 256, 128};
    platform::invalidateRect(r->window, &update);
    platform::pumpWindows();
    EXPECT_EQ(platform::headless::windowPixel(r->window, 135, 5) & 0xFFFFFFu, 0xABCDEFu);
}

TEST(Paint, NoAllocationOnceTheWindowHasPainted) {
    LayerTree t;
    platform::headless::resetScreen();
    set(t.main, "window-alignment", "bottom");
    CObject::destroyTree(t.renderer);
    t.renderer = t.makeRenderer(t.main, {{"is-main-window", "true"}});
    ASSERT_EQ(t.renderer->runEvent(CString("content-ready")), nullptr);
    platform::pumpWindows();
    // Warm up: one pass with a dirty view and one paint.
    t.b->invalidate();
    ASSERT_EQ(t.renderer->render(), nullptr);
    platform::pumpWindows();

    // What the platform itself allocates for the calls of one pass and one paint (the headless
    // screen logs each call), measured on a bare window that paints one tile as ours does ...
    CSector* s = t.main->sectorMap->sector(0, 0);
    platform::WindowCreate create;
    create.kind = platform::WindowKind::Popup;
    create.bounds = platform::Rect{0, 0, 400, 400};
    create.proc = [s](platform::WindowHandle w, uint32_t msg, uint64_t, int64_t) -> intptr_t {
        platform::Rect update;
        if (msg != platform::kMsgPaint || !platform::getUpdateRect(w, update)) return 0;
        platform::PaintContext context = platform::beginPaint(w);
        platform::intersectClip(context, platform::Rect{0, 0, 400, 400});
        platform::blit(context, 0, 0, 128, 128, reinterpret_cast<const uint32_t*>(s->tile.pixels),
                       static_cast<size_t>(s->tile.stride));
        platform::endPaint(context);
        return 0;
    };
    platform::WindowHandle bare = 0;
    ASSERT_EQ(platform::createWindow(create, bare), 0);
    ASSERT_EQ(platform::showWindow(bare, true, false), 0);
    const platform::Rect tile{0, 0, 128, 128};
    for (int i = 0; i < 2; ++i) {  // the second round measures
        platform::headless::clearCallLog();
        test::beginAllocationCount();
        platform::invalidateRect(bare, &tile);
        platform::pumpWindows();
    }
    const int64_t platformOnly = test::endAllocationCount();

    // ... is all that a pass over a dirty dynamic view and its paint allocate (the test views'
    // log has its room already).
    t.b->invalidate();
    paintLog().clear();
    paintLog().reserve(16);
    platform::headless::clearCallLog();
    test::beginAllocationCount();
    ViewTree::expectOk(t.renderer->render());
    platform::pumpWindows();
    const int64_t withRenderer = test::endAllocationCount();
    EXPECT_EQ(platform::headless::countLogLines("blit"), 1u);
    EXPECT_EQ(withRenderer, platformOnly);
}

// ---- Idle, timer and the host's wheel -------------------------------------------------------

TEST(Idle, BuiltinRefreshMovesTheMainWindowsPassesToIdle) {
    WindowTree t;
    CGlobalSettings* settings = nullptr;
    ViewTree::expectOk(t.ui->createChild(settings, CString("ui:global-settings"), CString("global-settings"), false));
    TestRenderer* r = t.makeRenderer(t.main, {{"is-main-window", "true"}, {"is-plugin-vst", "true"}});
    settings->builtinRefresh = true;
    r->idle();
    ASSERT_EQ(r->runEvent(CString("render-timer")), nullptr);
    EXPECT_EQ(r->frameCounter, 1) << "idle renders, the timer does not";
    settings->builtinRefresh = false;
    r->idle();
    ASSERT_EQ(r->runEvent(CString("render-timer")), nullptr);
    EXPECT_EQ(r->frameCounter, 2) << "the timer renders, idle does not";
}

// Records "mouse-wheel" on the renderer.
int32_t g_wheelDelta = 0;
int32_t g_wheelCtrl = 0;
CError* onWheelSeen(CObject*, CAttributeMap* p) {
    g_wheelDelta = p->getOrInsertCStr("delta").getInt(0);
    g_wheelCtrl = p->getOrInsertCStr("is-ctrl").getInt(0);
    return nullptr;
}

TEST(Idle, TheHostsWheelGivesOneStep) {
    WindowTree t;
    TestRenderer* r = t.makeRenderer(t.main, {});
    CClassTable table;
    TestRenderer::buildClassTable(&table);
    table.setEventParams("mouse-wheel", &onWheelSeen);
    CClassTable* const ownTable = r->classTable;
    auto* const ownEvents = r->eventMap;
    r->classTable = &table;
    r->eventMap = &table.eventMap;
    EXPECT_EQ(r->onHostWheel(true), 1);
    EXPECT_EQ(g_wheelDelta, -1);
    EXPECT_EQ(g_wheelCtrl, 0);
    platform::headless::setKeyDown(platform::kVkControl, true);
    EXPECT_EQ(r->onHostWheel(false), 1);
    platform::headless::setKeyDown(platform::kVkControl, false);
    EXPECT_EQ(g_wheelDelta, 1);
    EXPECT_EQ(g_wheelCtrl, 1) << "the modifiers as the keys are now";
    EXPECT_TRUE(t.shared->hidInfo.isCtrl);
    r->classTable = ownTable;
    r->eventMap = ownEvents;
}

}  // namespace
}  // namespace cwindowrenderertest
}  // namespace qel
