// Preset bank files end to end through Corvantis.so in tools/vsthost's editor window on an X
// server: XTest clicks in the preset manager save the session bank through the desktop file
// chooser (a stand-in `zenity` first on PATH prints the chosen path and records its
// arguments), the saved bank loaded back as a user bank and its preset activated gives the
// host's parameters and the output of before, and a damaged bank is refused with its message.
// Tests skip without a display.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Plugin/Wrapper/ModuleEditorXFixture.h"
#include "tests/Support/ScopedEnv.h"
// Last: it brings Xlib, whose macros (None, Status, ...) would rename the names above.
#include "tests/Plugin/Wrapper/TopLevelWindowsX.h"

namespace presetfilesxtest {
namespace {

class PresetFilesXTest : public qel::test::ModuleEditorWindowsXTest {
protected:
    void SetUp() override {
        // The stand-in chooser: prints the path in "answer" (nothing: cancelled) and keeps its
        // arguments in "arguments", one a line.
        chooser = appData.path() + "/chooser";
        std::filesystem::create_directories(chooser);
        const std::string script = chooser + "/zenity";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "here=$(dirname \"$0\")\n"
                                 "printf '%s\\n' \"$@\" > \"$here/arguments\"\n"
                                 "answer=$(cat \"$here/answer\" 2>/dev/null)\n"
                                 "[ -n \"$answer\" ] || exit 1\n"
                                 "printf '%s\\n' \"$answer\"\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        const char* path = std::getenv("PATH");
        searchPath = std::make_unique<qel::test::ScopedEnv>("PATH", chooser + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        ModuleEditorWindowsXTest::SetUp();
    }
    void TearDown() override {
        ModuleEditorWindowsXTest::TearDown();
        searchPath.reset();
    }

    void answer(const std::string& path) { std::ofstream(chooser + "/answer") << path; }
    std::string chooserArguments() {
        std::ifstream in(chooser + "/arguments");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Window findWindow(const std::string& name) { return qel::test::findTopLevelWindow(display, name); }
    Window waitForWindow(const std::string& name) { return qel::test::waitForTopLevelWindow(display, *editor, name); }
    void click(Window window, int x, int y) { qel::test::clickWindow(display, *editor, window, x, y); }
    // A top-level window's pixels as the server holds them.
    vsthost::RgbImage image(Window window) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, window, &a)) return {};
        XImage* pixels = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (pixels == nullptr) return {};
        vsthost::RgbImage rgb;
        rgb.width = a.width;
        rgb.height = a.height;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(pixels, x, y);
                rgb.rgb.push_back(static_cast<uint8_t>((p >> 16) & 0xFF));
                rgb.rgb.push_back(static_cast<uint8_t>((p >> 8) & 0xFF));
                rgb.rgb.push_back(static_cast<uint8_t>(p & 0xFF));
            }
        }
        XDestroyImage(pixels);
        return rgb;
    }

    // The preset manager button: 52 x 24 at (204, 4) of the main window.
    Window openManager() {
        if (!editor->drag(204 + 26, 4 + 12, 0, 0, 1, 0.05)) return 0;
        const Window manager = waitForWindow("Preset Manager - Tavrelo Corvantis");
        editor->pumpFor(0.3);
        return manager;
    }
    std::vector<float> hostParameters() {
        std::vector<float> values;
        for (int32_t i = 0; i < plugin->parameterCount(); ++i) values.push_back(plugin->parameter(i).value);
        return values;
    }

    // The first output channel's last block of 64 (256 frames each) of a 1 kHz sine at every
    // input, after a restart of the processing.
    std::vector<float> lastBlock() {
        plugin->suspend();
        plugin->resume();
        const size_t ins = static_cast<size_t>(plugin->inputs());
        const size_t outs = static_cast<size_t>(plugin->outputs());
        std::vector<std::vector<float>> buffers(ins + outs, std::vector<float>(256, 0.0f));
        std::vector<float*> inputs, outputs;
        for (size_t c = 0; c < ins; ++c) inputs.push_back(buffers[c].data());
        for (size_t c = 0; c < outs; ++c) outputs.push_back(buffers[ins + c].data());
        int64_t n = 0;
        for (int block = 0; block < 64; ++block) {
            for (int i = 0; i < 256; ++i, ++n) {
                for (size_t c = 0; c < ins; ++c) buffers[c][static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 44100.0));
            }
            plugin->process(inputs.data(), outputs.data(), 256);
        }
        return buffers[ins];
    }
    static float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return INFINITY;
        float largest = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
        return largest;
    }
    // Pumps the editor until the file exists (the chooser runs as a child the pump polls).
    bool waitForFile(const std::string& path) {
        return pumpUntil([&] { return std::filesystem::exists(path); });
    }
    // The preset manager's bank and preset lists (the window's pixels there), without the
    // buttons below them.
    std::vector<std::string> lists(Window manager) {
        const vsthost::RgbImage shown = image(manager);
        std::vector<std::string> pixels;
        for (int32_t y = 48; y < 320; ++y) {
            for (int32_t x = 8; x < shown.width - 8; ++x) pixels.push_back(pixel(shown, x, y));
        }
        return pixels;
    }

    void saveAndLoadBack();

    std::string chooser;
    std::unique_ptr<qel::test::ScopedEnv> searchPath;
};

