// Tests of the X11 window backend against a real X server (Xvfb, started for each run under CTest).
// GoogleTest before the X headers: Xlib defines `None` as a macro.
#include <gtest/gtest.h>

#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Platform/X11/X11Testing.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>

#include <atomic>
#include <clocale>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace qel::platform;

namespace {

struct Got {
    WindowHandle window;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
    int characters;
    std::u16string text;
};

size_t openDescriptors()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// A "host": its own connection with a mapped top-level window at a known place, the X11
// backend selected, and a procedure that records messages (and paints a pattern on request).
class X11Windows : public ::testing::Test {
protected:
    static constexpr int kHostX = 100, kHostY = 80, kHostW = 600, kHostH = 400;

    void SetUp() override
    {
        if (!displayAvailable())
            GTEST_SKIP() << "No X display (DISPLAY unset or no server): the X11 tests run under "
                            "ctest, which starts an Xvfb for them";
        ASSERT_EQ(selectWindowBackend(WindowBackend::Native), 0);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;  // placed exactly, with or without a window manager
        attributes.background_pixel = 0x202020;
        attributes.event_mask = KeyPressMask | KeyReleaseMask;
        m_host = XCreateWindow(m_display, DefaultRootWindow(m_display), kHostX, kHostY, kHostW, kHostH, 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(m_display, m_host);
        XSync(m_display, False);
        m_errorsBefore = windowServerCounters().errors;
    }

    void TearDown() override
    {
        for (WindowHandle w : m_windows)
            destroyWindow(w);
        pumpWindows();
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_host);
            XCloseDisplay(m_display);
            EXPECT_EQ(windowServerCounters().errors, m_errorsBefore);
        }
        selectWindowBackend(WindowBackend::Headless);
    }

    WindowHandle make(WindowKind kind, const Rect& bounds, uint64_t parent)
    {
        WindowCreate create;
        create.kind = kind;
        create.parent = parent;
        create.bounds = bounds;
        create.proc = [this](WindowHandle w, uint32_t msg, uint64_t wp, int64_t lp) -> intptr_t {
            Got got{w, msg, wp, lp, 0, {}};
            if (msg == kMsgPaint)
                m_paint(w);
            if (msg == kMsgKeyDown || msg == kMsgKeyUp) {
                char16_t buffer[8];
                got.characters = keyCharacters(buffer, 8);
                if (got.characters > 0)
                    got.text.assign(buffer, static_cast<size_t>(got.characters));
            }
            m_got.push_back(got);
            return m_take ? 1 : 0;
        };
        WindowHandle window = 0;
        EXPECT_EQ(createWindow(create, window), 0);
        m_windows.push_back(window);
        return window;
    }

    // Pumps until `done` holds or two seconds pass.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const uint64_t start = monotonicMs();
        while (!done()) {
            if (monotonicMs() - start > 2000)
                return false;
            XSync(m_display, False);
            pumpWindows();
            sleepMs(2);
        }
        return true;
    }

    const Got* find(uint32_t msg) const
    {
        for (const Got& g : m_got)
            if (g.msg == msg)
                return &g;
        return nullptr;
    }

    // Our X window inside the host (the only child).
    Window childOfHost()
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_display, m_host, &root, &parent, &children, &count);
        const Window child = count > 0 ? children[0] : 0;
        if (children)
            XFree(children);
        return child;
    }

    Display* m_display = nullptr;
    Window m_host = 0;
    bool m_take = true;  // what the procedure answers (key messages: taken)
    uint64_t m_errorsBefore = 0;
    std::vector<WindowHandle> m_windows;
    std::vector<Got> m_got;
    // Paints nothing, but validates (a region left pending is painted again at every pump).
    std::function<void(WindowHandle)> m_paint = [](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        endPaint(paint);
    };
};

}  // namespace

// Both ways out for tiles: MIT-SHM and plain requests.
class X11Blits : public X11Windows, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        x11::setSharedMemoryAllowed(GetParam());
        X11Windows::SetUp();
    }
    void TearDown() override
    {
        X11Windows::TearDown();
        x11::setSharedMemoryAllowed(true);
    }
};

