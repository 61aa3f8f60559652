// Event bridges: hand-over to the owner thread, dispatch by name and id, deferred self-release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Views/CStdEventBridge.h"
#include "Sources/UI/Views/CUIEventBridge.h"
#include "Sources/UI/Windows/CWindowClass.h"

namespace qel {
namespace eventbridgetest {
namespace {

std::string text(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

std::string param(CAttributeMap& map, const char* key) {
    CAttributeMap::Node* node = map.find(key);
    return node ? text(node->value.toString()) : std::string("<none>");
}

struct Call {
    std::string listener;
    std::string n;  // the "n" parameter of the event
    uint32_t thread;
};
std::vector<Call> g_calls;

class Recorder : public CObject {
public:
    CError* onPing(CAttributeMap* parameters) {
        g_calls.push_back({text(fullName), param(*parameters, "n"), platform::currentThreadId()});
        lastMxcsr = platform::getMxcsr();
        if (fail) return QEL_ERROR("Broken %1.", "handler");
        return nullptr;
    }
    bool fail = false;
    uint32_t lastMxcsr = 0;
};

CError* onPingHandler(CObject* object, CAttributeMap* parameters) {
    return static_cast<Recorder*>(object)->onPing(parameters);
}

void registerTestClasses() {
    static bool done = [] {
        auto* recorder = new CClassTable;
        CObject::buildClassTable(recorder);
        recorder->setEventParams("on-ping", &onPingHandler);
        creatorRegistry().findOrInsert("test:bridge-recorder")->value = {
            &CObject::createObject<Recorder>, recorder};
        auto* bridge = new CClassTable;
        CObject::buildClassTable(bridge);
        creatorRegistry().findOrInsert("ui:ui-event-bridge")->value = {&CStdEventBridge::create,
                                                                        bridge};
        // Plain objects, so that making them writes no "Creating CObject" line to the log.
        bool inserted = false;
        auto* plain = creatorRegistry().findOrInsert("core:object", &inserted);
        if (inserted) plain->value = {&CObject::create, bridge};
        return true;
    }();
    (void)done;
}

// Reads the debug log written since the test set its path; empty when nothing was written.
std::string readLog(const std::string& path) {
    platform::File file;
    if (file.open(path, platform::OpenMode::Read) != 0) return {};
    std::string all;
    char buffer[4096];
    size_t got = 0;
    while (file.read(buffer, sizeof buffer, got) == 0 && got > 0) all.append(buffer, got);
    return all;
}

// root
//  +- sender   plain object the events are sent under
//  +- ui       CStdEventBridge owned by this (the test's) thread
//  |   +- l    recorder listening to sender's "ping"
//  +- loose    recorder without an event owner
class EventBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerTestClasses();
        g_calls.clear();
        logPath = ::testing::TempDir() + "event_bridge_log.txt";
        platform::removeFile(logPath);
        setDebugLogPath(logPath.c_str());
        root = new CObject;
        root->setupRoot();
        root->attachNotifyServer(new CNotifyServer);
        sender = add(root, "core:object", "sender");
        ui = static_cast<CStdEventBridge*>(add(root, "ui:ui-event-bridge", "ui"));
        l = recorder(ui, "l");
    }
    void TearDown() override {
        CObject::destroyTree(root);
        while (platform::pump() > 0) {
        }
        setDebugLogPath(nullptr);
    }

