// CTextWrapper: caret, text selection, hovered and selected paragraph, pointer hit tests.
//
// A position normally stands on a run boundary of its line: before a run (charIndex = the run's
// charIndex), after the last run (its charIndex + 1), or at the line's firstChar when the line
// has no runs. The paragraph of a position is that of the line found again by its lineY.
#include <algorithm>
#include <cmath>

#include "Sources/UI/Text/CTextWrapper.h"

namespace qel {

// Positions are looked up again through here by their lineY, so a stored line top must find its
// own line after each update(). Returns null for a y in the spacing between lines, below the last
// one or on a separator.
CTextLine* CTextWrapper::findLine(double y, bool includeSeparators) {
    update();
    // With a single line the range and separator checks are skipped, so a lineY of -1, which
    // elsewhere means no line, still finds that line.
    if (linesByY.size() == 1) return linesByY.begin()->second;
    if (!(y >= 0.0) || linesByY.empty()) return nullptr;
    auto it = linesByY.upper_bound(y);
    // upper_bound gives the first key above y, so the line wanted is the one before it. When y
    // lies above the first key, the first line is kept and the range test below decides.
    if (it != linesByY.begin()) --it;
    CTextLine* line = it->second;
    // The keys are unrounded tops: a next line whose rounded top is already reached holds y
    // (its key may lie just above y, while this line's unrounded bottom still covers y).
    if (line->next != nullptr && line->next->y <= y) line = line->next;
    // The bottom edge is exclusive: for a line with top 20 and height 20, y = 40 belongs to the
    // next line.
    if (!(line->y <= y && y < line->y + line->height)) return nullptr;
    if (!includeSeparators && isSeparatorParagraph(line->paragraph)) return nullptr;
    return line;
}

bool CTextWrapper::isSeparatorParagraph(int32_t index) const {
    return validIndex(index) && paragraphs[static_cast<size_t>(index)]->text == kSeparatorText;
}

// preferredX is left out, so two carets at the same place are equal even if vertical moves would
// aim them at different columns.
bool CTextWrapper::positionsEqual(const CTextPosition& a, const CTextPosition& b) {
    return std::fabs(a.lineY - b.lineY) <= kEqualEpsilon && a.charIndex == b.charIndex &&
           std::fabs(a.x - b.x) <= kEqualEpsilon;
}

// With texts of length 3 and 5, (0, 4) becomes (1, 0), since 4 - (3 + 1) = 0, and (1, -1) becomes
// (0, 3), since -1 + 3 + 1 = 3. A text without paragraphs gives (0, 0).
void CTextWrapper::normalizeIndex(int32_t& paragraph, int32_t& index) {
    update();
    const int32_t count = paragraphCount();
    if (count == 0) {
        paragraph = 0;
        index = 0;
        return;
    }
    // Out of range paragraphs read as empty ones; the walk only needs the one beyond each end.
    paragraph = std::clamp(paragraph, -1, count);
    auto length = [this](int32_t i) { return validIndex(i) ? paragraphs[static_cast<size_t>(i)]->text.length() : 0; };
    while (index < 0) {
        if (paragraph < 1) {
            paragraph = 0;
            index = 0;
            return;
        }
        --paragraph;
        index += length(paragraph) + 1;
    }
    while (index > length(paragraph)) {
        if (paragraph >= count - 1) {
            paragraph = count - 1;
            index = length(paragraph);
            return;
        }
        index -= length(paragraph) + 1;
        ++paragraph;
    }
}

CTextRect CTextWrapper::caretRect(const CTextPosition& position) {
    const CTextLine* line = findLine(position.lineY);
    if (line == nullptr) return {};
    return {position.x, line->y, 2.0, line->height};
}

// The band reaches 4 past the view on both sides. Index -1 reads emptyParagraph, so callers can
// pass "no paragraph" without a check.
CTextRect CTextWrapper::paragraphBand(int32_t index) {
    const CTextParagraph& p = getParagraph(index);
    return {-4.0, p.y, viewWidth + 8.0, p.height + 1.0};
}

void CTextWrapper::invalidate(const CTextRect& rect) {
    if (owner != nullptr) owner->invalidateTextRect(rect);
}

// The rectangle is derived from the position itself, so a move needs one call before the position
// is overwritten and one after it.
void CTextWrapper::invalidateCaret(const CTextPosition& position) {
    if (findLine(position.lineY) != nullptr) invalidate(caretRect(position));
}

// Works on the stored rectangles: call it before updateSelectionRects() to repaint the old area
// and again afterwards for the new one.
void CTextWrapper::invalidateSelection() {
    for (const CTextRect& r : selectionRects) invalidate(r);
}

CTextLine* CTextWrapper::enabledLineAt(double y) {
    CTextLine* line = findLine(y);
    if (line == nullptr || getParagraph(line->paragraph).isDisabled) return nullptr;
    return line;
}

// Walks the paragraph's runs, summing advances into x, until one satisfies the index. Without
// snapLeft that is the first run at or after it, so an index inside an image tag moves on to the
// following run. With runs at 3 and 8, index 5 gives 8, or 3 with snapLeft.
void CTextWrapper::setPositionFromIndex(int32_t paragraph, int32_t index, CTextPosition& position,
                                        bool invalidate, bool setPreferred, bool snapLeft) {
    if (invalidate) invalidateCaret(position);
    normalizeIndex(paragraph, index);
    const CTextParagraph& p = getParagraph(paragraph);
    const CTextLine* at = nullptr;
    double x = 0.0;
    bool taken = false;
    for (size_t l = 0; l < p.lines.size() && !taken; ++l) {
        const CTextLine& line = *p.lines[l];
        // An index behind a line's last run but before the next line's firstChar stops here, and
        // at and x keep the end of the earlier line.
        if (index < line.firstChar) break;
        at = &line;
        x = line.x;
        // The last run of a line satisfies the snapLeft test by itself, so without this check
        // every index would stop at the end of the paragraph's first line with runs.
        const bool holdsIndex = l + 1 == p.lines.size() || p.lines[l + 1]->firstChar > index;
        const size_t runCount = line.runs.size();
        for (size_t r = 0; r < runCount; ++r) {
            const CTextRun& run = line.runs[r];
            if (snapLeft) {
                taken = holdsIndex && (r + 1 == runCount || line.runs[r + 1].charIndex > index);
            } else {
                taken = run.charIndex >= index;
            }
            if (taken) {
                index = run.charIndex;
                break;
            }
            x += run.width;
            if (run.isSpace) x += line.spaceExtra;
        }
    }
    position.lineY = at != nullptr ? at->y : -1.0;
    position.charIndex = index;
    position.x = x;
    if (setPreferred) position.preferredX = x;
    if (invalidate) invalidateCaret(position);
}

// Picks the run boundary nearest to x. With runs 10 wide from 0, x = 14 stops before the second
// run (its middle, 15, is past x), while x = 16 goes after it, at 20.
void CTextWrapper::setPositionOnLine(double x, CTextLine* line, CTextPosition& position,
                                     bool invalidate, bool setPreferred) {
    if (invalidate) invalidateCaret(position);
    if (line == nullptr) {
        position.lineY = -1.0;
    } else {
        position.lineY = line->y;
        double e = line->x;
        size_t k = 0;
        const size_t runCount = line->runs.size();
        for (; k < runCount; ++k) {
            const CTextRun& run = line->runs[k];
            if (e + run.width * 0.5 > x) break;
            e += run.width;
            if (e > x) {
                ++k;
                break;
            }
            // The extra width of a justified blank is added only once x is beyond the blank
            // itself, so a hit in that gap is measured against the next run.
            if (run.isSpace) e += line->spaceExtra;
        }
        if (runCount == 0) {
            position.charIndex = line->firstChar;
        } else if (k < runCount) {
            position.charIndex = line->runs[k].charIndex;
        } else {
            // For an inline image this index lies inside its tag. setPositionFromIndex() without
            // snapLeft finds no later run on the line for it.
            position.charIndex = line->runs.back().charIndex + 1;
        }
        position.x = std::max(e, 0.0);
    }
    // Keeps the x that was asked for, not the snapped one, and does so even when line is null.
    if (setPreferred) position.preferredX = x;
    if (invalidate) invalidateCaret(position);
}

// Selection ends may come in either order and are sorted here by paragraph, then by charIndex. A
// read-only text, equal ends or an end without a line leave all three rectangles empty.
void CTextWrapper::updateSelectionRects() {
    selectionRects = {};
    if (isReadOnly) return;
    const CTextLine* lineBegin = findLine(selectionBegin.lineY);
    const CTextLine* lineEnd = findLine(selectionEnd.lineY);
    if (lineBegin == nullptr || lineEnd == nullptr || positionsEqual(selectionBegin, selectionEnd)) {
        return;
    }
    bool beginFirst = true;
    if (lineBegin->paragraph != lineEnd->paragraph) {
        beginFirst = lineBegin->paragraph < lineEnd->paragraph;
    } else if (selectionBegin.charIndex != selectionEnd.charIndex) {
        beginFirst = selectionBegin.charIndex < selectionEnd.charIndex;
    }
    const CTextPosition& first = beginFirst ? selectionBegin : selectionEnd;
    const CTextPosition& last = beginFirst ? selectionEnd : selectionBegin;
    const CTextLine& f = *(beginFirst ? lineBegin : lineEnd);
    const CTextLine& g = *(beginFirst ? lineEnd : lineBegin);
    if (&f == &g) {
        selectionRects[0] = {first.x, f.y, last.x - first.x + 1.0, f.height};
        return;
    }
    selectionRects[0] = {first.x, f.y, viewWidth - first.x, f.height};
    selectionRects[2] = {0.0, g.y, last.x + 1.0, g.height};
    const double gap = g.y - (f.y + f.height);
    if (gap >= 0.0) selectionRects[1] = {0.0, f.y + f.height, viewWidth, gap};
}

// The caret must already be at its new place. invalidateOld repaints the rectangles of the
// previous selection before they are emptied.
void CTextWrapper::collapseSelection(bool invalidateOld) {
    if (invalidateOld) invalidateSelection();
    selectionBegin = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

// moveCaret puts the caret at the end of the line at y 0, not at the end of the text; the
// selection still spans all paragraphs.
void CTextWrapper::selectAll(bool moveCaret) {
    if (moveCaret) {
        CTextPosition end;
        end.lineY = -1.0;
        setPositionOnLine(9999.0, findLine(0.0), end, false, true);
        if (!positionsEqual(end, caret)) {
            invalidateCaret(caret);
            caret = end;
            invalidateCaret(caret);
            collapseSelection(true);
        }
    }
    invalidateSelection();
    update();
    const int32_t n = paragraphCount();
    setPositionFromIndex(0, 0, selectionBegin, false, false, false);
    const int32_t lastLength = n > 0 ? paragraphs.back()->text.length() : 0;
    // Without paragraphs this passes -1, which normalizeIndex() turns into (0, 0); no line is
    // found and the selection stays empty.
    setPositionFromIndex(n - 1, lastLength, selectionEnd, false, false, false);
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::onFocus(bool selectAllOnFocus, bool pending) {
    caretVisible = true;
    // Makes the next timer tick skip its toggle, so the caret does not vanish right after gaining
    // focus.
    caretHold = true;
    escapePressed = false;
    invalidateCaret(caret);
    if (selectAllOnFocus && !isReadOnly) {
        isSelectAllPending = pending;
        selectAll(true);
    }
}

void CTextWrapper::onBlur() {
    caretVisible = false;
    caretHold = false;
    // Must precede the reset of caret, whose lineY is needed to find the area to repaint.
    invalidateCaret(caret);
    caret = CTextPosition{};
    invalidateSelection();
    selectionBegin = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::onCaretTimer() {
    if (caretHold) {
        caretHold = false;
        return;
    }
    caretVisible = !caretVisible;
    invalidateCaret(caret);
}

// A double click selects the whole text, not a word. Disabled paragraphs ignore the press.
void CTextWrapper::onPointerPress(double x, double y, bool doubleClick) {
    update();
    CTextLine* line = enabledLineAt(y);
    if (line == nullptr) return;
    if (!isReadOnly) {
        if (doubleClick) {
            selectAll(true);
        } else {
            CTextPosition hit = caret;
            setPositionOnLine(x, line, hit, false, true);
            invalidateCaret(caret);
            caret = hit;
            invalidateCaret(caret);
            collapseSelection(true);
        }
    }
    // While a select-all from focusing is pending, the press would otherwise leave only a
    // collapsed selection. The flag stays set, which also blocks dragging, until
    // selectParagraphAt() clears it.
    if (isSelectAllPending) selectAll(true);
}

// Hovering needs x within the view width, but dragging looks the line up again by y alone, so a
// drag past the left or right edge still extends the selection. Only selectionEnd follows the
// pointer; the caret stays.
void CTextWrapper::onPointerMove(double x, double y, bool dragging) {
    CTextLine* line = findLine(y);
    if (x < 0.0 || x > viewWidth) line = nullptr;
    if (isParagraphHoverable) {
        int32_t target = line != nullptr ? line->paragraph : -1;
        if (getParagraph(target).isDisabled) target = -1;
        if (target != hoverParagraph) {
            invalidateBand(hoverParagraph);
            hoverParagraph = target;
            invalidateBand(target);
        }
    }
    if (dragging && !isSelectAllPending) {
        CTextPosition hit = selectionEnd;
        setPositionOnLine(x, findLine(y), hit, false, false);
        // A pointer on no line gives lineY -1, and the selection then keeps its last end.
        if (hit.lineY > -0.1) {
            invalidateSelection();
            selectionEnd = {hit.lineY, hit.charIndex, hit.x, 0.0};
            updateSelectionRects();
            invalidateSelection();
        }
    }
}

void CTextWrapper::selectParagraphAt(double /*x*/, double y) {
    update();
    if (enabledLineAt(y) == nullptr) return;
    const CTextLine* line = findLine(y, true);
    // A lone separator line gets past enabledLineAt(), because findLine() answers every y with the
    // only line; this test keeps it from being selected.
    if (line != nullptr && !isSeparatorParagraph(line->paragraph)) {
        int32_t target = line->paragraph;
        if (getParagraph(target).isDisabled) {
            target = getParagraph(selectedParagraph).isDisabled ? -1 : selectedParagraph;
        }
        if (isParagraphSelectable && target != selectedParagraph) {
            invalidateBand(selectedParagraph);
            selectedParagraph = target;
            invalidateBand(target);
        }
    }
    if (isSelectAllPending) {
        // Cleared before the final select-all, so later drags can change the selection again.
        isSelectAllPending = false;
        selectAll(true);
    }
}

bool CTextWrapper::isNoParagraphAt(double /*x*/, double y) {
    update();
    return enabledLineAt(y) == nullptr;
}

// A disabled paragraph falls back to the current selection: with 2 selected, asking for a disabled
// 3 changes nothing and returns false. If the current one is disabled too, the selection is
// cleared to -1.
bool CTextWrapper::selectParagraph(int32_t index) {
    if (getParagraph(index).isDisabled) {
        index = getParagraph(selectedParagraph).isDisabled ? -1 : selectedParagraph;
    }
    if (!isParagraphSelectable || index == selectedParagraph) return false;
    invalidateBand(selectedParagraph);
    selectedParagraph = index;
    invalidateBand(index);
    return true;
}

// Recomputes the caret's x and lineY from its charIndex. The paragraph comes from the line now
// found at the old lineY, and preferredX is reset to the new x.
void CTextWrapper::refreshCaret() {
    const CTextLine* line = findLine(caret.lineY);
    if (line == nullptr) return;
    invalidateCaret(caret);
    setPositionFromIndex(line->paragraph, caret.charIndex, caret, true, true, false);
}

}  // namespace qel