INSTANTIATE_TEST_SUITE_P(SharedMemory, X11Blits, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Shm" : "Plain"; });

TEST_P(X11Blits, BlittedPatternReadsBackEqual)
{
    constexpr int kW = 300, kH = 200;
    // Tiles of 128 x 128 with a pattern of their own; the paint blits all of them, over and
    // over, so that one paint outgrows the shared-memory pool and has to wait for the server.
    std::vector<uint32_t> image(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            image[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] =
                (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<uint32_t>(y * 3) & 0xFF) << 8 |
                (static_cast<uint32_t>(x ^ y) & 0xFF);
    int paints = 0;
    m_paint = [&](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        for (int pass = 0; pass < 24; ++pass) {
            for (int ty = 0; ty < kH; ty += 128) {
                for (int tx = 0; tx < kW; tx += 128)
                    blit(paint, tx, ty, std::min(128, kW - tx), std::min(128, kH - ty),
                         image.data() + static_cast<size_t>(ty) * kW + static_cast<size_t>(tx),
                         kW * sizeof(uint32_t));
            }
        }
        endPaint(paint);
        ++paints;
    };
    const WindowHandle window = make(WindowKind::Child, Rect{10, 20, 10 + kW, 20 + kH}, m_host);
    ASSERT_EQ(showWindow(window, true, false), 0);
    ASSERT_TRUE(pumpUntil([&] { return paints > 0; }));
    EXPECT_EQ(x11::usingSharedMemory(), GetParam());
    XSync(m_display, False);

    Rect r;
    ASSERT_EQ(getWindowRect(window, r), 0);
    EXPECT_EQ(r, (Rect{kHostX + 10, kHostY + 20, kHostX + 10 + kW, kHostY + 20 + kH}));

    const Window child = childOfHost();
    ASSERT_NE(child, 0u);
    XImage* read = XGetImage(m_display, child, 0, 0, kW, kH, AllPlanes, ZPixmap);
    ASSERT_NE(read, nullptr);
    int different = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if ((XGetPixel(read, x, y) & 0xFFFFFF) != image[static_cast<size_t>(y) * kW + static_cast<size_t>(x)])
                ++different;
    XDestroyImage(read);
    EXPECT_EQ(different, 0);

    // A second paint limited to a clip leaves the rest as it was.
    std::vector<uint32_t> white(static_cast<size_t>(kW) * kH, 0xFFFFFF);
    m_paint = [&](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        intersectClip(paint, Rect{50, 60, 70, 90});
        blit(paint, 0, 0, kW, kH, white.data(), kW * sizeof(uint32_t));
        endPaint(paint);
        ++paints;
    };
    const int before = paints;
    invalidateRect(window, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return paints > before; }));
    XSync(m_display, False);
    read = XGetImage(m_display, child, 0, 0, kW, kH, AllPlanes, ZPixmap);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(XGetPixel(read, 55, 65) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(XGetPixel(read, 49, 65) & 0xFFFFFF, image[65 * kW + 49]);
    EXPECT_EQ(XGetPixel(read, 70, 89) & 0xFFFFFF, image[89 * kW + 70]);
    XDestroyImage(read);
}

TEST_P(X11Blits, RepeatedPaintsOfTwoWindowsShareOnePool)
{
    // The connection's pool is made at the first tile and kept: later paints, of this window
    // or of a second one, and a resize make no segment of their own.
    const unsigned long before = x11::sharedMemorySegmentsMade();
    std::vector<uint32_t> tile(static_cast<size_t>(128) * 128, 0x336699);
    int paints = 0;
    m_paint = [&](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        blit(paint, 0, 0, 128, 128, tile.data(), 128 * sizeof(uint32_t));
        endPaint(paint);
        ++paints;
    };
    const WindowHandle first = make(WindowKind::Child, Rect{0, 0, 200, 150}, m_host);
    const WindowHandle second = make(WindowKind::Child, Rect{210, 0, 410, 150}, m_host);
    ASSERT_EQ(showWindow(first, true, false), 0);
    ASSERT_EQ(showWindow(second, true, false), 0);
    ASSERT_TRUE(pumpUntil([&] { return paints >= 2; }));
    for (int round = 0; round < 20; ++round) {
        const int now = paints;
        if (round == 10) {
            ASSERT_EQ(setWindowPos(first, 0, 0, 300, 200, kPosNoZOrder), 0);
        }
        invalidateRect(first, nullptr);
        invalidateRect(second, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return paints >= now + 2; }));
    }
    EXPECT_EQ(x11::usingSharedMemory(), GetParam());
    EXPECT_EQ(x11::sharedMemorySegmentsMade() - before, GetParam() ? 1u : 0u);
}