    CObject* add(CObject* parent, const char* tag, const char* name) {
        CObject* child = nullptr;
        CError* err = parent->addChild(child, CString(tag), CString(name), false);
        EXPECT_EQ(err, nullptr);
        CError::destroy(err);
        return child;
    }
    Recorder* recorder(CObject* parent, const char* name) {
        auto* r = static_cast<Recorder*>(add(parent, "test:bridge-recorder", name));
        r->listenObject(CString("sender"), CString("ping"), CString("on-ping"));
        return r;
    }
    // Sends "ping" with parameter n from a second thread and waits for it to finish.
    void sendFromOtherThread(int first, int count = 1) {
        platform::Thread worker;
        ASSERT_EQ(worker.start([&] {
            for (int i = first; i < first + count; ++i) {
                CAttributeMap map;
                map.getOrInsertCStr("n").setInt(i);
                CError* err = sender->sendEventParams(CString("ping"), &map);
                EXPECT_EQ(err, nullptr);
                CError::destroy(err);
            }
        }), 0);
        worker.join();
    }
    CUIEventBridge* bridge() { return ui->uiEventBridge(); }

    std::string logPath;
    CObject* root = nullptr;
    CObject* sender = nullptr;
    CStdEventBridge* ui = nullptr;
    Recorder* l = nullptr;
};

TEST_F(EventBridgeTest, BridgeObjectOwnsItsBridgeAndThread) {
    EXPECT_FALSE(ui->inheritsBridge);
    EXPECT_EQ(ui->eventBridge, bridge());
    EXPECT_EQ(ui->ownerThreadId, static_cast<int32_t>(platform::currentThreadId()));
    int32_t thread = 0;
    CObjectEventBridge* found = nullptr;
    EXPECT_EQ(l->findEventOwner(&thread, &found), ui);
    EXPECT_EQ(found, bridge());
    EXPECT_EQ(sender->findEventOwner(nullptr, nullptr), nullptr);
}

TEST_F(EventBridgeTest, SendFromAnotherThreadRunsOnTheOwnerThreadAtItsPumpInOrder) {
    sendFromOtherThread(0, 3);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(bridge()->queuedCount(), 3);

    EXPECT_EQ(platform::pump(), 3);
    ASSERT_EQ(g_calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_calls[i].listener, "ui.l");
        EXPECT_EQ(g_calls[i].n, std::to_string(i));
        EXPECT_EQ(g_calls[i].thread, platform::currentThreadId());
    }
    EXPECT_EQ(bridge()->queuedCount(), 0);
}

TEST_F(EventBridgeTest, SameThreadSendCallsDirectly) {
    CAttributeMap map;
    ASSERT_EQ(sender->sendEventParams(CString("ping"), &map), nullptr);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(bridge()->queuedCount(), 0);
}

TEST_F(EventBridgeTest, FirstCopyIsNumberZeroAndEachNumberDispatchesOnce) {
    CAttributeMap map;
    map.getOrInsertCStr("listener").setFromText("ui.l");
    map.getOrInsertCStr("listener-id").setInt(l->listenerId);
    map.getOrInsertCStr("listener-proc").setFromText("on-ping");
    map.getOrInsertCStr("n").setFromText("first");
    ASSERT_EQ(bridge()->postEvent(map), nullptr);
    EXPECT_EQ(map.count(), 4);  // the caller's map is not changed

    ASSERT_EQ(bridge()->dispatchQueued(0), nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].n, "first");
    // The message for number 0 still arrives, finds nothing and does nothing.
    EXPECT_EQ(platform::pump(), 1);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(bridge()->dispatchQueued(12345), nullptr);
}

TEST_F(EventBridgeTest, CopiesForADeadListenerAreDroppedSilently) {
    sendFromOtherThread(0);
    CObject::destroyTree(l);
    // Another object under the same full name, subscribed too, but with another listener id.
    Recorder* successor = recorder(ui, "l");
    ASSERT_EQ(text(successor->fullName), "ui.l");
    ASSERT_NE(successor->listenerId, -1);

    EXPECT_EQ(platform::pump(), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(readLog(logPath), "");

    // Later events reach the successor normally.
    sendFromOtherThread(1);
    platform::pump();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].n, "1");
}

TEST_F(EventBridgeTest, ListenerThatUnsubscribedAfterTheHandOverStillReceivesIt) {
    sendFromOtherThread(7);
    l->unlistenObject(CString("sender"), CString("ping"));
    platform::pump();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].n, "7");
}

