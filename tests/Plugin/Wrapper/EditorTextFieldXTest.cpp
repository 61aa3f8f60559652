// A text field of Corvantis's editor on an X server (the test command starts Xvfb): the plug-in
// instance's editor opened inside a host window of this process on the X11 backend, with one
// editable text view placed in its main window. XTest clicks the field and types into it; a
// Ctrl+V pastes what another X client holds in CLIPBOARD (UTF8_STRING); Ctrl+A, Ctrl+C put the
// field's text in CLIPBOARD, where another client reads it. Tests skip without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/VST/AudioEffectX.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Text/CTextView.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/EditorTextSupport.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/TempAppDataFolders.h"

// Last: Xlib's macros (None, Status ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

using qel::test::text;

// Another X client that owns CLIPBOARD with a text and answers every request for UTF8_STRING
// from a thread of its own until it is destroyed.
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
                    ++m_answered;
                }
                XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(m_display);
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

class EditorTextFieldXTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qel::test::startModule(qel::kWrapperTrees); }
    static void TearDownTestSuite() { qel::test::stopModule(); }

    void SetUp() override {
        if (!qel::platform::displayAvailable()) GTEST_SKIP() << "no X display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) GTEST_SKIP() << "no XTest";
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 844, 610, 0, 0, 0);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);

        // The editor opens on X11 here; the backend the process had is restored afterwards.
        m_wasHeadless = qel::platform::windowBackend() == qel::platform::WindowBackend::Headless;
        CAudioWrapperVSTEditor::allowHeadlessWindows(false);
        m_instance = CAudioWrapperVST::create(&qel::test::editorHostCallback);
        ASSERT_NE(m_instance, nullptr);
        m_editor = static_cast<CAudioWrapperVSTEditor*>(m_instance->getEditor());
        ASSERT_TRUE(m_editor->open(reinterpret_cast<void*>(static_cast<uintptr_t>(m_host))));
        pumpFor(0.2);
        m_field = addField();
        ASSERT_NE(m_field, nullptr);
        pumpFor(0.2);
    }
    void TearDown() override {
        if (m_editor != nullptr) m_editor->close();
        if (m_instance != nullptr) m_instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_host);
            XCloseDisplay(m_display);
        }
        if (m_wasHeadless) qel::platform::selectWindowBackend(qel::platform::WindowBackend::Headless);
    }

    qel::CTextView* addField() {
        const std::pair<const char*, const char*> none[] = {{"title", ""}};
        return qel::test::addTextField(m_editor->uiRoot(), "test-field", none);
    }

    // Runs the editor's idle and the platform's pump until done() or the time is out.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 3.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            m_editor->idle();
            qel::platform::pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    void pumpFor(double seconds) { pumpUntil([] { return false; }, seconds); }

    void click(int x, int y) {
        const int screen = DefaultScreen(m_display);
        XTestFakeMotionEvent(m_display, screen, x, y, CurrentTime);
        XFlush(m_display);
        pumpFor(0.05);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XFlush(m_display);
        pumpFor(0.05);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
        pumpFor(0.05);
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
        pumpFor(0.03);
    }
    std::string fieldText() { return text(m_field->wrapper->getParagraph(0).text); }

    // CLIPBOARD as another client reads it (UTF8_STRING), while the editor is pumped.
    std::string readClipboard() {
        const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        const Atom property = XInternAtom(m_display, "QEL_TEST_CLIPBOARD", False);
        XConvertSelection(m_display, clipboard, utf8, property, m_host, CurrentTime);
        XFlush(m_display);
        std::string received = "<no answer>";
        pumpUntil([&] {
            XEvent event;
            if (!XCheckTypedWindowEvent(m_display, m_host, SelectionNotify, &event)) return false;
            received = "<refused>";
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (event.xselection.property != None &&
                XGetWindowProperty(m_display, m_host, property, 0, 4096, True, AnyPropertyType, &type, &format,
                                   &items, &after, &data) == Success &&
                data != nullptr) {
                received.assign(reinterpret_cast<const char*>(data), items);
            }
            if (data != nullptr) XFree(data);
            return true;
        });
        return received;
    }

    qel::test::TempAppDataFolders appData;
    bool m_wasHeadless = false;
    Display* m_display = nullptr;
    Window m_host = 0;
    CAudioWrapperVST* m_instance = nullptr;
    CAudioWrapperVSTEditor* m_editor = nullptr;
    qel::CTextView* m_field = nullptr;
};

TEST_F(EditorTextFieldXTest, TypedPastedAndCopiedTextCrossesTheXServer) {
    click(300 + 20, 200 + 10);
    ASSERT_TRUE(pumpUntil([&] { return m_field->hasFocus; })) << "the click gives the field the key focus";
    for (KeySym k : {XK_a, XK_b, XK_c, XK_1}) key(k);
    ASSERT_TRUE(pumpUntil([&] { return fieldText() == "abc1"; })) << fieldText();

    // Pasting what another client holds: inserted at the caret.
    {
        ClipboardOwner owner("-pasted");
        ASSERT_TRUE(owner.owns());
        key(XK_v, true);
        EXPECT_TRUE(pumpUntil([&] { return fieldText() == "abc1-pasted"; })) << fieldText();
        EXPECT_GE(owner.answered(), 1);
    }

    // Copying the whole text: another client reads it from the editor.
    key(XK_a, true);
    key(XK_c, true);
    EXPECT_EQ(readClipboard(), "abc1-pasted");
    // Copying leaves the text alone.
    EXPECT_EQ(fieldText(), "abc1-pasted");
}

}  // namespace
