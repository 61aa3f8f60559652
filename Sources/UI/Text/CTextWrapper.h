// CTextWrapper: the text layout engine of a text view: paragraphs of bracket markup laid out
// into lines of glyph and image runs, stacked vertically, with the editing state beside them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Sources/Core/CString.h"

namespace qel {

class CError;
class CFont;
class CFontObject;
class CImage;

// One drawn glyph or inline image of a line.
struct CTextRun {
    int32_t colorIndex = 0;     // 0 plain, 1 after "C1", 2 after "C2" (2 wins)
    CImage* image = nullptr;    // glyph or inline image (owned by its font or image set)
    int32_t variant = -1;       // index into the paragraph's variants; -1 none (characters)
    double width = 0.0;         // advance
    bool isChar = false;        // glyph (true) or inline image (false)
    bool isSpace = false;       // the character is a blank (32)
    int32_t charIndex = 0;      // display-text index of the character or of the tag's "["
    double yOffset = 0.0;       // line top (before baselineShift) to the drawing origin
};

// One laid-out line. prev/next link every line of the whole text across paragraphs; they and y
// are valid from one position pass to the next.
struct CTextLine {
    std::vector<CTextRun> runs;
    double height = 0.0;        // includes the wrapper's lineHeightModifier
    CTextLine* next = nullptr;
    int32_t firstChar = 0;      // display-text index where the line's scan began
    int32_t paragraph = 0;      // owning paragraph's index
    CTextLine* prev = nullptr;
    double x = 0.0;
    double y = 0.0;             // top, a whole number
    double baselineShift = 0.0; // downward shift of every run when an image is taller than text
    double width = 0.0;
    double spaceExtra = 0.0;    // added after every blank run of a justified line
};

struct CTextParagraph {
    std::vector<std::unique_ptr<CString>> variants;  // colour-variant names of its image tags
    double height = 0.0;
    bool isDisabled = false;    // its text began with the disabled marker
    std::vector<std::unique_ptr<CTextLine>> lines;
    double y = 0.0;
    CString text;               // markup source, marker removed, cut to maxParagraphLength
};

// A caret or selection end: the y of its line (-1 on no line), the display-text index, the x of
// the caret and the x the vertical moves aim for.
struct CTextPosition {
    double lineY = -1.0;
    int32_t charIndex = 0;
    double x = 0.0;
    double preferredX = 0.0;
};

struct CTextRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// What a wrapper asks of the view that owns it. invalidateTextRect: republish the view's slot
// rectangles, then repaint the rectangle (in the view's coordinates; rectangles narrower or lower
// than 1e-5 may be dropped). textContentChanged: the view's content size must be measured again
// (its area goes once into its layout root's content queue).
class CTextWrapperOwner {
public:
    virtual void invalidateTextRect(const CTextRect& rect) = 0;
    virtual void textContentChanged() = 0;
    // The whole view must be repainted (undo, redo, paste).
    virtual void invalidateWhole() = 0;

protected:
    ~CTextWrapperOwner() = default;
};

// A snapshot of the text for undo: the caret, its line number and every paragraph's text.
struct CTextUndoState {
    CTextPosition caret;
    int32_t caretLine = 0;
    std::vector<std::unique_ptr<CString>> texts;
};

// Plain data with member operations; only the thread that owns the view tree touches it.
// Configure (faces, borders, width, flags), add paragraphs, then layout() or getParagraph():
// every query that reads lines or positions runs update() first.
class CTextWrapper {
public:
    // The disabled marker at the start of a paragraph text, and the separator paragraph text.
    static constexpr const char* kDisabledMarker = "[N/A]";
    static constexpr int32_t kDisabledMarkerLength = 5;
    static constexpr const char* kSeparatorText = "[IMG=is.button#HR:Action]";
    // Special key codes as the window's key translation delivers them; codes below
    // kFirstSpecialKey are typed characters.
    enum Key : int32_t {
        kKeyEscape = 0x7F01,
        kKeyInsert = 0x7F02,
        kKeyDelete = 0x7F03,
        kKeyBackspace = 0x7F04,
        kKeyTab = 0x7F05,
        kKeyEnter = 0x7F06,
        kKeyHome = 0x7F07,
        kKeyEnd = 0x7F08,
        kKeyPageUp = 0x7F09,
        kKeyPageDown = 0x7F0A,
        kKeyLeft = 0x7F0B,
        kKeyRight = 0x7F0C,
        kKeyUp = 0x7F0D,
        kKeyDown = 0x7F0E,
        kKeyAlt = 0x7F11,
        kKeyCtrl = 0x7F12,
        kKeyShift = 0x7F13,
        kKeySelectAll = 0x7F14,
        kKeyCut = 0x7F15,
        kKeyCopy = 0x7F16,
        kKeyPaste = 0x7F17,
        kKeyUndo = 0x7F18,
        kKeyRedo = 0x7F19,
    };
    static constexpr int32_t kFirstSpecialKey = 0x7F00;
    // Undo keeps at most this many snapshots (the oldest go first).
    static constexpr int32_t kMaxUndoStates = 100;
    // No paragraph text is longer than this, whatever maxParagraphLength says.
    static constexpr int32_t kMaxParagraphTextLength = 65536;
    // A paste takes at most this many characters of the clipboard's text.
    static constexpr int32_t kMaxPasteLength = 65536;
    // Two coordinates closer than this (2^-52) are equal.
    static constexpr double kEqualEpsilon = 2.220446049250313e-16;

