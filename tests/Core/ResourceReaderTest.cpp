// Embedded resources: filling the map from a table, lookups, the file fallback and the table
// compiled in by qel_embed_resources().
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/PageMemory.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CResourceReader.h"
#include "kTestEmbedded.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/PageResidency.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace resourcereadertest {
namespace {

using test::TempFolder;
using test::takeEntries;
using test::takeMessage;

// A blob in the table layout: u32 LE length, then the body.
QEL_STDLIB_FALSE_POSITIVES_BEGIN
std::vector<uint8_t> blob(const std::string& body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 24)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
QEL_STDLIB_FALSE_POSITIVES_END

std::string readRest(CResourceReader& r) {
    std::string text(4096, '\0');
    int32_t count = 4096;
    EXPECT_EQ(r.readStreamed(text.data(), count), nullptr);
    text.resize(static_cast<size_t>(count));
    return text;
}

// Installs a test table and restores an empty map afterwards.
class Resources : public ::testing::Test {
protected:
    void install(const CResourceEntry* table) {
        CResourceReader::setResourceTable(table);
        CResourceReader::fillResourceMap();
    }
    void TearDown() override {
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
    }

    std::string writeFile(const std::string& leaf, const std::string& text) {
        const std::string path = folder.file(leaf);
        CFileWriter w;
        EXPECT_EQ(w.open(CString(path.c_str()), 0, false), nullptr);
        EXPECT_EQ(w.write(text.data(), static_cast<int32_t>(text.size())), nullptr);
        return path;
    }

    TempFolder folder;
    const std::vector<uint8_t> tree = blob("<tree/>");
    const std::vector<uint8_t> empty = blob("");
    const std::vector<uint8_t> dupOld = blob("old");
    const std::vector<uint8_t> dupNew = blob("new");
    const std::vector<uint8_t> hidden = blob("after the end");
};

TEST_F(Resources, EmbeddedBodiesAreReadInPlace) {
    const CResourceEntry table[] = {
        {tree.data(), "SharedData.xml"}, {empty.data(), "empty"}, {dupOld.data(), "dup"},
        {dupNew.data(), "dup"},          {nullptr, "ignored"},    {hidden.data(), "hidden"},
    };
    install(table);

    CResourceReader a;
    CResourceReader b;
    ASSERT_EQ(a.open(CString("SharedData.xml")), nullptr);
    ASSERT_EQ(b.open(CString("SharedData.xml"), CResourceReader::Lookup::EmbeddedOnly), nullptr);
    EXPECT_EQ(a.getData(), tree.data() + 4);  // in place, after the length
    uint64_t size = 0;
    ASSERT_EQ(a.getSize(size), nullptr);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(readRest(a), "<tree/>");
    EXPECT_EQ(a.getData(), nullptr);
    uint64_t pos = 1;
    ASSERT_EQ(b.getPosition(pos), nullptr);
    EXPECT_EQ(pos, 0u);  // readers are independent
    EXPECT_EQ(readRest(b), "<tree/>");

    ASSERT_EQ(a.open(CString("dup")), nullptr);
    EXPECT_EQ(readRest(a), "new");  // a later row replaces an earlier one

    ASSERT_EQ(a.open(CString("empty")), nullptr);
    char c;
    const std::vector<std::string> entries = takeEntries(a.read(&c, 1));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Premature end of memory resource while reading (pos 0, count 1, size 0).");
    EXPECT_NE(entries[2].find("Sources/Core/CResourceReader"), std::string::npos);

    // The fill stopped at the null blob.
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(CResourceReader::findEmbedded(CString("hidden"), body, length));
    EXPECT_TRUE(CResourceReader::findEmbedded(CString("empty"), body, length));
    EXPECT_EQ(length, 0u);
}

// Names are matched exactly; anything else goes to the file system (when allowed).
TEST_F(Resources, MissingNamesFallBackToFilesOnlyWhenAllowed) {
    const std::string path = writeFile("loose.xml", "<loose/>");
    const std::string shadowed = writeFile("shadowed.xml", "file bytes");
    const CResourceEntry table[] = {{tree.data(), "SharedData.xml"}, {tree.data(), shadowed.c_str()}, {nullptr, nullptr}};
    install(table);

    CResourceReader r;
    ASSERT_EQ(r.open(CString(path.c_str())), nullptr);
    EXPECT_EQ(r.getData(), nullptr);  // a file has no bytes in memory
    EXPECT_EQ(readRest(r), "<loose/>");

    ASSERT_EQ(r.open(CString(shadowed.c_str())), nullptr);
    EXPECT_EQ(readRest(r), "<tree/>");  // the embedded name wins over the file

    // Embedded-only: the existing file is not opened, and the reader stays unopened.
    EXPECT_EQ(takeMessage(r.open(CString(path.c_str()), CResourceReader::Lookup::EmbeddedOnly)),
              "Resource '" + path + "' is not embedded.");
    char c;
    EXPECT_EQ(r.getData(), nullptr);
    EXPECT_EQ(takeMessage(r.read(&c, 1)), "Resource reader used before a resource was opened.");

    const std::string enoent = std::to_string(ENOENT);
    struct Case {
        const char* name;
    };
    const Case misses[] = {{"shareddata.xml"}, {".\\SharedData.xml"}, {""}};
    for (const Case& m : misses) {
        SCOPED_TRACE(m.name);
        const std::vector<std::string> entries = takeEntries(r.open(CString(m.name)));
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0], std::string("Unable to open file '") + m.name + "' for reading (error " + enoent +
                                  ", flags 0).");
        EXPECT_NE(entries[2].find("Sources/Core/CResourceReader"), std::string::npos);
        EXPECT_EQ(takeMessage(r.open(CString(m.name), CResourceReader::Lookup::EmbeddedOnly)),
                  std::string("Resource '") + m.name + "' is not embedded.");
    }
}

