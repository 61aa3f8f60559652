// The editor windows' procedure: pointer and key translation tables, and native messages
// delivered on the headless screen to a renderer that records the events it receives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {
namespace cwindowclasstest {
namespace {

using namespace platform;

int32_t intOf(CAttributeMap& m, const char* key) {
    // The lookup adds nothing to the map, so a missing key stays distinguishable from a stored 0.
    // The tables below expect -999 where a message must leave a key out.
    auto* node = m.find(key);
    return node != nullptr ? node->value.getInt(-999) : -999;  // -999: absent
}

// ---- Tables ---------------------------------------------------------------------------------

TEST(PointerTranslation, AttributesPerMessage) {
    struct Case {
        uint32_t msg;
        uint64_t wparam;
        int64_t lparam;
        std::vector<std::pair<const char*, int32_t>> expect;
    };
    // The loop below passes the window origin (100, 50), so this client point (-1, 5) becomes x =
    // 100 - 1 = 99 and y = 50 + 5 = 55. Coordinates are signed 16-bit halves: reading -1 as
    // unsigned would put the pointer far to the right.
    const int64_t at = packPoint(-1, 5);
    // Wheel rows differ from the others in two ways. Their point is left as it is, so x stays -300
    // and does not become -200. Their delta keeps just the direction found in the high word of
    // wparam: 120 and 480 both give 1, while -120 and also 0 give -1. In the last row extra button
    // 3 has no number of its own, so "xbutton" is absent although the double click is still
    // reported.
    const std::vector<Case> cases = {
        {kMsgMouseMove, kFlagButtonL | kFlagShift, at,
         {{"x", 99}, {"y", 55}, {"is-button-l", 1}, {"is-button-r", 0}, {"is-shift", 1}, {"is-ctrl", 0}, {"is-alt", 1}}},
        {kMsgMouseMove, 0, packPoint(-32768, 32767), {{"x", 100 - 32768}, {"y", 50 + 32767}}},
        {kMsgLButtonDoubleClick, kFlagButtonL, at, {{"button", 76}, {"is-button-down", 1}, {"is-double-click", 1}}},
        {kMsgRButtonUp, kFlagCtrl, at, {{"button", 82}, {"is-button-down", 0}, {"is-double-click", 0}, {"is-ctrl", 1}}},
        {kMsgMButtonDown, 0, at, {{"button", 77}, {"is-button-down", 1}, {"is-double-click", 0}}},
        {kMsgMouseWheel, uint64_t{120} << 16, packPoint(-300, 20), {{"delta", 1}, {"x", -300}, {"y", 20}}},
        {kMsgMouseWheel, uint64_t{480} << 16, 0, {{"delta", 1}}},
        {kMsgMouseWheel, uint64_t{static_cast<uint16_t>(-120)} << 16, 0, {{"delta", -1}}},
        {kMsgMouseWheel, 0, 0, {{"delta", -1}}},
        // Extra buttons: numbered in reverse, no left/right/Alt flags.
        {kMsgXButtonDown, (uint64_t{1} << 16) | kFlagXButton1, at,
         {{"xbutton", 2}, {"button", 88}, {"is-button-down", 1}, {"is-xbutton1", 0}, {"is-xbutton2", 1},
          {"is-button-l", -999}, {"is-alt", -999}}},
        {kMsgXButtonUp, (uint64_t{2} << 16) | kFlagXButton2, at,
         {{"xbutton", 1}, {"is-button-down", 0}, {"is-xbutton1", 1}, {"is-xbutton2", 0}}},
        {kMsgXButtonDoubleClick, uint64_t{3} << 16, at, {{"xbutton", -999}, {"is-double-click", 1}}},
    };
    for (const Case& k : cases) {
        CAttributeMap map;
        // Each case starts with a new map; a key left over from an earlier message would defeat
        // the checks for absent keys. The Alt state comes from the true argument, because the
        // flags in wparam do not carry it.
        ASSERT_TRUE(pointerMessageAttributes(k.msg, k.wparam, k.lparam, 100, 50, true, map));
        for (const auto& [key, value] : k.expect) {
            EXPECT_EQ(intOf(map, key), value) << std::hex << k.msg << " " << key;
        }
    }
    CAttributeMap none;
    // A message that is not a pointer message is refused through the return value.
    EXPECT_FALSE(pointerMessageAttributes(kMsgPaint, 0, 0, 0, 0, false, none));
}

TEST(KeyTranslation, CodesPerKey) {
    struct Case {
        const char* name;
        uint32_t vk;
        std::u16string chars;
        bool dead;
        bool ctrl;
        std::vector<int32_t> codes;
    };
    // The Ctrl rows show that a control character is not passed on as it is: Ctrl+A arrives as
    // character 1 and gives 65. Ctrl+H is the exception, since its character 8 is also that of
    // Backspace and gives the same code. Keys without characters differ too: Left and Delete have
    // codes of their own, F1 has none.
    const std::vector<Case> cases = {
        {"Left", kVkLeft, u"", false, false, {0x7F0B}},
        {"Escape", kVkEscape, u"\x1B", false, false, {0x7F01}},
        {"Backspace", kVkBack, u"\x08", false, false, {0x7F04}},
        {"Enter", kVkReturn, u"\r", false, false, {0x7F06}},
        {"Tab", kVkTab, u"\t", false, false, {0x7F05}},
        {"Ctrl+A", 'A', u"\x01", false, true, {65}},
        {"Ctrl+H", 'H', u"\x08", false, true, {0x7F04}},
        {"Ctrl+Z", 'Z', u"\x1A", false, true, {90}},
        {"a", 'A', u"a", false, false, {97}},
        {"F1", kVkF1, u"", false, false, {}},
        {"dead key", 0xDE, u"", true, false, {}},
        {"two characters", 'E', u"\u00B4e", false, false, {0xB4, 'e'}},
        {"Delete", kVkDelete, u"", false, false, {0x7F03}},
        {"Shift", kVkShift, u"", false, false, {0x7F13}},
    };
    for (const Case& k : cases) {
        int32_t codes[8] = {};
        // A dead key is announced by the count -1, not by an empty string, which has the count 0
        // and is what F1 passes.
        const int32_t count = k.dead ? -1 : static_cast<int32_t>(k.chars.size());
        const int32_t n = translateKeyCodes(k.vk, k.chars.data(), count, k.ctrl, codes, 8);
        // The vector is built from the n codes written, so a wrong number of codes fails the
        // comparison as well as a wrong value.
        EXPECT_EQ(std::vector<int32_t>(codes, codes + n), k.codes) << k.name;
    }
}

// ---- Messages on the headless screen --------------------------------------------------------

struct Seen {
    std::string event;
    // A copy made while the event runs, so tests can read it after the sender's map is gone. It
    // stays empty for an event without parameters.
    CAttributeMap params;
};
// One list shared by the handlers, which are plain functions without access to the fixture, and
// the tests. SetUp empties it, so events do not carry over from one test to the next.
std::vector<Seen>& seen() {
    static std::vector<Seen> all;
    return all;
}

// The position of a name is the template argument of its handler, and the fixture takes the count
// from the array. A name added here is therefore recorded without further changes.
constexpr const char* kEvents[] = {"activate-window", "deactivate-window", "focus-lost",  "close-app",
                                   "mouse-move",      "mouse-button",      "mouse-wheel", "mouse-xbutton",
                                   "mouse-exit",      "key-press",         "key-release", "paint"};

// Keys with this code count as taken by a focused view.
constexpr int32_t kTakenKey = 'b';
// Events of this name fail (after they were recorded).
std::string g_failingEvent;

template <int I>
CError* record(CObject*, CAttributeMap* p) {
    if (p != nullptr && p->getOrInsertCStr("keycode").getInt(0) == kTakenKey) {
        // Written to the caller's map, which is how the window procedure learns that the key was
        // taken. It happens before the copy below, so the recorded parameters show it too.
        p->getOrInsertCStr("is-key-taken").setInt(1);
    }
    seen().emplace_back();
    seen().back().event = kEvents[I];
    if (p != nullptr) seen().back().params.copyFrom(*p);
    if (g_failingEvent == kEvents[I]) return QEL_ERROR("Test failure of %1", CString(kEvents[I]));
    return nullptr;
}

// Expands to one registration per index, from 0 to the last name in kEvents.
template <int... I>
void recordAll(CClassTable* table, std::integer_sequence<int, I...>) {
    (table->setEventParams(kEvents[I], &record<I>), ...);
}

// A renderer outside any tree whose window events are recorded.
class ProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::resetScreen();
        seen().clear();
        // The class's own table is filled first and the recording handlers are set afterwards, so
        // that they are the ones in force for the listed events.
        CWindowRenderer::buildClassTable(&m_table);
        recordAll(&m_table, std::make_integer_sequence<int, std::size(kEvents)>());
        m_renderer = static_cast<CWindowRenderer*>(CObject::createObject<CWindowRenderer>(&m_table));
        WindowCreate create;
        create.kind = WindowKind::Popup;
        // Left, top, right and bottom in screen pixels: a window of 400 x 300 at (100, 50), the
        // origin that pointer positions are shifted by.
        create.bounds = Rect{100, 50, 500, 350};
        create.proc = &mainWindowProc;
        ASSERT_EQ(createWindow(create, window), 0);
        ASSERT_EQ(showWindow(window, true, false), 0);
        m_renderer->window = window;
        m_renderer->outerWindow = window;
        // Attached last. The procedure finds its renderer through this value, so messages from
        // creating and showing the window reach no renderer and record nothing.
        setWindowUserData(window, reinterpret_cast<uintptr_t>(m_renderer));
        setFocusOnClick(true);
    }
    void TearDown() override {
        // The screen is reset while the renderer still exists, because the window holds its bare
        // address as user data.
        headless::resetScreen();
        delete m_renderer;
        // The focus rule is shared by the whole process, and a test may have switched it off.
        setFocusOnClick(true);
    }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const Seen& s : seen()) out.push_back(s.event);
        return out;
    }

    WindowHandle window = 0;
    // The renderer is created on this table, so the table has to outlive it. TearDown deletes the
    // renderer before the fixture's members go.
    CClassTable m_table;
    CWindowRenderer* m_renderer = nullptr;
};

