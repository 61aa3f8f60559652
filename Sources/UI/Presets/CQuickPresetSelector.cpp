// CQuickPresetSelector: the quick preset button and its popup list.
#include "Sources/UI/Presets/CQuickPresetSelector.h"

#include <algorithm>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kHeader[] = "Sources/UI/Presets/CQuickPresetSelector";

CString textParam(CAttributeMap* parameters, const char* name) {
    if (parameters == nullptr) return CString();
    auto* node = parameters->find(name);
    return node != nullptr ? CString(node->value.toString()) : CString();
}

}  // namespace

CObject* CQuickPresetSelector::create(CClassTable* table) { return createObject<CQuickPresetSelector>(table); }

void CQuickPresetSelector::buildClassTable(CClassTable* table) {
    CButton::buildClassTable(table);
    using Q = CQuickPresetSelector;
    table->setAttrHandler("forced-title", &attrThunk<Q, &Q::attrForcedTitle, kHeader, __LINE__>);
    table->setAttrHandler("forced-title-filter", &attrThunk<Q, &Q::attrForcedTitleFilter, kHeader, __LINE__>);
    table->setEvent("shared-banks-update", &eventThunk<Q, &Q::onSharedBanksUpdate, kHeader, __LINE__>);
}

CQuickPresetSelector::CQuickPresetSelector() {
    sharedBridge.setOwner(this);
    userBridge.setOwner(this);
}

// The bridges detach in their destructors when release did not run.
CQuickPresetSelector::~CQuickPresetSelector() = default;

CError* CQuickPresetSelector::init() {
    if (CError* err = CButton::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // The button's own activity parameter is not given to a selector.
    isMissingAllowed = true;
    titleHandle = declareUIParam(CString(".ui-param-title"), true);
    isGlobal = getAttrBool("is-global-data");
    isUserGlobal = isGlobal && !getAttrBool("is-user-data-local");
    return nullptr;
}

CError* CQuickPresetSelector::initChilds() {
    if (CError* err = CButton::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const CString registry = getAttrString("param-registry");
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* client = interfaceClient.get()) client->listenRegistry(registry, this, &registryListenerId);
    }
    sharedItem = getAttrString("store-name");
    userItem = getAttrString("store-name-user");
    if (!sharedItem.isEmpty()) sharedBridge.setTarget(&CStoredPresetList::store(isGlobal), &sharedItem);
    if (!userItem.isEmpty()) userBridge.setTarget(&CStoredPresetList::store(isUserGlobal), &userItem);
    for (const bool isUser : {false, true}) {
        if (CError* err = readStoredList(getAttrString(isUser ? "store-name-user" : "store-name"), isUser, true)) {
            reportError(err);
            CError::destroy(err);
        }
    }
    return nullptr;
}

void CQuickPresetSelector::release() {
    sharedBridge.setTarget(nullptr, nullptr);
    userBridge.setTarget(nullptr, nullptr);
    if (registryListenerId != 0) {
        if (CAudioInterfaceClient* client = interfaceClient.tryGet()) client->unlistenRegistry(registryListenerId);
        registryListenerId = 0;
    }
    CButton::release();
}

CUIParam* CQuickPresetSelector::titleParam() {
    if (!usesRegisteredPaths || !isAllActive) return nullptr;
    const auto declared = declaredParams.find(titleHandle);
    if (declared == declaredParams.end()) return nullptr;
    return dynamic_cast<CUIParam*>(declared->second.param);
}

CError* CQuickPresetSelector::readStoredList(const CString& itemName, bool isUser, bool reload) {
    if (itemName.isEmpty()) return nullptr;
    CStoredPresetList::Banks& banks = isUser ? userBanks : sharedBanks;
    CStoredPresetList::Banks read;
    CError* err = CStoredPresetList::read(itemName, isUser ? isUserGlobal : isGlobal, read, reload);
    // An absent item reads as nothing and leaves the list as it was.
    if (err == nullptr && read.empty()) return nullptr;
    banks = std::move(read);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    CStringArray& names = isUser ? userNames : sharedNames;
    names.clear();
    const CAudioPresetBank& first = *banks.front();
    for (int32_t i = 0; i < first.presetCount(); ++i) {
        CString tag;
        CString title;
        CAudioPreset::splitName(first.preset(i)->name, tag, title);
        names.add(title);
    }
    if (CError* sendErr = sendEvent(CString("dynamic-list-updated"))) return QEL_PASS_NAMED(sendErr, fullName);
    if (CError* selectErr = updateSelectedItem()) return QEL_PASS_NAMED(selectErr, fullName);
    return nullptr;
}

CError* CQuickPresetSelector::onSharedBanksUpdate() {
    for (const bool isUser : {false, true}) {
        if (CError* err = readStoredList(getAttrString(isUser ? "store-name-user" : "store-name"), isUser, false)) {
            reportError(err);
            CError::destroy(err);
        }
    }
    return nullptr;
}