TEST_F(X11Windows, FakePointerInputArrivesAsMessagesWithoutRoundTrips)
{
    const WindowHandle window = make(WindowKind::Child, Rect{10, 20, 310, 220}, m_host);
    showWindow(window, true, false);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgPaint) != nullptr; }));
    m_got.clear();
    const int screen = DefaultScreen(m_display);

    XTestFakeMotionEvent(m_display, screen, kHostX + 10 + 30, kHostY + 20 + 40, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgMouseMove) != nullptr; }));
    EXPECT_EQ(find(kMsgMouseMove)->lparam, packPoint(30, 40));

    // Pointer moves and the questions the window code asks for each one: no round trip.
    const uint64_t roundTrips = windowServerCounters().roundTrips;
    for (int i = 1; i <= 20; ++i) {
        XTestFakeMotionEvent(m_display, screen, kHostX + 10 + 30 + i, kHostY + 20 + 40, CurrentTime);
        XSync(m_display, False);
        pumpWindows();
        int32_t x = 0, y = 0;
        ASSERT_TRUE(getPointerPosition(x, y));
        Rect r;
        ASSERT_EQ(getWindowRect(window, r), 0);
        isKeyDown(kVkShift);
    }
    ASSERT_TRUE(pumpUntil([&] { return m_got.back().lparam == packPoint(50, 40); }))
        << m_got.back().msg << " " << pointX(m_got.back().lparam) << "," << pointY(m_got.back().lparam);
    EXPECT_EQ(windowServerCounters().roundTrips, roundTrips);
    int32_t x = 0, y = 0;
    getPointerPosition(x, y);
    EXPECT_EQ(x, kHostX + 10 + 50);
    EXPECT_EQ(y, kHostY + 20 + 40);

    m_got.clear();
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgLButtonDown) != nullptr; }));
    EXPECT_EQ(find(kMsgLButtonDown)->wparam, kFlagButtonL);
    EXPECT_EQ(find(kMsgLButtonDown)->lparam, packPoint(50, 40));
    EXPECT_TRUE(isKeyDownNow(kVkLButton));
    // Capture: moves outside the window still come to it, in its coordinates.
    ASSERT_EQ(setCapture(window), 0);
    XTestFakeMotionEvent(m_display, screen, kHostX + 5, kHostY + 6, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgMouseMove) != nullptr; }));
    EXPECT_EQ(find(kMsgMouseMove)->lparam, packPoint(-5, -14));
    EXPECT_EQ(find(kMsgMouseMove)->wparam, kFlagButtonL);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgLButtonUp) != nullptr; }));
    EXPECT_EQ(find(kMsgLButtonUp)->wparam, 0u);
    releaseCapture();

    // The wheel gives screen coordinates.
    m_got.clear();
    XTestFakeMotionEvent(m_display, screen, kHostX + 10 + 100, kHostY + 20 + 100, CurrentTime);
    XTestFakeButtonEvent(m_display, 5, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 5, False, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgMouseWheel) != nullptr; }));
    EXPECT_EQ(highWordSigned(find(kMsgMouseWheel)->wparam), -120);
    EXPECT_EQ(find(kMsgMouseWheel)->lparam, packPoint(kHostX + 110, kHostY + 120));

    // Warping moves the real pointer; hiding it gives no error.
    warpPointer(kHostX + 33, kHostY + 44);
    showPointer(false);
    showPointer(true);
    XSync(m_display, False);
    {
        Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        EXPECT_EQ(rx, kHostX + 33);
        EXPECT_EQ(ry, kHostY + 44);
    }

    // Leaving after trackPointerLeave: one kMsgMouseLeave.
    m_got.clear();
    trackPointerLeave(window);
    XTestFakeMotionEvent(m_display, screen, kHostX + 500, kHostY + 300, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgMouseLeave) != nullptr; }));
    // Outside our windows no event tells where the pointer is: it is asked.
    XTestFakeMotionEvent(m_display, screen, kHostX + 520, kHostY + 310, CurrentTime);
    XSync(m_display, False);
    pumpWindows();
    ASSERT_TRUE(getPointerPosition(x, y));
    EXPECT_EQ(x, kHostX + 520);
    EXPECT_EQ(y, kHostY + 310);
}

