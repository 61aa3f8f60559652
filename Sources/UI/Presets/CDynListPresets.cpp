// CDynListPresets: the preset menus' dynamic list.
#include "Sources/UI/Presets/CDynListPresets.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Fills preset menus from two sources: session and factory names pushed by a registry listener,
// and banks read from a preset store. With banks shown, list 0 names the banks, list 1 is the
// session, list 2 the factory, and lists from 3 on are the stored banks; without them, list 0 is
// the first stored bank. The same numbering is used when items are built, sublists opened and
// presets activated, so it must change in all of them together. Init reads the flags before
// initChilds subscribes and loads, and new data from either source ends in a notification that the
// list has changed.
int32_t intParam(CAttributeMap* parameters, const char* name) {
    if (parameters == nullptr) return 0;
    auto* node = parameters->find(name);
    return node != nullptr ? toInt(node->value.toString(), 0) : 0;
}

CString titleOf(const CString& name) {
    CString tag;
    CString title;
    CAudioPreset::splitName(name, tag, title);
    return title;
}

}  // namespace

CObject* CDynListPresets::create(CClassTable* table) { return createObject<CDynListPresets>(table); }

void CDynListPresets::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEventParams("activate-preset", [](CObject* o, CAttributeMap* p) -> CError* {
        auto* list = static_cast<CDynListPresets*>(o);
        if (CError* err = list->onActivatePreset(p)) return QEL_PASS_NAMED(err, list->fullName);
        return nullptr;
    });
    table->setEvent("shared-banks-update", [](CObject* o) -> CError* {
        auto* list = static_cast<CDynListPresets*>(o);
        if (CError* err = list->onSharedBanksUpdate()) return QEL_PASS_NAMED(err, list->fullName);
        return nullptr;
    });
}

CDynListPresets::CDynListPresets() { listBridge.setOwner(this); }

// The bridge detaches in its destructor when release did not run.
CDynListPresets::~CDynListPresets() = default;

