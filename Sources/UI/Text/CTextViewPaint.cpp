// CTextView: the image slots of bands, selection and caret, and painting one sector.
//
// Layers of a sector, bottom to top: selected band, hover band, text and inline images, list
// arrows, selection inversion, caret inversion. The bands, the selection parts and the caret
// are image slots whose per-sector clips are computed when updateSlotRects sets them, so
// painting costs only what reaches the sector; the lines come from the wrapper's line map,
// starting at the line that holds the sector's top edge.
#include <algorithm>

#include "Sources/Core/CStringOps.h"
#include "Sources/Graphics/CDynamicPalette.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CImage.h"
#include "Sources/Graphics/CImageLayer.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/TextViewCut.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/CutTextHint.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

constexpr double kEmptyExtent = 1e-5;

bool hasArea(const CTextRect& r) { return r.width >= kEmptyExtent && r.height >= kEmptyExtent; }

// The colour of a named slot, or null when the slot has none: unnamed, or resolved to the
// default colour of the view's colour source (what a name that the palette lacks gives).
const CColor* namedSlotColor(CTextView& view, int32_t slot) {
    const CViewColorTable* table = view.colorTable;
    if (table == nullptr || slot >= table->slotNames.count() || table->slotNames[slot].isEmpty()) return nullptr;
    const CColor* color = view.getSlotColor(slot);
    if (color == nullptr) return nullptr;
    if (table->palette != nullptr) return color == table->palette->fallbackColor() ? nullptr : color;
    if (table->dynamicPalette != nullptr) return color == &table->dynamicPalette->defaultColor ? nullptr : color;
    return nullptr;
}

// The colour of an inline image's layer drawn in a variant: the variant name followed by "[n]"
// for a layer of colour index n other than 0, from the view's palette, else from its dynamic
// colour source; null without either.
// How far right of the pen an image's pixels reach. Inline images advance by their nominal
// width, but an image may advance by nothing (the separator rule) and still be drawn wide.
double imageExtent(const CImage* image) {
    double extent = 0.0;
    for (const auto& layer : image->layers) {
        if (layer != nullptr) extent = std::max(extent, static_cast<double>(layer->offsetX + layer->dataWidth));
    }
    return extent;
}

const CColor* variantColor(CTextView& view, const CString& variant, int32_t colorIndex) {
    const CViewColorTable* table = view.colorTable;
    if (table == nullptr) return nullptr;
    CString name(variant);
    if (colorIndex != 0) {
        append(name, "[");
        append(name, fromInt(colorIndex, 1, 10));
        append(name, "]");
    }
    if (table->palette != nullptr) return table->palette->findColor(name, 0.0);
    if (table->dynamicPalette != nullptr) return table->dynamicPalette->findColor(name, 0.0);
    return nullptr;
}

// The regular face's full stop, of which an ellipsis is three, or null without one.
const CImage* fullStop(const CTextWrapper& w) {
    const CFont* face = w.faces[3];
    return face != nullptr && '.' < face->imageCount() ? face->image('.') : nullptr;
}

double advanceOf(const CImage* image) {
    for (const auto& layer : image->layers) {
        if (layer != nullptr) return layer->advance;
    }
    return 0.0;
}

}  // namespace

bool isParagraphCut(CTextView& view, int32_t index) {
    CTextWrapper& w = *view.wrapper;
    if (!view.isTextEllipsis || view.isTextWrapped || view.area == nullptr || index < 0 || index >= w.paragraphCount()) {
        return false;
    }
    w.update();
    const double room = view.area->totalRect.width - w.borderLeft - w.borderRight;
    for (const auto& line : w.paragraphs[static_cast<size_t>(index)]->lines) {
        if (line->width > room + kEmptyExtent) return true;
    }
    return false;
}

CString wholeTextWhenCut(CTextView& view) {
    CString whole;
    if (view.wrapper->isParagraphHoverable) return whole;
    for (int32_t i = 0; i < view.wrapper->paragraphCount(); ++i) {
        if (!isParagraphCut(view, i)) continue;
        if (!whole.isEmpty()) append(whole, " ");
        append(whole, view.wrapper->getParagraph(i).text);
    }
    return whole;
}

namespace {

// The status line reads the cut texts of text views through the views' reader, installed
// before start-up like every module global (module global order, see ModuleLifetime.h).
struct CutTextReaderInstaller {
    CutTextReaderInstaller() {
        setCutTextReader([](CView& view) -> CString {
            auto* text = dynamic_cast<CTextView*>(&view);
            return text != nullptr ? wholeTextWhenCut(*text) : CString();
        });
    }
};
__attribute__((init_priority(121))) const CutTextReaderInstaller g_cutTextReaderInstaller;

}  // namespace

