// Tree loading and child creation: trees compiled by treec at build time, sibling numbering,
// run-time templates, and damaged trees that must be rejected without reading outside.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CStringPool.h"
#include "Sources/Core/CTemplateRecord.h"
#include "kTestTrees.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel {
namespace cobjecttreetest {
namespace {

using test::TempFolder;
using test::takeEntries;
using test::takeMessage;
using test::toStd;

// Life-cycle calls and attribute handler runs of probe objects, in order.
std::vector<std::string> gLog;

// Created for "loader:probe": logs its life cycle and the handler runs of "value"; a "fail"
// attribute makes its handler fail.
class CProbe : public CObject {
public:
    CError* init() override {
        gLog.push_back("init " + toStd(fullName));
        return CObject::init();
    }
    CError* applyDeferredAttributes() override {
        gLog.push_back("apply " + toStd(fullName));
        return CObject::applyDeferredAttributes();
    }
    CError* initChilds() override {
        gLog.push_back("initChilds " + toStd(fullName));
        return CObject::initChilds();
    }
    static CObject* create(CClassTable* table) { return createObject<CProbe>(table); }
    static void build(CClassTable* table) {
        CObject::buildClassTable(table);
        table->setAttrHandler("value", [](CObject* o, CAttributeValue* v) -> CError* {
            gLog.push_back("value " + toStd(o->fullName) + "=" + toStd(v->toString()));
            return nullptr;
        });
        table->setAttrHandler("fail", [](CObject* o, CAttributeValue*) -> CError* {
            return QEL_ERROR_NAMED(o->fullName, "probe failed");
        });
    }
};

// A class no template makes, for the class check of createChild.
class COtherProbe : public CObject {};

// Entered before every test: other suites of the binary may reset the registry.
void registerProbe() {
    static CClassTable* table = [] {
        static CClassTable built;
        CProbe::build(&built);
        return &built;
    }();
    creatorRegistry().findOrInsert(CString("loader:probe"))->value = {CProbe::create, table};
}

CObject* newRoot() {
    CObject* root = CObject::create(&baseClassTable());
    root->setupRoot();
    return root;
}

std::vector<std::string> childNames(CObject* o) {
    std::vector<std::string> out;
    for (CObject* c : o->children) out.push_back(toStd(c->getAttrString("name")));
    return out;
}

CObject* child(CObject* o, const char* name) {
    for (CObject* c : o->children) {
        if (c->getAttrString("name") == name) return c;
    }
    return nullptr;
}

bool hasAttr(CObject* o, const char* name) {
    return o->attributes.find(CString(name)) != nullptr;
}

std::string attr(CObject* o, const char* name) {
    return toStd(o->getAttrString(name));
}

// A tree in the binary format from its strings and node bytes (after the pool).
std::vector<uint8_t> makeTree(const std::vector<std::string>& strings, const std::vector<uint8_t>& nodes) {
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    uint32_t pool = static_cast<uint32_t>(4 * strings.size());
    for (const std::string& s : strings) pool += static_cast<uint32_t>(s.size() + 1);
    put32(static_cast<uint32_t>(strings.size()));
    put32(pool);
    uint32_t offset = static_cast<uint32_t>(4 * strings.size());
    for (const std::string& s : strings) {
        put32(offset);
        offset += static_cast<uint32_t>(s.size() + 1);
    }
    for (const std::string& s : strings) out.insert(out.end(), s.c_str(), s.c_str() + s.size() + 1);
    out.insert(out.end(), nodes.begin(), nodes.end());
    return out;
}

// A resource blob (u32 length, body) in a block of exactly its size, so that a read past the
// body is a heap overflow that the sanitizer reports.
struct ExactBlob {
    explicit ExactBlob(const std::vector<uint8_t>& body) : size(body.size() + 4), bytes(new uint8_t[body.size() + 4]) {
        const uint32_t n = static_cast<uint32_t>(body.size());
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(n >> (8 * i));
        if (n) std::memcpy(bytes.get() + 4, body.data(), n);
    }
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
};

// Strings and nodes of a small valid tree: a root with an attribute, a probe child with a
// grandchild, and a template "t" whose body has one attribute and one child.
const std::vector<std::string> kSmallStrings = {"", "loader:probe", "a", "value", "1", "b", "template", "t"};
const std::vector<uint8_t> kSmallNodes = {
    0, 0, 0, 0,                       // root record header
    0, 1, 0, 3, 0, 4, 0, 2, 0,        // root: value = 1, 2 children
    1, 0, 2, 0,                       // loader:probe "a"
    0, 1, 0, 3, 0, 4, 0, 1, 0,        //   value = 1, 1 child
    1, 0, 5, 0, 0, 0, 0, 0, 0,        //   loader:probe "b", empty
    6, 0, 7, 0,                       // template "t"
    1, 1, 0, 22, 0, 0, 0,             //   instance tag loader:probe, 22 bytes
    1, 0, 0, 0, 0, 1, 0, 3, 0, 4, 0,  //   body: tag, name 0, value = 1
    1, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0,  //   1 child: loader:probe "b", empty
};

class ObjectTree : public ::testing::Test {
protected:
    void SetUp() override {
        registerProbe();
        gLog.clear();
        install(kTestTrees);
        // Trees built while a shared root exists stay writable.
        shared = newRoot();
        setSharedRoot(shared);
        root = newRoot();
    }
    void TearDown() override {
        CObject::destroyTree(root);
        setSharedRoot(nullptr);
        CObject::destroyTree(shared);
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
    }
    static void install(const CResourceEntry* table) {
        CResourceReader::setResourceTable(table);
        CResourceReader::fillResourceMap();
    }
    // Loads body as the resource "tree" into a fresh root; returns the error record.
    CError* loadBytes(const std::vector<uint8_t>& body, CObject* into) {
        blob = std::make_unique<ExactBlob>(body);
        table[0] = {blob->bytes.get(), "tree"};
        table[1] = {nullptr, nullptr};
        install(table);
        return into->loadFromResource(CString("tree"), true);
    }

