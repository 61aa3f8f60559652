// File dialog requests and answers: save-name cleaning, the extension rule, the answer's shape,
// and the chooser providers (headless queue, desktop program by argument vector).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Sources/Core/CSystem.h"
#include "Sources/UI/Presets/CDesktopFileChooser.h"
#include "Sources/UI/Presets/CFileChooser.h"
#include "Sources/UI/Presets/CFileDialogRequest.h"
#include "tests/UI/Presets/FileDialogTestUtil.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel {
namespace cfiledialogrequesttest {
namespace {

using fdtest::bankSave;
using test::takeMessage;
using test::toStd;


TEST(CFileDialogRequestTest, PrepareCleansSaveNamesAndTakesTheFirstFilter) {
    CFileDialogRequest save = bankSave("a|b/c:d?e\\f*g\"h<i>j");
    ASSERT_EQ(takeMessage(prepareFileDialogRequest(save)), "");
    EXPECT_EQ(toStd(save.initialName), "a b c:d e f g h i j");
    // The request named no default extension, so the key of its first filter is taken.
    EXPECT_EQ(toStd(save.defaultExtension), "cbf");

    CFileDialogRequest open = bankSave("a|b");
    open.mode = CFileDialogRequest::kOpen;
    // Added last but expected first: the filters are ordered by their key, and "abc" sorts before
    // the "cbf" that bankSave brings.
    open.filters[CString("abc")] = CString("First");
    ASSERT_EQ(takeMessage(prepareFileDialogRequest(open)), "");
    EXPECT_EQ(toStd(open.initialName), "a|b");  // open mode keeps the name
    EXPECT_EQ(toStd(open.defaultExtension), "abc");

    CFileDialogRequest given = bankSave("x");
    // An extension set by the caller wins over the first filter, which would have given "cbf".
    given.defaultExtension = CString("cpf");
    ASSERT_EQ(takeMessage(prepareFileDialogRequest(given)), "");
    EXPECT_EQ(toStd(given.defaultExtension), "cpf");
}

TEST(CFileDialogRequestTest, OverlongNamesAreRefusedWholeNamesKept) {
    // Exactly the permitted length, which must pass unshortened; one byte more is refused below
    // with an error instead of being cut.
    const std::string longest(kMaxFileNameBytes, 'n');
    CFileDialogRequest fits = bankSave(longest.c_str());
    ASSERT_EQ(takeMessage(prepareFileDialogRequest(fits)), "");
    EXPECT_EQ(toStd(fits.initialName), longest);

    CFileDialogRequest name = bankSave((longest + "n").c_str());
    EXPECT_EQ(takeMessage(prepareFileDialogRequest(name)), "The file name is longer than 255 bytes.");
    CFileDialogRequest folder = bankSave("x");
    // The folder has a limit of its own, and one byte above it is refused in the same way.
    folder.initialFolder = CString(std::string(kMaxFolderBytes + 1, 'f').c_str());
    EXPECT_EQ(takeMessage(prepareFileDialogRequest(folder)), "The folder name is longer than 4095 bytes.");
}

TEST(CFileDialogRequestTest, AnswersFollowTheExtensionRule) {
    // Backslashes become "/", and the path keeps its final slash. A name without an extension gets
    // the default one; "x.CBF" keeps its own, in its own case, and "x." counts as having none and
    // becomes "x..cbf". With several strings the first is the folder, the others are names in it,
    // and empty ones are skipped. Multi-selection is numbered even for a single file. Mode 2
    // returns the whole string as the path, with no files.
    const struct {
        std::vector<const char*> chosen;
        int32_t mode;
        bool multi;
        const char* defExt;
        std::string path;
        std::vector<std::pair<std::string, std::string>> files;
        bool numbered;
    } cases[] = {
        {{"C:\\Presets\\My Bank"}, 1, false, "cbf", "C:/Presets/", {{"My Bank.cbf", "cbf"}}, false},
        {{"C:\\Presets\\x.CBF"}, 1, false, "cbf", "C:/Presets/", {{"x.CBF", "CBF"}}, false},
        {{"/home/u/x."}, 1, false, "cbf", "/home/u/", {{"x..cbf", "cbf"}}, false},
        {{"/home/u/plain"}, 0, false, "", "/home/u/", {{"plain", ""}}, false},
        {{"bare.cpf"}, 0, false, "cpf", "", {{"bare.cpf", "cpf"}}, false},
        {{"/home/u/one.cbf"}, 0, true, "cbf", "/home/u/", {{"one.cbf", "cbf"}}, true},
        {{"/home/u", "a.cbf", "", "b"}, 0, true, "cbf", "/home/u/", {{"a.cbf", "cbf"}, {"b.cbf", "cbf"}}, true},
        {{"/home/u/Banks"}, 2, false, "", "/home/u/Banks", {}, false},
    };
    for (const auto& c : cases) {
        // Names the case by its first chosen string in any failure message below.
        SCOPED_TRACE(c.chosen[0]);
        CFileDialogRequest r;
        r.mode = c.mode;
        r.multiSelect = c.multi;
        r.defaultExtension = CString(c.defExt);
        std::vector<CString> chosen;
        for (const char* s : c.chosen) chosen.emplace_back(s);
        const CFileDialogResult result = makeFileDialogResult(r, chosen);
        EXPECT_EQ(toStd(result.path), c.path);
        EXPECT_EQ(result.numbered, c.numbered);
        // Copied into pairs of standard strings so that one comparison checks number, order, names
        // and extensions together.
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& f : result.files) files.emplace_back(toStd(f.name), toStd(f.extension));
        EXPECT_EQ(files, c.files);
    }
}

TEST(CFileDialogRequestTest, HeadlessChooserRecordsRequestsAndAnswersFromItsQueue) {
    CHeadlessFileChooser chooser;
    // One answer for two requests: the first start uses it up, and the second finds the queue
    // empty, which the chooser reports as a cancel.
    chooser.queueAnswer({CString("/tmp/a.cbf")});
    std::vector<CString> chosen;
    ASSERT_EQ(takeMessage(chooser.start(bankSave("First"))), "");
    ASSERT_EQ(chooser.poll(chosen), CFileChooser::State::Chosen);
    EXPECT_EQ(toStd(chosen.at(0)), "/tmp/a.cbf");
    ASSERT_EQ(takeMessage(chooser.start(bankSave("Second"))), "");
    EXPECT_EQ(chooser.poll(chosen), CFileChooser::State::Cancelled);
    // A cancelled request is recorded as well, in the order of the starts.
    ASSERT_EQ(chooser.requests().size(), 2u);
    EXPECT_EQ(toStd(chooser.requests()[1].initialName), "Second");
}

TEST(CFileDialogRequestTest, DesktopArgumentsCarryNamesWhole) {
    // Spaces, quotes and a dollar sign must reach the program unchanged. Each argument is a
    // separate string of the vector, so the expected text has no added quoting.
    CFileDialogRequest r = bankSave("Corvantis_My \"$HOME\" 'Bank'");
    r.initialFolder = CString("/home/u/My Banks");
    r.filters[CString("abc")] = CString("Other");
    r.defaultExtension = CString("cbf");
    using Args = std::vector<std::string>;
    // The list starts with the filter of the default extension "cbf", although "abc" comes first
    // by key. Folder and name are joined into the single --filename argument.
    EXPECT_EQ(CDesktopFileChooser::arguments(CDesktopFileChooser::Tool::Zenity, r),
              (Args{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                    "--filename=/home/u/My Banks/Corvantis_My \"$HOME\" 'Bank'",
                    "--file-filter=Compressed bank files (*.cbf) | *.cbf", "--file-filter=Other (*.abc) | *.abc"}));
    r.mode = CFileDialogRequest::kOpen;
    r.multiSelect = true;
    r.initialName = CString();
    r.initialFolder = CString(".");
    // Here the filters keep their key order, "abc" first, and share one argument with a line break
    // between them. With the name empty, the start argument is the folder alone.
    EXPECT_EQ(CDesktopFileChooser::arguments(CDesktopFileChooser::Tool::KDialog, r),
              (Args{"kdialog", "--getopenfilename", ".", "*.abc|Other (*.abc)\n*.cbf|Compressed bank files (*.cbf)",
                    "--multiple", "--separate-output"}));
}

TEST(CFileDialogRequestTest, DesktopOutputBecomesTheChosenStrings) {
    // Converts the parsed strings back to UTF-8 so that the expectations can be written as plain
    // byte strings.
    auto strings = [](const std::string& out) {
        std::vector<std::string> s;
        for (const CString& c : CDesktopFileChooser::parseOutput(out)) s.push_back(utf8FromString(c));
        return s;
    };
    using Strings = std::vector<std::string>;
    EXPECT_EQ(strings("/home/u/My Bank.cbf\n"), (Strings{"/home/u/My Bank.cbf"}));
    // Several lines become the common folder followed by the bare names, the shape that
    // makeFileDialogResult takes for a multiple choice. A single line stays one whole path.
    EXPECT_EQ(strings("/a/x.cbf\n/a/y.cbf\n"), (Strings{"/a", "x.cbf", "y.cbf"}));
    // The final line break may be missing, and the two UTF-8 bytes of one letter must survive the
    // way there and back.
    EXPECT_EQ(strings("/a/K\xC3\xB6rper.cbf"), (Strings{"/a/K\xC3\xB6rper.cbf"}));
    EXPECT_TRUE(strings("").empty());
}

// A fake chooser on PATH: prints its arguments' chosen path or cancels, as the real one does.
// Not on Windows: the stand-in is a shell script in place of the Linux desktop's chooser program.
#if !defined(_WIN32)
TEST(CFileDialogRequestTest, DesktopChooserRunsTheProgramWithoutBlocking) {
    test::TempFolder dir;
    // The script bears the name of the real program, because the chooser is to find it through
    // PATH.
    const std::string script = dir.file("zenity");
    {
        std::ofstream out(script);
        // The script keeps the text after --filename= and prints it as the choice. A path ending
        // in "/cancel" exits with 1, and one ending in "/wait" sleeps. The exec replaces the shell
        // with sleep, so ending the started process ends the sleep too instead of leaving it
        // behind.
        out << "#!/bin/sh\n"
               "for a in \"$@\"; do case \"$a\" in --filename=*) n=\"${a#--filename=}\";; esac; done\n"
               "case \"$n\" in */cancel) exit 1;; */wait) exec sleep 30;; esac\n"
               "printf '%s\\n' \"$n\"\n";
    }
    // Without the execute permission the file could not be started as a program.
    chmod(script.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = oldPath ? oldPath : "";
    // The folder goes in front, so the script is found before an installed program of that name.
    // The old value stays behind it because the script itself needs sleep.
    setenv("PATH", (dir.path() + ":" + saved).c_str(), 1);
    auto run = [](const char* name, std::vector<CString>& chosen) {
        CDesktopFileChooser chooser;
        CFileDialogRequest r = bankSave(name);
        r.initialFolder = CString("/tmp/x y");
        EXPECT_EQ(takeMessage(chooser.start(r)), "");
        CFileChooser::State state;
        // start() returns while the program still runs, so the result has to be polled for; the
        // loop ends with Chosen or Cancelled.
        while ((state = chooser.poll(chosen)) == CFileChooser::State::Running) {
        }
        return state;
    };
    std::vector<CString> chosen;
    // A shell would split this name at the semicolon and expand "$Bank"; getting it back whole
    // shows that none interprets the argument.
    EXPECT_EQ(run("My $Bank; rm -rf x", chosen), CFileChooser::State::Chosen);
    EXPECT_EQ(utf8FromString(chosen.at(0)), "/tmp/x y/My $Bank; rm -rf x");
    EXPECT_EQ(run("cancel", chosen), CFileChooser::State::Cancelled);
    {
        // A chooser still open when its request goes away is ended, not waited for.
        CDesktopFileChooser open;
        CFileDialogRequest r = bankSave("wait");
        r.initialFolder = CString("/tmp/x y");  // the stand-in waits for ".../wait"
        ASSERT_EQ(takeMessage(open.start(r)), "");
        // The script sleeps for 30 seconds, so the program is certain to be still open here. The
        // end of the block then destroys the chooser while it runs.
        EXPECT_EQ(open.poll(chosen), CFileChooser::State::Running);
    }
    // The environment belongs to the whole process, so the script's folder must not stay on PATH
    // for later tests.
    setenv("PATH", saved.c_str(), 1);
}
#endif

}  // namespace
}  // namespace cfiledialogrequesttest
}  // namespace qel
