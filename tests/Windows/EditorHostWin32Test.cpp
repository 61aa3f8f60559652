// vsthost.exe's editor window with Corvantis.dll inside it, under Windows or Wine: the editor's
// window is a child of the host window at the size of its rectangle, draws, is captured, and
// closes cleanly, again in the same process, from another thread as well, also while the
// thread that opened it goes on dispatching its messages, and with the instance destroyed there;
// a drag and a double click of the system's own pointer input on a knob reach the host as one
// edit gesture each.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "tests/Plugin/Wrapper/HostEditGesture.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace {

using namespace vsthost;

const std::string kModule = ::qel::test::modulePath();

// The output gain and its knob's face centre in the editor window at UI scale 1: the "out-gain"
// view at (770, 210) in the right column, the face at (0.5, 0.45) of the 70 x 74 knob.
constexpr int32_t kOutGain = 3;
constexpr int32_t kKnobX = 770 + 35;
constexpr int32_t kKnobY = 210 + 33;
constexpr float kOutGainDefault = 0.5f;  // 0 dB in the middle of its range

// The edit calls the host received after its first `from`.
std::vector<HostedPlugin::EditCall> editCallsSince(const HostedPlugin& plugin, size_t from) {
    const auto calls = plugin.editCalls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end()};
}

// Pumps until the host has seen an edit gesture end after its first `from` edit calls, at most
// `cap` seconds; whether it did.
bool pumpUntilGestureEnds(EditorHost& editor, const HostedPlugin& plugin, size_t from, double cap = 10.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(cap);
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& call : editCallsSince(plugin, from)) {
            if (call.opcode == vst::HostOpcode::EndEdit) return true;
        }
        editor.pumpFor(0.02);
    }
    return false;
}

