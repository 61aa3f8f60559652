// The selector base: the row built from a title list or a count, titles split at the separator,
// the active mark through clicks and "active-button", rebuilds that keep or move the selection,
// and retired buttons destroyed exactly once, by identity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Controls/SelectorTreeFixture.h"

namespace qel {
namespace cselectortest {
namespace {

using selectortest::RecordingSelector;
using selectortest::SelectorTree;
using viewtest::str;

TEST_F(SelectorTree, RowComesFromTheTitleListOrTheCount) {
    struct Case {
        const char* what;
        std::vector<const char*> titles;  // empty with noList: no title list
        bool noList;
        const char* count;
        const char* separator;
        const char* row;
    };
    const Case cases[] = {
        {"count without a list", {}, true, "3", "", "? ? ?"},
        {"list beats the count", {"A", "B", "C", "D"}, false, "0", "", "A B C D"},
        {"empty list, any count", {}, false, "5", "", ""},
        {"separator splits at its last occurrence", {"L;R;7", "Solo"}, false, "0", ";", "L;R|L;R;7 Solo"},
        {"longer separator", {"a::b", "c"}, false, "0", "::", "a|a::b c"},
    };
    int n = 0;
    for (const Case& k : cases) {
        const std::string listName = "titles" + std::to_string(n);
        if (!k.noList) list(listName.c_str(), k.titles);
        const std::string path = "ui." + listName;
        auto* s = add<RecordingSelector>(main, "test:selector", ("sel" + std::to_string(n++)).c_str(),
                                         {{"button-count", k.count}, {"separator-char", k.separator},
                                          {"button-title-list", k.noList ? "" : path.c_str()}});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(row(s), k.row) << k.what;
        for (int32_t i = 0; i < s->buttons.count(); ++i) {
            EXPECT_EQ(str(s->buttons[i]->getAttrString("name")), "button" + std::to_string(i)) << k.what;
            EXPECT_EQ(s->buttons[i]->getAttrInt("is-right-click-allowed"), 0) << k.what;
        }
    }
}

TEST_F(SelectorTree, ClicksAndActiveButtonMoveTheMark) {
    auto* s = add<RecordingSelector>(main, "test:selector", "sel", {{"button-count", "3"}});
    EXPECT_EQ(s->activeIndex, -1);
    EXPECT_EQ(s->selections, (std::vector<std::string>{"-1/auto"})) << "initChilds leaves -2";
    s->selections.clear();
    click(s, 2);
    EXPECT_EQ(row(s), "? ? *?");
    EXPECT_EQ(s->selections, (std::vector<std::string>{"2/user"}));
    click(s, 2);  // the active button again: no new selection
    EXPECT_EQ(s->selections.size(), 1u);

    // A release that names no button changes nothing: the mark stays.
    for (const char* index : std::vector<const char*>{"", "x1", "3", "-1", nullptr}) {
        CAttributeMap p;
        if (index != nullptr) p.getOrInsertCStr("index").setFromText(CString(index));
        expectOk(s->runEventParams(CString("button-released"), &p));
        EXPECT_EQ(row(s), "? ? *?") << (index ? index : "missing");
    }
    CAttributeMap hex;
    hex.getOrInsertCStr("index").setFromText(CString("0x1"));
    expectOk(s->runEventParams(CString("button-released"), &hex));
    EXPECT_EQ(row(s), "? *? ?");

    expectOk(s->setAttribute("active-button", "0", true));
    EXPECT_EQ(row(s), "*? ? ?");
    expectOk(s->setAttribute("active-button", "7", true));
    EXPECT_EQ(row(s), "? ? ?");
    EXPECT_EQ(s->activeIndex, -1);
    expectOk(s->setAttribute("active-button", "two", true));  // not an integer: button 0
    EXPECT_EQ(row(s), "*? ? ?");
    // The other button events reach the base and do nothing.
    for (const char* e : {"button-enter", "button-exit", "button-pressed-r", "button-released-r",
                          "button-cancelled-r", "button-xbutton"}) {
        CAttributeMap p;
        p.getOrInsertCStr("index").setInt(1);
        expectOk(s->runEventParams(CString(e), &p));
    }
    EXPECT_EQ(row(s), "*? ? ?");
}

TEST_F(SelectorTree, RebuildKeepsTheSelectionUnlessTheActiveEntryChanged) {
    struct Case {
        const char* what;
        std::vector<const char*> before;
        int32_t active;  // clicked before the rebuild; -1 none
        std::vector<const char*> after;
        const char* row;
        std::vector<std::string> selections;  // after the click
    };
    const Case cases[] = {
        {"same identities", {"A;1", "B;2"}, 1, {"X;1", "Y;2"}, "X|X;1 *Y|Y;2", {}},
        {"identity changed", {"A;1", "B;2"}, 1, {"A;1", "B;3"}, "*A|A;1 B|B;3", {"0/user"}},
        {"none active", {"A;1", "B;2"}, -1, {"C;5"}, "C|C;5", {}},
        {"row became shorter", {"A;1", "B;2", "C;3"}, 2, {"A;1"}, "A|A;1", {}},
    };
    int n = 0;
    for (const Case& k : cases) {
        // The number named first: MinGW's g++ sees an overlapping copy in "t" + std::to_string(n)
        // (a -Wrestrict false positive on the temporary's insert at 0).
        const std::string number = std::to_string(n++);
        const std::string name = "t" + number;
        CValueList* titles = list(name.c_str(), k.before);
        auto* s = add<RecordingSelector>(main, "test:selector", ("sel" + number).c_str(),
                                         {{"button-title-list", ("ui." + name).c_str()}, {"separator-char", ";"}});
        if (k.active >= 0) click(s, k.active);
        s->selections.clear();
        setTexts(titles, k.after);  // "values-changed" rebuilds the row
        EXPECT_EQ(row(s), k.row) << k.what;
        EXPECT_EQ(s->selections, k.selections) << k.what;
        if (std::string(k.what) == "row became shorter") {
            EXPECT_EQ(s->activeIndex, 2);
        }
    }
}

TEST_F(SelectorTree, RetiredButtonsAreDestroyedByIdentityAndNeverReused) {
    CValueList* titles = list("titles", {"A", "B"});
    auto* s = add<RecordingSelector>(main, "test:selector", "sel", {{"button-title-list", "ui.titles"}});
    std::vector<CObject*> first(s->buttons.begin(), s->buttons.end());
    // Two rebuilds before the posted releases run: old and new rows coexist, the new ones under
    // the same base names.
    setTexts(titles, {"C", "D", "E"});
    setTexts(titles, {"F"});
    EXPECT_EQ(buttonChildren(s), 6);
    EXPECT_EQ(row(s), "F");
    platform::pump();
    EXPECT_EQ(buttonChildren(s), 1);
    EXPECT_EQ(s->buttons[0], s->children[s->children.count() - 1]) << "the new button survives";
    for (CObject* child : s->children) {
        for (CObject* old : first) EXPECT_NE(child, old);
    }

    // A failed rebuild leaves only the buttons made; the next rebuild touches no released one.
    expectOk(s->setAttribute("button-tag", "test:missing-button", false));
    CError* err = s->buildButtons();
    ASSERT_NE(err, nullptr);
    EXPECT_NE(viewtest::takeMessage(err).find("test:missing-button"), std::string::npos);
    EXPECT_EQ(s->buttons.count(), 0);
    platform::pump();
    expectOk(s->setAttribute("button-tag", "ui:button", false));
    expectOk(s->buildButtons());
    platform::pump();
    EXPECT_EQ(row(s), "F");
    EXPECT_EQ(buttonChildren(s), 1);
}

}  // namespace
}  // namespace cselectortest
}  // namespace qel
