// CTextWrapper: editing keys, the editing primitives, the clipboard and undo.
//
// Undo keeps snapshots taken before edits (before a typed space, Delete, Backspace, and through
// deleteSelection(true) before Tab, Enter, Cut and Paste). undoIndex is the snapshot the next
// Undo restores. The first Undo of a run also stores the text as it stands, after the last
// snapshot, so that Redo can come back to it: after an Undo the text shown is the snapshot at
// undoIndex + 1, and Redo restores the one after that. An edit without a snapshot of its own
// (typing other than a space) drops the snapshots Redo would have restored.
#include <algorithm>
#include <string>

#include "Sources/Core/CClipboard.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Text/CTextWrapper.h"

namespace qel {

namespace {

// Turns key codes into caret moves, selection changes and edits of the paragraph list. onKeyPress
// first deals with refused codes, Redo and Undo, then runs the key's action and finally settles
// the selection from the caret. The insert, split and delete methods work at the caret or on a
// range, rewrite whole paragraph texts and set the caret again. A position holds its line's y and
// a character index counted in the paragraph, so the paragraph number is looked up through the
// line before an edit. Cut, copy and paste go through the same methods, with line breaks inside a
// paragraph and between paragraphs written differently.
CString charString(uint16_t ch) {
    CString text;
    // Codes up to 255 fit the narrow form. The width has to be settled before the data is written,
    // because isWide() below picks the buffer.
    if (ch > 255) text.widen();
    text.setLength(1, false);
    if (text.isWide()) {
        text.wideData()[0] = ch;
    } else {
        text.narrowData()[0] = static_cast<char>(ch);
    }
    return text;
}

// head + middle + tail as one string.
CString joined(const CString& head, const CString& middle, const CString& tail) {
    CString text(head);
    append(text, middle);
    append(text, tail);
    return text;
}

// Every occurrence of from replaced by to, the search going on after each replacement.
CString replacedAll(const CString& text, const char* from, const char* to) {
    // from must not be empty: with length 0 every index would match and i would stand still.
    const int32_t fromLength = static_cast<int32_t>(std::char_traits<char>::length(from));
    CString out;
    if (text.isWide()) out.widen();
    // Text before copied has already gone to out. For "a[BR]b" with "[BR]" to a line feed, the
    // match at 1 appends "a" and the line feed, copied becomes 5, and the final append adds "b".
    int32_t copied = 0;
    for (int32_t i = 0; i + fromLength <= text.length();) {
        int32_t k = 0;
        while (k < fromLength && text.charAt(i + k) == static_cast<unsigned char>(from[k])) ++k;
        if (k < fromLength) {
            ++i;
            continue;
        }
        append(out, mid(text, copied, i - copied));
        append(out, to);
        i += fromLength;
        copied = i;
    }
    append(out, mid(text, copied, -1));
    return out;
}

// The text without the characters that keep() refuses.
template <class Keep>
CString filtered(const CString& text, Keep keep) {
    CString out;
    if (text.isWide()) out.widen();
    // The full length is the upper bound of what can be kept; the last setLength cuts it to the n
    // characters written.
    out.setLength(text.length(), false);
    int32_t n = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const uint16_t c = text.charAt(i);
        if (!keep(c)) continue;
        if (out.isWide()) {
            out.wideData()[n++] = c;
        } else {
            out.narrowData()[n++] = static_cast<char>(c);
        }
    }
    out.setLength(n, true);
    return out;
}

}  // namespace

