// Notify server: subscriptions, delivery order, re-entrant sends, changes during a send, hand-overs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectEventBridge.h"

namespace qel {
namespace notifyservertest {
namespace {

// Drives the notify server through a small object tree and compares what arrives with the expected
// sequence. Recorder handlers and FakeBridge::postEvent append to one global log, so direct calls
// and hand-overs can be checked as a single order. SetUp builds a new tree for each test: a send
// on the test's thread calls listeners below `here` directly and reaches those below `away`
// through a bridge. Tests subscribe, send and then read the log, while hooks change subscriptions,
// destroy listeners or send again from inside a delivery. The last test swaps in a counting bridge
// and sends from a second thread.
std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

std::string param(CAttributeMap& map, const char* key) {
    CAttributeMap::Node* node = map.find(key);
    return node ? text(node->value.toString()) : std::string("<none>");
}

// Everything the test objects and bridges do, in order: "post:<listener>" for a hand-over,
// "call:<name>" for a direct handler call.
std::vector<std::string> g_log;

// A listener whose handlers record their call and then run an optional hook.
class Recorder : public CObject {
public:
    // Runs after the call has been logged, and its error becomes the handler's result; an empty
    // hook means success. Most hooks capture test locals by reference, so they may only run while
    // the test body is still active.
    std::function<CError*(Recorder*, CAttributeMap*)> hook;

    CError* onPing(CAttributeMap* parameters) {
        g_log.push_back("call:" + text(fullName));
        // Read before the hook runs, so nothing the hook does to the map can change the recorded
        // sender.
        lastSender = parameters ? param(*parameters, "sender") : "<no map>";
        return hook ? hook(this, parameters) : nullptr;
    }
    CError* onPlain() {
        g_log.push_back("plain:" + text(fullName));
        return nullptr;
    }
    std::string lastSender;
};

// The cast is unchecked: this handler may only be registered in the class table that is paired
// with Recorder objects.
CError* onPingHandler(CObject* object, CAttributeMap* parameters) {
    return static_cast<Recorder*>(object)->onPing(parameters);
}
CError* onPlainHandler(CObject* object) { return static_cast<Recorder*>(object)->onPlain(); }

// The static initialiser runs on the first call only, so calling this from each SetUp registers
// the tag once. The table is not deleted, because the registry entry keeps pointing at it for the
// rest of the process.
CClassTable& recorderTable() {
    static CClassTable* table = [] {
        auto* t = new CClassTable;
        CObject::buildClassTable(t);
        t->setEventParams("on-ping", &onPingHandler);
        t->setEvent("on-plain", &onPlainHandler);
        // Ties the tag that listener() passes to addChild to both the Recorder factory and this
        // table; the casts to Recorder rely on that pairing.
        creatorRegistry().findOrInsert("test:events-recorder")->value = {
            &CObject::createObject<Recorder>, t};
        return t;
    }();
    return *table;
}

// A bridge standing for another thread: keeps every copy; fails from the failAt-th post on.
class FakeBridge : public CObjectEventBridge {
public:
    // `posts` counts attempts, including failed ones. With failAt = 1 the first post (posts 0) is
    // copied, while the second (posts 1) and later ones fail; -1 turns failing off.
    CError* postEvent(const CAttributeMap& parameters) override {
        if (failAt >= 0 && posts >= failAt) {
            ++posts;
            return QEL_ERROR("Post message error %1.", 9);
        }
        ++posts;
        // A copy is needed because a send reuses the caller's map and overwrites the listener keys
        // for the next listener. The log entry is read from the copy, so it also shows that the
        // copy holds the right name.
        copies.push_back(std::make_unique<CAttributeMap>(parameters));
        g_log.push_back("post:" + param(*copies.back(), "listener"));
        return nullptr;
    }
    int failAt = -1;
    int posts = 0;
    std::deque<std::unique_ptr<CAttributeMap>> copies;
};

// root
//  +- sender            (no event owner needed to send)
//  +- here              event owner on this thread (bridge `hereBridge`)
//  |   +- l, l#1, l#2 ... direct listeners
//  +- away              event owner on another thread (bridge `awayBridge`)
//      +- r, r#1 ...    listeners served through the bridge
class NotifyServerTest : public ::testing::Test {
protected:
    // The tag must be registered before a test adds a Recorder, and the log is global, so entries
    // from the previous test have to be cleared. The server is attached before the children are
    // added, so they join a tree that already has one.
    void SetUp() override {
        recorderTable();
        g_log.clear();
        root = new CObject;
        root->setupRoot();
        server = new CNotifyServer;
        root->attachNotifyServer(server);
        sender = add(root, "core:object", "sender");
        here = makeOwner("here", static_cast<int32_t>(platform::currentThreadId()), &hereBridge);
        away = makeOwner("away", kNoSuchThread, &awayBridge);
    }
    // Runs before the fixture's members are destroyed, so the bridges, which the owners hold as
    // raw pointers, outlive the tree.
    void TearDown() override { CObject::destroyTree(root); }

