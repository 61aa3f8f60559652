// Tests of the CObject life cycle and class tables: deferred handler order, states, pending
// attributes, read-only rule, event and attribute-handler runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestUtil.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"

namespace qel {
namespace cobjectlifecycletest {
namespace {

using namespace objtest;

// Every test here that checks this log clears it first: the fixture does so in SetUp, and the
// tests outside the fixture do it in their own first line. Without that, entries of an earlier
// test in the same process would show up in the comparison.
std::vector<std::string> g_log;

// Writes "attr <name>:<value>". An object made by create and not linked under a parent has no name
// yet, so its entries read "attr :3", while a linked one gives "attr top:3".
CError* logAttr(CObject* object, CAttributeValue* value) {
    g_log.push_back("attr " + str(object->getAttrString("name")) + ":" + str(value->toString()));
    return nullptr;
}

// The "@qelstr_Test_fail" key at the front is not part of the message: the tests read back just
// "Handler failed."
CError* failAttr(CObject*, CAttributeValue*) {
    return QEL_ERROR("@qelstr_Test_fail Handler failed.");
}

// An object that records its life-cycle calls.
class CRecorder : public CObject {
public:
    // Each override logs before it calls the base method, so its entry stands ahead of whatever
    // the base call triggers. That is why "deferred top" comes before the "attr top:..." entries
    // of the handlers run by the same call.
    CError* init() override {
        g_log.push_back("init " + str(getAttrString("name")));
        return CObject::init();
    }
    CError* applyDeferredAttributes() override {
        g_log.push_back("deferred " + str(getAttrString("name")));
        return CObject::applyDeferredAttributes();
    }
    CError* initChilds() override {
        g_log.push_back("initChilds " + str(getAttrString("name")));
        return CObject::initChilds();
    }
};

// Storing "a", "b" or "c" logs and storing "bad" fails. Objects keep a pointer to the table they
// are created with, so it has to outlive them.
void buildRecorderTable(CClassTable* table) {
    CObject::buildClassTable(table);
    for (const char* name : {"a", "b", "c"}) table->setAttrHandler(name, &logAttr);
    table->setAttrHandler("bad", &failAttr);
}

// Plain description of a tree to build. The name and the attribute texts are unowned pointers,
// here to string literals.
struct Node {
    const char* name;
    std::vector<std::pair<const char*, const char*>> attributes;
    std::vector<Node> children;
};

// The order in which a tree node is built: attributes (handlers queued), init, deferred
// handlers, each child completely, initChilds.
CError* buildNode(CObject* object, const Node& node, CClassTable* table) {
    // Passing false queues the handlers instead of running them, so a handler run later sees all
    // attributes of its object already stored.
    for (const auto& [name, value] : node.attributes) {
        if (CError* err = object->setAttribute(name, value, false)) return err;
    }
    if (CError* err = object->init()) return err;
    if (CError* err = object->applyDeferredAttributes()) return err;
    for (const Node& childNode : node.children) {
        // The child is linked before it is built: its name is then in place when its init logs
        // "init k1". The name of the node passed in is not read here, so the caller links and
        // names the topmost object itself.
        CObject* child = linkChild(object, childNode.name, CObject::createObject<CRecorder>(table));
        if (CError* err = buildNode(child, childNode, table)) return err;
    }
    // Comes after the loop, so a parent's initChilds runs once all its children have finished
    // theirs.
    return object->initChilds();
}

class ObjectLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        buildRecorderTable(&table);
    }
    SharedRootGuard guard;
    // A fresh table per test, so a handler added in one test cannot reach another. Tests destroy
    // their objects before the fixture, and the table with it, goes away.
    CClassTable table;
};

TEST_F(ObjectLifecycleTest, ConstructorDefaults) {
    CObject* object = CObject::create(&table);
    EXPECT_EQ(object->classTable, &table);
    // The event map is the table's own, not a copy per object.
    EXPECT_EQ(object->eventMap, &table.eventMap);
    EXPECT_EQ(object->state, 0);
    EXPECT_FALSE(object->isReadOnly);
    EXPECT_TRUE(object->inheritsBridge);
    EXPECT_EQ(object->parent, nullptr);
    EXPECT_EQ(object->root, nullptr);
    EXPECT_EQ(object->notifyServer, nullptr);
    EXPECT_EQ(object->deferredAttributes, nullptr);
    EXPECT_TRUE(object->attributes.isEmpty());
    EXPECT_TRUE(object->children.isEmpty());
    EXPECT_TRUE(object->fullName.isEmpty());
    CObject::destroyTree(object);
}

TEST_F(ObjectLifecycleTest, RootWithoutResourceEndsInState3WithoutChildren) {
    CObject* root = makeRoot();
    EXPECT_EQ(root->root, root);
    EXPECT_EQ(root->classTable, &baseClassTable());
    EXPECT_EQ(root->init(), nullptr);
    EXPECT_EQ(root->state, 1);
    EXPECT_EQ(root->applyDeferredAttributes(), nullptr);
    EXPECT_EQ(root->state, 2);
    EXPECT_EQ(root->initChilds(), nullptr);
    EXPECT_EQ(root->state, 3);
    EXPECT_TRUE(root->children.isEmpty());
    // No shared tree exists: the object becomes read-only and ignores stores.
    EXPECT_TRUE(root->isReadOnly);
    // The ignored store returns null just as a successful one does, so a caller cannot tell from
    // the result that nothing was stored. The lookup on the next line shows it.
    EXPECT_EQ(root->setAttribute("x", "1", true), nullptr);
    EXPECT_EQ(root->attributes.find("x"), nullptr);
    CObject::destroyTree(root);
}

TEST_F(ObjectLifecycleTest, TreeOrderAttributesInitDeferredMostRecentFirstChildrenInitChilds) {
    CObject* shared = makeRoot();
    setSharedRoot(shared);  // trees built while the application runs stay writable
    CObject* root = makeRoot();
    CObject* top = linkChild(root, "top", CObject::createObject<CRecorder>(&table));
    const Node tree{"top",
                    {{"a", "1"}, {"b", "2"}, {"c", "3"}},
                    {{"k1", {{"a", "x"}, {"b", "y"}}, {}}, {"k2", {{"c", "z"}}, {}}}};
    ASSERT_EQ(buildNode(top, tree, &table), nullptr);
    // Handlers were queued as a, b, c and run from the newest back, hence 3, 2, 1 for "top" and y,
    // x for "k1". Each object drains its own queue before its first child starts, and "k1" is
    // complete before "k2" begins.
    const std::vector<std::string> expected = {
        "init top",       "deferred top",     "attr top:3",      "attr top:2", "attr top:1",
        "init k1",        "deferred k1",      "attr k1:y",       "attr k1:x",  "initChilds k1",
        "init k2",        "deferred k2",      "attr k2:z",       "initChilds k2",
        "initChilds top"};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(top->state, 3);
    EXPECT_FALSE(top->isReadOnly);
    CObject::destroyTree(root);
}

TEST_F(ObjectLifecycleTest, EmptyQueueGoesFrom0To1To2WithoutOtherChange) {
    CObject* object = CObject::create(&table);
    ASSERT_EQ(object->init(), nullptr);
    EXPECT_EQ(object->state, 1);
    ASSERT_EQ(object->applyDeferredAttributes(), nullptr);
    EXPECT_EQ(object->state, 2);
    EXPECT_TRUE(object->attributes.isEmpty());
    // The object is a plain CObject, not a CRecorder, so its life-cycle calls log nothing and an
    // entry could only come from an attribute handler.
    EXPECT_TRUE(g_log.empty());
    CObject::destroyTree(object);
}

TEST_F(ObjectLifecycleTest, PendingAttributesApplyInKeyOrderWithHandlersDeferred) {
    CObject* object = CObject::create(&table);
    CAttributeMap pending;
    pending.getOrInsertCStr("c").setFromText("3");
    pending.getOrInsertCStr("a").setFromText("1");
    object->setAttribute("a", "template", false);  // an earlier value of the same name
    // The object is given the address of a local map, which must stay alive until init has applied
    // it.
    object->pendingAttributes = &pending;
    ASSERT_EQ(object->init(), nullptr);
    EXPECT_TRUE(g_log.empty());  // handlers are queued, not run
    EXPECT_EQ(object->getAttrInt("a"), 1);
    // init overwrote "template" with "1" but left "a" at its place in the queue, and "c" was added
    // behind it. Draining from the newest gives "c" first, then "a" with its final value.
    ASSERT_EQ(object->applyDeferredAttributes(), nullptr);
    // "a" was queued first (by the earlier store, once), then "c".
    EXPECT_EQ(g_log, (std::vector<std::string>{"attr :3", "attr :1"}));
    CObject::destroyTree(object);
}

TEST_F(ObjectLifecycleTest, ReadOnlyObjectSkipsPendingMapAndKeepsQueue) {
    CObject* object = CObject::create(&table);
    ASSERT_EQ(object->setAttribute("a", "1", false), nullptr);
    CAttributeMap pending;
    pending.getOrInsertCStr("b").setFromText("2");
    object->pendingAttributes = &pending;
    // Set only after the store of "a", which would otherwise have been ignored and left no queue
    // to check.
    object->isReadOnly = true;
    ASSERT_EQ(object->init(), nullptr);
    EXPECT_EQ(object->attributes.find("b"), nullptr);
    ASSERT_EQ(object->applyDeferredAttributes(), nullptr);
    // The state still advances to 2 although no handler ran, so state 2 alone does not prove that
    // the queue was drained.
    EXPECT_EQ(object->state, 2);
    EXPECT_TRUE(g_log.empty());
    ASSERT_NE(object->deferredAttributes, nullptr);  // still queued
    CObject::destroyTree(object);
}

TEST_F(ObjectLifecycleTest, StoringTwiceQueuesOnceAndHandlerSeesLatest) {
    CObject* object = CObject::create(&table);
    object->setAttribute("a", "first", false);
    object->setAttribute("b", "x", false);
    // The second store changes the value but does not move "a" in the queue. Had it been queued
    // anew, "second" would be logged before "x".
    object->setAttribute("a", "second", false);
    ASSERT_EQ(object->applyDeferredAttributes(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"attr :x", "attr :second"}));
    CObject::destroyTree(object);
}

