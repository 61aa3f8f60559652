// The native window backend (X11 on Linux, Win32 on Windows), through NativeWindow.h only: a
// host made of our own layer (a tool window whose native id is the parent of an editor window,
// as tools/vsthost does), painting and reading back, invalidation, capture, focus, placement,
// monitors, clipboard, the pointer, and windows destroyed from another thread. Linux: skipped
// without an X display (scripts/test.sh starts Xvfb); Windows: under Wine (scripts/test-windows.sh).
#include <gtest/gtest.h>

#include "Platform/LifeLock.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "Platform/Win32/Win32Api.h"
#endif

using namespace qel::platform;

namespace nativewindowstest {
namespace {

// One delivered message, stored by value so that a test can look at it after the window is gone.
struct Got {
    WindowHandle window;
    uint32_t msg;
    uint64_t wparam;
    int64_t lparam;
};

// A test body starts with a shown host window and the native backend selected. Windows made
// through make() report to m_got, and the tests steer their answers and painting by changing
// m_answer and m_paint between pumps.
class NativeWindows : public ::testing::Test {
protected:
    // Position and size of the host on the screen. The tests derive expected screen coordinates
    // from these, so a child at (10, 20) is expected at (210, 170).
    static constexpr int kHostX = 200, kHostY = 150, kHostW = 400, kHostH = 300;

    // A skip or a failed ASSERT here keeps the test body from running, but googletest still calls
    // TearDown, which therefore can't rely on the backend having been switched.
    void SetUp() override
    {
        if (!displayAvailable())
            GTEST_SKIP() << "No display: the native window tests run under scripts/test.sh (Xvfb) "
                            "and scripts/test-windows.sh (Wine)";
        ASSERT_EQ(selectWindowBackend(WindowBackend::Native), 0);
        // Taken before the first window is made, so that TearDown compares only what this test
        // caused.
        m_errorsBefore = windowServerCounters().errors;
        m_host = make(WindowKind::Tool, Rect{kHostX, kHostY, kHostX + kHostW, kHostY + kHostH}, 0);
        ASSERT_EQ(showWindow(m_host, true, false), 0);
        // The editors get this id as their parent, not the layer's handle, just as they would get
        // the id of a window made by a foreign host.
        m_hostId = nativeWindowId(m_host);
        ASSERT_NE(m_hostId, 0u);
    }

    void TearDown() override
    {
        // The results are ignored because some tests have already destroyed their windows, and
        // destroying a handle twice returns an error. The host was made first, so it goes first.
        for (WindowHandle w : m_windows)
            destroyWindow(w);
        // X11 reports errors asynchronously, so the pump comes between destroying the windows and
        // comparing the error counter.
        pumpWindows();
        // After a skip the native backend was never selected and there is no baseline to compare
        // with.
        if (windowBackend() == WindowBackend::Native) {
            EXPECT_EQ(windowServerCounters().errors, m_errorsBefore);
            // Every window is gone: the backend can be switched again.
            EXPECT_EQ(selectWindowBackend(WindowBackend::Headless), 0);
        }
        // Also covers the path on which the block above did not run. The result is left unchecked
        // here, since the check that matters is the one inside the block.
        selectWindowBackend(WindowBackend::Headless);
    }

    // Creates a window, which starts hidden from the test's point of view until showWindow, and
    // registers it for TearDown. A failed creation is recorded as a test failure but does not stop
    // the caller, which then goes on with whatever handle was left, 0 at first.
    WindowHandle make(WindowKind kind, const Rect& bounds, uint64_t parent)
    {
        WindowCreate create;
        create.kind = kind;
        create.parent = parent;
        create.bounds = bounds;
        // The procedure refers to the fixture, so the window must not outlive it; the loop in
        // TearDown sees to that. m_paint and m_answer are read at each message, so changing them
        // affects windows that already exist.
        create.proc = [this](WindowHandle w, uint32_t msg, uint64_t wp, int64_t lp) -> intptr_t {
            // Painting comes before the message is recorded. A test that waits for
            // count(kMsgPaint, ...) to grow therefore knows that the paint handler has already
            // returned.
            if (msg == kMsgPaint && m_paint)
                m_paint(w);
            m_got.push_back(Got{w, msg, wp, lp});
            return m_answer;
        };
        WindowHandle window = 0;
        EXPECT_EQ(createWindow(create, window), 0);
        m_windows.push_back(window);
        return window;
    }

