// Tests of the headless window backend: registry, painting and blits, pump, injection, focus.
#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qel::platform;
namespace hl = qel::platform::headless;

namespace headlesswindowstest {
namespace {

// Exercises the in-memory window backend through the public window calls and checks its effects in
// the recorded messages, the call log and the pixels. The fixture selects the backend, resets its
// screen and makes a host window at (100, 50); make() then creates windows whose procedure notes
// each message in m_got. Input injected through hl:: waits in a queue until a pump delivers it,
// while send and sendMessage call the procedure at once. The tests therefore inject, pump, compare
// m_got, and clear it before the next step.
struct Delivered {
    WindowHandle window;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
    Rect update;          // for kMsgPaint: the update rectangle when it arrived
    int characters = 0;   // for key messages: what keyCharacters answered
    std::u16string text;
};

class HeadlessWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(selectWindowBackend(WindowBackend::Headless), 0);
        hl::resetScreen();
        // Made by the screen and not by createWindow, so the window calls treat it as foreign:
        // destroying it, capturing the pointer for it or setting its title gives EBADF.
        m_host = hl::createHostWindow(Rect{100, 50, 1100, 850});
    }
    // The window procedures hold a pointer to this fixture, so the screen is reset before the
    // fixture goes away.
    void TearDown() override { hl::resetScreen(); }

    // Bounds of a child are relative to its parent's client area, those of other kinds are screen
    // coordinates. The procedure paints nothing, so an update region stays pending until a test
    // calls beginPaint and endPaint.
    WindowHandle make(WindowKind kind, const Rect& bounds, uint64_t parent = 0)
    {
        WindowCreate create;
        create.kind = kind;
        create.parent = parent;
        create.bounds = bounds;
        create.proc = [this](WindowHandle w, uint32_t msg, uint64_t wp, int64_t lp) -> intptr_t {
            // Update rectangle and characters are asked for during the message because they hold
            // only then: painting validates the region, and keyCharacters answers 0 outside a key
            // message.
            Delivered d{w, msg, wp, lp, {}, 0, {}};
            if (msg == kMsgPaint)
                getUpdateRect(w, d.update);
            if (msg == kMsgKeyDown || msg == kMsgKeyUp) {
                char16_t buffer[8];
                d.characters = keyCharacters(buffer, 8);
                // A dead key answers -1, which as a size_t would be an enormous length; its text
                // stays empty.
                if (d.characters > 0)
                    d.text.assign(buffer, static_cast<size_t>(d.characters));
            }
            m_got.push_back(d);
            // Not zero, so key messages count as taken and are not passed to the host. The value 7
            // also lets a test see that the procedure really ran.
            return 7;
        };
        WindowHandle window = 0;
        EXPECT_EQ(createWindow(create, window), 0);
        return window;
    }

    std::vector<uint32_t> messages() const
    {
        std::vector<uint32_t> out;
        for (const Delivered& d : m_got)
            out.push_back(d.msg);
        return out;
    }

    uint64_t m_host = 0;
    std::vector<Delivered> m_got;
};

}  // namespace

