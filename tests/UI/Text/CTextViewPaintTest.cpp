// Painting a text view: the order and colours of bands, glyphs, images, list arrows and the
// inversion; the slot rectangles; and the walk that starts at the sector's first line.
#include <deque>
#include <string>
#include <vector>

#include "Sources/Graphics/CDynamicPalette.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Views/CViewArea.h"
#include "TextViewTestUtil.h"

namespace qel::texttest {
namespace ctextviewpainttest {
namespace {

using viewtest::set;

// Records the drawing operations: fills and XORs with their rectangle, images with their
// point, colour and opacity.
class PaintOps : public CViewBitmapOps {
public:
    struct Call {
        std::string op;
        int32_t x = 0, y = 0, w = 0, h = 0;
        const CColor* color = nullptr;
        double opacity = 0.0;
    };
    void copyRect(CLinearBitmap*, const CLinearBitmap*, const SectorClip&) override {}
    void blendRect(CLinearBitmap*, const CLinearBitmap*, double, const SectorClip&) override {}
    void xorRect(CLinearBitmap*, const SectorClip& r, uint8_t, uint8_t, uint8_t, uint8_t) override {
        calls.push_back({"xor", r.x, r.y, r.width, r.height, nullptr, 0.0});
    }
    int32_t fillRect(CLinearBitmap*, const SectorClip& r, const CColor* color, int32_t, double) override {
        calls.push_back({"fill", r.x, r.y, r.width, r.height, color, 0.0});
        return 255;
    }
    void drawImage(CLinearBitmap*, const CImageLayer& layer, int32_t x, int32_t y, const SectorClip&,
                   const CColor* color, double opacity, bool) override {
        calls.push_back({"image", x, y, layer.dataWidth, layer.dataHeight, color, opacity});
    }
    void drawPolyline(CLinearBitmap*, const CViewPoint*, int32_t, double, double, const SectorClip&, const CColor*,
                      int32_t, double, bool) override {}
    void fillPolygon(CLinearBitmap*, const CViewPoint*, int32_t, double, double, CBrush*, const SectorClip&,
                     const CColor*, int32_t, double) override {}
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.op);
        return out;
    }
    std::vector<Call> calls;
};

// A dynamic list whose item 1 of list 0 opens a sub-list.
class ArrowList : public CObject, public CDynList {
public:
    static CObject* create(CClassTable* table) { return createObject<ArrowList>(table); }
    int32_t getSubListId(int32_t parentListId, int32_t position) override {
        if (parentListId == -1) return 0;
        return parentListId == 0 && position == 1 ? 7 : -1;
    }
    void getItems(int32_t, CStringArray& items) override {
        items.add(CString("one"));
        items.add(CString("two"));
    }
};

class TextPaint : public TextViewFixture {
protected:
    void SetUp() override {
        TextViewFixture::SetUp();
        static const bool registered = [] {
            const viewtest::CreatorRow rows[] = {{"test:arrow-list", &ArrowList::create, &CObject::buildClassTable}};
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)registered;
        // Colours of the window's dynamic palette by their composed names ("Panel" + slot name).
        for (const char* name : {"PanelText", "PanelCaption", "PanelHover", "PanelSelect", "PanelSelectText", "Action"}) {
            auto entry = std::make_unique<CDynamicColor>();
            entry->singleColor = &colors.emplace_back();
            tree->palette->colors[CString(name)] = entry.get();
            entries.push_back(std::move(entry));
        }
        setViewBitmapOps(&ops);
    }
    void TearDown() override {
        setViewBitmapOps(nullptr);
        TextViewFixture::TearDown();
    }
    const CColor* color(const char* name) { return tree->palette->findColor(CString(name), 0.0); }

