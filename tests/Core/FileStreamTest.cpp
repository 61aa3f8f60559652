// File reader and writer: reads, writes, positions, large offsets and error messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CFileWriter.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace filestreamtest {
namespace {

using test::TempFolder;
using test::takeEntries;
using test::takeMessage;
using test::toStd;

// Runs the file reader and writer against real files in a temporary folder that belongs to the
// fixture, so each test starts with its own. A test typically writes a file through makeFile,
// reopens it under the returned name and checks bytes, positions and sizes. Stream calls return a
// CError pointer, null on success, and takeMessage or takeEntries turns a failure into text.
// Messages are compared whole, with errno values taken from the platform's constants, so a change
// of wording in the streams fails here.
class FileStreams : public ::testing::Test {
protected:
    // Writes text to a new file of the folder and returns its path as a stream name.
    CString makeFile(const std::string& leaf, const std::string& text) {
        CString name(folder.file(leaf).c_str());
        CFileWriter w;
        // The fatal ASSERT forms only work in functions returning void, so a failed open is
        // recorded here and the remaining calls still run.
        EXPECT_EQ(w.open(name, 0, false), nullptr);
        EXPECT_EQ(w.write(text.data(), static_cast<int32_t>(text.size())), nullptr);
        // Closing explicitly exposes a close error, which the destructor could not return.
        EXPECT_EQ(w.close(), nullptr);
        return name;
    }
    QEL_STDLIB_FALSE_POSITIVES_BEGIN
    static std::string readAll(const CString& name) {
        CFileReader r;
        // An open failure comes back as text in angle brackets, so the caller's comparison fails
        // and shows the message.
        if (CError* e = r.open(name, 0)) return "<" + takeMessage(e) + ">";
        std::string text(1024, '\0');
        // Goes in as the capacity and comes back as the number of bytes delivered; a longer file
        // would be cut at 1024.
        int32_t count = 1024;
        EXPECT_EQ(r.readStreamed(text.data(), count), nullptr);
        text.resize(static_cast<size_t>(count));
        return text;
    }
    QEL_STDLIB_FALSE_POSITIVES_END
    static uint64_t positionOf(CPosInputStream& s) {
        uint64_t p = 0;
        EXPECT_EQ(s.getPosition(p), nullptr);
        return p;
    }

    TempFolder folder;
};

TEST_F(FileStreams, ReadsExactlyOrReportsTheShortRead) {
    const CString name = makeFile("five", "abcde");
    CFileReader r;
    ASSERT_EQ(r.open(name, 0), nullptr);
    EXPECT_EQ(r.getName(), name);
    // Null even with five bytes unread, whereas CMemoryReader returns a pointer to its next byte.
    EXPECT_EQ(r.getData(), nullptr);
    char buf[16] = {};
    ASSERT_EQ(r.read(buf, 0), nullptr);
    EXPECT_EQ(positionOf(r), 0u);
    ASSERT_EQ(r.read(buf, 2), nullptr);
    EXPECT_EQ(std::string(buf, 2), "ab");

    const std::string path = toStd(name);
    // Two of the five bytes are gone, so a request for 10 finds 3. An exact read treats that as an
    // error.
    EXPECT_EQ(takeMessage(r.read(buf, 10)),
              "Unable to read from file '" + path + "' (required 10 bytes, read 3 bytes).");
    EXPECT_EQ(positionOf(r), 5u);  // the delivered bytes were consumed
    int32_t count = 4;
    // At the end of the file readStreamed succeeds with a count of 0, where read would fail.
    ASSERT_EQ(r.readStreamed(buf, count), nullptr);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(r.setPosition(1), nullptr);
    ASSERT_EQ(r.consume(2), nullptr);
    ASSERT_EQ(r.read(buf, 1), nullptr);
    EXPECT_EQ(buf[0], 'd');
    // Reading 'd' left the position at 4, so stepping back by 4 lands exactly on the start.
    ASSERT_EQ(r.consume(-4), nullptr);
    EXPECT_EQ(positionOf(r), 0u);
    ASSERT_EQ(r.consume(100), nullptr);  // past the end: the next read reports it
    EXPECT_EQ(takeMessage(r.read(buf, 1)),
              "Unable to read from file '" + path + "' (required 1 bytes, read 0 bytes).");
    // The position is still 100 after the failed read; 100 - 1000 is negative, which the system
    // refuses with EINVAL.
    EXPECT_EQ(takeMessage(r.consume(-1000)), "Unable to increment file's '" + path +
                                                 "' consume position by -1000 (error " +
                                                 std::to_string(EINVAL) + ").");
    uint64_t size = 0;
    ASSERT_EQ(r.getSize(size), nullptr);
    EXPECT_EQ(size, 5u);
}

TEST_F(FileStreams, OpenErrorsCarryErrnoAndName) {
    const std::string missing = folder.file("missing");
    struct Case {
        std::string name;
        int err;
    };
    // POSIX lets a folder be opened read-only, so the EISDIR case pins down that the reader
    // refuses it at open and not at the first read.
    const Case cases[] = {{missing, ENOENT}, {"", ENOENT}, {folder.path(), EISDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileReader r;
        const std::vector<std::string> entries = takeEntries(r.open(CString(c.name.c_str()), 0));
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0], "Unable to open file '" + c.name + "' for reading (error " + std::to_string(c.err) +
                                  ", flags 0).");
        EXPECT_NE(entries[1].find("Sources/Core/CFileReader"), std::string::npos);
        EXPECT_FALSE(r.isOpen());
        EXPECT_TRUE(r.getName().isEmpty());
    }