    // Pumps until `done` holds, frame by frame, for at most five seconds.
    static bool pumpUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the clock, so one that already holds returns true without
        // pumping, and one that comes true during the last pump still counts.
        const uint64_t start = monotonicMs();
        while (!done()) {
            if (monotonicMs() - start > 5000)
                return false;
            pumpWindows();
            sleepMs(2);
        }
        return true;
    }

    // Pumps until no message has come for 150 ms (at most two seconds): exposures the
    // server still sends for a window just shown are delivered before a test goes on.
    void pumpUntilQuiet()
    {
        // Quiet is judged by the size of m_got: each pump that adds messages restarts the 150 ms,
        // and the limit of two seconds counts from the start whatever arrives.
        const uint64_t start = monotonicMs();
        uint64_t quietSince = start;
        size_t seen = m_got.size();
        while (monotonicMs() - quietSince < 150 && monotonicMs() - start < 2000) {
            pumpWindows();
            sleepMs(2);
            if (m_got.size() != seen) {
                seen = m_got.size();
                quietSince = monotonicMs();
            }
        }
    }

    int count(uint32_t msg, WindowHandle window) const
    {
        int n = 0;
        for (const Got& g : m_got)
            n += g.msg == msg && g.window == window ? 1 : 0;
        return n;
    }

    // Searches backwards for the newest match, or returns null if there is none. The pointer goes
    // into m_got, so it must not be kept across a pump or any call that may deliver a message,
    // because a push_back can move the elements.
    const Got* last(uint32_t msg, WindowHandle window) const
    {
        for (auto it = m_got.rbegin(); it != m_got.rend(); ++it)
            if (it->msg == msg && it->window == window)
                return &*it;
        return nullptr;
    }

