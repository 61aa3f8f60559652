// Text wrapper paragraphs and markup: the disabled marker, the length cut, the paragraph list
// operations, the tag grammar (styles, colours, line breaks, inline images, literal brackets),
// password masking, the active prefix and the font faces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Sources/UI/Views/LayoutScale.h"
#include "TextTestFixture.h"

namespace qel {
namespace ctextwrappermarkuptest {
namespace {

using texttest::TextFixture;
using viewtest::str;
using viewtest::takeMessage;

// Feeds bracket markup and paragraph edits to a CTextWrapper and checks the stored text, the
// change queue and the runs that come out of the layout. Two ways of looking at the wrapper matter
// here: getParagraph() brings pending layout up to date first, while reading paragraphs,
// dirtyParagraphs, layoutDirty or positionsDirty directly shows the state before that happens.
// Tests about queues and flags therefore call update() first to start from an empty queue, and
// then use the fields. Tables of cases build a fresh wrapper per row, so no style, limit or queue
// carries over, and compare the compact run string from describe().
class TextMarkup : public TextFixture {};

TEST_F(TextMarkup, DisabledMarkerAndLengthCut) {
    struct Case {
        int32_t maxLength;
        const char* text;
        const char* stored;
        bool disabled;
    };
    // The marker counts only as the exact five characters at the start, and it is removed before
    // the cut: with a limit of 4, "[N/A]abcdef" first becomes "abcdef" and then "abcd", so the
    // marker uses up none of the limit.
    const Case cases[] = {
        {0, "[N/A]word", "word", true},
        {0, "[N/A]", "", true},
        {0, "[N/A", "[N/A", false},
        {0, "[n/a]word", "[n/a]word", false},
        {0, "N/A]word", "N/A]word", false},
        {4, "abcdef", "abcd", false},
        {4, "[N/A]abcdef", "abcd", true},
        {4, "ab", "ab", false},
    };
    // Without a limit of their own, texts from outside are cut all the same.
    for (int32_t maxLength : {0, CTextWrapper::kMaxParagraphTextLength + 10}) {
        // A limit of 0 means no limit of the wrapper's own, and a limit above
        // kMaxParagraphTextLength does not raise that cap. Both rounds store exactly the cap, 5
        // characters less than the input.
        CTextWrapper t;
        t.maxParagraphLength = maxLength;
        const std::string huge(static_cast<size_t>(CTextWrapper::kMaxParagraphTextLength) + 5, 'a');
        t.addParagraph(CString(huge.c_str()));
        EXPECT_EQ(t.paragraphs[0]->text.length(), CTextWrapper::kMaxParagraphTextLength);
    }
    for (const Case& c : cases) {
        CTextWrapper t;
        t.maxParagraphLength = c.maxLength;
        t.addParagraph(CString(c.text));
        EXPECT_EQ(str(t.paragraphs[0]->text), c.stored) << c.text;
        EXPECT_EQ(t.paragraphs[0]->isDisabled, c.disabled) << c.text;
    }
    // The marker is found in wide text too.
    CString wide("[N/A]x");
    wide.widen();
    CTextWrapper t;
    t.addParagraph(wide);
    EXPECT_TRUE(t.paragraphs[0]->isDisabled);
    EXPECT_EQ(str(t.paragraphs[0]->text), "x");
}

TEST_F(TextMarkup, UpdateTextQueuesOnlyChanges) {
    w.addParagraph(CString("abc"));
    w.update();
    // False means that nothing was queued, either because the text is equal or because the index
    // names no paragraph; the result alone does not tell these apart.
    EXPECT_FALSE(w.updateParagraphText(0, CString("abc")));
    EXPECT_TRUE(w.dirtyParagraphs.empty());
    EXPECT_FALSE(w.updateParagraphText(1, CString("x")));
    EXPECT_FALSE(w.updateParagraphText(-1, CString("x")));
    // A text with the marker never equals the stored text, which lost it.
    EXPECT_TRUE(w.updateParagraphText(0, CString("[N/A]abc")));
    EXPECT_TRUE(w.updateParagraphText(0, CString("[N/A]abc")));
    // The queue keeps duplicates: both calls were for paragraph 0, and each added an entry.
    EXPECT_EQ(w.dirtyParagraphs.size(), 2u);
}

TEST_F(TextMarkup, OutOfRangeParagraphsAndEmptyWrapper) {
    w.addParagraph(CString("abc"));
    // These are the indexes just outside the only valid one, 0. Both yield the wrapper's own
    // emptyParagraph, so a caller gets a usable reference without checking the index first.
    for (int32_t index : {-1, 1}) {
        const CTextParagraph& p = w.getParagraph(index);
        EXPECT_EQ(&p, &w.emptyParagraph);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(p.height, 0.0);
        EXPECT_TRUE(p.lines.empty());
        EXPECT_TRUE(p.text.isEmpty());
        EXPECT_FALSE(p.isDisabled);
    }
    // Layout, removal and insertion with an index past the end do nothing. Inserting at 3 does not
    // append, so the count stays 1.
    w.layoutParagraph(5);
    w.removeParagraph(3);
    w.insertParagraph(3, CString("x"));
    EXPECT_EQ(w.paragraphCount(), 1);

    // An empty wrapper gets one empty paragraph unless empty lists are allowed.
    double width = -1.0, height = -1.0;
    w.clear();
    w.layout(width, height);
    EXPECT_EQ(w.paragraphCount(), 1);
    // One empty line still has the height of the face, ascent 14 plus descent 3. The wrapper
    // without paragraphs below reports the same 17, so the height does not collapse to 0 when the
    // list is empty.
    EXPECT_EQ(height, 17.0);
    CTextWrapper none;
    useFaces(none);
    none.allowNoParagraphs = true;
    none.addParagraph(CString("a"));
    none.clear();
    none.layout(width, height);
    EXPECT_EQ(none.paragraphCount(), 0);
    EXPECT_EQ(height, 17.0);
}

TEST_F(TextMarkup, InsertAndRemoveRenumberLines) {
    w.addParagraph(CString("a"));
    w.addParagraph(CString("b"));
    w.update();
    w.insertParagraph(0, CString("c"));
    // Each line stores the index of its paragraph. These checks read the fields before any
    // update(), which shows that insertParagraph() itself renumbers the lines already laid out;
    // the removal below does the same downwards.
    EXPECT_EQ(w.paragraphs[1]->lines[0]->paragraph, 1);
    EXPECT_EQ(w.paragraphs[2]->lines[0]->paragraph, 2);
    EXPECT_TRUE(w.positionsDirty);
    w.update();
    w.removeParagraph(0);
    EXPECT_EQ(w.paragraphs[0]->lines[0]->paragraph, 0);
    EXPECT_EQ(w.paragraphs[1]->lines[0]->paragraph, 1);
    EXPECT_EQ(str(w.getParagraph(1).text), "b");
    // "b" is now the second of two paragraphs, so it starts one line height down, at 17.
    EXPECT_EQ(w.getParagraph(1).lines[0]->y, 17.0);
}

TEST_F(TextMarkup, TagGrammar) {
    struct Case {
        const char* text;
        const char* runs;
    };
    // Colours do not simply follow the latest tag. In "[C2][C1]a[/C1]b" the "a" keeps colour 2
    // although C1 was opened later, while in "[C1]a[C2]b[/C2]c[/C1]d" closing C2 brings colour 1
    // back for "c". Superscript similarly wins over bold in the choice of face. A closing tag with
    // nothing open is swallowed without a run, and an image run carries the current colour too.
    const Case cases[] = {
        {"ab", "a b"},
        {"[B]x[/B]y", "xb y"},
        {"[I]x[/I]y", "xi y"},
        {"[B][I]x[/B]y[/I]z", "xx yi z"},
        {"[SUP]x[/SUP]y", "xs y"},
        {"[B][SUP]x", "xs"},
        {"[C1]a[C2]b[/C2]c[/C1]d", "a1 b2 c1 d"},
        {"[C2][C1]a[/C1]b", "a2 b2"},
        // No counting: one "/B" ends any number of "B".
        {"[B][B]x[/B]y", "xb y"},
        {"[/B]x", "x"},
        // Unclosed tags stay on to the end of the paragraph.
        {"[B]xy", "xb yb"},
        // Unknown tags, blanks inside, wrong case, and brackets without a close are text.
        {"[b]x", "[ b ] x"},
        {"[ B]x", "[   B ] x"},
        {"[BR ]", "[ B R   ]"},
        {"a[", "a ["},
        {"[B", "[ B"},
        {"[[B]x", "[ xb"},
        {"[]", "[ ]"},
        {"[IMG]", "[ I M G ]"},
        // Images: variant names, the first image as the fallback, missing sets as text.
        {"[IMG=is.button#Arrow:Action]", "<img:1/v0>"},
        {"[IMG=is.button#Arrow]", "<img:1/v-1>"},
        {"[IMG=is.button#Arrow:Action:More]", "<img:1/v0>"},
        {"[IMG=is.button#Nope]", "<img:0/v-1>"},
        {"[IMG=is.button]", "<img:0/v-1>"},
        {"[IMG=is.button#]", "<img:0/v-1>"},
        {"[IMG=is.nothing#Arrow]x", "[ I M G = i s . n o t h i n g # A r r o w ] x"},
        {"[IMG=]", "[ I M G = ]"},
        {"[C1][IMG=is.button#Arrow]", "<img:1/v-1>1"},
        // Line breaks.
        {"ab[BR]c", "a b | c"},
        {"ab[BR]", "a b | "},
        {"a\nb", "a | b"},
    };
    for (const Case& c : cases) {
        CTextWrapper t;
        useFaces(t);
        t.alignment = 1;
        t.addParagraph(CString(c.text));
        EXPECT_EQ(describe(t.getParagraph(0)), c.runs) << c.text;
    }
}

TEST_F(TextMarkup, StylesEndWithTheParagraph) {
    w.addParagraph(CString("[B][C1]a"));
    w.addParagraph(CString("b"));
    // The unclosed bold and colour 1 apply to "a" only; paragraph 1 starts again in the regular
    // face with colour 0.
    EXPECT_EQ(describe(w.getParagraph(0)), "ab1");
    EXPECT_EQ(describe(w.getParagraph(1)), "b");
}

TEST_F(TextMarkup, ImageVariantsAreShared) {
    w.addParagraph(CString("[IMG=is.button#Arrow:Action][IMG=is.button:Hover][IMG=is.button#Arrow:Action]"));
    const CTextParagraph& p = w.getParagraph(0);
    // Three tags need only two entries, because equal names share one, in order of first use. A
    // run's variant is an index into this list, so the third image gets v0 again.
    ASSERT_EQ(p.variants.size(), 2u);
    EXPECT_EQ(str(*p.variants[0]), "Action");
    EXPECT_EQ(str(*p.variants[1]), "Hover");
    EXPECT_EQ(describe(p), "<img:1/v0> <img:0/v1> <img:1/v0>");
    // The run of an image tag points at its "[".
    EXPECT_EQ(p.lines[0]->runs[1].charIndex, 28);
    // A new layout rebuilds the list.
    w.setParagraphText(0, CString("[IMG=is.button#Arrow:Other]"));
    EXPECT_EQ(w.getParagraph(0).variants.size(), 1u);
    EXPECT_EQ(describe(w.getParagraph(0)), "<img:1/v0>");
}

TEST_F(TextMarkup, UnknownImageNameIsLogged) {
    viewtest::LogCapture log;
    w.addParagraph(CString("[IMG=is.button#Nope]"));
    w.update();
    bool found = false;
    for (const std::string& line : log.lines()) found = found || line.find("Range not found <Nope>") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(TextMarkup, PasswordMasksMarkupAndPrefixIsNot) {
    w.isPassword = true;
    w.addParagraph(CString("[B]"));
    w.addParagraph(CString("ab"));
    // Masking comes before tag parsing: "[B]" turns into three stars, one per character, and sets
    // no style.
    EXPECT_EQ(describe(w.getParagraph(0)), "* * *");
    // Assigning the prefix queues nothing by itself; the setActiveParagraph() call after it does,
    // so this order gets paragraph 1 laid out with the prefix.
    w.activeParagraphPrefix = CString("[B]>");
    w.setActiveParagraph(1);
    // The prefix is parsed as markup, and its unclosed bold runs on into the masked text behind
    // it.
    EXPECT_EQ(describe(w.getParagraph(1)), ">b *b *b");
    EXPECT_EQ(str(w.displayText(1)), "[B]>**");
    // Indexes count the display text, prefix included.
    EXPECT_EQ(w.getParagraph(1).lines[0]->runs[1].charIndex, 4);
    EXPECT_EQ(w.getParagraph(0).lines[0]->runs[1].charIndex, 1);
}

TEST_F(TextMarkup, ActiveParagraphQueuesOldAndNew) {
    texttest::RecordingOwner owner;
    w.owner = &owner;
    w.addParagraph(CString("a"));
    w.addParagraph(CString("b"));
    w.update();
    w.setActiveParagraph(-1);
    EXPECT_TRUE(w.dirtyParagraphs.empty());
    w.setActiveParagraph(1);
    // The previous index is queued even when it is -1, meaning no active paragraph, so the
    // update() that follows has to cope with an entry that names no paragraph.
    EXPECT_EQ(w.dirtyParagraphs, (std::vector<int32_t>{-1, 1}));
    w.update();
    w.setActiveParagraph(0);
    EXPECT_EQ(w.dirtyParagraphs, (std::vector<int32_t>{1, 0}));
    w.setActiveParagraph(0);
    EXPECT_EQ(w.dirtyParagraphs.size(), 2u);
    EXPECT_EQ(owner.contentChanges, 2);
}

TEST_F(TextMarkup, FontObjectFaces) {
    EXPECT_EQ(takeMessage(w.setFontObject(nullptr)), "Font object is empty.");
    // A refused font object leaves the faces already set in place.
    EXPECT_EQ(w.faces[3], fonts[3].get());

    // A font object with only the regular and the bold style, loaded from files.
    CFont regular;
    regular.ascent = 14;
    regular.descent = 3;
    regular.ascentTrim = 3;
    CFont bold;
    bold.ascent = 15;
    bold.descent = 2;
    bold.ascentTrim = 5;
    const std::string regularPath = texttest::writeDataSet(regular, "regular");
    const std::string boldPath = texttest::writeDataSet(bold, "bold");
    CObject* object = nullptr;
    viewtest::ViewTree::expectOk(shared->addChild(object, CString("text-test:font"), CString("font"), false));
    // Each style is a child object named after the style, flagged as a font style and given its
    // file. These attributes are set before initChilds() runs.
    for (auto [name, path] : {std::pair<const char*, const std::string*>{"regular", &regularPath},
                              {"bold", &boldPath}}) {
        CObject* style = nullptr;
        viewtest::ViewTree::expectOk(object->addChild(style, CString("core:object"), CString(name), false));
        viewtest::set(style, "is-font-style", "true");
        viewtest::set(style, "file", path->c_str());
    }
    auto* fontObject = dynamic_cast<CFontObject*>(object);
    ASSERT_NE(fontObject, nullptr);
    viewtest::ViewTree::expectOk(fontObject->initChilds());
    std::remove(regularPath.c_str());
    std::remove(boldPath.c_str());

    CTextWrapper t;
    EXPECT_EQ(t.setFontObject(fontObject), nullptr);
    const CFont* r = fontObject->getFont(CFontObject::Regular);
    const CFont* b = fontObject->getFont(CFontObject::Bold);
    // The slots are bold, bold-italic, italic, regular and superscript. A missing style falls back
    // to regular, and that includes bold-italic, although a bold face exists.
    EXPECT_EQ(t.faces[0], b);
    EXPECT_EQ(t.faces[1], r);
    EXPECT_EQ(t.faces[2], r);
    EXPECT_EQ(t.faces[3], r);
    EXPECT_EQ(t.faces[4], r);
    EXPECT_TRUE(t.layoutDirty);
    // Ascent and descent come from different faces, the larger value each time: 15 from bold
    // (against 14) and 3 from regular (against 2). The cap height of 11 is regular's 14 - 3; bold
    // would give 15 - 5 = 10.
    EXPECT_EQ(t.ascent, 15.0);
    EXPECT_EQ(t.descent, 3.0);
    EXPECT_EQ(t.capHeight, 11.0);

    // The same faces again change nothing; the metrics follow the UI scale, rounded half away
    // from zero (14 x 1.25 = 17.5 -> 18).
    t.layoutDirty = false;
    setLayoutUiScale(1.25);
    EXPECT_EQ(t.setFontObject(fontObject), nullptr);
    // The scale is global, so it is put back at once for later tests. The checks below still hold
    // because the wrapper stored its metrics during the call above.
    setLayoutUiScale(1.0);
    // The flag follows the face pointers and not the metrics: the metrics have just changed, and
    // it stays false.
    EXPECT_FALSE(t.layoutDirty);
    EXPECT_EQ(t.ascent, std::round(15 * 1.25));
    EXPECT_EQ(t.descent, 4.0);
    // Ascent and trim are rounded separately before subtracting: 17.5 gives 18 and 3 x 1.25 = 3.75
    // gives 4, so the result is 14.
    EXPECT_EQ(t.capHeight, 18.0 - 4.0);
}

TEST_F(TextMarkup, SettersMarkOnlyRealChanges) {
    // This clears the flags a new wrapper starts with. The setters that follow pass the values
    // already in place.
    w.update();
    w.setWrapped(false);
    w.setAlignment(0);
    w.setTopAligned(1);
    // Widths are compared with a tolerance: a difference of 1e-17 counts as equal, while the 1e-3
    // at the end is a change.
    w.setViewWidth(0.0 + 1e-17);
    w.setViewHeight(0.0);
    w.setLineHeightModifier(0.0);
    w.setParagraphSpacing(0.0);
    EXPECT_FALSE(w.layoutDirty);
    EXPECT_FALSE(w.positionsDirty);
    w.setParagraphSpacing(2.0);
    // Spacing only moves finished lines, so it asks for the position pass alone; a new width can
    // change the lines themselves and needs a full layout.
    EXPECT_TRUE(w.positionsDirty);
    EXPECT_FALSE(w.layoutDirty);
    w.setViewWidth(1e-3);
    EXPECT_TRUE(w.layoutDirty);
}

}  // namespace
}  // namespace ctextwrappermarkuptest
}  // namespace qel