    // Returns null if addChild fails without setting the child; the expectation records the
    // failure but does not stop the test. The error record is released here, so callers have
    // nothing to clean up.
    CObject* add(CObject* parent, const char* tag, const char* name) {
        CObject* child = nullptr;
        CError* err = parent->addChild(child, CString(tag), CString(name), false);
        EXPECT_EQ(err, nullptr);
        CError::destroy(err);
        return child;
    }
    static constexpr int32_t kNoSuchThread = -2;  // thread ids are positive

    // Gives the object its own bridge and thread id instead of inherited ones. The id decides the
    // route: `here` has the test thread's id and gets direct calls, while `away` has -2, which
    // matches no running thread, so its listeners are always posted to.
    CObject* makeOwner(const char* name, int32_t thread, FakeBridge* bridge) {
        CObject* owner = add(root, "core:object", name);
        owner->inheritsBridge = false;
        owner->ownerThreadId = thread;
        owner->eventBridge = bridge;
        return owner;
    }
    // Tests may reuse the default name: siblings become l, l#1 and so on, which keeps their full
    // names distinct in the log.
    Recorder* listener(CObject* owner, const char* name = "l") {
        return static_cast<Recorder*>(add(owner, "test:events-recorder", name));
    }
    // Makes n listeners under owner and returns them in ascending address order.
    std::vector<Recorder*> listeners(CObject* owner, int n) {
        std::vector<Recorder*> made;
        for (int i = 0; i < n; ++i) made.push_back(listener(owner));
        // Delivery follows addresses, and the allocator need not hand them out in creation order.
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // < does not promise.
        std::sort(made.begin(), made.end(), std::less<>());
        return made;
    }
    void listen(CObject* l, const char* handler = "on-ping", const char* event = "ping") {
        l->listenObject(CString("sender"), CString(event), CString(handler));
    }
    // The caller owns the returned error and has to destroy it; null means the send succeeded.
    CError* send(CAttributeMap* map = nullptr) { return sender->sendEventParams(CString("ping"), map); }
    static std::string call(CObject* o) { return "call:" + text(o->fullName); }
    static std::string post(CObject* o) { return "post:" + text(o->fullName); }

    CObject* root = nullptr;
    CNotifyServer* server = nullptr;
    CObject* sender = nullptr;
    CObject* here = nullptr;
    CObject* away = nullptr;
    FakeBridge hereBridge;
    FakeBridge awayBridge;
};

TEST_F(NotifyServerTest, ListenerIdsAreConsecutivePerServer) {
    EXPECT_EQ(root->listenerId, 0);
    Recorder* a = listener(here);
    Recorder* b = listener(here);
    EXPECT_EQ(b->listenerId, a->listenerId + 1);
    EXPECT_GT(root->getNotifyServerId(), 0);
    // With no server attached, the listener id is -1.
    CObject detached;
    detached.attachNotifyServer(nullptr);
    EXPECT_EQ(detached.listenerId, -1);
}

// The remote listeners are created and subscribed last yet must be logged first, so neither
// creation nor subscription order can produce the expected sequence by accident.
TEST_F(NotifyServerTest, HandOversFirstThenDirectCallsEachInAddressOrder) {
    std::vector<Recorder*> direct = listeners(here, 3);
    std::vector<Recorder*> remote = listeners(away, 2);
    // Subscribe in descending address order: the order of subscription must not matter.
    for (auto it = direct.rbegin(); it != direct.rend(); ++it) listen(*it);
    for (auto it = remote.rbegin(); it != remote.rend(); ++it) listen(*it);

    CAttributeMap map;
    ASSERT_EQ(send(&map), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{post(remote[0]), post(remote[1]), call(direct[0]),
                                               call(direct[1]), call(direct[2])}));
    // Each copy carries its own listener's keys; the caller's map keeps the last ones.
    ASSERT_EQ(awayBridge.copies.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        CAttributeMap& copy = *awayBridge.copies[i];
        EXPECT_EQ(param(copy, "listener"), text(remote[i]->fullName));
        EXPECT_EQ(copy.find("listener-id")->value.getInt(-5), remote[i]->listenerId);
        EXPECT_EQ(copy.find("listener-id")->value.type(), CAttributeValue::Type::Integer);
        EXPECT_EQ(param(copy, "listener-proc"), "on-ping");
        EXPECT_EQ(param(copy, "sender"), "sender");
        EXPECT_EQ(param(copy, "event-name"), "ping");
    }
    EXPECT_EQ(param(map, "listener"), text(remote[1]->fullName));
    EXPECT_EQ(direct[0]->lastSender, "sender");
    EXPECT_EQ(hereBridge.posts, 0);
}

// The server fills in the map only once it knows the event. An event without subscriptions leaves
// the map empty; "ping" subscribed for another sender adds the sender and event-name keys, but no
// listener keys, hence the count of 2.
TEST_F(NotifyServerTest, UnknownEventLeavesMapAloneOtherSenderOnlyNamesIt) {
    Recorder* l = listener(here);
    l->listenObject(CString("elsewhere"), CString("ping"), CString("on-ping"));

    CAttributeMap map;
    ASSERT_EQ(sender->sendEventParams(CString("never-subscribed"), &map), nullptr);
    EXPECT_TRUE(map.isEmpty());

    ASSERT_EQ(send(&map), nullptr);
    EXPECT_EQ(map.count(), 2);
    EXPECT_EQ(param(map, "sender"), "sender");
    EXPECT_EQ(param(map, "event-name"), "ping");
    EXPECT_TRUE(g_log.empty());
}

TEST_F(NotifyServerTest, PlainHandlerAndSendWithoutMap) {
    Recorder* l = listener(here);
    listen(l, "on-plain");
    ASSERT_EQ(sender->sendEvent(CString("ping")), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"plain:" + text(l->fullName)}));
}