    // A left-aligned, top-aligned text view at (0, 0) of 300 x 200 pixels.
    CTextView* addPainted(const char* name, Attrs attrs) {
        return addText(name, attrs, nullptr,
                       {{"placement", "overlay"}, {"width", "300"}, {"height", "200"}, {"text-alignment", "left"},
                        {"text-alignment-v", "top"}, {"text-color", "Text"}, {"text-color1", "Caption"}});
    }
    // Lays the window out and paints the view into sector (column, row).
    void paint(CTextView* view, int32_t column = 0, int32_t row = 0) {
        tree->layout();
        ops.calls.clear();
        static CLinearBitmap* const tile = reinterpret_cast<CLinearBitmap*>(0x10);
        view->render(tile, column, row, SectorClip{0, 0, 128, 128});
    }
    std::vector<PaintOps::Call> drawnImages() const {
        std::vector<PaintOps::Call> out;
        for (const auto& c : ops.calls) {
            if (c.op == "image") out.push_back(c);
        }
        return out;
    }

    PaintOps ops;
    std::deque<CColor> colors;
    std::vector<std::unique_ptr<CDynamicColor>> entries;
};

TEST_F(TextPaint, LayersAndColours) {
    CTextView* view = addPainted("list", {{"paragraph-hover-color", "Hover"},
                                          {"paragraph-select-color", "Select"},
                                          {"paragraph-select-text-color", "SelectText"},
                                          {"is-paragraph-selectable", "true"},
                                          {"title", "ab"}});
    view->wrapper->addParagraph(CString("c[C1]d"));
    view->wrapper->selectParagraph(0);
    view->wrapper->hoverParagraph = 1;
    tree->layout();
    view->updateSlotRects();
    paint(view);
    EXPECT_EQ(ops.ops(), (std::vector<std::string>{"fill", "fill", "image", "image", "image", "image"}));
    ASSERT_EQ(ops.calls.size(), 6u);
    EXPECT_EQ(ops.calls[0].color, color("PanelSelect"));
    EXPECT_EQ(ops.calls[0].w, 128);  // the band spans the view's width (clipped to the sector)
    EXPECT_EQ(ops.calls[0].h, 17);
    EXPECT_EQ(ops.calls[1].color, color("PanelHover"));
    EXPECT_EQ(ops.calls[1].y, 17);
    // The selected paragraph's characters in the selection text colour; the others in the
    // text colour of their colour index.
    const std::vector<PaintOps::Call> drawn = drawnImages();
    EXPECT_EQ(drawn[0].color, color("PanelSelectText"));
    EXPECT_EQ(drawn[1].color, color("PanelSelectText"));
    EXPECT_EQ(drawn[2].color, color("PanelText"));
    EXPECT_EQ(drawn[3].color, color("PanelCaption"));
    EXPECT_EQ(drawn[0].x, 0);
    EXPECT_EQ(drawn[1].x, 10);
    EXPECT_EQ(drawn[2].y - drawn[0].y, 17);
    EXPECT_EQ(drawn[0].opacity, 1.0);

    // Hovering the selected paragraph shows only the selected band.
    view->wrapper->hoverParagraph = 0;
    view->updateSlotRects();
    paint(view);
    EXPECT_EQ(ops.ops()[0], "fill");
    EXPECT_NE(ops.ops()[1], "fill");
}

TEST_F(TextPaint, NoBandsWithoutColoursAndNoSelectedBandWhenDisabled) {
    CTextView* plain = addPainted("plain", {{"is-paragraph-selectable", "true"}, {"title", "ab"}});
    plain->wrapper->hoverParagraph = 0;
    plain->wrapper->selectParagraph(0);
    plain->updateSlotRects();
    paint(plain);
    EXPECT_EQ(ops.ops(), (std::vector<std::string>{"image", "image"}));

    CTextView* list = addPainted("list", {{"paragraph-hover-color", "Hover"},
                                          {"paragraph-select-color", "Select"},
                                          {"is-paragraph-selectable", "true"},
                                          {"title", "ab"}});
    list->wrapper->addParagraph(CString("cd"));
    list->wrapper->selectParagraph(0);
    list->wrapper->hoverParagraph = 1;
    set(tree->main, "is-disabled", "true");
    list->updateSlotRects();
    paint(list);
    // The hover band, in the disabled look's colour.
    EXPECT_EQ(ops.ops(), (std::vector<std::string>{"fill", "image", "image", "image", "image"}));
    EXPECT_EQ(ops.calls[0].y, 17);
}

TEST_F(TextPaint, DisabledAndEditedParagraphs) {
    CTextView* view = addPainted("list", {{"disabled-paragraph-opacity", "0.33"}, {"title", "[N/A]ab"}});
    view->wrapper->addParagraph(CString("cd"));
    view->wrapper->addParagraph(CString("ef"));
    paint(view);
    std::vector<PaintOps::Call> drawn = drawnImages();
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0].opacity, 0.33);
    EXPECT_EQ(drawn[2].opacity, 1.0);
    // The paragraph under the inline edit box is not drawn at all.
    view->editboxParagraph = 1;
    paint(view);
    drawn = drawnImages();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2].y - drawn[0].y, 34);
}

