// CButton: the item list (stepping with X buttons and the wheel, the popup checks of list
// buttons), popup bookkeeping and the shared-attribute toggle.
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Params/CValueList.h"

namespace qel {

namespace {

// The text begins with the not-available prefix "[N/A]".
bool isMarkedNotAvailable(const CString& text) { return markNotAvailable(text, true).length() != text.length(); }

}  // namespace

// ---- Item list reads --------------------------------------------------------------------------

CObject* CButton::resolveItemList() {
    // The link may lead to an object of some other class. That counts as having no list, so
    // callers can take a non-null result to be one of the two list kinds.
    CObject* list = itemList.resolve();
    if (dynamic_cast<CDynList*>(list) != nullptr || dynamic_cast<CValueList*>(list) != nullptr) return list;
    return nullptr;
}

// A dynamic list fetches its entries afresh on each call, so two calls in a row may give different
// counts. Null or an object of another class counts as 0.
int32_t CButton::itemCount(CObject* list) {
    if (auto* values = dynamic_cast<CValueList*>(list)) return values->count();
    auto* dynamic = dynamic_cast<CDynList*>(list);
    if (dynamic == nullptr) return 0;
    CStringArray items;
    dynamic->fetchItems(0, items);
    return items.count();
}

// In a dynamic list an index outside the entries, such as -1 for no selection, gives an empty
// text.
CString CButton::itemText(CObject* list, int32_t index) {
    if (auto* values = dynamic_cast<CValueList*>(list)) return values->titleAt(index);
    auto* dynamic = dynamic_cast<CDynList*>(list);
    if (dynamic == nullptr) return CString();
    CStringArray items;
    dynamic->fetchItems(0, items);
    return index >= 0 && index < items.count() ? items[index] : CString();
}

// For a dynamic list the entry is looked up or loaded first, and a non-zero result there refuses
// it before its text is read. Entries of a value list are judged by the "[N/A]" prefix alone.
bool CButton::isItemAvailable(CObject* list, int32_t index) {
    auto* dynamic = dynamic_cast<CDynList*>(list);
    if (dynamic != nullptr && dynamic->findOrLoadItem(0, index)) return false;
    return !isMarkedNotAvailable(itemText(list, index));
}

// Derives two flags from the list and the title. A button without a list does not count as empty,
// so its "is-value-undefined" depends on the title alone.
CError* CButton::updateItemListState() {
    bool empty = false;
    if (CObject* list = resolveItemList()) {
        const int32_t count = itemCount(list);
        // A single "---" entry is a placeholder and counts as an empty list; two entries of which
        // one is "---" do not.
        empty = count == 0 || (count == 1 && itemText(list, 0) == CString("---"));
    }
    const CString& title = getAttrString("title");
    const bool titleUndefined = title == CString("---") || title == CString("?");
    if (CError* err = storeBool("is-value-undefined", empty || titleUndefined, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = storeBool("is-item-list-empty", empty, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Stepping ---------------------------------------------------------------------------------

CError* CButton::selectNextItem(int32_t step, bool combine) {
    // Walks from the current item in steps until an available one turns up, then reports it
    // through "popup-result", the same event onPopupToggleCheckRelease uses. The selection itself
    // is not written here.
    CObject* list = resolveItemList();
    if (list == nullptr) return nullptr;
    const int32_t current = getAttrInt("selected-item");
    const int32_t count = itemCount(list);
    if (count < 1) return nullptr;
    int32_t index = current;
    bool taken = false;
    // At most one full round, so a list whose entries are all unavailable ends the search. With 3
    // items and item 1 selected, stepping by 1 tries 2, 0 and then 1 itself.
    for (int32_t tries = 0; tries < count && !taken; ++tries) {
        index += step;
        // Not a modulo: past either end continues at the other end.
        if (index < 0) index = itemCount(list) - 1;
        // The count is read again after the step, so the bounds follow a list that changes during
        // the search. With 4 items, 3 + 1 gives 4 and continues at 0.
        if (index >= itemCount(list)) index = 0;
        taken = isItemAvailable(list, index);
    }
    // Coming back to the current item means no other one is available; no event is sent for an
    // unchanged choice.
    if (!taken || index == current) return nullptr;
    CAttributeMap result;
    result.getOrInsertCStr("index").setInt(index);
    result.getOrInsertCStr("combine-changes").setInt(combine ? 1 : 0);
    if (CError* err = runEventParams(CString("popup-result"), &result)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// The wheel is turned into an X button release: a positive delta becomes button 1 (next item),
// anything else button 2 (previous item). Wheel steps therefore also run the
// "mouse-xbutton-release" command and obey isXButtonAllowed.
CError* CButton::onMouseWheel(CAttributeMap* parameters) {
    const double delta = parameters->getOrInsertCStr("delta").getReal(0.0);
    CAttributeMap step;
    step.getOrInsertCStr("xbutton").setInt(delta > 0.0 ? 1 : 2);
    if (CError* err = onMouseXButtonRelease(&step)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onMouseXButtonRelease(CAttributeMap* parameters) {
    // The command runs before the isXButtonAllowed test, so it is carried out for buttons that do
    // not step through items too.
    if (CError* err = runCommand(CString("mouse-xbutton-release"), parameters)) return QEL_PASS_NAMED(err, fullName);
    if (!isXButtonAllowed) return nullptr;
    CAttributeValue& value = parameters->getOrInsertCStr("xbutton");
    bool isInteger = value.type() == CAttributeValue::Type::Integer;
    int32_t button = isInteger ? value.getInt(0) : 0;
    // The button number may arrive as text; toInt then reports through isInteger whether it was a
    // number. Values of other types end the call below.
    if (value.type() == CAttributeValue::Type::Text) button = toInt(value.toString(), 0, &isInteger);
    if (!isInteger) return nullptr;
    if (button != 1 && button != 2) return nullptr;
    if (CError* err = selectNextItem(button == 1 ? 1 : -1, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Popup checks of list buttons -------------------------------------------------------------

CError* CButton::onPopupToggleCheckPress(CAttributeMap* parameters) {
    // Press and release share the work by list size: with more than two items the press opens the
    // popup, with up to two the release switches directly. A button without a list takes the popup
    // path.
    if (CObject* list = resolveItemList()) {
        if (itemCount(list) <= 2) return nullptr;
    }
    if (CError* err = runEventParams(CString("popup-toggle"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onPopupToggleCheckRelease() {
    CObject* list = resolveItemList();
    if (list == nullptr) return nullptr;
    const int32_t count = itemCount(list);
    // Longer lists were already handled by the press, which opened the popup.
    if (count > 2) return nullptr;
    // A "selected-item" below -1 would otherwise report a negative index as the choice.
    int32_t index = getAttrInt("selected-item") + 1;
    // With two items this alternates: selected 0 gives 1, selected 1 gives 2 and wraps to 0.
    if (index >= count || index < 0) index = 0;
    // Unlike selectNextItem there is no search for a further entry: if the next one is marked, the
    // click changes nothing.
    if (isMarkedNotAvailable(itemText(list, index))) return nullptr;
    CAttributeMap result;
    result.getOrInsertCStr("index").setInt(index);
    if (CError* err = runEventParams(CString("popup-result"), &result)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Popups -----------------------------------------------------------------------------------

CError* CButton::onPopupToggle(CAttributeMap* parameters) {
    // The view's handler runs first because popupOpen is read right after it. When the toggle
    // closed the popup this returns early, and onPopupClosed takes "is-active" back.
    if (CError* err = CView::onPopupToggle(parameters)) return QEL_PASS_NAMED(err, fullName);
    if (popupWindowName.isEmpty() || !popupOpen) return nullptr;
    if (CError* err = storeBool("is-active", true, true)) return QEL_PASS_NAMED(err, fullName);
    // With the popup open the button shows as active instead of pressed, so the pressed flag, the
    // "pushed" state and the shadow are all reset together.
    isPressed = false;
    if (CError* err = unsetState(CString("pushed"), false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = onPushedChange(false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateShadow(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onPopupClosed() {
    if (CError* err = CView::onPopupClosed()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = storeBool("is-active", false, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Shared-attribute toggle ------------------------------------------------------------------

CError* CButton::onSharedAttrToggle() {
    CSharedAttribute* shared = sharedAttribute.resolve();
    if (shared == nullptr) return nullptr;
    // The shared object names the attribute that holds its value, so the current state takes two
    // reads: first the name, then the boolean under that name. The new value is handed over as
    // text.
    const CString name = shared->getAttrString("attribute");
    const bool current = shared->getAttrBool(name);
    if (CError* err = shared->setValue(CString(current ? "false" : "true"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
