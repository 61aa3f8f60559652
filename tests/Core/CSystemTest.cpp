// Tests of the system helpers: folders, posting, module folder, text, clipboard, fatal report.
#include "Sources/Core/CSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CClipboard.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CString.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/CapturedLineBreak.h"
#include "tests/Support/FatalErrorWindowWatch.h"

namespace qel {
namespace csystemtest {
namespace {

using test::TempFolder;
using test::takeEntries;
using test::units;

// Checks the system helpers by their effects: folders on disk, messages delivered to a target,
// clipboard text, and the fatal report as seen on the error output, in the log and in the window.
// Character units are spelled out through wide() and read back with units(), while platform calls
// are checked in UTF-8. The report tests share an order: the window watch is set up first, the
// error output is captured around showFatalError, and the fixed explanation is cut off before the
// details are compared.
CString wide(std::initializer_list<uint16_t> chars) {
    CString s;
    s.widen();
    s.setLength(static_cast<int32_t>(chars.size()), false);
    int32_t i = 0;
    for (uint16_t c : chars) s.wideData()[i++] = c;
    return s;
}

// A wide copy of UTF-8 test text (through the checked conversion).
CString widePath(const std::string& utf8) { return wideFromUtf8(utf8); }

// Makes one read of at most 16384 bytes, so a longer file comes back cut. A file that can't be
// opened gives "<missing>", which then shows up in the failed comparison instead of looking like
// an empty file.
std::string readFile(const std::string& path) {
    platform::File f;
    if (f.open(path, platform::OpenMode::Read) != 0) return "<missing>";
    std::string text(16384, '\0');
    size_t got = 0;
    EXPECT_EQ(f.read(text.data(), text.size(), got), 0);
    text.resize(got);
    return text;
}

// A failed ASSERT here leaves only this helper: the test is marked as failed, but its body goes on
// after the call.
void writeFile(const std::string& path, const std::string& text) {
    platform::File f;
    ASSERT_EQ(f.open(path, platform::OpenMode::Write), 0);
    ASSERT_EQ(f.write(text.data(), text.size()), 0);
    ASSERT_EQ(f.close(), 0);
}

size_t entryCount(const std::string& folder) {
    std::vector<platform::FolderEntry> entries;
    EXPECT_EQ(platform::listFolder(folder, entries), 0);
    return entries.size();
}

// --- createDirectoryPath ---------------------------------------------------------------------

TEST(CreateDirectoryPathTest, CreatesEveryMissingFolderOfThePath) {
    TempFolder temp;
    const std::string root = temp.path();
    // A plain file stands in the way of two cases: once as the last part of the path, once as a
    // parent. Both must fail, and the checks after the loop make sure it is still there and has no
    // folder below it.
    writeFile(root + "/file", "not a folder");
    struct Case {
        std::string path;      // handed over (narrow bytes are UTF-8 here only for wide cases)
        bool asWide;           // hand it over as a wide string
        int32_t result;
        std::string expected;  // folder that must exist afterwards ("" none)
    };
    // The cases share one root and run in this order: the second finds the folders that the first
    // created. The others show that a backslash separates like a slash, and that repeated or final
    // separators add no empty name.
    const Case cases[] = {
        {root + "/x/y", false, 1, root + "/x/y"},
        {root + "/x/y", false, 1, root + "/x/y"},  // all present now: nothing to create
        {root + "\\b\\c", false, 1, root + "/b/c"},
        {root + "/mixed\\sep/end", false, 1, root + "/mixed/sep/end"},
        {root + "/trail/", false, 1, root + "/trail"},
        {root + "//dbl///run", false, 1, root + "/dbl/run"},
        {root + "/file", false, 0, ""},
        {root + "/file/below", false, 0, ""},
        {root + "/caf\xC3\xA9/\xE4\xB8\xAD", true, 1, root + "/caf\xC3\xA9/\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // UTF-8 text has to be widened first, because a narrow string counts each byte as a
        // character: C3 A9 would name two characters instead of one.
        const CString path = c.asWide ? widePath(c.path) : CString(c.path.c_str());
        EXPECT_EQ(createDirectoryPath(path), c.result);
        if (!c.expected.empty()) {
            EXPECT_TRUE(platform::isDirectory(c.expected));
        }
    }
    EXPECT_TRUE(platform::fileExists(root + "/file"));
    EXPECT_FALSE(platform::isDirectory(root + "/file/below"));
}

TEST(CreateDirectoryPathTest, EmptyPathFailsAndExistingPathCreatesNothing) {
    EXPECT_EQ(createDirectoryPath(CString()), 0);
    EXPECT_EQ(createDirectoryPath(wide({})), 0);

    TempFolder temp;
    ASSERT_EQ(createDirectoryPath(CString((temp.path() + "/a/b").c_str())), 1);
    EXPECT_EQ(createDirectoryPath(CString((temp.path() + "/a/b/").c_str())), 1);
    // The counts 1, 1 and 0 from the top down show that the second call, with its final slash,
    // left nothing extra at any level.
    EXPECT_EQ(entryCount(temp.path()), 1u);
    EXPECT_EQ(entryCount(temp.path() + "/a"), 1u);
    EXPECT_EQ(entryCount(temp.path() + "/a/b"), 0u);
}

TEST(CreateDirectoryPathTest, NarrowBytesAboveAsciiNameTheirCodePoints) {
    TempFolder temp;
    // The single byte E9 is taken as U+00E9, whose UTF-8 form is the two bytes C3 A9 looked for on
    // disk.
    EXPECT_EQ(createDirectoryPath(CString((temp.path() + "/caf\xE9").c_str())), 1);
    EXPECT_TRUE(platform::isDirectory(temp.path() + "/caf\xC3\xA9"));
}

// --- CSystem::sendEvent ----------------------------------------------------------------------

TEST(CSystemSendEventTest, PostsValueAsSignExtendedLparam) {
    struct Seen {
        uint32_t msg;
        uint64_t wparam;
        int64_t lparam;
    };
    std::vector<Seen> seen;
    // The callback appends to seen by reference, so seen has to outlive the target; messages are
    // counted only after pump() has run.
    const platform::TargetHandle target = platform::createTarget(
        [&seen](uint32_t msg, uint64_t w, int64_t l) { seen.push_back({msg, w, l}); });
    ASSERT_TRUE(target);
    EXPECT_EQ(CSystem::sendEvent(target, 0x1400, 7), nullptr);
    EXPECT_EQ(CSystem::sendEvent(target, 0x1400, -2), nullptr);
    platform::pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].msg, 0x1400u);
    EXPECT_EQ(seen[0].wparam, 0u);
    EXPECT_EQ(seen[0].lparam, 7);
    // A 32-bit -2 widened without its sign would arrive as 4294967294.
    EXPECT_EQ(seen[1].lparam, -2);
    platform::destroyTarget(target);
}

TEST(CSystemSendEventTest, DestroyedTargetGivesPostErrorWithLocation) {
    const platform::TargetHandle target =
        platform::createTarget([](uint32_t, uint64_t, int64_t) {});
    ASSERT_TRUE(target);
    // Destroying the target first leaves a handle that once was valid, so the post itself has to
    // report the failure, here as EBADF.
    ASSERT_EQ(platform::destroyTarget(target), 0);
    const std::vector<std::string> entries = takeEntries(CSystem::sendEvent(target, 0x1400, 1));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Post message error " + std::to_string(EBADF) + ".");
    // rfind with position 0 is a prefix test. The rest of the location is left open, so the check
    // doesn't depend on where in the source the error is raised.
    EXPECT_EQ(entries[1].rfind("Sources/Core/CSystem.cpp( ", 0), 0u) << entries[1];
    EXPECT_EQ(entries[1].find("//"), std::string::npos);  // no object name
}

// --- module folder ---------------------------------------------------------------------------

TEST(ModuleFolderTest, KeepsTheWideFolderOfTheModuleWithFinalSlash) {
    // The folder is set up here, so the test doesn't depend on another one having done it.
    initModulePath();
    const CString& folder = getModuleFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.isWide());
    EXPECT_EQ(folder.charAt(folder.length() - 1), '/');
    EXPECT_EQ(utf8FromString(folder), platform::moduleFolder());
    EXPECT_TRUE(platform::isDirectory(utf8FromString(folder)));
}

// --- text at the platform boundary -----------------------------------------------------------

TEST(Utf8ConversionTest, WideFromUtf8DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string utf8;
        std::vector<uint16_t> expected;
    };
    // Malformed input gives one U+FFFD per byte: the cut E2 82 yields two, the encoded surrogate
    // three. For the pair, U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D, its
    // lower ten 0x200 give DE00. The literal "a\xFF" "b" is split because the hex escape would
    // otherwise take in the b, and the last case passes its length because construction from a
    // plain literal would stop at the 0.
    const Case cases[] = {
        {"", {}},
        {"ab", {'a', 'b'}},
        {"caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},       // above U+FFFF: surrogate pair
        {"a\xFF" "b", {'a', 0xFFFD, 'b'}},            // invalid lead byte
        {"\xE2\x82", {0xFFFD, 0xFFFD}},               // cut short at the end
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},               // overlong "/"
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},   // encoded surrogate
        {std::string("a\0b", 3), {'a'}},              // a 0 character ends the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const CString s = wideFromUtf8(c.utf8);
        // The result is wide even for empty or plain ASCII input, so callers need not check the
        // width first.
        EXPECT_TRUE(s.isWide());
        EXPECT_EQ(units(s), c.expected);
    }
}