TEST_F(EventBridgeTest, PostBridgedEventOnTheOwnerThreadRunsOnlyFromThePump) {
    CAttributeMap map;
    map.getOrInsertCStr("n").setInt(42);
    l->postBridgedEvent(CString("someone"), CString("on-ping"), &map);
    EXPECT_EQ(param(map, "listener"), "ui.l");
    EXPECT_EQ(param(map, "sender"), "someone");
    EXPECT_TRUE(g_calls.empty());
    platform::pump();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].n, "42");

    // Without an event owner nothing is queued.
    auto* loose = static_cast<Recorder*>(add(root, "test:bridge-recorder", "loose"));
    loose->postBridgedEvent(CString("someone"), CString("on-ping"), nullptr);
    EXPECT_EQ(platform::pump(), 0);
}

TEST_F(EventBridgeTest, PostSelfReleaseDestroysTheObjectAfterTheCurrentMessage) {
    add(l, "core:object", "inner");
    l->postSelfRelease();
    EXPECT_EQ(ui->findChild(CString("l")), l);  // still usable until the pump
    platform::pump();
    EXPECT_EQ(ui->findChild(CString("l")), nullptr);
    EXPECT_EQ(root->findObject(CString("ui.l.inner")), nullptr);
    EXPECT_EQ(readLog(logPath), "");

    // No bridge above the parent, or no parent: nothing happens.
    CObject* loose = add(root, "core:object", "loose");
    loose->postSelfRelease();
    root->postSelfRelease();
    EXPECT_EQ(platform::pump(), 0);
    EXPECT_EQ(root->findChild(CString("loose")), loose);
}

TEST_F(EventBridgeTest, ReleaseChildBridgedDestroysOnlyADirectChildOfTheReceiver) {
    CObject* grandchild = add(l, "core:object", "g");
    ASSERT_EQ(text(grandchild->fullName), "ui.l.g");
    struct Case {
        const char* sender;
        bool destroyed;
    };
    // The receiver is ui: a grandchild, the receiver itself, an object of another subtree and
    // a name nobody holds are all left alone.
    for (const Case& c : {Case{"ui.l.g", false}, Case{"ui", false}, Case{"sender", false},
                          Case{"ui.nobody", false}}) {
        ui->postBridgedEvent(CString(c.sender), CString("release-child-bridged"), nullptr);
        platform::pump();
        EXPECT_EQ(root->findObject(CString("ui.l.g")), grandchild) << c.sender;
        EXPECT_NE(root->findObject(CString("sender")), nullptr) << c.sender;
        EXPECT_NE(root->findObject(CString("ui")), nullptr) << c.sender;
    }
    // A direct child goes, with its subtree.
    ui->postBridgedEvent(CString("ui.l"), CString("release-child-bridged"), nullptr);
    platform::pump();
    EXPECT_EQ(root->findObject(CString("ui.l")), nullptr);
    EXPECT_EQ(readLog(logPath), "");
}

TEST_F(EventBridgeTest, HandlerErrorsGoToTheDebugLogAndLaterCopiesStillRun) {
    l->fail = true;
    sendFromOtherThread(0);
    l->postBridgedEvent(CString("someone"), CString("on-nothing"), nullptr);
    Recorder* second = recorder(ui, "m");
    sendFromOtherThread(1);  // l fails again; m runs all the same
    EXPECT_EQ(platform::pump(), 4);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_TRUE(g_calls[1].listener == text(second->fullName) ||
                g_calls[2].listener == text(second->fullName));

    const std::string log = readLog(logPath);
    // Handler error: its message, its own location, the listener's and the bridge object's
    // locations, then the bridge's.
    const size_t broken = log.find("Broken handler.\r\n");
    ASSERT_NE(broken, std::string::npos) << log;
    const size_t listenerLine = log.find(" // ui.l\r\n", broken);
    const size_t bridgeLine = log.find("CStdEventBridge.cpp(", listenerLine);
    const size_t bridgeName = log.find(" // ui\r\n", bridgeLine);
    const size_t uiBridge = log.find("Sources/UI/Views/CUIEventBridge.cpp(", bridgeName);
    EXPECT_NE(listenerLine, std::string::npos) << log;
    EXPECT_NE(bridgeName, std::string::npos) << log;
    EXPECT_NE(uiBridge, std::string::npos) << log;
    EXPECT_NE(log.find("Unknown event 'on-nothing'."), std::string::npos) << log;
}