    CObject* shared = nullptr;
    CObject* root = nullptr;
    std::unique_ptr<ExactBlob> blob;
    CResourceEntry table[2] = {};
};

TEST_F(ObjectTree, SmallTreeHelperIsValid) {
    const std::vector<uint8_t> tree = makeTree(kSmallStrings, kSmallNodes);
    ASSERT_EQ(loadBytes(tree, root), nullptr);
    EXPECT_EQ(root->children.count(), 2);
}

// The tree compiled from tests/Core/data/tree_test.xml at build time, loaded in place.
TEST_F(ObjectTree, LoadsCompiledTreeWithLifeCycleInOrder) {
    ASSERT_EQ(root->loadFromResource(CString("tests/TreeTest.xml"), true), nullptr);

    EXPECT_EQ(root->state, kStateComplete);
    EXPECT_EQ(attr(root, "title"), "Test tree");
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"first", "p#5", "p", "p#6", "loader:item", "x", "x#1", "bare"}));

    CObject* first = child(root, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(childNames(first), (std::vector<std::string>{"leaf", "leaf#1", "plain"}));
    EXPECT_EQ(toStd(child(first, "leaf")->fullName), "first.leaf");
    EXPECT_EQ(attr(child(first, "leaf#1"), "full-name"), "first.leaf#1");
    EXPECT_EQ(first->getAttrInt("value"), 1);
    EXPECT_FALSE(hasAttr(first, "is-hidden"));        // "false" on a fresh object: skipped
    EXPECT_EQ(attr(first, "mode"), "False");          // only the exact "false" is skipped
    EXPECT_FALSE(hasAttr(child(first, "plain"), "empty"));
    EXPECT_EQ(toStd(child(first, "plain")->tag), "loader:unknown");
    EXPECT_EQ(dynamic_cast<CProbe*>(child(first, "plain")), nullptr);
    EXPECT_NE(dynamic_cast<CProbe*>(first), nullptr);
    // UTF-8 decoded: u-umlaut and sharp s stay 8-bit, the smiley widens the string.
    EXPECT_EQ(test::units(first->getAttrString("label")),
              (std::vector<uint16_t>{'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x263A}));

    // Attributes, init, deferred handlers, each child complete, initChilds.
    const std::vector<std::string> firstLog(gLog.begin(), gLog.begin() + 14);
    EXPECT_EQ(firstLog, (std::vector<std::string>{
                            "init first", "apply first", "value first=1",
                            "init first.leaf", "apply first.leaf", "value first.leaf=2", "initChilds first.leaf",
                            "init first.leaf#1", "apply first.leaf#1", "value first.leaf#1=3", "initChilds first.leaf#1",
                            "initChilds first", "init p#5", "apply p#5"}));
    for (CObject* c : first->children) EXPECT_EQ(c->state, kStateComplete);

    // Template holders: plain objects in state 4 with no children, registered by name; a
    // second holder named x is x#1. Bodies of an embedded tree are borrowed.
    CObject* holder = child(root, "loader:item");
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->templateRecord, nullptr);
    EXPECT_EQ(holder->state, kStateComplete);
    EXPECT_EQ(holder->children.count(), 0);
    EXPECT_TRUE(holder->templateRecord->isBorrowed());
    EXPECT_EQ(toStd(holder->templateRecord->getTag()), "loader:probe");
    for (const char* name : {"loader:item", "x", "x#1", "bare"}) {
        const CStringPtrMap::Node* n = root->templates.find(CString(name));
        ASSERT_NE(n, nullptr) << name;
        EXPECT_EQ(n->value, child(root, name)) << name;
    }
    EXPECT_EQ(root->templates.count(), 4);
    // One pool for the load, held by the four records only.
    EXPECT_EQ(holder->templateRecord->getPool()->referenceCount(), 4);
}

// The product's shared tree loads even where the audio classes are not registered (their
// tags then make plain objects), and its top level is the "audio" node.
TEST_F(ObjectTree, SharedDataTreeLoads) {
    ASSERT_EQ(root->loadFromResource(CString("SharedData.xml"), true), nullptr);
    EXPECT_EQ(root->state, kStateComplete);
    EXPECT_NE(child(root, "audio"), nullptr);
    EXPECT_FALSE(hasAttr(root, "title"));
}

// Run-init false: children are created and completed, the object's own life cycle is left out.
TEST_F(ObjectTree, RunInitFalseLeavesTheObjectItself) {
    CObject* probe = nullptr;
    ASSERT_EQ(root->addChild(probe, CString("loader:probe"), CString("ui"), false), nullptr);
    gLog.clear();
    ASSERT_EQ(probe->loadFromResource(CString("SharedData.xml"), false), nullptr);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(probe->state, kStateConstructed);

    ASSERT_EQ(probe->loadFromResource(CString("tests/TreeTest.xml"), false), nullptr);
    EXPECT_EQ(probe->state, kStateConstructed);
    EXPECT_EQ(gLog.front(), "init ui.first");
    EXPECT_EQ(child(probe, "first")->state, kStateComplete);
    EXPECT_EQ(attr(probe, "title"), "Test tree");
}

// A tree read from a file: the same objects, template bodies copied out of the temporary buffer.
TEST_F(ObjectTree, LoadsTreeFromFileAndCopiesBodies) {
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(CResourceReader::findEmbedded(CString("tests/TreeTest.xml"), body, length));
    TempFolder folder;
    const std::string path = folder.file("tree.bin");
    {
        CFileWriter w;
        ASSERT_EQ(w.open(CString(path.c_str()), 0, false), nullptr);
        ASSERT_EQ(w.write(body, static_cast<int32_t>(length)), nullptr);
    }
    ASSERT_EQ(root->loadFromResource(CString(path.c_str()), true), nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"first", "p#5", "p", "p#6", "loader:item", "x", "x#1", "bare"}));
    CObject* holder = child(root, "loader:item");
    ASSERT_NE(holder->templateRecord, nullptr);
    EXPECT_FALSE(holder->templateRecord->isBorrowed());

    CObject* made = nullptr;
    ASSERT_EQ(root->createChild(made, CString("loader:item"), CString("item"), true), nullptr);
    EXPECT_EQ(attr(made, "value"), "from template");
    EXPECT_EQ(childNames(made), (std::vector<std::string>{"part", "inner"}));
    ASSERT_NE(child(made, "inner"), nullptr);
    ASSERT_NE(child(made, "inner")->templateRecord, nullptr);
    EXPECT_FALSE(child(made, "inner")->templateRecord->isBorrowed());
}

