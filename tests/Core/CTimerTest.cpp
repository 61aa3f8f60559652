// Tests of the timer tree object and the timer window class, driven by pump() on an injected clock.
#include "Sources/Core/CTimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObject.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel {
namespace ctimertest {
namespace {

using test::toStd;

// The injected clock of the message targets.
uint64_t g_nowMs = 0;

// What the listener saw.
struct TickLog {
    int ticks = 0;
    std::vector<std::string> senders;
    int failuresLeft = 0;  // ticks that answer with an error
};
TickLog* g_log = nullptr;

CError* onTick(CObject*, CAttributeMap* parameters) {
    ++g_log->ticks;
    g_log->senders.push_back(toStd(parameters->getOrInsertCStr("sender").toString()) + "/" +
                             toStd(parameters->getOrInsertCStr("event-name").toString()));
    if (g_log->failuresLeft > 0) {
        --g_log->failuresLeft;
        return QEL_ERROR("@qelstr_Test_onTick_Fail Listener refused tick %1.", g_log->ticks);
    }
    return nullptr;
}

// A tree root owning its notify server; the root listens to its timers under "on-tick". The
// root is its own event owner on this thread, so ticks are delivered to it directly.
class CTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_nowMs = 1000;
        g_log = &m_log;
        platform::setClock([] { return g_nowMs; });

        CTimer::buildClassTable(&m_timerTable);
        bool inserted = false;
        CCreatorRegistry::Node* entry = creatorRegistry().findOrInsert(CString("core:timer"), &inserted);
        if (inserted) entry->value = CCreatorRecord{&CTimer::create, &m_timerTable};
        m_registered = inserted;

        CObject::buildClassTable(&m_rootTable);
        m_rootTable.setEventParams("on-tick", &onTick);
        m_root = new CObject();
        m_root->setupRoot();
        m_root->classTable = &m_rootTable;
        m_root->eventMap = &m_rootTable.eventMap;
        m_root->attachNotifyServer(new CNotifyServer());
        m_root->inheritsBridge = false;
        m_root->ownerThreadId = static_cast<int32_t>(platform::currentThreadId());
    }

    void TearDown() override {
        CObject::destroyTree(m_root);
        while (platform::pump() > 0) {
        }
        if (m_registered) creatorRegistry().erase(creatorRegistry().find(CString("core:timer")));
        platform::setClock({});
        g_log = nullptr;
    }

    // A "core:timer" child created with one attribute (none when attr is null), listened to.
    CTimer* makeTimer(const char* attr, const char* value, const char* name = "clock") {
        CAttributeMap pending;
        if (attr) pending.getOrInsertCStr(attr).setFromText(value);
        CTimer* timer = nullptr;
        CError* err = m_root->createChild(timer, CString("core:timer"), CString(name), false, &pending);
        EXPECT_EQ(err, nullptr) << (err ? toStd(err->entry(0)) : "");
        CError::destroy(err);
        if (timer) m_root->listenObject(timer->fullName, CString("tick"), CString("on-tick"));
        return timer;
    }

    // Advances the clock 1 ms at a time, pumping after each step; returns the ticks seen.
    int run(int ms) {
        const int before = m_log.ticks;
        for (int i = 0; i < ms; ++i) {
            ++g_nowMs;
            platform::pump();
        }
        return m_log.ticks - before;
    }

    TickLog m_log;
    CClassTable m_timerTable;
    CClassTable m_rootTable;
    CObject* m_root = nullptr;
    bool m_registered = false;
};

struct RateCase {
    const char* attr;
    const char* value;
    uint32_t periodMs;  // handed to the platform
    int ticksIn200;     // ticks in 200 ms
};

TEST_F(CTimerTest, RateAttributesGiveTheirPeriods) {
    const RateCase cases[] = {
        {"fps", "60", 10, 20},        {"fps", "40", 15, 13},      {"fps", "30", 20, 10},
        {"fps", "50", 20, 10},        {"fps", "25", 40, 5},       {"fps", "1000", 1, 200},
        {"fps", "0", 20, 10},         {"fps", "-5", 20, 10},      {"fps", "fast", 20, 10},
        {"interval", "0.05", 50, 4},  {"interval", "0", 33, 6},   {"interval", "-1", 33, 6},
        {"interval", "0.0004", 0, 200},  // rounds to 0 ms: the platform ticks every ms
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + "=" + c.value);
        CTimer* timer = makeTimer(c.attr, c.value);
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isRunning());
        EXPECT_NE(timer->timerId(), 0);
        EXPECT_EQ(timer->periodMs(), c.periodMs);
        EXPECT_EQ(run(200), c.ticksIn200);
        CObject::destroyTree(timer);
    }
}