TEST_F(PresetFilesXTest, SessionBankSavedAndLoadedBackThroughTheDesktopChooser) {
    // A loaded bank is kept in the stored list, written below the application-data folder the
    // module's stores took when the module was first loaded in this process: an earlier
    // test's folder, removed by now. The scenario runs in a fresh process of this binary (a
    // death-test child), which loads the module with this test's folders. The child leaves
    // with _exit, past the sanitizers' own exit code: a report it wrote fails the test here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The child's failures reach the parent as its stderr and exit code.
            ::testing::TestPartResultArray results;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(&results);
                saveAndLoadBack();
            }
            int failed = 0;
            for (int i = 0; i < results.size(); ++i) {
                const ::testing::TestPartResult& r = results.GetTestPartResult(i);
                if (!r.failed()) continue;
                ++failed;
                std::fprintf(stderr, "%s:%d: %s\n", r.file_name() != nullptr ? r.file_name() : "?", r.line_number(), r.message());
            }
            std::fflush(nullptr);
            _exit(failed > 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

void PresetFilesXTest::saveAndLoadBack() {
    const Window manager = openManager();
    ASSERT_NE(manager, 0u) << "the preset manager was not shown";
    const std::string bank = appData.path() + "/session.cbf";
    const std::vector<float> before = hostParameters();
    const std::vector<float> sound = lastBlock();

    // Bank "Save" below the bank list, the session bank selected.
    answer(bank);
    click(manager, 139, 322);
    ASSERT_TRUE(waitForFile(bank)) << chooserArguments();
    // A save dialog that asks before replacing a file and proposes the product's prefix and
    // the bank's name.
    EXPECT_NE(chooserArguments().find("--save\n--confirm-overwrite\n"), std::string::npos) << chooserArguments();
    EXPECT_NE(chooserArguments().find("--filename=Corvantis_Session Bank\n"), std::string::npos) << chooserArguments();

    // Every host parameter but the bypass (0), which no preset carries.
    ASSERT_EQ(plugin->parameter(0).name, "Bypass");
    std::string error;
    for (int32_t i = 1; i < plugin->parameterCount(); ++i) ASSERT_TRUE(plugin->setParameter(i, before[static_cast<size_t>(i)] < 0.5f ? 0.9f : 0.1f, error)) << error;
    editor->pumpFor(0.3);
    ASSERT_NE(hostParameters(), before);
    ASSERT_NE(lastBlock(), sound);

    // Bank "Load" adds the file's bank below the session and factory banks and selects it
    // with its first preset, the one that was current; "Activate" below the preset list.
    const std::vector<std::string> shown = lists(manager);
    click(manager, 89, 322);
    std::vector<std::string> loaded;
    ASSERT_TRUE(qel::test::pumpUntilChanged(*editor, [&] { return lists(manager); }, shown, loaded, 5))
        << "no bank added; " << chooserArguments();
    click(manager, 617, 322);
    EXPECT_TRUE(pumpUntil([&] { return largestDifference(hostParameters(), before) <= 1e-6f; }));
    EXPECT_LE(largestDifference(hostParameters(), before), 1e-6f);
    EXPECT_LE(largestDifference(lastBlock(), sound), 1e-6f);
    EXPECT_GT(largestDifference(sound, std::vector<float>(sound.size(), 0.0f)), 0.1f);
}

TEST_F(PresetFilesXTest, ADamagedBankIsRefusedWithItsMessageAndNothingChanges) {
    const Window manager = openManager();
    ASSERT_NE(manager, 0u) << "the preset manager was not shown";
    const std::string damaged = appData.path() + "/damaged.cbf";
    std::ofstream(damaged) << "not a bank";
    const std::vector<float> before = hostParameters();
    const vsthost::RgbImage lists = image(manager);
    ASSERT_GT(lists.width, 0);

    answer(damaged);
    click(manager, 89, 322);
    const Window message = waitForWindow("Bank file load");
    ASSERT_NE(message, 0u) << "no message shown; chooser: " << chooserArguments();
    editor->pumpFor(0.3);
    // Its "Close" button: 80 x 24, 8 from the right and bottom edges.
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, message, &a));
    click(message, a.width - 8 - 40, a.height - 8 - 12);
    ASSERT_TRUE(qel::test::waitForTopLevelWindowGone(display, *editor, "Bank file load")) << "the message stays";
    editor->pumpFor(0.3);
    EXPECT_EQ(hostParameters(), before);
    // The bank list shows what it showed: no bank was added.
    const vsthost::RgbImage after = image(manager);
    ASSERT_EQ(after.width, lists.width);
    int32_t changed = 0;
    for (int32_t y = 48; y < 320; ++y) {
        for (int32_t x = 8; x < 258; ++x) changed += pixel(after, x, y) != pixel(lists, x, y) ? 1 : 0;
    }
    EXPECT_EQ(changed, 0);
}

// The preset manager opens with the current program's row selected, so that its "Save" below
// the preset list (at x 424, y 322) saves the preset the user hears: here program 4 of the
// session bank, chosen by the host before the editor opened.
class PresetFilesCurrentProgramXTest : public PresetFilesXTest {
protected:
    void beforeEditorOpens() override {
        std::string error;
        ASSERT_TRUE(plugin->setProgram(4, error)) << error;
    }
};

TEST_F(PresetFilesCurrentProgramXTest, ThePresetManagerOpensOnTheCurrentProgram) {
    ASSERT_EQ(plugin->currentProgram(), 4);
    const std::string name = plugin->programName(4);
    ASSERT_NE(name, plugin->programName(0));
    const Window manager = openManager();
    ASSERT_NE(manager, 0u) << "the preset manager was not shown";
    const std::string file = appData.path() + "/current.cpf";
    answer(file);
    click(manager, 424, 322);
    ASSERT_TRUE(waitForFile(file)) << chooserArguments();
    EXPECT_NE(chooserArguments().find("--filename=Corvantis_" + name + "\n"), std::string::npos) << chooserArguments();
}

}  // namespace
}  // namespace presetfilesxtest
