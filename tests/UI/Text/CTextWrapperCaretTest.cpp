// Text wrapper caret and pointer: line lookup, positions from indexes (with the walk across
// paragraphs and the left snap), hit tests, selection rectangles, focus and blinking, press,
// drag, hover, paragraph selection and the select-all latch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TextTestFixture.h"

namespace qel {
namespace ctextwrappercarettest {
namespace {

using texttest::RecordingOwner;
using texttest::TextFixture;

bool sameRect(const CTextRect& a, const CTextRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class TextCaret : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        w.owner = &owner;
        w.setAlignment(1);
        w.setViewWidth(50.0);
    }
    // Paragraph 0 "AAAA BBBB" wrapped in 50 pixels: line y 0 (indexes 0-3, 41 wide) and line
    // y 17 (5-8); paragraph 1 "a[B]xy" at y 34 (runs at 0, 4, 5).
    void wrappedText() {
        w.setWrapped(true);
        w.addParagraph(CString("AAAA BBBB"));
        w.addParagraph(CString("a[B]xy"));
        w.update();
    }
    CTextPosition at(int32_t paragraph, int32_t index, bool snapLeft = false) {
        CTextPosition p;
        w.setPositionFromIndex(paragraph, index, p, false, true, snapLeft);
        return p;
    }
    RecordingOwner owner;
};

TEST_F(TextCaret, FindLine) {
    w.addParagraph(CString("one"));
    const CTextLine* only = w.getParagraph(0).lines[0].get();
    for (double y : {-5.0, 0.0, 16.9, 1000.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(w.findLine(y), only) << y;
    }
    w.addParagraph(CString(CTextWrapper::kSeparatorText));
    w.addParagraph(CString("two"));
    w.update();
    const CTextLine* rule = w.paragraphs[1]->lines[0].get();
    const CTextLine* two = w.paragraphs[2]->lines[0].get();
    EXPECT_EQ(w.findLine(0.0), only);
    EXPECT_EQ(w.findLine(16.99), only);
    EXPECT_EQ(w.findLine(17.0), nullptr);
    EXPECT_EQ(w.findLine(17.0, true), rule);
    EXPECT_EQ(w.findLine(23.0), two);
    EXPECT_EQ(w.findLine(39.0), two);
    EXPECT_EQ(w.findLine(40.0), nullptr);
    EXPECT_EQ(w.findLine(-0.5), nullptr);
    EXPECT_EQ(w.findLine(std::numeric_limits<double>::quiet_NaN()), nullptr);
}

TEST_F(TextCaret, PositionFromIndex) {
    wrappedText();
    struct Case {
        int32_t paragraph, index;
        bool snapLeft;
        double lineY;
        int32_t charIndex;
        double x;
    };
    const Case cases[] = {
        {0, 0, false, 0, 0, 0},
        {0, 2, false, 0, 2, 20},
        // The break blank has no run: the end of the first line, the index kept.
        {0, 4, false, 0, 4, 40},
        // Moving left from the start of the second line: before the first line's last run.
        {0, 4, true, 0, 3, 30},
        {0, 5, false, 17, 5, 0},
        {0, 9, false, 17, 9, 40},
        {0, 7, true, 17, 7, 20},
        // Walks across paragraphs (a boundary counts one) and clamps at both ends.
        {0, 10, false, 34, 0, 0},
        {1, -1, false, 17, 9, 40},
        {0, -3, false, 0, 0, 0},
        {1, 100, false, 34, 6, 30},
        // A paragraph index beyond the list with an index in range reads an empty paragraph.
        {7, 0, false, -1, 0, 0},
        {-3, 5, false, 0, 4, 40},
        // Inside a tag: forward to the run after it, left to the run before it.
        {1, 2, false, 34, 4, 10},
        {1, 2, true, 34, 0, 0},
        {1, 4, true, 34, 4, 10},
    };
    for (const Case& c : cases) {
        const CTextPosition p = at(c.paragraph, c.index, c.snapLeft);
        EXPECT_EQ(p.lineY, c.lineY) << c.paragraph << "," << c.index << "," << c.snapLeft;
        EXPECT_EQ(p.charIndex, c.charIndex) << c.paragraph << "," << c.index << "," << c.snapLeft;
        EXPECT_EQ(p.x, c.x) << c.paragraph << "," << c.index << "," << c.snapLeft;
        EXPECT_EQ(p.preferredX, c.x);
    }
    // A paragraph without lines (no room to wrap) gives no line.
    w.setViewWidth(0.5);
    const CTextPosition none = at(0, 3);
    EXPECT_EQ(none.lineY, -1.0);
    EXPECT_EQ(none.x, 0.0);
}

TEST_F(TextCaret, HitTest) {
    w.setViewWidth(200.0);
    w.borderLeft = 5.0;
    w.invalidateLayout();
    w.addParagraph(CString("AB[BR]"));
    w.update();
    CTextLine* line = w.paragraphs[0]->lines[0].get();
    struct Case {
        double x;
        int32_t charIndex;
        double posX;
    };
    // Runs A 5..15 and B 15..25; a midpoint puts the position after its run.
    const Case cases[] = {{-10, 0, 5}, {9.9, 0, 5}, {10, 1, 15}, {19.9, 1, 15}, {20, 2, 25}, {500, 2, 25}};
    for (const Case& c : cases) {
        CTextPosition p;
        w.setPositionOnLine(c.x, line, p, false, true);
        EXPECT_EQ(p.lineY, 0.0);
        EXPECT_EQ(p.charIndex, c.charIndex) << c.x;
        EXPECT_EQ(p.x, c.posX) << c.x;
        EXPECT_EQ(p.preferredX, c.x);
    }
    CTextPosition empty;
    w.setPositionOnLine(50.0, w.paragraphs[0]->lines[1].get(), empty, false, false);
    EXPECT_EQ(empty.charIndex, 6);
    EXPECT_EQ(empty.x, 5.0);
    CTextPosition kept{3.0, 7, 8.0, 9.0};
    w.setPositionOnLine(50.0, nullptr, kept, false, false);
    EXPECT_EQ(kept.lineY, -1.0);
    EXPECT_EQ(kept.charIndex, 7);
    EXPECT_EQ(kept.x, 8.0);
}

TEST_F(TextCaret, HitTestOnJustifiedLine) {
    w.setWrapped(true);
    w.setAlignment(3);
    w.setViewWidth(100.0);
    w.addParagraph(CString("AA BB CC DDDDDD"));
    w.update();
    CTextLine* line = w.paragraphs[0]->lines[0].get();
    ASSERT_EQ(line->spaceExtra, 9.5);
    CTextPosition p;
    w.setPositionOnLine(45.0, line, p, false, false);  // B at 39.5..49.5
    EXPECT_EQ(p.charIndex, 4);
    EXPECT_EQ(p.x, 49.5);
    EXPECT_EQ(at(0, 6).x, 79.0);
}

TEST_F(TextCaret, SelectionRects) {
    wrappedText();
    auto rects = [&](CTextPosition a, CTextPosition b) {
        w.selectionBegin = a;
        w.selectionEnd = b;
        w.updateSelectionRects();
        return w.selectionRects;
    };
    // One line from x 10 to x 30, in either order.
    for (bool swap : {false, true}) {
        auto r = swap ? rects(at(0, 3), at(0, 1)) : rects(at(0, 1), at(0, 3));
        EXPECT_TRUE(sameRect(r[0], {10, 0, 21, 17}));
        EXPECT_TRUE(sameRect(r[1], {}));
        EXPECT_TRUE(sameRect(r[2], {}));
    }
    // Two adjacent lines: an empty middle block.
    auto r = rects(at(0, 7), at(0, 2));
    EXPECT_TRUE(sameRect(r[0], {20, 0, 30, 17}));
    EXPECT_TRUE(sameRect(r[1], {0, 17, 50, 0}));
    EXPECT_TRUE(sameRect(r[2], {0, 17, 21, 17}));
    // Across paragraphs the one with the smaller index comes first.
    r = rects(at(1, 5), at(0, 1));
    EXPECT_TRUE(sameRect(r[0], {10, 0, 40, 17}));
    EXPECT_TRUE(sameRect(r[1], {0, 17, 50, 17}));
    EXPECT_TRUE(sameRect(r[2], {0, 34, 21, 17}));
    // Equal ends, an end on no line, and read-only text draw nothing.
    for (auto pair : {std::pair{at(0, 1), at(0, 1)}, std::pair{at(0, 1), CTextPosition{}}}) {
        r = rects(pair.first, pair.second);
        for (const CTextRect& rect : r) EXPECT_TRUE(sameRect(rect, {}));
    }
    w.isReadOnly = true;
    r = rects(at(0, 1), at(0, 3));
    for (const CTextRect& rect : r) EXPECT_TRUE(sameRect(rect, {}));
}

TEST_F(TextCaret, NegativeGapGivesNoMiddleBlock) {
    w.setLineHeightModifier(0.4);
    w.addParagraph(CString("a[BR]b"));
    w.update();
    // Lines at 17.4 (rounded to 17) leave a gap of -0.4.
    w.selectionBegin = at(0, 0);
    w.selectionEnd = at(0, 6);
    w.updateSelectionRects();
    EXPECT_EQ(w.selectionEnd.lineY, 17.0);
    EXPECT_TRUE(sameRect(w.selectionRects[1], {}));
    EXPECT_TRUE(sameRect(w.selectionRects[2], {0, 17, 11, 17.4}));
}

TEST_F(TextCaret, PressDragAndDoubleClick) {
    w.addParagraph(CString("ABCD"));
    // One line: a press anywhere, even below the text, lands on it.
    w.onPointerPress(15.0, 500.0, false);
    EXPECT_EQ(w.caret.lineY, 0.0);
    EXPECT_EQ(w.caret.charIndex, 2);
    EXPECT_EQ(w.caret.x, 20.0);
    EXPECT_EQ(w.caret.preferredX, 15.0);
    EXPECT_TRUE(CTextWrapper::positionsEqual(w.selectionBegin, w.caret));
    EXPECT_TRUE(CTextWrapper::positionsEqual(w.selectionEnd, w.caret));
    // The new caret rectangle is repainted.
    bool repainted = false;
    for (const CTextRect& r : owner.rects) repainted = repainted || sameRect(r, {20, 0, 2, 17});
    EXPECT_TRUE(repainted);

    // Dragging moves the selection end only.
    w.onPointerMove(38.0, 5.0, true);
    EXPECT_EQ(w.caret.charIndex, 2);
    EXPECT_EQ(w.selectionEnd.charIndex, 4);
    EXPECT_EQ(w.selectionEnd.x, 40.0);
    EXPECT_TRUE(sameRect(w.selectionRects[0], {20, 0, 21, 17}));
    w.onPointerMove(38.0, 5.0, false);
    EXPECT_EQ(w.selectionEnd.charIndex, 4);

    // A double click selects everything; the caret goes to the end of the first line.
    w.addParagraph(CString("EF"));
    w.onPointerPress(1.0, 1.0, true);
    EXPECT_EQ(w.caret.charIndex, 4);
    EXPECT_EQ(w.caret.x, 40.0);
    EXPECT_EQ(w.selectionBegin.charIndex, 0);
    EXPECT_EQ(w.selectionBegin.lineY, 0.0);
    EXPECT_EQ(w.selectionEnd.lineY, 17.0);
    EXPECT_EQ(w.selectionEnd.charIndex, 2);
}

TEST_F(TextCaret, PressOnDisabledOrSeparatorChangesNothing) {
    w.addParagraph(CString("[N/A]off"));
    w.addParagraph(CString(CTextWrapper::kSeparatorText));
    w.addParagraph(CString("on"));
    w.isSelectAllPending = true;
    for (double y : {5.0, 17.0, 100.0}) {
        w.onPointerPress(5.0, y, false);
        w.selectParagraphAt(5.0, y);
        EXPECT_TRUE(w.isNoParagraphAt(5.0, y));
    }
    EXPECT_EQ(w.caret.lineY, -1.0);
    EXPECT_TRUE(w.isSelectAllPending);
    EXPECT_TRUE(owner.rects.empty());
    EXPECT_TRUE(w.isNoParagraphAt(0.0, 20.0));
    EXPECT_FALSE(w.isNoParagraphAt(0.0, 30.0));
}

TEST_F(TextCaret, SelectAllLatch) {
    w.addParagraph(CString("ABCD"));
    w.onFocus(true, true);
    EXPECT_TRUE(w.isSelectAllPending);
    EXPECT_EQ(w.caret.charIndex, 4);
    EXPECT_EQ(w.selectionEnd.charIndex, 4);
    EXPECT_EQ(w.selectionBegin.charIndex, 0);
    // While pending, a press still ends with everything selected and drags do nothing.
    w.onPointerPress(12.0, 5.0, false);
    EXPECT_EQ(w.caret.charIndex, 4);
    EXPECT_EQ(w.selectionBegin.charIndex, 0);
    EXPECT_EQ(w.selectionEnd.charIndex, 4);
    w.onPointerMove(22.0, 5.0, true);
    EXPECT_EQ(w.selectionEnd.charIndex, 4);
    // The release clears the latch and selects all once more.
    w.selectParagraphAt(12.0, 5.0);
    EXPECT_FALSE(w.isSelectAllPending);
    EXPECT_EQ(w.selectionEnd.charIndex, 4);
    w.onPointerPress(12.0, 5.0, false);
    EXPECT_EQ(w.selectionEnd.charIndex, 1);

    // Select-all on focus without the latch; read-only text selects nothing on focus.
    w.onFocus(true, false);
    EXPECT_FALSE(w.isSelectAllPending);
    CTextWrapper readOnly;
    useFaces(readOnly);
    readOnly.isReadOnly = true;
    readOnly.addParagraph(CString("AB"));
    readOnly.onFocus(true, true);
    EXPECT_FALSE(readOnly.isSelectAllPending);
    EXPECT_EQ(readOnly.caret.lineY, -1.0);
    readOnly.onPointerPress(15.0, 5.0, false);
    EXPECT_EQ(readOnly.caret.lineY, -1.0);
}

TEST_F(TextCaret, BlinkAndBlur) {
    // Two lines: a single line would answer any y, the caret's -1 included.
    w.addParagraph(CString("AB"));
    w.addParagraph(CString("CD"));
    w.onPointerPress(15.0, 5.0, false);
    owner.rects.clear();
    w.onFocus(false, false);
    EXPECT_TRUE(w.caretVisible);
    EXPECT_TRUE(w.caretHold);
    ASSERT_EQ(owner.rects.size(), 1u);
    w.onCaretTimer();  // skipped
    EXPECT_TRUE(w.caretVisible);
    EXPECT_FALSE(w.caretHold);
    w.onCaretTimer();
    EXPECT_FALSE(w.caretVisible);
    w.onCaretTimer();
    EXPECT_TRUE(w.caretVisible);
    EXPECT_EQ(owner.rects.size(), 3u);
    w.escapePressed = true;
    w.onFocus(false, false);
    EXPECT_FALSE(w.escapePressed);

    w.selectAll(false);
    w.onBlur();
    EXPECT_FALSE(w.caretVisible);
    EXPECT_FALSE(w.caretHold);
    EXPECT_EQ(w.caret.lineY, -1.0);
    EXPECT_EQ(w.caret.charIndex, 0);
    EXPECT_EQ(w.selectionEnd.lineY, -1.0);
    for (const CTextRect& r : w.selectionRects) EXPECT_TRUE(sameRect(r, {}));
    // Without a caret line the timer repaints nothing.
    owner.rects.clear();
    w.onCaretTimer();
    w.onCaretTimer();
    EXPECT_TRUE(owner.rects.empty());
}

TEST_F(TextCaret, HoverAndParagraphSelection) {
    w.addParagraph(CString("a"));
    w.addParagraph(CString("[N/A]b"));
    w.addParagraph(CString("c"));
    w.isParagraphHoverable = true;
    w.isParagraphSelectable = true;
    w.isReadOnly = true;
    w.onPointerMove(10.0, 40.0, false);
    EXPECT_EQ(w.hoverParagraph, 2);
    ASSERT_EQ(owner.rects.size(), 2u);
    EXPECT_TRUE(sameRect(owner.rects[0], {-4, 0, 58, 1}));   // the empty paragraph's band
    EXPECT_TRUE(sameRect(owner.rects[1], {-4, 34, 58, 18}));
    w.onPointerMove(10.0, 20.0, false);
    EXPECT_EQ(w.hoverParagraph, -1);
    w.onPointerMove(60.0, 5.0, false);
    EXPECT_EQ(w.hoverParagraph, -1);
    w.onPointerMove(10.0, 5.0, false);
    EXPECT_EQ(w.hoverParagraph, 0);
    w.onPointerMove(-1.0, -1.0, false);
    EXPECT_EQ(w.hoverParagraph, -1);

    w.selectParagraphAt(0.0, 40.0);
    EXPECT_EQ(w.selectedParagraph, 2);
    EXPECT_FALSE(w.selectParagraph(1));
    EXPECT_EQ(w.selectedParagraph, 2);
    EXPECT_TRUE(w.selectParagraph(0));
    EXPECT_FALSE(w.selectParagraph(0));
    EXPECT_TRUE(w.selectParagraph(-1));
    w.isParagraphSelectable = false;
    EXPECT_FALSE(w.selectParagraph(2));
    EXPECT_EQ(w.selectedParagraph, -1);
}

TEST_F(TextCaret, RefreshCaretAfterNewLayout) {
    w.addParagraph(CString("ABCD"));
    w.onPointerPress(25.0, 5.0, false);
    ASSERT_EQ(w.caret.charIndex, 3);
    w.setParagraphText(0, CString("[B]ABCD"));
    w.update();
    w.refreshCaret();
    // The index stays; the position moves onto the run now at that index.
    EXPECT_EQ(w.caret.charIndex, 3);
    EXPECT_EQ(w.caret.x, 0.0);
    w.caret.lineY = 99.0;
    w.setParagraphText(0, CString("AB"));
    w.addParagraph(CString("CD"));
    w.refreshCaret();
    EXPECT_EQ(w.caret.x, 0.0);
}

}  // namespace
}  // namespace ctextwrappercarettest
}  // namespace qel
