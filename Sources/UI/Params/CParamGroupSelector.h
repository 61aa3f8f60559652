// CParamGroupSelector ("ui:param-group-selector"): the editor's current parameter group, kept
// inside the groups in use, mirrored into an audio parameter and announced by "group-change".
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CAudioInterfaceClient;
class CValueList;

// Attributes: "group-index" (handler: setGroupIndex with its integer form, 0 without one),
// "interface-client" (required link; its "update-group-count" revalidates), "active-groups-list"
// (optional link to the value list of active groups; its "values-changed" and a change of the
// link revalidate). A child UI param ".ui-param-group", when present and active, receives every
// new index before "group-change" is sent, and its value coming back changed is adopted.
//
// Validation (only for an index >= 0 while the list resolves): the index stands when an item
// of the list stands for it (parseTrailingIndex of its title); otherwise the first item's
// group is used, 0 when no item stands for a group. requestedGroupIndex keeps the last request,
// so a revalidation returns to it as soon as the list offers it again. A negative index means
// no group: it is taken unchecked and never written to the audio parameter.
//
// Events sent: "group-change" ("index"), and "group-selector-ready" after initChilds.
// Objects that link to the selector read groupIndex directly; the attribute "group-index"
// mirrors it for readers that know only the attribute. GUI thread only; no locks;
// calls of setGroupIndex made while a change is applied (by the UI param write or a
// "group-change" listener) are ignored.
class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table);
    // "release-child-bridged", "group-index" and "update-group-count".
    static void buildClassTable(CClassTable* table);

    ~CParamGroupSelector() override;
    CError* init() override;
    CError* initChilds() override;

    virtual CError* attrGroupIndex(CAttributeValue* value);
    // setGroupIndex(requestedGroupIndex).
    virtual CError* onUpdateGroupCount();

    // ---- CUIParamUpdateHandler ----------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* /*param*/) override {}
    CError* performHandleUIParam(CUIParamSource* /*param*/, int32_t /*first*/, int32_t /*count*/) override {
        return nullptr;
    }
    // The selector's UI param changed: its first value, rounded half away from zero, becomes
    // the requested index.
    CError* onUIParamUpdate(const UIParamUpdate& update) override;

    // The only writer of groupIndex; see the class comment.
    CError* setGroupIndex(int32_t index);
    // The group an item text stands for: the integer after its last ";" minus 1 (decimal, or
    // hexadecimal after "0x", "#" or "$"), -1 when that is no number, 0 without a ";".
    static int32_t parseTrailingIndex(const CString& text);

    // ---- The record ------------------------------------------------------------------------
    CTarget<CValueList*> activeGroupsList;
    int32_t groupIndex = 0;
    bool isUpdating = false;
    int32_t requestedGroupIndex = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    int32_t groupParamId = 0;
};

}  // namespace qel
