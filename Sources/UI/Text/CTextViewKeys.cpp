// CTextView: focus, blur, keys, tab navigation, auto-click, copy, paste and the caret blink.
//
// The window owns the key focus: it runs "focus" and "blur" on views, and the focused view gets
// every key as "key-press". The view keeps Tab (tab group) and, with "is-accept-enter", Enter
// for itself; every other key goes to the wrapper, and a read-only view hands Escape back to the
// window as well. Leaving the focus commits the text (or, after
// Escape, restores the text it had when the focus came) and reports the outcome as
// "editbox-text-changed".
#include <algorithm>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CExpressionStore.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

// How long after a focus that opens the on-screen keyboard the window keeps the focus where it
// is, so that the keyboard window taking the native focus does not end the editing.
constexpr double kKeyboardFocusGrace = 0.2;

// The caret's width as drawn (CTextViewPaint.cpp), kept inside the view with it.
constexpr double kCaretWidth = 2.0;

// The on-screen keyboard is used when the view allows it and the global setting is on; a
// missing settings object counts as off.
bool usesVirtualKeyboard(CTextView& view) {
    if (!view.isVirtualKeyboardAllowed) return false;
    CGlobalSettings* settings = view.globalSettings.tryGet();
    return settings != nullptr && settings->showVirtualKeyboard;
}

// Full name of the window's cursor timer, resolved from the root view.
CString cursorTimerName(CTextView& view) {
    CObject* root = view.rootView != nullptr ? static_cast<CObject*>(view.rootView) : &view;
    return root->resolveFullName(CString(CTextView::kCursorTimerPath));
}

// A read-only scrollable view scrolls with the keys: a line with Up and Down, a page with Page Up
// and Page Down, to the ends with Home and End. They move the view's vertical scroll bar as its
// own "scroll-by" and "scroll" events do (the bar clamps and writes the view). handled tells
// whether code was one of them.
CError* scrollByKey(CTextView& view, int32_t code, bool& handled) {
    handled = code == CTextWrapper::kKeyUp || code == CTextWrapper::kKeyDown || code == CTextWrapper::kKeyPageUp ||
              code == CTextWrapper::kKeyPageDown || code == CTextWrapper::kKeyHome || code == CTextWrapper::kKeyEnd;
    CView* bar = view.scrollerVTarget.tryGet();
    if (!handled || view.area == nullptr || bar == nullptr) return nullptr;
    double width = 0.0;
    double height = 0.0;
    view.wrapper->layout(width, height);
    if (height <= 0.0) return nullptr;
    // Offsets and ratios are fractions of the text height.
    const double ratio = static_cast<double>(view.area->value(kVarRatioY));
    const double line = (view.wrapper->ascent + view.wrapper->descent + view.wrapper->paragraphSpacing) / height;
    CAttributeMap parameters;
    const char* event = "scroll-by";
    double value = 0.0;
    if (code == CTextWrapper::kKeyUp) value = -line;
    if (code == CTextWrapper::kKeyDown) value = line;
    if (code == CTextWrapper::kKeyPageUp) value = -ratio;
    if (code == CTextWrapper::kKeyPageDown) value = ratio;
    if (code == CTextWrapper::kKeyHome || code == CTextWrapper::kKeyEnd) {
        event = "scroll";
        value = code == CTextWrapper::kKeyHome ? 0.0 : 1.0;
        parameters.getOrInsertCStr("offset").setReal(value);
    } else {
        parameters.getOrInsertCStr("delta").setReal(value);
    }
    if (CError* err = bar->runEventParams(CString(event), &parameters)) return QEL_PASS_NAMED(err, view.fullName);
    return nullptr;
}

}  // namespace

void CTextView::setFocusGraceTime(double untilClock) {
    if (CWindowRenderer* renderer = getWindowRenderer()) renderer->focusLostIgnoredUntil = untilClock;
}