    // owner: the view told about repaints and content changes (may be null).
    explicit CTextWrapper(CTextWrapperOwner* owner = nullptr) : owner(owner) {}
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;

    // Paragraph list. Indexes outside 0..count-1 (0..count for insert) are ignored.
    int32_t addParagraph(const CString& text);
    void insertParagraph(int32_t index, const CString& text);
    void setParagraphText(int32_t index, const CString& text);
    // False for an index out of range or a text equal to the stored one; else sets it.
    bool updateParagraphText(int32_t index, const CString& text);
    void removeParagraph(int32_t index);
    void clear();
    // update(), then the paragraph, or emptyParagraph when the index is out of range.
    const CTextParagraph& getParagraph(int32_t index);
    int32_t paragraphCount() const { return static_cast<int32_t>(paragraphs.size()); }

    // Brings layout and positions up to date.
    void update();
    // update(), then the text's width and height.
    void layout(double& width, double& height);
    void layoutParagraph(int32_t index);
    void setActiveParagraph(int32_t index);
    // Takes the five style faces (a missing style uses the regular face) and their metrics
    // scaled by the UI scale. Null: "Font object is empty.", nothing changes.
    CError* setFontObject(const CFontObject* fontObject);

    void setWrapped(bool value);
    // The accepted-character table from a text of characters: one entry per code up to the
    // highest in the text, 1 for the characters of the text; an empty text accepts every one.
    void setAcceptedChars(const CString& chars);
    void setLineHeightModifier(double value);
    void setParagraphSpacing(double value);
    void setAlignment(int32_t value);
    void setTopAligned(int32_t value);
    void setViewWidth(double value);
    void setViewHeight(double value);
    void invalidateLayout() { layoutDirty = true; }

    // Caret, selection and pointer. A position stands on a run boundary of its line; see
    // CTextWrapperCaret.cpp for the rules.
    //
    // The line at y (a single line answers every y); separator paragraphs only when asked.
    CTextLine* findLine(double y, bool includeSeparators = false);
    // Places position at (paragraph, index), the index carried across paragraph boundaries
    // (each counting one) and clamped to the text. snapLeft: an index between runs goes to the
    // run before it.
    void setPositionFromIndex(int32_t paragraph, int32_t index, CTextPosition& position,
                              bool invalidate, bool setPreferred, bool snapLeft);
    // Hit test of x on line (null: lineY -1, the rest kept).
    void setPositionOnLine(double x, CTextLine* line, CTextPosition& position, bool invalidate,
                           bool setPreferred);
    void updateSelectionRects();
    void collapseSelection(bool invalidateOld);
    void selectAll(bool moveCaret);
    void onFocus(bool selectAllOnFocus, bool pending);
    void onBlur();
    void onCaretTimer();
    void onPointerPress(double x, double y, bool doubleClick);
    // x = y = -1 clears the hover.
    void onPointerMove(double x, double y, bool dragging);
    void selectParagraphAt(double x, double y);
    bool isNoParagraphAt(double x, double y);
    // False when nothing changed.
    bool selectParagraph(int32_t index);
    void refreshCaret();
    // Carries (paragraph, index) into the text: out-of-range indexes walk into the neighbouring
    // paragraphs, each boundary counting one position, and are clamped at both ends.
    void normalizeIndex(int32_t& paragraph, int32_t& index);
    bool isSeparatorParagraph(int32_t index) const;
    static bool positionsEqual(const CTextPosition& a, const CTextPosition& b);
    CTextRect caretRect(const CTextPosition& position);
    CTextRect paragraphBand(int32_t index);