TEST(Utf8ConversionTest, Utf8FromStringEncodesBothWidths) {
    EXPECT_EQ(utf8FromString(CString("caf\xE9")), "caf\xC3\xA9");
    EXPECT_EQ(utf8FromString(CString("a\\b")), "a\\b");  // no path rewriting here
    EXPECT_EQ(utf8FromString(wide({0x20AC, 0xD83D, 0xDE00})), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The x parts the two surrogates, so neither forms a pair, and each is written as U+FFFD, in
    // UTF-8 EF BF BD.
    EXPECT_EQ(utf8FromString(wide({0xD83D, 'x', 0xDE00})), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    EXPECT_EQ(utf8FromString(CString()), "");
}

// --- clipboard -------------------------------------------------------------------------------

TEST(ClipboardTest, NarrowByteE9BecomesUnicodeE9AndReadsBackWide) {
    setClipboardText(CString("caf\xE9"));
    EXPECT_EQ(platform::getClipboardText(), "caf\xC3\xA9");
    // Starting with narrow text shows that reading the clipboard replaces both the content and the
    // width of the string passed in.
    CString out("stale");
    getClipboardText(out);
    EXPECT_TRUE(out.isWide());
    EXPECT_EQ(units(out), (std::vector<uint16_t>{'c', 'a', 'f', 0xE9}));
}

TEST(ClipboardTest, WideTextRoundTripsAndEmptyClipboardGivesEmpty) {
    const CString text = wide({'x', 0x4E2D, 0xD83D, 0xDE00});
    setClipboardText(text);
    CString out;
    getClipboardText(out);
    EXPECT_EQ(units(out), units(text));

    platform::setClipboardText("");
    // The string still holds the text of the first read, so an empty clipboard has to clear it,
    // not leave it alone.
    getClipboardText(out);
    EXPECT_TRUE(out.isEmpty());
}

// --- showFatalError --------------------------------------------------------------------------

// Everything the report wrote to the error output; the details follow the explanation's
// final sentence and a blank line.
std::string detailsOf(const std::string& report) {
    const std::string marker = "e-mail message.\n\n";
    const size_t at = report.find(marker);
    // Returning the whole report in the message makes the failed comparison print what was really
    // written.
    if (at == std::string::npos) return "<no explanation in: " + report + ">";
    return report.substr(at + marker.size());
}

// The window's text: the explanation, a blank line, then the details.
constexpr const char* kExplanationStart =
    "An issue has happened when executing Tavrelo application.\n\nIf this issue persists";

std::string windowDetails(const std::string& text) {
    const std::string marker = "e-mail message.\n\n";
    const size_t at = text.find(marker);
    return at == std::string::npos ? "<no explanation in: " + text + ">" : text.substr(at + marker.size());
}

TEST(ShowFatalErrorTest, NullRecordReportsNoDetails) {
    test::FatalErrorWindowWatch window;
    CError* err = nullptr;
    ::testing::internal::CaptureStderr();
    showFatalError(err);
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Tavrelo Application Message"), std::string::npos);
    EXPECT_NE(report.find(kExplanationStart), std::string::npos);
    EXPECT_NE(report.find("send it via e-mail to support@"), std::string::npos);
    // The error output ends with a line break that the window's text lacks, hence the different
    // expectation for the same details below.
    EXPECT_EQ(detailsOf(report), "<no details>\n");

    const std::vector<test::ShownFatalError> shown = window.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Tavrelo Application Message");
    EXPECT_EQ(shown[0].text.rfind(kExplanationStart, 0), 0u) << shown[0].text;
    EXPECT_EQ(windowDetails(shown[0].text), "<no details>");
}

class ShowFatalErrorLogTest : public ::testing::Test {
protected:
    // This runs before temp_ is destroyed, also when an ASSERT ends the test early, so the debug
    // log no longer points into the folder by the time that goes away.
    void TearDown() override { setDebugLogPath(""); }
    TempFolder temp_;
};

TEST_F(ShowFatalErrorLogTest, ThreeEntryRecordIsLoggedAndReportedAsThreeLines) {
    test::FatalErrorWindowWatch window;
    const std::string log = temp_.file("debug.log");
    setDebugLogPath(log.c_str());
    // The new error holds its message and its location, and passing it on under a name adds one
    // more entry: 2 + 1 = 3.
    CError* err = QEL_ERROR("Disk on fire (%1).", 42);
    err = QEL_PASS_NAMED(err, CString("plugin.main"));
    ASSERT_EQ(err->count(), 3);
    // The location entries are copied out now because showFatalError consumes the record, and err
    // can't be used after it.
    const std::string first = test::toStd(err->entry(1));
    const std::string second = test::toStd(err->entry(2));

    ::testing::internal::CaptureStderr();
    showFatalError(err);  // consumes the record (the leak checker of sanitizer builds watches)
    const std::string report = ::testing::internal::GetCapturedStderr();

    // The same three entries are joined differently in each place: the error output ends with a
    // plain line break, the log puts CR LF after each entry including the last, and the window
    // uses a bare LF between entries with none at the end.
    EXPECT_EQ(detailsOf(report), "Disk on fire (42)." + test::kCapturedCrLf + first + test::kCapturedCrLf +
                                     second + "\n");
    EXPECT_EQ(readFile(log), "Disk on fire (42).\r\n" + first + "\r\n" + second + "\r\n");
    const std::vector<test::ShownFatalError> shown = window.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(windowDetails(shown[0].text), "Disk on fire (42).\n" + first + "\n" + second);
}

TEST(ShowFatalErrorTest, WideEntriesReachTheReportAsUtf8) {
    test::FatalErrorWindowWatch window;
    CError* err = QEL_ERROR("Cannot open '%1'.", wide({'f', 0xE9, 0x4E2D}));
    ::testing::internal::CaptureStderr();
    showFatalError(err);
    const std::string details = detailsOf(::testing::internal::GetCapturedStderr());
    // Only the start is compared, since the location that follows depends on the source position.
    // Units E9 and 4E2D must come out as C3 A9 and E4 B8 AD.
    EXPECT_EQ(details.rfind("Cannot open 'f\xC3\xA9\xE4\xB8\xAD'." + test::kCapturedCrLf, 0), 0u) << details;
    const std::vector<test::ShownFatalError> shown = window.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(windowDetails(shown[0].text).rfind("Cannot open 'f\xC3\xA9\xE4\xB8\xAD'.\n", 0), 0u);
}

// An audio thread's process call never waits for a window: the report goes to the error
// output alone.
TEST(ShowFatalErrorTest, RealTimeWorkShowsNoWindow) {
    test::FatalErrorWindowWatch window;
    CError* err = QEL_ERROR("Late (%1).", 1);
    // The earlier state is kept and put back before the checks, so later tests aren't left in
    // real-time mode, in which no window is shown.
    const bool wasRealTime = poolSetRealTime(true);
    ::testing::internal::CaptureStderr();
    showFatalError(err);
    const std::string report = ::testing::internal::GetCapturedStderr();
    poolSetRealTime(wasRealTime);
    EXPECT_EQ(detailsOf(report).rfind("Late (1).", 0), 0u) << report;
    EXPECT_TRUE(window.shown().empty());
}

#if !defined(_WIN32)
// The desktop's dialog program shows the window when a display is named, the first of
// "zenity" and "kdialog" on PATH; without a display, or without either program, the report
// goes to the error output alone and the call returns at once. A text that a shell or a
// markup parser would read ("$(...)", quotes, tags) reaches the program as it is.
TEST(ShowFatalErrorTest, DesktopDialogProgramShowsTheWindowWhenADisplayIsThere) {
    struct Case {
        const char* name;
        const char* tool;
        const char* display;
        bool shown;
    };
    const Case cases[] = {
        {"zenity, X display", "zenity", ":97", true},
        {"kdialog alone, X display", "kdialog", ":97", true},
        {"zenity, no display", "zenity", nullptr, false},
    };
    const std::string entry = "Cannot load '<tag> & \"$(touch nowhere)\"'.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own watch, so the calls counted below belong to this case alone.
        test::FatalErrorWindowWatch window(c.tool);
        test::ScopedEnv display("DISPLAY", c.display);
        CError* err = QEL_ERROR("@qelstr_Test_load_Fail Cannot load '%1'.", CString("<tag> & \"$(touch nowhere)\""));
        ::testing::internal::CaptureStderr();
        showFatalError(err);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(entry), std::string::npos) << report;
        const std::vector<std::vector<std::string>> calls = window.calls();
        // Without a display the report above must still be complete, but no dialog program may
        // have been started, so there is no window to look at.
        if (!c.shown) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        if (std::string(c.tool) == "zenity") {
            // Its text window, which shows the text as it is (no markup) and copies with Ctrl+Insert.
            EXPECT_EQ(std::vector<std::string>(calls[0].begin(), calls[0].begin() + 3),
                      (std::vector<std::string>{"--text-info", "--width=600", "--height=420"}));
        } else {
            EXPECT_EQ(calls[0].size(), 4u);
        }
        const std::vector<test::ShownFatalError> shown = window.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Tavrelo Application Message");
        // The window's details must begin at "Cannot load", so the word starting with @ in the
        // message passed to QEL_ERROR must not be shown.
        EXPECT_EQ(windowDetails(shown[0].text).rfind(entry + "\n", 0), 0u) << shown[0].text;
        // Had a shell expanded the text, its touch command would have left a file of this name in
        // the current folder.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "nowhere"));
    }
}
#endif

}  // namespace
}  // namespace csystemtest
}  // namespace qel
