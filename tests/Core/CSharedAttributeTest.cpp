// Shared attributes: loading, the "dstr" body, writes followed by every instance, failed writes kept for the session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinksTestUtil.h"
#include "Platform/Platform.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CSharedAttribute.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace csharedattributetest {
namespace {

using linktest::EventRoot;
using linktest::LogCapture;
using linktest::str;

// Chunk id the tests pass to the stores. A body under it is a four-byte count, low byte first,
// then that many bytes of UTF-8 text: "Dark" is stored as 04 00 00 00 and its four letters.
constexpr uint32_t kText = chunkId("dstr");

// Records the origin of every notification of one item.
class OriginProbe : public CBridge {
public:
    void onNotify(const CBridgeNotification* record) override {
        // A null record is kept as a null origin, so the length of the list still equals the
        // number of notifications.
        origins.push_back(record ? record->origin : nullptr);
    }
    // Addresses for comparison only; they are not dereferenced.
    std::vector<const void*> origins;
};

// SetUp calls this before each test, but the initialiser of the local static runs once per
// process, so the table is built and registered a single time. The cast to void keeps the
// otherwise unread flag from raising a warning.
void registerClass() {
    static const bool done = [] {
        auto* table = new CClassTable;
        CSharedAttribute::buildClassTable(table);
        // The name must match the one given to tree.add, which creates objects by class name.
        creatorRegistry().findOrInsert(CString("test:links-shared"))->value = {
            &CSharedAttribute::create, table};
        return true;
    }();
    (void)done;
}

// The length is passed explicitly because bodies contain zero bytes; a C-string conversion of the
// "true" body would stop after its first count byte.
std::string bytesText(const CByteBuffer& b) {
    return b.isEmpty() ? std::string()
                       : std::string(reinterpret_cast<const char*>(b.getData()), b.getLength());
}

// Takes std::string rather than C text so that zero bytes in the count survive. For the same
// reason callers give literals with an explicit length, such as 8 for the count and "Dark".
CByteBuffer rawBytes(const std::string& s) {
    CByteBuffer b;
    b.assign(s.data(), static_cast<int32_t>(s.size()));
    return b;
}

// Every store folder below a fresh temporary user folder; both process stores start afresh.
class CSharedAttributeTest : public ::testing::Test {
protected:
    // Registration has to come before the first tree.add of the class. The folders are already in
    // place by then, since members are constructed before SetUp runs.
    void SetUp() override { registerClass(); }

    // A shared attribute below parent, configured and initialised; attributes in pairs.
    CSharedAttribute* make(EventRoot& tree, const char* name,
                           std::initializer_list<std::pair<const char*, const char*>> attrs,
                           CError** error = nullptr) {
        // The cast relies on registerClass having tied this class name to
        // CSharedAttribute::create. All attributes are set before init, which reads them.
        auto* sa = static_cast<CSharedAttribute*>(tree.add(tree.root, "test:links-shared", name));
        for (const auto& [key, value] : attrs) {
            CError* err = sa->setAttribute(key, value, false);
            EXPECT_EQ(err, nullptr);
        }
        // With an out-pointer the error goes to the caller and the test does not fail here.
        // Without one, an error fails the test with its first entry as the message, and is then
        // destroyed.
        CError* err = sa->init();
        if (error != nullptr) {
            *error = err;
        } else {
            EXPECT_EQ(err, nullptr) << (err ? str(err->entry(0)) : "");
            CError::destroy(err);
        }
        // The object is returned even when init failed, so that a test can inspect the state it
        // was left in.
        return sa;
    }
    static std::string attr(CObject* object, const char* name) {
        return str(object->getAttrString(name));
    }