    // The layer's handle of the host; m_hostId is the native id of the same window.
    WindowHandle m_host = 0;
    uint64_t m_hostId = 0;
    std::vector<WindowHandle> m_windows;
    std::vector<Got> m_got;
    // Called for each paint message if set. Handlers often refer to locals of the test, so they
    // must not run after those are gone.
    std::function<void(WindowHandle)> m_paint;
    // Returned for every message to every window made by make().
    intptr_t m_answer = 0;
    uint64_t m_errorsBefore = 0;
};

// Builds an image in which a shifted, swapped or wrongly strided tile shows up as differing
// pixels. For example, x = 2, y = 3 gives 17, 9 and 1 for the three channels, which is 0x110901.
// The top byte stays 0.
std::vector<uint32_t> pattern(int width, int height)
{
    std::vector<uint32_t> image(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (static_cast<uint32_t>(x * 7 + y) & 0xFF) << 16 | (static_cast<uint32_t>(y * 3) & 0xFF) << 8 |
                (static_cast<uint32_t>(x ^ y) & 0xFF);
    return image;
}

// Writes a binary PPM of BGRX pixels (a picture to look at; converted to PNG by hand).
void writePicture(const char* path, const std::vector<uint32_t>& pixels, int width, int height)
{
    // Binary mode matters on Windows, where text mode would expand each byte of value 10 in the
    // pixel data into two. A path that can't be opened is skipped silently, as the picture is only
    // an aid.
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (uint32_t p : pixels) {
        // PPM wants red first, so the channels are taken from the high end down: 0x123456 is
        // written as 12 34 56, and the top byte is dropped.
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

}  // namespace

// The steps build on each other: the pattern painted first is what the clipping check later
// expects outside the invalidated box, and the host is moved last because the earlier rectangles
// assume its first position.
TEST_F(NativeWindows, AnEditorInTheHostPaintsReadsBackAndFollowsTheHost)
{
    constexpr int kW = 300, kH = 200;
    const std::vector<uint32_t> image = pattern(kW, kH);
    int paints = 0;
    const std::vector<uint32_t> grey(static_cast<size_t>(kHostW) * kHostH, 0x303030);
    // For 300 x 200 the tile loops give columns 128, 128 and 44 wide and rows 128 and 72 high, six
    // blits in all. Each passes the stride of the whole image, not of the tile, because its source
    // pointer lies inside that image.
    m_paint = [&](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        if (w == m_host) {  // the host paints its own window
            blit(paint, 0, 0, kHostW, kHostH, grey.data(), kHostW * sizeof(uint32_t));
            endPaint(paint);
            return;
        }
        // Tiles of 128 x 128, as the editor sends them.
        for (int ty = 0; ty < kH; ty += 128)
            for (int tx = 0; tx < kW; tx += 128)
                blit(paint, tx, ty, std::min(128, kW - tx), std::min(128, kH - ty),
                     image.data() + static_cast<size_t>(ty) * kW + static_cast<size_t>(tx), kW * sizeof(uint32_t));
        endPaint(paint);
        // Counts editor paints only, since the host's branch has returned by now.
        ++paints;
    };
    const WindowHandle editor = make(WindowKind::Child, Rect{10, 20, 10 + kW, 20 + kH}, m_hostId);
    ASSERT_EQ(showWindow(editor, true, false), 0);
    invalidateRect(editor, nullptr);
    invalidateRect(m_host, nullptr);
    // Both windows must have painted, because the optional picture below shows the host as well as
    // the editor.
    ASSERT_TRUE(pumpUntil([&] { return paints > 0 && count(kMsgPaint, m_host) > 0; }));
    // Late exposures would otherwise add paints after the count is taken below, where exactly one
    // more is expected.
    pumpUntilQuiet();

    Rect r;
    ASSERT_EQ(getWindowRect(editor, r), 0);
    // The child was placed relative to its parent, but the rectangle comes back in screen
    // coordinates: 200 + 10 and 150 + 20 give the corner (210, 170), and the far corner is (510,
    // 370).
    EXPECT_EQ(r, (Rect{kHostX + 10, kHostY + 20, kHostX + 10 + kW, kHostY + 20 + kH}));

    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_EQ(readWindowPixels(editor, pixels, width, height), 0);
    ASSERT_EQ(width, kW);
    ASSERT_EQ(height, kH);
    // The unused top byte is masked off before comparing; only the three colour channels have to
    // match.
    int different = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        different += (pixels[i] & 0xFFFFFF) != image[i] ? 1 : 0;
    EXPECT_EQ(different, 0);
    if (const char* path = std::getenv("QEL_WINDOW_PICTURE")) {
        // What the screen shows of the host with the editor in it (Windows: the desktop's
        // pixels; X11: the host window's).
        uint64_t screen = m_hostId;
#ifdef _WIN32
        screen = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(::GetDesktopWindow()));
#endif
        std::vector<uint32_t> shown;
        int32_t shownWidth = 0, shownHeight = 0;
        ASSERT_EQ(readWindowPixels(screen, shown, shownWidth, shownHeight), 0);
        // The host's own pixels start at its corner, while the desktop's start at the corner of
        // the screen, so only the latter need the offset.
        const int x0 = screen == m_hostId ? 0 : kHostX, y0 = screen == m_hostId ? 0 : kHostY;
        std::vector<uint32_t> crop;
        // Rows below the bottom of the captured image are left out, and columns beyond its right
        // edge become black. The height of the picture is therefore computed from the number of
        // pixels collected.
        for (int y = 0; y < kHostH && y0 + y < shownHeight; ++y)
            for (int x = 0; x < kHostW; ++x)
                crop.push_back(x0 + x < shownWidth ? shown[static_cast<size_t>(y0 + y) * shownWidth + x0 + x] : 0);
        writePicture(path, crop, kHostW, static_cast<int>(crop.size()) / kHostW);
    }

    // Two invalidations wait as their bounding box and give one paint, limited to it.
    std::vector<uint32_t> white(static_cast<size_t>(kW) * kH, 0xFFFFFF);
    m_paint = [&](WindowHandle w) {
        PaintContext paint = beginPaint(w);
        if (w != m_host)
            blit(paint, 0, 0, kW, kH, white.data(), kW * sizeof(uint32_t));
        endPaint(paint);
        ++paints;
    };
    const int before = count(kMsgPaint, editor);
    // The union takes the smallest left and top and the largest right and bottom: 50, 60, 90, 90.
    // It also covers corners that lie in neither rectangle.
    const Rect a{50, 60, 60, 70}, b{80, 65, 90, 90};
    invalidateRect(editor, &a);
    invalidateRect(editor, &b);
    Rect pending;
    ASSERT_TRUE(getUpdateRect(editor, pending));
    EXPECT_EQ(pending, (Rect{50, 60, 90, 90}));
    ASSERT_TRUE(pumpUntil([&] { return count(kMsgPaint, editor) > before; }));
    // Further pumps give a second paint the chance to arrive, so that the exact count below means
    // something.
    for (int i = 0; i < 5; ++i)
        pumpWindows();
    EXPECT_EQ(count(kMsgPaint, editor), before + 1);
    EXPECT_FALSE(getUpdateRect(editor, pending));
    ASSERT_EQ(readWindowPixels(editor, pixels, width, height), 0);
    // The handler blits white over the whole window, so these probes test the clipping. (55, 65)
    // lies in the first rectangle and (89, 89) is the last pixel of the box, whose right and
    // bottom edges are exclusive. Rows 59 and 90 lie just outside and must still hold the pattern.
    EXPECT_EQ(pixels[65 * kW + 55] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[89 * kW + 89] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[59 * kW + 55] & 0xFFFFFF, image[59 * kW + 55]);
    EXPECT_EQ(pixels[90 * kW + 89] & 0xFFFFFF, image[90 * kW + 89]);

    // The host moves its window: the editor's screen position follows.
    ASSERT_EQ(setWindowPos(m_host, 260, 170, 0, 0, kPosNoSize | kPosNoZOrder | kPosNoActivate), 0);
    ASSERT_TRUE(pumpUntil([&] { return getWindowRect(editor, r) == 0 && r.left == 270; }));
    EXPECT_EQ(r, (Rect{270, 190, 270 + kW, 190 + kH}));
}

TEST_F(NativeWindows, CaptureFocusAndDelivery)
{
    const WindowHandle editor = make(WindowKind::Child, Rect{0, 0, 100, 80}, m_hostId);
    const WindowHandle other = make(WindowKind::Child, Rect{120, 0, 220, 80}, m_hostId);
    ASSERT_EQ(showWindow(editor, true, false), 0);
    ASSERT_EQ(showWindow(other, true, false), 0);
    ASSERT_TRUE(pumpUntil([&] { return count(kMsgPaint, editor) > 0; }));

    ASSERT_EQ(setCapture(editor), 0);
    EXPECT_EQ(captureWindow(), editor);
    releaseCapture();
    EXPECT_EQ(captureWindow(), 0u);

    setFocus(editor);
    EXPECT_EQ(focusWindow(), editor);
    // setFocus returns the window that had the focus before, and the loser's message names the
    // window that gets it.
    EXPECT_EQ(setFocus(other), editor);
    const Got* lost = last(kMsgKillFocus, editor);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->wparam, other);
    EXPECT_EQ(focusWindow(), other);

    // The procedure's answer comes back; a destroyed handle is safe and fails.
    m_answer = 7;
    // A value other than 0 shows that the answer really comes from the procedure, and the negative
    // x checks that packing a point keeps its sign.
    EXPECT_EQ(sendMessage(editor, kMsgMouseMove, kFlagShift, packPoint(-3, 5)), 7);
    // sendMessage has called the procedure by the time it returns, so the message is the newest
    // entry without any pump.
    EXPECT_EQ(m_got.back().lparam, packPoint(-3, 5));
    setWindowUserData(editor, 42);
    EXPECT_EQ(windowUserData(editor), 42u);
    EXPECT_EQ(destroyWindow(editor), 0);
    EXPECT_FALSE(windowExists(editor));
    // From here on the handle is stale. Lookups give 0, while operations that report an error
    // return something other than 0.
    EXPECT_EQ(sendMessage(editor, kMsgMouseMove, 0, 0), 0);
    EXPECT_EQ(windowUserData(editor), 0u);
    EXPECT_NE(destroyWindow(editor), 0);
    EXPECT_NE(setCapture(editor), 0);
}

TEST_F(NativeWindows, ThePointerWarpedOverAWindowMovesAndLeaves)
{
    const WindowHandle editor = make(WindowKind::Child, Rect{0, 0, 100, 80}, m_hostId);
    ASSERT_EQ(showWindow(editor, true, false), 0);
    ASSERT_TRUE(pumpUntil([&] { return count(kMsgPaint, editor) > 0; }));
    // The editor sits at the host's corner, so the screen position (230, 190) must arrive as (30,
    // 40) in the editor's own coordinates.
    warpPointer(kHostX + 30, kHostY + 40);
    ASSERT_TRUE(pumpUntil([&] {
        const Got* move = last(kMsgMouseMove, editor);
        return move != nullptr && pointX(move->lparam) == 30 && pointY(move->lparam) == 40;
    }));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(getPointerPosition(x, y));
    EXPECT_EQ(x, kHostX + 30);
    EXPECT_EQ(y, kHostY + 40);
    // Requested while the pointer is still over the editor, before the warp that makes it leave.
    trackPointerLeave(editor);
    warpPointer(kHostX + kHostW + 300, kHostY + kHostH + 200);  // over no window of ours
    EXPECT_TRUE(pumpUntil([&] { return count(kMsgMouseLeave, editor) > 0; }));
}

TEST_F(NativeWindows, PopupsToolWindowsAndWorkAreas)
{
    Rect desktop;
    ASSERT_TRUE(getDesktopRect(desktop));
    EXPECT_FALSE(desktop.empty());
    MonitorInfo monitor;
    ASSERT_TRUE(monitorFromRect(Rect{kHostX, kHostY, kHostX + kHostW, kHostY + kHostH}, monitor));
    EXPECT_FALSE(monitor.monitor.empty());
    EXPECT_GE(monitor.workArea.left, monitor.monitor.left);
    EXPECT_LE(monitor.workArea.right, monitor.monitor.right);
    EXPECT_GE(monitor.workArea.top, monitor.monitor.top);
    EXPECT_LE(monitor.workArea.bottom, monitor.monitor.bottom);
    // Far outside every monitor: the nearest one.
    MonitorInfo nearest;
    // Lies wholly at negative x, so a lookup by overlap alone would find nothing.
    ASSERT_TRUE(monitorFromRect(Rect{-20000, 100, -19900, 200}, nearest));
    EXPECT_FALSE(nearest.monitor.empty());

    // These two pass the layer's handle of the host as their parent, where the child windows pass
    // its native id.
    const WindowHandle popup = make(WindowKind::Popup, Rect{300, 250, 420, 330}, m_host);
    const WindowHandle settings = make(WindowKind::Tool, Rect{500, 300, 700, 420}, m_host);
    ASSERT_EQ(showWindow(popup, true, true), 0);
    ASSERT_EQ(showWindow(settings, true, false), 0);
    // The title holds a character outside ASCII, written as UTF-8 bytes.
    EXPECT_EQ(setWindowTitle(settings, "Einstellungen \xE2\x9C\x93"), 0);
    Rect r;
    ASSERT_TRUE(pumpUntil([&] { return getWindowRect(popup, r) == 0 && r == Rect{300, 250, 420, 330}; }));
    // With no kPosNoSize among the flags the size changes too: 310 + 150 and 260 + 90 give the far
    // corner (460, 350).
    ASSERT_EQ(setWindowPos(popup, 310, 260, 150, 90, kPosNoZOrder | kPosNoActivate), 0);
    ASSERT_TRUE(pumpUntil([&] { return getWindowRect(popup, r) == 0 && r == Rect{310, 260, 460, 350}; }));
    // Our own placement is no news to the window; a move from outside is.
    for (int i = 0; i < 5; ++i)
        pumpWindows();
    EXPECT_EQ(count(kMsgBoundsChanged, popup), 0);
#ifdef _WIN32
    ::SetWindowPos(reinterpret_cast<HWND>(static_cast<uintptr_t>(nativeWindowId(popup))), nullptr, 330, 270, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The call above went straight to the system with SWP_NOSIZE, so the size of 150 x 90 stays
    // and the rectangle ends at (480, 360).
    ASSERT_TRUE(pumpUntil([&] { return count(kMsgBoundsChanged, popup) > 0; }));
    ASSERT_EQ(getWindowRect(popup, r), 0);
    EXPECT_EQ(r, (Rect{330, 270, 480, 360}));
#endif
    ASSERT_TRUE(pumpUntil([&] { return getWindowRect(settings, r) == 0 && r == Rect{500, 300, 700, 420}; }));
    EXPECT_EQ(showWindow(popup, false, false), 0);

    // A child needs a parent; a parent that is gone is refused.
    WindowCreate orphan;
    // Made with createWindow directly, because make() would record the expected refusals as
    // failures.
    orphan.kind = WindowKind::Child;
    orphan.proc = [](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
    WindowHandle none = 0;
    EXPECT_EQ(createWindow(orphan, none), EINVAL);
    orphan.parent = popup;
    // The handle is already stored in orphan.parent, so the next creation names a parent that did
    // exist and is now gone.
    ASSERT_EQ(destroyWindow(popup), 0);
    EXPECT_NE(createWindow(orphan, none), 0);
}

TEST_F(NativeWindows, ClipboardTextRoundTrips)
{
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the letter e is one.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 line\nnext";
    setClipboardText(text);
    // Read again on each round while pumping, so the text need not be available at once.
    EXPECT_TRUE(pumpUntil([&] { return getClipboardText() == text; }));
}

TEST_F(NativeWindows, AnotherThreadDestroysWindowsAndManyComeAndGo)
{
    const WindowHandle editor = make(WindowKind::Child, Rect{0, 0, 100, 80}, m_hostId);
    ASSERT_EQ(showWindow(editor, true, false), 0);
    ASSERT_TRUE(pumpUntil([&] { return count(kMsgPaint, editor) > 0; }));
    int result = -1;
    // The result is a plain int: it is read only after join, which orders the write in the other
    // thread before the read.
    std::thread closer([&] { result = destroyWindow(editor); });
    closer.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(windowExists(editor));
    // Lets anything still queued for the destroyed window come through the pump.
    for (int i = 0; i < 5; ++i)
        pumpWindows();
    EXPECT_EQ(sendMessage(editor, kMsgPaint, 0, 0), 0);

    // Alternates 20 child windows and 20 popups, each destroyed after a single pump, when events
    // about it may still be on their way. Any server error this causes shows in the counter that
    // TearDown compares. The windows are not in m_windows, so the loop destroys them itself.
    for (int i = 0; i < 40; ++i) {
        WindowCreate create;
        create.kind = i % 2 == 0 ? WindowKind::Child : WindowKind::Popup;
        create.parent = m_hostId;
        create.bounds = Rect{10, 10, 60, 40};
        create.proc = [](WindowHandle, uint32_t, uint64_t, int64_t) -> intptr_t { return 0; };
        WindowHandle w = 0;
        ASSERT_EQ(createWindow(create, w), 0);
        showWindow(w, true, false);
        pumpWindows();
        ASSERT_EQ(destroyWindow(w), 0);
    }
    pumpWindows();
}

#ifdef _WIN32
// The host's own message loop (not our pump) runs the editor's windows, and the message targets
// of the thread keep their timers and posts meanwhile.
TEST_F(NativeWindows, MessageTargetsRunUnderTheHostsOwnLoop)
{
    const WindowHandle editor = make(WindowKind::Child, Rect{0, 0, 100, 80}, m_hostId);
    ASSERT_EQ(showWindow(editor, true, false), 0);
    int ticks = 0, posts = 0;
    // The callback refers to the two counters, so the target is destroyed at the end of the test,
    // before they go out of scope.
    TargetHandle target = createTarget([&](uint32_t msg, uint64_t, int64_t) {
        if (msg == kTimerMessage)
            ++ticks;
        else
            ++posts;
    });
    ASSERT_TRUE(target);
    ASSERT_EQ(setTimer(target, 1, 5), 0);
    ASSERT_EQ(post(target, 0x4001, 0, 0), 0);
    const uint64_t start = monotonicMs();
    MSG m{};
    // Ends once all three have been seen, or after five seconds; the checks below then tell which
    // one was missing.
    while ((ticks < 3 || posts < 1 || count(kMsgPaint, editor) == 0) && monotonicMs() - start < 5000) {
        // The queue is emptied before waiting, because MsgWaitForMultipleObjects wakes for new
        // input and not for messages that an earlier peek has already seen. Its timeout of 5 ms
        // keeps the outer condition checked.
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    EXPECT_GE(ticks, 3);
    // Exactly one: the message posted once must be neither lost nor delivered twice.
    EXPECT_EQ(posts, 1);
    EXPECT_GT(count(kMsgPaint, editor), 0);
    destroyTarget(target);
}

// Keys: to the focused editor window with the system's keystroke flags; a key it does not take
// goes on to the host's window that held the focus, never both.
TEST_F(NativeWindows, KeysGoToTheFocusedWindowAndUntakenOnesToTheHost)
{
    // Static because a window procedure is a plain function pointer: the lambda below can't
    // capture anything, but it can use a static local. It is cleared since it would keep its
    // content if the test ran again in the same process.
    static std::vector<UINT> hostKeys;
    hostKeys.clear();
    WNDCLASSW hostClass{};
    hostClass.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_KEYDOWN)
            hostKeys.push_back(static_cast<UINT>(wp));
        return ::DefWindowProcW(h, msg, wp, lp);
    };
    hostClass.hInstance = ::GetModuleHandleW(nullptr);
    hostClass.lpszClassName = L"NativeWindowsTestHost";
    ::RegisterClassW(&hostClass);
    HWND host = ::CreateWindowExW(0, L"NativeWindowsTestHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                  400, 300, nullptr, nullptr, hostClass.hInstance, nullptr);
    ASSERT_NE(host, nullptr);
    ::SetFocus(host);
    // The parent is a window created directly through Win32, so its HWND is passed as the native
    // id.
    const WindowHandle editor =
        make(WindowKind::Child, Rect{0, 0, 100, 80}, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(host)));
    ASSERT_EQ(showWindow(editor, true, false), 0);
    // The previous holder of the focus is not a window of our layer, and it is reported by its
    // native id.
    EXPECT_EQ(setFocus(editor), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(host)));
    HWND editorHwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(nativeWindowId(editor)));