TEST_F(X11Windows, KeysGoToTheFocusedWindowOnlyAndElseToTheHost)
{
    const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 300, 200}, m_host);
    showWindow(window, true, false);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgPaint) != nullptr; }));
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), kHostX + 50, kHostY + 50, CurrentTime);
    const KeyCode a = XKeysymToKeycode(m_display, XK_a);
    int hostKeys = 0;
    auto drainHost = [&] {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == KeyPress)
                ++hostKeys;
        }
    };
    auto type = [&] {
        XTestFakeKeyEvent(m_display, a, True, CurrentTime);
        XTestFakeKeyEvent(m_display, a, False, CurrentTime);
        XSync(m_display, False);
    };

    // No view holds the key focus: the host (focused) gets the key, we do not.
    XSetInputFocus(m_display, m_host, RevertToParent, CurrentTime);
    XSync(m_display, False);
    m_got.clear();
    type();
    pumpUntil([&] { drainHost(); return hostKeys > 0; });
    EXPECT_EQ(hostKeys, 1);
    EXPECT_EQ(find(kMsgKeyDown), nullptr);

    // Our window takes the focus: the key is ours alone, with its character. The window that
    // had the focus is the host's.
    EXPECT_EQ(setFocus(window), m_host);
    hostKeys = 0;
    type();
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgKeyUp) != nullptr; }));
    drainHost();
    EXPECT_EQ(hostKeys, 0);
    ASSERT_NE(find(kMsgKeyDown), nullptr);
    EXPECT_EQ(find(kMsgKeyDown)->wparam, uint64_t{'A'});
    EXPECT_EQ(find(kMsgKeyDown)->text, u"a");
    EXPECT_EQ(find(kMsgKeyUp)->lparam & kKeyFlagReleased, kKeyFlagReleased);

    // Holding the key past the server's repeat delay: the repeats arrive as presses that say
    // the key was down, and one release ends them.
    m_got.clear();
    XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, 100, 20);
    XAutoRepeatOn(m_display);
    XTestFakeKeyEvent(m_display, a, True, CurrentTime);
    XSync(m_display, False);
    pumpUntil([&] { return m_got.size() >= 3; });
    XTestFakeKeyEvent(m_display, a, False, CurrentTime);
    XSync(m_display, False);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgKeyUp) != nullptr; }));
    ASSERT_GE(m_got.size(), 3u);
    EXPECT_EQ(m_got[0].lparam & kKeyFlagWasDown, 0);
    for (size_t i = 1; i + 1 < m_got.size(); ++i) {
        EXPECT_EQ(m_got[i].msg, kMsgKeyDown) << i;
        EXPECT_EQ(m_got[i].lparam & kKeyFlagWasDown, kKeyFlagWasDown) << i;
    }
    EXPECT_EQ(m_got.back().msg, kMsgKeyUp);

    // A key the editor does not take goes on to the host, once; ours saw it once too.
    m_take = false;
    m_got.clear();
    hostKeys = 0;
    type();
    ASSERT_TRUE(pumpUntil([&] { drainHost(); return hostKeys > 0 && find(kMsgKeyUp) != nullptr; }));
    pumpWindows();
    drainHost();
    EXPECT_EQ(hostKeys, 1);
    int downs = 0;
    for (const Got& g : m_got)
        downs += g.msg == kMsgKeyDown ? 1 : 0;
    EXPECT_EQ(downs, 1);
    m_take = true;

    // A popup given the focus before it shows takes the keys once it is shown.
    const WindowHandle popup = make(WindowKind::Popup, Rect{kHostX + 10, kHostY + 10, kHostX + 60, kHostY + 60}, 0);
    setFocus(popup);
    showWindow(popup, true, false);
    m_got.clear();
    type();
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgKeyUp) != nullptr; }));
    EXPECT_EQ(find(kMsgKeyDown)->window, popup);
    setFocus(window);

    // Given back: the host has the keys again.
    m_got.clear();
    hostKeys = 0;
    EXPECT_EQ(setFocus(m_host), window);
    ASSERT_NE(find(kMsgKillFocus), nullptr);
    type();
    pumpUntil([&] { drainHost(); return hostKeys > 0; });
    EXPECT_EQ(hostKeys, 1);
    EXPECT_EQ(find(kMsgKeyDown), nullptr);
}

