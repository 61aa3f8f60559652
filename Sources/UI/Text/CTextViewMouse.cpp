// CTextView: the pointer handlers: the "hover" state, the hovered and the selected paragraph,
// caret placement and drag selection, list results ("result-target", "popup-result"), sub-list
// popups of dynamic-list items, closing a popup list on its selected item, and the three ways
// into inline editing (single press, slow second click, double click).
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Text/TextViewCut.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

using inputparams::readBool;
using inputparams::readReal;

namespace {

// The hovered paragraph of the wrapper, -1 for none; an index past the paragraphs is stored
// back as -1.
int32_t notedHover(CTextWrapper& wrapper) {
    if (wrapper.hoverParagraph >= wrapper.paragraphCount()) wrapper.hoverParagraph = -1;
    return wrapper.hoverParagraph;
}

}  // namespace

CError* CTextView::onMouseEnter() {
    // The state comes first (the view base runs the commands first), so that the commands see
    // the view hovered.
    if (CError* err = setState(CString("hover"), false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = runCommand(CString("mouse-enter"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onMouseExit() {
    if (CError* err = unsetState(CString("hover"), false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = runCommand(CString("mouse-exit"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    wrapper->onPointerMove(-1.0, -1.0, false);
    if (CError* err = followItemHint(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::followItemHint(bool isPointerHere) {
    CDynList* list = textSourceList.tryGet();
    const int32_t hovered = notedHover(*wrapper);
    CString wanted = list != nullptr && hovered >= 0 ? list->getItemHint(textSourceListId, hovered) : CString();
    // A row drawn cut is read whole in the status line while the pointer is over it.
    if (wanted.isEmpty() && isParagraphCut(*this, hovered)) wanted = wrapper->getParagraph(hovered).text;
    if (!wanted.isEmpty() && !isItemHintShown) {
        viewHint = hint;
        isItemHintShown = true;
    } else if (wanted.isEmpty()) {
        if (!isItemHintShown) return nullptr;
        wanted = viewHint;
        isItemHintShown = false;
    }
    if (wanted == hint) return nullptr;
    hint = wanted;
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (!isPointerHere || shared == nullptr) return nullptr;
    // This view becomes the hint view (the window found none before the hint came), and the
    // status line takes the new text also when it already was.
    if (CError* err = shared->setHintView(this, nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = shared->refreshHint()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// The pointer went onto a child view (a scroll bar): the paragraph highlight goes, the view
// stays hovered.
CError* CTextView::onMouseTopExit() {
    wrapper->onPointerMove(-1.0, -1.0, false);
    if (CError* err = followItemHint(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onMouseMove(CAttributeMap* parameters) {
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    const int32_t before = notedHover(*wrapper);
    wrapper->onPointerMove(textPointerX(x), y, readBool(parameters, "is-button-l"));
    if (CError* err = followItemHint(true)) return QEL_PASS_NAMED(err, fullName);
    // Another paragraph under the pointer restarts the window's auto-click countdown.
    if (notedHover(*wrapper) != before) {
        if (CObject* window = findWindowObject()) {
            if (CError* err = window->runEvent(CString("reset-auto-click"))) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
    }
    if (CError* err = runCommand(CString("mouse-move"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onMousePress(CAttributeMap* parameters) {
    const bool doubleClick = readBool(parameters, "is-double-click");
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    if (wrapper->isReadOnly && (isEditBoxOnSingleClick || doubleClick)) {
        if (!doubleClick) {
            if (CError* err = beginEditBox(0, true)) return QEL_PASS_NAMED(err, fullName);
        } else if (!wrapper->isNoParagraphAt(x, y)) {
            if (isEditBoxOnDblClick) {
                if (CError* err = beginEditBox(0, true)) return QEL_PASS_NAMED(err, fullName);
            } else {
                skipClickEdit = true;
                if (CError* err = sendEvent(CString("paragraph-dbl-clicked"))) {
                    return QEL_PASS_NAMED(err, fullName);
                }
            }
        }
    }
    wrapper->onPointerPress(textPointerX(x), y, doubleClick);
    if (CError* err = runCommand(CString("mouse-press"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onMouseRelease(CAttributeMap* parameters) {
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    // Off every paragraph (below the text, on a disabled one or on the separator) nothing at
    // all happens, not even the release commands.
    if (wrapper->isNoParagraphAt(x, y)) return nullptr;

    const int32_t before = wrapper->selectedParagraph;
    wrapper->selectParagraphAt(x, y);
    const int32_t selected = wrapper->selectedParagraph;
    bool onSelected = false;
    if (before == selected && selected >= 0) {
        const int32_t hovered = notedHover(*wrapper);
        onSelected = hovered >= 0 && !wrapper->paragraphs[static_cast<size_t>(hovered)]->isDisabled;
    }

    if (before != selected) {
        if (CError* err = sendEvent(CString("selected-paragraph-changed"))) {
            return QEL_PASS_NAMED(err, fullName);
        }
        CObject* target = nullptr;
        const CString& targetPath = getAttrString("result-target");
        if (!targetPath.isEmpty()) target = findObject(targetPath);
        bool opened = false;
        if (CError* err = openSubmenu(selected, opened)) return QEL_PASS_NAMED(err, fullName);
        if (!opened && target != nullptr) {
            if (CError* err = reportSelection(target, selected)) return QEL_PASS_NAMED(err, fullName);
        }
    }

    if (onSelected && getAttrBool("is-selected-paragraph-click-cancels")) {
        CDynList* list = textSourceList.tryGet();
        if (list == nullptr || list->getSubListId(textSourceListId, selected) == -1) {
            if (CError* err = runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
        }
    }

    stopEditboxTimer();
    if (skipClickEdit) {
        skipClickEdit = false;
    } else if (onSelected && isEditBoxOnClick) {
        // The edit box opens half a second after a click on the selected paragraph unless
        // another release comes first (onEditboxTimer).
        CAttributeMap timerParams;
        timerParams.getOrInsertCStr("interval").setReal(0.5);
        CObject* timer = nullptr;
        if (CError* err = createChild(timer, getAttrString("timer-tag"), CString(kEditboxTimerChildName),
                                      true, &timerParams)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        editboxTimer = timer;
        listenObject(timer->fullName, CString("tick"), CString("editbox-timer"));
    }

    if (CError* err = runCommand(CString("mouse-release"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::reportSelection(CObject* target, int32_t index) {
    // The index goes into the target's attribute first, as an assignment does it (its handler
    // and observers run); a read-only target keeps its value.
    const CString& indexAttr = getAttrString("result-target-index-attr");
    if (!indexAttr.isEmpty()) {
        if (CError* err = target->setAttrInt(indexAttr, index, true)) return QEL_PASS_NAMED(err, fullName);
    }
    const CString redirectAttr = getAttrString("result-target-redirect-attr");
    if (redirectAttr.isEmpty()) return nullptr;
    const CString redirectPath = target->getAttrString(redirectAttr);
    CObject* receiver = redirectPath.isEmpty() ? nullptr : findObject(redirectPath);
    if (receiver == nullptr) return nullptr;

    CAttributeMap result;
    int32_t listId = -1;
    if (CDynList* list = textSourceList.tryGet()) {
        listId = textSourceListId;
        CAttributeMap itemParams;
        if (CError* err = list->getItemParams(listId, index, &itemParams)) return QEL_PASS_NAMED(err, fullName);
        for (auto* node = itemParams.first(); node != nullptr; node = itemParams.next(node)) {
            result.findOrInsert(node->key)->value.assign(node->value);
        }
    }
    result.getOrInsertCStr("list-id").setInt(listId);
    result.getOrInsertCStr("index").setInt(index);
    const CString text = index >= 0 && index < textSourceItems.count() ? textSourceItems[index]
                                                                       : wrapper->getParagraph(index).text;
    result.getOrInsertCStr("text").setText(text);
    if (CError* err = receiver->runEventParams(CString("popup-result"), &result)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CTextView::stopEditboxTimer() {
    if (editboxTimer == nullptr) return;
    unlistenObject(editboxTimer->fullName, CString("tick"));
    editboxTimer->postSelfRelease();
    editboxTimer = nullptr;
}

CError* CTextView::onMouseReleaseR(CAttributeMap* parameters) {
    if (getAttrBool("is-right-click-selects")) {
        if (CError* err = onMouseRelease(parameters)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = runCommand(CString("mouse-release-r"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CTextView::onMouseWheel(CAttributeMap* parameters) {
    if (!isScrollable || state < kStateChildsInitialized) return nullptr;
    if (CError* err = forwardMouseWheel(parameters)) return QEL_PASS_NAMED(err, fullName);
    if (area != nullptr) {
        if (CError* err = area->update()) return QEL_PASS_NAMED(err, fullName);
    }
    // The hover follows the content that moved under a resting pointer.
    CViewPoint point;
    getMousePosInView(point, false);
    if (area != nullptr && point.x >= 0.0 && point.y >= 0.0 && point.x < area->totalRect.width &&
        point.y < area->totalRect.height) {
        wrapper->onPointerMove(point.x, point.y, false);
    }
    return nullptr;
}

CError* CTextView::openSubmenu(int32_t index, bool& opened) {
    opened = false;
    CDynList* list = textSourceList.tryGet();
    if (list == nullptr) return nullptr;
    // Closes the sub-list this view has open, if any.
    if (CError* err = runEvent(CString("popup-toggle"))) return QEL_PASS_NAMED(err, fullName);
    if (list->getSubListId(textSourceListId, wrapper->selectedParagraph) == -1) return nullptr;
    opened = true;
    CAttributeMap p;
    p.getOrInsertCStr("popup-tag").setFromText("ui:window-app-popup-list");
    p.getOrInsertCStr("is-popup-window").setInt(0);
    p.getOrInsertCStr("is-same-width").setInt(0);
    p.getOrInsertCStr("original-opener").setFromText("{original-opener}");
    p.getOrInsertCStr("popup-dynamic-list-parent-id").setInt(textSourceListId);
    p.getOrInsertCStr("popup-dynamic-list-parent-item").setInt(index);
    p.getOrInsertCStr("popup-inner-border").setFromText("LR6");
    p.getOrInsertCStr("popup-result-target-redirect-attr").setFromText("original-opener");
    p.getOrInsertCStr("popup-text-alignment").setFromText("left");
    p.getOrInsertCStr("shift-x").setInt(-5);
    p.getOrInsertCStr("shift-y").setReal(wrapper->getParagraph(index).y / layoutUiScale());
    p.getOrInsertCStr("window-alignment").setFromText("right");
    if (CError* err = runEventParams(CString("popup-toggle"), &p)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
