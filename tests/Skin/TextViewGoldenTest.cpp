// Golden images of a page of text views drawn from the built skin at the UI scales 1.0 and
// 1.25: a plain label with bold, italic and superscript, wrapped and justified text, a list with
// a hovered, a selected and a disabled item, a separator and an inline image, and an edited
// field with its caret and a selection (tests/Skin/golden/textviews-<scale>.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Graphics/CResourceScale.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/InkMarks.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Skin/ViewScene.h"

namespace qel::test {
namespace textviewgoldentest {
namespace {

// One limit for both scales, handed to expectGolden with the page image.
constexpr int kTolerance = 3;
// Unscaled, like the height: the window is created with these numbers, and the bitmap with their
// scaled values.
constexpr int kWidth = 320;
constexpr int kHeight = 260;

// The suite's scale is set before the skin is read, so that fonts and images come in their
// variant for that scale.
template <int ScalePercent>
class TextViewGolden : public SkinTree {
protected:
    // The scale is an integer percentage so that it can be a template argument and part of the
    // golden image's name; 125 becomes 1.25 here.
    static constexpr double kScale = ScalePercent / 100.0;

    // Hides the base class's function of the same name, so the base version has to be called
    // explicitly, after the scales are set.
    static void SetUpTestSuite() {
        setResourceScale(kScale);
        setLayoutUiScale(kScale);
        SkinTree::SetUpTestSuite();
        registerSceneViews();
    }
    // Stops the tree first and then puts the scales back to 1.0, because other suites may run
    // later in the same process.
    static void TearDownTestSuite() {
        SkinTree::TearDownTestSuite();
        setResourceScale(1.0);
        setLayoutUiScale(1.0);
    }
    // Also runs when an ASSERT has ended the test early, so the window is gone before the suite
    // stops the tree that the views draw from.
    void TearDown() override { CObject::destroyTree(root); }

    // Reports a view of the wrong type by name but still returns null; callers that go on to use
    // the pointer assert on it first.
    CTextView* text(CView* parent, const char* name, SceneBuilder::Attrs attrs) {
        CView* view = scene.add(parent, name, "ui:textview", attrs);
        auto* textView = dynamic_cast<CTextView*>(view);
        EXPECT_NE(textView, nullptr) << name;
        return textView;
    }

    void renderPage() {
        // Adding 0.5 before the cast rounds to the nearest pixel: at 1.25 the 320 x 260 page needs
        // a bitmap of 400 x 325.
        const std::string w = std::to_string(static_cast<int>(kWidth * kScale + 0.5));
        const std::string h = std::to_string(static_cast<int>(kHeight * kScale + 0.5));
        main = scene.window(root, std::to_string(kWidth).c_str(), std::to_string(kHeight).c_str());
        CView* page = scene.frame(main, "page", {{"placement", "full"}, {"width", "100%"}, {"height", "100%"},
                                                  {"inner-border", "8"}});
        // One line with every inline style, where the [C1] part takes the colour given as
        // text-color1.
        text(page, "plain", {{"placement", "top"}, {"width", "100%"}, {"height", "compact"},
                             {"font-name", "shared::font.base"}, {"text-color", "Text"}, {"text-color1", "Caption"},
                             {"text-alignment", "left"}, {"is-read-only", "true"},
                             {"title", "Plain [B]bold[/B] [I]italic[/I] m[SUP]2[/SUP] [C1]caption[/C1]"}});
        CView* columns = scene.add(page, "columns", "ui:view", {{"placement", "top"}, {"width", "100%"},
                                                                 {"height", "compact"}, {"outer-border", "T6"}});
        // The same text at the same width in both columns, so that they differ only in how the
        // lines are filled. The alignment also serves as the view's name.
        for (const char* alignment : {"left", "justify"}) {
            text(columns, alignment, {{"placement", "left"}, {"width", "148"}, {"height", "compact"},
                                      {"outer-border", "R8"}, {"font-name", "shared::font.base"},
                                      {"text-color", "Text"}, {"text-alignment", alignment},
                                      {"is-text-wrapped", "true"}, {"is-read-only", "true"},
                                      {"title", "A longer text that wraps at its blanks over a few lines."}});
        }
        // The title becomes paragraph 0, and the loop below appends 1 to 4: the disabled item, the
        // separator image, the selected item and the line with an inline image. The indices used
        // later depend on this order.
        CTextView* list = text(page, "list", {{"placement", "top"}, {"width", "100%"}, {"height", "compact"},
                                              {"outer-border", "T6"}, {"font-name", "shared::font.base"},
                                              {"text-color", "Text"}, {"paragraph-hover-color", "/HoveredParagraph"},
                                              {"paragraph-select-color", "/Selection"},
                                              {"paragraph-select-text-color", "/SelectionText"},
                                              {"disabled-paragraph-opacity", "0.33"}, {"text-alignment", "left"},
                                              {"is-read-only", "true"}, {"is-paragraph-hoverable", "true"},
                                              {"is-paragraph-selectable", "true"}, {"title", "Hovered item"}});
        // The one view on the page that is not read-only, as it has to show a caret.
        CTextView* field = text(page, "field", {{"placement", "top"}, {"width", "100%"}, {"height", "compact"},
                                                {"outer-border", "T6"}, {"font-name", "shared::font.base"},
                                                {"text-color", "Text"}, {"text-alignment", "left"},
                                                {"title", "Caret and selection"}});
        ASSERT_NE(list, nullptr);
        ASSERT_NE(field, nullptr);
        for (const char* item : {"[N/A]Disabled item", "[IMG=is.button#HR:Action]", "Selected item",
                                 "Inline [IMG=is.button#DynListArrow:Action] image"}) {
            list->wrapper->addParagraph(CString(item));
        }
        // The list has compact height, and its paragraphs were added after it was created, so its
        // size is worked out again before the window is laid out.
        scene.ok(list->updateCompactSize());
        scene.ok(main->area->update());
        // Index 3 is "Selected item", counted from the title at 0. Selecting and hovering come
        // after the layout, since the pointer position is matched against placed lines.
        list->wrapper->selectParagraph(3);
        list->wrapper->onPointerMove(5.0, 3.0, false);  // hovers the first item

        // The caret after "Caret", the word before it selected.
        field->wrapper->onFocus(false, false);
        // Five steps for the five letters of "Caret"; another first word in the title needs
        // another count.
        for (int i = 0; i < 5; ++i) field->wrapper->onKeyPress(CTextWrapper::kKeyRight, false, true);
        field->updateSlotRects();
        // Checked before the drawing, so a failed attribute is reported as such and not as a
        // difference in the image.
        ASSERT_EQ(scene.errors, 0);

        CLinearBitmap out;
        ASSERT_EQ(out.resize(std::stoi(w), std::stoi(h)), nullptr);
        back.renderPass(main, scene.colour("Background"), out);
        std::string name("textviews-");
        // The name carries the percentage, giving textviews-100 and textviews-125.
        name += std::to_string(ScalePercent);
        expectGolden(out, name, kTolerance);
    }

