// Text wrapper layout: word wrap at blanks, alignment and justify, inline images and
// superscripts, the separator rule, and the position pass (paragraph spacing, vertical centring,
// the line map and links).
#include <gtest/gtest.h>

#include "TextTestFixture.h"

namespace qel {
namespace ctextwrapperlayouttest {
namespace {

using texttest::TextFixture;

class TextLayout : public TextFixture {
protected:
    // Left-aligned wrapped text in a view of the given width (no borders).
    const CTextParagraph& wrapped(const char* text, double width, int32_t alignment = 1) {
        w.setWrapped(true);
        w.setAlignment(alignment);
        w.setViewWidth(width);
        w.addParagraph(CString(text));
        return w.getParagraph(w.paragraphCount() - 1);
    }
};

TEST_F(TextLayout, WrapsAtBlanks) {
    struct Case {
        const char* text;
        double width;
        const char* lines;
        std::vector<int32_t> firstChars;
        std::vector<double> widths;
        bool isLongWordBroken = false;
    };
    const Case cases[] = {
        // Two five-letter words in 50 pixels: the first line is 51 wide (glyphs plus 1); the end
        // of the text, like a line break, leaves the last line as wide as its glyphs.
        {"AAAAA BBBBB", 50, "A A A A A | B B B B B", {0, 6}, {51, 50}},
        // A word longer than the line stays whole, also behind a leading blank.
        {"ABCDEFGHIJ", 50, "A B C D E F G H I J", {0}, {100}},
        {" ABCDEFG", 50, "  A B C D E F G", {0}, {80}},
        // The overflowing character is a blank: it makes no run.
        {"AAAAA BB", 50, "A A A A A | B B", {0, 6}, {51, 20}},
        // Blanks before the break blank stay; one after it starts the next line.
        {"AA BB  CC", 60, "A A   B B   | C C", {0, 7}, {61, 20}},
        {"AAA BB  C", 60, "A A A   B B |   C", {0, 7}, {61, 20}},
        {"AAAA  BB CC", 50, "A A A A   | B B   C C", {0, 6}, {51, 50}},
        // Break at the last blank of the line; the rest is scanned again.
        {"A B C D E F", 50, "A   B   C | D   E   F", {0, 6}, {51, 50}},
        {"AB[BR]CD EF", 50, "A B | C D   E F", {0, 6}, {20, 50}},
        // Asked to, a word longer than the line breaks before the glyph that would run past it,
        // also behind a leading blank; a blank on the line is still the break.
        {"ABCDEFGHIJ", 50, "A B C D E | F G H I J", {0, 5}, {51, 50}, true},
        {" ABCDEFG", 50, "  A B C D | E F G", {0, 5}, {51, 30}, true},
        {"AAAAA BBBBB", 50, "A A A A A | B B B B B", {0, 6}, {51, 50}, true},
    };
    for (const Case& c : cases) {
        CTextWrapper t;
        useFaces(t);
        t.setWrapped(true);
        t.isLongWordBroken = c.isLongWordBroken;
        t.setAlignment(1);
        t.setViewWidth(c.width);
        t.addParagraph(CString(c.text));
        const CTextParagraph& p = t.getParagraph(0);
        EXPECT_EQ(describe(p), c.lines) << c.text;
        std::vector<int32_t> firstChars;
        std::vector<double> widths;
        for (const auto& line : p.lines) {
            firstChars.push_back(line->firstChar);
            widths.push_back(line->width);
        }
        EXPECT_EQ(firstChars, c.firstChars) << c.text;
        EXPECT_EQ(widths, c.widths) << c.text;
    }
}

TEST_F(TextLayout, NoWrapWithoutRoom) {
    w.setWrapped(true);
    w.borderLeft = 30.0;
    w.borderRight = 19.5;
    w.setViewWidth(50.0);
    w.addParagraph(CString("AB"));
    EXPECT_TRUE(w.getParagraph(0).lines.empty());
    double width = 0.0, height = 0.0;
    w.layout(width, height);
    EXPECT_EQ(height, 17.0);
    w.setWrapped(false);
    EXPECT_EQ(w.getParagraph(0).lines.size(), 1u);
}

TEST_F(TextLayout, Alignment) {
    struct Case {
        int32_t alignment;
        const char* text;
        double x;
    };
    // View 100 wide, borders 3 and 4; a line "AB" is 20 wide.
    const Case cases[] = {
        {0, "AB", 40.0}, {1, "AB", 3.0}, {2, "AB", 74.0}, {3, "AB", 3.0}, {7, "AB", 0.0},
        {0, "", 50.0},   {1, "", 3.0},   {2, "", 94.0},   {3, "", 3.0},   {7, "", 0.0},
    };
    for (const Case& c : cases) {
        CTextWrapper t;
        useFaces(t);
        t.borderLeft = 3.0;
        t.borderRight = 4.0;
        t.setViewWidth(100.0);
        t.setAlignment(c.alignment);
        t.addParagraph(CString(c.text));
        const CTextParagraph& p = t.getParagraph(0);
        ASSERT_EQ(p.lines.size(), 1u);
        EXPECT_EQ(p.lines[0]->x, c.x) << c.alignment << " '" << c.text << "'";
        EXPECT_EQ(p.lines[0]->height, 17.0);
    }
}

TEST_F(TextLayout, JustifySpreadsWrappedLinesOnly) {
    // Line 1 "AA BB CC" (81 wide, two blanks before the break blank) in 100 pixels.
    const CTextParagraph& p = wrapped("AA BB CC DDDDDD[BR]EE FF", 100, 3);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[0]->width, 81.0);
    EXPECT_EQ(p.lines[0]->spaceExtra, 9.5);
    EXPECT_EQ(p.lines[0]->x, 0.0);
    // Lines ended by a break or by the end of the text keep their spacing.
    EXPECT_EQ(p.lines[1]->spaceExtra, 0.0);
    EXPECT_EQ(p.lines[2]->spaceExtra, 0.0);
    // A wrapped line without blanks left gets nothing either.
    CTextWrapper t;
    useFaces(t);
    t.setWrapped(true);
    t.setAlignment(3);
    t.setViewWidth(50);
    t.addParagraph(CString("AAAA BBBB"));
    EXPECT_EQ(t.getParagraph(0).lines[0]->spaceExtra, 0.0);
}

TEST_F(TextLayout, LineBreakAtTheEndGivesAnEmptyLine) {
    const CTextParagraph& p = wrapped("ab[BR]", 100);
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[1]->firstChar, 6);
    EXPECT_TRUE(p.lines[1]->runs.empty());
    EXPECT_EQ(p.lines[1]->height, 17.0);
}

TEST_F(TextLayout, InlineImagesAndSuperscripts) {
    w.setAlignment(1);
    w.setLineHeightModifier(2.0);
    w.addParagraph(CString("a[IMG=is.button#Arrow][SUP]b"));
    w.addParagraph(CString("[IMG=is.button]c"));
    const CTextParagraph& p = w.getParagraph(0);
    ASSERT_EQ(p.lines.size(), 1u);
    const CTextLine& line = *p.lines[0];
    // The 20-pixel image raises the line and shifts it: (11 + 20) / 2 - 14.
    EXPECT_EQ(line.height, 22.0);
    EXPECT_EQ(line.baselineShift, 1.5);
    ASSERT_EQ(line.runs.size(), 3u);
    EXPECT_EQ(line.runs[0].yOffset, 14.0);
    EXPECT_EQ(line.runs[1].yOffset, -1.5);
    EXPECT_EQ(line.runs[1].width, 8.0);
    EXPECT_EQ(line.runs[1].charIndex, 1);
    EXPECT_EQ(line.runs[2].yOffset, 14.0 - 5.5);
    EXPECT_EQ(line.width, 28.0);
    // A 5-pixel image leaves the text line height alone.
    const CTextLine& small = *w.getParagraph(1).lines[0];
    EXPECT_EQ(small.height, 19.0);
    EXPECT_EQ(small.baselineShift, 0.0);
    EXPECT_EQ(small.runs[0].yOffset, 14.0 - 8.0);
}

TEST_F(TextLayout, WrapRestoresTheHeightBeforeTheBreak) {
    // The image sits in the word that moves to the next line: the first line keeps text height.
    const CTextParagraph& p = wrapped("AAA B[IMG=is.button#Arrow]BB", 50);
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0]->height, 17.0);
    EXPECT_EQ(p.lines[0]->baselineShift, 0.0);
    EXPECT_EQ(p.lines[1]->height, 20.0);
    EXPECT_EQ(p.lines[1]->baselineShift, 1.5);
}