void CTextView::updateSlotRects() {
    if (area == nullptr) return;
    CTextWrapper& w = *wrapper;
    w.update();
    if (w.hoverParagraph >= w.paragraphCount()) w.hoverParagraph = -1;
    const double width = area->totalRect.width;

    // The hover band of the selected paragraph is empty: only the selected band shows there.
    if (w.hoverParagraph != w.selectedParagraph) {
        const CTextParagraph& hovered = w.getParagraph(w.hoverParagraph);
        setSlotRect(hoverSlot, 0.0, hovered.y, width, hovered.height);
    } else {
        setSlotRect(hoverSlot, 0.0, 0.0, 0.0, 0.0);
    }
    const CTextParagraph& selected = w.getParagraph(w.selectedParagraph);
    setSlotRect(selectedParagraphSlot, 0.0, selected.y, width, selected.height);
    setSlotRect(ruleSlot, w.borderLeft, 0.0, std::max(0.0, width - w.borderLeft - w.borderRight), area->totalRect.height);

    for (size_t i = 0; i < w.selectionRects.size(); ++i) {
        const CTextRect& r = w.selectionRects[i];
        setSlotRect(selectionSlots[i], r.x + textOffsetX, r.y, r.width, r.height);
    }

    CTextRect caret;
    // A read-only text (a list, a label) takes no typing: it shows no caret, also while it holds
    // the key focus for its arrow keys.
    if (w.caretVisible && !w.isReadOnly) {
        if (const CTextLine* line = w.findLine(w.caret.lineY, false)) caret = CTextRect{w.caret.x + textOffsetX, line->y, 2.0, line->height};
    }
    setSlotRect(caretSlot, caret.x, caret.y, caret.width, caret.height);

    if (!isInversionOn) {
        isInversionOn = hasArea(caret) || hasArea(w.selectionRects[0]) || hasArea(w.selectionRects[1]) ||
                        hasArea(w.selectionRects[2]);
    }
}