// An embedded chunk is the module's own data: its zlib stream's Adler-32 is not computed, so a
// wrong trailer goes unnoticed there, while the same bytes from a file (opened by the same
// reader after the embedded body) fail the check.
TEST_F(Resources, OnlyAFilesChunkHasItsDataCheckCompared) {
    const std::string payload = "gain 1 freq 2 band 3 drive 4 mix 5 q 6 gain 7 freq 8";
    CByteBuffer data;
    data.assign(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()));
    CMemoryWriteBuffer sink;
    ASSERT_EQ(takeMessage(writeCompressedData(sink, data, chunkId("abnk"))), "");
    CByteBuffer written;
    sink.getData(written, false);
    std::string chunk(reinterpret_cast<const char*>(written.getData()), static_cast<size_t>(written.getLength()));
    chunk.back() = static_cast<char>(chunk.back() ^ 0x5A);  // the trailer's last byte
    const std::vector<uint8_t> body = blob(chunk);
    const CResourceEntry table[] = {{body.data(), "FactoryROM.cbf"}, {nullptr, nullptr}};
    install(table);
    const std::string path = writeFile("FactoryROM.cbf", chunk);

    CResourceReader r;
    CByteBuffer out;
    ASSERT_EQ(r.open(CString("FactoryROM.cbf")), nullptr);
    ASSERT_EQ(takeMessage(readCompressedData(r, out, chunkId("abnk"))), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength())),
              payload);
    ASSERT_EQ(r.open(CString(path.c_str())), nullptr);
    EXPECT_EQ(takeMessage(readCompressedData(r, out, chunkId("abnk"))),
              "zlib inflate error -3 (incorrect data check).");
}

// Asking whether a name is embedded leaves its body alone: the body lies in the module's image,
// where its first touch reads a page of the file. Here the body lies in pages that hold no
// memory until they are touched.
TEST_F(Resources, AskingForANameTouchesNoBody) {
    const size_t bytes = 4096;
    auto* area = static_cast<uint8_t*>(platform::allocatePages(bytes));
    ASSERT_NE(area, nullptr);
    const CResourceEntry table[] = {{area, "Skin.bin"}, {nullptr, nullptr}};
    install(table);
    EXPECT_TRUE(CResourceReader::isEmbedded(CString("Skin.bin")));
    EXPECT_FALSE(CResourceReader::isEmbedded(CString("Other.bin")));
    // -1: the system cannot tell (Windows).
    const int64_t untouched = test::residentPages(area, bytes);
    EXPECT_LE(untouched, 0);
    // The body itself is read in place: its length (0 here) comes from those pages.
    const uint8_t* body = nullptr;
    uint32_t length = 1;
    EXPECT_TRUE(CResourceReader::findEmbedded(CString("Skin.bin"), body, length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(body, area + 4);
    platform::freePages(area, bytes);
}

TEST_F(Resources, NullNameRowIsTheEmptyName) {
    const CResourceEntry table[] = {{tree.data(), nullptr}, {nullptr, nullptr}};
    install(table);
    CResourceReader r;
    ASSERT_EQ(r.open(CString(), CResourceReader::Lookup::EmbeddedOnly), nullptr);
    EXPECT_EQ(readRest(r), "<tree/>");
    install(nullptr);
    EXPECT_NE(takeMessage(r.open(CString(), CResourceReader::Lookup::EmbeddedOnly)), "");
}

// The table that tests/CMakeLists.txt embeds into this binary with qel_embed_resources().
TEST_F(Resources, TableGeneratedByTheBuild) {
    install(kTestEmbedded);
    CResourceReader r;
    ASSERT_EQ(r.open(CString("hello.txt"), CResourceReader::Lookup::EmbeddedOnly), nullptr);
    EXPECT_EQ(readRest(r), "Hello from an embedded file.\n");

    ASSERT_EQ(r.open(CString("data/blob.bin"), CResourceReader::Lookup::EmbeddedOnly), nullptr);
    std::vector<uint8_t> expected = {0, 255, 0x80, 0x7F};
    for (int i = 0; i < 296; ++i) expected.push_back(static_cast<uint8_t>(i * 7));
    uint64_t size = 0;
    ASSERT_EQ(r.getSize(size), nullptr);
    ASSERT_EQ(size, expected.size());
    const uint8_t* body = r.getData();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::memcmp(body, expected.data(), expected.size()), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(body - 4) % 4, 0u);  // blobs are 4-byte aligned

    EXPECT_EQ(kTestEmbedded[2].blob, nullptr);  // two rows, then the end row
}

}  // namespace
}  // namespace resourcereadertest
}  // namespace qel
