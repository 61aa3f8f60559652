// CTextView ("ui:textview"): the general text control of the editor: labels, messages,
// selectable lists fed by a text source, and editable fields with an inline edit box, a caret,
// a selection and an on-screen keyboard. It ties one CTextWrapper to the object tree.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CAttributeMap;
class CAttributeValue;
class CClassTable;
class CDynList;
class CGlobalSettings;
class CImageLayer;
class CValueList;

// Source files of the class (one class, split by concern):
//   CTextView.cpp         data model, creator, class table, init / initChilds / detach,
//                         attribute handlers, tab groups, fixSelectedParagraph
//   CTextViewKeys.cpp     focus, blur, keys, tab navigation, auto-click, copy, paste, caret blink
//   CTextViewPaint.cpp    updateSlotRects, paint
//   CTextViewCompact.cpp  updateCompactSize, scroll ratios, centring the selected paragraph
//   CTextViewMouse.cpp    pointer handlers, openSubmenu
//   CTextViewEditBox.cpp  area updates, inline edit box, click-to-edit timer, on-screen keyboard
//   CTextViewSource.cpp   text-source binding and rebuild
//
// Life cycle: the factory creates the view with the start values below; init reads the
// attributes, joins the tab group, allocates the six image slots and creates the wrapper; the
// deferred attribute handlers then run (font, title, colours, alignment...); initChilds binds
// the text source (or takes the "ui:textview-p" children), applies "max-item-count" and
// "selected-paragraph" and queues the first compact-size update; detachFromParent leaves the
// tab group. While the view holds the key focus (hasFocus) "title" changes are dropped.
//
// Errors: every operation returns the first error of what it calls with a location entry of
// its source file and the view's full name, and skips its remaining steps.
//
// Threads: GUI thread only; no locks.
class CTextView : public CView, public CTextWrapperOwner {
public:
    // Colour slots of the view's colour table (painting reads them by index).
    enum ColorSlot : int32_t {
        kColorParagraphHover = 0,
        kColorParagraphSelect = 1,
        kColorParagraphSelectText = 2,
        kColorText = 3,   // + the run's colour index for "C1" (4) and "C2" (5)
        kColorText1 = 4,
        kColorText2 = 5,
    };
    // Paths and names the class uses.
    static constexpr const char* kTagTextView = "ui:textview";
    static constexpr const char* kTabGroupListPrefix = ".tab-group-value-list-";
    static constexpr const char* kCursorTimerPath = ".window-renderer.cursor-timer";
    static constexpr const char* kEditboxChildName = "temp-editbox";
    static constexpr const char* kEditboxTimerChildName = "editbox-timer";

    CTextView();
    ~CTextView() override;