TEST_F(CTimerTest, TicksCarryTheTimersNameAndArriveOnlyThroughThePump) {
    CTimer* timer = makeTimer("fps", "50");
    ASSERT_NE(timer, nullptr);
    g_nowMs += 100;  // due, but nobody pumps: nothing arrives
    EXPECT_EQ(m_log.ticks, 0);
    EXPECT_EQ(platform::pump(), 1);  // missed ticks are not made up
    EXPECT_EQ(m_log.ticks, 1);
    ASSERT_EQ(m_log.senders.size(), 1u);
    EXPECT_EQ(m_log.senders[0], "clock/tick");
}

TEST_F(CTimerTest, WithoutRateTheTimerNeverTicks) {
    CTimer* timer = makeTimer(nullptr, nullptr);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->window());
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->period(), 0.0);
    EXPECT_EQ(run(500), 0);
}

TEST_F(CTimerTest, SamePeriodKeepsThePhaseAndAnotherRestarts) {
    CTimer* timer = makeTimer("fps", "30");  // 20 ms, first tick at +20
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(run(15), 0);

    CAttributeValue same;
    same.setFromText("0.02");
    EXPECT_EQ(timer->attrInterval(&same), nullptr);  // equal period: untouched
    CAttributeValue again;
    again.setFromText("30");
    EXPECT_EQ(timer->attrFps(&again), nullptr);
    EXPECT_EQ(run(5), 1);  // still ticks at +20

    CAttributeValue slower;
    slower.setFromText("25");  // 40 ms, restarted from now
    EXPECT_EQ(timer->attrFps(&slower), nullptr);
    EXPECT_EQ(timer->periodMs(), 40u);
    EXPECT_EQ(run(39), 0);
    EXPECT_EQ(run(1), 1);
}

TEST_F(CTimerTest, InitTimerWithZeroStopsARunningTimer) {
    CTimer* timer = makeTimer("fps", "100");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(run(30), 3);
    EXPECT_EQ(timer->initTimer(0.0), nullptr);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(run(100), 0);
}

TEST_F(CTimerTest, UnlisteningStopsDeliveryAndDestructionDropsPendingTicks) {
    CTimer* first = makeTimer("fps", "100", "a");
    CTimer* second = makeTimer("fps", "100", "b");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(run(10), 2);

    m_root->unlistenObject(first->fullName, CString("tick"));
    EXPECT_EQ(run(10), 1);  // only "b" is still heard

    // Ticks due for both, then "b" goes before anyone pumps: its window and ticks go with it.
    m_root->listenObject(first->fullName, CString("tick"), CString("on-tick"));
    const platform::TargetHandle window = second->window();
    g_nowMs += 50;
    CObject::destroyTree(second);
    EXPECT_EQ(platform::post(window, 0x400, 0, 0), EBADF);
    m_log.senders.clear();
    EXPECT_EQ(platform::pump(), 1);
    EXPECT_EQ(m_log.senders, (std::vector<std::string>{"a/tick"}));
}

TEST_F(CTimerTest, OtherMessagesAreIgnored) {
    CTimer* timer = makeTimer("fps", "10");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(platform::post(timer->window(), 0x400, 0, 0), 0);
    EXPECT_EQ(platform::pump(), 1);  // delivered to the window, no tick
    EXPECT_EQ(m_log.ticks, 0);
}

TEST_F(CTimerTest, AFailingTickIsLoggedAndTheTimerKeepsRunning) {
    const std::string path = ::testing::TempDir() + "qel-timer-log-" +
                             std::to_string(platform::currentThreadId()) + ".txt";
    setDebugLogPath(path.c_str());  // the first line written replaces an old file

    CTimer* timer = makeTimer("fps", "100");
    ASSERT_NE(timer, nullptr);
    m_log.failuresLeft = 1;
    EXPECT_EQ(run(20), 2);
    setDebugLogPath(nullptr);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    EXPECT_NE(text.str().find("Listener refused tick 1."), std::string::npos);
    EXPECT_NE(text.str().find("Sources/Core/CTimer.cpp"), std::string::npos);
    EXPECT_NE(text.str().find("// clock"), std::string::npos);
}

TEST(CTimerClassTest, RecordsTheWideClassNameUntilUnregistered) {
    EXPECT_EQ(CTimerClass::init(CString("Tavrelo Corvantis vst ")), nullptr);
    EXPECT_TRUE(CTimerClass::isRegistered());
    EXPECT_TRUE(CTimerClass::className().isWide());
    EXPECT_EQ(toStd(CTimerClass::className()), "Tavrelo Corvantis vst Timer");
    CTimerClass::unregister();
    EXPECT_FALSE(CTimerClass::isRegistered());
    EXPECT_TRUE(CTimerClass::className().isEmpty());
    CTimerClass::unregister();  // twice: nothing
}

}  // namespace
}  // namespace ctimertest
}  // namespace qel