TEST_F(ObjectTree, MissingResourceCreatesNothing) {
    EXPECT_NE(takeEntries(root->loadFromResource(CString("no such tree.bin"), true)).size(), 0u);
    EXPECT_EQ(root->children.count(), 0);
    EXPECT_EQ(root->state, kStateConstructed);
}

// Sibling names: base before the first "#", explicit free numbers kept, taken ones replaced
// by the base's counter.
TEST_F(ObjectTree, NamesChildrenWithSiblingNumbers) {
    const std::vector<std::pair<std::vector<const char*>, std::vector<std::string>>> cases = {
        {{"p", "p", "p"}, {"p", "p#1", "p#2"}},
        {{"a#5", "a", "a"}, {"a#5", "a", "a#6"}},
        {{"a", "a#5", "a", "a#5"}, {"a", "a#5", "a#1", "a#2"}},
        {{"a#0", "b#x", "c#007", "d#0x10", "e#"}, {"a", "b", "c#7", "d#16", "e"}},
        {{"q#x", "q"}, {"q", "q#1"}},
    };
    for (const auto& [given, expected] : cases) {
        CObject* parent = newRoot();
        std::vector<std::string> names;
        for (const char* name : given) {
            CObject* c = nullptr;
            ASSERT_EQ(parent->addChild(c, CString("loader:probe"), CString(name), false), nullptr);
            names.push_back(attr(c, "name"));
            EXPECT_EQ(c->parent, parent);
            EXPECT_EQ(c->root, parent);
            EXPECT_EQ(c->state, kStateConstructed);  // addChild does not initialise
        }
        EXPECT_EQ(names, expected) << given.front();
        CObject::destroyTree(parent);
    }
}

