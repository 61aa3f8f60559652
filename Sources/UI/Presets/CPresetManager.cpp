// CPresetManager: life cycle, registry answers, the stored list and the list refill.
#include "Sources/UI/Presets/CPresetManager.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Presets/CFileDialog.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

CObject* CPresetManager::create(CClassTable* table) { return createObject<CPresetManager>(table); }

namespace {

using Plain = CError* (CPresetManager::*)();
using Mapped = CError* (CPresetManager::*)(CAttributeMap*);

// Event name and member function of one class-table entry. MappedRow is the same for handlers that
// take the event's parameters; the two pointer types differ and cannot share a table.
struct PlainRow {
    const char* event;
    Plain handler;
};
struct MappedRow {
    const char* event;
    Mapped handler;
};

// The window's events in class-table order; each handler's error gets this class's location.
constexpr PlainRow kPlainRows[] = {
    {"bank-can-rename", &CPresetManager::onBankCanRename},
    {"bank-delete", &CPresetManager::onBankDelete},
    {"bank-load", &CPresetManager::onBankLoad},
    {"bank-rename", &CPresetManager::onBankRename},
    {"bank-save", &CPresetManager::onBankSave},
    {"preset-activate", &CPresetManager::onPresetActivate},
    {"preset-can-rename", &CPresetManager::onPresetCanRename},
    {"preset-delete", &CPresetManager::onPresetDelete},
    {"preset-load", &CPresetManager::onPresetLoad},
    {"preset-rename", &CPresetManager::onPresetRename},
    {"preset-replace", &CPresetManager::onPresetReplace},
    {"preset-save", &CPresetManager::onPresetSave},
    {"preset-set-default", &CPresetManager::onPresetSetDefault},
    {"preset-update", &CPresetManager::onPresetUpdate},
    {"shared-banks-update", &CPresetManager::onSharedBanksUpdate},
};
// Handlers listed here receive the event's attribute map. A handler belongs in the table that
// matches its signature, because the rows are registered with setEventParams instead of setEvent.
constexpr MappedRow kMappedRows[] = {
    {"bank-add", &CPresetManager::onBankAdd},
    {"file-dialog-error", &CPresetManager::onFileDialogError},
    {"perform-bank-load", &CPresetManager::onPerformBankLoad},
    {"perform-bank-save", &CPresetManager::onPerformBankSave},
    {"perform-preset-load", &CPresetManager::onPerformPresetLoad},
    {"perform-preset-save", &CPresetManager::onPerformPresetSave},
    {"preset-add", &CPresetManager::onPresetAdd},
    {"raise-error-later", &CPresetManager::onRaiseErrorLater},
};

// Handlers by row index (a reference to an array element is no template argument everywhere).
template <size_t index>
CError* forwardPlain(CObject* o) {
    // The row is picked by the template argument, so each instance is an ordinary function without
    // captured state that can be handed to setEvent.
    const PlainRow& row = kPlainRows[index];
    auto* window = static_cast<CPresetManager*>(o);
    if (CError* err = (window->*row.handler)()) return QEL_PASS_NAMED(err, window->fullName);
    return nullptr;
}

template <size_t index>
CError* forwardMapped(CObject* o, CAttributeMap* parameters) {
    const MappedRow& row = kMappedRows[index];
    auto* window = static_cast<CPresetManager*>(o);
    if (CError* err = (window->*row.handler)(parameters)) return QEL_PASS_NAMED(err, window->fullName);
    return nullptr;
}

// The fold over the comma operator registers the rows from left to right, in table order. Each
// index yields its own forwardPlain instance, so the 15 plain rows use the indices 0 to 14.
template <size_t... I>
void setPlainRows(CClassTable* table, std::index_sequence<I...>) {
    (table->setEvent(kPlainRows[I].event, &forwardPlain<I>), ...);
}
template <size_t... I>
void setMappedRows(CClassTable* table, std::index_sequence<I...>) {
    (table->setEventParams(kMappedRows[I].event, &forwardMapped<I>), ...);
}

}  // namespace

void CPresetManager::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    // The sequence length comes from the array itself: a new table row is registered without any
    // change here.
    setPlainRows(table, std::make_index_sequence<std::size(kPlainRows)>());
    setMappedRows(table, std::make_index_sequence<std::size(kMappedRows)>());
}

// The bridge knows its owner from construction on, while its target follows only in initChilds
// once the store name is known.
CPresetManager::CPresetManager() { listBridge.setOwner(this); }

// The bridge detaches in its destructor when release did not run.
CPresetManager::~CPresetManager() = default;

