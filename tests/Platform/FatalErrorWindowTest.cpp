// The fatal-error window of the platform layer: what it shows, and that it waits for its user.
#include "Platform/FatalErrorWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/Support/FatalErrorWindowWatch.h"

namespace fatalerrorwindowtest {
namespace {

using qel::platform::showFatalErrorWindow;
using qel::test::FatalErrorWindowWatch;

TEST(FatalErrorWindowTest, ShowsTitleExplanationAndDetails) {
    FatalErrorWindowWatch window;
    EXPECT_EQ(showFatalErrorWindow("Title", "Explanation.", "first\r\nsecond \xC3\xA9"), 0);
    const std::vector<qel::test::ShownFatalError> shown = window.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Title");
    EXPECT_EQ(shown[0].text, "Explanation.\n\nfirst\nsecond \xC3\xA9");
}

#if !defined(_WIN32)
// The text tells its user to select the details and press Ctrl+Insert: zenity shows it in its
// text window, whose selection copies with Ctrl+Insert (its error window's label copies with
// Ctrl+C only); the texts reach it on its input, not as an argument. kdialog's error window
// takes the text as its argument.
TEST(FatalErrorWindowTest, TheDetailsShowWhereCtrlInsertCopiesThem) {
    for (const char* tool : {"zenity", "kdialog"}) {
        SCOPED_TRACE(tool);
        FatalErrorWindowWatch window(tool);
        EXPECT_EQ(showFatalErrorWindow("Title", "Explanation.", "first\r\nsecond"), 0);
        const std::vector<std::vector<std::string>> calls = window.calls();
        ASSERT_EQ(calls.size(), 1u);
        const std::vector<std::string> expected =
            std::string(tool) == "zenity"
                ? std::vector<std::string>{"--text-info", "--width=600", "--height=420", "--title=Title"}
                : std::vector<std::string>{"--title", "Title", "--error", "Explanation.\n\nfirst\nsecond"};
        EXPECT_EQ(calls[0], expected);
        const std::vector<qel::test::ShownFatalError> shown = window.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Explanation.\n\nfirst\nsecond");
    }
}

// Without a display or without a dialog program nothing runs and the call says why at once.
TEST(FatalErrorWindowTest, NothingIsShownWithoutADisplayOrADialogProgram) {
    FatalErrorWindowWatch window;
    {
        qel::test::ScopedEnv display("DISPLAY", "");
        EXPECT_EQ(showFatalErrorWindow("T", "E", "D"), ENXIO);
    }
    {
        qel::test::ScopedEnv path("PATH", (window.folder() / "empty").string());
        EXPECT_EQ(showFatalErrorWindow("T", "E", "D"), ENOENT);
    }
    {
        // Wayland alone is a display too.
        qel::test::ScopedEnv display("DISPLAY", nullptr);
        qel::test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ(showFatalErrorWindow("T", "E", "D"), 0);
    }
    EXPECT_EQ(window.calls().size(), 1u);
}

// The call returns when its user closes the window, not before; a second window asked for
// meanwhile (on another thread) is not shown.
TEST(FatalErrorWindowTest, WaitsForItsUserAndShowsOneAtATime) {
    FatalErrorWindowWatch window;
    const std::filesystem::path closed = window.folder() / "closed";
    window.writeTool(window.folder() / "zenity",
                     "while [ ! -e '" + closed.string() + "' ]; do /bin/sleep 0.01; done");
    std::atomic<int> result{-1};
    std::thread user([&] { result.store(showFatalErrorWindow("T", "E", "D")); });
    while (window.calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    EXPECT_EQ(result.load(), -1) << "returned while its window is open";
    EXPECT_EQ(showFatalErrorWindow("T2", "E2", "D2"), EBUSY);
    std::ofstream(closed.string()).put('x');
    user.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(window.calls().size(), 1u);
    // Once it is closed, the next one shows.
    EXPECT_EQ(showFatalErrorWindow("T3", "E3", "D3"), 0);
    EXPECT_EQ(window.calls().size(), 2u);
}
#endif

}  // namespace
}  // namespace fatalerrorwindowtest