TEST_F(EventBridgeTest, DestroyedBridgeRunsNoneOfItsQueuedCopies) {
    sendFromOtherThread(0, 2);
    const platform::TargetHandle window = bridge()->window();
    CObject::destroyTree(ui);
    EXPECT_EQ(platform::pump(), 0);
    EXPECT_TRUE(g_calls.empty());

    // The old window takes no more messages; the procedure ignores a message without bridge.
    CError* err = CSystem::sendEvent(window, CUIEventBridge::kBridgeMessage, 0);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(text(err->entry(0)), "Post message error 9.");
    CError::destroy(err);
    EXPECT_EQ(bridgeWindowProc(nullptr, CUIEventBridge::kBridgeMessage, 0, 0), 0);

    // Sends for listeners of the gone subtree reach nobody.
    sendFromOtherThread(2);
    EXPECT_EQ(platform::pump(), 0);
}

TEST_F(EventBridgeTest, FailedPostReportsTheErrorAndKeepsTheCopyQueued) {
    platform::destroyTarget(bridge()->window());
    CAttributeMap map;
    CError* err = bridge()->postEvent(map);
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->count(), 3);
    EXPECT_EQ(text(err->entry(0)), "Post message error 9.");
    EXPECT_NE(text(err->entry(1)).find("Sources/Core/CSystem"), std::string::npos);
    EXPECT_NE(text(err->entry(2)).find("Sources/UI/Views/CUIEventBridge"), std::string::npos);
    CError::destroy(err);
    EXPECT_EQ(bridge()->queuedCount(), 1);

    // A send hands the failure back to the sending thread.
    platform::Thread worker;
    ASSERT_EQ(worker.start([&] {
        err = sender->sendEvent(CString("ping"));
    }), 0);
    worker.join();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(text(err->entry(0)), "Post message error 9.");
    CError::destroy(err);
}

TEST_F(EventBridgeTest, DispatchRunsUnderTheFloatingPointGuard) {
    sendFromOtherThread(0);
    const uint32_t old = platform::getMxcsr();
    // Unmask divide-by-zero and round toward zero around the pump.
    platform::setMxcsr((old & ~0x0200u) | 0x6000u);
    platform::pump();
    const uint32_t after = platform::getMxcsr();
    platform::setMxcsr(old);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(l->lastMxcsr & platform::kMxcsrExceptionMasks, platform::kMxcsrExceptionMasks);
    EXPECT_EQ(l->lastMxcsr & platform::kMxcsrRoundingMask, 0u);
    EXPECT_EQ(after & 0xFFC0u, ((old & ~0x0200u) | 0x6000u) & 0xFFC0u);
}

TEST(WindowClassTest, InitRecordsBothClassNamesOnce) {
    ASSERT_EQ(CWindowClass::init(CString("Tavrelo Corvantis ")), nullptr);
    EXPECT_EQ(text(CWindowClass::mainClassName()), "Tavrelo Corvantis UIWindow");
    EXPECT_EQ(text(CWindowClass::bridgeClassName()), "Tavrelo Corvantis Bridge");
    // Registering again counts as success.
    EXPECT_EQ(CWindowClass::init(CString("Tavrelo Corvantis ")), nullptr);
    EXPECT_EQ(text(CWindowClass::bridgeClassName()), "Tavrelo Corvantis Bridge");
}

}  // namespace
}  // namespace eventbridgetest
}  // namespace qel