TEST_F(NotifyServerTest, ListenerWithoutEventOwnerIsSkipped) {
    // Sits directly under the root, which was not set up as an event owner, so there is neither a
    // thread to compare nor a bridge to post to. The send passes over it without an error.
    Recorder* orphan = listener(root, "orphan");
    Recorder* served = listener(here);
    listen(orphan);
    listen(served);
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(served)}));
}

// One listener holds one handler per sender and event. If the second subscription were added
// beside the first, the log would show two calls and a single unlisten would leave one behind.
TEST_F(NotifyServerTest, ResubscribingReplacesHandlerAndOneUnlistenRemovesIt) {
    Recorder* l = listener(here);
    listen(l, "on-ping");
    listen(l, "on-plain");
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"plain:" + text(l->fullName)}));

    l->unlistenObject(CString("sender"), CString("ping"));
    EXPECT_TRUE(l->listenMap.isEmpty());
    g_log.clear();
    ASSERT_EQ(send(), nullptr);
    EXPECT_TRUE(g_log.empty());
    // Unsubscribing again, or what never existed, changes nothing.
    l->unlistenObject(CString("sender"), CString("ping"));
    server->removeListener(l, CString("nobody"), CString("ping"));
}

TEST_F(NotifyServerTest, UnknownHandlerNameLogsOneLineAndSubscribesNothing) {
    const std::string path = ::testing::TempDir() + "notify_server_log.txt";
    setDebugLogPath(path.c_str());
    Recorder* l = listener(here);
    listen(l, "on-missing");
    // Reset before the assertions, because a failing ASSERT leaves the test at once and would keep
    // later log lines going to this file.
    setDebugLogPath(nullptr);
    EXPECT_TRUE(l->listenMap.isEmpty());
    ASSERT_EQ(send(), nullptr);
    EXPECT_TRUE(g_log.empty());

    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenMode::Read), 0);
    char buffer[512] = {};
    size_t got = 0;
    ASSERT_EQ(file.read(buffer, sizeof buffer - 1, got), 0);
    const std::string logged(buffer, got);
    EXPECT_NE(logged.find("Event handler 'on-missing' not found in listenObject(). // here.l"),
              std::string::npos)
        << logged;
}

// ls[0] has already run when the hook removes it, so its entry stays in the log; ls[2] is still
// pending and must be dropped from the running send.
TEST_F(NotifyServerTest, UnsubscribingAPendingListenerDuringASendPreventsItsCall) {
    std::vector<Recorder*> ls = listeners(here, 3);
    for (Recorder* l : ls) listen(l);
    // The middle listener unsubscribes the one already called and the one still pending.
    ls[1]->hook = [&](Recorder*, CAttributeMap*) -> CError* {
        ls[0]->unlistenObject(CString("sender"), CString("ping"));
        ls[2]->unlistenObject(CString("sender"), CString("ping"));
        return nullptr;
    };
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(ls[0]), call(ls[1])}));
}

