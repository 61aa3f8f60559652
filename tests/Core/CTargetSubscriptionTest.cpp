// Target links: event subscriptions that follow the target name across rebinding, and teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinksTestUtil.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CTarget.h"

namespace qel {
namespace ctargetsubscriptiontest {
namespace {

using linktest::EventRoot;
using linktest::LogCapture;
using linktest::str;

std::vector<std::string> g_heard;

class Listener : public CObject {
public:
    CTarget<CObject*> link;
};

std::string paramText(CAttributeMap* map, const char* key) {
    CAttributeMap::Node* node = map ? map->find(key) : nullptr;
    return node ? str(node->value.toString()) : "<none>";
}

CError* onTick(CObject* object, CAttributeMap* parameters) {
    g_heard.push_back(str(object->fullName) + " tick<-" + paramText(parameters, "sender"));
    return nullptr;
}
CError* onMinMax(CObject* object, CAttributeMap* parameters) {
    g_heard.push_back(str(object->fullName) + " minmax<-" + paramText(parameters, "sender"));
    return nullptr;
}
CError* onTick2(CObject* object, CAttributeMap* parameters) {
    g_heard.push_back(str(object->fullName) + " tick2<-" + paramText(parameters, "sender"));
    return nullptr;
}

void registerClasses() {
    static const bool done = [] {
        auto* table = new CClassTable;
        CObject::buildClassTable(table);
        table->setEventParams("h-tick", &onTick);
        table->setEventParams("h-tick2", &onTick2);
        table->setEventParams("h-minmax", &onMinMax);
        creatorRegistry().findOrInsert(CString("test:links-listener"))->value = {
            &CObject::createObject<Listener>, table};
        return true;
    }();
    (void)done;
}

const CString kNone;
const CString kTick("tick");
const CString kMinMax("min-max-update");

// root: owner (Listener), a, b (plain senders).
class CTargetSubscriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        g_heard.clear();
        owner = static_cast<Listener*>(tree.add(tree.root, "test:links-listener", "owner"));
        a = tree.add(tree.root, "core:object", "a");
        b = tree.add(tree.root, "core:object", "b");
    }
    // Sends tick and min-max-update from a and then from b; returns what the owner heard.
    std::vector<std::string> sendAll() {
        g_heard.clear();
        for (CObject* sender : {a, b}) {
            EXPECT_EQ(sender->sendEvent(kTick), nullptr);
            EXPECT_EQ(sender->sendEvent(kMinMax), nullptr);
        }
        return g_heard;
    }
    // The events the owner is subscribed to under a sender's full name.
    std::vector<std::string> subscribed(const char* sender) {
        std::vector<std::string> out;
        auto* node = owner->listenMap.find(CString(sender));
        if (node != nullptr) {
            for (auto& e : node->value) out.push_back(str(e.key));
        }
        return out;
    }

    EventRoot tree;
    Listener* owner = nullptr;
    CObject* a = nullptr;
    CObject* b = nullptr;
};

TEST_F(CTargetSubscriptionTest, PairsRecordedBeforeBindingAreSubscribedByTheFirstBinding) {
    LogCapture log;
    owner->link.listenEvent(kTick, CString("h-tick"));
    EXPECT_EQ(owner->link.listenMap.count(), 1);
    EXPECT_TRUE(owner->listenMap.isEmpty());
    EXPECT_TRUE(sendAll().empty());

    owner->link.init(owner, CString("a"), kNone, nullptr, kNone);
    EXPECT_EQ(sendAll(), std::vector<std::string>{"owner tick<-a"});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CTargetSubscriptionTest, RebindingMovesEverySubscriptionInAscendingEventOrder) {
    LogCapture log;
    owner->setAttribute("source", "a", false);
    owner->link.init(owner, kNone, kNone, nullptr, CString("source"));
    owner->link.listenEvent(kTick, CString("h-tick"));
    owner->link.listenEvent(kMinMax, CString("h-minmax"));
    EXPECT_EQ(sendAll(), (std::vector<std::string>{"owner tick<-a", "owner minmax<-a"}));

    // A change of the attribute alone moves nothing: resolution never subscribes.
    owner->setAttribute("source", "b", false);
    EXPECT_EQ(owner->link.resolve(), b);
    EXPECT_EQ(subscribed("a"), (std::vector<std::string>{"min-max-update", "tick"}));

    // Rebinding unsubscribes at the old name and subscribes at the new one; the order of the
    // walk shows in the log when the handlers are unknown to the owner's class.
    owner->link.init(owner, CString("a"), kNone, nullptr, kNone);
    owner->link.listenEvent(kTick, CString("unknown-tick"));  // the record at a keeps h-tick
    owner->link.listenEvent(kMinMax, CString("unknown-minmax"));
    log.take();
    owner->link.init(owner, CString("b"), kNone, nullptr, kNone);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{
                  "Event handler 'unknown-minmax' not found in listenObject(). // owner",
                  "Event handler 'unknown-tick' not found in listenObject(). // owner"}));
    EXPECT_TRUE(subscribed("a").empty());
    EXPECT_TRUE(subscribed("b").empty());

    // Back to known handlers, then rebinding to b moves both, min-max-update first.
    owner->link.listenEvent(kTick, CString("h-tick"));
    owner->link.listenEvent(kMinMax, CString("h-minmax"));
    EXPECT_EQ(sendAll(), (std::vector<std::string>{"owner tick<-b", "owner minmax<-b"}));
    owner->link.init(owner, CString("a"), kNone, nullptr, kNone);
    EXPECT_EQ(sendAll(), (std::vector<std::string>{"owner tick<-a", "owner minmax<-a"}));
    EXPECT_EQ(owner->link.listenMap.count(), 2);
}