TEST_F(HeadlessWindows, ChildLivesInItsParentAndHandlesDieSafely)
{
    const WindowHandle child = make(WindowKind::Child, Rect{0, 0, 844, 610}, m_host);
    ASSERT_NE(child, 0u);
    Rect r;
    ASSERT_EQ(getWindowRect(child, r), 0);
    // The host's origin is added to the child's bounds: 100 + 844 = 944 and 50 + 610 = 660.
    EXPECT_EQ(r, (Rect{100, 50, 944, 660}));
    ASSERT_EQ(getWindowRect(m_host, r), 0);
    EXPECT_EQ(r, (Rect{100, 50, 1100, 850}));

    setWindowUserData(child, 0x1234);
    EXPECT_EQ(windowUserData(child), 0x1234u);
    EXPECT_EQ(setWindowPos(child, 0, 0, 844, 610, 0x714), 0);
    EXPECT_EQ(showWindow(child, true, false), 0);
    hl::WindowState state;
    ASSERT_TRUE(hl::windowState(child, state));
    EXPECT_TRUE(state.shown);
    EXPECT_EQ(state.screenBounds, (Rect{100, 50, 944, 660}));

    const std::vector<std::string> expected = {
        "createWindow " + std::to_string(child) + " child " + std::to_string(m_host) + " 0 0 844 610 0x0",
        "setWindowPos " + std::to_string(child) + " 0 0 844 610 0x714",
        "showWindow " + std::to_string(child) + " 1 0"};
    // Only calls that change a window are logged. Reading rectangles and setting user data leave
    // no line, and neither does making the host.
    EXPECT_EQ(hl::callLog(), expected);

    // A child without a parent, or any window without a procedure, is refused.
    WindowCreate bad;
    // The handle only receives a result here; each attempt has a single fault, first the missing
    // parent, then the missing procedure.
    WindowHandle none = 0;
    bad.proc = [](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
    EXPECT_EQ(createWindow(bad, none), EINVAL);
    bad.kind = WindowKind::Popup;
    bad.proc = nullptr;
    EXPECT_EQ(createWindow(bad, none), EINVAL);

    // Destroying the host's window of ours takes our children with it; old handles fail.
    const WindowHandle inner = make(WindowKind::Child, Rect{10, 10, 20, 20}, child);
    // Takes the inner child along as well. Calls on a dead handle then fail with EBADF or answer
    // 0; sendMessage gives 0 and not 7, so the procedure is no longer reached.
    EXPECT_EQ(destroyWindow(child), 0);
    EXPECT_FALSE(windowExists(child));
    EXPECT_FALSE(windowExists(inner));
    EXPECT_EQ(destroyWindow(child), EBADF);
    EXPECT_EQ(windowUserData(child), 0u);
    EXPECT_EQ(showWindow(child, true, false), EBADF);
    EXPECT_EQ(sendMessage(child, kMsgClose, 0, 0), 0);
    EXPECT_EQ(destroyWindow(m_host), EBADF);  // not ours
}

TEST_F(HeadlessWindows, InvalidationsCoalesceIntoOnePaintPerShownWindow)
{
    const WindowHandle shown = make(WindowKind::Child, Rect{0, 0, 400, 300}, m_host);
    const WindowHandle hidden = make(WindowKind::Child, Rect{0, 0, 400, 300}, m_host);
    showWindow(shown, true, false);
    pump();  // the creation's own paint, validated here
    // The recording procedure does not paint, so the region of the first showing is validated by
    // hand. Otherwise it would be merged into the rectangles invalidated below.
    PaintContext first = beginPaint(shown);
    endPaint(first);
    m_got.clear();

    // The box around both is (10, 10, 500, 400); the client area of 400 x 300 cuts it to (10, 10,
    // 400, 300).
    const Rect a{10, 10, 50, 50}, b{300, 200, 500, 400};
    invalidateRect(shown, &a);
    invalidateRect(shown, &b);
    invalidateRect(hidden, nullptr);
    EXPECT_GT(pump(), 0);  // the message targets' pump runs the windows' pump
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].msg, kMsgPaint);
    EXPECT_EQ(m_got[0].update, (Rect{10, 10, 400, 300}));  // the box, clipped to the client

    // A window procedure that does not paint leaves the region pending; painting validates it.
    PaintContext paint = beginPaint(shown);
    EXPECT_EQ(paint.clip, (Rect{10, 10, 400, 300}));
    endPaint(paint);
    // endPaint also empties the context, so it tests false and cannot be drawn with again.
    EXPECT_FALSE(paint);
    Rect left;
    EXPECT_FALSE(getUpdateRect(shown, left));
    m_got.clear();
    // The hidden window still has its region pending, but that brings no message while it is not
    // shown. Showing it releases the paint.
    EXPECT_EQ(pumpWindows(), 0);
    showWindow(hidden, true, false);
    pumpWindows();
    ASSERT_EQ(messages(), std::vector<uint32_t>{kMsgPaint});
    EXPECT_EQ(m_got[0].window, hidden);
}

