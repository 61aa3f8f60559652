// CControlArray ("ui:control-array"): a row of element views made from one run-time template,
// one per entry of a list, each bound to one entry of a multi-valued UI parameter (or, in
// attribute mode, to the array's own "object-value").
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Lists/CDynListObject.h"
#include "Sources/UI/Params/CUIParamSet.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CAudioInterfaceClient;
class CUIParam;
class CValueList;

// Attributes: "object-tag" (element template, required), "object-count" (initial count without
// a title list or count parameter; -1: none), "object-title-list" (CValueList: its entry count
// is the element count, its titles the element titles), "object-value-list" (the dynamic list,
// or a value list wrapped through "dynlist-value-list-tag", of the items every element chooses
// from; list id 0), "interface-client" (undo group), "is-attr-mode", "is-disable-values-update",
// "is-ignore-inactive-values", "is-unique-values-only", "value-separator-char", "element" (keys
// the toggle memory), "selected-object", "selected-object-first" (the selection parameter's
// value of element 0; 0 unless given), "object-value" (attribute mode), "is-disabled".
//
// UI params registering under "ui-param-count", "ui-param-selected-object" and
// "ui-param-values" drive the element count, the selected index and the element values; others
// are ignored. The array is disabled while "is-disabled" is set or any of the three is inactive.
//
// Element view i is the child "object<i>" with "object-index", "object-index-incr",
// "object-title", "object-value" (the position of its item in the value list, -1 when none),
// "object-value-title" ("?" when none; the state "error" is set on its "object-state-path"
// view then) and "object-value-list". The selected element's state view holds the state
// "selected", the others not. Positions and parameter values meet through the items'
// values: an entry value minus the parameter minimum is an item value. A removed element is
// hidden at once and destroyed later through the event bridge.
//
// Events: "object-title-list-update", "object-value-list-update", "set-object-value-by-string"
// ("string"), "toggle-default-value" ("object-index"), "select-object" ("object-index": through
// the selection parameter when there is one), "popup-result" ("combine-changes", "source",
// "index"); sends "control-array-ready" at the end of initChilds.
// GUI thread only; no locks.
class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<CControlArray>(table); }
    // The view's table, then "element", "selected-object" and the four events.
    static void buildClassTable(CClassTable* table);

    CControlArray() = default;
    ~CControlArray() override = default;

    CError* init() override;
    CError* initChilds() override;
    CError* attrIsDisabled(CAttributeValue* value) override;
    CError* onPopupResult(CAttributeMap* parameters) override;

    // Virtual operations after the view's.
    virtual CError* attrElement(CAttributeValue* value);
    virtual CError* attrSelectedObject(CAttributeValue* value);
    virtual CError* onObjectTitleListUpdate();
    virtual CError* onObjectValueListUpdate();
    virtual CError* onSetObjectValueByString(CAttributeMap* parameters);
    virtual CError* onToggleDefaultValue(CAttributeMap* parameters);
    virtual CError* onSelectObject(CAttributeMap* parameters);

    // ---- CUIParamUpdateHandler ----------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override { onUIParamActivityChange(param); }
    void onUIParamDeactivated(CUIParamSource* param) override { onUIParamActivityChange(param); }
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;
    void onUIParamActivityChange(CUIParamSource* param);
    CError* onUIParamChange(CUIParamSource* param);

    // ---- Elements ------------------------------------------------------------------------------
    // Makes the number of element views equal to count (a negative count counts as 0).
    CError* changeObjectCount(int32_t count);
    // Refreshes "object-value", "object-value-title" and the "error" state of every element.
    CError* updateValues();
    // Sets the state "selected" on the selected element's state view and unsets it on the others.
    CError* markSelected();
    // Binds the value-list link when it does not resolve yet.
    CError* bindValueList();

    // An item text as a value title: without the "[N/A]" prefix and, with a separator that
    // occurs in it, cut before its last occurrence.
    static CString valueTitleOf(const CString& itemText, const CString& separator);

    int32_t elementNumber = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isAttrMode = false;
    bool isDisableValuesUpdate = false;
    bool isIgnoreInactiveValues = false;
    bool isUniqueValuesOnly = false;
    std::vector<CView*> elements;  // not owned: children of the array
    CString objectTag;
    CTarget<CValueList*> titleList;
    CTarget<CDynListObject*> valueList;
    CUIParamSet undoGroup;
    // element number -> entry index -> remembered value; entries filled from 0 without gaps,
    // never past the element count.
    std::map<int32_t, std::vector<double>> toggleMemory;
    int32_t selectedIndex = -1;
    int32_t selectedFirst = 0;  // "selected-object-first"
    CUIParam* countParam = nullptr;
    CUIParam* selectedObjectParam = nullptr;
    CUIParam* valuesParam = nullptr;
    CString valueSeparator;

private:
    // The position of element i's item (see above), -1 when none.
    int32_t positionOf(int32_t index, CDynList* list);
    // True when "is-disabled" or a registered UI param is inactive.
    bool isDisabledNow(bool isDisabledAttr);
    // The view that carries element i's "error" state.
    CView* stateViewOf(CView* element);
};

}  // namespace qel
