// Corvantis's editor end to end on an X server (the test command starts Xvfb): Corvantis.so in
// tools/vsthost's editor window draws exactly what the same tree renders headless in this
// process; a pointer drag on the resize grip (XTest) resizes the editor's window; the editor
// closes and opens again 100 times without leaking a connection or a window and without an X
// error; the host window hears another client's resize and close while it waits between idle
// calls. Tests skip without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/ModuleState.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kPresetResources.h"
#include "kWrapperTrees.h"
#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Plugin/Wrapper/ModuleStartup.h"
#include "tests/Support/StderrCapture.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;
using vsthost::RgbImage;

int32_t openDescriptors() {
    int32_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? 2400 : 0;
}

class CorvantisEditorXTest : public ::testing::Test {
protected:
    // With the module's initial stored preset lists, as the module embeds them: the starting
    // preset's EQ range (the gain ruler's span) then comes from the same list on both sides.
    static void SetUpTestSuite() {
        static const std::vector<qel::CResourceEntry> rows =
            qel::joinResourceTables({qel::kWrapperTrees, qel::kPresetResources});
        qel::test::startModule(rows.data());
    }
    static void TearDownTestSuite() { qel::test::stopModule(); }
    void SetUp() override {
        if (!qel::platform::displayAvailable()) GTEST_SKIP() << "no X display";
    }

    std::unique_ptr<HostedPlugin> loadModule() {
        std::string error;
        auto plugin = HostedPlugin::load(::qel::test::modulePath(), vsthost::HostConfig(), error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin == nullptr) return nullptr;
        EXPECT_TRUE(plugin->configure(44100.0, 512, false, error)) << error;
        plugin->resume();
        return plugin;
    }

    // The editor open in the host window with its first frame drawn; null (and a failure) when not.
    static std::unique_ptr<EditorHost> openShown(HostedPlugin& plugin) {
        std::string error;
        auto x = EditorHost::open(plugin, error);
        EXPECT_NE(x, nullptr) << error;
        if (x != nullptr && x->waitForFirstFrame(10.0) < 0.0) {
            ADD_FAILURE() << "no frame drawn";
            return nullptr;
        }
        return x;
    }

    qel::test::TempAppDataFolders appData;
};

TEST_F(CorvantisEditorXTest, DrawsWhatTheSameTreeRendersHeadless) {
    // Headless, in this process: the editor of an instance opened in a host window of the
    // virtual screen, rendered by its timer.
    qel::platform::headless::resetScreen();
    CAudioWrapperVSTEditor::allowHeadlessWindows(true);
    CAudioWrapperVST* instance = CAudioWrapperVST::create(&hostCallback);
    ASSERT_NE(instance, nullptr);
    // The host's calls before the editor opens, as the module below gets them from the host:
    // the channels in use (the meter's bars and channel labels) follow from them.
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::Open), 0, 0, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 44100.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    auto* editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
    const uint64_t host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
    auto* renderer = dynamic_cast<qel::CWindowRenderer*>(
        editor->uiRoot()->findObject(qel::CString("ui.main-window.window-renderer")));
    ASSERT_NE(renderer, nullptr);
    for (int i = 0; i < 10; ++i) {
        editor->idle();
        qel::platform::pump();
    }
    std::vector<uint32_t> headless;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(qel::platform::headless::windowPixels(renderer->window, headless, width, height));
    // There is something to compare: the grip in the corner at least.
    size_t drawn = 0;
    for (uint32_t p : headless) drawn += (p & 0xFFFFFF) != (headless.front() & 0xFFFFFF) ? 1 : 0;
    EXPECT_GT(drawn, 0u);
    editor->close();
    instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);

    // The module, in the host window on the X server.
    auto plugin = loadModule();
    ASSERT_NE(plugin, nullptr);
    auto x = openShown(*plugin);
    ASSERT_NE(x, nullptr);
    std::string error;
    x->pumpFor(0.3);
    RgbImage image;
    ASSERT_TRUE(x->capture(image, error)) << error;

    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    int64_t different = 0;
    std::string first;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t xx = 0; xx < width; ++xx) {
            const uint32_t p = headless[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(xx)];
            const uint8_t* q = &image.rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(xx)) * 3];
            if (q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF)) {
                if (different++ == 0) first = std::to_string(xx) + "," + std::to_string(y);
            }
        }
    }
    EXPECT_EQ(different, 0) << "first at " << first;
}