void CQuickPresetSelector::getItems(int32_t listId, CStringArray& items) {
    if (listId != 0) return;
    for (int32_t i = 0; i < sharedNames.count(); ++i) items.add(sharedNames[i]);
    if (userNames.count() == 0) return;
    items.add(CString(kSeparator));
    for (int32_t i = 0; i < userNames.count(); ++i) items.add(userNames[i]);
}

CError* CQuickPresetSelector::getItemParams(int32_t listId, int32_t position, CAttributeMap* params) {
    if (params == nullptr) return nullptr;
    params->clear();
    if (listId != 0 || position < 0) return nullptr;
    const int32_t shared = sharedNames.count();
    const bool isUser = position >= shared;
    params->getOrInsertCStr("selected-list").setFromText(isUser ? "preset-list-user" : "preset-list");
    params->getOrInsertCStr("selected-index").setText(fromInt(isUser ? position - shared - 1 : position, 1, 10));
    return nullptr;
}

CError* CQuickPresetSelector::onPopupResult(CAttributeMap* parameters) {
    if (CError* err = CButton::onPopupResult(parameters)) return QEL_PASS_NAMED(err, fullName);
    CUIParam* title = titleParam();
    if (title == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    }
    const bool isUser = textParam(parameters, "selected-list") == CString("preset-list-user");
    const CStoredPresetList::Banks& banks = isUser ? userBanks : sharedBanks;
    if (registryListenerId == 0 || banks.empty()) return nullptr;
    bool ok = false;
    const int32_t index = toInt(textParam(parameters, "selected-index"), 0, &ok);
    const CAudioPresetBank& first = *banks.front();
    if (!ok || index < 0 || index >= first.presetCount()) return nullptr;
    const bool single = title->updateActive() && title->bridge != nullptr && title->bridge->isSingleGroup();
    const uint32_t group = single ? UINT32_MAX : static_cast<uint32_t>(title->group);
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        client->activatePreset(registryListenerId, *first.preset(index), group);
    }
    return nullptr;
}

CError* CQuickPresetSelector::selectNextItem(int32_t step, bool combine) {
    CStringArray names;
    names.assign(sharedNames);
    for (int32_t i = 0; i < userNames.count(); ++i) names.add(userNames[i]);
    const int32_t count = names.count();
    CUIParam* title = titleParam();
    if (title == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    }
    CString text;
    title->getValueText(0, text, -1, -1);
    const int32_t base = std::max(combinedPositionOf(text), 0);
    int32_t next = base + step;
    if (next < 0) next = count - 1;
    if (next >= count) next = 0;
    currentPosition = next;
    const int32_t shared = sharedNames.count();
    CAttributeMap result;
    result.getOrInsertCStr("index").setInt(next);
    result.getOrInsertCStr("combine-changes").setInt(combine ? 1 : 0);
    result.getOrInsertCStr("selected-list").setFromText(next < shared ? "preset-list" : "preset-list-user");
    result.getOrInsertCStr("selected-index").setInt(next < shared ? next : next - shared);
    if (CError* err = runEventParams(CString("popup-result"), &result)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CQuickPresetSelector::updateTitle() {
    const CString forced = getAttrString("forced-title");
    const CString filter = getAttrString("forced-title-filter");
    CString shown = forced;
    if (CUIParam* title = titleParam()) {
        CString text;
        title->getValueText(0, text, -1, -1);
        if (forced.isEmpty() || !matchWildcard(text, filter)) shown = text;
    }
    if (CError* err = setAttribute(CString("title"), shown, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateSelectedItem()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

int32_t CQuickPresetSelector::combinedPositionOf(const CString& text) const {
    const int32_t shared = sharedNames.count();
    const int32_t count = shared + userNames.count();
    auto nameAt = [&](int32_t q) -> const CString& { return q < shared ? sharedNames[q] : userNames[q - shared]; };
    if (currentPosition >= 0 && currentPosition < count && nameAt(currentPosition) == text) return currentPosition;
    for (int32_t q = 0; q < count; ++q) {
        if (nameAt(q) == text) return q;
    }
    return -1;
}

CError* CQuickPresetSelector::updateSelectedItem() {
    int32_t position = -1;
    if (CUIParam* title = titleParam()) {
        CString text;
        title->getValueText(0, text, -1, -1);
        const int32_t q = combinedPositionOf(text);
        // The popup shows the separator between the shared and the user titles.
        if (q >= 0) position = q < sharedNames.count() ? q : q + 1;
    }
    if (!getAttrString("selected-item").isEmpty() && getAttrInt("selected-item") == position) return nullptr;
    if (CError* err = setAttrInt(CString("selected-item"), position, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CQuickPresetSelector::attrForcedTitle(CAttributeValue* /*value*/) { return updateTitle(); }

CError* CQuickPresetSelector::attrForcedTitleFilter(CAttributeValue* /*value*/) { return updateTitle(); }

CError* CQuickPresetSelector::onUIParamUpdate(const UIParamUpdate& update) {
    if (CError* err = CButton::onUIParamUpdate(update)) return QEL_PASS_NAMED(err, fullName);
    if (update.id == titleHandle) {
        if (CError* err = updateTitle()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

}  // namespace qel