TEST_F(ObjectTree, FullNamesAndTypedNameAttribute) {
    CObject* a = nullptr;
    CObject* b = nullptr;
    CObject* n = nullptr;
    ASSERT_EQ(root->addChild(a, CString("loader:probe"), CString("a"), false), nullptr);
    ASSERT_EQ(a->addChild(b, CString("loader:probe"), CString("b"), false), nullptr);
    ASSERT_EQ(b->addChild(n, CString("core:object"), CString("12"), false), nullptr);
    EXPECT_EQ(toStd(a->fullName), "a");
    EXPECT_EQ(toStd(b->fullName), "a.b");
    EXPECT_EQ(attr(n, "full-name"), "a.b.12");
    CAttributeValue& name = n->attributes.find(CString("name"))->value;
    EXPECT_EQ(name.type(), CAttributeValue::Type::Integer);
    EXPECT_EQ(name.getInt(), 12);
    EXPECT_EQ(toStd(name.toString()), "12");
    EXPECT_TRUE(gLog.empty());  // no handler ran for "name" or "full-name"
    EXPECT_EQ(b->children.count(), 1);
    EXPECT_EQ(b->children[0], n);
}

// A tag without creator gives a plain object and a log line naming the parent, except for
// the holder tags "template" and "content".
TEST_F(ObjectTree, UnknownTagsMakePlainObjectsAndLogLines) {
    const std::string logPath = ::testing::TempDir() + "object_tree_test_log.txt";
    setDebugLogPath(logPath.c_str());
    CObject* panel = nullptr;
    CObject* c = nullptr;
    ASSERT_EQ(root->addChild(panel, CString("loader:probe"), CString("panel"), false), nullptr);
    for (const char* tag : {"loader:unknown", "template", "content"}) {
        ASSERT_EQ(panel->addChild(c, CString(tag), CString("n"), false), nullptr);
        EXPECT_EQ(c->classTable, &baseClassTable());
        EXPECT_EQ(toStd(c->tag), tag);
    }
    setDebugLogPath(nullptr);
    std::ifstream file(logPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "Creating CObject \"n\" (tag \"loader:unknown\") // panel\r\n");
}

