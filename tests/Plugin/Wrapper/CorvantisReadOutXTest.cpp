// The output gain's read-out end to end on an X server (the test command starts Xvfb):
// Corvantis.so in tools/vsthost's editor window, driven with XTest. A double click opens the
// read-out's edit box; typed keys, and text pasted from another X client's CLIPBOARD
// (UTF8_STRING) at the caret, arrive in it and Enter commits them to the output gain as one host
// edit gesture; Ctrl+A, Ctrl+C in the box put its text in CLIPBOARD, where another client reads
// it. Tests skip without a display or without XTest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/Plugin/Wrapper/HostEditGesture.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

// Last: Xlib's macros (None, Status ...) would break the headers above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"
#include <X11/Xatom.h>

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;

constexpr int32_t kOutGain = 3;
// The read-out's centre in the editor window at UI scale 1: the "out-gain" frame at (776, 206)
// in the right column, the read-out 56 x 18 below the 59 pixels of the knob.
constexpr int32_t kReadOutX = 776 + 28;
constexpr int32_t kReadOutY = 206 + 59 + 9;

// Another X client that owns CLIPBOARD with a text and answers every request for UTF8_STRING
// from a thread of its own until it is destroyed. An answer counts once the server has taken
// it, so that input sent after the count reaches the requestor after the answer.
class ClipboardOwner {
public:
    explicit ClipboardOwner(std::string content) : m_content(std::move(content)) {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardOwner() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    bool owns() const { return m_display != nullptr; }
    int answered() const { return m_answered.load(); }

private:
    void serve() {
        while (!m_stop) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type != SelectionRequest) continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.property = None;
                reply.time = request.time;
                if (request.target == m_utf8) {
                    XChangeProperty(m_display, request.requestor, request.property, m_utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(m_content.data()),
                                    static_cast<int>(m_content.size()));
                    reply.property = request.property;
                }
                XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XSync(m_display, False);
                if (reply.property != None) ++m_answered;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::string m_content;
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_utf8 = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
};

class CorvantisReadOutXTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vsthost::displayAvailable()) GTEST_SKIP() << "no X display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest";
        // A window of this client receives the CLIPBOARD text it asks for.
        m_reader = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        std::string message;
        plugin = HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), message);
        ASSERT_NE(plugin, nullptr) << message;
        ASSERT_TRUE(plugin->configure(44100.0, 512, false, message)) << message;
        plugin->resume();
        editor = EditorHost::open(*plugin, message);
        ASSERT_NE(editor, nullptr) << message;
        ASSERT_GE(editor->waitForFirstFrame(10.0), 0.0) << "no frame drawn";
    }
    void TearDown() override {
        editor.reset();
        plugin.reset();
        if (m_display != nullptr) {
            if (m_reader != 0) XDestroyWindow(m_display, m_reader);
            XCloseDisplay(m_display);
        }
    }

    bool pumpUntil(const std::function<bool()>& done) { return qel::test::pumpUntil(*editor, done); }

    // Whether the X input focus is on a window of the editor's inside the host's window: an edit
    // box holds the keys.
    bool editorHasFocus() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus != editor->window() && qel::test::focusWithin(m_display, editor->window());
    }

    // A left double click at (x, y) of the host window, which opens the read-out's edit box:
    // waits until the box holds the keys.
    void doubleClick(int32_t x, int32_t y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, editor->window(), DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
        XFlush(m_display);
        editor->pumpFor(0.05);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
            XFlush(m_display);
            editor->pumpFor(0.05);
        }
        EXPECT_TRUE(pumpUntil([&] { return editorHasFocus(); })) << "no edit box took the keys";
    }
    // One key (with Control held when ctrl), pressed and released.
    void key(KeySym symbol, bool ctrl = false) {
        const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (ctrl) XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (ctrl) XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        XFlush(m_display);
        editor->pumpFor(0.03);
    }
    void type(const std::vector<KeySym>& keys) {
        for (KeySym k : keys) key(k);
    }

    // The gain in dB that the parameter's display text shows.
    double displayedGain() { return std::strtod(plugin->parameter(kOutGain).display.c_str(), nullptr); }

    // CLIPBOARD as another client reads it (UTF8_STRING), while the editor is pumped.
    std::string readClipboard() {
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        const Atom property = XInternAtom(m_display, "QEL_TEST_CLIPBOARD", False);
        XConvertSelection(m_display, clipboard, utf8, property, m_reader, CurrentTime);
        XFlush(m_display);
        std::string received = "<no answer>";
        pumpUntil([&] {
            XEvent event;
            if (!XCheckTypedWindowEvent(m_display, m_reader, SelectionNotify, &event)) return false;
            received = "<refused>";
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (event.xselection.property != None &&
                XGetWindowProperty(m_display, m_reader, property, 0, 4096, True, AnyPropertyType, &type, &format,
                                   &items, &after, &data) == Success &&
                data != nullptr) {
                received.assign(reinterpret_cast<const char*>(data), items);
            }
            if (data != nullptr) XFree(data);
            return true;
        });
        return received;
    }

    // The text of the edit box that a double click at (x, y) opens, as another client reads it
    // after Ctrl+A, Ctrl+C; the box stays open.
    std::string copiedFromBox(int32_t x, int32_t y) {
        doubleClick(x, y);
        key(XK_a, true);
        key(XK_c, true);
        return readClipboard();
    }

    qel::test::TempAppDataFolders appData;
    Display* m_display = nullptr;
    Window m_reader = 0;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<EditorHost> editor;
};

