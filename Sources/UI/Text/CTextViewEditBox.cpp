// CTextView: what runs after the layout pass has placed the view: the geometry handed to the
// wrapper, the own height of views that follow their text, the highlight slots, and the two
// deferred actions, the inline edit box (a temporary "temp-editbox" child over the view or one
// of its paragraphs) and the on-screen keyboard (a popup whose keys come back as
// "virtual-keyboard-press").
#include <algorithm>
#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

constexpr double kEpsilon = CTextWrapper::kEqualEpsilon;

bool differs(double a, double b) { return std::fabs(a - b) > kEpsilon; }

// The path of the read-out inside an edit box of that full name.
CString readoutOf(const CString& editbox) {
    CString path(editbox);
    append(path, ".readout");
    return path;
}

}  // namespace

CError* CTextView::handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) {
    if (CError* err = CView::handleViewAreaUpdate(total, clip)) return QEL_PASS_NAMED(err, fullName);

    const double left = area->value(kVarInnerBorderLeft);
    const double right = area->value(kVarInnerBorderRight);
    const double top = area->value(kVarInnerBorderTop);
    const double bottom = area->value(kVarInnerBorderBottom);
    if (differs(wrapper->borderLeft, left) || differs(wrapper->borderRight, right) ||
        differs(wrapper->borderTop, top) || differs(wrapper->borderBottom, bottom)) {
        wrapper->borderLeft = left;
        wrapper->borderRight = right;
        wrapper->borderTop = top;
        wrapper->borderBottom = bottom;
        wrapper->invalidateLayout();
    }
    double textWidth = 0.0;
    double textHeight = 0.0;
    wrapper->layout(textWidth, textHeight);

    // A view with "max-text-height" grows with its text up to the limit. The height is
    // written in description units; the 0.3 keeps the last line clear of rounding.
    if (maxTextHeight > 1.0 && differs(textHeight, lastContentHeight)) {
        lastContentHeight = textHeight;
        const double h = textHeight / layoutUiScale();
        const double height = h < maxTextHeight + 8.0 ? h + 0.3 : maxTextHeight;
        if (CError* err = setAttrReal(CString("height"), height, true)) return QEL_PASS_NAMED(err, fullName);
        queueAreaContentUpdate(area->store, area);
    }
    if (differs(total.width, wrapper->viewWidth)) {
        wrapper->setViewWidth(total.width);
        queueAreaContentUpdate(area->store, area);
    }
    if (differs(total.height, wrapper->viewHeight)) {
        wrapper->setViewHeight(total.height);
        queueAreaContentUpdate(area->store, area);
    }
    updateSlotRects();

    if (isEditboxPending) {
        isEditboxPending = false;
        if (CError* err = createEditBox()) return QEL_PASS_NAMED(err, fullName);
    }
    if (isVirtualKeyboardPending) {
        isVirtualKeyboardPending = false;
        if (CError* err = openVirtualKeyboard()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextView::openVirtualKeyboard() {
    // A view outside any window has no renderer to open the keyboard in.
    CWindowRenderer* renderer = getWindowRenderer();
    if (renderer == nullptr) return nullptr;
    // One keyboard per window: the one opened last goes first.
    const CString last = renderer->getAttrString("last-virtual-keyboard");
    if (!last.isEmpty()) {
        if (CObject* keyboard = findObject(last)) {
            if (CError* err = keyboard->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
        }
    }
    CWindowSharedData* shared = windowSharedData.tryGet();
    const int32_t counterBefore = shared != nullptr ? shared->popupCounter : 0;
    CAttributeMap p;
    p.getOrInsertCStr("popup-tag").setText(getAttrString("virtual-keyboard-tag"));
    p.getOrInsertCStr("is-popup-toggle-always-create").setInt(1);
    p.getOrInsertCStr("window-alignment").setFromText("bottom-local-center");
    if (CError* err = runEventParams(CString("popup-toggle"), &p)) return QEL_PASS_NAMED(err, fullName);
    // The popup the view now has open is named once the opener creates it; a request made just
    // now is recorded under the name the opener will give it (a child "popup-<n>" of this view),
    // so that the next keyboard of the window finds it.
    CString name = popupWindowName;
    if (shared != nullptr && shared->popupCounter != counterBefore) {
        name = fullName;
        append(name, ".popup-");
        append(name, fromInt(shared->popupCounter, 1, 10));
    }
    if (CError* err = renderer->setAttribute(CString("last-virtual-keyboard"), name, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CTextView::beginEditBox(int32_t paragraph, bool renameCheck) {
    const CString renameEvent = getAttrString("editbox-can-rename-event");
    if (renameCheck && !renameEvent.isEmpty()) {
        // The asked object, when it agrees, calls beginEditBox again without the check.
        const CString& targetPath = getAttrString("editbox-can-rename-target");
        CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
        if (target == nullptr) return nullptr;
        if (CError* err = target->runEvent(renameEvent)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    editboxRequest = paragraph;
    isEditboxPending = true;
    if (area != nullptr) {
        area->forceNotify = true;
        queueAreaPlacementUpdate(area->store, area);
    }
    return nullptr;
}

CError* CTextView::createEditBox() {
    closeEditBox();
    const int32_t p = editboxRequest >= 0 ? editboxRequest : wrapper->selectedParagraph;
    editboxParagraph = p;
    const CTextParagraph& paragraph = wrapper->getParagraph(p);

    CAttributeMap params;
    auto text = [&params](const char* name, const CString& value) {
        params.getOrInsertCStr(name).setFromText(value);
    };
    text("accept-chars", getAttrString("accept-chars"));
    const CString keyboard = getAttrString("virtual-keyboard-tag");
    text("virtual-keyboard-tag", keyboard.isEmpty() ? CString("ui:virtual-keyboard") : keyboard);
    params.getOrInsertCStr("max-paragraph-length").setInt(maxParagraphLength);
    text("placement", getAttrString("editbox-placement"));
    text("placement-match", fullName);
    text("readout-placement", getAttrString("editbox-readout-placement"));
    text("readout-placement-match", fullName);
    text("tab-group", getAttrString("tab-group"));
    text("text-alignment", getAttrString("text-alignment"));
    text("temp-editbox-owner", fullName);
    // The paragraph's text as it stands: a name such as "007" stays text (not the number 7).
    params.getOrInsertCStr("title").setText(paragraph.text.isEmpty() ? CString(" ") : paragraph.text);
    params.getOrInsertCStr("z-index").setInt(zOrder + 10000);
    if (getAttrBool("is-editbox-full")) {
        text("width", CString("100%"));
        text("height", CString("100%"));
    } else {
        // Description units: both sides are divided by the UI scale, as every size that code
        // writes into a description attribute.
        const double scale = layoutUiScale();
        CString border("L");
        append(border, fromDouble(area != nullptr ? area->value(kVarInnerBorderLeft) / scale : 0.0, 4));
        append(border, " T");
        append(border, fromDouble(paragraph.y / scale, 4));
        text("outer-border", border);
        // The box covers the edited row across the text column: the read-out in it fills it, so
        // a box sized by its content would have no size at all (and the keyboard placed under
        // it would cover the row).
        const double column = area != nullptr ? area->totalRect.width - area->value(kVarInnerBorderLeft) -
                                                    area->value(kVarInnerBorderRight)
                                              : 0.0;
        text("width", fromDouble(std::max(0.0, column) / scale, 4));
        text("height", fromDouble(paragraph.height / scale, 4));
        const CString& innerBorder = getAttrString("editbox-inner-border");
        if (!innerBorder.isEmpty()) text("inner-border", innerBorder);
    }

    CObject* box = nullptr;
    if (CError* err = createChild(box, getAttrString("editbox-popup-tag"), CString(kEditboxChildName), true,
                                  &params)) {
        // No box exists: painting must not leave the paragraph out.
        editboxParagraph = -1;
        return QEL_PASS_NAMED(err, fullName);
    }
    editboxName = box->fullName;
    const CString readout = readoutOf(editboxName);
    listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
    if (CError* err = changeKeyFocus(readout, true)) return QEL_PASS_NAMED(err, fullName);
    wrapper->onPointerMove(-1.0, -1.0, false);
    invalidate();
    return nullptr;
}

void CTextView::closeEditBox() {
    if (!editboxName.isEmpty()) {
        if (CObject* box = findObject(editboxName)) {
            unlistenObject(readoutOf(editboxName), CString("editbox-text-changed"));
            box->postSelfRelease();
        }
    }
    editboxName = CString();
    editboxParagraph = -1;
    invalidate();
}

CError* CTextView::onEditboxTimer() {
    stopEditboxTimer();
    if (CError* err = beginEditBox(-1, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onEditboxTextChanged(CAttributeMap* parameters) {
    skipClickEdit = true;
    // The box goes first, so that a failure below leaves none behind.
    closeEditBox();
    if (inputparams::readBool(parameters, "is-cancelled")) return nullptr;
    CAttributeValue* value = inputparams::find(parameters, "text");
    CString text = trimmed(value != nullptr ? value->toString() : CString::sharedEmpty());
    if (text.isEmpty()) text = trimmed(getAttrString("editbox-empty-value"));
    const int32_t p = isEditBoxOnDblClick || isEditBoxOnSingleClick ? 0 : wrapper->selectedParagraph;
    if (text == trimmed(wrapper->getParagraph(p).text)) return nullptr;
    wrapper->updateParagraphText(p, text);
    if (CError* err = updateCompactSize()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = notifyTextChanged()) return QEL_PASS_NAMED(err, fullName);
    invalidate();
    if (CError* err = sendUpdateScroller()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = sendEvent(CString("paragraph-text-changed"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onVirtualKeyboardPress(CAttributeMap* parameters) {
    CAttributeValue* keyValue = inputparams::find(parameters, "key");
    const CString key = keyValue != nullptr ? keyValue->toString() : CString();
    if (key.isEmpty()) return nullptr;
    CAttributeValue* capsValue = inputparams::find(parameters, "caps-button");
    const CString capsPath = capsValue != nullptr ? capsValue->toString() : CString();
    CObject* caps = capsPath.isEmpty() ? nullptr : findObject(capsPath);
    const bool capsOn = caps != nullptr && caps->getAttrBool("is-active");

    int32_t code = 0;
    if (key == "OK") {
        code = CTextWrapper::kKeyEnter;
    } else if (key == "Cancel") {
        code = CTextWrapper::kKeyEscape;
    } else if (key == "Bkspace") {
        code = CTextWrapper::kKeyBackspace;
    } else if (key == "Tab") {
        code = CTextWrapper::kKeyTab;
    } else if (key == "CAPS") {
        // Toggles the keyboard's caps button and types nothing; without a caps button there is
        // nothing to toggle.
        if (caps == nullptr) return nullptr;
        if (CError* err = caps->setAttrInt(CString("is-active"), capsOn ? 0 : 1, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        return nullptr;
    } else {
        code = key.charAt(0);
        if (code >= 'A' && code <= 'Z' && !capsOn) code += 32;
    }
    CAttributeMap press;
    press.getOrInsertCStr("is-ctrl").setInt(0);
    press.getOrInsertCStr("is-shift").setInt(0);
    press.getOrInsertCStr("keycode").setInt(code);
    if (CError* err = runEventParams(CString("key-press"), &press)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
