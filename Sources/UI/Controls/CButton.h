// CButton ("ui:button-base"): the push button: a nine-piece frame or a single picture with one
// on/off value ("is-active"), the view states of its press, hover and value, an optional item
// list to step through, popups and shared-setting toggles.
#pragma once

#include <cstdint>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CFrame.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

class CAttributeValue;
class CSharedAttribute;

// What a click does is not built in: the interface description binds view commands to the
// button's mouse events, and the button runs them at fixed points of its own handling.
//
// View states it sets on itself: "pushed" (a press under way with the pointer over it),
// "hover" (pointer over an enabled button), "temp-pushed" ("is-temp-pushed"), "active"
// (isActive differs from isInverse). "error" is left to other controls.
//
//   event                      runs when              order
//   mouse-press(-r)            always (-r: allowed)   isPressed; commands; then "pushed" unless
//                                                     the commands ended the press
//   mouse-release(-r), -cancel always (-r: allowed)   isPressed off; commands; clear "pushed"
//   mouse-enter, mouse-exit    not disabled in tree   states first, then the commands
//
// The button's value: "is-active" goes through setActive, which writes it back as one edit to
// the UI param child "ui-param-activity" when there is one; that UI param's changes come back
// through onUIParamUpdate without being written back.
//
// Item list ("item-list", a dynamic list or a plain value list, read afresh on every use; its
// "dynamic-list-updated" or "values-changed" runs "item-list-updated"): a list whose only entry is
// "---" counts as empty, a "title" of "---" or "?" shows no value; an empty list disables the
// button. X buttons and the wheel step through the list, and a pair of popup checks makes a
// list of up to two entries a switch and a longer one a drop-down; a choice is reported as
// "popup-result" on the button itself ("index", and "combine-changes" when stepping).
//
// Picture mode ("is-picture"): one image of the current range ("image-set-index") aligned by
// "pic-alignment-h" / "pic-alignment-v" in the whole view instead of the frame; the compact size
// is the image's.
//
// Errors of a step end the operation and are returned with this file's location entry; a
// missing UI param, item list or shared attribute is no error.
//
// GUI thread only; no locks.
class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    CButton();
    ~CButton() override;

    // Creator of "ui:button-base"; builder of its table: the view table, then seven attributes
    // and four events (each thunk appends this class's location to an error).
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    // ---- Overridden view operations ---------------------------------------------------------------
    CError* init() override;
    CError* attrIsDisabled(CAttributeValue* value) override;
    CError* onMouseCancel() override;
    CError* onMouseCancelR() override;
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMousePress(CAttributeMap* parameters) override;
    CError* onMousePressR(CAttributeMap* parameters) override;
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onMouseReleaseR(CAttributeMap* parameters) override;
    CError* onMouseWheel(CAttributeMap* parameters) override;
    CError* onMouseXButtonRelease(CAttributeMap* parameters) override;
    CError* onPopupClosed() override;
    CError* onPopupToggle(CAttributeMap* parameters) override;
    void paint() override;
    bool updateRender(int32_t frame) override;

    // ---- Appended operations, in this order -------------------------------------------------------
    virtual CError* attrImageSetIndex(CAttributeValue* value);
    virtual CError* attrIsItemListEmpty(CAttributeValue* value);
    virtual CError* attrIsActive(CAttributeValue* value);
    virtual CError* attrIsTempPushed(CAttributeValue* value);
    virtual CError* attrSelectedItem(CAttributeValue* value);
    virtual CError* attrTitle(CAttributeValue* value);
    virtual CError* attrUiStyleShadowHidden(CAttributeValue* value);
    virtual CError* onItemListUpdated();
    virtual CError* onPopupToggleCheckPress(CAttributeMap* parameters);
    virtual CError* onPopupToggleCheckRelease();
    virtual CError* onSharedAttrToggle();
    // Runs "popup-result" with the next available entry step entries away (wrapping to the other
    // end), unless that is the current one.
    virtual CError* selectNextItem(int32_t step, bool combine);
    // Called with true whenever the button takes its pushed look, false whenever it drops it.
    virtual CError* onPushedChange(bool pushed);

    // ---- Area updates (picture mode) ----------------------------------------------------------------
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override;
    CError* updateCompactSize() override;

    // ---- UI param handler ---------------------------------------------------------------------------
    void performRegisterUIParam(CUIParamSource* /*param*/) override {}
    CError* performHandleUIParam(CUIParamSource* /*param*/, int32_t /*first*/, int32_t /*count*/) override {
        return nullptr;
    }
    CError* onUIParamUpdate(const UIParamUpdate& update) override;

    // ---- Plain operations ---------------------------------------------------------------------------
    // Disabled = value of "is-disabled" OR the activity UI param inactive, else "is-item-list-empty".
    CError* updateDisabled(bool isDisabledValue);
    // "is-shadow-hidden" = "ui-style-shadow-hidden" OR pushed OR (active AND NOT checkbox).
    CError* updateShadow(bool pushed);
    // Nothing when unchanged; else the value, the shadow, the write-back and the "active" state.
    CError* setActive(bool active, bool writeBack);
    // "is-value-undefined" and "is-item-list-empty" from the item list and the title.
    CError* updateItemListState();

    // ---- Item list reads (fetched afresh on every call) ---------------------------------------------
    // The object "item-list" names when it is a dynamic list or a plain value list, else null.
    CObject* resolveItemList();
    // The number of entries of list id 0 (of a value list: its entries).
    static int32_t itemCount(CObject* list);
    // The text of entry i (of a value list: its title); the empty text outside 0 .. count - 1.
    static CString itemText(CObject* list, int32_t index);
    // Whether entry i may be chosen: not reported unavailable by the list, no "[N/A]" prefix.
    static bool isItemAvailable(CObject* list, int32_t index);

    // ---- The record, after the frame's --------------------------------------------------------------
    int32_t picAlignmentH = -1;
    int32_t picAlignmentV = -1;
    int32_t imageSetIndex = 0;
    bool isActive = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isPicture = false;
    bool isPressed = false;
    bool isRightClickAllowed = false;
    bool isTempPushed = false;
    bool isXButtonAllowed = false;
    CTarget<CObject*> itemList;  // a dynamic list or a plain value list (see resolveItemList)
    int32_t imagePos[2] = {0, 0};
    CTarget<CSharedAttribute*> sharedAttribute;
    int32_t activityParamId = -1;

protected:
    // The steps shared by press, release and cancel of either button.
    CError* handlePress(const char* eventName);
    CError* handleRelease(const char* eventName);
    // The declared UI param under the id while all declared ones are active; else null.
    CUIParamSource* activeParam(int32_t id);
    // Stores a bool attribute (handler now or queued, observers told).
    CError* storeBool(const char* name, bool value, bool runHandler);
};

}  // namespace qel