TEST_F(HeadlessWindows, BlitsComposeIntoThePixelsClippedToClipAndClient)
{
    const WindowHandle window = make(WindowKind::Popup, Rect{0, 0, 8, 6});
    // Each row has a fifth pixel of padding that keeps the fill value. Reading the tile as if its
    // rows were 4 pixels wide would bring the padding into the window and fail the comparison.
    std::vector<uint32_t> tile(4 * 4 + 4, 0xDEADBEEF);  // 4 x 4 with a stride of 5 pixels
    // The row goes in the upper half and the column plus one in the lower, so each pixel tells
    // where it came from and none is 0, the value of untouched window pixels.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile[static_cast<size_t>(y * 5 + x)] = 0x00010000u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x) + 1;

    PaintContext paint = beginPaint(window);
    intersectClip(paint, Rect{0, 0, 7, 6});
    blit(paint, -1, 0, 4, 4, tile.data(), 5 * sizeof(uint32_t));  // left column cut off
    blit(paint, 5, 4, 4, 4, tile.data(), 5 * sizeof(uint32_t));   // cut by clip and client
    endPaint(paint);
    blit(paint, 0, 0, 4, 4, tile.data(), 5 * sizeof(uint32_t));   // no paint: nothing

    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(hl::windowPixels(window, pixels, width, height));
    ASSERT_EQ(width, 8);
    ASSERT_EQ(height, 6);
    std::vector<uint32_t> expected(48, 0);
    // Placed at x = -1, the tile shows its columns 1 to 3 at x = 0 to 2. Window pixel x holds tile
    // column x + 1, whose value is x + 2.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            expected[static_cast<size_t>(y * 8 + x)] = 0x00010000u * static_cast<uint32_t>(y) + static_cast<uint32_t>(x) + 2;
    // The second tile would cover x 5 to 8 and y 4 to 7. The clip ends at x = 7 and the client at
    // y = 6, leaving two columns and two rows from the tile's top left corner.
    for (int y = 4; y < 6; ++y)
        for (int x = 5; x < 7; ++x)
            expected[static_cast<size_t>(y * 8 + x)] = 0x00010000u * static_cast<uint32_t>(y - 4) + static_cast<uint32_t>(x - 5) + 1;
    EXPECT_EQ(pixels, expected);
    // The blit after endPaint is not even logged. The blank after the handle keeps a handle such
    // as 1 from matching lines for 12.
    EXPECT_EQ(hl::countLogLines("blit " + std::to_string(window) + " "), 2u);
    std::vector<uint32_t> read;
    ASSERT_EQ(readWindowPixels(window, read, width, height), 0);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(nativeWindowId(window), window);

    // A resize keeps what overlaps and asks for a full repaint.
    setWindowPos(window, 0, 0, 4, 10, kPosNoMove | kPosNoZOrder);
    // Row 0, column 1 still holds 1 + 2 = 3 from the first blit; row 8 did not exist before the
    // resize and starts as 0.
    EXPECT_EQ(hl::windowPixel(window, 1, 0), 3u);
    EXPECT_EQ(hl::windowPixel(window, 1, 8), 0u);
    Rect update;
    ASSERT_TRUE(getUpdateRect(window, update));
    EXPECT_EQ(update, (Rect{0, 0, 4, 10}));
}