    const std::string noFolder = folder.file("no/such/file");
    CFileWriter w;
    // The writer creates a missing file but not the folders above it.
    EXPECT_EQ(takeMessage(w.open(CString(noFolder.c_str()), 0, false)),
              "Unable to open file '" + noFolder + "' for rewriting (error " + std::to_string(ENOENT) +
                  ", flags 0).");
    // The append argument selects the word "appending" or "rewriting", and the flags value is
    // echoed as passed.
    EXPECT_EQ(takeMessage(w.open(CString(noFolder.c_str()), 3, true)),
              "Unable to open file '" + noFolder + "' for appending (error " + std::to_string(ENOENT) +
                  ", flags 3).");
    EXPECT_FALSE(w.isOpen());
}

// A failed open keeps the name of the stream's previous state; operations on a closed
// stream fail with the system's invalid-handle error.
TEST_F(FileStreams, ClosedStreamsFailWithTheInvalidHandleError) {
    const std::string ebadf = std::to_string(EBADF);
    CFileReader r;
    char buf[4];
    uint64_t v = 0;
    int32_t count = 4;
    EXPECT_EQ(takeMessage(r.read(buf, 4)), "Unable to read from file '' (error " + ebadf + ").");
    EXPECT_EQ(takeMessage(r.readStreamed(buf, count)), "Unable to read from file '' (error " + ebadf + ").");
    // A failed readStreamed leaves count as it was, so a caller must check the error before
    // trusting the count.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(takeMessage(r.getSize(v)), "Unable to get file's '' size (error " + ebadf + ").");
    EXPECT_EQ(takeMessage(r.getPosition(v)), "Unable to get file's '' reading position (error " + ebadf + ").");
    EXPECT_EQ(takeMessage(r.setPosition(7)), "Unable to set file's '' reading position to 7 (error " + ebadf + ").");

    CFileWriter w;
    EXPECT_EQ(takeMessage(w.write("x", 1)), "Unable to write to file '' (error " + ebadf + ").");
    EXPECT_EQ(takeMessage(w.getSize(v)), "Unable to get file size of file '' (error " + ebadf + ").");
    EXPECT_EQ(takeMessage(w.getPosition(v)),
              "Unable to get file writing position for file '' (error " + ebadf + ").");
    EXPECT_EQ(takeMessage(w.setPosition(1)),
              "Unable to set file writing position for file '' (error " + ebadf + ").");
}

TEST_F(FileStreams, CloseClearsTheNameAndIsRepeatable) {
    const CString name = makeFile("f", "x");
    CFileReader r;
    // Closing a reader that was never opened is a success, not an invalid-handle error.
    EXPECT_EQ(r.close(), nullptr);
    ASSERT_EQ(r.open(name, 0), nullptr);
    EXPECT_EQ(r.close(), nullptr);
    EXPECT_TRUE(r.getName().isEmpty());
    EXPECT_EQ(r.close(), nullptr);
    // Reopening an open stream releases the first file.
    ASSERT_EQ(r.open(name, 0), nullptr);
    ASSERT_EQ(r.open(name, 0), nullptr);
    EXPECT_TRUE(r.isOpen());
}

