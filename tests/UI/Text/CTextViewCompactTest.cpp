// The compact size of text views, the scroll ratios of scrollable ones and the centring of the
// selected paragraph after creation.
#include <string>
#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "TextViewTestUtil.h"

namespace qel::texttest {
namespace ctextviewcompacttest {
namespace {

using viewtest::set;

class TextCompact : public TextViewFixture {
protected:
    void TearDown() override {
        setLayoutUiScale(1.0);
        uiClock = 0.0;
        TextViewFixture::TearDown();
    }
    // A list of n one-line paragraphs "p0", "p1", ... (17 pixels each, no spacing).
    CTextView* addList(const char* name, int32_t n, Attrs attrs) {
        CTextView* view = addText(name, attrs, nullptr,
                                  {{"placement", "top"}, {"width", "200"}, {"text-alignment", "left"},
                                   {"text-alignment-v", "top"}, {"is-read-only", "true"}, {"title", "p0"}});
        for (int32_t i = 1; i < n; ++i) view->wrapper->addParagraph(CString(numbered("p", i).c_str()));
        return view;
    }
};

TEST_F(TextCompact, SizeOfTheText) {
    const struct {
        const char* title;
        const char* readOnly;
        double scale;
        double width;
        double height;
    } cases[] = {
        {"abcdefghij", "false", 1.0, 102.0, 17.0},  // 2 pixels of caret room when editable
        {"abcdefghij", "true", 1.0, 100.0, 17.0},
        {"abcdefghij", "false", 1.25, 102.0 / 1.25, 17.0 / 1.25},  // description units
        {"", "true", 1.0, 0.0, 17.0},
        {"", "false", 1.25, 2.0 / 1.25, 17.0 / 1.25},
    };
    int32_t i = 0;
    for (const auto& c : cases) {
        setLayoutUiScale(c.scale);
        const std::string name = numbered("t", i++);
        CTextView* view = addText(name.c_str(), {{"title", c.title}, {"is-read-only", c.readOnly}});
        // Glyph advances do not scale with the metrics here: compare with the measured text.
        double w = 0, h = 0;
        view->wrapper->layout(w, h);
        EXPECT_EQ(w, c.title[0] ? 100.0 : 0.0) << name;
        EXPECT_DOUBLE_EQ(view->getAttrDouble("compact-width"), (w + (c.readOnly[0] == 'f' ? 2.0 : 0.0)) / c.scale) << name;
        EXPECT_DOUBLE_EQ(view->getAttrDouble("compact-height"), h / c.scale) << name;
        if (c.scale == 1.0) {
            EXPECT_EQ(view->getAttrDouble("compact-width"), c.width) << name;
            EXPECT_EQ(view->getAttrDouble("compact-height"), c.height) << name;
        }
    }
}

TEST_F(TextCompact, WrappedTextKeepsItsWidth) {
    CTextView* view = addText("wrapped", {{"title", "ab"}, {"is-text-wrapped", "true"}, {"compact-width", "55"}});
    set(view, "title", "ab cd ef gh");
    EXPECT_EQ(view->getAttrDouble("compact-width"), 55.0);
    EXPECT_EQ(view->getAttrDouble("compact-height"), 17.0);
}

TEST_F(TextCompact, ScrollRatiosFollowTheContent) {
    // Twelve lines: content 204 pixels high.
    const struct {
        const char* height;
        double ratio;
        double offsetBefore;
        double offsetAfter;
    } cases[] = {
        {"203", 1.0, 0.5, 0.0},        // 0.995 counts as all visible: the offset goes back to 0
        {"102", 0.5, 0.8, 0.5},        // the offset stays within 1 - ratio
        {"102", 0.5, 0.25, 0.25},
    };
    int32_t i = 0;
    for (const auto& c : cases) {
        const std::string name = numbered("s", i++);
        CTextView* view = addList(name.c_str(), 12, {{"height", c.height}, {"is-scrollable", "true"}});
        tree->layout();
        set(view, "offset-y", std::to_string(c.offsetBefore).c_str());
        ViewTree::expectOk(view->updateCompactSize());
        EXPECT_DOUBLE_EQ(view->getAttrDouble("ratio-y"), c.ratio) << name;
        EXPECT_DOUBLE_EQ(view->getAttrDouble("ratio-x"), 1.0) << name;
        EXPECT_DOUBLE_EQ(view->getAttrDouble("offset-y"), c.offsetAfter) << name;
        CObject::destroyTree(view);
    }
    // Not scrollable: no ratios are written.
    CTextView* plain = addList("plain", 12, {{"height", "102"}});
    tree->layout();
    ViewTree::expectOk(plain->updateCompactSize());
    EXPECT_EQ(plain->getAttrString("ratio-y"), CString::sharedEmpty());
}

TEST_F(TextCompact, SelectedParagraphIsCentredDuringTheFirstSecond) {
    // Twenty lines (340 pixels) in a 102-pixel scrollable view: ratio 0.3.
    const struct {
        const char* selected;
        double offset;
    } cases[] = {
        {"-1", 0.0},   // none: no centring
        {"0", 0.0},    // already at the start
        {"10", (170.0 + 187.0 - 102.0) * 0.5 / 340.0},
        {"19", 0.7},   // the last one: its top in the middle, clamped to 1 - ratio
        {"20", 0.7},   // past the end: the end of the text
    };
    int32_t i = 0;
    for (const auto& c : cases) {
        const std::string name = numbered("c", i++);
        CTextView* view = addList(name.c_str(), 20, {{"height", "102"}, {"is-scrollable", "true"},
                                                     {"is-paragraph-selectable", "true"}});
        tree->layout();
        set(view, "offset-y", "0");
        view->wrapper->selectedParagraph = std::stoi(c.selected);
        ASSERT_GT(view->centerSelectionUntil, uiClock);
        ViewTree::expectOk(view->updateCompactSize());
        EXPECT_NEAR(view->getAttrDouble("offset-y"), c.offset, 1e-6) << name;  // ratios are stored as floats
        CObject::destroyTree(view);
    }
    // One second later the offset is left to the user.
    CTextView* late = addList("late", 20, {{"height", "102"}, {"is-scrollable", "true"}, {"is-paragraph-selectable", "true"}});
    tree->layout();
    set(late, "offset-y", "0");
    late->wrapper->selectedParagraph = 10;
    uiClock = late->centerSelectionUntil;
    ViewTree::expectOk(late->updateCompactSize());
    EXPECT_EQ(late->getAttrDouble("offset-y"), 0.0);
}

TEST_F(TextCompact, CentringInAViewThatDoesNotScrollStaysAtZero) {
    CTextView* view = addList("flat", 20, {{"height", "102"}, {"is-paragraph-selectable", "true"}});
    tree->layout();
    view->wrapper->selectedParagraph = 10;
    ViewTree::expectOk(view->updateCompactSize());
    EXPECT_EQ(view->getAttrDouble("offset-y"), 0.0);
}

}  // namespace
}  // namespace ctextviewcompacttest
}  // namespace qel::texttest
