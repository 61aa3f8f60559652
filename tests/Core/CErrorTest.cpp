// Tests of error records (message text, placeholders, location entries, chains, text) and the debug log.
#include "Sources/Core/CError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CString.h"

namespace qel {
namespace cerrortest {
namespace {

// Keeps the low byte of each character, so a wide text can be compared with a narrow literal.
// 0x141 comes out as 0x41, the letter A; checks that need the full value use charAt instead.
std::string bytes(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out += static_cast<char>(s.charAt(i) & 0xFF);
    return out;
}

std::vector<std::string> entries(const CError* e) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < e->count(); ++i) out.push_back(bytes(e->entry(i)));
    return out;
}

// Builds a text that is wide from the start: widen() runs while the text is still empty,
// setLength() then makes room for the units, and just then may wideData() be written. {0x20AC,
// '5'} gives a wide text of length 2.
CString wide(std::initializer_list<uint16_t> units) {
    CString s;
    s.setLength(0, false);
    s.widen();
    s.setLength(static_cast<int32_t>(units.size()), false);
    int32_t i = 0;
    for (uint16_t u : units) s.wideData()[i++] = u;
    return s;
}

// Stands for "not given" in calls to appendError, be it the name, the message or an argument. With
// no message, the call adds a location entry alone.
const CString& none() { return CString::sharedEmpty(); }

// Raises with the given message and arguments, no name, at a fixed path and line.
CError* raise(const char* message, const CErrorArg& a1 = {}, const CErrorArg& a2 = {},
              const CErrorArg& a3 = {}, const CErrorArg& a4 = {}, const CErrorArg& a5 = {}) {
    // A null first argument starts a new record. The result has two entries, the message at 0 and
    // "Sources/Core/CSystem.cpp( 7 )" at 1, and several tests count on both. The caller must
    // destroy the record or pass it on; a default CErrorArg becomes an empty text.
    return appendError(nullptr, CString("Sources/Core/CSystem.cpp"), 7, none(),
                       CString(message), a1.toString(), a2.toString(), a3.toString(),
                       a4.toString(), a5.toString());
}

// The cut applies when '@' is the very first character. "@id  two blanks" loses "@id" and one
// blank, which leaves " two blanks", while " @not an id" starts with a blank and stays whole.
TEST(CErrorTest, MessageTextIsWhatFollowsTheFirstBlankOfAnId) {
    struct Case {
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {"@qelstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", "Unknown event 'ping'."},
        {"@qelstr_A_b_NoBlank", "@qelstr_A_b_NoBlank"},  // no blank: the whole message
        {"@qelstr_A_b_Trailing ", ""},                   // nothing after the blank
        {"@id  two blanks", " two blanks"},              // only the first blank is cut
        {"Plain text '%1' with @ inside", "Plain text 'ping' with @ inside"},
        {" @not an id", " @not an id"},
    };
    for (const Case& c : cases) {
        CError* e = raise(c.message, "ping");
        ASSERT_EQ(e->count(), 2) << c.message;  // an empty text still makes an entry
        EXPECT_EQ(bytes(e->entry(0)), c.text) << c.message;
        CError::destroy(e);
    }
}

TEST(CErrorTest, FillsExactlyFivePlaceholders) {
    // %6 to %9 have no argument to take and vanish, which leaves the empty brackets. %% becomes
    // one percent sign, and %1 may be used again after the others.
    CError* e = raise("@qelstr_A_b_Args [%1%2%3%4%5] [%6%7%8%9] %% %1", "a", "b", "c", "d", "e");
    EXPECT_EQ(bytes(e->entry(0)), "[abcde] [] % a");
    CError::destroy(e);

    // Absent arguments give nothing.
    e = raise("@qelstr_A_b_Few <%1|%2|%5>", "x");
    EXPECT_EQ(bytes(e->entry(0)), "<x||>");
    CError::destroy(e);
}

TEST(CErrorTest, NumbersAreWrittenAsDecimalText) {
    // This value does not fit in 32 bits and the next is the largest uint64_t, so a conversion
    // through a narrower or signed type would show in the text.
    const int64_t big = -9000000000;
    const uint64_t huge = 18446744073709551615u;
    CError* e = raise("%1 %2 %3 %4 %5", 1400, -42, 0u, big, huge);
    EXPECT_EQ(bytes(e->entry(0)), "1400 -42 0 -9000000000 18446744073709551615");
    CError::destroy(e);

    const int32_t lowest = INT32_MIN;
    // A bool is written as a number, so true gives 1.
    e = raise("%1 %2", lowest, true);
    EXPECT_EQ(bytes(e->entry(0)), "-2147483648 1");
    CError::destroy(e);
}

TEST(CErrorTest, WideArgumentWidensTheMessage) {
    const CString euro = wide({0x20AC, '5'});
    CError* e = raise("Price %1.", euro);
    const CString& text = e->entry(0);
    EXPECT_TRUE(text.isWide());
    // "Price " is 6 characters, the argument puts 2 in place of "%1", and the full stop makes 9.
    // The euro sign therefore sits at index 6.
    ASSERT_EQ(text.length(), 9);
    EXPECT_EQ(text.charAt(6), 0x20AC);
    EXPECT_FALSE(e->entry(1).isWide());  // the location keeps the path's width
    CError::destroy(e);
}

TEST(CErrorTest, LocationEntryWithAndWithoutName) {
    const CString path("Sources/Core/CSystem.cpp");
    CError* e = appendError(nullptr, path, 1095, none(), none(), none(), none(), none(), none(),
                            none());
    // appendError returns the record to go on with, so e is assigned again at each step.
    e = appendError(e, path, 12, CString("plugin.main"), none(), none(), none(), none(), none(),
                    none());
    EXPECT_EQ(entries(e), (std::vector<std::string>{"Sources/Core/CSystem.cpp( 1095 )",
                                                    "Sources/Core/CSystem.cpp( 12 ) // plugin.main"}));
    CError::destroy(e);
}

TEST(CErrorTest, LocationEntryWidth) {
    // A wide path makes a wide entry; a wide name widens a narrow path's entry.
    CError* e = appendError(nullptr, wide({'P', 0x141}), -3, none(), none(), none(), none(),
                            none(), none(), none());
    e = appendError(e, CString("Q"), 4, wide({'n', 0x142}), none(), none(), none(), none(),
                    none(), none());
    ASSERT_EQ(e->count(), 2);
    EXPECT_TRUE(e->entry(0).isWide());
    // bytes() masks 0x141 to 0x41, hence the A after the P. The negative line number is printed as
    // it is.
    EXPECT_EQ(bytes(e->entry(0)), std::string("P\x41( -3 )"));
    EXPECT_TRUE(e->entry(1).isWide());
    // The name ends the entry, so its last character is the 0x142 of the name; a narrowed entry
    // could not hold that value.
    EXPECT_EQ(e->entry(1).charAt(e->entry(1).length() - 1), 0x142);
    CError::destroy(e);
}

TEST(CErrorTest, ChainKeepsInnermostFirst) {
    // The worked example: a raise, then a pass-on by the caller.
    CError* e = appendError(nullptr, CString("Sources/Core/CSystem"), 1095, none(),
                            CString("@qelstr_CSystem_sendEvent_PostMessage Post message error %1."),
                            CErrorArg(1400).toString(), none(), none(), none(), none());
    // An empty name and no message: this level adds its location and nothing else.
    e = appendErrorAt(e, "Sources/UI/CUIEventBridge", 153, {});
    // A level that adds a message of its own: message, then its location, after the rest.
    e = appendErrorAt(e, "Sources/UI/CEditor.cpp", 20, "plugin.main", "Editor failed.");
    e = appendErrorAt(e, "Plugin/CModule.cpp", 30, {});
    EXPECT_EQ(entries(e), (std::vector<std::string>{
                              "Post message error 1400.",
                              "Sources/Core/CSystem( 1095 )",
                              "Sources/UI/CUIEventBridge( 153 )",
                              "Editor failed.",
                              "Sources/UI/CEditor.cpp( 20 ) // plugin.main",
                              "Plugin/CModule.cpp( 30 )",
                          }));
    CError::destroy(e);
}

TEST(CErrorTest, PassingUpThreeLevelsAndGrowingStorage) {
    CError* e = raise("Inner.");
    for (int level = 1; level <= 3; ++level) e = appendErrorAt(e, "Sources/Core/CX.cpp", level, {});
    EXPECT_EQ(entries(e), (std::vector<std::string>{"Inner.", "Sources/Core/CSystem.cpp( 7 )",
                                                    "Sources/Core/CX.cpp( 1 )",
                                                    "Sources/Core/CX.cpp( 2 )",
                                                    "Sources/Core/CX.cpp( 3 )"}));
    // Past the inline slots and several heap growths; order survives every move.
    for (int level = 4; level <= 40; ++level) e = appendErrorAt(e, "Sources/Core/CX.cpp", level, {});
    // raise() gave 2 entries and levels 1 to 40 added one each, so there are 42 and level 40 is at
    // index 41.
    ASSERT_EQ(e->count(), 42);
    EXPECT_EQ(bytes(e->entry(41)), "Sources/Core/CX.cpp( 40 )");
    EXPECT_EQ(bytes(e->entry(0)), "Inner.");
    CError::destroy(e);
    // Destroying a null record must be accepted, so callers need no check of their own.
    CError::destroy(nullptr);
}

TEST(CErrorTest, MacrosRecordThisFileRelativeToTheSourceRoot) {
    // The macros record the line they stand on. QEL_ERROR must stay directly below this line and
    // QEL_PASS_NAMED directly below that, because the expected texts use line and line + 1.
    const int line = __LINE__ + 1;
    CError* e = QEL_ERROR("@qelstr_T_t_Code Code %1.", 5);
    e = QEL_PASS_NAMED(e, CString("root.child"));
    const std::string here = "tests/Core/CErrorTest.cpp( ";
    EXPECT_EQ(entries(e), (std::vector<std::string>{
                              "Code 5.",
                              here + std::to_string(line) + " )",
                              here + std::to_string(line + 1) + " ) // root.child",
                          }));
    CError::destroy(e);
}

// The path is cut where a known top folder begins, and the folder name must match as a whole:
// "MySources" does not count as "Sources". A path without such a folder comes back unchanged, and
// null gives an empty text.
TEST(CErrorTest, SourcePathStartsAtTheSourceRoot) {
    struct Case {
        const char* file;
        const char* path;
    };
    const Case cases[] = {
        {__FILE__, "tests/Core/CErrorTest.cpp"},
        {"/elsewhere/tools/proj/Sources/UI/Controls/CKnob.cpp", "Sources/UI/Controls/CKnob.cpp"},
        {"../Platform/Linux/LinuxFiles.cpp", "Platform/Linux/LinuxFiles.cpp"},
        {"Zefta/CKernel.cpp", "Zefta/CKernel.cpp"},
        {"/x/MySources/CThing.cpp", "/x/MySources/CThing.cpp"},  // not a folder of ours
        {"CLoose.cpp", "CLoose.cpp"},
        {nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(sourcePath(c.file), c.path) << c.file;
}

TEST(CErrorTest, ErrorToText) {
    CString out("stale");
    // With no record the result is 0 and the old text in out is cleared, not left behind.
    EXPECT_EQ(errorToText(nullptr, out, true), 0);
    EXPECT_TRUE(out.isEmpty());

    CError* e = appendErrorAt(raise("Post message error %1.", 1400), "Sources/UI/CUIEventBridge", 153,
                              {});
    // errorToText takes the record over: no destroy follows it here, unlike after reportError. The
    // last argument true asks for every entry, each ended by CR LF.
    EXPECT_EQ(errorToText(e, out, true), 1);
    EXPECT_EQ(bytes(out), "Post message error 1400.\r\nSources/Core/CSystem.cpp( 7 )\r\n"
                          "Sources/UI/CUIEventBridge( 153 )\r\n");

    // With false the text stops after the first entry, so the location that raise() added is
    // missing.
    EXPECT_EQ(errorToText(raise("First only."), out, false), 1);
    EXPECT_EQ(bytes(out), "First only.\r\n");

    // A wide entry widens the text; a wide out is reset to narrow first.
    out = wide({0x100});
    EXPECT_EQ(errorToText(raise("%1", wide({0x20AC})), out, false), 1);
    ASSERT_TRUE(out.isWide());
    // One euro sign plus CR and LF.
    EXPECT_EQ(out.length(), 3);
    EXPECT_EQ(out.charAt(0), 0x20AC);
    // A record without a message has its location as first entry, so that is what false yields.
    EXPECT_EQ(errorToText(appendErrorAt(nullptr, "A.cpp", 1, {}), out, false), 1);
    EXPECT_FALSE(out.isWide());
    EXPECT_EQ(bytes(out), "A.cpp( 1 )\r\n");
}

// A temporary folder and log path per test; the log is switched off again afterwards.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The counter keeps folders apart when two tests start within the same millisecond on one
        // thread.
        dir_ = ::testing::TempDir() + "qel_errors_" + std::to_string(platform::currentThreadId()) +
               "_" + std::to_string(platform::monotonicMs()) + "_" + std::to_string(counter++);
        ASSERT_EQ(platform::createDirectoryPath(dir_), 0);
        log_ = dir_ + "/debug.log";
    }
    // The log path outlives a test, so it is switched off before the file is removed. Folders go
    // from the inside out, since dir_ must be empty to be removed; "late" exists in one test, so
    // the results are ignored.
    void TearDown() override {
        setDebugLogPath("");
        platform::removeFile(log_);
        platform::removeDirectory(dir_ + "/late");
        platform::removeDirectory(dir_);
    }

    // Returns void because the ASSERT macros need that.
    static void writeFile(const std::string& path, const std::string& text) {
        platform::File f;
        ASSERT_EQ(f.open(path, platform::OpenMode::Write), 0);
        ASSERT_EQ(f.write(text.data(), text.size()), 0);
        ASSERT_EQ(f.close(), 0);
    }
    static std::string readFile(const std::string& path) {
        platform::File f;
        if (f.open(path, platform::OpenMode::Read) != 0) return "<missing>";
        // One read of at most 8192 bytes; a test that writes a longer log would see it cut here.
        std::string text(8192, '\0');
        size_t got = 0;
        EXPECT_EQ(f.read(text.data(), text.size(), got), 0);
        text.resize(got);
        return text;
    }

    std::string dir_;
    std::string log_;
};

TEST_F(DebugLogTest, FirstLineReplacesTheOldFileThenLinesAppend) {
    writeFile(log_, "previous run\r\n");
    // Setting the path leaves the old file in place; the first line written replaces it.
    setDebugLogPath(log_.c_str());
    EXPECT_TRUE(debugLogEnabled());

    CError* e = appendErrorAt(raise("Post message error %1.", 1400), "Sources/UI/CUIEventBridge",
                              153, {});
    reportError(e);
    EXPECT_EQ(e->count(), 3);  // reporting does not consume the record
    CError::destroy(e);
    debugLog("link '%s' unresolved (%d)", "^gain", 3);
    debugLogNamed(CString("plugin.main"), "no handler for '%s'", "ping");
    // An empty name leaves out the " // " suffix as well.
    debugLogNamed(CString(), "unnamed");
    writeLogLine(wide({'a', 0x20AC, 'b'}));  // low byte of each character

    // The last literal is split after \xAC because b is a hex digit and would otherwise be read as
    // part of the escape.
    EXPECT_EQ(readFile(log_), "Post message error 1400.\r\n"
                              "Sources/Core/CSystem.cpp( 7 )\r\n"
                              "Sources/UI/CUIEventBridge( 153 )\r\n"
                              "link '^gain' unresolved (3)\r\n"
                              "no handler for 'ping' // plugin.main\r\n"
                              "unnamed\r\n"
                              "a\xAC"
                              "b\r\n");
}

TEST_F(DebugLogTest, LongLinesAreCutToTheBuffers) {
    setDebugLogPath(log_.c_str());
    const std::string longText(3000, 'x');
    debugLog("%s", longText.c_str());
    debugLogNamed(CString(std::string(1500, 'n').c_str()), "%s", longText.c_str());
    CError* e = raise("%1", CString(longText.c_str()));
    ASSERT_EQ(e->entry(0).length(), 3000);  // the record keeps the whole text
    reportError(e);
    CError::destroy(e);

    // The message is cut to 1023 characters and " // " brings that to 1027. The whole line is cut
    // to 2047, which leaves room for 1020 of the 1500 n's. CR LF comes on top of these limits.
    const std::string named = std::string(1023, 'x') + " // " + std::string(2047 - 1027, 'n');
    EXPECT_EQ(readFile(log_), std::string(1023, 'x') + "\r\n" + named + "\r\n" +
                                  std::string(1023, 'x') + "\r\nSources/Core/CSystem.cpp( 7 )\r\n");
}

TEST_F(DebugLogTest, EmptyPathTouchesNoFile) {
    writeFile(log_, "kept");
    setDebugLogPath(log_.c_str());
    setDebugLogPath("");  // armed for a fresh write, then switched off again
    EXPECT_FALSE(debugLogEnabled());
    CError* e = raise("Nothing.");
    reportError(e);
    CError::destroy(e);
    debugLog("nothing %d", 1);
    debugLogNamed(CString("n"), "nothing");
    writeLogLine(CString("nothing"));
    // The old text survives because replacing waits for a write, and with an empty path none of
    // the calls above gets that far.
    EXPECT_EQ(readFile(log_), "kept");

    setDebugLogPath(nullptr);
    debugLog("nothing");
    EXPECT_EQ(readFile(log_), "kept");
}

TEST_F(DebugLogTest, FailedOpenDropsTheLineAndStillClearsTheDeleteFlag) {
    const std::string late = dir_ + "/late";
    const std::string path = late + "/debug.log";
    setDebugLogPath(path.c_str());
    debugLog("lost");  // the folder does not exist: the line is dropped silently
    ASSERT_EQ(platform::createDirectory(late), 0);
    writeFile(path, "old\r\n");
    // Had the flag outlived the failed open, this line would have replaced "old".
    debugLog("kept");  // the flag went with the failed attempt: the old text stays
    EXPECT_EQ(readFile(path), "old\r\nkept\r\n");
    // TearDown removes log_ and the folders but does not know this file, and "late" must be empty
    // before it can go.
    platform::removeFile(path);
}

}  // namespace
}  // namespace cerrortest
}  // namespace qel
