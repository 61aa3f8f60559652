// Outside names escaped for bracket markup: laid out, they show exactly their characters in the
// plain face; they never disable a paragraph, form the separator or pull in an image; escaping
// twice changes nothing and unescaping gives the name back.
#include <gtest/gtest.h>

#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Text/TextMarkupEscape.h"
#include "TextTestFixture.h"

namespace qel {
namespace textmarkupescapetest {
namespace {

using texttest::TextFixture;

class TextMarkupEscape : public TextFixture {};

TEST_F(TextMarkupEscape, NamesShowTheirCharactersOnly) {
    struct Case {
        const char* name;
        const char* runs;  // as TextFixture::describe writes them
    };
    const Case cases[] = {
        {"Bass", "B a s s"},
        {"[B]x", "[ B ] x"},
        {"[N/A]Lead", "[ N / A ] L e a d"},
        {"[IMG=is.button#HR:Action]", "[ I M G = i s . b u t t o n # H R : A c t i o n ]"},
        {"[IMG=is.button#Arrow]", "[ I M G = i s . b u t t o n # A r r o w ]"},
        {"a[BR]b", "a [ B R ] b"},
        {"[[B]]", "[ [ B ] ]"},
        {"[", "["},
        {"]x[", "] x ["},
    };
    for (const Case& c : cases) {
        const CString escaped = escapeTextMarkup(CString(c.name));
        CTextWrapper t;
        useFaces(t);
        t.alignment = 1;
        t.addParagraph(escaped);
        const CTextParagraph& p = t.getParagraph(0);
        EXPECT_EQ(describe(p), c.runs) << c.name;
        EXPECT_FALSE(p.isDisabled) << c.name;
        EXPECT_FALSE(t.isSeparatorParagraph(0)) << c.name;
        EXPECT_TRUE(unescapeTextMarkup(escaped) == CString(c.name)) << c.name;
        EXPECT_TRUE(escapeTextMarkup(escaped) == escaped) << c.name;
    }
}

TEST_F(TextMarkupEscape, KeepsWidthAndLeavesPlainTextAlone) {
    CString wide("x[y");
    wide.widen();
    const CString escaped = escapeTextMarkup(wide);
    EXPECT_TRUE(escaped.isWide());
    EXPECT_TRUE(escaped == CString("x[[/SUP]y"));
    EXPECT_TRUE(unescapeTextMarkup(escaped).isWide());
    EXPECT_TRUE(escapeTextMarkup(CString("plain")) == "plain");
    EXPECT_TRUE(unescapeTextMarkup(CString("plain")) == "plain");
    // Surrounding markup keeps working: the name's "[" cannot end a style set before it.
    CTextWrapper t;
    useFaces(t);
    t.alignment = 1;
    CString text("[B]");
    append(text, escapeTextMarkup(CString("[/B]")));
    append(text, "z");
    t.addParagraph(text);
    EXPECT_EQ(describe(t.getParagraph(0)), "[b /b Bb ]b zb");
}

}  // namespace
}  // namespace textmarkupescapetest
}  // namespace qel