TEST_F(ObjectTree, ReadOnlyParentRefusesChildren) {
    root->isReadOnly = true;
    CObject* c = root;  // must be reset to null
    const std::vector<std::string> entries = takeEntries(root->addChild(c, CString("loader:probe"), CString("x"), false));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Error adding child to read-only object.");
    EXPECT_NE(entries[1].find("Sources/Core/CObject"), std::string::npos);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(root->children.count(), 0);
}

// createChild with a template: the attribute map first, then the body, then the pending map;
// the body's children and templates come along.
TEST_F(ObjectTree, CreatesChildFromTemplateInAttributeOrder) {
    ASSERT_EQ(root->loadFromResource(CString("tests/TreeTest.xml"), true), nullptr);
    CObject* holder = child(root, "loader:item");
    CStringPool* pool = holder->templateRecord->getPool();
    CObject* first = child(root, "first");

    CAttributeMap given;
    given.findOrInsert(CString("color"))->value.setFromText("blue");
    given.findOrInsert(CString("extra"))->value.setFromText("5");
    CAttributeMap pending;
    pending.findOrInsert(CString("value"))->value.setFromText("pending");

    gLog.clear();
    CProbe* made = nullptr;
    ASSERT_EQ(first->createChild(made, CString("loader:item"), CString("item"), true, &pending, &given), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(toStd(made->tag), "loader:probe");
    EXPECT_EQ(made->pendingTemplate, holder);
    EXPECT_EQ(made->state, kStateChildsInitialized);
    EXPECT_EQ(attr(made, "value"), "pending");   // pending map over the template
    EXPECT_EQ(attr(made, "color"), "red");       // template over the attribute map
    EXPECT_EQ(made->getAttrInt("extra"), 5);
    EXPECT_EQ(childNames(made), (std::vector<std::string>{"part", "inner"}));
    EXPECT_EQ(toStd(child(made, "part")->fullName), "first.item.part");
    EXPECT_EQ(attr(child(made, "part"), "value"), "7");
    ASSERT_NE(made->templates.find(CString("inner")), nullptr);
    EXPECT_EQ(pool->referenceCount(), 5);  // the nested template's record

    // The deferred handler of "value" ran once, before the body's children were built.
    const std::vector<std::string> expected = {"init first.item", "apply first.item", "value first.item=pending",
                                               "init first.item.part", "apply first.item.part",
                                               "value first.item.part=7", "initChilds first.item.part",
                                               "initChilds first.item"};
    EXPECT_EQ(gLog, expected);

    // An instance of the nested template, found through the new object's own templates.
    CObject* inner = nullptr;
    ASSERT_EQ(made->createChild(inner, CString("inner"), CString("in"), true), nullptr);
    EXPECT_EQ(attr(inner, "value"), "inner body");

    CObject::destroyTree(made);
    EXPECT_EQ(pool->referenceCount(), 4);
}

TEST_F(ObjectTree, CreateChildFailures) {
    ASSERT_EQ(root->loadFromResource(CString("tests/TreeTest.xml"), true), nullptr);
    const int32_t before = root->children.count();

    CObject* made = nullptr;
    std::vector<std::string> e = takeEntries(root->createChild(made, CString("nope"), CString("n"), true));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "Run-time template 'nope' does not exist.");
    EXPECT_EQ(made, nullptr);

    // "bare" makes a plain CObject: the class check fails and the object is gone again.
    COtherProbe* other = nullptr;
    e = takeEntries(root->createChild(other, CString("bare"), CString("b"), true));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "Object of invalid class created (child tag 'bare', child name 'b').");
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(root->children.count(), before);
    EXPECT_EQ(child(root, "b"), nullptr);

    // A plain object from a template whose instance tag has no creator.
    ASSERT_EQ(root->createChild(made, CString("bare"), CString("b"), true), nullptr);
    EXPECT_EQ(toStd(made->tag), "loader:unknown");
    EXPECT_EQ(dynamic_cast<CProbe*>(made), nullptr);

    // Without the template check the name is taken as a registry tag.
    ASSERT_EQ(root->createChild(made, CString("loader:probe"), CString("direct"), false), nullptr);
    EXPECT_NE(dynamic_cast<CProbe*>(made), nullptr);
    EXPECT_EQ(made->pendingTemplate, nullptr);

    // An error of the life cycle leaves the child attached and returned.
    CAttributeMap failing;
    failing.findOrInsert(CString("fail"))->value.setFromText("1");
    CObject* bad = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(bad, CString("loader:probe"), CString("bad"), false, nullptr, &failing)),
              "probe failed");
    EXPECT_NE(bad, nullptr);
    EXPECT_EQ(child(root, "bad"), bad);
}

