// The private home of the test and main commands' steps (scripts/private-home.sh): the module
// run in it reads and writes nothing of the user's own data, and no dialog waits for a user.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/Support/CommandLines.h"
#include "tests/Support/TestPaths.h"
#include "tests/Support/TestTempRoot.h"
#include "tools/vsthost/UiScaleSetting.h"

namespace privatehometest {
namespace {

namespace fs = std::filesystem;
using qel::test::commandLines;

// A user's home holding stored items of the plug-in, which a step must not see or change.
class PrivateHomeTest : public ::testing::Test {
protected:
    PrivateHomeTest()
        : m_root(::qel::test::testTempRoot() /
                 ("corvantis_private_home_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::create_directories(home());
    }
    ~PrivateHomeTest() override { fs::remove_all(m_root); }

    fs::path home() const { return m_root / "home"; }

    // item of the maker's store (global) or of the product's (local) in the user's home.
    void storeItem(const std::string& name, const std::string& text, bool global) const {
        const fs::path folder =
            home() / ".local/share/Tavrelo/Audio Plug-Ins" / (global ? "" : "Corvantis");
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << vsthost::UiScaleSetting::itemBytes(text);
    }

    // Every file below the user's home with its size.
    std::vector<std::string> homeFiles() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(home())) {
            if (entry.is_regular_file()) {
                out.push_back(fs::relative(entry.path(), home()).string() + " " +
                              std::to_string(entry.file_size()));
            }
        }
        return out;
    }

    // A shell command line run with the user's home, a relative TMPDIR below the test's folder,
    // no data folders of the caller's and the given environment (NAME=value ...); through
    // scripts/private-home.sh when wrapped.
    std::string commandLine(const std::string& command, bool wrapped, const std::string& environment = "") const {
        fs::create_directories(m_root / "tmp");
        std::string line = "cd '" + m_root.string() + "' && env -u XDG_DATA_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_HOME " +
                           "-u TEST_TMPDIR HOME='" + home().string() + "' TMPDIR=tmp " + environment + " ";
        if (wrapped) line += "'" + std::string(::qel::test::sourceDir()) + "/scripts/private-home.sh' ";
        return line + command + " 2>&1; echo exit=$?";
    }

    fs::path m_root;
};

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// The demo render, as the main command and the test command's Windows stage make it, with the
// user's stored "force-2ch": unwrapped, the module reads it (which shows the item reaches it); in
// the private home it keeps its 8 channels, and the user's home is as it was.
TEST_F(PrivateHomeTest, TheModuleInAPrivateHomeReadsAndWritesNothingOfTheUsers) {
    storeItem("force-2ch", "true", true);
    storeItem("ui-scale", "0.8", false);
    const std::vector<std::string> before = homeFiles();
    const std::string render = "'" + std::string(::qel::test::vsthostPath()) + "' '" +
                               ::qel::test::modulePath() + "' --seconds 1 -o demo.wav";
    const struct {
        bool wrapped;
        const char* io;
    } cases[] = {{false, "I/O:        2 in, 2 out"}, {true, "I/O:        8 in, 8 out"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrapped ? "private home" : "the user's home");
        const std::vector<std::string> lines = commandLines(commandLine(render, c.wrapped));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "exit=0") << ::testing::PrintToString(lines);
        EXPECT_TRUE(anyLineHas(lines, c.io)) << ::testing::PrintToString(lines);
        EXPECT_EQ(homeFiles(), before);
    }
    // The private home is gone afterwards, also from the relative TMPDIR.
    EXPECT_TRUE(fs::is_empty(m_root / "tmp"));
}

// A module whose start-up fails, with a display and a dialog program installed that waits for a
// user (as zenity does): in the private home the stand-in dialog takes the fatal-error window,
// says what it was asked on the error output, and the run ends in seconds.
TEST_F(PrivateHomeTest, AFatalStartUpFailureEndsInSecondsWithItsTextInTheLog) {
    const fs::path installed = m_root / "installed";
    fs::create_directories(installed);
    for (const char* tool : {"zenity", "kdialog"}) {
        std::ofstream(installed / tool) << "#!/bin/sh\nexec sleep 600\n";
        fs::permissions(installed / tool, fs::perms::owner_all);
    }
    const std::string run = "timeout 60 '" + std::string(::qel::test::vsthostPath()) + "' '" +
                            ::qel::test::failStartModulePath() + "' --seconds 1";
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> lines =
        commandLines(commandLine(run, true, "DISPLAY=:97 PATH='" + installed.string() + ":/usr/bin:/bin'"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << ::testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back(), "exit=0");
    EXPECT_NE(lines.back(), "exit=124") << "the run waited on a dialog";
    EXPECT_TRUE(anyLineHas(lines, "dialog stand-in: zenity [--text-info]")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(anyLineHas(lines, "SSE2 instruction set is required, but is not available on this computer."))
        << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace privatehometest