TEST_F(CTargetSubscriptionTest, SecondRequestForAnEventReplacesItsHandler) {
    owner->link.init(owner, CString("a"), kNone, nullptr, kNone);
    owner->link.listenEvent(kTick, CString("h-tick"));
    owner->link.listenEvent(kTick, CString("h-tick2"));
    ASSERT_EQ(owner->link.listenMap.count(), 1);
    EXPECT_EQ(str(owner->link.listenMap.first()->value), "h-tick2");
    EXPECT_EQ(sendAll(), std::vector<std::string>{"owner tick2<-a"});

    // A UTF-16 event name is the same entry as its 8-bit form and keeps its width.
    CString wide("view-area-update");
    wide.widen();
    owner->link.listenEvent(wide, CString("h-tick"));
    owner->link.listenEvent(CString("view-area-update"), CString("h-tick2"));
    EXPECT_EQ(owner->link.listenMap.count(), 2);
    EXPECT_TRUE(owner->link.listenMap.find(wide)->key.isWide());
    EXPECT_TRUE(owner->link.requestAreaUpdates);
}

TEST_F(CTargetSubscriptionTest, EmptyTargetNamesOnlyRecordOrOnlyUnsubscribe) {
    owner->link.init(owner, CString("a"), kNone, nullptr, CString("missing-attr"));
    owner->link.listenEvent(kTick, CString("h-tick"));
    EXPECT_TRUE(owner->listenMap.isEmpty());  // attribute absent: nothing subscribed

    owner->link.init(owner, CString("a"), kNone, nullptr, kNone);  // empty -> a subscribes
    EXPECT_EQ(subscribed("a"), std::vector<std::string>{"tick"});
    owner->link.init(owner, kNone, kNone, nullptr, kNone);  // a -> empty only unsubscribes
    EXPECT_TRUE(owner->listenMap.isEmpty());
    EXPECT_EQ(owner->link.listenMap.count(), 1);

    // A target that does not exist yet is subscribed by its full name all the same.
    owner->link.init(owner, CString("a.later"), kNone, nullptr, kNone);
    EXPECT_EQ(subscribed("a.later"), std::vector<std::string>{"tick"});
    CObject* later = tree.add(a, "core:object", "later");
    g_heard.clear();
    EXPECT_EQ(later->sendEvent(kTick), nullptr);
    EXPECT_EQ(g_heard, std::vector<std::string>{"owner tick<-a.later"});
}

TEST_F(CTargetSubscriptionTest, UnbindAndDestructionDropSubscriptionsAndResetTheLink) {
    owner->link.init(owner, CString("a"), CString("x"), nullptr, kNone);
    owner->link.listenEvent(kTick, CString("h-tick"));
    owner->link.listenEvent(CString("view-area-update"), CString("h-minmax"));
    owner->link.isRequired = true;
    EXPECT_EQ(subscribed("a"), (std::vector<std::string>{"tick", "view-area-update"}));

    owner->link.unbind();
    EXPECT_TRUE(owner->listenMap.isEmpty());
    EXPECT_EQ(owner->link.listenMap.count(), 0);
    EXPECT_FALSE(owner->link.requestAreaUpdates);
    EXPECT_FALSE(owner->link.isRequired);
    EXPECT_EQ(owner->link.owner, nullptr);
    EXPECT_EQ(owner->link.receiver, nullptr);
    EXPECT_TRUE(owner->link.defaultName.isEmpty());
    EXPECT_TRUE(owner->link.changeEvent.isEmpty());
    EXPECT_EQ(owner->link.resolve(), nullptr);
    owner->link.unbind();  // a second unbind changes nothing
    EXPECT_TRUE(sendAll().empty());

    // Rebound with other names: the earlier pairs are gone and must be asked for again.
    owner->link.init(owner, CString("b"), kNone, nullptr, kNone);
    EXPECT_TRUE(owner->listenMap.isEmpty());

    // A link held apart from its owner (pooled, deleted by pointer) unsubscribes on deletion.
    auto* held = new CTarget<CObject*>;
    held->init(owner, CString("b"), kNone, nullptr, kNone);
    held->listenEvent(kMinMax, CString("h-minmax"));
    EXPECT_EQ(subscribed("b"), std::vector<std::string>{"min-max-update"});
    delete held;
    EXPECT_TRUE(owner->listenMap.isEmpty());

    // Destroying a never-bound link touches nothing.
    delete new CTarget<CObject*>;
}

}  // namespace
}  // namespace ctargetsubscriptiontest
}  // namespace qel