// Returns true only for Escape. Read-only text and characters refused by acceptedChars return
// before the text, selection or undo list is touched, though the caret is already made visible.
bool CTextWrapper::onKeyPress(int32_t code, bool ctrl, bool shift) {
    caretVisible = true;
    caretHold = true;
    bool leave = false;
    if (isReadOnly) return leave;
    // acceptedChars is indexed by character code, and an empty table accepts every character.
    // Special keys are not looked up in it, so they work whatever the table holds.
    if (code < kFirstSpecialKey && !acceptedChars.empty()) {
        if (code < 0 || code >= static_cast<int32_t>(acceptedChars.size()) ||
            acceptedChars[static_cast<size_t>(code)] == 0) {
            return leave;
        }
    }
    CTextLine* line = caretLine();
    if (line == nullptr) return leave;

    const int32_t snapshots = static_cast<int32_t>(undoStates.size());
    if (code == kKeyRedo) {
        // Redo needs a snapshot beyond the one shown, which sits at undoIndex + 1. With four
        // snapshots and undoIndex 1, number 2 is shown; Redo sets undoIndex to 2 and restores
        // number 3, and a further Redo does nothing.
        if (undoIndex + 2 < snapshots) {
            ++undoIndex;
            restoreUndoState(undoIndex + 1);
        }
        return leave;
    }
    if (code == kKeyUndo) {
        if (undoIndex >= 0) {
            // snapshots was counted before the push. With three of them and undoIndex 2, the
            // current text becomes number 3, number 2 is restored and undoIndex drops to 1. Later
            // Undos of the run find undoIndex below the last entry and store nothing.
            if (undoIndex == snapshots - 1) {
                // First Undo of a run: keep the text as it stands for Redo.
                undoStates.push_back(snapshot());
                trimUndoStates();
            }
            restoreUndoState(undoIndex);
            --undoIndex;
        }
        return leave;
    }

    if (positionsEqual(selectionBegin, selectionEnd)) collapseSelection(true);

    // None leaves the selection as the key's own action left it, Collapse gives it up, and Move
    // gives it up unless Shift is held.
    enum class Ending { None, Collapse, Move };
    Ending ending = Ending::None;
    // Taken before any edit, since taking a snapshot calls update(). The editing keys below use
    // this number and not line.
    const int32_t paragraph = line->paragraph;
    if (code < kFirstSpecialKey) {
        // Snapshots at spaces make Undo go back by words: after typing "ab cd", the snapshot taken
        // before the space holds "ab", and that is what Undo shows.
        if (code == ' ') {
            pushUndoState();
        } else {
            discardRedo();
        }
        // Typing replaces the selection. False, because the branch above has already dealt with
        // the undo list.
        deleteSelection(false);
        insertChar(static_cast<uint16_t>(code), true);
        ending = Ending::Collapse;
    } else {
        switch (code) {
            case kKeyEscape:
                escapePressed = true;
                leave = true;
                ending = Ending::Collapse;
                break;
            case kKeyDelete:
            case kKeyBackspace:
                // Taken before the branch so that it covers both cases, which is why
                // deleteSelection gets false below.
                pushUndoState();
                if (positionsEqual(selectionBegin, selectionEnd)) {
                    const bool left = code == kKeyBackspace;
                    const int32_t offset = ctrl ? wordOffset(left) : (left ? -1 : 1);
                    int32_t p = 0, i = 0;
                    // The second end may lie before the first or outside the paragraph, as
                    // deleteRange normalizes and orders both. Backspace at index 5 passes 5 and 4;
                    // p and i come back as the start, 4, where the caret then goes.
                    deleteRange(paragraph, caret.charIndex, paragraph, caret.charIndex + offset, p, i);
                    setPositionFromIndex(p, i, caret, true, true, false);
                    ending = Ending::Collapse;
                } else {
                    deleteSelection(false);
                }
                break;
            case kKeyTab:
                // With true the snapshot is taken even when nothing is selected, so the four
                // spaces can be undone as well.
                deleteSelection(true);
                insertText(CString("    "), true);
                ending = Ending::Collapse;
                break;
            case kKeyEnter:
                deleteSelection(true);
                if (ctrl) {
                    // Ctrl+Enter puts a line feed inside the paragraph, while plain Enter starts a
                    // new paragraph.
                    insertChar(10, true);
                } else {
                    splitParagraph();
                }
                ending = Ending::Collapse;
                break;
            case kKeyHome:
            case kKeyEnd: {
                const bool home = code == kKeyHome;
                // With Ctrl the walk goes on to the first or last line of the whole text; without
                // it the caret's own line is used.
                while (ctrl && (home ? line->prev : line->next) != nullptr) {
                    line = home ? line->prev : line->next;
                }
                setPositionOnLine(home ? 0.0 : viewWidth, line, caret, true, true);
                ending = Ending::Move;
                break;
            }
            case kKeyUp:
            case kKeyPageUp:
            case kKeyDown:
            case kKeyPageDown: {
                const bool up = code == kKeyUp || code == kKeyPageUp;
                const int32_t steps = (code == kKeyUp || code == kKeyDown) ? 1 : 10;
                CTextLine* neighbour = up ? line->prev : line->next;
                if (neighbour == nullptr) {
                    // With no line above or below, the caret goes to the start or the end of the
                    // present line instead of staying put.
                    setPositionOnLine(up ? 0.0 : viewWidth, line, caret, true, true);
                } else {
                    for (int32_t n = 0; n < steps; ++n) {
                        CTextLine* further = up ? line->prev : line->next;
                        // A page key near the edge moves as far as there are lines: with three
                        // lines below, Page Down moves three and not ten.
                        if (further == nullptr) break;
                        line = further;
                    }
                    // Vertical moves aim at preferredX and not at the caret's present x.
                    setPositionOnLine(caret.preferredX, line, caret, true, false);
                }
                ending = Ending::Move;
                break;
            }
            case kKeyLeft:
            case kKeyRight: {
                const bool left = code == kKeyLeft;
                const int32_t offset = ctrl ? wordOffset(left) : (left ? -1 : 1);
                setPositionFromIndex(paragraph, caret.charIndex + offset, caret, true, true, offset < 0);
                caretVisible = true;
                ending = Ending::Move;
                break;
            }
            case kKeySelectAll:
                selectAll(true);
                break;
            case kKeyCut:
                // The copy has to come first, since deleteSelection sets both selection ends to
                // the caret.
                copy();
                deleteSelection(true);
                break;
            case kKeyCopy:
                copy();
                break;
            case kKeyPaste:
                // This snapshot is the one that undoes the whole paste; paste() takes none itself.
                deleteSelection(true);
                paste();
                if (owner != nullptr) owner->invalidateWhole();
                break;
            default:
                break;
        }
    }
    if (ending == Ending::Move && shift) {
        extendToCaret();
    } else if (ending != Ending::None) {
        collapseSelection(true);
    }
    return leave;
}