CError* CPresetManager::init() {
    if (CError* err = CWinDrag::init()) return QEL_PASS_NAMED(err, fullName);
    isCheckRouting = getAttrBool("is-check-routing-compatibility");
    isMidSide = getAttrBool("is-mid-side");
    isSidechain = getAttrBool("is-sidechain");
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    // groupSelector may stay null; groupArgument covers that case.
    if (CError* err = findObjectByAttr(groupSelector, CString("group-selector"), false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    isGlobalData = getAttrBool("is-global-data");
    // The left names are the result events that CPresetFile::fileRequest puts into a dialog
    // request, and the right ones are this window's handlers. The window listens to itself, so the
    // two name sets must stay in step with that function and with kMappedRows.
    static const char* const kResults[][2] = {{"on-bank-load", "perform-bank-load"},
                                              {"on-bank-save", "perform-bank-save"},
                                              {"on-preset-load", "perform-preset-load"},
                                              {"on-preset-save", "perform-preset-save"}};
    for (const auto& pair : kResults) listenObject(fullName, CString(pair[0]), CString(pair[1]));
    listenObject(fullName, CString(CFileDialog::kFailedEvent), CString("file-dialog-error"));
    return nullptr;
}

// Order matters here: the views are looked up first, then the registry and the store are attached,
// and the closing refill uses all of them.
CError* CPresetManager::initChilds() {
    if (CError* err = CWinDrag::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const auto findList = [this](const char* attr) -> CTextView* {
        // The leading dot is put before the attribute's value, so "x.list" is looked up as
        // ".x.list".
        CString path(".");
        append(path, getAttrString(attr));
        return dynamic_cast<CTextView*>(findObject(path));
    };
    // A null bank list is a supported layout: the window then works on the first user bank alone,
    // see userBankIndex and onPresetUpdate.
    bankList = findList("bank-list-path");
    presetList = findList("preset-list-path");
    // The preset list is required, as the code below and onPresetUpdate use it without further
    // tests.
    if (presetList == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CPresetManager_initChilds_NoPresetList No preset list view found.");
    }
    if (bankList != nullptr) {
        // Selecting another bank refills the preset rows through "preset-update"; an edited row
        // text arrives as a rename.
        listenObject(bankList->fullName, CString("selected-paragraph-changed"), CString("preset-update"));
        listenObject(bankList->fullName, CString("paragraph-text-changed"), CString("bank-rename"));
    }
    listenObject(presetList->fullName, CString("paragraph-dbl-clicked"), CString("preset-activate"));
    listenObject(presetList->fullName, CString("selected-paragraph-changed"), CString("preset-update"));
    listenObject(presetList->fullName, CString("paragraph-text-changed"), CString("preset-rename"));

    // Builds ".<attribute>.<name>", for example ".buttons.add" for the attribute value "buttons".
    // A button that is not found stays null and is skipped when the states are set.
    const auto findButton = [this](const char* pathAttr, const char* name) -> CView* {
        CString path(".");
        append(path, getAttrString(pathAttr));
        append(path, CString("."));
        append(path, CString(name));
        return dynamic_cast<CView*>(findObject(path));
    };
    bankAdd = findButton("bank-buttons-path", "add");
    bankDelete = findButton("bank-buttons-path", "delete");
    bankLoad = findButton("bank-buttons-path", "load");
    bankSave = findButton("bank-buttons-path", "save");
    presetAdd = findButton("preset-buttons-path", "add");
    presetDelete = findButton("preset-buttons-path", "delete");
    presetReplace = findButton("preset-buttons-path", "replace");
    presetLoad = findButton("preset-buttons-path", "load");
    presetSave = findButton("preset-buttons-path", "save");
    presetActivate = findButton("preset-buttons-path", "activate");
    presetSetDefault = findButton("preset-buttons-path", "set-default");

    const CString registry = getAttrString("param-registry");
    if (!registry.isEmpty()) {
        if (CAudioInterfaceClient* client = interfaceClient.get()) {
            client->listenRegistry(registry, this, &registryListenerId);
        }
    }
    // Must be set before the next line, which passes the address of this member; a local string
    // would be gone after the call.
    storeName = getAttrString("store-name");
    if (!storeName.isEmpty()) listBridge.setTarget(&CStoredPresetList::store(isGlobalData), &storeName);
    // A list that cannot be read is reported but does not stop the window from opening.
    if (CError* err = readStoredList(true)) {
        reportError(err);
        CError::destroy(err);
    }
    // Needed although readStoredList refills on success: it returns earlier without a store name
    // or after a failed read, and the rows and button states must be set then too.
    if (CError* err = onPresetUpdate()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CPresetManager::release() {
    listBridge.setTarget(nullptr, nullptr);
    if (registryListenerId != 0) {
        if (CAudioInterfaceClient* client = interfaceClient.tryGet()) client->unlistenRegistry(registryListenerId);
        registryListenerId = 0;
    }
    // Answers that still arrive after this find no entry for their tag and are dropped.
    pendingRequests.clear();
    CWinDrag::release();
}

// Null until the registry has given an id, so callers need only one test before they send a
// request.
CParamInterfaceClient* CPresetManager::listeningClient() {
    if (registryListenerId == 0) return nullptr;
    return interfaceClient.get();
}

// UINT32_MAX stands for "no group selector"; otherwise the selector's current index is passed on.
uint32_t CPresetManager::groupArgument() const {
    return groupSelector != nullptr ? static_cast<uint32_t>(groupSelector->groupIndex) : UINT32_MAX;
}

// -1 without a list, the value the callers also treat as no selection.
int32_t CPresetManager::bankRow() const {
    return bankList != nullptr ? bankList->wrapper->selectedParagraph : -1;
}

int32_t CPresetManager::presetRow() const {
    return presetList != nullptr ? presetList->wrapper->selectedParagraph : -1;
}

// The first two bank rows are the session and factory banks, so row 2 is user bank 0 and row 3 is
// user bank 1. Rows 0 and 1 give -2 and -1, which are no valid index. Without a bank list the
// answer is always the first user bank.
int32_t CPresetManager::userBankIndex() const { return bankList != nullptr ? bankRow() - 2 : 0; }

CValueList* CPresetManager::valueListOf(CTextView* list) const {
    return list != nullptr ? list->textSourceValueList.tryGet() : nullptr;
}

void CPresetManager::showRow(CTextView* list, int32_t row) {
    if (list == nullptr) return;
    list->wrapper->selectParagraph(row);
    // Keeps the selected row centred for one more unit of the UI clock, so the list goes on
    // following it after this call.
    list->centerSelectionUntil = uiClock + 1.0;
    if (list->area != nullptr) queueAreaContentUpdate(list->area->store, list->area);
}

// ---- Registry answers ---------------------------------------------------------------------------

void CPresetManager::onRegistryUpdate(bool factory, const CString& id, const CStringArray& names,
                                      uint32_t current) {
    registryId = id;
    // Factory and session names arrive in separate calls. Only the session call carries a
    // meaningful current program, so a factory update leaves currentProgram alone.
    if (factory) {
        factoryNames.assign(names);
    } else {
        sessionNames.assign(names);
        currentProgram = static_cast<int32_t>(current);
    }
    // This callback returns nothing, so an error ends here: it is reported and then destroyed.
    if (CError* err = onPresetUpdate()) {
        reportError(err);
        CError::destroy(err);
    }
}

void CPresetManager::onPresetData(uint32_t tag, const CAudioPreset& preset) {
    // The tag ties the answer to the request that asked for it. Each entry is removed on its first
    // answer, so a repeated or unknown tag has no effect.
    const auto found = pendingRequests.find(tag);
    if (found == pendingRequests.end()) return;
    // Copied, because the erase on the next line destroys the map's entry.
    const Request request = found->second;
    pendingRequests.erase(found);
    if (request.intoUserBank) {
        // The list may have been re-read since the request: the bank is the one at the asked
        // index while it still has the asked name, else the first bank of that name; without
        // one the answer is dropped.
        int32_t i = request.userBank;
        const int32_t banks = static_cast<int32_t>(userBanks.size());
        if (i < 0 || i >= banks || userBanks[i]->name != request.userBankName) {
            i = -1;
            for (int32_t k = 0; k < banks && i < 0; ++k) {
                if (userBanks[k]->name == request.userBankName) i = k;
            }
        }
        if (i < 0) return;
        CAudioPresetBank& bank = *userBanks[i];
        const int32_t count = bank.presetCount();
        const int32_t sel = presetRow();
        // The selected row is checked against the bank as it is now, since the view may still show
        // rows from before a re-read.
        const bool selected = sel >= 0 && sel < count;
        if (request.replace && !selected) return;  // the preset to update vanished
        int32_t position = count;
        CAudioPreset* target = nullptr;
        CString name;
        if (request.replace) {
            position = sel;
            target = bank.preset(sel);
            // The name is saved before assign overwrites the target and put back afterwards, so an
            // update changes the sound data but not the title.
            name = target->name;
        } else {
            // With 5 presets and row 2 selected, an insert lands at 2 and pushes the old one down;
            // without insert or selection the position is 5, the end.
            position = request.insert && selected ? sel : count;
            // New names carry the registry id in front of the colon, the form that splitName takes
            // apart and that the registry check on loading compares.
            name = registryId;
            append(name, CString(":"));
            append(name, getAttrString("defpresetname"));
            target = insertPreset(bank, position);
        }
        target->assign(preset);
        target->name = name;
        // A failed write does not undo the change: the bank in memory keeps the preset and its row
        // is still shown below.
        if (CError* err = writeStoredList()) {
            reportError(err);
            CError::destroy(err);
        }
        showRow(presetList, position);
        // Only a flag is set, because the row may not be in the list yet; the next onPresetUpdate
        // opens the edit box after it has filled the rows.
        if (!request.replace) presetRenamePending = true;
        return;
    }
    CMemoryWriteBuffer buffer;
    if (CError* err = preset.write(buffer)) {
        reportError(err);
        CError::destroy(err);
    }
    CByteBuffer bytes;
    buffer.getData(bytes, true);
    if (request.presetToFile) {
        if (CError* err = writeFile(request.filePath, bytes, false)) {
            reportError(err);
            CError::destroy(err);
        }
    } else if (request.setDefault) {
        // Same item name and chunk type that CPluginControl reads as its default preset, so both
        // must change together.
        CStoredPresetList::store(isGlobalData).writeValue(CString("default-preset"), bytes, this, chunkId("aprs"));
    }
}

void CPresetManager::onBankData(uint32_t tag, const CAudioPresetBank& bank) {
    const auto found = pendingRequests.find(tag);
    if (found == pendingRequests.end()) return;
    const Request request = found->second;
    pendingRequests.erase(found);
    // An answer whose request did not ask for a file has been taken out of the table already and
    // is otherwise ignored.
    if (!request.bankToFile) return;
    CMemoryWriteBuffer buffer;
    if (CError* err = bank.write(buffer)) {
        reportError(err);
        CError::destroy(err);
    }
    CByteBuffer bytes;
    buffer.getData(bytes, true);
    if (CError* err = writeFile(request.filePath, bytes, true)) {
        reportError(err);
        CError::destroy(err);
    }
}

// ---- Stored list ----------------------------------------------------------------------------------

CError* CPresetManager::writeStoredList() {
    // Without a store name the user banks live in memory only, and that counts as success.
    if (storeName.isEmpty()) return nullptr;
    CError* err = CStoredPresetList::write(storeName, isGlobalData, userBanks, this);
    if (err == nullptr) return nullptr;
    CString reason;
    CError* shown = QEL_PASS_NAMED(err, fullName);
    reportError(shown);
    errorToText(shown, reason, false);
    CString message("The preset list could not be written: ");
    append(message, trimmed(reason));
    // If even raising the message fails, that error is returned instead; either way the caller
    // learns that the list was not written.
    if (CError* raised = raiseError("error-list-save", message)) return raised;
    return QEL_ERROR_NAMED(fullName, "@qelstr_CPresetManager_writeStoredList_Failed The preset list '%1' was not written.",
                           storeName);
}

CError* CPresetManager::readStoredList(bool forceReload) {
    const CString name = getAttrString("store-name");
    if (name.isEmpty()) return nullptr;
    if (CError* err = CStoredPresetList::read(name, isGlobalData, userBanks, forceReload)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // The views are refilled at once, so they do not keep showing rows of the banks just replaced.
    if (CError* err = onPresetUpdate()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Reached when the stored list has been announced as changed. Errors are reported here and not
// returned, and the event itself always succeeds.
CError* CPresetManager::onSharedBanksUpdate() {
    if (CError* err = readStoredList(false)) {
        reportError(err);
        CError::destroy(err);
    }
    return nullptr;
}

// ---- Rows and buttons -------------------------------------------------------------------------------

void CPresetManager::listUserBankPresets(int32_t bankIndex, CStringArray& names) {
    // Also covers callers that pass 0 while there is no user bank: names is then left unchanged.
    if (bankIndex < 0 || bankIndex >= static_cast<int32_t>(userBanks.size())) return;
    const CAudioPresetBank& bank = *userBanks[bankIndex];
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        const CAudioPreset* preset = bank.preset(i);
        CString tag;
        CString title;
        CAudioPreset::splitName(preset->name, tag, title);
        // Presets without matching channel pairs are marked, not left out. "Lead" becomes
        // "[N/A](n/a) Lead", and row numbers stay equal to preset indices, which onPresetData
        // relies on.
        if (isCheckRouting && !preset->findMSPairs(isMidSide, isSidechain)) {
            CString marked("[N/A](n/a) ");
            append(marked, title);
            title = marked;
        }
        names.add(title);
    }
}

// Single refill point for both lists and all buttons: bank rows, preset rows, selection, button
// states and last the pending edit boxes. Later steps read the selection the earlier ones settled.
CError* CPresetManager::onPresetUpdate() {
    CValueList* presetValues = valueListOf(presetList);
    if (presetValues == nullptr) return nullptr;
    // The active mark is cleared first, because it refers to the old rows; it comes back further
    // down only for the session bank.
    presetList->wrapper->setActiveParagraph(-1);
    CStringArray rows;
    bool showCurrent = false;
    CValueList* bankValues = valueListOf(bankList);
    int32_t bank = -1;
    if (bankValues != nullptr) {
        CStringArray banks;
        // These two rows are the reason for the offset of 2 used here and in userBankIndex; adding
        // a fixed row means changing both.
        banks.add(CString("Session Bank"));
        banks.add(CString("Factory ROM"));
        for (const auto& b : userBanks) banks.add(b->name);
        if (CError* err = bankValues->setEntries(banks)) return QEL_PASS_NAMED(err, fullName);
        // The selection is corrected to the new rows before bankRow reads it, otherwise a deleted
        // last bank could still be selected.
        if (CError* fixErr = bankList->fixSelectedParagraph(false)) return QEL_PASS_NAMED(fixErr, fullName);
        bank = bankRow();
        if (bank >= 2) {
            // Bank row 3, for example, lists userBanks[1].
            listUserBankPresets(bank - 2, rows);
        } else if (registryListenerId != 0 && bank >= 0) {
            const CStringArray& names = bank == 1 ? factoryNames : sessionNames;
            for (int32_t i = 0; i < names.count(); ++i) {
                CString tag;
                CString title;
                CAudioPreset::splitName(names[i], tag, title);
                rows.add(title);
            }
            showCurrent = bank == 0;
        }
    } else {
        listUserBankPresets(0, rows);
    }
    if (CError* err = presetValues->setEntries(rows)) return QEL_PASS_NAMED(err, fullName);
    // Jumps to the current program only once, so later refills leave the user's selection alone.
    // The flag stays set until the program has a row: program 4 with 3 names keeps waiting for a
    // longer list.
    if (showCurrent && isCurrentRowPending && currentProgram >= 0 && currentProgram < rows.count()) {
        isCurrentRowPending = false;
        showRow(presetList, currentProgram);
    }
    if (CError* fixErr = presetList->fixSelectedParagraph(false)) return QEL_PASS_NAMED(fixErr, fullName);
    if (showCurrent) presetList->wrapper->setActiveParagraph(currentProgram);

    // Without a bank list the rows shown are those of the first user bank, so the editing buttons
    // follow the user bank rules.
    const bool user = bankValues == nullptr || bank >= 2;
    const bool factory = bank == 1;
    // An empty list may show a placeholder title as a paragraph, so the paragraph count alone does
    // not prove that a real preset is selected.
    const bool selected = !presetList->isNoItemsTitleShown && presetList->wrapper->paragraphCount() > 0 &&
                          presetRow() >= 0;
    // Editing needs a user bank, and delete and replace also need a selected row. Load is open for
    // any user bank, needs a selected row in the session bank and is never available for the
    // factory bank: there !user is true and factory is true, so it is disabled.
    const struct {
        CView* button;
        bool disabled;
    } states[] = {
        {bankAdd, false},
        {bankDelete, !user},
        {bankLoad, false},
        {bankSave, false},
        {presetAdd, !user},
        {presetDelete, !(user && selected)},
        {presetReplace, !(user && selected)},
        {presetLoad, !user && (factory || !selected)},
        {presetSave, !selected},
        {presetActivate, !selected},
        {presetSetDefault, !selected},
    };
    for (const auto& state : states) {
        if (state.button == nullptr) continue;
        // An error on one button is reported and the loop goes on, so the remaining buttons still
        // get their state.
        if (CError* stateErr = state.button->setDisabled(state.disabled)) {
            reportError(stateErr);
            CError::destroy(stateErr);
        }
    }
    // Edit boxes open last, when rows and selection are final. Each flag is cleared before its box
    // is opened, so a failure or another refill does not open it again.
    if (bankRenamePending) {
        bankRenamePending = false;
        if (bankList != nullptr) {
            if (CError* editErr = bankList->beginEditBox(-1, true)) return QEL_PASS_NAMED(editErr, fullName);
        }
    }
    if (presetRenamePending) {
        presetRenamePending = false;
        if (CError* editErr = presetList->beginEditBox(-1, true)) return QEL_PASS_NAMED(editErr, fullName);
    }
    return nullptr;
}

}  // namespace qel