    // gtest constructs a new fixture for each test, so items written by one test are not found by
    // the next.
    test::TempAppDataFolders m_folders;
};

// The same item name holds "Dark" in the local store and "Global" in the global one, so the loaded
// text shows which store was read. "def-value" is expected only where no item exists.
TEST_F(CSharedAttributeTest, InitLoadsTheItemOrTheDefaultIntoTheMirroredAttribute) {
    LogCapture log;
    // Bodies prepared in the local store: plain text, the empty text, an unreadable count.
    g_localData.writeValue(CString("sa-load-text"), rawBytes(std::string("\x04\0\0\0Dark", 8)),
                           nullptr, kText);
    // Four zero bytes are a count of 0: an item that exists and holds the empty text.
    g_localData.writeValue(CString("sa-load-empty"), rawBytes(std::string(4, '\0')), nullptr,
                           kText);
    // The count bytes 01 F0 00 00 read as 0xF001 = 61441, one above the limit of 61440, although
    // only three bytes of text follow.
    g_localData.writeValue(CString("sa-load-long"), rawBytes(std::string("\x01\xF0\0\0abc", 7)),
                           nullptr, kText);
    g_globalData.writeValue(CString("sa-load-text"), rawBytes(std::string("\x06\0\0\0Global", 10)),
                            nullptr, kText);
    // Drops whatever the preparation logged, so that the check after the loop covers the loads
    // alone.
    log.take();

    struct Case {
        const char* dataName;  // "" : named like the object
        const char* isGlobal;  // null: absent
        const char* expected;
    };
    const Case cases[] = {
        {"sa-load-text", nullptr, "Dark"},      // local store when "is-global" is absent
        {"sa-load-text", "false", "Dark"},
        {"sa-load-text", "true", "Global"},
        {"sa-load-empty", nullptr, ""},         // an empty text is a value, not a miss
        {"sa-load-missing", nullptr, "Military"},
        {"", nullptr, "Military"},              // item named like the object, none stored
    };
    EventRoot tree;
    int n = 0;
    for (const Case& c : cases) {
        // Names run from "sa0" to "sa5" and match no stored item, so the last case, with its empty
        // "data-name", has to end at the default.
        const std::string name = "sa" + std::to_string(n++);
        std::vector<std::pair<const char*, const char*>> attrs = {
            {"attribute", "palette-name"}, {"def-value", "Military"}, {"data-name", c.dataName}};
        // A null leaves the attribute out altogether; absent and "false" are separate cases.
        if (c.isGlobal) attrs.push_back({"is-global", c.isGlobal});
        // Not built with make, which takes an initializer_list and so cannot accept a list
        // assembled at run time.
        auto* sa = static_cast<CSharedAttribute*>(tree.add(tree.root, "test:links-shared", name.c_str()));
        for (const auto& [key, value] : attrs) ASSERT_EQ(sa->setAttribute(key, value, false), nullptr);
        ASSERT_EQ(sa->init(), nullptr);
        EXPECT_EQ(attr(sa, "palette-name"), c.expected) << c.dataName << " " << (c.isGlobal ? c.isGlobal : "");
        // After init dataName holds the name really used: an empty "data-name" has been replaced
        // by the object's own name, "sa5" in the last case.
        EXPECT_EQ(str(sa->dataName), c.dataName[0] ? c.dataName : name);
    }
    // Falling back to the default for a missing item is normal and logs nothing.
    EXPECT_TRUE(log.take().empty());

    // A count above 61440: the rejection is logged and the attribute becomes empty.
    CSharedAttribute* tooLong = make(tree, "long", {{"attribute", "v"}, {"data-name", "sa-load-long"},
                                                    {"def-value", "default"}});
    // Unlike a missing item, a rejected body does not bring in "def-value" when there is no
    // "valid-values" rule.
    EXPECT_EQ(attr(tooLong, "v"), "");
    std::vector<std::string> lines = log.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("too long"), std::string::npos) << lines[0];
}