TEST_F(NotifyServerTest, DestroyingAPendingListenerDuringASendIsSafe) {
    std::vector<Recorder*> ls = listeners(here, 3);
    for (Recorder* l : ls) listen(l);
    ls[0]->hook = [&](Recorder*, CAttributeMap*) -> CError* {
        CObject::destroyTree(ls[2]);  // its release unsubscribes it
        return nullptr;
    };
    ASSERT_EQ(send(), nullptr);
    // The two entries belong to ls[0] and ls[1]. ls[2] is a dangling pointer by now and must not
    // be read, not even for its name.
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(NotifyServerTest, ResubscribedThenDestroyedPendingListenerIsNotCalled) {
    std::vector<Recorder*> ls = listeners(here, 2);
    for (Recorder* l : ls) listen(l);
    // The pending listener changes its handler, then goes: neither handler may run on it.
    ls[0]->hook = [&](Recorder*, CAttributeMap*) -> CError* {
        listen(ls[1], "on-plain");
        CObject::destroyTree(ls[1]);
        return nullptr;
    };
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(ls[0])}));
}

// The two addresses are not sorted, so `late` may lie before or after `first`; in both cases the
// running send must not call it. For the same reason the second send is checked by count, not by
// order.
TEST_F(NotifyServerTest, ListenerSubscribedDuringASendWaitsForTheNextSend) {
    Recorder* first = listener(here);
    Recorder* late = listener(here);
    listen(first);
    first->hook = [&](Recorder*, CAttributeMap*) -> CError* {
        listen(late);
        return nullptr;
    };
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(first)}));
    g_log.clear();
    first->hook = nullptr;
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(NotifyServerTest, ReentrantSendCompletesBeforeTheOuterSendGoesOn) {
    std::vector<Recorder*> ls = listeners(here, 3);
    for (Recorder* l : ls) listen(l);
    int depth = 0;
    ls[0]->hook = [&](Recorder*, CAttributeMap*) -> CError* {
        // The nested send calls ls[0] again, and this guard ends the recursion there. Outer call:
        // depth 0, sends; nested call: depth 1, returns.
        if (depth++ > 0) return nullptr;
        g_log.push_back("nested");
        return send();
    };
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(ls[0]), "nested", call(ls[0]), call(ls[1]),
                                               call(ls[2]), call(ls[1]), call(ls[2])}));
    // A nested handler that unsubscribes a listener drops its pending outer call too.
    g_log.clear();
    // The first part left depth at 2, which would suppress the nested send.
    depth = 0;
    // The nested call to ls[1] removes ls[2], so neither the nested nor the outer send reaches it.
    // The outer send still calls ls[1], whose second unlisten finds nothing to remove.
    ls[1]->hook = [&](Recorder*, CAttributeMap*) -> CError* {
        ls[2]->unlistenObject(CString("sender"), CString("ping"));
        return nullptr;
    };
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(ls[0]), "nested", call(ls[0]), call(ls[1]),
                                               call(ls[1])}));
}

// Entry 0 is the message, and entries 2 and 3 name the server and the sending object's source as
// the error passes outwards. ls[2] is missing from the log because the send ends at the first
// error.
TEST_F(NotifyServerTest, HandlerErrorStopsTheSendWithLocations) {
    std::vector<Recorder*> ls = listeners(here, 3);
    for (Recorder* l : ls) listen(l);
    ls[1]->hook = [](Recorder*, CAttributeMap*) -> CError* { return QEL_ERROR("Broken %1.", "x"); };
    CError* err = send();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{call(ls[0]), call(ls[1])}));
    ASSERT_EQ(err->count(), 4);
    EXPECT_EQ(text(err->entry(0)), "Broken x.");
    EXPECT_NE(text(err->entry(2)).find("Sources/Core/CNotifyServer"), std::string::npos);
    EXPECT_NE(text(err->entry(3)).find("Sources/Core/CObjectEvents"), std::string::npos);
    EXPECT_NE(text(err->entry(3)).find(" // sender"), std::string::npos);
    CError::destroy(err);

    // The next send starts afresh.
    ls[1]->hook = nullptr;
    g_log.clear();
    ASSERT_EQ(send(), nullptr);
    EXPECT_EQ(g_log.size(), 3u);
}