TEST_F(ProcTest, SimpleMessagesAnswerZeroAndRunTheirEvents) {
    EXPECT_EQ(headless::send(window, kMsgEraseBackground, 0, 0), 0);
    EXPECT_EQ(headless::send(window, kMsgClose, 0, 0), 0);
    EXPECT_EQ(headless::send(window, kMsgActivate, 1, 0), 0);
    headless::send(window, kMsgActivate, 0, 0);
    headless::send(window, kMsgKillFocus, 0, 0);
    headless::send(window, kMsgActivateApp, 1, 0);
    headless::send(window, kMsgActivateApp, 0, 0);  // no popup open: nothing
    // Seven messages leave four events: erasing the background and the two application activations
    // add none.
    EXPECT_EQ(events(), (std::vector<std::string>{"close-app", "activate-window", "deactivate-window", "focus-lost"}));

    // Without a renderer in the user data a window gets the default answer and no event.
    setWindowUserData(window, 0);
    seen().clear();
    // The default answer is 0 as well, so it is the empty event list that shows the renderer was
    // left out.
    EXPECT_EQ(headless::send(window, kMsgClose, 0, 0), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(ProcTest, PointerMessagesTrackTheLeaveAndTakeTheFocusOnPresses) {
    // Mouse messages have no flag for Alt, so the procedure has to take it from the keyboard state
    // set here.
    headless::setKeyDown(kVkMenu, true);
    headless::send(window, kMsgMouseMove, kFlagButtonL, packPoint(-1, 5));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(intOf(seen()[0].params, "x"), 99) << "one left of the window's edge";
    EXPECT_EQ(intOf(seen()[0].params, "y"), 55);
    EXPECT_EQ(intOf(seen()[0].params, "is-alt"), 1);
    EXPECT_TRUE(m_renderer->isPointerTracked);
    headless::send(window, kMsgMouseMove, 0, packPoint(2, 2));
    EXPECT_EQ(headless::countLogLines("trackPointerLeave"), 1u) << "asked once";
    headless::send(window, kMsgMouseLeave, 0, 0);
    EXPECT_FALSE(m_renderer->isPointerTracked);
    EXPECT_EQ(events().back(), "mouse-exit");

    headless::send(window, kMsgLButtonDown, kFlagButtonL, packPoint(3, 3));
    EXPECT_EQ(headless::countLogLines("setFocus " + std::to_string(window)), 1u);
    headless::send(window, kMsgLButtonUp, 0, packPoint(3, 3));
    headless::send(window, kMsgXButtonDown, uint64_t{1} << 16, packPoint(3, 3));
    // The log is not cleared in between, so these counts are running totals: still 1 means that
    // nothing after the left press took the focus.
    EXPECT_EQ(headless::countLogLines("setFocus"), 1u) << "releases and extra buttons take no focus";
    setFocusOnClick(false);
    headless::send(window, kMsgRButtonDown, kFlagButtonR, packPoint(3, 3));
    EXPECT_EQ(headless::countLogLines("setFocus"), 1u) << "a host that keeps its own focus";
    // Keeping the focus elsewhere does not suppress the event; the press is still delivered.
    EXPECT_EQ(events().back(), "mouse-button");
    headless::setKeyDown(kVkMenu, false);
}

// Every instance sets the focus rule as it starts, on whatever thread the host creates it,
// while the editors of other instances read it (the thread checker watches the pair).
TEST(WindowFocusRuleTest, SetOnOneThreadWhileReadOnAnother) {
    std::thread starting([] {
        // The last step is i = 1999, which is odd and so sets false. That is the value expected
        // after the join.
        for (int i = 0; i < 2000; ++i) setFocusOnClick(i % 2 == 0);
    });
    int32_t seenOn = 0;
    // How many reads see true depends on how the threads interleave, anything from 0 to 2000, so
    // the sum is recorded and not checked.
    for (int i = 0; i < 2000; ++i) seenOn += focusOnClick() ? 1 : 0;
    starting.join();
    ::testing::Test::RecordProperty("reads-with-focus", seenOn);
    EXPECT_FALSE(focusOnClick()) << "the last setting holds once the starting thread is done";
    // This test runs without the fixture, so it restores the shared rule itself.
    setFocusOnClick(true);
}

TEST_F(ProcTest, KeysGiveOneEventPerCharacter) {
    headless::setNextKeyCharacters(u"ab");
    // One key message with two characters runs two events. Just the second, 'b', is marked as
    // taken, and that is enough for the answer 1.
    EXPECT_EQ(headless::send(window, kMsgKeyDown, 'A', 0), 1) << "taken: the host does not get it";
    headless::setNextKeyCharacters(u"", true);
    EXPECT_EQ(headless::send(window, kMsgKeyDown, 0xDE, 0), 0);
    EXPECT_EQ(headless::send(window, kMsgKeyDown, kVkF1, 0), 0) << "no event: handed on to the host";
    headless::setKeyDown(kVkControl, true);
    headless::setNextKeyCharacters(u"\x01");
    EXPECT_EQ(headless::send(window, kMsgKeyUp, 'A', 0), 0);
    headless::setKeyDown(kVkControl, false);
    // Stops the test on a mismatch, since the lines below index three entries. The dead key and F1
    // contributed none of them.
    ASSERT_EQ(events(), (std::vector<std::string>{"key-press", "key-press", "key-release"}));
    EXPECT_EQ(intOf(seen()[0].params, "keycode"), 'a');
    EXPECT_EQ(intOf(seen()[1].params, "keycode"), 'b');
    EXPECT_EQ(intOf(seen()[2].params, "keycode"), 65);
    EXPECT_EQ(intOf(seen()[2].params, "is-ctrl"), 1);
    EXPECT_EQ(intOf(seen()[2].params, "is-shift"), 0);
}

TEST_F(ProcTest, PaintOnlyWithAnUpdateRegion) {
    pumpWindows();  // the paint of the newly shown window
    headless::clearCallLog();
    seen().clear();
    // Sent directly, with nothing invalidated since the pump above, so there is no region to
    // paint.
    headless::send(window, kMsgPaint, 0, 0);
    EXPECT_EQ(headless::countLogLines("beginPaint"), 0u);
    EXPECT_TRUE(events().empty());
    // Given by its edges, while the event carries a size: 60 - 10 = 50 wide and 40 - 20 = 20 high.
    const Rect r{10, 20, 60, 40};
    invalidateRect(window, &r);
    pumpWindows();
    ASSERT_EQ(events(), (std::vector<std::string>{"paint"}));
    EXPECT_EQ(intOf(seen()[0].params, "x"), 10);
    EXPECT_EQ(intOf(seen()[0].params, "y"), 20);
    EXPECT_EQ(intOf(seen()[0].params, "width"), 50);
    EXPECT_EQ(intOf(seen()[0].params, "height"), 20);
    EXPECT_EQ(headless::countLogLines("endPaint"), 1u);
    EXPECT_EQ(m_renderer->paintDC, nullptr);

    // A paint whose event fails still ends; the window procedure answers 0 all the same.
    g_failingEvent = "paint";
    invalidateRect(window, &r);
    EXPECT_EQ(pumpWindows(), 1);
    // Reset at once because the name is global and would make paint events fail in later tests
    // too. The check above does not end the test when it fails, so this line is still reached.
    g_failingEvent.clear();
    // One from the successful paint and one from the failed one, as the log was not cleared
    // between them.
    EXPECT_EQ(headless::countLogLines("endPaint"), 2u);
    EXPECT_EQ(m_renderer->paintDC, nullptr);
}

}  // namespace
}  // namespace cwindowclasstest
}  // namespace qel