// A stored text outside "valid-values" (damaged, hand-edited, another version's) costs its user
// that setting only: the attribute gets "def-value", a debug-log line says so, and the item is
// left as it is. Without "valid-values" every text is a value.
TEST_F(CSharedAttributeTest, AStoredTextOutsideTheValidValuesGivesTheDefaultWithALogLine) {
    LogCapture log;
    EventRoot shared;  // the shared tree's palettes
    // The inner call adds "pal" and the outer one adds "Military" below it. The children of "pal"
    // are the names that the rule "shared::pal.*" accepts.
    shared.add(shared.add(shared.root, "core:object", "pal"), "core:object", "Military");
    shared.add(shared.root->findObject(CString("pal")), "core:object", "Blue");
    // The shared root is global while this tree is a local, so the previous root is kept to be put
    // back in the last statement.
    CObject* oldShared = sharedRoot();
    setSharedRoot(shared.root);

    struct Case {
        const char* rule;
        const char* def;
        const char* body;  // the stored "dstr" body; null: none stored
        const char* expected;
    };
    const std::string damagedCount("\x01\xF0\0\0abc", 7);
    const Case cases[] = {
        {"shared::pal.*", "Military", "Blue", "Blue"},
        {"shared::pal.*", "Military", "Dark", "Military"},        // names no palette
        {"shared::pal.*", "Military", "", "Military"},
        {"shared::pal.*", "Military", "pal", "Military"},
        {"shared::pal.*", "Military", "Blue.x", "Military"},      // no path below a name
        {"shared::pal.*", "Military", nullptr, "Military"},
        {"0.01..8", "1.0", "1.25", "1.25"},
        {"0.01..8", "1.0", "8", "8"},
        {"0.01..8", "1.0", "8.5", "1.0"},                         // out of range
        {"0.01..8", "1.0", "-1", "1.0"},
        {"0.01..8", "1.0", "1,25", "1.0"},                        // not a whole number text
        {"0.01..8", "1.0", "1.25x", "1.0"},
        {"0.01..8", "1.0", "nan", "1.0"},
        {"0.01..8", "1.0", "", "1.0"},
        {"0..1", "0.8", "0.5000", "0.5000"},
        {"true|false|1|0", "true", "false", "false"},
        {"true|false|1|0", "true", "0", "0"},
        {"true|false|1|0", "true", "2", "true"},
        {"true|false|1|0", "true", "TRUE", "true"},
        {"true|false|1|0", "true", "#~x~#", "true"},
        {"true|false|1|0", "false", "", "false"},
        {"-1|0|1|2", "1", "-1", "-1"},
        {"-1|0|1|2", "1", "3", "1"},
        {"", "Military", "", ""},                                 // no rule: the empty text holds
        {"", "Military", "anything", "anything"},
    };
    EventRoot tree;
    int n = 0;
    for (const Case& c : cases) {
        // A null body is replaced in the trace text, because appending a null char pointer to a
        // std::string is undefined.
        SCOPED_TRACE(std::string(c.rule) + " / " + (c.body ? c.body : "(none)"));
        // Each case has its own item, and the object carries the same name, so no "data-name" is
        // needed and no case sees the body of an earlier one.
        const std::string item = "sa-valid-" + std::to_string(n++);
        if (c.body != nullptr) {
            const uint32_t length = static_cast<uint32_t>(std::string(c.body).size());
            // Copies the four bytes of the count as they lie in memory; on a little-endian machine
            // "Blue" gives 04 00 00 00. The explicit 4 keeps the zero bytes.
            std::string body(reinterpret_cast<const char*>(&length), 4);
            g_localData.writeValue(CString(item.c_str()), rawBytes(body + c.body), nullptr, kText);
        }
        log.take();
        CSharedAttribute* sa = make(tree, item.c_str(), {{"attribute", "v"}, {"def-value", c.def}, {"valid-values", c.rule}});
        EXPECT_EQ(attr(sa, "v"), c.expected);
        const std::vector<std::string> lines = log.take();
        // A fallback means that a text was stored and something else came out: "8.5" giving "1.0"
        // counts, a null body does not. Accepted texts come back unchanged, so "0.5000" is not
        // shortened to "0.5" and plain comparison is enough.
        const bool fellBack = c.body != nullptr && std::string(c.expected) != c.body;
        // One line for each fallback, and silence for an accepted or missing item.
        ASSERT_EQ(lines.size(), fellBack ? 1u : 0u) << ::testing::PrintToString(lines);
        if (fellBack) {
            EXPECT_NE(lines[0].find("Stored item '" + item + "' holds '" + c.body + "'"), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("'" + std::string(c.def) + "' is used instead"), std::string::npos) << lines[0];
        }
        // The item stays as it was stored.
        CByteBuffer stored;
        g_localData.readValue(CString(item.c_str()), stored, kText, true);
        // Only presence is compared: loading must neither remove a refused item nor write the
        // default for a missing one.
        EXPECT_EQ(stored.isEmpty(), c.body == nullptr);
    }

    // A body that does not read (its count too long) falls back as well: the rejection is
    // logged, then the fallback.
    g_localData.writeValue(CString("sa-valid-long"), rawBytes(damagedCount), nullptr, kText);
    log.take();
    CSharedAttribute* tooLong = make(tree, "sa-valid-long", {{"attribute", "v"}, {"def-value", "0.5"}, {"valid-values", "0..1"}});
    EXPECT_EQ(attr(tooLong, "v"), "0.5");
    const std::vector<std::string> longLines = log.take();
    // Front and back are checked separately, so other lines may stand between the rejection and
    // the fallback.
    ASSERT_GE(longLines.size(), 2u);
    EXPECT_NE(longLines.front().find("too long"), std::string::npos) << longLines.front();
    // The rejected body counts as the empty text, hence "holds ''". That is outside 0..1, so the
    // default applies here, whereas without a rule the attribute would stay empty.
    EXPECT_NE(longLines.back().find("holds '', which is not one of '0..1'; '0.5' is used instead"), std::string::npos)
        << longLines.back();

    // A later write of a text outside them, by anyone, gives the default too when "update" runs.
    CSharedAttribute* later = make(tree, "sa-valid-later", {{"attribute", "v"}, {"def-value", "true"}, {"valid-values", "true|false"}});
    ASSERT_EQ(later->setValue(CString("false")), nullptr);
    tree.bridge.dispatch(tree.root);
    EXPECT_EQ(attr(later, "v"), "false");
    // setValue takes the text without an error; the rule is applied when the queued "update" loads
    // the item.
    ASSERT_EQ(later->setValue(CString("maybe")), nullptr);
    tree.bridge.dispatch(tree.root);
    // The result is "def-value", not the last valid text, which was "false".
    EXPECT_EQ(attr(later, "v"), "true");
    setSharedRoot(oldShared);
}