void CTextView::paint() {
    if (area == nullptr) return;
    CTextWrapper& w = *wrapper;
    if (w.selectedParagraph != -1 && !isDisabledInTree()) {
        if (const CColor* band = namedSlotColor(*this, kColorParagraphSelect)) fillSlot(selectedParagraphSlot, band, 255);
    }
    if (const CColor* band = namedSlotColor(*this, kColorParagraphHover)) fillSlot(hoverSlot, band, 255);

    // A changed paragraph list is laid out before its lines are walked.
    w.update();
    const CLayoutRect& a = area->totalRect;
    const double top = static_cast<double>(sectorY) - a.y;
    const double bottom = top + static_cast<double>(sectorHeight);
    const double left = static_cast<double>(sectorX);
    const double right = static_cast<double>(sectorX + sectorWidth);
    const double areaTop = roundHalfAway(a.y);

    if (!w.linesByY.empty()) {
        const CColor* textColors[3] = {getSlotColor(kColorText), getSlotColor(kColorText1), getSlotColor(kColorText2)};
        const CColor* selectedTextColor = getSlotColor(kColorParagraphSelectText);
        CDynList* list = listArrowImage != nullptr ? textSourceList.tryGet() : nullptr;
        // The line that holds the sector's top edge: the largest key not above it (the first
        // line when every key is below the top).
        auto it = w.linesByY.upper_bound(top);
        if (it != w.linesByY.begin()) --it;
        for (; it != w.linesByY.end() && it->first < bottom; ++it) {
            const CTextLine& line = *it->second;
            // The paragraph in the inline edit box is covered by the box.
            if (line.paragraph == editboxParagraph) continue;
            const CTextParagraph& paragraph = *w.paragraphs[static_cast<size_t>(line.paragraph)];
            const double opacity = paragraph.isDisabled ? disabledParagraphOpacity : 1.0;
            const bool isSelected = line.paragraph == w.selectedParagraph;
            // A separator's rule is repeated across the text column, from border to border.
            const bool isRule = w.isSeparatorParagraph(line.paragraph);
            double penX = textOffsetX + (isRule ? w.borderLeft : line.x) + a.x;
            const double lineTop = areaTop + line.y;
            // A line wider than the view asking for an ellipsis: its start is shown whatever the
            // alignment (a centred line would lose both ends), the runs that fit before the
            // three stops are drawn, then the stops.
            const CImage* stop = isTextEllipsis && !isTextWrapped ? fullStop(w) : nullptr;
            const double viewRight = a.x + a.width - w.borderRight;
            const double stopWidth = stop != nullptr ? advanceOf(stop) : 0.0;
            const bool isCut = stop != nullptr && (penX + line.width > viewRight + kEmptyExtent ||
                                                   penX < textOffsetX + a.x + w.borderLeft - kEmptyExtent);
            if (isCut) penX = textOffsetX + a.x + w.borderLeft;
            const double cutAt = viewRight - 3.0 * stopWidth;
            // The stops stand where the line's characters stand, also when none of them fits.
            double stopY = 0.0;
            for (const CTextRun& run : line.runs) {
                if (run.isChar) {
                    stopY = run.yOffset;
                    break;
                }
            }
            double inkEnd = penX;  // the pen after the last drawn run that is not a blank
            for (const CTextRun& run : line.runs) {
                if (isCut && penX + run.width > cutAt) break;
                if (run.isChar) stopY = run.yOffset;
                // Runs that end left of the sector are skipped; an image is judged by its
                // pixels too, so that a rule wider than its advance is not cut at a sector edge.
                if (run.image != nullptr &&
                    (isRule || left <= penX + run.width || (!run.isChar && left <= penX + imageExtent(run.image)))) {
                    const int32_t x = roundToInt32(penX);
                    const int32_t y = roundToInt32(line.baselineShift + lineTop + run.yOffset);
                    for (const auto& layer : run.image->layers) {
                        if (layer == nullptr) continue;
                        const CColor* color = nullptr;
                        if (isSelected && run.isChar) {
                            color = selectedTextColor;
                        } else if (run.variant >= 0) {
                            const bool known = static_cast<size_t>(run.variant) < paragraph.variants.size() &&
                                               paragraph.variants[static_cast<size_t>(run.variant)] != nullptr;
                            color = variantColor(*this, known ? *paragraph.variants[static_cast<size_t>(run.variant)] : CString(),
                                                 layer->colorIndex);
                            if (color == nullptr) continue;
                        } else {
                            color = run.colorIndex >= 0 && run.colorIndex < 3 ? textColors[run.colorIndex]
                                                                              : getSlotColor(kColorText + run.colorIndex);
                        }
                        if (isRule) {
                            drawRule(layer.get(), x, y, color, opacity);
                        } else {
                            drawImageInSlot(layer.get(), x, y, textSlot, color, opacity, true, false);
                        }
                    }
                }
                penX += run.width + (run.isSpace ? line.spaceExtra : 0.0);
                if (!run.isSpace) inkEnd = penX;
                // A cut line is walked to its cut (no wider than the view): the stops start
                // where its last drawn run ends, which may lie in this sector.
                if (penX > right && !isCut) break;
            }
            if (isCut) {
                penX = inkEnd;
                const CColor* color = isSelected ? selectedTextColor : textColors[0];
                const int32_t y = roundToInt32(line.baselineShift + lineTop + stopY);
                for (int32_t i = 0; i < 3; ++i, penX += stopWidth) {
                    for (const auto& layer : stop->layers) {
                        if (layer != nullptr) {
                            drawImageInSlot(layer.get(), roundToInt32(penX), y, textSlot, color, opacity, true, false);
                        }
                    }
                }
            }
            // Items that open a sub-list carry the arrow on every line, at full opacity.
            if (list != nullptr && list->getSubListId(textSourceListId, line.paragraph) != -1) {
                const CImageLayer& arrow = *listArrowImage;
                const int32_t x = roundToInt32(a.x + a.width - arrow.dataWidth);
                const int32_t y = roundToInt32(line.y + line.baselineShift + (line.height - arrow.dataHeight) * 0.5 + a.y);
                drawImageInSlot(&arrow, x, y, textSlot, getSlotColor(kColorParagraphHover), 1.0, true, false);
            }
        }
    }

    if (isInversionOn) {
        for (int32_t slot : selectionSlots) xorSlot(slot);
        xorSlot(caretSlot);
    }
}

void CTextView::drawRule(const CImageLayer* layer, int32_t x, int32_t y, const CColor* color, double opacity) {
    const int32_t step = std::max<int32_t>(1, layer->dataWidth);
    const double end = static_cast<double>(x) + (area->totalRect.width - wrapper->borderLeft - wrapper->borderRight);
    for (int32_t at = x; at < end; at += step) drawImageInSlot(layer, at, y, ruleSlot, color, opacity, true, false);
}

}  // namespace qel