// Only selectionEnd moves; selectionBegin stays as the anchor, so the end may come before the
// beginning. The selection is invalidated with its old extent and again with the new one.
void CTextWrapper::extendToCaret() {
    invalidateSelection();
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

// Returns the signed distance from the caret to a word edge, or 0 without a caret line. The search
// starts one character beyond the caret's neighbour, so a space right beside the caret does not
// stop it. In "one two", left from 7 finds the space at 3 with k = 3 and gives -3, the start of
// "two"; right from 0 gives 3, just before the space.
int32_t CTextWrapper::wordOffset(bool left) {
    const CTextLine* line = caretLine();
    if (line == nullptr) return 0;
    const int32_t paragraph = line->paragraph;
    const int32_t c = caret.charIndex;
    for (int32_t k = 1;; ++k) {
        int32_t p = paragraph;
        int32_t i = left ? c - 1 - k : c + k;
        normalizeIndex(p, i);
        const CString& text = getParagraph(p).text;
        // No space was found up to the paragraph's first character, so the offset reaches past it:
        // in "one two", left from 4 stops at k = 3 and returns -4, which is index 0.
        if (left && i < 1) return -k - 1;
        if (!left && i >= text.length() - 1) return k + 1;
        if (text.charAt(i) == ' ') return left ? -k : k;
    }
}

// Does nothing when the paragraph is at its length limit. With advance false the caret stays in
// front of the new character.
void CTextWrapper::insertChar(uint16_t ch, bool advance) {
    const CTextLine* line = caretLine();
    if (line == nullptr) return;
    const int32_t p = line->paragraph;
    const CString& text = paragraphs[static_cast<size_t>(p)]->text;
    if (text.length() >= paragraphLengthLimit()) return;
    const int32_t at = std::clamp(caret.charIndex, 0, text.length());
    const CString updated = joined(mid(text, 0, at), charString(ch), mid(text, at, -1));
    // The band is invalidated before and after the change, because the new text may take up a
    // different height.
    invalidateBand(p);
    updateParagraphText(p, updated);
    invalidateBand(p);
    setPositionFromIndex(p, at + (advance ? 1 : 0), caret, true, true, false);
}

void CTextWrapper::insertText(const CString& inserted, bool advance) {
    const CTextLine* line = caretLine();
    if (line == nullptr) return;
    const int32_t p = line->paragraph;
    const CString& text = paragraphs[static_cast<size_t>(p)]->text;
    const int32_t room = paragraphLengthLimit() - text.length();
    if (room <= 0) return;
    // Text beyond the limit is dropped from the end of the insertion, not from the paragraph: with
    // room for 3, inserting "abcde" adds "abc" and advances the caret by 3.
    const int32_t m = std::min(inserted.length(), room);
    const int32_t at = std::clamp(caret.charIndex, 0, text.length());
    const CString updated = joined(mid(text, 0, at), mid(inserted, 0, m), mid(text, at, -1));
    invalidateBand(p);
    updateParagraphText(p, updated);
    invalidateBand(p);
    setPositionFromIndex(p, at + (advance ? m : 0), caret, true, true, false);
}

void CTextWrapper::splitParagraph() {
    const CTextLine* line = caretLine();
    if (line == nullptr) return;
    const int32_t p = line->paragraph;
    // A copy and not a reference, because the tail is still read from it after paragraph p has
    // been rewritten.
    const CString text = paragraphs[static_cast<size_t>(p)]->text;
    const int32_t at = std::clamp(caret.charIndex, 0, text.length());
    invalidateBand(p);
    // An empty paragraph makes the room, then both halves are written in full. Splitting "abcd" at
    // 2 leaves "ab" in p and "cd" in p + 1, with the caret at the start of "cd".
    insertParagraph(p, CString());
    updateParagraphText(p, mid(text, 0, at));
    updateParagraphText(p + 1, mid(text, at, -1));
    invalidateBand(p);
    invalidateBand(p + 1);
    setPositionFromIndex(p + 1, 0, caret, true, true, false);
}

// Accepts the two ends in either order and returns the earlier one in paragraph and index, even
// when an invalid paragraph stops the deletion. What precedes the range is joined to what follows
// it: in "abc", "def", "ghi", deleting from index 1 of the first to index 2 of the third leaves
// the single paragraph "ai".
void CTextWrapper::deleteRange(int32_t paragraph1, int32_t index1, int32_t paragraph2,
                               int32_t index2, int32_t& paragraph, int32_t& index) {
    normalizeIndex(paragraph1, index1);
    normalizeIndex(paragraph2, index2);
    if (paragraph2 < paragraph1 || (paragraph2 == paragraph1 && index2 < index1)) {
        std::swap(paragraph1, paragraph2);
        std::swap(index1, index2);
    }
    paragraph = paragraph1;
    index = index1;
    if (!validIndex(paragraph1) || !validIndex(paragraph2)) return;
    // Both remainders are copied out first, since the loop below removes the paragraph that the
    // tail comes from.
    const CString head = mid(paragraphs[static_cast<size_t>(paragraph1)]->text, 0, index1);
    const CString tail = mid(paragraphs[static_cast<size_t>(paragraph2)]->text, index2, -1);
    invalidateCaret(caret);
    invalidateBand(paragraph1);
    // Going from the last paragraph down keeps the numbers of those still to be removed valid.
    for (int32_t p = paragraph2; p > paragraph1; --p) {
        invalidateBand(p);
        removeParagraph(p);
    }
    updateParagraphText(paragraph1, joined(head, CString(), tail));
    invalidateBand(paragraph1);
}

// Both selection ends are set to the caret even when there was nothing to delete. The lines are
// looked up after the snapshot, which calls update().
void CTextWrapper::deleteSelection(bool pushUndo) {
    if (pushUndo) pushUndoState();
    invalidateSelection();
    const CTextLine* lineBegin = findLine(selectionBegin.lineY);
    const CTextLine* lineEnd = findLine(selectionEnd.lineY);
    if (lineBegin != nullptr && lineEnd != nullptr && !positionsEqual(selectionBegin, selectionEnd)) {
        int32_t p = 0, i = 0;
        deleteRange(lineBegin->paragraph, selectionBegin.charIndex, lineEnd->paragraph,
                    selectionEnd.charIndex, p, i);
        setPositionFromIndex(p, i, caret, true, true, false);
    }
    selectionBegin = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

// An empty selection leaves the clipboard as it was. Across paragraphs, an inner line feed is
// written as "[BR]" and each paragraph end as a carriage return and line feed, so paste() can tell
// them apart: "one", line feed, "two" becomes "one[BR]two".
void CTextWrapper::copy() {
    const CTextLine* lineBegin = findLine(selectionBegin.lineY);
    const CTextLine* lineEnd = findLine(selectionEnd.lineY);
    if (lineBegin == nullptr || lineEnd == nullptr || positionsEqual(selectionBegin, selectionEnd)) {
        return;
    }
    int32_t p1 = lineBegin->paragraph, i1 = selectionBegin.charIndex;
    int32_t p2 = lineEnd->paragraph, i2 = selectionEnd.charIndex;
    normalizeIndex(p1, i1);
    normalizeIndex(p2, i2);
    if (p2 < p1 || (p2 == p1 && i2 < i1)) {
        std::swap(p1, p2);
        std::swap(i1, i2);
    }
    auto textOf = [this](int32_t p) -> const CString& { return paragraphs[static_cast<size_t>(p)]->text; };
    if (p1 == p2) {
        const int32_t end = std::min(i2, textOf(p1).length());
        setClipboardText(mid(textOf(p1), i1, end - i1));
        return;
    }
    CString out;
    for (int32_t p = p1; p <= p2; ++p) {
        const CString& text = textOf(p);
        const int32_t from = p == p1 ? i1 : 0;
        const int32_t to = p == p2 ? std::min(i2, text.length()) : text.length();
        append(out, replacedAll(mid(text, from, to - from), "\n", "[BR]"));
        if (p < p2) append(out, "\r\n");
    }
    setClipboardText(out);
}

// The length limit applies before the character filter. A line feed starts a new paragraph only if
// acceptedChars lets it through; when it is filtered out, the text arrives as one piece.
void CTextWrapper::paste() {
    CString text;
    getClipboardText(text);
    if (text.length() > kMaxPasteLength) text.setLength(kMaxPasteLength, true);
    if (!acceptedChars.empty()) {
        text = filtered(text, [this](uint16_t c) { return c < acceptedChars.size() && acceptedChars[c] != 0; });
    }
    int32_t start = 0;
    bool first = true;
    // start may equal the length for one last round, which finds no piece and moves start past the
    // end.
    while (start <= text.length()) {
        int32_t end = findChar(text, '\n', start);
        if (end < 0) end = text.length();
        // Two line feeds in a row give no blank paragraph. One written by copy() still holds its
        // carriage return here, so it passes this test and is kept.
        if (end > start) {
            CString piece = filtered(mid(text, start, end - start), [](uint16_t c) { return c != '\r'; });
            // The first piece continues the caret's paragraph; each later one opens its own.
            if (!first) splitParagraph();
            first = false;
            insertText(replacedAll(piece, "[BR]", "\n"), true);
        }
        start = end + 1;
    }
    collapseSelection(true);
}

// update() runs first so that the caret's line is looked up in a current layout. That line is
// stored as a count from the top, 2 for the third line and -1 for none, because restoring builds
// the lines anew.
std::unique_ptr<CTextUndoState> CTextWrapper::snapshot() {
    update();
    auto state = std::make_unique<CTextUndoState>();
    state->caret = caret;
    state->caretLine = -1;
    for (const CTextLine* line = caretLine(); line != nullptr; line = line->prev) ++state->caretLine;
    for (const auto& p : paragraphs) state->texts.push_back(std::make_unique<CString>(p->text));
    return state;
}

void CTextWrapper::trimUndoStates() {
    while (static_cast<int32_t>(undoStates.size()) > kMaxUndoStates) {
        undoStates.erase(undoStates.begin());
        // Each removal at the front shifts the rest down by one, so undoIndex follows and still
        // names the same snapshot.
        --undoIndex;
    }
}

// With snapshots 0 to 3 and undoIndex 1, number 2 is shown: undoIndex becomes 2 and number 3 is
// dropped. undoIndex then names the last entry again, so the next Undo stores the current text
// first.
void CTextWrapper::discardRedo() {
    // The text shown after an Undo is the snapshot at undoIndex + 1: it becomes the newest.
    if (undoIndex + 1 < static_cast<int32_t>(undoStates.size())) {
        ++undoIndex;
        undoStates.resize(static_cast<size_t>(undoIndex) + 1);
    }
}

// The new snapshot takes the slot after undoIndex and later ones are dropped. After an Undo that
// slot held the text being shown; otherwise resize adds an empty slot, filled on the next line.
void CTextWrapper::pushUndoState() {
    std::unique_ptr<CTextUndoState> state = snapshot();
    ++undoIndex;
    undoStates.resize(static_cast<size_t>(undoIndex) + 1);
    undoStates[static_cast<size_t>(undoIndex)] = std::move(state);
    trimUndoStates();
}

void CTextWrapper::restoreUndoState(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(undoStates.size()) || !undoStates[static_cast<size_t>(index)]) {
        return;
    }
    // This refers into undoStates, so that list must not change until the last use of state below.
    const CTextUndoState& state = *undoStates[static_cast<size_t>(index)];
    clear();
    for (const auto& text : state.texts) addParagraph(*text);
    update();
    caret.charIndex = state.caret.charIndex;
    caret.x = state.caret.x;
    caret.preferredX = state.caret.preferredX;
    // The lines are walked only after update() has laid out the new paragraphs. A stored caretLine
    // of 0 or -1 gives the first line; a count past the last line gives none, and lineY becomes
    // -1.
    const CTextLine* line = linesByY.empty() ? nullptr : linesByY.begin()->second;
    for (int32_t step = 0; step < state.caretLine && line != nullptr; ++step) line = line->next;
    caret.lineY = line != nullptr ? line->y : -1.0;
    selectionBegin = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
    if (owner != nullptr) owner->invalidateWhole();
}

}  // namespace qel