TEST_F(ObjectLifecycleTest, FailingDeferredHandlerStopsDrainAndKeepsState) {
    CObject* object = CObject::create(&table);
    // The queue is a, bad, c. The drain runs "c" (logged as 3), then "bad", which fails, and never
    // reaches "a".
    object->setAttribute("a", "1", false);
    object->setAttribute("bad", "x", false);
    object->setAttribute("c", "3", false);
    ASSERT_EQ(object->init(), nullptr);
    CError* err = object->applyDeferredAttributes();
    ASSERT_NE(err, nullptr);
    // The count is read first because takeMessage uses up the error; err must not be touched after
    // it.
    EXPECT_GE(err->count(), 3);  // message, drain entry, applyDeferredAttributes entry
    EXPECT_EQ(takeMessage(err), "Handler failed.");
    // Only a complete drain moves the state on to 2; after the failure it stays where init left
    // it.
    EXPECT_EQ(object->state, 1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"attr :3"}));
    // "a" was dropped from the queue; a later store queues it again.
    EXPECT_EQ(object->deferredAttributes, nullptr);
    object->setAttribute("a", "again", false);
    // An empty map stores nothing, but with true the call still runs the handlers already queued,
    // here the one for "a".
    ASSERT_EQ(object->setAttributes(CAttributeMap(), true), nullptr);
    EXPECT_EQ(g_log.back(), "attr :again");
    CObject::destroyTree(object);
}