TEST_F(FileStreams, WriterTruncatesOrAppends) {
    const CString name = makeFile("log", "first line");
    {
        CFileWriter w;
        ASSERT_EQ(w.open(name, 0, true), nullptr);
        uint64_t pos = 0;
        ASSERT_EQ(w.getPosition(pos), nullptr);
        // Appending starts at the end as soon as the file is open: "first line" has 10 characters.
        EXPECT_EQ(pos, 10u);
        ASSERT_EQ(w.write("+more", 5), nullptr);
    }  // the destructor closes
    EXPECT_EQ(readAll(name), "first line+more");
    {
        CFileWriter w;
        ASSERT_EQ(w.open(name, 0, false), nullptr);
        // Starts non-zero so that a getSize which left it untouched could not pass for an empty
        // file.
        uint64_t size = 1;
        ASSERT_EQ(w.getSize(size), nullptr);
        EXPECT_EQ(size, 0u);
        ASSERT_EQ(w.write("new", 3), nullptr);
        // Moving back overwrites in place without cutting the rest: "new" with 'E' at offset 1
        // becomes "nEw".
        ASSERT_EQ(w.setPosition(1), nullptr);
        ASSERT_EQ(w.write("E", 1), nullptr);
        EXPECT_EQ(w.close(), nullptr);
        EXPECT_TRUE(w.getName().isEmpty());
    }
    EXPECT_EQ(readAll(name), "nEw");
    CFileWriter w;
    ASSERT_EQ(w.open(CString(folder.file("created").c_str()), 0, true), nullptr);  // created when missing
    EXPECT_EQ(takeMessage(w.write("x", -1)), "Unable to write to file '" + folder.file("created") +
                                                 "' (required -1 bytes, written 0 bytes).");
}

TEST_F(FileStreams, PositionsAndSizesBeyond4GiB) {
    const CString name(folder.file("sparse").c_str());
    // Equals 5368709123. Cut to 32 bits it would be 1073741827, so a narrowed position or size
    // gives a visibly different result.
    const uint64_t far = (5ull << 30) + 3;  // low 32 bits small, high half non-zero
    {
        CFileWriter w;
        ASSERT_EQ(w.open(name, 0, false), nullptr);
        // Seeking past the end of the empty file is allowed; the one byte written there makes the
        // size far + 1.
        ASSERT_EQ(w.setPosition(far), nullptr);
        ASSERT_EQ(w.write("z", 1), nullptr);
        uint64_t size = 0;
        ASSERT_EQ(w.getSize(size), nullptr);
        EXPECT_EQ(size, far + 1);
    }
    CFileReader r;
    ASSERT_EQ(r.open(name, 0), nullptr);
    uint64_t size = 0;
    ASSERT_EQ(r.getSize(size), nullptr);
    EXPECT_EQ(size, far + 1);
    ASSERT_EQ(r.setPosition(far), nullptr);
    EXPECT_EQ(positionOf(r), far);
    char c = 0;
    ASSERT_EQ(r.read(&c, 1), nullptr);
    EXPECT_EQ(c, 'z');
}

TEST_F(FileStreams, NamesWithBackslashesAndNonAsciiCharacters) {
    const std::string path = folder.file("plain.bin");
    makeFile("plain.bin", "slashes");
    std::string backslashed = path;
    for (char& ch : backslashed) {
        if (ch == '/') ch = '\\';
    }
    CFileReader r;
    // Backslashes work as folder separators when the file is opened, so this finds the file
    // written under the slashed path.
    ASSERT_EQ(r.open(CString(backslashed.c_str()), 0), nullptr);
    EXPECT_EQ(toStd(r.getName()), backslashed);  // kept as given
    const std::string missing = backslashed + "x";
    CFileReader m;
    EXPECT_EQ(takeMessage(m.open(CString(missing.c_str()), 0)),
              "Unable to open file '" + missing + "' for reading (error " + std::to_string(ENOENT) +
                  ", flags 0).");

    // Narrow names hold Latin-1 codes, wide names UTF-16; the file system sees UTF-8.
    CString latin((folder.file("caf") + "\xE9").c_str());
    CFileWriter w;
    ASSERT_EQ(w.open(latin, 0, false), nullptr);
    EXPECT_TRUE(platform::fileExists(folder.file("caf\xC3\xA9")));

    CString wide(folder.file("x").c_str());
    wide.widen();
    const int32_t n = wide.length();
    // Makes room for three more 16-bit units; passing true keeps the path already in the string.
    wide.setLength(n + 3, true);
    wide.wideData()[n] = 0x20AC;
    wide.wideData()[n + 1] = 0xD83D;  // a surrogate pair: U+1F600
    wide.wideData()[n + 2] = 0xDE00;
    CFileWriter w2;
    ASSERT_EQ(w2.open(wide, 0, false), nullptr);
    // The three added units become seven bytes: three for U+20AC and four for the pair, which must
    // be joined first: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_TRUE(platform::fileExists(folder.file("x\xE2\x82\xAC\xF0\x9F\x98\x80")));
    EXPECT_EQ(fileSystemPath(wide), folder.file("x\xE2\x82\xAC\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace filestreamtest
}  // namespace qel
