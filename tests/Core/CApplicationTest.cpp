// Framework start-up: factory rows, creator registry, class tables, shared root and tree roots.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Sources/Core/CApplication.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"
#include "kTestTrees.h"

namespace qel {
namespace capplicationtest {
namespace {

// Narrows each character with a cast, so the result is faithful only for text whose characters fit
// in a char. The strings expected in these tests are plain ASCII.
std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// Copies the entries out so that a test can destroy the error at once and still check its text. A
// null error gives an empty vector, so an unexpected success shows up as a wrong size in the next
// assertion.
std::vector<std::string> entries(const CError* err) {
    std::vector<std::string> out;
    if (err != nullptr) {
        for (int32_t i = 0; i < err->count(); ++i) out.push_back(str(err->entry(i)));
    }
    return out;
}

// With position 0, rfind can match only at the very start, so a prefix found later in the text
// does not count.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Builders record the tag order in which they ran.
std::vector<std::string> g_built;

// Adds nothing to its base. Its own dynamic type lets a dynamic_cast tell whether the registered
// creator made an object or a plain CObject was made instead.
class Probe : public CObject {};

// The base builder supplies the events common to the tables. "only-a" is a marker on top, by which
// the tests see that tables are not shared between rows.
void buildA(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("only-a", [](CObject*) -> CError* { return nullptr; });
    g_built.push_back("a");
}
void buildB(CClassTable* table) {
    CObject::buildClassTable(table);
    g_built.push_back("b");
}
void buildC(CClassTable* table) {
    CObject::buildClassTable(table);
    g_built.push_back("c");
}

// The end row is recognised by its null blob, so its name is not compared. A name that is not in
// the table gives null, and the fixture dereferences the result directly, so the names it asks for
// must exist in the table.
const CResourceEntry* findRow(const CResourceEntry* table, const char* name) {
    for (; table->blob != nullptr; ++table) {
        if (std::strcmp(table->name, name) == 0) return table;
    }
    return nullptr;
}

// A body that is no object tree: 4 bytes where the header wants more.
const uint8_t kDamagedBlob[] = {4, 0, 0, 0, 'j', 'u', 'n', 'k'};

// Gives each test an empty registry, no shared root, a log file and a fresh application, and puts
// the process-wide state back afterwards. A test installs its tables first and then calls init or
// the single start-up steps itself.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other suites of this binary register creators once per process and may hold a shared
        // root: both are kept aside and put back afterwards.
        for (const auto& node : creatorRegistry()) saved.emplace_back(node.key, node.value);
        savedShared = sharedRoot();
        // Detached before the reset, so the reset sees no shared root and cannot reach a tree that
        // belongs to another suite.
        setSharedRoot(nullptr);
        CApplication::resetForTesting();
        g_built.clear();

        logPath = ::testing::TempDir() + "application_test_log.txt";
        // Set before the application is made, so what is logged from here on goes to the file that
        // log() reads.
        setDebugLogPath(logPath.c_str());
        app = new CApplication;
    }
    void TearDown() override {
        // A test that finalizes the application itself sets app to null, which keeps this from
        // happening twice.
        if (app != nullptr) CApplication::finalize(app);
        setDebugLogPath(nullptr);
        CApplication::resetForTesting();
        // Has to follow the reset: records put back earlier would be part of what is being reset.
        // The same holds for the shared root below.
        for (const auto& [tag, record] : saved) creatorRegistry().findOrInsert(tag)->value = record;
        setSharedRoot(savedShared);
        // The factory rows are locals of the test and the resource rows are a member of this
        // fixture, so neither table may stay installed once the test is over.
        CApplication::setFactoryTable(nullptr);
        CResourceReader::setResourceTable(nullptr);
        // Names mapped by one test must not be found by the next; the duplicate tag test relies on
        // "SharedData.xml" being unknown until the map is filled.
        CResourceReader::freeResourceMap();
    }

    // "SharedData.xml" served by the given blob (the loader test tree when null).
    void installSharedData(const uint8_t* blob) {
        if (blob == nullptr) blob = findRow(kTestTrees, "tests/TreeTest.xml")->blob;
        resources[0] = {blob, "SharedData.xml"};
        // The intact tree stays available under its own name even when "SharedData.xml" is served
        // by a damaged blob.
        resources[1] = {findRow(kTestTrees, "tests/TreeTest.xml")->blob, "tests/TreeTest.xml"};
        // A null blob ends the table, the same rule findRow goes by.
        resources[2] = {nullptr, nullptr};
        CResourceReader::setResourceTable(resources);
    }