// Templates visible from an object: its own and its ancestors' (nearest first), then the
// shared root's.
TEST_F(ObjectTree, FindsTemplatesNearestFirstThenShared) {
    ASSERT_EQ(shared->loadFromResource(CString("tests/TreeTest.xml"), true), nullptr);
    // root's own template "x" (value "mine"), not the shared root's (value "x0").
    const std::vector<uint8_t> tree = makeTree({"", "template", "x", "loader:probe", "value", "mine"},
                                               {0, 0, 0, 0, 0, 0, 0, 1, 0,               // root, 1 child
                                                1, 0, 2, 0, 1, 3, 0, 13, 0, 0, 0,        // template x
                                                3, 0, 0, 0, 0, 1, 0, 4, 0, 5, 0, 0, 0});  // value = mine
    ASSERT_EQ(loadBytes(tree, root), nullptr);
    CObject* mid = nullptr;
    ASSERT_EQ(root->createChild(mid, CString("core:object"), CString("mid"), false), nullptr);

    EXPECT_TRUE(mid->findTemplate(CString("x")));
    EXPECT_TRUE(mid->findTemplate(CString("loader:item")));  // from the shared root
    EXPECT_FALSE(mid->findTemplate(CString("inner")));      // nested in a body, not listed

    CObject* made = nullptr;
    ASSERT_EQ(mid->createChild(made, CString("x"), CString("m"), true), nullptr);
    EXPECT_EQ(attr(made, "value"), "mine");
    ASSERT_EQ(mid->createChild(made, CString("x#1"), CString("m"), true), nullptr);
    EXPECT_EQ(attr(made, "value"), "x1");
    EXPECT_EQ(attr(made, "name"), "m#1");
}

// A failing node stops the load; the children completed before it stay, the failing one goes.
TEST_F(ObjectTree, FailingChildIsRemovedAndEarlierOnesStay) {
    const std::vector<uint8_t> tree = makeTree({"", "loader:probe", "ok", "bad", "fail", "1", "late"},
                                               {0, 0, 0, 0, 0, 0, 0, 3, 0,             // root, 3 children
                                                1, 0, 2, 0, 0, 0, 0, 0, 0,             // ok
                                                1, 0, 3, 0, 0, 1, 0, 4, 0, 5, 0, 0, 0,  // bad: fail = 1
                                                1, 0, 6, 0, 0, 0, 0, 0, 0});           // late
    const std::vector<std::string> e = takeEntries(loadBytes(tree, root));
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[0], "probe failed");
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(root->state, kStateDeferredApplied);  // its initChilds never ran
    bool namesBad = false;
    for (const std::string& entry : e) namesBad |= entry.find("// bad") != std::string::npos;
    EXPECT_TRUE(namesBad);
}

// Damaged trees: every truncation and a table of corrupted fields fail with an error and never
// read outside the data (the blob is an exact heap block, checked under the sanitizers).
TEST_F(ObjectTree, RejectsTruncatedTrees) {
    const std::vector<uint8_t> tree = makeTree(kSmallStrings, kSmallNodes);
    for (size_t n = 0; n < tree.size(); ++n) {
        CObject* target = newRoot();
        CError* err = loadBytes(std::vector<uint8_t>(tree.begin(), tree.begin() + static_cast<ptrdiff_t>(n)), target);
        EXPECT_NE(err, nullptr) << "length " << n;
        CError::destroy(err);
        CObject::destroyTree(target);
    }
}