    // Whether the view's rectangle ends in the three stops of an ellipsis (pixels unlike the
    // background are ink).
    static bool endsInThreeStops(const CLinearBitmap& out, const CLayoutRect& r, const uint8_t* background) {
        // The qualified name is needed: inside this class the plain one finds this member, which
        // hides the function from the namespace. The edges are rounded to whole pixels, each from
        // its own sum, so a fractional position does not shift the width.
        return qel::test::endsInThreeStops(static_cast<int>(r.x + 0.5), static_cast<int>(r.x + r.width + 0.5),
                                           static_cast<int>(r.y + 0.5), static_cast<int>(r.y + r.height + 0.5),
                                           [&](int x, int y) {
                                               const uint8_t* p = out.pixel(x, y);
                                               for (int c = 0; c < 3; ++c) {
                                                   // One colour channel that is more than 40 away is
                                                   // enough, so faint smoothing at the edge of a letter
                                                   // still counts as background.
                                                   if (std::abs(p[c] - background[c]) > 40) return true;
                                               }
                                               return false;
                                           });
    }

    // A name too long for its box: cut at the right edge as it stands, ending in an ellipsis
    // where the view asks for one.
    void renderLongNames() {
        // 200 x 60 becomes 250 x 75 at 1.25, while the window itself is given the unscaled size.
        const int w = static_cast<int>(200 * kScale + 0.5);
        const int h = static_cast<int>(60 * kScale + 0.5);
        main = scene.window(root, "200", "60");
        const char* title = "Warm Mix Bus with a name far too long for it";
        CTextView* views[2] = {};
        // The two views differ only in their name and in is-text-ellipsis, so a different ending
        // can only come from that attribute. Each takes 24 plus a border of 4 in height, and the
        // 56 in total fit into the 60 of the window.
        for (int i = 0; i < 2; ++i) {
            views[i] = text(main, i == 0 ? "cut" : "ellipsis",
                            {{"placement", "top"}, {"width", "120"}, {"height", "24"}, {"outer-border", "L8 T4"},
                             {"font-name", "shared::font.base"}, {"text-color", "Text"}, {"text-alignment", "left"},
                             {"text-alignment-v", "center"}, {"is-read-only", "true"},
                             {"is-text-ellipsis", i == 0 ? "false" : "true"}, {"title", title}});
            ASSERT_NE(views[i], nullptr);
        }
        scene.ok(main->area->update());
        ASSERT_EQ(scene.errors, 0);
        CLinearBitmap out;
        ASSERT_EQ(out.resize(w, h), nullptr);
        back.renderPass(main, scene.colour("Background"), out);
        uint8_t background[3];
        // The bottom right corner is free of text, as the views end at 128 of 200 across and 56 of
        // 60 down. Sampling it from the image avoids repeating the colour here.
        std::copy_n(out.pixel(w - 1, h - 1), 3, background);
        // The plain view guards the check itself: if it found three stops here too, the result for
        // the other view would mean nothing.
        EXPECT_FALSE(endsInThreeStops(out, views[0]->area->totalRect, background));
        EXPECT_TRUE(endsInThreeStops(out, views[1]->area->totalRect, background));
    }

    // The test framework makes a new fixture object for each test, so the scene, its error count
    // and the back buffer start fresh, while the skin is shared by the suite.
    SceneBuilder scene;
    CObject* root = nullptr;
    CView* main = nullptr;
    TiledBackBuffer back;
};

using TextViewGolden100 = TextViewGolden<100>;
using TextViewGolden125 = TextViewGolden<125>;

// The scale belongs to the suite and not to the test, so each test is written once per alias.
// TEST_F builds names from its first argument and therefore cannot take the template with its
// angle brackets.
TEST_F(TextViewGolden100, PageMatchesTheGoldenImage) { renderPage(); }
TEST_F(TextViewGolden125, PageMatchesTheGoldenImage) { renderPage(); }
TEST_F(TextViewGolden100, ALongLineEndsInAnEllipsisWhereTheViewAsksForOne) { renderLongNames(); }
TEST_F(TextViewGolden125, ALongLineEndsInAnEllipsisWhereTheViewAsksForOne) { renderLongNames(); }

}  // namespace
}  // namespace textviewgoldentest
}  // namespace qel::test