TEST_F(X11Windows, DeadKeysComposeThroughTheInputMethod)
{
    // The input method composes in the locale it was opened in; hosts run in a UTF-8 one.
    const std::string oldLocale = setlocale(LC_CTYPE, nullptr);
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "No C.UTF-8 locale";
    // A free key code becomes the dead acute accent.
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    int dead = 0;
    for (int code = maxCode; code >= minCode && dead == 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty)
            dead = code;
    }
    XFree(map);
    ASSERT_NE(dead, 0);
    KeySym acute = XK_dead_acute;
    XChangeKeyboardMapping(m_display, dead, 1, &acute, 1);
    XSync(m_display, False);

    const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 300, 200}, m_host);
    showWindow(window, true, false);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgPaint) != nullptr; }));
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), kHostX + 50, kHostY + 50, CurrentTime);
    setFocus(window);
    m_got.clear();
    const KeyCode e = XKeysymToKeycode(m_display, XK_e);
    for (KeyCode code : {static_cast<KeyCode>(dead), e}) {
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    }
    XSync(m_display, False);
    const bool composed = pumpUntil([&] {
        for (const Got& g : m_got)
            if (g.msg == kMsgKeyDown && g.characters > 0)
                return true;
        return false;
    });
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(m_display, dead, 1, &none, 1);
    XSync(m_display, False);
    setlocale(LC_CTYPE, oldLocale.c_str());
    ASSERT_TRUE(composed);

    std::vector<const Got*> downs;
    for (const Got& g : m_got)
        if (g.msg == kMsgKeyDown)
            downs.push_back(&g);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0]->characters, -1);  // the dead key itself
    EXPECT_EQ(downs[1]->text, u"\u00E9");
    EXPECT_EQ(downs[1]->wparam, uint64_t{'E'});  // the key that finished the composition
}

TEST_F(X11Windows, AHostMadeOfOurLayerHoldsAChild)
{
    // A command-line host: its own tool window, whose X id it hands on as the parent.
    const WindowHandle frame = make(WindowKind::Tool, Rect{200, 150, 600, 450}, 0);
    showWindow(frame, true, false);
    const uint64_t parent = nativeWindowId(frame);
    ASSERT_NE(parent, 0u);
    ASSERT_LT(parent, uint64_t{1} << 32);  // an X id, not a handle
    std::vector<uint32_t> green(64 * 32, 0x00FF00);
    m_paint = [&](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        blit(paint, 0, 0, 64, 32, green.data(), 64 * sizeof(uint32_t));
        endPaint(paint);
    };
    const WindowHandle editor = make(WindowKind::Child, Rect{10, 20, 74, 52}, parent);
    showWindow(editor, true, false);
    ASSERT_TRUE(pumpUntil([&] {
        for (const Got& g : m_got)
            if (g.msg == kMsgPaint && g.window == editor)
                return true;
        return false;
    }));
    Rect r;
    ASSERT_EQ(getWindowRect(editor, r), 0);
    EXPECT_EQ(r, (Rect{210, 170, 274, 202}));

    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_EQ(readWindowPixels(frame, pixels, width, height), 0);
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);
    EXPECT_EQ(pixels[static_cast<size_t>(20 * width + 10)], 0x00FF00u);
    EXPECT_EQ(pixels[static_cast<size_t>(51 * width + 73)], 0x00FF00u);
    EXPECT_EQ(readWindowPixels(editor, pixels, width, height), 0);
    EXPECT_EQ(width, 64);

    // The host moves its window: the child's screen position follows.
    ASSERT_EQ(setWindowPos(frame, 300, 160, 0, 0, kPosNoSize | kPosNoZOrder), 0);
    ASSERT_TRUE(pumpUntil([&] {
        Rect moved;
        return getWindowRect(editor, moved) == 0 && moved.left == 310;
    }));
    ASSERT_EQ(getWindowRect(editor, r), 0);
    EXPECT_EQ(r, (Rect{310, 180, 374, 212}));
}