// ---- Class tables ------------------------------------------------------------------------

int g_plainCalls = 0;
int g_paramCalls = 0;
// Starts at -1 so that "never called" differs from "called with an empty map", which gives 0.
int g_paramMapSize = -1;

CError* plainHandler(CObject*) {
    ++g_plainCalls;
    return nullptr;
}

// Takes the size before adding "seen", so the count covers only what the caller passed in. The
// added entry lets the caller check that its own map was handed over and not a copy.
CError* paramHandler(CObject*, CAttributeMap* parameters) {
    ++g_paramCalls;
    g_paramMapSize = parameters->count();
    parameters->getOrInsertCStr("seen").setBool(true);
    return nullptr;
}

CError* failingEvent(CObject*) {
    return QEL_ERROR("@qelstr_Test_event Event failed.");
}

void buildBase(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("plain", &plainHandler);
    table->setEventParams("params", &paramHandler);
    table->setEvent("fails", &failingEvent);
    table->setAttrHandler("x", &logAttr);
}

// The inherited entries go in first, since the later registration for a name wins. In the reverse
// order "x" would end up with the logging handler again.
void buildDerived(CClassTable* table) {
    buildBase(table);
    table->setAttrHandler("x", &failAttr);  // overrides the base handler
}

TEST(ObjectClassTableTest, EventsRunByNameWithTheirParameterRules) {
    // The counters are globals, so they are reset here for the exact counts below to hold.
    g_plainCalls = g_paramCalls = 0;
    CClassTable table;
    buildBase(&table);
    CObject* object = CObject::create(&table);

    EXPECT_EQ(object->runEvent(cs("plain")), nullptr);
    EXPECT_EQ(g_plainCalls, 1);
    // runEvent hands a fresh empty map to a handler with parameters.
    EXPECT_EQ(object->runEvent(cs("params")), nullptr);
    EXPECT_EQ(g_paramMapSize, 0);
    // runEventParams passes the caller's map, which the handler may change ...
    CAttributeMap map;
    map.getOrInsertCStr("k").setInt(1);
    EXPECT_EQ(object->runEventParams(cs("params"), &map), nullptr);
    EXPECT_EQ(g_paramMapSize, 1);
    EXPECT_NE(map.find("seen"), nullptr);
    // ... and calls a plain handler without it.
    EXPECT_EQ(object->runEventParams(cs("plain"), &map), nullptr);
    EXPECT_EQ(g_plainCalls, 2);

    EXPECT_EQ(takeMessage(object->runEvent(cs("nope"))), "Unknown event 'nope'.");
    EXPECT_EQ(takeMessage(object->runEventParams(cs("nope"), &map)), "Unknown event 'nope'.");
    CError* err = object->runEvent(cs("fails"));
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->count(), 3);  // message, the raiser's location, runEvent's location
    EXPECT_EQ(takeMessage(err), "Event failed.");
    CObject::destroyTree(object);
}

