// The URL opener (blank escaping, the address handed to the launcher) and the last-check-date
// view (the date text of a ctime text, the template expansion, the stored date and the title
// through a check, the page opened from the bridge).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "Sources/Core/CApplicationData.h"
#include "Sources/UI/Lists/CLastCheckDate.h"
#include "Sources/UI/Lists/CURLOpener.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/UI/Text/TextViewTreeFixture.h"

namespace qel {
namespace clastcheckdatetest {
namespace {

using textviewtest::TextViewTree;
using viewtest::str;

void registerInfoCreators() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:url-opener", &CURLOpener::create, &CURLOpener::buildClassTable},
            {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Records the addresses instead of starting a browser, for the life of the test.
class InfoViews : public TextViewTree {
protected:
    void SetUp() override {
        TextViewTree::SetUp();
        registerInfoCreators();
        CURLOpener::setLauncherForTesting([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        CURLOpener::setLauncherForTesting(nullptr);
        CLastCheckDate::setClockForTesting(nullptr);
        TextViewTree::TearDown();
    }
    // Local noon of the day, as the system clock would give it.
    static std::time_t localNoon(int year, int month, int day) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }
    std::vector<std::string> opened;
};

TEST_F(InfoViews, TheOpenerEscapesBlanksOnly) {
    const struct {
        const char* url;  // null: no "url" attribute
        const char* launched;
    } cases[] = {
        {"http://host.invalid/a b", "http://host.invalid/a%20b"},
        {"a  b", "a%20%20b"},
        {" a ", "%20a%20"},
        {"http://host.invalid/?x=1&y=2", "http://host.invalid/?x=1&y=2"},
        {"x%20y z", "x%20y%20z"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        opened.clear();
        auto* opener = add<CURLOpener>(ui, "ui:url-opener", "opener");
        ASSERT_NE(opener, nullptr);
        if (c.url != nullptr) expectOk(opener->setAttribute("url", c.url, false));
        CAttributeMap parameters;
        parameters.getOrInsertCStr("source").setFromText("ui.button");
        expectOk(opener->runEventParams(CString("open-url"), &parameters));
        EXPECT_EQ(opened, std::vector<std::string>{c.launched}) << (c.url ? c.url : "<absent>");
        CObject::destroyTree(opener);
    }
}

// Not on Windows: the stand-in launcher is a shell script found on PATH by the Linux launcher.
#if !defined(_WIN32)
TEST_F(InfoViews, TheDesktopLauncherPassesTheAddressAsOneArgument) {
    // A stand-in "xdg-open" first on PATH writes its argument count and arguments to a file.
    test::TempFolder folder;
    const std::string out = folder.path() + "/args.txt";
    const std::string script = folder.path() + "/xdg-open";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << out << ".tmp\"\nmv \"" << out << ".tmp\" \"" << out
          << "\"\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* oldPath = getenv("PATH");
    test::ScopedEnv path("PATH", folder.path() + ":" + (oldPath != nullptr ? oldPath : ""));
    CURLOpener::setLauncherForTesting(nullptr);
    auto* opener = add<CURLOpener>(ui, "ui:url-opener", "opener", {{"url", "http://host.invalid/a b;$(touch x)&q=`y`"}});
    ASSERT_NE(opener, nullptr);
    expectOk(opener->runEvent(CString("open-url")));
    std::string args;
    for (int i = 0; i < 500 && args.empty(); ++i) {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        args = text.str();
        if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(args, "1|http://host.invalid/a%20b;$(touch%20x)&q=`y`|");
}
#endif

TEST(LastCheckDate, DateTextOfCtimeText) {
    const struct {
        const char* ctime;
        const char* date;
    } cases[] = {
        {"Thu Dec  5 10:00:00 2024\n", "Dec 5, 2024"},
        {"Mon Jan 15 08:30:00 2024\n", "Jan 15, 2024"},
        {"Sat Feb 01 00:00:00 2025", "Feb 1, 2025"},
        {"Thu Dec  5 10:00:00\n", ""},
        {"Thu Dec 5 10:00:00 2024 extra\n", ""},
        {"Thu Dec xx 10:00:00 2024\n", "Dec 0, 2024"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(CLastCheckDate::dateOfCtimeText(CString(c.ctime))), c.date) << c.ctime;
}

TEST(LastCheckDate, TemplateExpansion) {
    const struct {
        const char* title;
        const char* date;
        const char* expanded;
    } cases[] = {
        {"(last checked on %date%)", "Dec 5, 2024", "(last checked on Dec 5, 2024)"},
        {"%date% and %date%", "Jan 1, 2025", "Jan 1, 2025 and Jan 1, 2025"},
        {"no marker", "Jan 1, 2025", "no marker"},
        {"[%date%]", "x%date%y", "[x%date%y]"},
        {"%date%%date%", "%date%", "%date%%date%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(CLastCheckDate::expandDate(CString(c.title), CString(c.date))), c.expanded) << c.title;
    }
}

TEST_F(InfoViews, ACheckOpensThePageAndRecordsTheDate) {
    test::TempAppDataFolders folders;
    auto* view = addView<CLastCheckDate>("last-check-date", {{"title", "(last checked on %date%)"}}, {},
                                         "ui:last-check-date");
    ASSERT_NE(view, nullptr);
    auto* opener = add<CURLOpener>(view, "ui:url-opener", "url-opener", {{"url", "http://vendor.invalid/check/"}});
    ASSERT_NE(opener, nullptr);
    // Nothing stored yet: no title.
    EXPECT_EQ(str(view->getAttrString("title")), "");

    CLastCheckDate::setClockForTesting([] { return localNoon(2024, 12, 5); });
    expectOk(view->runEvent(CString("check")));
    EXPECT_EQ(str(view->getAttrString("title")), "(last checked on Dec 5, 2024)");
    EXPECT_EQ(str(g_localData.readString(CString("last-check-date"), CString("<none>"))), "Dec 5, 2024");
    // The page opens from the bridge, after the handler.
    EXPECT_TRUE(opened.empty());
    platform::pump();
    EXPECT_EQ(opened, std::vector<std::string>{"http://vendor.invalid/check/"});

    // Again the same day: the same text. A view made later starts from the stored date.
    expectOk(view->runEvent(CString("check")));
    EXPECT_EQ(str(view->getAttrString("title")), "(last checked on Dec 5, 2024)");
    auto* later = addView<CLastCheckDate>("later", {{"title", "checked %date%"}}, {}, "ui:last-check-date");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(str(later->getAttrString("title")), "checked Dec 5, 2024");

    // A later day replaces the date.
    CLastCheckDate::setClockForTesting([] { return localNoon(2025, 3, 17); });
    expectOk(view->runEvent(CString("check")));
    EXPECT_EQ(str(view->getAttrString("title")), "(last checked on Mar 17, 2025)");
}

}  // namespace
}  // namespace clastcheckdatetest
}  // namespace qel