TEST_F(HeadlessWindows, InjectedMessagesArriveInOrderWithMovesMerged)
{
    const WindowHandle a = make(WindowKind::Child, Rect{20, 30, 220, 130}, m_host);
    const WindowHandle b = make(WindowKind::Popup, Rect{500, 500, 600, 600});
    hl::inject(a, kMsgMouseMove, 0, packPoint(1, 1));
    hl::inject(a, kMsgMouseMove, 0, packPoint(2, 2));
    hl::inject(a, kMsgLButtonDown, kFlagButtonL, packPoint(5, -3));
    hl::inject(b, kMsgMouseMove, 0, packPoint(4, 4));
    hl::inject(a, kMsgMouseMove, 0, packPoint(6, 6));
    EXPECT_TRUE(m_got.empty());
    // Five messages go in and four come out: the first two moves are neighbours for the same
    // window, so only (2, 2) arrives. The last move to the child is not merged into the earlier
    // one, because a button press and another window's move stand between them and the order must
    // hold.
    EXPECT_EQ(pumpWindows(), 4);
    ASSERT_EQ(messages(), (std::vector<uint32_t>{kMsgMouseMove, kMsgLButtonDown, kMsgMouseMove, kMsgMouseMove}));
    EXPECT_EQ(m_got[0].lparam, packPoint(2, 2));
    EXPECT_EQ(m_got[2].window, b);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(getPointerPosition(x, y));
    EXPECT_EQ(x, 100 + 20 + 6);  // the last delivered move, on the screen
    EXPECT_EQ(y, 50 + 30 + 6);

    // A message for a window destroyed before the pump is dropped; send answers at once.
    hl::inject(b, kMsgClose, 0, 0);
    destroyWindow(b);
    m_got.clear();
    // Dropped messages do not count as delivered, so the pump answers 0.
    EXPECT_EQ(pumpWindows(), 0);
    EXPECT_EQ(hl::send(a, kMsgClose, 0, 0), 7);
    EXPECT_EQ(messages(), std::vector<uint32_t>{kMsgClose});
}

TEST_F(HeadlessWindows, KeyMessagesCarryTheCharactersSetForThem)
{
    const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 100, 100}, m_host);
    struct Case {
        std::u16string text;
        bool dead;
        int expected;
    };
    // The expected value is the number of characters, 0 for none, or -1 for a dead key, whatever
    // its text.
    const Case cases[] = {{u"a", false, 1}, {u"", false, 0}, {u"\u00B4", true, -1}, {u"\u00E9x", false, 2}};
    for (const Case& c : cases) {
        hl::setNextKeyCharacters(c.text, c.dead);
        // The characters belong to the message injected next and not to the pump: four sets are
        // queued before anything is delivered, and each key must still get its own.
        hl::inject(window, kMsgKeyDown, 'A', 1);  // takes the characters set before it
    }
    // Shows that characters are used up by one message: the two set for the key before must not
    // turn up here.
    hl::inject(window, kMsgKeyUp, 'A', 1 | kKeyFlagWasDown | kKeyFlagReleased);  // nothing set
    pumpWindows();
    ASSERT_EQ(m_got.size(), 5u);
    // Kept to compare both ways of delivery field by field after m_got is cleared.
    std::vector<Delivered> injected = m_got;
    // The same through send: the characters set before each call.
    m_got.clear();
    for (const Case& c : cases) {
        hl::setNextKeyCharacters(c.text, c.dead);
        hl::send(window, kMsgKeyDown, 'A', 1);
    }
    hl::send(window, kMsgKeyUp, 'A', 1 | kKeyFlagWasDown | kKeyFlagReleased);
    ASSERT_EQ(m_got.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_got[i].characters, injected[i].characters) << i;
        EXPECT_EQ(m_got[i].text, injected[i].text) << i;
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_got[i].characters, cases[i].expected) << i;
        EXPECT_EQ(m_got[i].text, cases[i].expected > 0 ? cases[i].text : u"") << i;
    }
    EXPECT_EQ(m_got[4].characters, 0);
    char16_t buffer[4];
    EXPECT_EQ(keyCharacters(buffer, 4), 0);  // outside a key message

    hl::setKeyDown(kVkShift, true);
    // The third argument limits the change to the immediate state: isKeyDownNow sees the button,
    // isKeyDown does not.
    hl::setKeyDown(kVkLButton, true, true);
    EXPECT_TRUE(isKeyDown(kVkShift));
    EXPECT_TRUE(isKeyDownNow(kVkShift));
    EXPECT_FALSE(isKeyDown(kVkLButton));
    EXPECT_TRUE(isKeyDownNow(kVkLButton));
}