TEST(ObjectClassTableTest, DerivedOverrideAffectsOnlyItsObjects) {
    g_log.clear();
    CClassTable base;
    CClassTable derived;
    buildBase(&base);
    buildDerived(&derived);
    CObject* b = CObject::create(&base);
    CObject* d = CObject::create(&derived);
    EXPECT_EQ(b->setAttribute("x", "1", true), nullptr);
    EXPECT_EQ(g_log.size(), 1u);
    // With true the handler runs inside the store, and its error comes back as the result of
    // setAttribute.
    EXPECT_EQ(takeMessage(d->setAttribute("x", "1", true)), "Handler failed.");
    // The derived table still holds the inherited events.
    EXPECT_EQ(d->runEvent(cs("plain")), nullptr);
    CObject::destroyTree(b);
    CObject::destroyTree(d);
}

TEST(ObjectClassTableTest, DirectlyConstructedObjectAnswersOnlyReleaseChildBridged) {
    CObject* root = makeRoot();
    ASSERT_EQ(root->eventMap->count(), 1);
    EXPECT_NE(root->eventMap->find("release-child-bridged"), nullptr);
    EXPECT_TRUE(root->classTable->attributeHandlers.isEmpty());
    CObject::destroyTree(root);
}

TEST(ObjectClassTableTest, HandlerLookupIsCachedPerStoredValueEvenWhenAbsent) {
    g_log.clear();
    CClassTable table;
    CObject::buildClassTable(&table);
    CObject* object = CObject::create(&table);
    // No handler exists for "y" at this point. The store looks for one, finds none and marks the
    // value as looked up, so handlers have to be registered before objects store the attributes
    // concerned.
    ASSERT_EQ(object->setAttribute("y", "1", true), nullptr);
    CAttributeValue& value = object->attributes.find("y")->value;
    EXPECT_TRUE(value.hasOwnerFlag(CAttributeValue::kHandlerKnown));
    // A handler that appears later is not looked up again for this stored value.
    table.setAttrHandler("y", &logAttr);
    ASSERT_EQ(object->setAttribute("y", "2", true), nullptr);
    EXPECT_TRUE(g_log.empty());
    CObject::destroyTree(object);
}

TEST(ObjectNotifyServerTest, AttachGivesConsecutiveIdsAndRootDeletesItsServer) {
    CObject* root = makeRoot();
    // Not deleted in this test: the root takes the server over and deletes it when it is destroyed
    // itself.
    auto* server = new CNotifyServer();
    root->attachNotifyServer(server);
    EXPECT_EQ(root->listenerId, 0);
    CObject* child = linkChild(root, "child");
    child->attachNotifyServer(server);
    EXPECT_EQ(child->listenerId, 1);
    CObject* loose = CObject::create(&baseClassTable());
    loose->attachNotifyServer(nullptr);
    // Attaching null is allowed and leaves the id at -1, which cannot be mistaken for a real one,
    // as those start at 0.
    EXPECT_EQ(loose->listenerId, -1);
    CObject::destroyTree(loose);
    // The child (with a parent) leaves the server alone; the root deletes it, which takes it
    // out of the server registry.
    const int32_t id = root->getNotifyServerId();
    ASSERT_TRUE(CNotifyServer::isRegistered(id));
    // The child goes first, while the root still lives, to show that its end does not unregister
    // the server they share.
    CObject::destroyTree(child);
    EXPECT_TRUE(CNotifyServer::isRegistered(id));
    CObject::destroyTree(root);
    EXPECT_FALSE(CNotifyServer::isRegistered(id));
}

}  // namespace
}  // namespace cobjectlifecycletest
}  // namespace qel