// The error comes from init, since make has already set the other attributes without one.
TEST_F(CSharedAttributeTest, MissingAttributeNameFailsBeforeAnythingIsBoundOrRead) {
    EventRoot tree;
    CError* err = nullptr;
    CSharedAttribute* sa = make(tree, "ui-scale", {{"def-value", "1.0"}}, &err);
    std::vector<std::string> entries = linktest::entries(err);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "No attached attribute name specified.");
    // The second entry gives the source file and, after " // ", the name of the failing object.
    EXPECT_NE(entries[1].find("Sources/Core/CSharedAttribute.cpp"), std::string::npos);
    EXPECT_NE(entries[1].find(" // ui-scale"), std::string::npos);
    // A null target shows that init stopped before attaching to a store, so later writes cannot
    // reach this object.
    EXPECT_EQ(sa->dataBridge.getTarget(), nullptr);
}

// Two trees with separate queues stand for independent parts of a program that share one item.
// Writer and reader differ in object name and mirrored attribute and meet only through the item
// name.
TEST_F(CSharedAttributeTest, AWriteReachesEveryInstanceOnTheItemThroughUpdate) {
    EventRoot first;
    EventRoot second;
    CSharedAttribute* writer = make(first, "ui-color-scheme",
                                    {{"attribute", "palette-name"}, {"def-value", "Military"}});
    CSharedAttribute* reader = make(second, "scheme", {{"attribute", "colors"},
                                                       {"data-name", "ui-color-scheme"}});
    // The control: the same item name in the global store, which a local write must leave alone.
    CSharedAttribute* otherStore = make(second, "ui-color-scheme", {{"attribute", "palette-name"},
                                                                    {"is-global", "true"},
                                                                    {"def-value", "Global"}});
    // An attribute bound to the writer's mirrored attribute follows it.
    CObject* view = first.add(first.root, "core:object", "view");
    ASSERT_EQ(view->setAttribute("palette", "{*/ui-color-scheme palette-name}", false), nullptr);
    EXPECT_EQ(attr(view, "palette"), "Military");
    // The reader has no "def-value" and nothing is stored yet, so it starts out empty.
    EXPECT_EQ(attr(reader, "colors"), "");

    OriginProbe probe;
    const CString item("ui-color-scheme");
    // The probe listens to the store directly, without a queue, so it can be checked right after
    // setValue and before any dispatch.
    probe.setTarget(&g_localData, &item);

    EXPECT_EQ(writer->setValue(CString("Dark")), nullptr);
    EXPECT_EQ(probe.origins, std::vector<const void*>{writer});  // the writer is the origin
    // Nothing changes before the queued "update" runs.
    EXPECT_EQ(attr(writer, "palette-name"), "Military");
    ASSERT_EQ(first.bridge.copies.size(), 1u);
    // One copy only, although this tree holds two shared attributes: the one on the global store
    // is not told.
    ASSERT_EQ(second.bridge.copies.size(), 1u);
    EXPECT_EQ(str(first.bridge.copies[0]->find("listener-proc")->value.toString()), "update");
    EXPECT_EQ(str(first.bridge.copies[0]->find("sender")->value.toString()), "ui-color-scheme");
    // The sender is the object's name, not the item's, so the reader appears as "scheme".
    EXPECT_EQ(str(second.bridge.copies[0]->find("sender")->value.toString()), "scheme");

    // dispatch returns how many queued notifications it delivered. The writer too changes its
    // attribute only here, through its own queued "update".
    EXPECT_EQ(first.bridge.dispatch(first.root), 1);
    EXPECT_EQ(second.bridge.dispatch(second.root), 1);
    EXPECT_EQ(attr(writer, "palette-name"), "Dark");
    EXPECT_EQ(attr(view, "palette"), "Dark");
    EXPECT_EQ(attr(reader, "colors"), "Dark");
    EXPECT_EQ(attr(otherStore, "palette-name"), "Global");

    // The same text again still tells everyone.
    writer->setValue(CString("Dark"));
    // The earlier dispatches emptied both queues, so 2 counts this write alone, one copy for each
    // tree.
    EXPECT_EQ(first.bridge.copies.size() + second.bridge.copies.size(), 2u);
    // The store is global and outlives this local probe, so the probe is detached first.
    probe.setTarget(nullptr, nullptr);
}