TEST_F(HeadlessWindows, KeysNotTakenGoOnToTheHostOnce)
{
    bool take = true;
    WindowCreate create;
    create.kind = WindowKind::Child;
    create.parent = m_host;
    create.bounds = Rect{0, 0, 10, 10};
    // Written out here because make()'s procedure always answers 7. The flag is captured by
    // reference, so a change applies to the messages delivered after it.
    create.proc = [&](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return take ? 1 : 0; };
    WindowHandle window = 0;
    ASSERT_EQ(createWindow(create, window), 0);
    setFocus(m_host);
    setFocus(window);
    hl::clearCallLog();
    hl::inject(window, kMsgKeyDown, kVkSpace, 1);
    // Must run before the flag is changed: the key is only queued by then and would otherwise be
    // answered with the new value.
    pumpWindows();
    take = false;
    hl::inject(window, kMsgKeyDown, kVkSpace, 1);
    hl::inject(window, kMsgKeyUp, kVkSpace, 1 | kKeyFlagWasDown | kKeyFlagReleased);
    pumpWindows();
    EXPECT_EQ(sendMessage(window, kMsgKeyDown, kVkSpace, 1), 0);  // the window code's own: not passed
    const std::string host = std::to_string(m_host);
    // Only the key down and key up that were injected and answered with 0 are passed on, one line
    // each; 32 is the space key. The key that was taken and the one sent directly leave no trace
    // in the log.
    EXPECT_EQ(hl::callLog(), (std::vector<std::string>{"passKeyToHost " + host + " 0x1401 32",
                                                       "passKeyToHost " + host + " 0x1402 32"}));
}

TEST_F(HeadlessWindows, PointerLeaveIsSentOnceAfterTracking)
{
    const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 100, 100}, m_host);
    // The child covers (100, 50) to (200, 150) on the screen, so the pointer is inside when
    // tracking begins.
    hl::setPointerPosition(150, 100);
    trackPointerLeave(window);
    hl::setPointerPosition(160, 120);  // still inside (100..200, 50..150)
    pumpWindows();
    EXPECT_TRUE(m_got.empty());
    // Out, back in and out again with one call of trackPointerLeave yields a single message; the
    // second exit adds none.
    hl::setPointerPosition(250, 100);
    hl::setPointerPosition(150, 100);
    hl::setPointerPosition(20, 20);
    pumpWindows();
    EXPECT_EQ(messages(), std::vector<uint32_t>{kMsgMouseLeave});
}

TEST_F(HeadlessWindows, FocusCaptureAndActivationRecords)
{
    const WindowHandle main = make(WindowKind::Child, Rect{0, 0, 100, 100}, m_host);
    const WindowHandle popup = make(WindowKind::Popup, Rect{0, 0, 50, 50});
    const WindowHandle tool = make(WindowKind::Tool, Rect{0, 0, 50, 50});

    EXPECT_EQ(setFocus(main), 0u);
    // setFocus returns the previous holder. Only the window losing the focus gets a message, with
    // the new holder in wparam, and it arrives without a pump.
    EXPECT_EQ(setFocus(popup), main);
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].msg, kMsgKillFocus);
    EXPECT_EQ(m_got[0].window, main);
    EXPECT_EQ(m_got[0].wparam, popup);
    // The focused popup goes first: nobody holds the focus until it is given back.
    destroyWindow(popup);
    // Destroying the holder does not hand the focus back to the window that had it before; that is
    // left to the caller.
    EXPECT_EQ(focusWindow(), 0u);
    EXPECT_EQ(setFocus(m_host), 0u);
    EXPECT_EQ(focusWindow(), m_host);

    EXPECT_EQ(setCapture(main), 0);
    EXPECT_EQ(captureWindow(), main);
    releaseCapture();
    EXPECT_EQ(captureWindow(), 0u);
    // The host may hold the focus but not the capture.
    EXPECT_EQ(setCapture(m_host), EBADF);

    m_got.clear();
    showWindow(tool, true, true);
    showWindow(main, true, true);  // children are not activated
    EXPECT_EQ(hl::activeWindow(), tool);
    // The single message comes from showWindow itself. No pump runs here, so the paints of the two
    // windows stay out of the list.
    ASSERT_EQ(messages(), std::vector<uint32_t>{kMsgActivate});
    EXPECT_EQ(m_got[0].wparam, 1u);
}

