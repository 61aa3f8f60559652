// The close protocol: questions to the root views, their answers, and the closing of the window
// once every view has confirmed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Windows/WindowTreeFixture.h"

namespace qel::windowtest {
namespace cwindowclosertest {
namespace {

using Events = std::vector<std::string>;

class WindowCloser : public WindowTreeTest {
protected:
    // Views "v0", "v1", ... below the main window answering as given; a request for the main
    // window that lists them in order.
    int32_t request(const std::vector<const char*>& answers) {
        const int32_t id = closer->createRequest(mainRenderer->fullName);
        for (size_t i = 0; i < answers.size(); ++i) {
            std::string n = "v";
            n.append(std::to_string(views++));
            CView* v = nullptr;
            CAttributeMap map;
            fill(map, {{"answer", answers[i]}});
            ViewTree::expectOk(main->createChild(v, CString("test:answer"), CString(n.c_str()), false, nullptr, &map));
            closer->addConfirmer(id, v->fullName);
        }
        return id;
    }
    CError* answer(const char* event, int32_t id, const char* view) {
        CAttributeMap p;
        p.getOrInsertCStr("queue-id").setInt(id);
        p.getOrInsertCStr("window").setText(CString(view));
        return closer->runEventParams(CString(event), &p);
    }
    int views = 0;
};

TEST_F(WindowCloser, AnswersDecideWhetherTheWindowCloses) {
    struct Case {
        const char* what;
        std::vector<const char*> answers;
        Events want;
        bool pending;
    };
    const Case cases[] = {
        {"no views: closed at once", {}, {"perform ui.main.window-renderer"}, false},
        {"three confirmers: closed once, inside the last answer",
         {"", "", ""},
         {"ask ui.main.v0", "ask ui.main.v1", "ask ui.main.v2", "perform ui.main.window-renderer"},
         false},
        {"a denial drops the request; later views are not asked",
         {"", "deny", ""},
         {"ask ui.main.v0", "ask ui.main.v1"},
         false},
        {"a failed question drops the request silently", {"fail", ""}, {"ask ui.main.v0"}, false},
        {"an unanswered view keeps it waiting", {"silent", ""}, {"ask ui.main.v0", "ask ui.main.v1"}, true},
    };
    for (const Case& k : cases) {
        events().clear();
        views = 0;
        for (int i = 0; i < 3; ++i) {
            CObject::destroyTree(main->findObject(CString((".v" + std::to_string(i)).c_str())));
        }
        const int32_t id = request(k.answers);
        EXPECT_EQ(closer->beginClose(id), nullptr) << k.what;
        EXPECT_EQ(events(), k.want) << k.what;
        EXPECT_EQ(closer->requests.count(id), k.pending ? 1u : 0u) << k.what;
        closer->requests.clear();
    }
}

TEST_F(WindowCloser, AnswersAreMatchedByIdAndName) {
    // Entries [A unanswered, B denied]: not denied yet (the walk stops at A); A's confirmation
    // still leaves it waiting because B is not confirmed.
    const int32_t id = request({"silent", "deny"});
    ASSERT_EQ(closer->beginClose(id), nullptr);
    EXPECT_FALSE(closer->isDenied(id));
    ASSERT_EQ(closer->requests.count(id), 1u);
    EXPECT_EQ(answer("confirm-close-window", id, "ui.main.v0"), nullptr);
    EXPECT_EQ(closer->requests.count(id), 1u);
    EXPECT_TRUE(closer->isDenied(id)) << "now the denial comes before any unanswered entry";

    // A second request gets the next id and sees none of the first one's answers; repeated
    // confirmations and unknown names change nothing.
    const int32_t second = request({"silent", "silent"});
    EXPECT_EQ(second, id + 1);
    ASSERT_EQ(closer->beginClose(second), nullptr);
    EXPECT_EQ(answer("confirm-close-window", second, "ui.main.v2"), nullptr);
    EXPECT_EQ(answer("confirm-close-window", second, "ui.main.v2"), nullptr);
    EXPECT_EQ(answer("confirm-close-window", second, "ui.nowhere"), nullptr);
    EXPECT_EQ(answer("confirm-close-window", 99, "ui.main.v3"), nullptr);
    EXPECT_EQ(closer->requests.count(second), 1u);
    EXPECT_EQ(answer("confirm-close-window", second, "ui.main.v3"), nullptr);
    EXPECT_EQ(closer->requests.count(second), 0u);
    EXPECT_EQ(events().back(), "perform ui.main.window-renderer");
    EXPECT_EQ(closer->requests.count(id), 1u) << "the first request still waits";

    CAttributeMap none;
    EXPECT_EQ(closer->runEventParams(CString("confirm-close-window"), &none), nullptr) << "queue id 0";
}

TEST_F(WindowCloser, RequestsWhoseLookupFailsAreRemoved) {
    // A view that no longer exists when asked.
    const int32_t id = closer->createRequest(mainRenderer->fullName);
    closer->addConfirmer(id, CString("ui.main.gone"));
    std::vector<std::string> entries = takeEntries(closer->beginClose(id));
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "Unable to find object 'ui.main.gone' ('ui.main.gone')");
    EXPECT_NE(entries.back().find("Sources/UI/Windows/CWindowCloser.cpp"), std::string::npos);
    EXPECT_TRUE(closer->requests.empty()) << "nothing can answer for it any more";

    // A window that no longer exists when every view has confirmed.
    const int32_t next = closer->createRequest(CString("ui.main.no-renderer"));
    entries = takeEntries(closer->beginClose(next));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Unable to find object 'ui.main.no-renderer' ('ui.main.no-renderer')");
    EXPECT_TRUE(closer->requests.empty());
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace cwindowclosertest
}  // namespace qel::windowtest