TEST_F(CorvantisEditorXTest, ClosesAndOpensAgainHundredTimesWithoutLeaksOrXErrors) {
    auto plugin = loadModule();
    ASSERT_NE(plugin, nullptr);
    std::string error;
    // The first open makes the module's connection to the X server, which stays.
    { auto x = EditorHost::open(*plugin, error); ASSERT_NE(x, nullptr) << error; }
    // The module reports errors of its own connection on stderr.
    qel::test::StderrCapture capture(::qel::test::testTempRoot() /
                                     ("corvantis_editor_" + std::to_string(::getpid())) / "stderr.txt");
    const int32_t descriptors = openDescriptors();
    const int32_t errors = vsthost::xErrorCount();
    for (int i = 0; i < 100; ++i) {
        auto x = EditorHost::open(*plugin, error);
        ASSERT_NE(x, nullptr) << i << ": " << error;
        ASSERT_EQ(x->childWindowCount(), 1) << i;
        x->pumpFor(0.02);
        x->close();
        ASSERT_EQ(x->childWindowCount(), 0) << i;
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(vsthost::xErrorCount(), errors);
    const std::string text = capture.text();
    std::filesystem::remove_all(::qel::test::testTempRoot() /
                                ("corvantis_editor_" + std::to_string(::getpid())));
    EXPECT_EQ(text.find("X error"), std::string::npos) << text;
}

TEST_F(CorvantisEditorXTest, DraggingTheResizeGripResizesTheEditorWindow) {
    auto plugin = loadModule();
    ASSERT_NE(plugin, nullptr);
    auto x = openShown(*plugin);
    ASSERT_NE(x, nullptr);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(x->childWindowSize(width, height));
    ASSERT_EQ(width, 844);
    ASSERT_EQ(height, 610);
    // The grip: 12 x 12 pixels, 3 from the right edge and 2 from the bottom.
    ASSERT_TRUE(x->drag(844 - 9, 610 - 8, 40, 25, 5, 0.05));
    // The resizer applies the last size at its next tick (15 per second).
    qel::test::pumpUntil(*x, [&] { return x->childWindowSize(width, height) && width == 884 && height == 635; });
    ASSERT_TRUE(x->childWindowSize(width, height));
    EXPECT_EQ(width, 884);
    EXPECT_EQ(height, 635);
    // The size is the stored main-window size: the editor opens again at it.
    x->close();
    x.reset();
    x = openShown(*plugin);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->childWindowSize(width, height));
    EXPECT_EQ(width, 884);
    EXPECT_EQ(height, 635);
}

TEST_F(CorvantisEditorXTest, HostWindowHearsAnotherClientWhileItWaitsBetweenIdleCalls) {
    auto plugin = loadModule();
    ASSERT_NE(plugin, nullptr);
    auto x = openShown(*plugin);
    ASSERT_NE(x, nullptr);
    const Window window = x->window();
    // Another client (a window manager's part) acts while the host sleeps in a pump: a resize,
    // then the close request.
    const auto fromOutside = [window](bool close) {
        return std::thread([window, close] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Display* other = XOpenDisplay(nullptr);
            if (other == nullptr) return;
            if (close) {
                XEvent event = {};
                event.xclient.type = ClientMessage;
                event.xclient.window = window;
                event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
                XSendEvent(other, window, False, NoEventMask, &event);
            } else {
                XResizeWindow(other, window, 900, 650);
            }
            XSync(other, False);
            XCloseDisplay(other);
        });
    };
    std::thread resizer = fromOutside(false);
    EXPECT_TRUE(x->pumpFor(1.5));
    resizer.join();
    EXPECT_EQ(x->width(), 900);
    EXPECT_EQ(x->height(), 650);
    std::thread closer = fromOutside(true);
    EXPECT_FALSE(x->pumpFor(3.0));  // seen during the pump, not after it
    closer.join();
    EXPECT_FALSE(x->isOpen());
}

}  // namespace