TEST_F(ObjectTree, RejectsCorruptedTrees) {
    const std::vector<uint8_t> good = makeTree(kSmallStrings, kSmallNodes);
    const size_t nodes = good.size() - kSmallNodes.size();  // offset of the root record
    auto patch = [&](std::vector<std::pair<size_t, uint8_t>> bytes) {
        std::vector<uint8_t> t = good;
        for (auto [at, v] : bytes) t[at] = v;
        return t;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> tree;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"negative count", patch({{3, 0x80}}), "does not fit"},
        {"pool past the data", patch({{5, 0x10}}), "does not fit"},
        {"pool smaller than its offsets", patch({{4, 8}}), "does not fit"},
        {"negative offset", patch({{11, 0xFF}}), "string 0 at offset"},
        {"offset past the pool", patch({{8 + 4 * 7, 0xF0}}), "string 7 at offset"},
        {"unterminated last string", patch({{nodes - 1, 'x'}}), "string 7 at offset"},
        {"attribute name index", patch({{nodes + 7, 8}}), "attribute name index 8"},
        {"attribute value index", patch({{nodes + 9, 0xFF}, {nodes + 10, 0xFF}}), "attribute value index 65535"},
        {"child tag index", patch({{nodes + 13, 0x40}}), "child tag index"},
        {"child name index", patch({{nodes + 15, 9}}), "child name index 9"},
        {"attribute count", patch({{nodes + 5, 0xFF}, {nodes + 6, 0xFF}}), "Object tree damaged"},
        {"child count", patch({{nodes + 11, 3}}), "runs past the end"},
        {"template tag index", patch({{nodes + 40, 0x30}}), "template tag index"},
        {"template length", patch({{nodes + 42, 23}}), "template body runs past the end"},
        {"template length top bit", patch({{nodes + 45, 0x80}}), "template body runs past the end"},
    };
    for (const Case& c : cases) {
        CObject* target = newRoot();
        const std::vector<std::string> e = takeEntries(loadBytes(c.tree, target));
        ASSERT_FALSE(e.empty()) << c.what;
        EXPECT_NE(e[0].find(c.message), std::string::npos) << c.what << ": " << e[0];
        CObject::destroyTree(target);
    }
}

// A body that is damaged inside fails when it is instantiated, not when it is loaded.
TEST_F(ObjectTree, RejectsDamagedTemplateBodyOnUse) {
    std::vector<uint8_t> nodes = kSmallNodes;
    nodes[nodes.size() - 9] = 0x77;  // tag index of the body's child
    ASSERT_EQ(loadBytes(makeTree(kSmallStrings, nodes), root), nullptr);
    CObject* made = nullptr;
    const std::vector<std::string> e = takeEntries(root->createChild(made, CString("t"), CString("m"), true));
    ASSERT_FALSE(e.empty());
    EXPECT_NE(e[0].find("child tag index"), std::string::npos) << e[0];
    EXPECT_EQ(attr(made, "value"), "1");  // attributes came first; the child stays attached
}

TEST_F(ObjectTree, RejectsTreesNestedTooDeeply) {
    std::vector<uint8_t> nodes = {0, 0, 0, 0, 0, 0, 0, 1, 0};  // root with one child
    for (int i = 0; i < 400; ++i) nodes.insert(nodes.end(), {1, 0, 0, 0, 0, 0, 0, 1, 0});
    nodes.insert(nodes.end(), {1, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<std::string> e = takeEntries(loadBytes(makeTree({"", "core:object"}, nodes), root));
    ASSERT_FALSE(e.empty());
    EXPECT_NE(e[0].find("nested deeper"), std::string::npos) << e[0];
    EXPECT_EQ(root->children.count(), 0);
}

}  // namespace
}  // namespace cobjecttreetest
}  // namespace qel