TEST_F(TextPaint, VariantImagesKeepTheirColoursInTheSelectedParagraph) {
    CTextView* view = addPainted("list", {{"paragraph-select-text-color", "SelectText"},
                                          {"is-paragraph-selectable", "true"},
                                          {"title", "a[IMG=is.button#Arrow:Action]"}});
    view->wrapper->selectParagraph(0);
    paint(view);
    const std::vector<PaintOps::Call> drawn = drawnImages();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color, color("PanelSelectText"));
    EXPECT_EQ(drawn[1].color, color("Action"));
    EXPECT_EQ(drawn[1].w, 8);
}

TEST_F(TextPaint, ListArrowOnItemsWithASubList) {
    CObject* list = nullptr;
    ViewTree::expectOk(tree->ui->createChild(list, CString("test:arrow-list"), CString("list"), false));
    CTextView* view = addPainted("items", {{"paragraph-hover-color", "Hover"}, {"title", "one"}});
    view->wrapper->addParagraph(CString("two"));
    set(view, "text-source", "ui.list");
    view->textSourceList.init(view, CString(), CString(), nullptr, CString("text-source"));
    view->textSourceListId = 0;
    view->listArrowImage = images[1]->layers[0].get();  // 8 x 20
    paint(view);
    const std::vector<PaintOps::Call> drawn = drawnImages();
    ASSERT_EQ(drawn.size(), 7u);  // three glyphs each, and one arrow on the second item
    const PaintOps::Call& arrow = drawn[6];
    EXPECT_EQ(arrow.w, 8);
    EXPECT_EQ(arrow.x, 300 - 8);
    EXPECT_EQ(arrow.color, color("PanelHover"));
    EXPECT_EQ(arrow.opacity, 1.0);
}

TEST_F(TextPaint, CaretAndSelectionInversion) {
    CTextView* view = addPainted("edit", {{"title", "abc"}});
    tree->layout();
    EXPECT_FALSE(view->isInversionOn);
    paint(view);
    EXPECT_EQ(ops.ops(), (std::vector<std::string>(3, "image")));

    run(view, "focus");
    ASSERT_TRUE(view->wrapper->caretVisible);
    EXPECT_TRUE(view->isInversionOn);
    paint(view);
    // Three empty selection parts change nothing; the caret is 2 pixels wide and one line high.
    const std::vector<std::string> expected = {"image", "image", "image", "xor"};
    EXPECT_EQ(ops.ops(), expected);
    EXPECT_EQ(ops.calls.back().w, 2);
    EXPECT_EQ(ops.calls.back().h, 17);

    // A hidden caret inverts nothing; the latch stays on.
    view->wrapper->caretVisible = false;
    view->updateSlotRects();
    paint(view);
    EXPECT_EQ(ops.ops(), (std::vector<std::string>(3, "image")));
    EXPECT_TRUE(view->isInversionOn);

    view->wrapper->selectAll(true);
    paint(view);
    EXPECT_EQ(ops.ops().back(), "xor");
    EXPECT_GE(ops.calls.back().w, 30);
}

