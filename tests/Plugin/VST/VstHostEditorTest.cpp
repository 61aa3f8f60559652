// tools/vsthost's editor window driving the gain test plug-in's X11 editor: the parent window,
// size-window requests, idle calls, capture, the screenshot command, and refusals. Tests that
// need an X server skip without one (the test command starts Xvfb).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/CommandLine.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/PngFile.h"
#include "tools/vsthost/UiScaleSetting.h"

namespace vsthosteditortest {
namespace {

using namespace vsthost;
namespace fs = std::filesystem;

const std::string kGainPlugin = ::qel::test::gainTestPlugin();

// Asks the plug-in for its call log through a vendor-specific opcode. The buffer size goes in as
// the value, so it must match the buffer passed. The reply is read as space-separated words by the
// first editor test.
std::string callLog(HostedPlugin& plugin) {
    // Zero-filled, so a call that writes nothing reads as an empty string.
    char buffer[1024] = {};
    plugin.dispatch(vst::Opcode::VendorSpecific, vst::fourCC("log "), sizeof buffer, buffer);
    return buffer;
}

// What the host answers the plug-in's "sizeWindow" question.
intptr_t hostCanSizeWindow(HostedPlugin& plugin) {
    // An array of its own, since the callback takes a non-const pointer and a string literal does
    // not convert to one.
    char what[] = "sizeWindow";
    return HostedPlugin::callback()(plugin.effect(), static_cast<int32_t>(vst::HostOpcode::CanDo), 0,
                                    0, what, 0.0f);
}

// The red, green and blue bytes at (x, y).
std::vector<int> pixelAt(const RgbImage& image, int32_t x, int32_t y) {
    // Rows are packed without padding, three bytes a pixel: (10, 240) in an image 400 wide starts
    // at byte (240 * 400 + 10) * 3 = 288030. The point must lie inside the image.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

const std::vector<int> kEditorColour = {0x33, 0x66, 0xCC};

// Tests that open a real window. The environment member is set before SetUp and restored after
// TearDown, so every plug-in loaded in a test body finds the editor mode.
class VstHostEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves the test body out, but TearDown still runs, with dir still empty.
        if (!displayAvailable()) GTEST_SKIP() << "no X display";
        // Process id and test name keep runs side by side out of each other's folders.
        dir = ::qel::test::testTempRoot() /
              ("vsthost_editor_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // May return null: the ASSERT macros cannot be used in a function that returns a value, so the
    // caller has to check the pointer itself.
    std::unique_ptr<HostedPlugin> load() {
        std::string error;
        auto plugin = HostedPlugin::load(kGainPlugin, HostConfig(), error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    qel::test::ScopedEnv mode{"VST_GAIN_TEST_MODE", "editor"};
    fs::path dir;
};

TEST_F(VstHostEditorTest, EditorOpensInTheHostWindowFollowsItsSizeRequestAndIsCaptured) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(hostCanSizeWindow(*plugin), -1);  // no window yet
    // Compared with the count at the end, so only errors raised during this test matter.
    const int32_t errors = xErrorCount();
    std::string error;
    {
        // The editor works on the plug-in by reference, so it lives in an inner block and goes
        // first.
        auto editor = EditorHost::open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
        // Asked with the 320 x 200 rectangle, then sized by the plug-in from inside its open.
        EXPECT_EQ(editor->resizeCount(), 1);
        EXPECT_EQ(editor->width(), 400);
        EXPECT_EQ(editor->height(), 250);
        EXPECT_EQ(hostCanSizeWindow(*plugin), 1);
        ASSERT_TRUE(editor->pumpFor(0.3));

        RgbImage image;
        ASSERT_TRUE(editor->capture(image, error)) << error;
        EXPECT_EQ(image.width, 400);
        EXPECT_EQ(image.height, 250);
        // The far corner (399, 249) lies outside the first 320 x 200 rectangle, so it has the
        // colour only if the capture covers the enlarged window.
        for (auto [x, y] : {std::pair{0, 0}, {200, 125}, {399, 249}}) {
            EXPECT_EQ(pixelAt(image, x, y), kEditorColour) << x << "," << y;
        }
        editor->close();
        EXPECT_FALSE(editor->isOpen());
        // A second "editclose" in the log would shift the words counted from the end below, and
        // the checks on them would fail.
        editor->close();  // once only
    }
    EXPECT_EQ(hostCanSizeWindow(*plugin), -1);
    // About 15 idle calls at 50 per second over 0.3 s; a loaded machine may give fewer.
    std::istringstream log(callLog(*plugin));
    std::vector<std::string> words;
    for (std::string w; log >> w;) words.push_back(w);
    // Guards the subtractions below, which would wrap round on a shorter log.
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words[words.size() - 4], "editopen");
    EXPECT_EQ(words[words.size() - 3], "sized");
    // The count follows a four-character prefix, so all idle calls between the size request and
    // the close share one word.
    const int idles = std::stoi(words[words.size() - 2].substr(4));
    EXPECT_GE(idles, 3);
    // The upper limit shows that the calls are paced, not made as fast as the pump can loop.
    EXPECT_LE(idles, 20);
    EXPECT_EQ(words.back(), "editclose");
    EXPECT_EQ(xErrorCount(), errors);
}

TEST_F(VstHostEditorTest, ScreenshotCommandWritesTheWindowImageAndCloses) {
    const std::string png = (dir / "shot.png").string();
    std::ostringstream out, err;
    // The command runs in this process, so the fixture's editor mode reaches the plug-in it loads.
    EXPECT_EQ(runCommandLine({"editor", kGainPlugin, "--screenshot", png, "--after", "0.1"}, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("editor of 'Gain Test': 400 x 250"), std::string::npos) << out.str();
    RgbImage image;
    std::string error;
    ASSERT_TRUE(readPng(png, image, error)) << error;
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 250);
    // Row 240 is below the first 200 rows, so the image must have been taken after the resize.
    EXPECT_EQ(pixelAt(image, 10, 240), kEditorColour);
}

// Has no display check, so the missing editor must be noticed before the X display is opened.
TEST(VstHostEditorNoDisplay, PlugInWithoutAnEditorIsRefused) {
    qel::test::ScopedEnv plain("VST_GAIN_TEST_MODE", "");
    std::string error;
    auto plugin = HostedPlugin::load(kGainPlugin, HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(EditorHost::open(*plugin, error), nullptr);
    EXPECT_EQ(error, "the plug-in has no editor");
}

TEST(VstHostEditorNoDisplay, UnreachableDisplayIsReportedAndNothingOpens) {
    qel::test::ScopedEnv mode("VST_GAIN_TEST_MODE", "editor");
    qel::test::ScopedEnv display("DISPLAY", ":1999");
    std::string error;
    auto plugin = HostedPlugin::load(kGainPlugin, HostConfig(), error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_EQ(EditorHost::open(*plugin, error), nullptr);
    EXPECT_NE(error.find("cannot open the X display ':1999'"), std::string::npos) << error;
    std::ostringstream out, err;
    EXPECT_EQ(runCommandLine({"editor", kGainPlugin}, out, err), 1);
    // The display is tried before the plug-in is asked to open its editor, so its log has no such
    // call.
    EXPECT_EQ(callLog(*plugin).find("editopen"), std::string::npos);
}

TEST(VstHostEditorCommandLine, BadArgumentsAreRefusedWithTheUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {"editor"},
        {"editor", "a.so", "b.so"},
        {"editor", "a.so", "--after", "1"},
        {"editor", "a.so", "--screenshot", "x.png", "--after", "-1"},
        {"editor", "a.so", "--screenshot"},
        {"editor", "a.so", "--scale", "0"},
        {"editor", "a.so", "--scale", "1.2x"},
        {"editor", "a.so", "--bogus"},
    };
    // Status 2 marks bad arguments, as against 1 for the unreachable display above. "1.2x" shows
    // that a number must fill its whole argument.
    for (const auto& args : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runCommandLine(args, out, err), 2) << args.back();
        EXPECT_NE(err.str().find("usage: vsthost editor"), std::string::npos);
    }
    std::ostringstream out, err;
    // Help that was asked for goes to the normal output with status 0; the refusals above print
    // the usage on the error output.
    EXPECT_EQ(runCommandLine({"editor", "--help"}, out, err), 0);
    EXPECT_NE(out.str().find("--screenshot"), std::string::npos);
}

TEST(VstHostUiScale, ScaleIsStoredPrivatelyAndTheEnvironmentRestored) {
    qel::test::ScopedEnv home("XDG_DATA_HOME", "/home/someone/data");
    qel::test::ScopedEnv dirs("XDG_DATA_DIRS", "/usr/share");
    // Declared outside the block, to check after the setting's destructor that the folder is gone.
    std::string folder;
    {
        UiScaleSetting setting;
        std::string error;
        ASSERT_TRUE(setting.apply(1.25, error)) << error;
        folder = setting.folder();
        EXPECT_EQ(std::getenv("XDG_DATA_HOME"), folder);
        // The user's own folder stays readable as the first common folder.
        EXPECT_EQ(std::string(std::getenv("XDG_DATA_DIRS")), "/home/someone/data:/usr/share");
        const fs::path item = fs::path(folder) / "Tavrelo/Audio Plug-Ins/Corvantis/ui-scale";
        ASSERT_TRUE(fs::exists(item));
        EXPECT_EQ(fs::file_size(item), UiScaleSetting::itemBytes("1.25").size());
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), "/home/someone/data");
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_DIRS")), "/usr/share");
    // Chunk head: id, body length (4-byte count + 4 characters), Adler-32 of the length bytes.
    const std::string bytes = UiScaleSetting::itemBytes("1.25");
    EXPECT_EQ(bytes.substr(0, 4), "dstr");
    // Length 8 with the lowest byte first. The explicit size 4 is needed because a plain literal
    // would end at its first zero byte.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x08\0\0\0", 4));
    // Adler-32 of 08 00 00 00: the first sum goes from 1 to 9 and stays there, the second runs 9,
    // 18, 27, 36 (0x24). That makes 0x00240009, stored lowest byte first.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x09\x00\x24\x00", 4));
}

TEST(VstHostUiScale, ThePrivateFolderIsAbsoluteWhenTmpDirIsRelative) {
    // A relative folder would reach the plug-in as a relative XDG_DATA_HOME, which it ignores
    // for the user's own folder.
    const fs::path base = ::qel::test::testTempRoot() / ("vsthost_relative_tmp_" + std::to_string(::getpid()));
    fs::create_directories(base / "tmp");
    const fs::path working = fs::current_path();
    // The relative TMPDIR is resolved against this folder. The working directory belongs to the
    // whole process, so it is put back at the end.
    fs::current_path(base);
    {
        qel::test::ScopedEnv tmp("TMPDIR", "tmp");
        // Destroyed before TMPDIR and the working directory are restored, so its clean-up runs
        // under the same conditions as its set-up.
        UiScaleSetting setting;
        std::string error;
        ASSERT_TRUE(setting.apply(1.25, error)) << error;
        EXPECT_EQ(fs::path(setting.folder()).parent_path(), base / "tmp");
        EXPECT_EQ(std::getenv("XDG_DATA_HOME"), setting.folder());
    }
    fs::current_path(working);
    fs::remove_all(base);
}

}  // namespace
}  // namespace vsthosteditortest
