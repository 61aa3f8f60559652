// CDynListPresets ("ui:dynlist-presets"): the presets of one parameter registry as a dynamic
// list for preset menus: the session bank, the factory bank and the stored user banks.
#pragma once

#include <cstdint>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Lists/CDynListObject.h"
#include "Sources/UI/Presets/CStoredPresetList.h"

namespace qel {

class CAttributeMap;
class CAudioInterfaceClient;
class CDynListPresets;

using CDynListPresetsListBridge = CPresetListBridge<CDynListPresets>;

// Attributes (read once): "interface-client", "param-registry", "store-name", "is-global-data",
// "is-show-banks", "is-check-routing-compatibility", "is-mid-side", "is-sidechain".
//
// Lists with banks shown: list 0 "Session Bank", "Factory ROM", then the stored banks' names;
// item i of list 0 opens list i + 1: list 1 the session programs (default index: the current
// program), list 2 the factory presets (both empty until the registry answered), list k + 3
// the presets of stored bank k. A list id of 3 or more without a bank reads as one unavailable
// item "Invalid list identifier <id>". With banks hidden only list 0 exists: the presets of the
// first stored bank. Titles are the text after a name's first ":"; stored presets that the
// routing check rejects read "(n/a) <title>" and are not available.
//
// Events: "activate-preset" ("list-id", "index"): activates that entry on the audio side;
// "shared-banks-update": re-reads the stored banks. Every change of the sources announces
// "dynamic-list-updated". GUI thread only, except the bridge (see above).
class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryListener {
public:
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CDynListPresets();
    ~CDynListPresets() override;

    CError* init() override;
    CError* initChilds() override;
    void release() override;

    virtual CError* onActivatePreset(CAttributeMap* parameters);
    virtual CError* onSharedBanksUpdate();

    // ---- CDynList -------------------------------------------------------------------------------
    int32_t getDefaultIndex(int32_t listId) override;
    int32_t getSubListId(int32_t parentListId, int32_t parentPosition) override;
    void getItems(int32_t listId, CStringArray& items) override;

    // ---- CParamInterfaceRegistryListener --------------------------------------------------------
    void onRegistered() override {}
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                          uint32_t current) override;

    // Reads the stored banks; an absent item keeps the banks held. A damaged body keeps what
    // was read and announces nothing.
    CError* readStoredBanks(bool reload);

    CTarget<CAudioInterfaceClient*> interfaceClient;
    // 0 while not listening (the client never hands out 0).
    uint32_t registryListenerId = 0;
    int32_t currentIndex = -1;
    CStringArray factoryNames;
    CStringArray sessionNames;
    CStoredPresetList::Banks banks;
    bool isCheckRouting = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    bool isShowBanks = false;
    CDynListPresetsListBridge listBridge;
    CString storeName;  // the item the bridge is bound to

private:
    void addBankPresets(int32_t listId, int32_t bank, CStringArray& items);
};

}  // namespace qel