TEST_F(TextLayout, SeparatorParagraph) {
    w.setAlignment(0);
    w.setViewWidth(200);
    w.addParagraph(CString(CTextWrapper::kSeparatorText));
    w.addParagraph(CString("x[IMG=is.button#HR:Action]y"));
    const CTextLine& rule = *w.getParagraph(0).lines[0];
    EXPECT_EQ(rule.height, 6.0);
    EXPECT_EQ(rule.width, 0.0);
    EXPECT_EQ(rule.x, 0.0);
    ASSERT_EQ(rule.runs.size(), 1u);
    EXPECT_EQ(rule.runs[0].width, 0.0);
    // Inside other text the rule is 0 wide and the line ignores the alignment.
    const CTextLine& mixed = *w.getParagraph(1).lines[0];
    EXPECT_EQ(mixed.height, 17.0);
    EXPECT_EQ(mixed.x, 0.0);
    EXPECT_EQ(mixed.runs[2].width, 10.0);
}

TEST_F(TextLayout, PositionPass) {
    w.setAlignment(1);
    w.addParagraph(CString("a"));
    w.addParagraph(CString("b[BR]c"));
    w.setParagraphSpacing(10.0);
    double width = 0.0, height = 0.0;
    w.layout(width, height);
    EXPECT_EQ(height, 61.0);
    EXPECT_EQ(width, 10.0);
    const CTextParagraph& p0 = w.getParagraph(0);
    const CTextParagraph& p1 = w.getParagraph(1);
    EXPECT_EQ(p0.y, 0.0);
    EXPECT_EQ(p0.height, 17.0);
    EXPECT_EQ(p1.y, 17.0);
    EXPECT_EQ(p1.height, 34.0);
    EXPECT_EQ(p1.lines[0]->y, 27.0);
    EXPECT_EQ(p1.lines[1]->y, 44.0);
    // Links run across paragraphs; the map is keyed by the running y.
    EXPECT_EQ(p0.lines[0]->prev, nullptr);
    EXPECT_EQ(p0.lines[0]->next, p1.lines[0].get());
    EXPECT_EQ(p1.lines[1]->prev, p1.lines[0].get());
    EXPECT_EQ(p1.lines[1]->next, nullptr);
    ASSERT_EQ(w.linesByY.size(), 3u);
    EXPECT_EQ(w.linesByY.at(27.0), p1.lines[0].get());

    // Centred in 100 pixels: lines and paragraphs move by (100 - 61) / 2, the keys stay.
    w.setTopAligned(0);
    w.setViewHeight(100.0);
    w.update();
    EXPECT_EQ(p0.lines[0]->y, 20.0);
    EXPECT_EQ(w.getParagraph(1).y, 17.0 + 19.5);
    EXPECT_EQ(w.getParagraph(1).lines[0]->y, 47.0);
    EXPECT_EQ(w.linesByY.begin()->first, 0.0);
    EXPECT_EQ(w.linesByY.rbegin()->first, 44.0);
}