TEST_F(NotifyServerTest, FailedHandOverKeepsEarlierCopiesAndCallsNoDirectListener) {
    std::vector<Recorder*> remote = listeners(away, 2);
    Recorder* direct = listener(here);
    for (Recorder* l : remote) listen(l);
    listen(direct);
    // The first hand-over succeeds and the second fails. Since hand-overs come before direct
    // calls, `direct` is never reached, while the copy already posted is not taken back.
    awayBridge.failAt = 1;
    CError* err = send();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(text(err->entry(0)), "Post message error 9.");
    CError::destroy(err);
    EXPECT_EQ(g_log, (std::vector<std::string>{post(remote[0])}));
    EXPECT_EQ(awayBridge.copies.size(), 1u);
}

TEST_F(NotifyServerTest, ForcedSendToServerHandsEveryListenerOverUntilTheServerIsGone) {
    Recorder* l = listener(here);
    listen(l);
    CAttributeMap map;
    // Addresses the server by id and the sender by name, so no sender object is involved.
    ASSERT_EQ(CNotifyServer::sendEventToServer(root->getNotifyServerId(), CString("sender"),
                                               CString("ping"), map),
              nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{post(l)}));  // same thread, but forced

    // One post has already been made, so any failAt from 0 to 1 makes the next one fail.
    hereBridge.failAt = 0;
    CError* err = CNotifyServer::sendEventToServer(root->getNotifyServerId(), CString("sender"),
                                                   CString("ping"), map);
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->count(), 4);
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(text(err->entry(3)).rfind("Sources/UI/../Core/CNotifyServer", 0), 0u);
    CError::destroy(err);

    // A second tree gets the next id; once its root is gone the id reaches nobody.
    CObject* other = new CObject;
    other->setupRoot();
    other->attachNotifyServer(new CNotifyServer);
    // Must be read while the tree exists; the id is used below, after the root is destroyed.
    const int32_t oldId = other->getNotifyServerId();
    EXPECT_GT(oldId, root->getNotifyServerId());
    CObject::destroyTree(other);
    CAttributeMap untouched;
    EXPECT_EQ(CNotifyServer::sendEventToServer(oldId, CString("sender"), CString("ping"), untouched),
              nullptr);
    EXPECT_TRUE(untouched.isEmpty());
}

TEST_F(NotifyServerTest, SendsFromTwoThreadsWhileSubscriptionsChange) {
    // One thread sends while this thread subscribes and unsubscribes listeners of the same
    // event; every listener is owned by a third (fake) thread, so all deliveries are
    // hand-overs, counted under the bridge's own lock.
    class CountingBridge : public CObjectEventBridge {
    public:
        CError* postEvent(const CAttributeMap& parameters) override {
            CAttributeMap copy(parameters);
            (void)copy;
            count.fetch_add(1);
            return nullptr;
        }
        std::atomic<int> count{0};
    } counting;
    // Swapped before the worker starts, so no send can see the pointer change. The owner's thread
    // id stays -2, so sends from the worker are posted too.
    away->eventBridge = &counting;
    std::vector<Recorder*> ls = listeners(away, 8);
    for (Recorder* l : ls) listen(l);

    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    platform::Thread worker;
    ASSERT_EQ(worker.start([&] {
        while (!stop.load()) {
            // Each send writes its keys into the map, so the worker uses a new one each time.
            CAttributeMap map;
            CError* err = send(&map);
            EXPECT_EQ(err, nullptr);
            CError::destroy(err);
            sends.fetch_add(1);
        }
    }), 0);
    // Goes on until both 2000 rounds and 500 sends are done, so a slow worker still overlaps with
    // enough subscription changes.
    for (int round = 0; round < 2000 || sends.load() < 500; ++round) {
        Recorder* l = ls[static_cast<size_t>(round) % ls.size()];
        // Only one listener is out at a time, which is what keeps the lower bound at 7 per send.
        l->unlistenObject(CString("sender"), CString("ping"));
        listen(l);
    }
    stop.store(true);
    // The counters match only between sends, so the worker must have finished before they are
    // compared. For 500 sends the count has to lie between 3500 and 4000.
    worker.join();
    // Each send reached the 7 or 8 listeners subscribed at that moment.
    EXPECT_GE(counting.count.load(), 7 * sends.load());
    EXPECT_LE(counting.count.load(), 8 * sends.load());
    // `counting` ends with this test body, before TearDown destroys the tree, so the owner must
    // not keep pointing at it.
    away->eventBridge = &awayBridge;
}

}  // namespace
}  // namespace notifyservertest
}  // namespace qel
