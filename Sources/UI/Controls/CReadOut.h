// CReadOut ("ui:readout"): the numeric read-out. A text view that shows the display text of one
// element of one audio parameter through its child UI parameter and turns a committed entry
// into one undoable change; with a UI parameter controller child, drags and the wheel change
// the value too.
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

class CUIParam;
class CUIParamController;

// Children made at init from run-time templates: "ui-param" (from "ui-param-tag", bound by
// "bridge", "group-selector", "shared-attribute" and "shared-attribute-name") and, with
// "needs-ui-param-controller", "ui-param-controller" (from "ui-param-controller-tag").
// "element" selects the element shown and edited; -1 shows "default-value" and disables the
// view, as does an inactive UI parameter. Sends "text-changed" after every entry.
//
// Threads: GUI thread only.
class CReadOut : public CTextView, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table);
    // The text view's table plus the attribute "element".
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;
    CError* onMouseMove(CAttributeMap* parameters) override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;
    // The typed entry: compared (trimmed) with the current display text and, when it differs,
    // set as the element's value in one edit; the field shows the formatted value again.
    CError* notifyTextChanged() override;
    // A typed entry of nothing but "-", "." and ",": no number, though the number reader of the
    // converters takes it for 0, so it leaves the value alone like any other text they refuse.
    static bool isSignOrSeparatorOnly(const CString& text);
    virtual CError* attrElement(CAttributeValue* value);

    void setElement(int32_t index);

    // ---- UI parameter handler ----------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    // Recomputes the display text ("default-value" when empty) into "title".
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    // ---- The record, after the text view's ----------------------------------------------------
    int32_t element = -1;
    bool hasSharedAttribute = false;
    CString valueText;
    CUIParam* uiParam = nullptr;              // not owned (a child)
    CUIParamController* controller = nullptr;  // not owned (a child)

private:
    // Disabled without an element or while the UI param is inactive; recompute asks the UI
    // param to check its binding again first.
    void updateEnabled(bool recompute);
    CString displayText();
};

}  // namespace qel