TEST_F(CSharedAttributeTest, TheItemBodyIsOneStreamStringInADstrChunk) {
    EventRoot tree;
    CSharedAttribute* sa = make(tree, "sa-body", {{"attribute", "v"}, {"is-global", "true"}});
    sa->setValue(CString("true"));
    CString wide;
    // Shows that the count is in bytes: these two characters are stored with a count of 5.
    wide.setUtf8("\xC3\xA9\xE2\x82\xAC");  // U+00E9 U+20AC: two and three UTF-8 bytes
    CSharedAttribute* other = make(tree, "sa-body2", {{"attribute", "v"}, {"is-global", "true"}});
    other->setValue(wide);

    // Read back from the files (the cache is dropped first).
    g_globalData.resetForTesting();
    CByteBuffer body;
    g_globalData.readValue(CString("sa-body"), body, kText, true);
    EXPECT_EQ(bytesText(body), std::string("\x04\0\0\0true", 8));
    g_globalData.readValue(CString("sa-body2"), body, kText, true);
    EXPECT_EQ(bytesText(body), std::string("\x05\0\0\0\xC3\xA9\xE2\x82\xAC", 9));
    // The buffer still holds the previous body, so its being empty afterwards shows that a read
    // under another chunk id also clears it.
    g_globalData.readValue(CString("sa-body"), body, chunkId("dstx"), true);
    EXPECT_TRUE(body.isEmpty());  // the chunk id is "dstr"

    tree.bridge.dispatch(tree.root);
    // Completes the round trip: the five stored bytes become the same two characters again.
    EXPECT_EQ(CString::compare(other->getAttrString("v"), wide), 0);
}