    // Editing (CTextWrapperEdit.cpp). onKeyPress returns true when the owner should end the
    // editing (Escape). The primitives work at the caret and do nothing while it has no line.
    bool onKeyPress(int32_t keyCode, bool ctrl, bool shift);
    void insertChar(uint16_t ch, bool advance);
    void insertText(const CString& text, bool advance);
    void splitParagraph();
    // Deletes from one (paragraph, index) pair to the other (either order); paragraph and index
    // receive the start. The caret is not moved.
    void deleteRange(int32_t paragraph1, int32_t index1, int32_t paragraph2, int32_t index2,
                     int32_t& paragraph, int32_t& index);
    void deleteSelection(bool pushUndo);
    // The selection to the clipboard: paragraphs joined by CR LF, and across paragraphs each
    // line feed written as "[BR]". An empty selection leaves the clipboard alone.
    void copy();
    // The clipboard's text at the caret: one paragraph per non-empty line, "[BR]" back to line
    // feeds, filtered by acceptedChars and cut to the paragraph length limit.
    void paste();
    // Snapshot of the caret and the texts before an edit; drops any undone snapshots.
    void pushUndoState();
    // Replaces the text and the caret by the snapshot at index.
    void restoreUndoState(int32_t index);
    // Offset of the caret to the word boundary on the left or the right.
    int32_t wordOffset(bool left);

    // The paragraph's text as laid out: masked for passwords, with the active prefix.
    CString displayText(int32_t index) const;

    double borderLeft = 0.0;
    double borderRight = 0.0;
    double borderTop = 0.0;
    double borderBottom = 0.0;
    std::map<double, CTextLine*> linesByY;  // unrounded running y -> line (not owned)
    int32_t maxParagraphLength = 0;         // <= 0: only kMaxParagraphTextLength
    // The length limit of a paragraph text in force.
    int32_t paragraphLengthLimit() const {
        return maxParagraphLength > 0 && maxParagraphLength < kMaxParagraphTextLength
                   ? maxParagraphLength
                   : kMaxParagraphTextLength;
    }
    CTextWrapperOwner* owner = nullptr;
    int32_t activeParagraph = -1;
    CString activeParagraphPrefix;
    double viewHeight = 0.0;
    CTextParagraph emptyParagraph;
    std::array<const CFont*, 5> faces{};    // bold, bold-italic, italic, regular, superscript
    bool positionsDirty = false;
    bool allowNoParagraphs = false;
    bool isPassword = false;
    bool isWrapped = false;
    // With wrapping on, a word longer than the wrap width breaks before the glyph that would run
    // past it instead of running past the line's end (set once, before the first layout).
    bool isLongWordBroken = false;
    double lineHeightModifier = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double capHeight = 0.0;
    bool layoutDirty = false;
    double paragraphSpacing = 0.0;
    std::vector<std::unique_ptr<CTextParagraph>> paragraphs;
    int32_t alignment = 0;                  // 0 centre, 1 left, 2 right, 3 justify
    int32_t isTopAligned = 1;
    double textHeight = 0.0;
    double textWidth = 0.0;
    std::vector<int32_t> dirtyParagraphs;   // may repeat an index
    double viewWidth = 0.0;

    // Editing state.
    CTextPosition caret;
    bool caretVisible = false;
    bool caretHold = false;
    std::vector<std::unique_ptr<CTextUndoState>> undoStates;
    int32_t undoIndex = -1;
    int32_t hoverParagraph = -1;
    bool escapePressed = false;
    std::vector<uint8_t> acceptedChars;     // empty: every character accepted
    bool isSelectAllPending = false;
    bool isParagraphHoverable = false;
    bool isParagraphSelectable = false;
    bool isReadOnly = false;
    std::array<CTextRect, 3> selectionRects{};  // first-line part, middle block, last-line part
    int32_t selectedParagraph = -1;
    CTextPosition selectionBegin;
    CTextPosition selectionEnd;

private:
    bool validIndex(int32_t index) const { return index >= 0 && index < paragraphCount(); }
    void queueOnce(int32_t index);
    void renumberLinesFrom(int32_t index);
    void placeLine(CTextLine& line, bool wrapped, int32_t spaceCount) const;
    void positionPass();
    void invalidate(const CTextRect& rect);
    void invalidateCaret(const CTextPosition& position);
    void invalidateBand(int32_t index) { invalidate(paragraphBand(index)); }
    void invalidateSelection();
    // The enabled, non-separator line at y, or null.
    CTextLine* enabledLineAt(double y);
    CTextLine* caretLine() { return findLine(caret.lineY); }
    std::unique_ptr<CTextUndoState> snapshot();
    void trimUndoStates();
    void discardRedo();
    // selectionEnd onto the caret; selectionBegin stays.
    void extendToCaret();
};

}  // namespace qel