TEST_F(X11Windows, ALostConnectionEndsOnlyItsWindows)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libX11 unlocks its display lock a second time when XPending returns from a "
                    "lost connection, which ThreadSanitizer reports; the other builds run this test";
#endif
    const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 100, 100}, m_host);
    showWindow(window, true, false);
    pumpUntil([&] { return find(kMsgPaint) != nullptr; });
    // The server drops our connection (as it would on a kill or a server reset).
    const Window ours = childOfHost();
    ASSERT_NE(ours, 0u);
    XKillClient(m_display, ours);
    XSync(m_display, False);
    ASSERT_TRUE(pumpUntil([&] { return !windowExists(window); }));  // the process lives on
    EXPECT_EQ(destroyWindow(window), EBADF);
    m_windows.clear();
    // The next window opens a connection of its own.
    m_got.clear();
    const WindowHandle again = make(WindowKind::Child, Rect{0, 0, 100, 100}, m_host);
    showWindow(again, true, false);
    EXPECT_TRUE(pumpUntil([&] { return find(kMsgPaint) != nullptr; }));
}

// A window belongs to the thread that made it; another thread may still paint it and destroy
// it. The destruction goes out on the owner's connection (the host's window is empty at once,
// and the connection closes with its last window), it waits for a procedure of the window that
// runs on the owner's thread, and the procedure hears nothing afterwards.
TEST_F(X11Windows, AnotherThreadDestroysAWindowOnItsOwnersConnection)
{
    const size_t descriptors = openDescriptors();
    std::atomic<WindowHandle> window{0};
    std::atomic<int> paints{0};
    std::atomic<bool> holdPaint{false}, inPaint{false}, release{false}, paintDone{false};
    std::atomic<bool> destroyed{false}, stop{false};
    std::atomic<int> late{0};
    std::thread owner([&] {
        WindowCreate create;
        create.kind = WindowKind::Child;
        create.parent = m_host;
        create.bounds = Rect{0, 0, 120, 80};
        create.proc = [&](WindowHandle w, uint32_t msg, uint64_t, int64_t) -> intptr_t {
            if (destroyed.load())
                late.fetch_add(1);
            if (msg != kMsgPaint)
                return 0;
            PaintContext paint = beginPaint(w);
            endPaint(paint);
            if (holdPaint.load()) {
                inPaint.store(true);
                while (!release.load())
                    sleepMs(1);
                paintDone.store(true);
            }
            paints.fetch_add(1);
            return 0;
        };
        WindowHandle made = 0;
        if (createWindow(create, made) == 0)
            showWindow(made, true, false);
        window.store(made);
        while (!stop.load()) {
            pumpWindows();
            sleepMs(2);
        }
    });
    // The owner thread ends with the test, also when an assertion stops it early.
    struct Join {
        std::atomic<bool>& release;
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            release.store(true);
            stop.store(true);
            thread.join();
        }
    } join{release, stop, owner};
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            sleepMs(1);
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return paints.load() > 0; }));
    ASSERT_NE(childOfHost(), 0u);

    // A repaint asked from this thread, held inside the owner's procedure while another thread
    // destroys the window.
    holdPaint.store(true);
    invalidateRect(window.load(), nullptr);
    ASSERT_TRUE(waitFor([&] { return inPaint.load(); }));
    int destroyResult = -1;
    bool paintEndedFirst = false;
    std::thread destroyer([&] {
        destroyResult = destroyWindow(window.load());
        paintEndedFirst = paintDone.load();
        destroyed.store(true);
    });
    sleepMs(50);  // room for a destroyWindow that does not wait to return early
    release.store(true);
    destroyer.join();
    EXPECT_EQ(destroyResult, 0);
    EXPECT_TRUE(paintEndedFirst) << "destroyWindow returned while the window's procedure ran";
    XSync(m_display, False);
    EXPECT_EQ(childOfHost(), 0u);
    EXPECT_FALSE(windowExists(window.load()));
    EXPECT_EQ(openDescriptors(), descriptors);  // the owner's connection closed with its window

    // The host hides and shows its window: nothing reaches the procedure.
    XUnmapWindow(m_display, m_host);
    XMapRaised(m_display, m_host);
    XSync(m_display, False);
    sleepMs(100);
    EXPECT_EQ(late.load(), 0);
}

