// The window registry: registration, modal blocking, the main window and the current popup,
// and the close requests it builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/UI/Windows/WindowTreeFixture.h"

namespace qel::windowtest {
namespace cwindowshareddatatest {
namespace {

using Names = std::vector<std::string>;

Names names(const std::vector<CString>& list) {
    Names out;
    for (const CString& n : list) out.push_back(str(n));
    return out;
}

class WindowRegistry : public WindowTreeTest {
protected:
    // "is-blocked" of each listed root view, as 0 / 1 digits.
    std::string blocked(const std::vector<CView*>& roots) {
        std::string out;
        for (CView* r : roots) out += std::to_string(r->getAttrInt("is-blocked"));
        return out;
    }
};

TEST_F(WindowRegistry, RegistrationOrderAndTheMainWindow) {
    EXPECT_EQ(names(shared->openWindows()), (Names{"ui.main.window-renderer"}));
    CView* popup = addWindow(at("ui.main.a"), "popup-1");
    EXPECT_EQ(names(shared->openWindows()), (Names{"ui.main.window-renderer", "ui.main.a.popup-1.window-renderer"}));
    // A name registered twice is listed twice; unregistering removes the first entry only.
    ASSERT_EQ(shared->registerWindow(mainRenderer), nullptr);
    ASSERT_EQ(shared->unregisterWindow(mainRenderer), nullptr);
    EXPECT_EQ(names(shared->openWindows()), (Names{"ui.main.a.popup-1.window-renderer", "ui.main.window-renderer"}));

    shared->setMainWindow(mainRenderer);
    EXPECT_EQ(shared->getMainWindow(), mainRenderer);
    ASSERT_EQ(shared->unregisterWindow(rendererOf(popup)), nullptr);
    EXPECT_EQ(shared->getMainWindow(), mainRenderer) << "another window leaves it";
    ASSERT_EQ(shared->unregisterWindow(mainRenderer), nullptr);
    EXPECT_EQ(shared->getMainWindow(), nullptr);
    EXPECT_TRUE(shared->openWindows().empty());
    EXPECT_EQ(shared->updateModalBlocking(), nullptr) << "no window: nothing to do";

    // The current popup: names resolved again on every read.
    shared->setOpener(at("ui.main.a"), rendererOf(popup));
    EXPECT_EQ(str(shared->openerViewName), "ui.main.a");
    EXPECT_EQ(shared->getTopWindow(), rendererOf(popup));
    EXPECT_EQ(shared->getTopWindowView(), popup);
    CObject::destroyTree(popup);
    EXPECT_EQ(shared->getTopWindow(), nullptr);
    EXPECT_EQ(shared->getTopWindowView(), nullptr);
    shared->setOpener(nullptr, nullptr);
    EXPECT_TRUE(shared->topWindowName.isEmpty());
}

TEST_F(WindowRegistry, ModalWindowsBlockTheOthers) {
    CView* tool = addWindow(at("ui"), "tool");
    EXPECT_EQ(blocked({main, tool}), "00") << "no modal window";
    shared->hoverChain.push_back(CString("ui.main.a"));
    ASSERT_EQ(shared->updateModalBlocking(), nullptr);
    EXPECT_EQ(shared->hoverChain.size(), 1u) << "without a modal window the hover is kept";

    // A modal window opened from the main window blocks main and tool; its own popup stays free.
    CView* dialog = addWindow(at("ui.main.a"), "dialog", {{"is-modal-window", "true"}});
    CView* list = addWindow(dialog, "list");
    EXPECT_EQ(blocked({main, tool, dialog, list}), "1100");
    EXPECT_TRUE(shared->hoverChain.empty()) << "a modal window clears the pointer tracking";
    EXPECT_EQ(mainRenderer->getAttrInt("is-blocked"), 0) << "the renderer follows through its binding only";

    // A second modal window, registered later, is the modal one: the first is blocked too.
    CView* confirm = addWindow(at("ui"), "confirm", {{"is-modal-window", "true"}});
    EXPECT_EQ(blocked({main, tool, dialog, list, confirm}), "11110");

    // Closing it unblocks what the first one does not block; unregistering a name that is not
    // registered still evaluates again.
    CObject::destroyTree(confirm);
    EXPECT_EQ(blocked({main, tool, dialog, list}), "1100");
    CObject::destroyTree(dialog);
    ASSERT_EQ(shared->unregisterWindow(mainRenderer), nullptr);
    ASSERT_EQ(shared->registerWindow(mainRenderer), nullptr);
    EXPECT_EQ(blocked({main, tool}), "00");
}

TEST_F(WindowRegistry, AnEntryThatNoLongerResolvesFailsTheModalUpdate) {
    shared->windowRegistry.push_back(CString("ui.main.a"));  // a view, not a renderer
    std::vector<std::string> entries = takeEntries(shared->updateModalBlocking());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Incompatible type of object 'ui.main.a' ('ui.main.a')");
    shared->windowRegistry.back() = CString("ui.gone");
    entries = takeEntries(shared->registerWindow(mainRenderer));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Unable to find object 'ui.gone' ('ui.gone')");
    EXPECT_EQ(names(shared->openWindows()), (Names{"ui.main.window-renderer", "ui.gone", "ui.main.window-renderer"}))
        << "the registry keeps its contents";
    shared->windowRegistry.assign(1, mainRenderer->fullName);
}

TEST_F(WindowRegistry, CloseAsksTheModalWindowsFirstThenTheOthersNewestFirst) {
    // A non-modal window with two nested popups, the first modal, the second not; and an
    // unrelated window that is not asked.
    CView* window = addWindow(at("ui"), "window", {}, "test:answer");
    CView* first = addWindow(window, "first", {{"is-modal-window", "true"}}, "test:answer");
    addWindow(window, "second", {}, "test:answer");
    addWindow(at("ui"), "other", {}, "test:answer");
    (void)first;
    ASSERT_EQ(shared->closeWindow(rendererOf(window)), nullptr);
    EXPECT_EQ(events(), (Names{"ask ui.window.first", "ask ui.window.second", "ask ui.window",
                               "perform ui.window.window-renderer"}));
    EXPECT_TRUE(closer->requests.empty());
    EXPECT_EQ(names(shared->openWindows()).size(), 5u) << "closing does not unregister";

    // A registered name that is no renderer ends it before anything is asked.
    events().clear();
    shared->windowRegistry.push_back(CString("ui.gone"));
    EXPECT_FALSE(takeEntries(shared->closeWindow(rendererOf(window))).empty());
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(closer->requests.empty()) << "an unstarted request is not left behind";
    shared->windowRegistry.pop_back();
}

TEST_F(WindowRegistry, PopupsAreNumberedAndOpenedThroughTheOpener) {
    CView* a = at<CView>("ui.main.a");
    CAttributeMap p;
    fill(p, {{"popup-tag", "test:popup"}});
    ASSERT_EQ(a->runEventParams(CString("popup-toggle"), &p), nullptr);
    EXPECT_EQ(shared->popupCounter, 1);
    EXPECT_NE(at("ui.main.a.popup-1"), nullptr) << "the first popup of an editor gets the number 1";
    EXPECT_EQ(str(a->popupWindowName), "ui.main.a.popup-1.window-renderer");
    ASSERT_EQ(at<CView>("ui.main.b")->runEventParams(CString("popup-toggle"), &p), nullptr);
    EXPECT_NE(at("ui.main.b.popup-2"), nullptr);
}

// Requests that wait behind an open message are bounded: a stream of them keeps the newest,
// and a request that waited for a dropped one's window waits for what that one waited for.
TEST_F(WindowRegistry, QueuedRequestsAreBoundedAndDropTheOldest) {
    const size_t total = CWindowSharedData::kMaxQueuedPopups * 3;
    for (size_t i = 1; i <= total; ++i) {
        const std::string name = "popup-" + std::to_string(i);
        shared->queuePopup(CString("ui.main.message"), CString("ui.main.a"), CString("test:popup"),
                           CString(name.c_str()), CAttributeMap(), false);
    }
    ASSERT_EQ(shared->queuedPopups.size(), CWindowSharedData::kMaxQueuedPopups);
    EXPECT_EQ(str(shared->queuedPopups.front().windowName),
              "popup-" + std::to_string(total - CWindowSharedData::kMaxQueuedPopups + 1));
    EXPECT_EQ(str(shared->queuedPopups.back().windowName), "popup-" + std::to_string(total));

    // A chain: the next request waits for the window the oldest one opens.
    shared->queuedPopups.clear();
    shared->queuePopup(CString("ui.main.message"), CString("ui.main.a"), CString("test:popup"), CString("popup-1"),
                       CAttributeMap(), false);
    shared->queuePopup(CString("ui.main.a.popup-1"), CString("ui.main.a"), CString("test:popup"),
                       CString("popup-2"), CAttributeMap(), false);
    for (size_t i = 3; i <= CWindowSharedData::kMaxQueuedPopups + 1; ++i) {
        shared->queuePopup(CString("ui.main.a.popup-2"), CString("ui.main.a"), CString("test:popup"),
                           CString(("popup-" + std::to_string(i)).c_str()), CAttributeMap(), false);
    }
    ASSERT_EQ(shared->queuedPopups.size(), CWindowSharedData::kMaxQueuedPopups);
    EXPECT_EQ(str(shared->queuedPopups.front().windowName), "popup-2");
    EXPECT_EQ(str(shared->queuedPopups.front().waitFor), "ui.main.message");
}

}  // namespace
}  // namespace cwindowshareddatatest
}  // namespace qel::windowtest

namespace qel::windowtest {
namespace cwindowshareddatatest {
namespace {

bool listed(const CWindowSharedData* data) {
    platform::ScopedLock hold(CWindowSharedData::sharedDataListLock());
    const std::vector<CWindowSharedData*>& list = CWindowSharedData::sharedDataList();
    return std::find(list.begin(), list.end(), data) != list.end();
}

TEST_F(WindowRegistry, EveryEditorsSharedDataIsListedWhileItLives) {
    EXPECT_TRUE(listed(shared));
    CWindowSharedData* second = nullptr;
    ViewTree::expectOk(at("ui")->createChild(second, CString("ui:window-shared-data"), CString("second"), false));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(listed(second));
    CObject::destroyTree(second);
    EXPECT_FALSE(listed(second));
    EXPECT_TRUE(listed(shared));
}

}  // namespace
}  // namespace cwindowshareddatatest
}  // namespace qel::windowtest