CError* CDynListPresets::init() {
    if (CError* err = CDynListObject::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // The flags are read once here; the other methods use the stored values and do not look at the
    // attributes again.
    isCheckRouting = getAttrBool("is-check-routing-compatibility");
    isGlobalData = getAttrBool("is-global-data");
    isMidSide = getAttrBool("is-mid-side");
    isSidechain = getAttrBool("is-sidechain");
    isShowBanks = getAttrBool("is-show-banks");
    return nullptr;
}

CError* CDynListPresets::initChilds() {
    if (CError* err = CDynListObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const CString registry = getAttrString("param-registry");
    if (!registry.isEmpty()) {
        // Without a registry name or a client nothing is registered. An id of 0 means just that in
        // release, getItems and onActivatePreset.
        if (CAudioInterfaceClient* client = interfaceClient.get()) client->listenRegistry(registry, this, &registryListenerId);
    }
    storeName = getAttrString("store-name");
    // The bridge is given the address of the member, so storeName must be filled first and stay in
    // place until release clears the target.
    if (!storeName.isEmpty()) listBridge.setTarget(&CStoredPresetList::store(isGlobalData), &storeName);
    if (CError* err = readStoredBanks(true)) {
        // A store that cannot be read is reported and the error freed here, so the list still
        // comes up with its registry names.
        reportError(err);
        CError::destroy(err);
    }
    return nullptr;
}

void CDynListPresets::release() {
    // Both sources are detached before the base class releases, so that neither reports to a list
    // being taken down. Clearing the id makes a second release skip the unlisten call.
    listBridge.setTarget(nullptr, nullptr);
    if (registryListenerId != 0) {
        if (CAudioInterfaceClient* client = interfaceClient.tryGet()) client->unlistenRegistry(registryListenerId);
        registryListenerId = 0;
    }
    CDynListObject::release();
}

CError* CDynListPresets::readStoredBanks(bool reload) {
    const CString name = getAttrString("store-name");
    // A list without a store name keeps its banks as they are and sends no notification.
    if (name.isEmpty()) return nullptr;
    if (CError* err = CStoredPresetList::read(name, isGlobalData, banks, reload)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = notifyListUpdated()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CDynListPresets::onSharedBanksUpdate() {
    if (CError* err = readStoredBanks(false)) {
        reportError(err);
        CError::destroy(err);
    }
    return nullptr;
}

void CDynListPresets::onRegistryUpdate(bool factory, const CString& /*registryId*/, const CStringArray& names,
                                       uint32_t current) {
    if (factory) {
        // Factory updates leave currentIndex alone; current is used only with the session names.
        factoryNames.assign(names);
    } else {
        sessionNames.assign(names);
        currentIndex = static_cast<int32_t>(current);
    }
    if (CError* err = notifyListUpdated()) {
        // The callback returns nothing, so an error has to be reported and freed here.
        reportError(err);
        CError::destroy(err);
    }
}

int32_t CDynListPresets::getDefaultIndex(int32_t listId) {
    // Only the session list has a current entry; every other list gets -1.
    return isShowBanks && listId == 1 ? currentIndex : -1;
}

int32_t CDynListPresets::getSubListId(int32_t parentListId, int32_t parentPosition) {
    if (parentListId == -1) return 0;
    // Position 0 opens list 1 (session), position 1 list 2 (factory), and position 2, the first
    // stored bank, list 3. Presets themselves open nothing.
    if (isShowBanks && parentListId == 0) return parentPosition + 1;
    return -1;
}

void CDynListPresets::addBankPresets(int32_t listId, int32_t bank, CStringArray& items) {
    // The bank index is not checked here; getItems tests it before each call.
    const CAudioPresetBank& presets = *banks[static_cast<size_t>(bank)];
    for (int32_t i = 0; i < presets.presetCount(); ++i) {
        const CAudioPreset* preset = presets.preset(i);
        CString title = titleOf(preset->name);
        if (isCheckRouting && !preset->findMSPairs(isMidSide, isSidechain)) {
            // items.count() is the position the title is about to take, so the record must be
            // marked before the add. Presets that do not fit stay in the list, which keeps item
            // positions equal to the preset indices used for activation.
            itemRecord(listId, items.count()).isNotAvailable = true;
            CString marked("(n/a) ");
            append(marked, title);
            title = marked;
        }
        items.add(title);
    }
}

void CDynListPresets::getItems(int32_t listId, CStringArray& items) {
    const int32_t bankCount = static_cast<int32_t>(banks.size());
    if (!isShowBanks) {
        if (listId == 0 && bankCount > 0) addBankPresets(listId, 0, items);
        return;
    }
    if (listId == 0) {
        items.add(CString("Session Bank"));
        items.add(CString("Factory ROM"));
        for (const auto& bank : banks) items.add(bank->name);
    } else if (listId == 1 || listId == 2) {
        // Without a registration, the session and factory lists stay empty.
        if (registryListenerId == 0) return;
        const CStringArray& names = listId == 1 ? sessionNames : factoryNames;
        for (int32_t i = 0; i < names.count(); ++i) items.add(titleOf(names[i]));
    } else if (listId >= 3 && listId - 3 < bankCount) {
        addBankPresets(listId, listId - 3, items);
    } else if (listId >= 3) {
        // The message becomes the only item, so the record to mark is the one at position 0.
        items.clear();
        CString text("Invalid list identifier ");
        append(text, fromInt(listId, 1, 10));
        items.add(text);
        itemRecord(listId, 0).isNotAvailable = true;
    }
}

CError* CDynListPresets::onActivatePreset(CAttributeMap* parameters) {
    // Presets of stored banks also need the registration, because its id tells the client where to
    // activate them.
    if (registryListenerId == 0) return nullptr;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr) return nullptr;
    // A missing "index" reads as 0 and therefore means the first preset.
    const int32_t index = intParam(parameters, "index");
    int32_t bank = 0;
    if (isShowBanks) {
        const int32_t listId = intParam(parameters, "list-id");
        if (listId == 1) {
            // A negative index is dropped before the cast, which would turn -1 into a huge program
            // number.
            if (index >= 0) client->setCurrentProgram(registryListenerId, static_cast<uint32_t>(index));
            return nullptr;
        }
        if (listId == 2) {
            // The factory activation also makes the program of that number current (the session's
            // programs are numbered as the factory bank), so that the host and every list agree.
            if (index >= 0) client->activateFactoryPreset(registryListenerId, static_cast<uint32_t>(index));
            return nullptr;
        }
        // List 0 holds bank names, not presets, and a missing "list-id" also reads as 0. Past this
        // point the bank index cannot be negative: list 4 gives bank 1.
        if (listId < 3) return nullptr;
        bank = listId - 3;
    }
    // The banks may have been read again since the menu was built, so both the bank and the preset
    // index are checked against what is loaded now.
    if (bank >= static_cast<int32_t>(banks.size())) return nullptr;
    const CAudioPresetBank& presets = *banks[static_cast<size_t>(bank)];
    if (index >= 0 && index < presets.presetCount()) {
        client->activatePreset(registryListenerId, *presets.preset(index), UINT32_MAX);
    }
    return nullptr;
}

}  // namespace qel