    // Creator of "ui:textview" (the start values of the data model) and its class-table
    // builder: the view's table, then the sixteen attribute rows and the eight event rows.
    // Subclasses (group label, read-out, last-check-date view) build on both.
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);
    // True for every CTextView (installed as the window renderer's text-view test).
    static bool isTextViewObject(CView* view);

    // ---- Object operations --------------------------------------------------------------------
    CError* init() override;
    CError* initChilds() override;
    // Leaves the tab group, then the view's detach.
    void detachFromParent() override;

    // ---- Focus and keys (CTextViewKeys.cpp) -----------------------------------------------------
    CError* onBlur() override;
    // "is-tab"
    CError* onFocus(CAttributeMap* parameters) override;
    // "keycode", "is-ctrl", "is-shift"
    CError* onKeyPress(CAttributeMap* parameters) override;
    // An editable one-line text wider than the view keeps its caret in sight: the drawn text
    // (with its caret and selection) moves sideways by textOffsetX just as far as the caret
    // needs, and no further than the text's end; a text that fits is not moved.
    void keepCaretInSight();
    // The pointer's x in the text's own coordinates (the text moved by keepCaretInSight).
    double textPointerX(double x) const { return wrapper->isReadOnly ? x : x - textOffsetX; }

    // ---- Pointer (CTextViewMouse.cpp) -----------------------------------------------------------
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMouseTopExit() override;
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;

    // ---- Drawing (CTextViewPaint.cpp) -----------------------------------------------------------
    // Bands, text and images of the lines that reach the current sector, list arrows, then the
    // selection and caret inversion.
    // updateRender keeps the view's answer: a dirty text view always has something to draw.
    void paint() override;
    // One layer of a separator rule, repeated rightwards from x across the text column.
    void drawRule(const CImageLayer* layer, int32_t x, int32_t y, const CColor* color, double opacity);

    // ---- Layout reports -------------------------------------------------------------------------
    // CTextViewEditBox.cpp: geometry to the wrapper, own height, slots, pending edit box and
    // keyboard.
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    // CTextViewCompact.cpp: "compact-width" / "compact-height" from the text, scroll ratios,
    // caret, and centring of the selected paragraph until centerSelectionUntil.
    CError* updateCompactSize() override;

    // ---- Attribute handlers, in class-table order (CTextView.cpp) -------------------------------
    virtual CError* attrFontName(CAttributeValue* value);
    virtual CError* attrIsParagraphHoverable(CAttributeValue* value);
    virtual CError* attrIsParagraphSelectable(CAttributeValue* value);
    virtual CError* attrIsTextWrapped(CAttributeValue* value);
    virtual CError* attrLineHeightModifier(CAttributeValue* value);
    virtual CError* attrMaxTextHeight(CAttributeValue* value);
    virtual CError* attrParagraphHoverColor(CAttributeValue* value);
    virtual CError* attrParagraphSelectColor(CAttributeValue* value);
    virtual CError* attrParagraphSelectTextColor(CAttributeValue* value);
    virtual CError* attrParagraphSpacing(CAttributeValue* value);
    virtual CError* attrTextAlignment(CAttributeValue* value);
    virtual CError* attrTextAlignmentV(CAttributeValue* value);
    virtual CError* attrTextColor(CAttributeValue* value);
    virtual CError* attrTextColor1(CAttributeValue* value);
    virtual CError* attrTextColor2(CAttributeValue* value);
    virtual CError* attrTitle(CAttributeValue* value);

    // ---- Event handlers, in class-table order ---------------------------------------------------
    // "auto-click" ("x", "y"): selects the paragraph under the resting pointer (Keys).
    virtual CError* onAutoClick(CAttributeMap* parameters);
    // "copy": the whole text to the clipboard, no selection left (Keys).
    virtual CError* onCopy();
    // "cursor-timer": one caret blink step (Keys).
    virtual CError* onCursorTimer();
    // "editbox-text-changed" ("text", "is-cancelled"): the edit box's result (EditBox).
    virtual CError* onEditboxTextChanged(CAttributeMap* parameters);
    // "editbox-timer": the click-to-edit delay ran out (EditBox).
    virtual CError* onEditboxTimer();
    // "paste": the clipboard replaces the whole text in one undoable step (Keys).
    virtual CError* onPaste();
    // "text-source-update": rebuilds the paragraphs from the text source (Source).
    virtual CError* onTextSourceUpdate();
    // "virtual-keyboard-press" ("key", "caps-button"): a key of the on-screen keyboard (EditBox).
    virtual CError* onVirtualKeyboardPress(CAttributeMap* parameters);

    // Sends "text-changed" from the view after the user changed the text (blur, paste,
    // edit-box commit). Subclasses write the text elsewhere (the read-out into its parameter).
    virtual CError* notifyTextChanged();

    // ---- Operations the other parts of the class and other classes use ----------------------------
    // Clamps the wrapper's selected paragraph into the paragraph list (-1 without paragraphs,
    // an enabled paragraph stays); with notify "selected-paragraph-changed" is sent first.
    CError* fixSelectedParagraph(bool notify);
    // Keys: Tab navigation inside the tab group (of the edit box's owner when the view is a
    // temporary edit box's read-out).
    CError* focusNextInTabGroup(bool backwards);
    // Keys: asks the window to give the key focus to the view of that full name (empty: none).
    CError* changeKeyFocus(const CString& viewName, bool isTab);
    // Mouse: closes the open sub-list popup and opens the one of item `index` when the text
    // source gives it a sub-list; opened tells whether one was opened.
    CError* openSubmenu(int32_t index, bool& opened);
    // Mouse: a new selection told to the result target: the index into its
    // "result-target-index-attr", then "popup-result" to the object its redirect attribute names.
    CError* reportSelection(CObject* target, int32_t index);
    // Mouse, EditBox: unsubscribes and releases a running click-to-edit timer.
    void stopEditboxTimer();
    // Paint: publishes hover band, selected band, the three selection parts and the caret as
    // the view's image slots.
    void updateSlotRects();
    // EditBox: requests an inline edit box for paragraph `paragraph` (-1: the selected one) at
    // the next area update; with renameCheck the "editbox-can-rename-event" is asked first.
    CError* beginEditBox(int32_t paragraph, bool renameCheck);
    CError* createEditBox();
    void closeEditBox();
    // EditBox: the pending on-screen keyboard, after closing the window's last one.
    CError* openVirtualKeyboard();
    // Compact: called only by updateCompactSize.
    CError* updateScrollRatios();
    CError* scrollToSelectedParagraph();
    // Source: binds "text-source" to a dynamic list, else to a value list, else takes the
    // view's "ui:textview-p" children as paragraphs (the binding step of initChilds).
    CError* bindTextSource();
    // Source: replaces every paragraph by the items of the bound text source.
    CError* rebuildFromTextSource();
    // Keys: the window renderer's focus grace time (a uiClock time before which its
    // "focus-lost" keeps the key focus) := untilClock; nothing without a window renderer.
    void setFocusGraceTime(double untilClock);

    // The path of the tab group's value list relative to the root view: every "." of the group
    // name becomes "--", behind ".tab-group-value-list-".
    static CString tabGroupListPath(const CString& group);
    // The root view, or the view itself before it has one.
    CObject* rootObject();

    // ---- CTextWrapperOwner ------------------------------------------------------------------------
    // Republishes the slot rectangles, then invalidates the rectangle.
    void invalidateTextRect(const CTextRect& rect) override;
    // Queues the view's area once for a compact-size update.
    void textContentChanged() override;
    void invalidateWhole() override;

    // ---- The record, in declaration order -----------------------------------------------------
    int32_t textSlot = 0;                         // init: viewSlot; the auto-scroll view its own
    std::unique_ptr<CTextWrapper> wrapper;        // never null; init makes a fresh one
    double textOffsetX = 0.0;                     // horizontal shift of the drawn text
    int32_t caretSlot = 0;                        // init
    int32_t ruleSlot = 0;                         // init: the text column, which separator rules span
    double disabledParagraphOpacity = 0.0;        // init: "disabled-paragraph-opacity"
    CTarget<CDynList*> textSourceList;            // "text-source" as a dynamic list
    const CImageLayer* listArrowImage = nullptr;  // "is.button" range "DynListArrow", layer 0
    int32_t textSourceListId = 0;                 // dynamic-list level shown (last rebuild)
    int32_t dynamicListParentId = 0;              // initChilds, with a dynamic list only
    int32_t dynamicListParentItem = 0;            // initChilds, with a dynamic list only
    CString editboxName;                          // full name of the live edit box
    int32_t editboxRequest = -1;                  // paragraph asked for; -1 the selected one
    CObject* editboxTimer = nullptr;              // the click-to-edit timer child, not owned
    int32_t editboxParagraph = -1;                // paragraph in the live edit box; -1 none
    CString fontName;                             // last applied "font-name"
    CTarget<CGlobalSettings*> globalSettings;     // "ui.global-settings", required
    bool isInversionOn = false;                   // latched by the first non-empty selection / caret
    int32_t hoverSlot = 0;                        // init
    bool isAcceptEnter = false;                   // init: "is-accept-enter"
    bool isEditBoxOnClick = false;                // init; false with isEditBoxOnDblClick
    bool skipClickEdit = false;                   // the next left release arms no timer
    bool isEditBoxOnDblClick = false;             // init
    bool isEditBoxOnSingleClick = false;          // init; false with isEditBoxOnDblClick
    bool hasFocus = false;
    bool isNoItemsTitleShown = false;
    bool isSelectAllOnFocus = false;              // init
    bool isTextWrapped = false;                   // init and its handler; mirrored into the wrapper
    bool isTextEllipsis = false;                  // a line too wide for the view ends in "..." (init)
    bool isVirtualKeyboardAllowed = false;        // init
    double lastContentHeight = 0.0;               // text height of the last own "height"
    int32_t maxParagraphLength = 0;               // init; 0 unlimited
    double maxTextHeight = 0.0;                   // "max-text-height"; > 1 follows the text
    bool isEditboxPending = false;
    bool isVirtualKeyboardPending = false;
    CString focusText;                            // paragraph 0 when the focus came
    double centerSelectionUntil = 0.0;            // uiClock deadline of centring; initChilds
    std::array<CTextRect, 3>* selectionRects = nullptr;  // init: the wrapper's three rectangles
    int32_t selectedParagraphSlot = 0;            // init
    std::array<int32_t, 3> selectionSlots{};      // init
    CString separatorChar;                        // init: "separator-char"
    CString tabGroupListName;                     // ".tab-group-value-list-<group>", or empty
    CTarget<CValueList*> textSourceValueList;     // "text-source" as a value list
    CStringArray textSourceItems;                 // item texts of the last rebuild
    CString title;                                // last applied "title"
    CString viewHint;                             // the view's own hint while an item's is shown
    bool isItemHintShown = false;                 // "hint" holds the hovered item's hint

private:
    // The hovered item of a dynamic list with a hint of its own: that hint stands in for the
    // view's while the pointer is over the item (and the status line shows it when the pointer
    // is here); otherwise the view's own hint is back (CTextViewMouse.cpp).
    CError* followItemHint(bool isPointerHere);
    // Tab group membership (CTextView.cpp).
    CError* joinTabGroup();
    void leaveTabGroup();
    CError* setColorSlotFromValue(int32_t index, CAttributeValue* value);
};

}  // namespace qel
