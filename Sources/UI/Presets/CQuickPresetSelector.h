// CQuickPresetSelector ("ui:quick-preset-selector"): a push button that shows the current
// preset of one registry and offers the presets of two stored lists (shared and user) as its
// own popup list; the extra mouse buttons step through them.
#pragma once

#include <cstdint>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Lists/CDynList.h"
#include "Sources/UI/Presets/CStoredPresetList.h"

namespace qel {

class CAttributeMap;
class CAttributeValue;
class CAudioInterfaceClient;
class CQuickPresetSelector;
class CUIParam;

using CQuickPresetSelectorListBridge = CPresetListBridge<CQuickPresetSelector>;

// Attributes: "interface-client", "param-registry" (listened to only for the listener id that
// activation needs), "store-name" and "store-name-user" (the shared and the user list, in the
// store "is-global-data" names, but the user list in the product's store with
// "is-user-data-local", the store its preset manager writes), "forced-title" and "forced-title-filter" (a title text
// matching the wildcard filter shows the forced title instead), "is-x-button-allowed".
// The child UI param ".ui-param-title" is the preset-name parameter the title follows.
//
// List 0 (the popup): the shared titles, then, when there are user titles, the separator
// "[IMG=is.button#HR:Action]" and the user titles; only the first bank of each list is shown.
// A choice ("popup-result" with "selected-list" "preset-list" or "preset-list-user" and
// "selected-index") activates that preset. Stepping walks the combined titles (no separator),
// from the current position while its title still equals the parameter's text, else from the
// first equal title, wrapping at both ends.
//
// GUI thread only, except the bridges (they only post "shared-banks-update").
class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryListener {
public:
    static constexpr const char* kSeparator = "[IMG=is.button#HR:Action]";

    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CQuickPresetSelector();
    ~CQuickPresetSelector() override;

    CError* init() override;
    CError* initChilds() override;
    void release() override;
    CError* onPopupResult(CAttributeMap* parameters) override;
    CError* selectNextItem(int32_t step, bool combine) override;

    virtual CError* onSharedBanksUpdate();
    virtual CError* attrForcedTitle(CAttributeValue* value);
    virtual CError* attrForcedTitleFilter(CAttributeValue* value);

    CError* onUIParamUpdate(const UIParamUpdate& update) override;

    // ---- CDynList -------------------------------------------------------------------------------
    CError* getItemParams(int32_t listId, int32_t position, CAttributeMap* params) override;
    void getItems(int32_t listId, CStringArray& items) override;

    // ---- CParamInterfaceRegistryListener: nothing but the id is used ----------------------------
    void onRegistered() override {}

    // Sets "title" from the title parameter and the forced title.
    CError* updateTitle();
    // Reads one stored list into the shared or the user list; an absent item, or one without a
    // bank, changes nothing.
    CError* readStoredList(const CString& itemName, bool isUser, bool reload);
    // The combined position (shared titles, then user titles) of the preset titled text: the
    // current position while its title still equals text, else the first equal title; -1 when
    // no title equals it.
    int32_t combinedPositionOf(const CString& text) const;
    // Keeps "selected-item" at the popup position of the current preset (-1 when none), so
    // that the popup list opens with it marked.
    CError* updateSelectedItem();
    // The title parameter while it is registered and every required parameter is active.
    CUIParam* titleParam();

    // 0 while not listening (the client never hands out 0).
    uint32_t registryListenerId = 0;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isGlobal = false;
    bool isUserGlobal = false;
    CStringArray sharedNames;
    CStringArray userNames;
    CStoredPresetList::Banks sharedBanks;
    CStoredPresetList::Banks userBanks;
    CQuickPresetSelectorListBridge sharedBridge;
    CQuickPresetSelectorListBridge userBridge;
    int32_t titleHandle = -1;
    int32_t currentPosition = -1;
    CString sharedItem;  // the items the bridges are bound to
    CString userItem;
};

}  // namespace qel