TEST_F(CSharedAttributeTest, AnUnwritableItemStillChangesForTheSessionAndTellsEveryone) {
    // The user folder would lie below a regular file: the store refuses every write.
    CFileWriter blocker;
    ASSERT_EQ(blocker.open(CString((m_folders.path() + "/plain-file").c_str()), 0, false), nullptr);
    ASSERT_EQ(blocker.close(), nullptr);
    // No directory can be created below a regular file, so creating the store's folder fails
    // whatever the permissions are.
    m_folders.moveUserFolder(m_folders.path() + "/plain-file/data");
    LogCapture log;

    EventRoot first;
    EventRoot second;
    CSharedAttribute* writer = make(first, "ui-show-hints",
                                    {{"attribute", "show-hints"}, {"def-value", "true"}});
    CSharedAttribute* reader = make(second, "ui-show-hints", {{"attribute", "show-hints"},
                                                              {"def-value", "true"}});
    CObject* view = first.add(first.root, "core:object", "view");
    ASSERT_EQ(view->setAttribute("hints", "{*/ui-show-hints show-hints}", false), nullptr);
    log.take();

    // The caller gets no error although nothing reached the disk; the failure is reported in the
    // log only.
    EXPECT_EQ(writer->setValue(CString("false")), nullptr);
    std::vector<std::string> lines = log.take();
    bool named = false;
    for (const std::string& line : lines) {
        // One matching line is enough, as the store may log lines of its own as well.
        named = named || line.find("'ui-show-hints' could not be stored") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the failure goes to the debug log";
    first.bridge.dispatch(first.root);
    second.bridge.dispatch(second.root);
    EXPECT_EQ(attr(writer, "show-hints"), "false");
    // The reader is in another tree and did not write, so it can have "false" only from the value
    // kept for the session.
    EXPECT_EQ(attr(reader, "show-hints"), "false");
    EXPECT_EQ(attr(view, "hints"), "false");

    // A shared attribute created later in the session sees the session value too.
    CSharedAttribute* late = make(second, "late", {{"attribute", "x"},
                                                   {"data-name", "ui-show-hints"},
                                                   {"def-value", "true"}});
    // Its own default is "true", so this "false" has to come from the session value.
    EXPECT_EQ(attr(late, "x"), "false");

    // Once the store can write again, a stored value supersedes the session one.
    g_localData.resetForTesting();
    m_folders.moveUserFolder(m_folders.path() + "/user2");
    // This time the former reader writes, with a text not used before, so a leftover session value
    // of "false" would show up in the checks below.
    reader->setValue(CString("maybe"));
    first.bridge.dispatch(first.root);
    second.bridge.dispatch(second.root);
    EXPECT_EQ(attr(writer, "show-hints"), "maybe");
    EXPECT_EQ(attr(late, "x"), "maybe");
}

// Here the folder itself is usable and only the file fails, a later point of failure than in the
// previous test.
TEST_F(CSharedAttributeTest, AFileThatCannotBeWrittenStillChangesTheValue) {
    const std::string userDir = m_folders.path() + "/user/Tavrelo/Audio Plug-Ins/Corvantis/";
    // Puts a directory where the store's temporary file would go. The "blocker" inside keeps it
    // non-empty, so it can neither be opened as a file nor be removed by a plain delete.
    ASSERT_EQ(platform::createDirectoryPath(
                  userDir + linktest::str(CApplicationData::tempFileName(CString("sa-disk"))) +
                  "/blocker"),
              0);
    LogCapture log;
    EventRoot tree;
    CSharedAttribute* a = make(tree, "a", {{"attribute", "v"}, {"data-name", "sa-disk"}});
    CSharedAttribute* b = make(tree, "b", {{"attribute", "w"}, {"data-name", "sa-disk"}});
    a->setValue(CString("7"));
    EXPECT_FALSE(log.take().empty());
    // Both attributes are in one tree and on one item, so a single write queues two updates, the
    // writer's own included.
    EXPECT_EQ(tree.bridge.dispatch(tree.root), 2);
    EXPECT_EQ(attr(a, "v"), "7");
    EXPECT_EQ(attr(b, "w"), "7");
}

TEST_F(CSharedAttributeTest, ReleasedAttributesHearNothingMore) {
    EventRoot tree;
    CSharedAttribute* kept = make(tree, "kept", {{"attribute", "v"}, {"data-name", "sa-release"}});
    CSharedAttribute* gone = make(tree, "gone", {{"attribute", "v"}, {"data-name", "sa-release"}});
    // Both objects name the same item and therefore share one key in the store, under which two
    // bridges are registered.
    EXPECT_EQ(g_localData.bridgeCount(kept->dataBridge.getKey()), 2);
    // Destroying the object has to take its bridge off the store's list; otherwise the next write
    // would notify freed memory.
    CObject::destroyTree(gone);
    EXPECT_EQ(g_localData.bridgeCount(kept->dataBridge.getKey()), 1);
    kept->setValue(CString("x"));
    // One copy, for the surviving attribute.
    EXPECT_EQ(tree.bridge.copies.size(), 1u);
    EXPECT_EQ(tree.bridge.dispatch(tree.root), 1);
    EXPECT_EQ(attr(kept, "v"), "x");
}

}  // namespace
}  // namespace csharedattributetest
}  // namespace qel
