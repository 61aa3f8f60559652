// The window opener: popups created from run-time templates at once or after the previous
// popup is gone, one request per view and template, the wait timeout, the update timer, and
// failed creations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Windows/WindowTreeFixture.h"

namespace qel::windowtest {
namespace cwindowopenertest {
namespace {

using Events = std::vector<std::string>;

class WindowOpener : public WindowTreeTest {
protected:
    CError* queue(const char* source, const char* tmpl, const char* child, const char* waitFor = "",
                  Attrs attrs = {}, bool showErrors = false) {
        CAttributeMap map;
        fill(map, attrs);
        return opener->queueRequest(CString(source), CString(tmpl), CString(child), map, CString(waitFor),
                                    showErrors);
    }
    // The running update timer's period, 0 without a timer.
    uint32_t timerPeriod() {
        auto* timer = dynamic_cast<CTimer*>(opener->timer);
        return timer != nullptr ? timer->periodMs() : 0;
    }
};

TEST_F(WindowOpener, WithNoPreviousPopupTheWindowOpensAtOnce) {
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-1", "", {{"window-x", "12"}}), nullptr);
    CView* popup = at<CView>("ui.main.a.popup-1");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getAttrInt("window-x"), 12) << "the request's attributes";
    EXPECT_TRUE(opener->requests.empty());
    EXPECT_EQ(opener->timer, nullptr) << "no timer for a request served at once";
    EXPECT_EQ(events(), (Events{"popup-changed ui.main.window-renderer ui.main.a ui.main.a.popup-1"}));
    CView* a = at<CView>("ui.main.a");
    EXPECT_EQ(str(a->popupWindowName), "ui.main.a.popup-1.window-renderer") << "popup-created";
    EXPECT_TRUE(a->popupOpen);

    // An object that is no popup window: "popup-created" with is-popup 0, no "popup-changed".
    events().clear();
    ASSERT_EQ(queue("ui.main.b", "test:panel", "panel-1"), nullptr);
    EXPECT_NE(at("ui.main.b.panel-1"), nullptr);
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(at<CView>("ui.main.b")->popupOpen);

    // A source view that is gone: served without creating anything.
    ASSERT_EQ(queue("ui.main.gone", "test:popup", "popup-2"), nullptr);
    EXPECT_TRUE(opener->requests.empty());
}

TEST_F(WindowOpener, ARequestWaitsForThePreviousPopupAndIsDeduplicated) {
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-1"), nullptr);
    // Two toggles while popup-1 is still there: one request, the second's name and attributes.
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-2", "ui.main.a.popup-1", {{"item", "2"}}), nullptr);
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-3", "ui.main.a.popup-1", {{"item", "3"}}), nullptr);
    ASSERT_EQ(opener->requests.size(), 1u);
    EXPECT_EQ(str(opener->requests[0]->childName), "popup-3");
    EXPECT_EQ(timerPeriod(), 67u) << "15 per second";

    advance(70);
    EXPECT_EQ(opener->requests.size(), 1u) << "still waiting";
    CObject::destroyTree(at("ui.main.a.popup-1"));
    advance(70);
    ASSERT_NE(at("ui.main.a.popup-3"), nullptr);
    EXPECT_EQ(at<CView>("ui.main.a.popup-3")->getAttrInt("item"), 3);
    EXPECT_EQ(at("ui.main.a.popup-2"), nullptr);
    EXPECT_TRUE(opener->requests.empty());
    EXPECT_EQ(opener->timer, nullptr) << "the timer goes with the last request";
    advance(0);
    EXPECT_EQ(at("ui.window-shared-data.window-opener.update-timer"), nullptr) << "released through the bridge";
}

TEST_F(WindowOpener, APreviousPopupThatNeverGoesTimesTheRequestOut) {
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-1"), nullptr);
    // The UI clock is set by hand here: the windows' render passes must not move it.
    for (const char* r : {"ui.main.window-renderer", "ui.main.a.popup-1.window-renderer"}) {
        ViewTree::expectOk(at<CWindowRenderer>(r)->renderTimer->initTimer(0.0));
    }
    uiClock = 0.0;
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-2", "ui.main.a.popup-1"), nullptr);
    struct Step {
        double clock;
        size_t queued;
    };
    // Queued at UI clock 0 with a timeout of 5 s: dropped once more than 5 s have passed.
    for (const Step& s : {Step{4.9, 1}, Step{5.0, 1}, Step{5.01, 0}}) {
        uiClock = s.clock;
        advance(70);
        EXPECT_EQ(opener->requests.size(), s.queued) << s.clock;
    }
    EXPECT_EQ(at("ui.main.a.popup-2"), nullptr) << "nothing opens";
    EXPECT_EQ(opener->timer, nullptr);
}

TEST_F(WindowOpener, AFailedCreationIsReportedOnceAndDropped) {
    // A request that waits keeps the timer running meanwhile.
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-1"), nullptr);
    ASSERT_EQ(queue("ui.main.a", "test:popup", "popup-2", "ui.main.a.popup-1"), nullptr);
    const std::vector<std::string> entries = takeEntries(queue("ui.main.b", "test:missing", "popup-3"));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Run-time template 'test:missing' does not exist.");
    EXPECT_NE(entries.back().find("Sources/UI/Windows/CWindowOpener.cpp"), std::string::npos);
    ASSERT_EQ(opener->requests.size(), 1u) << "the failed request is gone, the waiting one stays";
    EXPECT_EQ(str(opener->requests[0]->childName), "popup-2");
    // The ticks that follow do not report it again.
    advance(70);
    advance(70);
    EXPECT_EQ(opener->requests.size(), 1u);

    // With show-errors the failure opens the source view's error window instead: a modal
    // popup that shows the error and blocks the main window.
    ASSERT_EQ(queue("ui.main.b", "test:missing", "popup-4", "", {}, true), nullptr);
    EXPECT_EQ(opener->requests.size(), 1u);
    CView* b = at<CView>("ui.main.b");
    ASSERT_EQ(str(b->popupWindowName), "ui.main.b.popup-1.window-renderer");
    auto* error = at<CWinErrorMessage>("ui.main.b.popup-1");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(str(error->getAttrString("title-message")).rfind("Run-time template 'test:missing' does not exist.", 0), 0u);
    EXPECT_EQ(main->getAttrInt("is-blocked"), 1);
    EXPECT_EQ(error->getAttrInt("is-blocked"), 0);
}

}  // namespace
}  // namespace cwindowopenertest
}  // namespace qel::windowtest