// The size of the plug-in's editor rectangle.
void editorRect(HostedPlugin& plugin, int32_t& width, int32_t& height) {
    vst::ERect* rect = nullptr;
    plugin.dispatch(vst::Opcode::EditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
}

bool singleColour(const RgbImage& image) {
    for (size_t i = 3; i < image.rgb.size(); i += 3) {
        if (image.rgb[i] != image.rgb[0] || image.rgb[i + 1] != image.rgb[1] ||
            image.rgb[i + 2] != image.rgb[2]) {
            return false;
        }
    }
    return true;
}

// Visible or hidden windows of this thread that are not message-only.
int32_t threadWindowCount() {
    int32_t count = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND, LPARAM counter) {
            ++*reinterpret_cast<int32_t*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// A top-level window of a host's own class on this thread, the parent an editor opens in, as
// a host's GUI thread makes it (the system's default procedure answers its messages).
class HostWindow {
public:
    HostWindow() {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = kClassName;
        ::RegisterClassExW(&wc);  // the second window of the process finds it registered
        m_hwnd = ::CreateWindowExW(0, kClassName, L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900,
                                   700, nullptr, nullptr, wc.hInstance, nullptr);
        if (m_hwnd != nullptr) ::ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    }
    ~HostWindow() {
        if (m_hwnd != nullptr) ::DestroyWindow(m_hwnd);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void* handle() const { return m_hwnd; }
    // The plug-in's windows inside it.
    int32_t children() const {
        int32_t count = 0;
        for (HWND child = ::GetWindow(m_hwnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
            ++count;
        }
        return count;
    }

private:
    static constexpr wchar_t kClassName[] = L"EditorHostWin32TestHost";
    HWND m_hwnd = nullptr;
};

// Every message waiting for this thread's windows, dispatched as a host's message loop does.
void dispatchPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// The host's GUI thread (the calling one) runs its message loop until `done` holds: it waits for
// its messages at most a millisecond at a time, dispatches them, and makes `idle` (when given)
// at the hosts' usual 50 Hz. Then the messages that are left.
void runMessageLoop(const std::atomic<bool>& done, const std::function<void()>& idle = {}) {
    auto nextIdle = std::chrono::steady_clock::now();
    while (!done.load()) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        dispatchPending();
        if (idle && std::chrono::steady_clock::now() >= nextIdle) {
            idle();
            nextIdle = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        }
    }
    dispatchPending();
}

// Runs `call` on a thread of its own after `delayMs`, while this thread runs its message loop
// (with `idle`); returns once both are through.
void onAnotherThreadWhileDispatching(int delayMs, const std::function<void()>& call,
                                     const std::function<void()>& idle = {}) {
    std::atomic<bool> done{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        call();
        done.store(true);
    });
    runMessageLoop(done, idle);
    other.join();
    dispatchPending();
}

class EditorHostWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        pointerAtStart = ::GetCursorPos(&pointerStart) != FALSE;
        std::string error;
        plugin = HostedPlugin::load(kModule, HostConfig(), error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_TRUE(plugin->configure(44100.0, 512, false, error)) << error;
        plugin->resume();
    }
    void TearDown() override {
        if (plugin) plugin->suspend();
        // The pointer back where it was: the display is shared with the next test's windows,
        // which would show a hover look under it.
        if (pointerAtStart) ::SetCursorPos(pointerStart.x, pointerStart.y);
    }

    // Opens the editor, checks its window and its first picture.
    std::unique_ptr<EditorHost> openAndCheck() {
        std::string error;
        auto editor = EditorHost::open(*plugin, error);
        EXPECT_NE(editor, nullptr) << error;
        if (!editor) return nullptr;
        int32_t width = 0, height = 0;
        editorRect(*plugin, width, height);
        EXPECT_EQ(editor->width(), width);
        EXPECT_EQ(editor->height(), height);
        EXPECT_EQ(editor->childWindowCount(), 1);
        int32_t childWidth = 0, childHeight = 0;
        EXPECT_TRUE(editor->childWindowSize(childWidth, childHeight));
        EXPECT_EQ(childWidth, width);
        EXPECT_EQ(childHeight, height);
        EXPECT_TRUE(editor->pumpFor(0.5));
        RgbImage image;
        EXPECT_TRUE(editor->capture(image, error)) << error;
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_FALSE(singleColour(image)) << "the editor drew nothing";
        return editor;
    }

    std::unique_ptr<HostedPlugin> plugin;
    POINT pointerStart = {};
    bool pointerAtStart = false;
};

TEST_F(EditorHostWin32Test, OpensAsAChildOfTheHostWindowDrawsAndCloses) {
    const int32_t before = threadWindowCount();
    auto editor = openAndCheck();
    ASSERT_NE(editor, nullptr);
    // The plug-in's window is a child (no frame of its own) of a class of the product's.
    HWND child = ::GetWindow(reinterpret_cast<HWND>(editor->window()), GW_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(::GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD, 0);
    wchar_t className[128] = {};
    ::GetClassNameW(child, className, 128);
    EXPECT_EQ(std::wstring(className), L"Tavrelo Corvantis UIWindow");
    editor->close();
    EXPECT_TRUE(editor->pumpFor(0.1));
    EXPECT_EQ(editor->childWindowCount(), 0);
    editor.reset();
    EXPECT_EQ(threadWindowCount(), before);
}

TEST_F(EditorHostWin32Test, OpensAgainAfterCloseInTheSameProcess) {
    int32_t windows = -1;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto editor = openAndCheck();
        ASSERT_NE(editor, nullptr);
        editor->close();
        EXPECT_TRUE(editor->pumpFor(0.1));
        EXPECT_EQ(editor->childWindowCount(), 0);
        editor.reset();
        // What the first round leaves (the product's helper windows, if any) stays; nothing more.
        if (windows < 0) windows = threadWindowCount();
        EXPECT_EQ(threadWindowCount(), windows);
    }
    // A new instance of the plug-in in the same process as well.
    plugin->suspend();
    plugin.reset();
    SetUp();
    auto editor = openAndCheck();
    ASSERT_NE(editor, nullptr);
}

TEST_F(EditorHostWin32Test, ClosedFromAnotherThread) {
    auto editor = openAndCheck();
    ASSERT_NE(editor, nullptr);
    // The editor-close call from a thread of its own, while the opening thread waits for it; its
    // windows go once the opening thread takes its messages again.
    std::thread closer([&] { editor->close(); });
    closer.join();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_TRUE(editor->pumpFor(0.2));
    EXPECT_EQ(editor->childWindowCount(), 0);
    editor.reset();
    // And it opens again on this thread.
    auto again = openAndCheck();
    ASSERT_NE(again, nullptr);
}

// On this thread: the editor of `plugin` opens in `host`, takes its first messages and an idle
// call with its window inside the host's, and closes, leaving none behind.
void opensAndClosesOnThisThread(HostedPlugin& plugin, const HostWindow& host) {
    ASSERT_EQ(plugin.dispatch(vst::Opcode::EditOpen, 0, 0, host.handle()), 1);
    dispatchPending();
    plugin.dispatch(vst::Opcode::EditIdle);
    EXPECT_EQ(host.children(), 1);
    EXPECT_EQ(plugin.dispatch(vst::Opcode::EditClose), 1);
    dispatchPending();
    EXPECT_EQ(host.children(), 0);
}

// The rounds of the cases below, and the other thread's delay before its call in each, so that
// the call meets the opening thread at various points of its paints, timers and idle calls.
constexpr int kThreadRounds = 16;
int delayOfRound(int round) { return (round * 7) % 23; }

// The editor opened on this thread, the host's GUI thread, which goes on dispatching its messages
// and idling the editor while another thread closes it, round after round: every close leaves no
// window of the plug-in behind, and the editor opens again on this thread.
TEST_F(EditorHostWin32Test, ClosedFromAnotherThreadWhileTheOpeningThreadDispatches) {
    HostWindow host;
    ASSERT_NE(host.handle(), nullptr);
    const auto idle = [&] { plugin->dispatch(vst::Opcode::EditIdle); };
    for (int round = 0; round < kThreadRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(plugin->dispatch(vst::Opcode::EditOpen, 0, 0, host.handle()), 1);
        dispatchPending();
        idle();
        intptr_t closed = 0;
        onAnotherThreadWhileDispatching(delayOfRound(round), [&] { closed = plugin->dispatch(vst::Opcode::EditClose); },
                                        idle);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(host.children(), 0) << "the closed editor's window is still in the host's window";
    }
    opensAndClosesOnThisThread(*plugin, host);
}

// An instance's editor opened on this thread, the host's GUI thread, beside the editor of the
// fixture's instance in another host window; another thread closes the first editor (or leaves
// that to the instance's end, as some hosts do), suspends and destroys the instance while this
// thread goes on dispatching its messages and idling the other editor, round after round. The
// fixture's instance keeps the module loaded, as a host's other instance does.
TEST_F(EditorHostWin32Test, InstanceDestroyedFromAnotherThreadWhileTheOpeningThreadDispatches) {
    HostWindow survivorHost;
    HostWindow host;
    ASSERT_NE(survivorHost.handle(), nullptr);
    ASSERT_NE(host.handle(), nullptr);
    ASSERT_EQ(plugin->dispatch(vst::Opcode::EditOpen, 0, 0, survivorHost.handle()), 1);
    const auto idleSurvivor = [&] { plugin->dispatch(vst::Opcode::EditIdle); };
    for (int round = 0; round < kThreadRounds; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        std::unique_ptr<HostedPlugin> doomed = HostedPlugin::load(kModule, HostConfig(), error);
        ASSERT_NE(doomed, nullptr) << error;
        ASSERT_TRUE(doomed->configure(44100.0, 512, false, error)) << error;
        doomed->resume();
        ASSERT_EQ(doomed->dispatch(vst::Opcode::EditOpen, 0, 0, host.handle()), 1);
        dispatchPending();
        doomed->dispatch(vst::Opcode::EditIdle);
        const bool closeFirst = round % 2 == 0;
        onAnotherThreadWhileDispatching(
            delayOfRound(round),
            [&] {
                if (closeFirst) doomed->dispatch(vst::Opcode::EditClose);
                doomed.reset();  // suspend, Close
            },
            idleSurvivor);
        EXPECT_EQ(host.children(), 0) << "the destroyed instance's window is still in the host's window";
        EXPECT_EQ(survivorHost.children(), 1);
    }
    // The other editor goes on: it closes and opens again on this thread.
    EXPECT_EQ(plugin->dispatch(vst::Opcode::EditClose), 1);
    dispatchPending();
    EXPECT_EQ(survivorHost.children(), 0);
    opensAndClosesOnThisThread(*plugin, host);
}

TEST_F(EditorHostWin32Test, KnobTakesADragAndADoubleClickAsOneHostGestureEach) {
    auto editor = openAndCheck();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->width(), 844) << "the knob's position is the layout's at UI scale 1";
    const float before = plugin->parameter(kOutGain).value;

    // Pressed on the knob's face, moved up by 40 pixels in 8 steps, released.
    size_t mark = plugin->editCalls().size();
    ASSERT_TRUE(editor->drag(kKnobX, kKnobY, 0, -40, 8, 0.04));
    ASSERT_TRUE(pumpUntilGestureEnds(*editor, *plugin, mark)) << "the drag reached no host gesture";
    const float dragged = plugin->parameter(kOutGain).value;
    EXPECT_GT(dragged, before + 0.01f);
    qel::test::expectOneEditGesture(editCallsSince(*plugin, mark), kOutGain, dragged);

    // Two clicks in the system's double-click time, well after the drag's press (which would
    // pair with the first click): the second resets the gain to its default, the first edits
    // nothing.
    editor->pumpFor(::GetDoubleClickTime() / 1000.0 + 0.2);
    mark = plugin->editCalls().size();
    ASSERT_TRUE(editor->drag(kKnobX, kKnobY, 0, 0, 1, 0.02));
    ASSERT_TRUE(editor->drag(kKnobX, kKnobY, 0, 0, 1, 0.02));
    ASSERT_TRUE(pumpUntilGestureEnds(*editor, *plugin, mark)) << "the double click reached no host gesture";
    EXPECT_NEAR(plugin->parameter(kOutGain).value, kOutGainDefault, 1e-6);
    qel::test::expectOneEditGesture(editCallsSince(*plugin, mark), kOutGain, kOutGainDefault);
}

}  // namespace
