// Text wrapper editing: the key table (typing, accepted characters, length limit, deletion,
// word moves, paragraph and line breaks, vertical moves, selection by Shift, Escape), the
// clipboard forms of copy and paste, and undo with redo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CClipboard.h"
#include "TextTestFixture.h"

namespace qel {
namespace ctextwrapperedittest {
namespace {

using texttest::RecordingOwner;
using texttest::TextFixture;
using viewtest::str;

using W = CTextWrapper;

class TextEdit : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        w.owner = &owner;
        w.setAlignment(1);
        w.setViewWidth(1000.0);
        setClipboardText(CString());
    }
    void TearDown() override {
        setClipboardText(CString());
        TextFixture::TearDown();
    }
    void start(std::initializer_list<const char*> texts, int32_t paragraph, int32_t index) {
        for (const char* t : texts) w.addParagraph(CString(t));
        w.setPositionFromIndex(paragraph, index, w.caret, false, true, false);
        w.collapseSelection(false);
    }
    bool key(int32_t code, bool ctrl = false, bool shift = false) { return w.onKeyPress(code, ctrl, shift); }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) key(static_cast<unsigned char>(*c));
    }
    std::vector<std::string> texts() {
        w.update();
        std::vector<std::string> out;
        for (const auto& p : w.paragraphs) out.push_back(str(p->text));
        return out;
    }
    // (paragraph, index) of the caret.
    std::pair<int32_t, int32_t> caretAt() {
        const CTextLine* line = w.findLine(w.caret.lineY);
        return {line ? line->paragraph : -1, w.caret.charIndex};
    }
    static std::string clipboard() {
        CString text;
        getClipboardText(text);
        return str(text);
    }
    void selectRange(int32_t p1, int32_t i1, int32_t p2, int32_t i2) {
        w.setPositionFromIndex(p1, i1, w.selectionBegin, false, false, false);
        w.setPositionFromIndex(p2, i2, w.selectionEnd, false, false, false);
        w.updateSelectionRects();
    }
    using Texts = std::vector<std::string>;
    using At = std::pair<int32_t, int32_t>;
    RecordingOwner owner;
};

TEST_F(TextEdit, TypingAndAcceptedCharacters) {
    start({"", "x"}, 0, 0);
    type("ab");
    EXPECT_EQ(texts(), (Texts{"ab", "x"}));
    EXPECT_EQ(caretAt(), At(0, 2));

    // Digits only: a letter changes nothing, not even the selection; moves still work.
    w.acceptedChars.assign('9' + 1, 0);
    for (char c = '0'; c <= '9'; ++c) w.acceptedChars[static_cast<size_t>(c)] = 1;
    selectRange(0, 0, 0, 1);
    w.caretVisible = false;
    key('z');
    EXPECT_TRUE(w.caretVisible);
    EXPECT_EQ(texts(), (Texts{"ab", "x"}));
    EXPECT_EQ(w.selectionBegin.charIndex, 0);
    EXPECT_EQ(w.selectionEnd.charIndex, 1);
    key('5');
    EXPECT_EQ(texts(), (Texts{"5b", "x"}));
    key(W::kKeyLeft);
    EXPECT_EQ(caretAt(), At(0, 0));
    key(0x263A);
    EXPECT_EQ(texts(), (Texts{"5b", "x"}));
    // The paste filter drops the letter and the line feed: one paragraph.
    setClipboardText(CString("12a3\n45"));
    key(W::kKeyPaste);
    EXPECT_EQ(texts(), (Texts{"123455b", "x"}));
    EXPECT_EQ(owner.wholeRepaints, 1);
}

TEST_F(TextEdit, LengthLimit) {
    w.maxParagraphLength = 15;
    start({"abcdefghijklmn"}, 0, 14);
    key('x');
    key('y');
    EXPECT_EQ(texts(), (Texts{"abcdefghijklmnx"}));
    w.clear();
    start({"abcdefghijklm"}, 0, 0);
    setClipboardText(CString("UVWXYZ"));
    key(W::kKeyPaste);
    EXPECT_EQ(texts(), (Texts{"UVabcdefghijklm"}));
    EXPECT_EQ(caretAt(), At(0, 2));
}