TEST_F(HeadlessWindows, MonitorsAndOutsideMoves)
{
    MonitorInfo info;
    // A rectangle that touches no monitor still gets one, the nearest.
    ASSERT_TRUE(monitorFromRect(Rect{5000, 5000, 5010, 5010}, info));
    EXPECT_EQ(info.monitor, (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(info.workArea, (Rect{0, 0, 1920, 1040}));
    EXPECT_TRUE(info.primary);

    MonitorInfo left{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, false};
    MonitorInfo right{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
    hl::setMonitors({left, right});
    Rect desktop;
    ASSERT_TRUE(getDesktopRect(desktop));
    // The box around both monitors, reaching from the left one's negative x to the right one's
    // lower edge.
    EXPECT_EQ(desktop, (Rect{-1280, 0, 1920, 1080}));
    // Of its 150 columns 100 lie left of x = 0, so the left monitor wins although the other one is
    // primary.
    ASSERT_TRUE(monitorFromRect(Rect{-100, 10, 50, 20}, info));  // mostly on the left one
    EXPECT_EQ(info.monitor, left.monitor);
    ASSERT_TRUE(monitorFromRect(Rect{-3000, 10, -2900, 20}, info));  // nearest
    EXPECT_EQ(info.monitor, left.monitor);
    hl::setMonitors({});
    EXPECT_FALSE(monitorFromRect(Rect{0, 0, 1, 1}, info));

    const WindowHandle tool = make(WindowKind::Tool, Rect{0, 0, 50, 50});
    // Plays a move that the program did not ask for: the new bounds are announced by a message at
    // the next pump.
    hl::moveWindowFromOutside(tool, Rect{10, 20, 70, 90});
    pumpWindows();
    ASSERT_FALSE(m_got.empty());
    EXPECT_EQ(m_got[0].msg, kMsgBoundsChanged);
    Rect r;
    getWindowRect(tool, r);
    EXPECT_EQ(r, (Rect{10, 20, 70, 90}));
    EXPECT_EQ(setWindowTitle(tool, "Settings"), 0);
    hl::WindowState state;
    ASSERT_TRUE(hl::windowState(tool, state));
    EXPECT_EQ(state.title, "Settings");
    EXPECT_EQ(setWindowTitle(m_host, "x"), EBADF);
}

TEST_F(HeadlessWindows, BackendSelectionAndCounters)
{
    const WindowHandle window = make(WindowKind::Popup, Rect{0, 0, 10, 10});
    // Refused because a window still exists. The host does not count: it is still there when the
    // same call succeeds below.
    EXPECT_EQ(selectWindowBackend(WindowBackend::None), EBUSY);
    const WindowServerCounters before = windowServerCounters();
    showWindow(window, true, false);
    int32_t x, y;
    getPointerPosition(x, y);
    Rect r;
    getWindowRect(window, r);
    const WindowServerCounters after = windowServerCounters();
    // Showing a window costs one request and waits for no reply. The pointer and rectangle queries
    // add to neither counter, so they are answered from known state.
    EXPECT_EQ(after.requests, before.requests + 1);
    EXPECT_EQ(after.roundTrips, before.roundTrips);
    destroyWindow(window);

    ASSERT_EQ(selectWindowBackend(WindowBackend::None), 0);
    WindowCreate create;
    create.kind = WindowKind::Popup;
    create.proc = [](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
    WindowHandle none = 0;
    EXPECT_EQ(createWindow(create, none), ENODEV);
    EXPECT_EQ(pumpWindows(), 0);

    // Without a display the X11 backend is refused and nothing changes.
    const char* display = std::getenv("DISPLAY");
    // Copied because unsetenv may invalidate the text getenv returned; afterwards the old pointer
    // is only tested for null.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(selectWindowBackend(WindowBackend::Native), ENXIO);
    EXPECT_FALSE(displayAvailable());
    // A refused selection keeps the backend chosen before, here None.
    EXPECT_EQ(windowBackend(), WindowBackend::None);
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    // Headless is selected again before TearDown resets its screen.
    ASSERT_EQ(selectWindowBackend(WindowBackend::Headless), 0);
}
}  // namespace headlesswindowstest
