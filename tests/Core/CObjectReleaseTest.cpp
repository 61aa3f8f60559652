// Tests of object release and destruction: destroyTree order, child removal bookkeeping,
// binding clean-up, subscriptions, and "release-child-bridged" limited to direct children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestUtil.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringPool.h"
#include "Sources/Core/CTemplateRecord.h"

namespace qel {
namespace cobjectreleasetest {
namespace {

using namespace objtest;

std::vector<std::string> g_log;

// Records the steps of its own destruction.
class CTracked : public CObject {
public:
    ~CTracked() override { g_log.push_back("delete " + name); }
    void release() override {
        g_log.push_back("release " + name + " children=" + std::to_string(children.count()));
        CObject::release();
    }
    void detachFromParent() override {
        g_log.push_back("detach " + name + " children=" + std::to_string(children.count()));
        CObject::detachFromParent();
    }
    void onChildRemoved(CObject* child) override {
        g_log.push_back("removed " + str(child->getAttrString("name")) + " from " + name);
    }
    std::string name;
};

CTracked* tracked(CObject* parent, const char* name) {
    auto* object = new CTracked();
    object->name = name;
    object->classTable = &baseClassTable();
    object->eventMap = &baseClassTable().eventMap;
    linkChild(parent, name, object);
    return object;
}

class ObjectReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        root = makeRoot();
    }
    void TearDown() override { CObject::destroyTree(root); }
    SharedRootGuard guard;
    CObject* root = nullptr;
};

TEST_F(ObjectReleaseTest, DestroyTreeReleasesFirstThenChildrenLastFirstThenDetachesAndDeletes) {
    CTracked* p = tracked(root, "p");
    tracked(p, "a");
    tracked(p, "b");
    CTracked* c = tracked(p, "c");
    tracked(c, "c1");
    CObject::destroyTree(p);
    const std::vector<std::string> expected = {
        "release p children=3",
        "release c children=1", "release c1 children=0", "detach c1 children=0",
        "removed c1 from c", "delete c1", "detach c children=0", "removed c from p", "delete c",
        "release b children=0", "detach b children=0", "removed b from p", "delete b",
        "release a children=0", "detach a children=0", "removed a from p", "delete a",
        "detach p children=0", "delete p"};
    EXPECT_EQ(g_log, expected);
    EXPECT_TRUE(root->children.isEmpty());
    EXPECT_TRUE(root->nameIndex.isEmpty());
}

TEST_F(ObjectReleaseTest, RemoveChildKeepsOrderAndDropsIndexAndTemplateEntry) {
    CObject* a = linkChild(root, "a");
    CObject* holder = linkChild(root, "tpl");
    CObject* c = linkChild(root, "c");
    CTemplateRecord* record = nullptr;
    CStringPool* pool = CStringPool::create();
    ASSERT_EQ(CTemplateRecord::create(pool, cs("core:object"), nullptr, 0, true, record), nullptr);
    pool->release();  // the record keeps the pool alive
    holder->templateRecord = record;
    root->templates.findOrInsert(cs("tpl"))->value = holder;

    CObject::destroyTree(holder);
    ASSERT_EQ(root->children.count(), 2);
    EXPECT_EQ(root->children[0], a);
    EXPECT_EQ(root->children[1], c);
    EXPECT_EQ(root->templates.find("tpl"), nullptr);
    EXPECT_EQ(root->findChild(cs("tpl")), nullptr);
    // A child that is not in the array leaves it unchanged.
    CObject* stranger = CObject::create(&baseClassTable());
    root->removeChild(stranger);
    EXPECT_EQ(root->children.count(), 2);
    delete stranger;
}

TEST_F(ObjectReleaseTest, ReleasedObserverLeavesNoRecordInItsSource) {
    CObject* parent = linkChild(root, "parent");
    parent->setAttribute("height", "1", true);
    CObject* child = linkChild(parent, "child");
    ASSERT_EQ(child->setAttribute("h", "{*/^ height}", true), nullptr);
    ASSERT_EQ(parent->attrObservers.count(), 1);
    CObject::destroyTree(child);
    EXPECT_TRUE(parent->attrObservers.isEmpty());
    EXPECT_EQ(parent->setAttribute("height", "2", true), nullptr);  // informs nobody
}

TEST_F(ObjectReleaseTest, ReleasedSourceForgetsObserversThatDieBeforeIt) {
    // The child observes its parent; destroying the parent releases it first, then the child.
    // A store into the parent between its release and its deletion must reach no one.
    struct CStoresOnDetach : CObject {
        void detachFromParent() override {
            CError::destroy(setAttribute("height", "3", true));
            CObject::detachFromParent();
        }
    };
    auto* parent = new CStoresOnDetach();
    parent->classTable = &baseClassTable();
    parent->eventMap = &baseClassTable().eventMap;
    linkChild(root, "parent", parent);
    parent->setAttribute("height", "1", true);
    CObject* child = linkChild(parent, "child");
    ASSERT_EQ(child->setAttribute("h", "{*/^ height}", true), nullptr);
    CObject::destroyTree(parent);  // under ASan: no use of the deleted child
    EXPECT_TRUE(root->children.isEmpty());
}

TEST_F(ObjectReleaseTest, ReleaseDropsSubscriptionsWithAndWithoutServer) {
    CClassTable table;
    CObject::buildClassTable(&table);
    table.setEvent("on-tick", [](CObject*) -> CError* { return nullptr; });
    CObject* listener = linkChild(root, "listener", CObject::create(&table));
    listener->listenObject(cs("timer"), cs("tick"), cs("on-tick"));
    ASSERT_EQ(listener->listenMap.count(), 1);
    listener->release();
    ASSERT_EQ(listener->listenMap.count(), 1);  // the sender record stays
    EXPECT_TRUE(listener->listenMap.first()->value.isEmpty());
    CObject::destroyTree(listener);
}

TEST_F(ObjectReleaseTest, ReleaseChildBridgedDestroysOnlyADirectChild) {
    CObject* receiver = linkChild(root, "receiver");
    CObject* child = linkChild(receiver, "child");
    linkChild(child, "grandchild");
    CObject* sibling = linkChild(root, "sibling");
    (void)sibling;

    struct Case {
        const char* sender;
        int32_t rootChildren;      // children of root afterwards
        int32_t receiverChildren;  // children of receiver afterwards
        int32_t childChildren;     // children of child afterwards (-1: child gone)
    };
    const Case cases[] = {
        {"receiver.child.grandchild", 2, 1, 1},  // a grandchild: not ours
        {"sibling", 2, 1, 1},                    // another subtree
        {"receiver", 2, 1, 1},                   // the receiver itself
        {"", 2, 1, 1},
        {"nothing", 2, 1, 1},
        {"receiver.child", 2, 0, -1},            // the direct child goes with its subtree
    };
    for (const Case& c : cases) {
        CAttributeMap parameters;
        parameters.getOrInsertCStr("sender").setFromText(c.sender);
        ASSERT_EQ(receiver->runEventParams(cs("release-child-bridged"), &parameters), nullptr);
        EXPECT_EQ(root->children.count(), c.rootChildren) << c.sender;
        EXPECT_EQ(receiver->children.count(), c.receiverChildren) << c.sender;
        if (c.childChildren >= 0) {
            EXPECT_EQ(child->children.count(), c.childChildren) << c.sender;
        }
    }
    EXPECT_EQ(receiver->findObject(cs("receiver.child")), nullptr);
}

TEST_F(ObjectReleaseTest, DestroyingARootWithAServerDestroysEverything) {
    CObject* instance = makeRoot();
    instance->attachNotifyServer(new CNotifyServer());
    CObject* a = linkChild(instance, "a");
    a->attachNotifyServer(instance->notifyServer);
    CObject* b = linkChild(a, "b");
    b->attachNotifyServer(instance->notifyServer);
    CClassTable table;
    CObject::buildClassTable(&table);
    b->classTable = &table;
    b->eventMap = &table.eventMap;
    table.setEvent("on-x", [](CObject*) -> CError* { return nullptr; });
    b->listenObject(cs("a"), cs("x"), cs("on-x"));
    // The server comes from the pooled allocator, out of the leak checker's sight: the server
    // registry shows that it went with the root.
    const int32_t serverId = instance->getNotifyServerId();
    ASSERT_TRUE(CNotifyServer::isRegistered(serverId));
    CObject::destroyTree(instance);
    EXPECT_FALSE(CNotifyServer::isRegistered(serverId));
}

}  // namespace
}  // namespace cobjectreleasetest
}  // namespace qel