TEST_F(TextEdit, DeleteAndBackspace) {
    start({"abc", "def"}, 1, 0);
    key(W::kKeyBackspace);
    EXPECT_EQ(texts(), (Texts{"abcdef"}));
    EXPECT_EQ(caretAt(), At(0, 3));
    key(W::kKeyDelete);
    EXPECT_EQ(texts(), (Texts{"abcef"}));
    EXPECT_EQ(caretAt(), At(0, 3));
    // At the ends of the text nothing changes, but each key takes a snapshot.
    const size_t snapshots = w.undoStates.size();
    key(W::kKeyEnd);
    key(W::kKeyDelete);
    key(W::kKeyHome);
    key(W::kKeyBackspace, false, true);
    EXPECT_EQ(texts(), (Texts{"abcef"}));
    EXPECT_EQ(w.undoStates.size(), snapshots + 2);
    // With a selection the selection goes.
    selectRange(0, 1, 0, 4);
    key(W::kKeyDelete);
    EXPECT_EQ(texts(), (Texts{"af"}));
    EXPECT_EQ(caretAt(), At(0, 1));
}

TEST_F(TextEdit, WordMovesAndDeletes) {
    start({"abc def"}, 0, 7);
    EXPECT_EQ(w.wordOffset(true), -3);
    key(W::kKeyLeft, true);
    EXPECT_EQ(caretAt(), At(0, 4));
    key(W::kKeyHome);
    EXPECT_EQ(w.wordOffset(false), 3);
    key(W::kKeyRight, true);
    EXPECT_EQ(caretAt(), At(0, 3));
    key(W::kKeyRight, true);
    EXPECT_EQ(caretAt(), At(0, 7));
    key(W::kKeyBackspace, true);
    EXPECT_EQ(texts(), (Texts{"abc "}));
    // From the start, the last blank of the paragraph counts as its end.
    key(W::kKeyHome);
    key(W::kKeyDelete, true);
    EXPECT_EQ(texts(), (Texts{""}));
}

TEST_F(TextEdit, EnterSplitsAndCtrlEnterBreaksTheLine) {
    start({"abcdef"}, 0, 3);
    key(W::kKeyEnter);
    EXPECT_EQ(texts(), (Texts{"abc", "def"}));
    EXPECT_EQ(caretAt(), At(1, 0));
    w.clear();
    start({"abcdef"}, 0, 3);
    key(W::kKeyEnter, true);
    EXPECT_EQ(texts(), (Texts{"abc\ndef"}));
    EXPECT_EQ(caretAt(), At(0, 4));
    EXPECT_EQ(w.getParagraph(0).lines.size(), 2u);
    key(W::kKeyTab);
    EXPECT_EQ(texts(), (Texts{"abc\n    def"}));
}

TEST_F(TextEdit, CopyForms) {
    start({"abcd", "efgh", "ij\nkl"}, 0, 0);
    selectRange(0, 2, 1, 2);
    key(W::kKeyCopy);
    EXPECT_EQ(clipboard(), "cd\r\nef");
    selectRange(2, 4, 1, 1);
    key(W::kKeyCopy);
    EXPECT_EQ(clipboard(), "fgh\r\nij[BR]k");
    selectRange(2, 0, 2, 5);
    key(W::kKeyCopy);
    EXPECT_EQ(clipboard(), "ij\nkl");
    // An empty selection leaves the clipboard alone.
    selectRange(1, 1, 1, 1);
    key(W::kKeyCopy);
    EXPECT_EQ(clipboard(), "ij\nkl");
    // Cut copies, then deletes.
    selectRange(0, 1, 1, 3);
    key(W::kKeyCut);
    EXPECT_EQ(clipboard(), "bcd\r\nefg");
    EXPECT_EQ(texts(), (Texts{"ah", "ij\nkl"}));
}