    m_answer = 1;  // taken
    ::PostMessageW(editorHwnd, WM_KEYDOWN, 'A', 0x001E0001);
    ASSERT_TRUE(pumpUntil([&] { return last(kMsgKeyDown, editor) != nullptr; }));
    EXPECT_EQ(last(kMsgKeyDown, editor)->wparam, uint64_t{'A'});
    EXPECT_EQ(last(kMsgKeyDown, editor)->lparam, 0x001E0001);
    // Changed only after the first key has been seen, so that 'A' is answered with 1 and the next
    // two with 0.
    m_answer = 0;  // not taken: on to the host
    ::PostMessageW(editorHwnd, WM_KEYUP, 'B', 0xC0300001);
    ::PostMessageW(editorHwnd, WM_KEYDOWN, VK_F5, 0x003F0001);
    const uint64_t start = monotonicMs();
    MSG m{};
    // Runs a plain Win32 loop in place of our pump. The key-up was posted before VK_F5, so it has
    // been handled by the time the host gets that key.
    while (hostKeys.empty() && monotonicMs() - start < 5000) {
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&m);
        sleepMs(2);
    }
    // Comparing the whole list also proves that 'A', which the editor took, never reached the host
    // as a key press. The key-up of 'B' can't appear, as the host records WM_KEYDOWN only.
    EXPECT_EQ(hostKeys, std::vector<UINT>{VK_F5});
    ASSERT_NE(last(kMsgKeyUp, editor), nullptr);
    EXPECT_EQ(last(kMsgKeyUp, editor)->lparam & kKeyFlagReleased, kKeyFlagReleased);
    // The child goes before its parent, and the class last, since Windows refuses to unregister a
    // class that still has windows.
    destroyWindow(editor);
    ::DestroyWindow(host);
    ::UnregisterClassW(L"NativeWindowsTestHost", hostClass.hInstance);
}
#endif
// A window made inside a life's scope gets its messages inside that life only: while another
// thread holds the life's lock (an editor opening or closing there), the window's paint waits,
// and comes once the lock is let go.
TEST_F(NativeWindows, AWindowOfAnotherThreadsLifeWaitsForIt)
{
    const LifeLock life = makeLifeLock();
    WindowHandle editor = 0;
    {
        // Only the creation has to happen inside the scope; showing and pumping come later,
        // outside it.
        const LifeScope scope(life);
        editor = make(WindowKind::Child, Rect{0, 0, 100, 80}, m_hostId);
    }
    std::atomic<bool> holding{false}, released{false};
    std::thread holder([&] {
        const LifeEntry entry(life, LifeEntry::Mode::Wait);
        holding.store(true);
        sleepMs(300);
        released.store(true);  // before the lock goes: a paint seen without it came inside the hold
    });
    // Without this wait the window could be shown and painted before the other thread has the
    // lock, and the test would prove nothing.
    while (!holding.load())
        sleepMs(1);
    bool paintedInsideTheHold = false;
    m_paint = [&](WindowHandle w) {
        if (w == editor && !released.load())
            paintedInsideTheHold = true;
    };
    ASSERT_EQ(showWindow(editor, true, false), 0);
    // The five seconds of pumpUntil far outlast the hold of 300 ms, so a paint that waits for the
    // lock still arrives in time.
    EXPECT_TRUE(pumpUntil([&] { return count(kMsgPaint, editor) > 0; }));
    holder.join();
    EXPECT_FALSE(paintedInsideTheHold);
    // The handler refers to locals of this test, and TearDown pumps again after they are gone.
    m_paint = {};
}

}  // namespace nativewindowstest