// Only the lines that reach the sector are drawn: the walk starts at the line holding the
// sector's top edge, so a sector far down a long text draws no more than a sector at its top.
TEST_F(TextPaint, SectorWalkStartsAtItsFirstLine) {
    set(tree->main, "height", "9999");
    CTextView* view = addText("long", {{"placement", "overlay"}, {"width", "300"}, {"height", "40000"},
                                       {"text-alignment", "left"}, {"text-alignment-v", "top"}, {"title", "x"}});
    for (int32_t i = 1; i < 2000; ++i) view->wrapper->addParagraph(CString("x"));
    tree->layout();
    const struct {
        int32_t row;
    } cases[] = {{0}, {1}, {70}};  // areas are at most 9999 pixels high
    for (const auto& c : cases) {
        paint(view, 0, c.row);
        const std::vector<PaintOps::Call> drawn = drawnImages();
        // 128 pixels of 17-pixel lines: 8 or 9 lines, the first one holding the sector's top
        // edge. Glyph points are sector pixels, 14 below their line's top.
        EXPECT_GE(drawn.size(), 8u) << c.row;
        EXPECT_LE(drawn.size(), 9u) << c.row;
        ASSERT_FALSE(drawn.empty());
        EXPECT_LE(drawn.front().y - 14, 0) << c.row;
        EXPECT_GT(drawn.front().y - 14 + 17, 0) << c.row;
    }
}

// An inline image that advances by nothing (as the separator rule does) but reaches into the
// next sector is drawn there too; the rule is repeated across the text column (250 pixels of
// 100-pixel images from the view's left edge).
TEST_F(TextPaint, ImageReachingIntoTheNextSectorIsDrawnThere) {
    CTextView* view = addText("rule", {{"placement", "overlay"}, {"width", "250"}, {"height", "40"}, {"outer-border", "L60"},
                                       {"text-alignment-v", "top"}, {"title", "[IMG=is.button#HR:Action]"}});
    tree->layout();
    paint(view, 1, 0);
    const std::vector<PaintOps::Call> drawn = drawnImages();
    ASSERT_EQ(drawn.size(), 3u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].w, 100);
        EXPECT_EQ(drawn[i].x, 60 + 100 * static_cast<int>(i) - 128);  // sector pixels
    }
}

// A read-only text (a list that takes the key focus for its arrow keys) draws no caret.
TEST_F(TextPaint, AFocusedReadOnlyTextShowsNoCaret) {
    CTextView* view = addPainted("list", {{"is-read-only", "true"}, {"title", "abc"}});
    tree->layout();
    run(view, "focus");
    ASSERT_TRUE(view->wrapper->caretVisible);
    EXPECT_TRUE(view->slots[view->caretSlot]->rect.isEmpty());
    paint(view);
    EXPECT_EQ(ops.ops(), (std::vector<std::string>(3, "image")));
}

TEST_F(TextPaint, SlotRectangles) {
    CTextView* view = addPainted("list", {{"is-paragraph-selectable", "true"}, {"title", "ab"}});
    view->wrapper->addParagraph(CString("cd"));
    view->wrapper->selectParagraph(1);
    view->wrapper->hoverParagraph = 5;  // beyond the paragraphs: none
    tree->layout();
    view->updateSlotRects();
    EXPECT_EQ(view->wrapper->hoverParagraph, -1);
    const CLayoutRect& selected = view->slots[view->selectedParagraphSlot]->rect;
    EXPECT_EQ(viewtest::rect(selected), (std::vector<double>{0, 17, 300, 17}));
    EXPECT_TRUE(view->slots[view->hoverSlot]->rect.isEmpty());
    EXPECT_TRUE(view->slots[view->caretSlot]->rect.isEmpty());
}

}  // namespace
}  // namespace ctextviewpainttest
}  // namespace qel::texttest