    // Threads making their first roots at once, each loading the loader test tree; every one
    // succeeds.
    template <int N>
    void makeRootsAtOnce(CObject* (&roots)[N]) {
        // Each thread writes only its own slot of errors and roots, so no lock is needed here. The
        // slots are read after the joins.
        CError* errors[N] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < N; ++t) {
            // The index is captured by value because the loop goes on changing it while the
            // threads run. The other captures can be references, as each thread is joined before
            // this function returns.
            threads.emplace_back([&, t] {
                errors[t] = CApplication::initRootObject(app, roots[t], CString("tests/TreeTest.xml"));
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < N; ++t) {
            // An EXPECT lets the loop continue after a failure, so the errors of the remaining
            // threads are destroyed as well.
            EXPECT_EQ(errors[t], nullptr);
            CError::destroy(errors[t]);
        }
    }

    // Reads the whole file again on each call, so it shows what has been written up to that
    // moment. Binary mode keeps the "\r\n" line ends as written on every platform. A file that
    // cannot be opened gives an empty string.
    std::string log() {
        std::ifstream file(logPath, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Lists direct children only, in their order in the tree.
    static std::vector<std::string> childNames(CObject* object) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < object->children.count(); ++i)
            names.push_back(str(object->children[i]->getAttrString("name")));
        return names;
    }

    std::vector<std::pair<CString, CCreatorRecord>> saved;
    // Null when no other suite had a shared root; TearDown then simply puts null back.
    CObject* savedShared = nullptr;
    std::string logPath;
    CApplication* app = nullptr;
    // A member rather than a local of installSharedData, because the table is still read after
    // that function has returned. It has room for two trees and the end row.
    CResourceEntry resources[3] = {};
};

TEST_F(ApplicationTest, InitRegistersEveryRowWithItsOwnTableAndLoadsTheSharedTree) {
    // Two tags share a class, as the plain-object tags do; "loader:probe" is used by the tree.
    const CCreatorEntry rows[] = {
        {"loader:probe", &CObject::createObject<Probe>, &buildA},
        {"test:plain", &CObject::create, &buildB},
        {"test:plain-too", &CObject::create, &buildB},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);

    ASSERT_EQ(CApplication::init(app), nullptr);

    // A builder runs once per row, not once per class or per builder: the two plain tags share
    // creator and builder, yet "b" appears twice and three tables exist.
    EXPECT_EQ(g_built, (std::vector<std::string>{"a", "b", "b"}));
    ASSERT_EQ(classTables().count(), 3);
    ASSERT_EQ(creatorRegistry().count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const CCreatorRegistry::Node* node = creatorRegistry().find(rows[i].tag);
        ASSERT_NE(node, nullptr) << rows[i].tag;
        EXPECT_EQ(node->value.creator, rows[i].creator);
        EXPECT_EQ(node->value.classTable, classTables()[i]) << "one table per row, in row order";
        EXPECT_NE(classTables()[i]->eventMap.find("release-child-bridged"), nullptr);
    }
    EXPECT_NE(classTables()[0]->eventMap.find("only-a"), nullptr);
    EXPECT_EQ(classTables()[1]->eventMap.find("only-a"), nullptr);
    EXPECT_NE(baseClassTable().eventMap.find("release-child-bridged"), nullptr);
    // Exactly one event, so neither the marker of buildA nor anything else from a row has ended up
    // in the base table.
    EXPECT_EQ(baseClassTable().eventMap.count(), 1);

    // The shared tree was loaded through the registry: its probes are Probe objects with the
    // registered table; "loader:unknown" has no creator and became a plain object.
    CObject* shared = sharedRoot();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->state, kStateComplete);
    // The shared root belongs to no notify server, hence the id -1. The root of an instance has a
    // server of its own and id 0.
    EXPECT_EQ(shared->notifyServer, nullptr);
    EXPECT_EQ(shared->listenerId, -1);
    EXPECT_EQ(shared->classTable, &baseClassTable());
    EXPECT_FALSE(shared->isReadOnly);
    EXPECT_EQ(childNames(shared).front(), "first");
    CObject* first = shared->findChild(CString("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<Probe*>(first), nullptr);
    EXPECT_EQ(first->classTable, classTables()[0]);
    CObject* plain = first->findChild(CString("plain"));
    ASSERT_NE(plain, nullptr);
    // The cast must fail here: this child is a plain CObject, and its table is the base table
    // rather than one made for a row.
    EXPECT_EQ(dynamic_cast<Probe*>(plain), nullptr);
    EXPECT_EQ(plain->classTable, &baseClassTable());

    EXPECT_NE(log().find("Initializing application...\r\n"), std::string::npos);
}

TEST_F(ApplicationTest, TablesLeftToTheirFirstUseAreFilledOnceWhenTheirClassIsFirstMade) {
    const CCreatorEntry rows[] = {
        {"loader:probe", &CObject::createObject<Probe>, &buildA},
        {"test:plain", &CObject::create, &buildB},
        {"test:never", &CObject::create, &buildC},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);

    // Registration still happens within init. Only the filling of the tables and the loading of
    // the shared tree are put off.
    ASSERT_EQ(CApplication::init(app, CApplication::SharedTree::OnFirstRoot,
                                 CApplication::ClassTables::OnFirstUse),
              nullptr);
    // Every row is registered with its own table in row order, and none is filled yet.
    EXPECT_TRUE(g_built.empty());
    ASSERT_EQ(classTables().count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const CCreatorRegistry::Node* node = creatorRegistry().find(rows[i].tag);
        ASSERT_NE(node, nullptr) << rows[i].tag;
        EXPECT_EQ(node->value.classTable, classTables()[i]);
        // Zero means that even the base events are missing, so the table exists but its builder
        // has not run at all.
        EXPECT_EQ(classTables()[i]->eventMap.count(), 0);
    }

    // Threads making their first roots at once: the shared tree's probes fill their table
    // once, before any of them is used, and a table of a class nobody makes stays empty.
    constexpr int kThreads = 4;
    CObject* roots[kThreads] = {};
    // The threads compete for two delayed steps, loading the shared tree and filling the
    // "loader:probe" table. g_built is a plain vector without a lock, so it too depends on a
    // builder running once and not in parallel.
    makeRootsAtOnce(roots);
    // Five trees use the probe class, the shared one and one per thread, yet "a" is recorded once.
    // The absence of "b" and "c" shows that unused classes were left alone.
    EXPECT_EQ(g_built, std::vector<std::string>{"a"});
    CObject* first = sharedRoot()->findChild(CString("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<Probe*>(first), nullptr);
    EXPECT_EQ(first->classTable, classTables()[0]);
    EXPECT_NE(first->classTable->eventMap.find("only-a"), nullptr);
    EXPECT_NE(first->classTable->eventMap.find("release-child-bridged"), nullptr);
    for (int t = 0; t < kThreads; ++t) {
        // A thread that failed leaves its root null. The check turns that into a failed assertion
        // instead of a crash.
        CObject* probe = roots[t] != nullptr ? roots[t]->findChild(CString("first")) : nullptr;
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->classTable, classTables()[0]);
        // A root handed out by initRootObject belongs to the caller, which has to destroy it.
        CObject::destroyTree(roots[t]);
    }
    EXPECT_EQ(classTables()[2]->eventMap.count(), 0);

    // An object made through the registry by hand fills its table the same way.
    CObject* plain = nullptr;
    // The new object is a child of the shared root and goes away with that tree, so it is not
    // destroyed here.
    ASSERT_EQ(sharedRoot()->addChild(plain, CString("test:plain"), CString("made"), false), nullptr);
    EXPECT_EQ(g_built, (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(plain->classTable->eventMap.find("release-child-bridged"), nullptr);
}

TEST_F(ApplicationTest, RowsLeftToTheFirstRootAreRegisteredByItOnce) {
    const CCreatorEntry rows[] = {
        {"loader:probe", &CObject::createObject<Probe>, &buildA},
        {"test:plain", &CObject::create, &buildB},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);

    // With registration put off as well, init leaves registry, class tables and shared root empty;
    // the first root has to do the three steps in order.
    ASSERT_EQ(CApplication::init(app, CApplication::SharedTree::OnFirstRoot,
                                 CApplication::ClassTables::OnFirstUse,
                                 CApplication::Registration::OnFirstRoot),
              nullptr);
    EXPECT_TRUE(creatorRegistry().isEmpty());
    EXPECT_EQ(classTables().count(), 0);
    EXPECT_EQ(sharedRoot(), nullptr);

    // Threads making their first roots at once: one registers the rows before the shared tree
    // is loaded, and every root sees them.
    constexpr int kThreads = 4;
    CObject* roots[kThreads] = {};
    makeRootsAtOnce(roots);
    // Two rows and four threads still give two records and two tables. A second pass over the rows
    // would add tables and run into the error for a tag that is already registered.
    ASSERT_EQ(creatorRegistry().count(), 2);
    ASSERT_EQ(classTables().count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const CCreatorRegistry::Node* node = creatorRegistry().find(rows[i].tag);
        ASSERT_NE(node, nullptr) << rows[i].tag;
        EXPECT_EQ(node->value.classTable, classTables()[i]);
    }
    CObject* first = sharedRoot()->findChild(CString("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<Probe*>(first), nullptr);
    for (int t = 0; t < kThreads; ++t) {
        CObject* probe = roots[t] != nullptr ? roots[t]->findChild(CString("first")) : nullptr;
        ASSERT_NE(probe, nullptr);
        // A Probe in the thread's own tree proves that the rows were registered before that tree
        // was loaded; without a creator the child would be a plain object.
        EXPECT_NE(dynamic_cast<Probe*>(probe), nullptr);
        CObject::destroyTree(roots[t]);
    }
}

TEST_F(ApplicationTest, ADuplicateTagLeftToTheFirstRootFailsItAndEveryLaterRoot) {
    const CCreatorEntry rows[] = {
        {"test:a", &CObject::create, &buildA},
        {"test:b", &CObject::create, &buildB},
        {"test:a", &CObject::createObject<Probe>, &buildC},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);

    // Succeeds although the table has a duplicate, because the rows are not looked at until a root
    // is made.
    ASSERT_EQ(CApplication::init(app, CApplication::SharedTree::OnFirstRoot,
                                 CApplication::ClassTables::AtStart,
                                 CApplication::Registration::OnFirstRoot),
              nullptr);
    // The second round shows that the failure lasts: a registry filled only in part must not be
    // taken for a finished one by a later root.
    for (int round = 0; round < 2; ++round) {
        CObject* root = nullptr;
        CError* err = CApplication::initRootObject(app, root, CString());
        ASSERT_NE(err, nullptr) << round;
        const std::vector<std::string> lines = entries(err);
        CError::destroy(err);
        ASSERT_GE(lines.size(), 1u);
        // The first entry is the original message. Entries added on the way up come after it, so
        // their number is left open here.
        EXPECT_EQ(lines[0], "Creator for 'test:a' has already been registered.") << round;
        EXPECT_EQ(root, nullptr);
        // The shared tree is not loaded on a part of the factory.
        EXPECT_EQ(sharedRoot(), nullptr);
    }
    // The first registration stands.
    const CCreatorRegistry::Node* a = creatorRegistry().find("test:a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.creator, &CObject::create);
}

TEST_F(ApplicationTest, FirstRowWithoutCreatorRegistersNothingButStillLoads) {
    const CCreatorEntry rows[] = {
        {nullptr, nullptr, nullptr},
        {"test:never", &CObject::create, &buildA},  // past the end row: never read
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);

    // The end of the table is recognised in its very first row, so the loop over the rows does
    // nothing and start-up goes on with the resources.
    ASSERT_EQ(CApplication::init(app), nullptr);

    EXPECT_TRUE(g_built.empty());
    EXPECT_EQ(classTables().count(), 0);
    EXPECT_TRUE(creatorRegistry().isEmpty());
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    // Finding the name proves that the resource map was filled even though there was nothing to
    // register.
    EXPECT_TRUE(CResourceReader::findEmbedded(CString("tests/TreeTest.xml"), body, length));
    ASSERT_NE(sharedRoot(), nullptr);
    EXPECT_EQ(sharedRoot()->state, kStateComplete);
    // Eight is the number of direct children in the loader test tree, so this has to change along
    // with that tree.
    EXPECT_EQ(childNames(sharedRoot()).size(), 8u);
}

TEST_F(ApplicationTest, NoFactoryTableAtAllIsAnEmptyTable) {
    // No factory table is set here, and TearDown of an earlier test leaves it null.
    installSharedData(nullptr);
    ASSERT_EQ(CApplication::init(app), nullptr);
    EXPECT_TRUE(creatorRegistry().isEmpty());
    EXPECT_NE(sharedRoot(), nullptr);
}

TEST_F(ApplicationTest, DuplicateTagStopsStartUpAfterItsBuilderRan) {
    const CCreatorEntry rows[] = {
        {"test:a", &CObject::create, &buildA},
        {"test:b", &CObject::create, &buildB},
        {"test:a", &CObject::createObject<Probe>, &buildC},
        {"test:late", &CObject::create, &buildC},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);

    CError* err = CApplication::init(app);
    ASSERT_NE(err, nullptr);
    const std::vector<std::string> lines = entries(err);
    CError::destroy(err);
    // One message and two source locations: the error starts in the registry code of CObject, and
    // CApplication adds its own entry when passing it on.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Creator for 'test:a' has already been registered.");
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CObject")) << lines[1];
    EXPECT_TRUE(startsWith(lines[2], "Sources/Core/CApplication")) << lines[2];

    // The rejected row was built and its table kept; the first registration stands.
    EXPECT_EQ(g_built, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(classTables().count(), 3);
    const CCreatorRegistry::Node* a = creatorRegistry().find("test:a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.creator, &CObject::create);
    EXPECT_EQ(a->value.classTable, classTables()[0]);
    EXPECT_EQ(creatorRegistry().find("test:late"), nullptr);
    // Neither the resource map nor the shared tree was touched.
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    // Resources are mapped only after registration has succeeded, so the name is still unknown
    // although its table is installed.
    EXPECT_FALSE(CResourceReader::findEmbedded(CString("SharedData.xml"), body, length));
    EXPECT_EQ(sharedRoot(), nullptr);

    // Finalized by hand so that the closing message can be checked in the log; the null keeps
    // TearDown from doing it again.
    CApplication::finalize(app);
    app = nullptr;
    EXPECT_NE(log().find("Finalizing application...\r\n"), std::string::npos);
}

TEST_F(ApplicationTest, SharedTreeThatFailsToLoadIsLoggedAndStartUpSucceeds) {
    const CCreatorEntry rows[] = {
        {"test:a", &CObject::create, &buildA},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(kDamagedBlob);

    ASSERT_EQ(CApplication::init(app), nullptr);

    EXPECT_NE(creatorRegistry().find("test:a"), nullptr);
    ASSERT_NE(sharedRoot(), nullptr) << "the shared root stays with what was loaded";
    // The damaged body yields no children, but the root object itself was made before loading
    // began and is kept.
    EXPECT_TRUE(sharedRoot()->children.isEmpty());
    const std::string text = log();
    const size_t initLine = text.find("Initializing application...\r\n");
    const size_t location = text.find("Sources/Core/CApplication");
    ASSERT_NE(initLine, std::string::npos);
    ASSERT_NE(location, std::string::npos) << text;
    // The load error must be written after the opening message, so the order of the two positions
    // is checked and not just their presence.
    EXPECT_LT(initLine, location);

    // A root can still be made for an instance.
    CObject* root = nullptr;
    // Making a root requires that a shared root exists, not that its tree was loaded completely.
    ASSERT_EQ(CApplication::initRootObject(app, root, CString()), nullptr);
    CObject::destroyTree(root);
}

TEST_F(ApplicationTest, SharedObjectWithoutNameRunsTheLifeCycleAndCannotBeMadeTwice) {
    ASSERT_EQ(CApplication::initSharedObject(app, CString()), nullptr);
    CObject* shared = sharedRoot();
    ASSERT_NE(shared, nullptr);
    // Without a name no tree is loaded, so the life cycle stops at this state; objects loaded from
    // a tree reach kStateComplete.
    EXPECT_EQ(shared->state, kStateChildsInitialized);
    EXPECT_EQ(shared->notifyServer, nullptr);
    EXPECT_EQ(shared->listenerId, -1);
    EXPECT_EQ(shared->root, shared);
    EXPECT_EQ(shared->parent, nullptr);
    EXPECT_TRUE(shared->children.isEmpty());

    CError* err = CApplication::initSharedObject(app, CString());
    const std::vector<std::string> lines = entries(err);
    CError::destroy(err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Shared object already exists.");
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CApplication")) << lines[1];
    // The failed second call must leave the first shared object in place.
    EXPECT_EQ(sharedRoot(), shared);
}

TEST_F(ApplicationTest, RootBeforeTheSharedRootFails) {
    // A marker address that is only compared and not dereferenced. Starting from null could not
    // show whether the call had written null to the output or left it alone.
    CObject* const untouched = reinterpret_cast<CObject*>(0x10);
    CObject* root = untouched;
    CError* err = CApplication::initRootObject(app, root, CString());
    const std::vector<std::string> lines = entries(err);
    CError::destroy(err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "No shared object created.");
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CApplication")) << lines[1];
    EXPECT_EQ(root, untouched);
}

TEST_F(ApplicationTest, RootWithoutNameHasItsOwnServerAndListenerIdZero) {
    ASSERT_EQ(CApplication::initSharedObject(app, CString()), nullptr);

    CObject* first = nullptr;
    CObject* second = nullptr;
    ASSERT_EQ(CApplication::initRootObject(app, first, CString()), nullptr);
    ASSERT_EQ(CApplication::initRootObject(app, second, CString()), nullptr);
    for (CObject* root : {first, second}) {
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->state, kStateChildsInitialized);
        // Both roots have id 0, which works because ids are counted per server and each root has
        // its own.
        EXPECT_EQ(root->listenerId, 0);
        ASSERT_NE(root->notifyServer, nullptr);
        EXPECT_TRUE(root->children.isEmpty());
        EXPECT_EQ(root->root, root);
        EXPECT_EQ(root->classTable, &baseClassTable());
        EXPECT_FALSE(root->isReadOnly) << "trees built while the shared root exists stay writable";
        EXPECT_NE(root, sharedRoot());
    }
    EXPECT_NE(first->notifyServer, second->notifyServer);
    EXPECT_NE(first->getNotifyServerId(), second->getNotifyServerId());
    CObject::destroyTree(first);
    CObject::destroyTree(second);
}

TEST_F(ApplicationTest, RootWithNameLoadsThatTree) {
    installSharedData(nullptr);
    // init is not called in this test, so the map that makes the tree's name known has to be
    // filled here.
    CResourceReader::fillResourceMap();
    ASSERT_EQ(CApplication::initSharedObject(app, CString()), nullptr);

    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(app, root, CString("tests/TreeTest.xml")), nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->state, kStateComplete);
    EXPECT_EQ(root->listenerId, 0);
    EXPECT_EQ(str(root->getAttrString("title")), "Test tree");
    CObject* first = root->findChild(CString("first"));
    ASSERT_NE(first, nullptr);
    // Objects below a root use the root's server. The root holds id 0 there, so its descendants
    // get ids above it.
    EXPECT_EQ(first->notifyServer, root->notifyServer);
    EXPECT_GT(first->listenerId, 0);
    CObject::destroyTree(root);
}

TEST_F(ApplicationTest, RootWhoseTreeFailsIsDestroyedAndNotReturned) {
    installSharedData(kDamagedBlob);
    CResourceReader::fillResourceMap();
    ASSERT_EQ(CApplication::initSharedObject(app, CString()), nullptr);

    CObject* root = nullptr;
    CError* err = CApplication::initRootObject(app, root, CString("SharedData.xml"));
    const std::vector<std::string> lines = entries(err);
    CError::destroy(err);
    // How many entries the loader adds is left open. Only the last one is pinned, as CApplication
    // adds its location after the others.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines.back(), "Sources/Core/CApplication")) << lines.back();
    EXPECT_EQ(root, nullptr);
    // The sanitizer build checks that the root and its server were freed.
}

TEST_F(ApplicationTest, ReleaseFrameworkStateEmptiesEverythingStartUpFilled) {
    const CCreatorEntry rows[] = {
        {"loader:probe", &CObject::createObject<Probe>, &buildA},
        {nullptr, nullptr, nullptr},
    };
    CApplication::setFactoryTable(rows);
    installSharedData(nullptr);
    ASSERT_EQ(CApplication::init(app), nullptr);
    ASSERT_NE(sharedRoot(), nullptr);

    // The application object itself stays alive through this; TearDown finalizes it later.
    CApplication::releaseFrameworkState();
    EXPECT_EQ(sharedRoot(), nullptr);
    EXPECT_EQ(classTables().count(), 0);
    EXPECT_TRUE(creatorRegistry().isEmpty());
    EXPECT_TRUE(baseClassTable().eventMap.isEmpty());
    EXPECT_TRUE(baseClassTable().attributeHandlers.isEmpty());

    // A second start-up in the same process works from scratch.
    g_built.clear();
    // The factory and resource tables are not installed again: releasing the state leaves them in
    // place, and the recorded "a" shows that the row was read a second time.
    ASSERT_EQ(CApplication::init(app), nullptr);
    EXPECT_EQ(g_built, (std::vector<std::string>{"a"}));
    // The base table was emptied by the release, so start-up has to fill it anew and cannot rely
    // on having done so once per process.
    EXPECT_NE(baseClassTable().eventMap.find("release-child-bridged"), nullptr);
}

}  // namespace
}  // namespace capplicationtest
}  // namespace qel