TEST_F(TextEdit, PasteMakesParagraphs) {
    start({""}, 0, 0);
    setClipboardText(CString("one\r\ntwo[BR]2\n\nthree\n"));
    key(W::kKeyPaste);
    EXPECT_EQ(texts(), (Texts{"one", "two\n2", "three"}));
    EXPECT_EQ(caretAt(), At(2, 5));
    // What is copied across paragraphs pastes back the same.
    selectRange(0, 1, 1, 5);
    key(W::kKeyCopy);
    key(W::kKeyEnd, true);
    key(W::kKeyPaste);
    EXPECT_EQ(texts(), (Texts{"one", "two\n2", "threene", "two\n2"}));
}

TEST_F(TextEdit, PasteIsBounded) {
    start({""}, 0, 0);
    setClipboardText(CString(std::string(static_cast<size_t>(W::kMaxPasteLength) + 500, 'a').c_str()));
    w.paste();
    EXPECT_EQ(w.paragraphs[0]->text.length(), W::kMaxPasteLength);
}

TEST_F(TextEdit, UndoAndRedo) {
    start({""}, 0, 0);
    type("ab cd");
    key(W::kKeyUndo);
    EXPECT_EQ(texts(), (Texts{"ab"}));
    EXPECT_EQ(caretAt(), At(0, 2));
    EXPECT_EQ(owner.wholeRepaints, 1);
    key(W::kKeyUndo);
    EXPECT_EQ(texts(), (Texts{"ab"}));
    // Redo comes back to the text as it was before the Undo, and no further.
    key(W::kKeyRedo);
    EXPECT_EQ(texts(), (Texts{"ab cd"}));
    EXPECT_EQ(caretAt(), At(0, 5));
    key(W::kKeyRedo);
    EXPECT_EQ(texts(), (Texts{"ab cd"}));

    // Undo and redo through several snapshots; a new edit drops the undone ones.
    type(" ef");
    key(W::kKeyBackspace);
    EXPECT_EQ(texts(), (Texts{"ab cd e"}));
    key(W::kKeyUndo);
    EXPECT_EQ(texts(), (Texts{"ab cd ef"}));
    key(W::kKeyUndo);
    EXPECT_EQ(texts(), (Texts{"ab cd"}));
    key(W::kKeyRedo);
    EXPECT_EQ(texts(), (Texts{"ab cd ef"}));
    key(W::kKeyRedo);
    EXPECT_EQ(texts(), (Texts{"ab cd e"}));
    // Typing after Undo (no snapshot of its own) ends what Redo can bring back.
    key(W::kKeyUndo);
    key(W::kKeyUndo);
    type("X");
    key(W::kKeyRedo);
    EXPECT_EQ(texts(), (Texts{"ab cdX"}));
    key(W::kKeyUndo);
    EXPECT_EQ(texts(), (Texts{"ab cd"}));

    // Paragraph structure and the caret's line come back too.
    w.clear();
    w.undoStates.clear();
    w.undoIndex = -1;
    start({"abc", "def"}, 1, 1);
    key(W::kKeyEnter);
    EXPECT_EQ(texts(), (Texts{"abc", "d", "ef"}));
    key(W::kKeyUndo);
    EXPECT_EQ(texts(), (Texts{"abc", "def"}));
    EXPECT_EQ(caretAt(), At(1, 1));
}

TEST_F(TextEdit, UndoHistoryIsBounded) {
    start({""}, 0, 0);
    for (int i = 0; i < 3 * W::kMaxUndoStates; ++i) key(' ');
    EXPECT_EQ(static_cast<int32_t>(w.undoStates.size()), W::kMaxUndoStates);
    int undone = 0;
    while (w.undoIndex >= 0 && undone < 1000) {
        key(W::kKeyUndo);
        ++undone;
    }
    // The first Undo stores the text as it stands, which takes one of the slots.
    EXPECT_EQ(undone, W::kMaxUndoStates - 1);
    EXPECT_EQ(w.paragraphs[0]->text.length(), 2 * W::kMaxUndoStates + 1);
    for (int i = 0; i < W::kMaxUndoStates; ++i) key(W::kKeyRedo);
    EXPECT_EQ(w.paragraphs[0]->text.length(), 3 * W::kMaxUndoStates);
}