TEST_F(TextLayout, FractionalHeightsRoundHalfAwayFromZero) {
    w.setLineHeightModifier(0.5);
    for (int i = 0; i < 3; ++i) w.addParagraph(CString("a"));
    w.update();
    EXPECT_EQ(w.getParagraph(1).lines[0]->y, 18.0);  // 17.5
    EXPECT_EQ(w.getParagraph(2).lines[0]->y, 35.0);
    EXPECT_EQ(w.getParagraph(2).y, 35.0);
    EXPECT_EQ(w.textHeight, 52.5);
    EXPECT_EQ(w.linesByY.count(17.5), 1u);
}

TEST_F(TextLayout, OnlyQueuedParagraphsAreLaidOutAgain) {
    w.addParagraph(CString("a"));
    w.addParagraph(CString("b"));
    w.update();
    const CTextLine* first = w.paragraphs[0]->lines[0].get();
    w.setParagraphText(1, CString("bc"));
    w.update();
    EXPECT_EQ(w.paragraphs[0]->lines[0].get(), first);
    EXPECT_EQ(w.getParagraph(1).lines[0]->runs.size(), 2u);
    EXPECT_EQ(first->next, w.paragraphs[1]->lines[0].get());
    // A spacing change reruns the position pass only.
    w.setParagraphSpacing(3.0);
    w.update();
    EXPECT_EQ(w.paragraphs[0]->lines[0].get(), first);
    EXPECT_EQ(w.paragraphs[1]->lines[0]->y, 20.0);
}

TEST_F(TextLayout, CharactersWithoutGlyphsTakeNoRoom) {
    std::string text = "a\x7f\x01";
    text += "b";
    w.setAlignment(1);
    w.addParagraph(CString(text.c_str()));
    CString wide("c");
    wide.widen();
    wide.setLength(2, true);
    wide.wideData()[1] = 0x263A;
    w.addParagraph(wide);
    EXPECT_EQ(describe(w.getParagraph(0)), "a b");
    EXPECT_EQ(w.getParagraph(0).lines[0]->width, 20.0);
    EXPECT_EQ(describe(w.getParagraph(1)), "c");
    // Without faces nothing is drawn, but the line is there.
    CTextWrapper bare;
    bare.addParagraph(CString("abc"));
    ASSERT_EQ(bare.getParagraph(0).lines.size(), 1u);
    EXPECT_TRUE(bare.getParagraph(0).lines[0]->runs.empty());
}

}  // namespace
}  // namespace ctextwrapperlayouttest
}  // namespace qel