TEST_F(X11Windows, CreateAndDestroyManyTimesLeavesNothingBehind)
{
    const size_t descriptors = openDescriptors();
    const uint64_t errors = windowServerCounters().errors;
    for (int i = 0; i < 100; ++i) {
        const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 200, 100}, m_host);
        const WindowHandle popup = make(WindowKind::Popup, Rect{200, 200, 300, 300}, 0);
        ASSERT_NE(window, 0u);
        showWindow(window, true, false);
        showWindow(popup, true, false);
        setFocus(window);
        pumpWindows();
        destroyWindow(popup);
        destroyWindow(window);
        m_windows.clear();
        pumpWindows();
    }
    EXPECT_EQ(windowServerCounters().errors, errors);
    EXPECT_EQ(openDescriptors(), descriptors);  // the connection closes with the last window
    EXPECT_FALSE(windowExists(0));
}

// Each thread has a connection, and an input method, of its own: windows made and destroyed on
// several threads at once open and close them side by side (editors opened by host threads).
TEST_F(X11Windows, ConnectionsOpenAndCloseOnSeveralThreadsAtOnce)
{
    const size_t descriptors = openDescriptors();
    constexpr int kThreads = 4, kRounds = 30;
    std::atomic<int> ready{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                WindowCreate create;
                create.kind = WindowKind::Child;
                create.parent = m_host;
                create.bounds = Rect{0, 0, 60, 40};
                create.proc = [](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
                WindowHandle window = 0;
                if (createWindow(create, window) != 0) {
                    failed.fetch_add(1);
                    continue;
                }
                pumpWindows();
                destroyWindow(window);  // the thread's connection closes with its last window
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(X11Windows, ToolWindowsPopupsAndWorkAreas)
{
    const WindowHandle main = make(WindowKind::Child, Rect{0, 0, 300, 200}, m_host);
    const WindowHandle tool = make(WindowKind::Tool, Rect{400, 300, 640, 480}, main);
    ASSERT_NE(tool, 0u);
    showWindow(tool, true, true);
    const WindowHandle popup = make(WindowKind::Popup, Rect{50, 60, 150, 160}, main);
    showWindow(popup, true, false);
    pumpUntil([&] { return find(kMsgPaint) != nullptr; });
    Rect r;
    ASSERT_EQ(getWindowRect(popup, r), 0);
    EXPECT_EQ(r, (Rect{50, 60, 150, 160}));
    ASSERT_EQ(setWindowPos(popup, 70, 80, 200, 50, kPosNoZOrder), 0);
    ASSERT_EQ(getWindowRect(popup, r), 0);
    EXPECT_EQ(r, (Rect{70, 80, 270, 130}));

    ASSERT_EQ(setWindowTitle(tool, "Pr\xC3\xA9sets"), 0);
    XSync(m_display, False);
    {
        XTextProperty name{};
        Window toolX = static_cast<Window>(nativeWindowId(tool));
        ASSERT_TRUE(XGetTextProperty(m_display, toolX, &name, XInternAtom(m_display, "_NET_WM_NAME", False)));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.value), name.nitems), "Pr\xC3\xA9sets");
        XFree(name.value);
    }
    Rect desktop;
    ASSERT_TRUE(getDesktopRect(desktop));
    EXPECT_EQ(desktop, (Rect{0, 0, 1920, 1080}));

    MonitorInfo info;
    ASSERT_TRUE(monitorFromRect(Rect{10, 10, 20, 20}, info));
    EXPECT_EQ(info.monitor, (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(info.primary);

    // A desktop's work area comes from _NET_WORKAREA once the root says it changed.
    const Atom workarea = XInternAtom(m_display, "_NET_WORKAREA", False);
    const long area[4] = {0, 0, 1920, 1040};
    XChangeProperty(m_display, DefaultRootWindow(m_display), workarea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(m_display, False);
    pumpWindows();
    ASSERT_TRUE(monitorFromRect(Rect{10, 10, 20, 20}, info));
    EXPECT_EQ(info.workArea, (Rect{0, 0, 1920, 1040}));
    XDeleteProperty(m_display, DefaultRootWindow(m_display), workarea);
    XSync(m_display, False);

    // The window code's own host-window question.
    ASSERT_EQ(getWindowRect(m_host, r), 0);
    EXPECT_EQ(r, (Rect{kHostX, kHostY, kHostX + kHostW, kHostY + kHostH}));
    EXPECT_EQ(getWindowRect(0x1FFFFFF, r), EBADF);  // no such window: an error, not a crash

    // Another application takes the focus: our popup and tool hear of it, once each.
    XSetInputFocus(m_display, m_host, RevertToParent, CurrentTime);
    XSync(m_display, False);
    pumpWindows();
    m_got.clear();
    const Window other = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(m_display, other);
    XSync(m_display, False);
    XSetInputFocus(m_display, other, RevertToParent, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return find(kMsgActivateApp) != nullptr; }));
    pumpWindows();
    int activateApp = 0;
    for (const Got& g : m_got)
        if (g.msg == kMsgActivateApp) {
            ++activateApp;
            EXPECT_EQ(g.wparam, 0u);
            EXPECT_TRUE(g.window == popup || g.window == tool);
        }
    EXPECT_EQ(activateApp, 2);
    XDestroyWindow(m_display, other);
    XSync(m_display, False);

    // A child needs a parent that exists.
    WindowCreate create;
    create.kind = WindowKind::Child;
    create.parent = 0x1FFFFFF;
    create.proc = [](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
    WindowHandle none = 0;
    EXPECT_EQ(createWindow(create, none), EBADF);
}

TEST_F(X11Windows, ClipboardIsServedFromThePumpAndReadFromOthers)
{
    const WindowHandle window = make(WindowKind::Child, Rect{0, 0, 100, 100}, m_host);
    (void)window;
    setClipboardText("h\xC3\xA9llo");
    EXPECT_EQ(getClipboardText(), "h\xC3\xA9llo");  // ours: no request

    // Another client asks for it; our pump answers.
    const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const Atom property = XInternAtom(m_display, "TEST_PROPERTY", False);
    XConvertSelection(m_display, clipboard, utf8, property, m_host, CurrentTime);
    XSync(m_display, False);
    std::string received;
    ASSERT_TRUE(pumpUntil([&] {
        XEvent event;
        if (!XCheckTypedWindowEvent(m_display, m_host, SelectionNotify, &event))
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (event.xselection.property != None &&
            XGetWindowProperty(m_display, m_host, property, 0, 1024, True, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr)
            received.assign(reinterpret_cast<const char*>(data), items);
        if (data)
            XFree(data);
        return true;
    }));
    EXPECT_EQ(received, "h\xC3\xA9llo");

    // Another client owns it: we ask and wait (bounded) for its answer.
    std::atomic<bool> stop{false};
    Display* owner = XOpenDisplay(nullptr);
    ASSERT_NE(owner, nullptr);
    const Window ownerWindow = XCreateSimpleWindow(owner, DefaultRootWindow(owner), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(owner, clipboard, ownerWindow, CurrentTime);
    XSync(owner, False);
    std::thread serve([&] {
        while (!stop) {
            while (XPending(owner) > 0) {
                XEvent event;
                XNextEvent(owner, &event);
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                const std::string text = "from the other side";
                XChangeProperty(owner, request.requestor, request.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.property = request.property;
                reply.time = request.time;
                XSendEvent(owner, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(owner);
            }
            sleepMs(1);
        }
    });
    pumpWindows();  // our SelectionClear
    EXPECT_EQ(getClipboardText(), "from the other side");
    stop = true;
    serve.join();
    XDestroyWindow(owner, ownerWindow);
    XCloseDisplay(owner);
}