TEST_F(TextEdit, VerticalMoves) {
    start({"AAAAAA", "BB", "CCCC"}, 0, 3);
    key(W::kKeyDown);
    EXPECT_EQ(caretAt(), At(1, 2));
    EXPECT_EQ(w.caret.preferredX, 30.0);
    key(W::kKeyDown);
    EXPECT_EQ(caretAt(), At(2, 3));
    // On the last line Down goes to its end and remembers that x.
    key(W::kKeyDown);
    EXPECT_EQ(caretAt(), At(2, 4));
    EXPECT_EQ(w.caret.preferredX, 1000.0);
    key(W::kKeyPageUp);
    EXPECT_EQ(caretAt(), At(0, 6));
    key(W::kKeyUp);
    EXPECT_EQ(caretAt(), At(0, 0));
    EXPECT_EQ(w.caret.preferredX, 0.0);
    key(W::kKeyRight);
    key(W::kKeyPageDown);
    EXPECT_EQ(caretAt(), At(2, 1));
    key(W::kKeyEnd, true);
    EXPECT_EQ(caretAt(), At(2, 4));
    key(W::kKeyHome, true);
    EXPECT_EQ(caretAt(), At(0, 0));
}

TEST_F(TextEdit, ShiftExtendsAndOtherKeysCollapse) {
    start({"abcdef"}, 0, 2);
    key(W::kKeyEnd, false, true);
    EXPECT_EQ(w.selectionBegin.charIndex, 2);
    EXPECT_EQ(w.selectionEnd.charIndex, 6);
    key(W::kKeyHome, false, true);
    EXPECT_EQ(w.selectionBegin.charIndex, 2);
    EXPECT_EQ(w.selectionEnd.charIndex, 0);
    key(W::kKeyRight, false, true);
    EXPECT_EQ(w.selectionEnd.charIndex, 1);
    // Left without Shift collapses onto the moved caret.
    key(W::kKeyLeft);
    EXPECT_EQ(caretAt(), At(0, 0));
    EXPECT_EQ(w.selectionBegin.charIndex, 0);
    EXPECT_EQ(w.selectionEnd.charIndex, 0);
    // Escape leaves, collapses, and changes no text.
    key(W::kKeySelectAll);
    EXPECT_EQ(w.selectionEnd.charIndex, 6);
    EXPECT_TRUE(key(W::kKeyEscape));
    EXPECT_TRUE(w.escapePressed);
    EXPECT_TRUE(CTextWrapper::positionsEqual(w.selectionBegin, w.selectionEnd));
    EXPECT_EQ(texts(), (Texts{"abcdef"}));
    // Keys without a command do nothing.
    for (int32_t code : {int32_t{W::kKeyInsert}, int32_t{W::kKeyAlt}, int32_t{W::kKeyCtrl},
                         int32_t{W::kKeyShift}, 0x7F0F, 0x7FFF}) {
        EXPECT_FALSE(key(code));
    }
    EXPECT_EQ(texts(), (Texts{"abcdef"}));
}

TEST_F(TextEdit, KeysNeedACaretLineAndWritableText) {
    w.addParagraph(CString("ab"));
    w.addParagraph(CString("cd"));
    key('x');
    key(W::kKeyPaste);
    EXPECT_EQ(texts(), (Texts{"ab", "cd"}));
    w.setPositionFromIndex(0, 1, w.caret, false, true, false);
    w.isReadOnly = true;
    w.caretHold = false;
    key('x');
    EXPECT_TRUE(w.caretHold);
    EXPECT_EQ(texts(), (Texts{"ab", "cd"}));
    w.isReadOnly = false;
    key('x');
    EXPECT_EQ(texts(), (Texts{"axb", "cd"}));
}

}  // namespace
}  // namespace ctextwrapperedittest
}  // namespace qel