CError* CTextView::onFocus(CAttributeMap* parameters) {
    hasFocus = true;
    focusText = wrapper->getParagraph(0).text;
    listenObject(cursorTimerName(*this), CString("tick"), CString("cursor-timer"));
    // Caret and selection are placed on laid-out lines.
    if (area != nullptr) {
        if (CError* err = area->update()) return QEL_PASS_NAMED(err, fullName);
    }
    const bool selectAll = isSelectAllOnFocus || inputparams::readBool(parameters, "is-tab");
    wrapper->onFocus(selectAll, isSelectAllOnFocus);
    if (usesVirtualKeyboard(*this)) {
        // The keyboard opens at the next area update, after the layout.
        isVirtualKeyboardPending = true;
        setFocusGraceTime(uiClock + kKeyboardFocusGrace);
        if (area != nullptr) {
            area->forceNotify = true;
            queueAreaPlacementUpdate(area->store, area);
        }
    }
    if (CError* err = runCommand(CString("focus"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onBlur() {
    if (usesVirtualKeyboard(*this)) {
        // Closes the keyboard popup that the view opened.
        if (CError* err = runEvent(CString("popup-toggle"))) return QEL_PASS_NAMED(err, fullName);
    }
    hasFocus = false;
    wrapper->onBlur();
    if (!wrapper->isReadOnly && textOffsetX != 0.0) {
        textOffsetX = 0.0;
        invalidate();
    }
    unlistenObject(cursorTimerName(*this), CString("tick"));
    const bool cancelled = wrapper->escapePressed;
    if (CError* err = runCommand(CString("blur"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (cancelled) {
        // The text goes back as it was, unparsed: a title such as "007" or "0x10" stays as it is.
        CAttributeValue restored;
        restored.setText(focusText);
        if (CError* err = applyAttribute(CString("title"), restored, true)) return QEL_PASS_NAMED(err, fullName);
    } else {
        if (CError* err = notifyTextChanged()) return QEL_PASS_NAMED(err, fullName);
    }
    CAttributeMap parameters;
    parameters.getOrInsertCStr("text").setText(wrapper->getParagraph(0).text);
    parameters.getOrInsertCStr("is-cancelled").setBool(cancelled);
    if (CError* err = sendEventParams(CString("editbox-text-changed"), &parameters)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextView::onKeyPress(CAttributeMap* parameters) {
    const bool ctrl = inputparams::readBool(parameters, "is-ctrl");
    const bool shift = inputparams::readBool(parameters, "is-shift");
    const int32_t code = inputparams::readInt(parameters, "keycode");
    if (isAcceptEnter && code == CTextWrapper::kKeyEnter) {
        // The focus goes to no view; this view's blur commits the text.
        if (CError* err = changeKeyFocus(CString(), false)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (code == CTextWrapper::kKeyTab && !ctrl) {
        if (CError* err = focusNextInTabGroup(shift)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (wrapper->isReadOnly && isScrollable) {
        bool handled = false;
        if (CError* err = scrollByKey(*this, code, handled)) return QEL_PASS_NAMED(err, fullName);
        if (handled) return nullptr;
    }
    // Escape cancels an edit; a text that cannot be edited has nothing to cancel, and hands the
    // key back to its window (which closes, as without a focused view) besides leaving the focus.
    if (wrapper->isReadOnly && code == CTextWrapper::kKeyEscape && parameters != nullptr) {
        parameters->getOrInsertCStr("is-key-taken").setInt(0);
    }
    const bool leave = wrapper->onKeyPress(code, ctrl, shift);
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    keepCaretInSight();
    if (leave) {
        setFocusGraceTime(0.0);
        if (CError* err = sendFocusLost()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CTextView::keepCaretInSight() {
    if (wrapper->isReadOnly || isTextWrapped || area == nullptr) return;
    const CTextLine* line = wrapper->findLine(wrapper->caret.lineY);
    const double left = wrapper->borderLeft;
    const double right = area->totalRect.width - wrapper->borderRight - kCaretWidth;
    double offset = 0.0;
    if (line != nullptr && right > left && line->width > right - left) {
        const double caret = wrapper->caret.x;
        offset = std::clamp(textOffsetX, left - caret, right - caret);
        // The text's ends bound the move: no room is left empty beside the text.
        offset = std::clamp(offset, right - (line->x + line->width), left - line->x);
    }
    if (offset == textOffsetX) return;
    textOffsetX = offset;
    updateSlotRects();
    invalidate();
}

// A temporary edit box's read-out carries its owner's name and tab group, so Tab inside it moves
// relative to the owner. The walk takes the next (previous) member that is a visible, enabled
// text view other than the owner and this view, wrapping around the list; a member that no
// longer exists is passed over. A member edited in an inline edit box gets its box instead of
// the focus.
CError* CTextView::focusNextInTabGroup(bool backwards) {
    CTextView* owner = dynamic_cast<CTextView*>(findObject(getAttrString("temp-editbox-owner")));
    if (owner == nullptr) owner = this;
    auto* list = dynamic_cast<CValueList*>(owner->rootObject()->findObject(owner->tabGroupListName));
    if (list == nullptr) return nullptr;
    const int32_t count = list->count();
    if (count < 2) return nullptr;
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i) {
        if (list->valueAt(i) == owner->fullName) index = i;
    }
    if (index < 0) return nullptr;
    CTextView* target = nullptr;
    for (int32_t step = 0; step < 2 * count && target == nullptr; ++step) {
        index = backwards ? (index + count - 1) % count : (index + 1) % count;
        auto* view = dynamic_cast<CTextView*>(findObject(list->valueAt(index)));
        if (view != nullptr && view != owner && view != this && view->area != nullptr && view->area->visible &&
            !view->isDisabledInTree()) {
            target = view;
        }
    }
    if (target == nullptr) return nullptr;
    if (target->isEditBoxOnDblClick || target->isEditBoxOnSingleClick) {
        if (CError* err = target->beginEditBox(0, true)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (CError* err = changeKeyFocus(target->fullName, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::changeKeyFocus(const CString& viewName, bool isTab) {
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr) return nullptr;
    CAttributeMap parameters;
    parameters.getOrInsertCStr("key-focus-view").setText(viewName);
    parameters.getOrInsertCStr("is-tab").setBool(isTab);
    if (CError* err = renderer->runEventParams(CString("change-key-focus"), &parameters)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextView::onAutoClick(CAttributeMap* parameters) {
    const int32_t before = wrapper->selectedParagraph;
    wrapper->selectParagraphAt(inputparams::readReal(parameters, "x"), inputparams::readReal(parameters, "y"));
    if (wrapper->selectedParagraph != before) {
        bool opened = false;
        if (CError* err = openSubmenu(wrapper->selectedParagraph, opened)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextView::onCopy() {
    wrapper->selectAll(false);
    wrapper->copy();
    wrapper->collapseSelection(true);
    return nullptr;
}

CError* CTextView::onCursorTimer() {
    wrapper->onCaretTimer();
    return nullptr;
}

// The clipboard replaces the whole text in one undoable step, reported at once. The empty
// paragraph gives the caret a line even in a view that had no paragraph.
CError* CTextView::onPaste() {
    wrapper->addParagraph(CString());
    wrapper->selectAll(false);
    wrapper->deleteSelection(true);
    wrapper->paste();
    if (CError* err = notifyTextChanged()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