TEST_F(CorvantisReadOutXTest, TypedPastedAndCopiedTextCrossesTheXServer) {
    // Typed: the box opens with its whole text selected, so the keys replace it.
    doubleClick(kReadOutX, kReadOutY);
    type({XK_minus, XK_3, XK_period, XK_5, XK_Return});
    ASSERT_TRUE(pumpUntil([&] { return displayedGain() == -3.5; })) << plugin->parameter(kOutGain).display;
    // One host edit gesture of the output gain ends with the committed value.
    qel::test::expectOneEditGesture(plugin->editCalls(), kOutGain, plugin->parameter(kOutGain).value);

    // Pasted from another client at the caret, after two typed characters.
    {
        ClipboardOwner owner("0.5");
        ASSERT_TRUE(owner.owns());
        doubleClick(kReadOutX, kReadOutY);
        type({XK_minus, XK_1});
        key(XK_v, true);
        // The answer reaches the box before the Enter below does.
        EXPECT_TRUE(pumpUntil([&] { return owner.answered() >= 1; })) << "the paste asked for nothing";
        key(XK_Return);
        EXPECT_TRUE(pumpUntil([&] { return displayedGain() == -10.5; })) << plugin->parameter(kOutGain).display;
    }

    // Copied from the box: another client reads the value's text; Escape leaves the gain alone.
    doubleClick(kReadOutX, kReadOutY);
    key(XK_a, true);
    key(XK_c, true);
    const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    EXPECT_TRUE(pumpUntil([&] { return XGetSelectionOwner(m_display, clipboard) != 0; })) << "nobody owns CLIPBOARD";
    const std::string copied = readClipboard();
    EXPECT_EQ(std::strtod(copied.c_str(), nullptr), -10.5) << copied;
    // Typed, then cancelled: the box goes with the keys and the gain keeps its value.
    type({XK_minus, XK_2});
    key(XK_Escape);
    EXPECT_TRUE(pumpUntil([&] { return !editorHasFocus(); })) << "Escape left the edit box open";
    editor->pumpFor(0.1);
    EXPECT_EQ(displayedGain(), -10.5);
}

// The instance's name stands at the right end of the status line (150 wide, 24 from the
// window's right edge, 18 high at the bottom): "Unnamed instance" at first; a double click opens
// its edit box, a typed name committed with Enter is what it shows from then on, and a name
// emptied to blanks goes back to "Unnamed instance".
TEST_F(CorvantisReadOutXTest, TheInstanceNameIsShownAndRenamedInTheStatusLine) {
    const int32_t x = editor->width() - 24 - 40, y = editor->height() - 9;
    EXPECT_EQ(copiedFromBox(x, y), "Unnamed instance");
    type({XK_d, XK_r, XK_u, XK_m, XK_s, XK_Return});
    EXPECT_TRUE(pumpUntil([&] { return !editorHasFocus(); })) << "Enter left the edit box open";
    EXPECT_EQ(copiedFromBox(x, y), "drums");
    type({XK_space, XK_Return});
    EXPECT_TRUE(pumpUntil([&] { return !editorHasFocus(); })) << "Enter left the edit box open";
    EXPECT_EQ(copiedFromBox(x, y), "Unnamed instance");
    key(XK_Escape);
}

}  // namespace
