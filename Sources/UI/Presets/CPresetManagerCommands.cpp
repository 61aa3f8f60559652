// CPresetManager: the bank and preset commands and the file commands.
#include <iterator>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Presets/CFileDialog.h"
#include "Sources/UI/Presets/CPresetFile.h"
#include "Sources/UI/Presets/CPresetManager.h"
#include "Sources/UI/Text/CTextView.h"

namespace qel {

namespace {

// Carries out the window's bank and preset commands. Most handlers branch on userBankIndex(): -2
// is the session bank, -1 the factory bank, 0 and up a user bank, and -3 means a bank list without
// a selected row. User banks are edited in memory and then written with writeStoredList(). For
// session and factory data a handler files a Request under a new tag and asks the client, and the
// work ends when the answer arrives. File commands take two steps: one handler opens the dialog,
// and an onPerform handler later works on the chosen path.
bool boolParam(CAttributeMap* parameters, const char* name) {
    if (parameters == nullptr) return false;
    auto* node = parameters->find(name);
    return node != nullptr && node->value.getBool(false);
}

// A null map, a missing attribute and an empty text all come back as an empty string, so callers
// test only isEmpty().
CString textParam(CAttributeMap* parameters, const char* name) {
    if (parameters == nullptr) return CString();
    auto* node = parameters->find(name);
    return node != nullptr ? CString(node->value.toString()) : CString();
}

// "path" immediately followed by "filename"; empty when no file was named.
CString chosenFile(CAttributeMap* parameters) {
    const CString name = textParam(parameters, "filename");
    if (name.isEmpty()) return CString();
    CString file = textParam(parameters, "path");
    // No separator is added, so "path" must bring its own: "/a/" and "b" give "/a/b", while "/a"
    // and "b" would give "/ab".
    append(file, name);
    return file;
}

// Gives an empty string for a null list, for row -1 and for a row past the end, so callers may
// pass bankRow() or presetRow() straight in.
CString paragraphText(CTextView* list, int32_t row) {
    if (list == nullptr || row < 0 || row >= list->wrapper->paragraphCount()) return CString();
    return list->wrapper->getParagraph(row).text;
}

// Takes ownership of err and ends it here. Handlers use it where the command should carry on
// although a step failed, for instance when the edit is already made in memory.
void logAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

CByteBuffer bytesOf(CMemoryWriteBuffer& buffer) {
    CByteBuffer bytes;
    buffer.getData(bytes, true);
    return bytes;
}

}  // namespace

// Position may run from 0 to the old preset count, where the last value appends. With A, B, C and
// position 1 the new preset E is added last, then trades places with C and with B, giving A, E, B,
// C. The returned pointer still belongs to the bank.
CAudioPreset* CPresetManager::insertPreset(CAudioPresetBank& bank, int32_t position) {
    bank.addPreset();
    // Move the new empty preset from the end to its place by exchanging neighbours (no copies).
    for (int32_t j = bank.presetCount() - 1; j > position; --j) bank.preset(j)->swap(*bank.preset(j - 1));
    return bank.preset(position);
}

// Moves the preset to the end by swaps and cuts the end off: removing 1 from A, B, C gives A, C, B
// and then A, C. Callers check the position first, because one past the end would skip the loop
// and still drop the last preset.
void CPresetManager::removePreset(CAudioPresetBank& bank, int32_t position) {
    for (int32_t j = position; j + 1 < bank.presetCount(); ++j) bank.preset(j)->swap(*bank.preset(j + 1));
    bank.resize(bank.presetCount() - 1);
}

CError* CPresetManager::raiseError(const char* event, const CString& message) {
    return raiseError(CString(event), message);
}

CError* CPresetManager::raiseError(const CString& event, const CString& message) {
    CAttributeMap parameters;
    // The attribute is left out entirely for an empty message, since setting it to empty text
    // would override the template's own.
    if (!message.isEmpty()) parameters.getOrInsert("title-message")->value.setText(message);
    if (CParamInterfaceClientConnector::isDeliveringOnThisThread()) {
        // Inside a reply: the message window runs from the pump, once the delivery is over.
        parameters.getOrInsert("error-event")->value.setText(event);
        postBridgedEvent(fullName, CString("raise-error-later"), &parameters);
        // Null here means only that the event was posted; an error from running it later comes out
        // of onRaiseErrorLater() instead.
        return nullptr;
    }
    if (CError* err = runCommand(event, &parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Second half of a postponed raiseError(). It goes through raiseError() again, so if a delivery is
// running on this thread at that moment, the event is posted once more rather than run inside it.
CError* CPresetManager::onRaiseErrorLater(CAttributeMap* parameters) {
    const CString event = textParam(parameters, "error-event");
    if (event.isEmpty()) return nullptr;
    return raiseError(event, textParam(parameters, "title-message"));
}

// The result does not tell whether the file was written: a failed write is reported and shown, and
// then gives null as well. An error comes back only when raising the message event itself fails.
CError* CPresetManager::writeFile(const CString& path, const CByteBuffer& bytes, bool isBank) {
    CError* err = CPresetFile::writeChunkFile(path, bytes, chunkId(isBank ? "abnk" : "aprs"));
    if (err == nullptr) return nullptr;
    reportError(err);
    // The text is built from err, so this must come before err is destroyed.
    const CString message = CPresetFile::saveFailureMessage(path, err);
    CError::destroy(err);
    return raiseError(isBank ? "error-bank-save" : "error-preset-save", message);
}

// ---- Banks ----------------------------------------------------------------------------------------

CError* CPresetManager::onBankAdd(CAttributeMap* parameters) {
    if (bankList == nullptr) return nullptr;
    auto bank = std::make_unique<CAudioPresetBank>();
    bank->name = getAttrString("defbankname");
    // Taken before the bank is added, so it is the row the new last bank will get: with 3 user
    // banks at rows 2 to 4 this is 5.
    int32_t row = static_cast<int32_t>(userBanks.size()) + 2;
    if (boolParam(parameters, "is-insert")) {
        // Inserting puts the new bank at the selected row and pushes that bank down. With row 3
        // selected it goes to index 1 and shows at row 3. The session and factory rows, or no
        // selection, count as row 2, the first user bank.
        row = bankRow() < 2 ? 2 : bankRow();
        if (row - 2 > static_cast<int32_t>(userBanks.size())) row = static_cast<int32_t>(userBanks.size()) + 2;
        userBanks.insert(userBanks.begin() + (row - 2), std::move(bank));
    } else {
        userBanks.push_back(std::move(bank));
    }
    logAndDrop(writeStoredList());
    showRow(bankList, row);
    bankRenamePending = true;
    return nullptr;
}

CError* CPresetManager::onBankCanRename() {
    // Rows 0 and 1 are fixed banks and -1 is no selection, so only user bank rows open the edit
    // box.
    if (bankList == nullptr || bankRow() < 2) return nullptr;
    if (CError* err = bankList->beginEditBox(-1, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CPresetManager::onBankRename() {
    const int32_t row = bankRow();
    if (row < 2 || row - 2 >= static_cast<int32_t>(userBanks.size())) return nullptr;
    // The edited row's text becomes the name. It is read before the store is written, because the
    // store's notification refills the list.
    userBanks[row - 2]->name = paragraphText(bankList, row);
    logAndDrop(writeStoredList());
    return nullptr;
}

CError* CPresetManager::onBankDelete() {
    const int32_t row = bankRow();
    // Rows and userBanks are filled separately, so the row is checked against the banks held now
    // before it is used as an index.
    if (row < 2 || row - 2 >= static_cast<int32_t>(userBanks.size())) return nullptr;
    userBanks.erase(userBanks.begin() + (row - 2));
    logAndDrop(writeStoredList());
    return nullptr;
}

// ---- Presets ----------------------------------------------------------------------------------------

CError* CPresetManager::requestCapture(bool insert, bool replace) {
    if (registryListenerId == 0 || registryId.isEmpty()) return nullptr;
    if (bankList != nullptr && bankRow() < 2) return nullptr;
    // Without a bank list the window works on user bank 0, which must exist for the index check
    // below to pass. The new bank is not stored here, only held in memory.
    if (userBanks.empty()) userBanks.push_back(std::make_unique<CAudioPresetBank>());
    const int32_t i = userBankIndex();
    if (i < 0 || i >= static_cast<int32_t>(userBanks.size())) return nullptr;
    CParamInterfaceClient* client = listeningClient();
    if (client == nullptr) return nullptr;
    const uint32_t tag = nextTag();
    // The request is filled in completely before the client is asked, so the answer finds a
    // finished record under its tag however soon it comes. It holds the target bank but no preset
    // row.
    Request& request = pendingRequests[tag];
    request.intoUserBank = true;
    request.insert = insert;
    request.replace = replace;
    request.userBank = i;
    request.userBankName = userBanks[i]->name;
    client->requestPreset(registryListenerId, tag, false, UINT32_MAX, groupArgument());
    return nullptr;
}

CError* CPresetManager::onPresetAdd(CAttributeMap* parameters) {
    return requestCapture(boolParam(parameters, "is-insert"), false);
}

CError* CPresetManager::onPresetReplace() { return requestCapture(false, true); }

CError* CPresetManager::onPresetCanRename() {
    // Only the factory bank is barred here. Session rows may be edited, since onPresetRename()
    // hands their new name to the client.
    if (bankList != nullptr && bankRow() == 1) return nullptr;
    if (CError* err = presetList->beginEditBox(-1, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CPresetManager::onPresetRename() {
    const int32_t p = presetRow();
    if (p < 0) return nullptr;
    const int32_t i = userBankIndex();
    const CString typed = paragraphText(presetList, p);
    // Session programs belong to the audio side, so the new name is sent there and nothing held in
    // this window is changed. The factory bank (-1) and a missing bank row (-3) fall through to
    // the range check and end there.
    if (i == -2) {
        if (CParamInterfaceClient* client = listeningClient()) {
            client->renamePreset(registryListenerId, static_cast<uint32_t>(p), typed);
        }
        return nullptr;
    }
    if (i < 0 || i >= static_cast<int32_t>(userBanks.size()) || p >= userBanks[i]->presetCount()) return nullptr;
    CAudioPreset* preset = userBanks[i]->preset(p);
    CString tag;
    CString title;
    CAudioPreset::splitName(preset->name, tag, title);
    // The list shows only titles, so the typed text replaces the title and the old tag is put back
    // in front: tag "Bass" and typed "New" give "Bass:New", an empty tag gives ":New".
    append(tag, CString(":"));
    append(tag, typed);
    preset->name = tag;
    logAndDrop(writeStoredList());
    return nullptr;
}

CError* CPresetManager::onPresetDelete() {
    // The bankList test matters: without a list bankRow() is -1, yet deleting from user bank 0
    // must still work.
    if (bankList != nullptr && bankRow() < 2) return nullptr;
    const int32_t i = userBankIndex();
    const int32_t p = presetRow();
    if (i < 0 || i >= static_cast<int32_t>(userBanks.size()) || p < 0 || p >= userBanks[i]->presetCount()) {
        return nullptr;
    }
    removePreset(*userBanks[i], p);
    logAndDrop(writeStoredList());
    if (bankList != nullptr) {
        if (CError* err = bankList->fixSelectedParagraph(true)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CPresetManager::onPresetActivate() {
    CParamInterfaceClient* client = listeningClient();
    const int32_t p = presetRow();
    // Without a chosen row there is nothing to activate (not even "no program").
    if (client == nullptr || p < 0) return nullptr;
    const int32_t bank = bankRow();
    if (bankList != nullptr && bank == 0) {
        client->setCurrentProgram(registryListenerId, static_cast<uint32_t>(p));
        return nullptr;
    }
    if (bankList != nullptr && bank == 1) {
        // The factory activation also makes the program of that number current (the session's
        // programs are numbered as the factory bank), so that the host and every list agree.
        client->activateFactoryPreset(registryListenerId, static_cast<uint32_t>(p));
        return nullptr;
    }
    const int32_t i = userBankIndex();
    // With a bank list but no selected bank row i is -3, so nothing is activated. Only user
    // presets are sent with the group argument; the session and factory calls above take just the
    // program number.
    if (i >= 0 && i < static_cast<int32_t>(userBanks.size()) && p < userBanks[i]->presetCount()) {
        client->activatePreset(registryListenerId, *userBanks[i]->preset(p), groupArgument());
    }
    return nullptr;
}

CError* CPresetManager::onPresetSetDefault() {
    const int32_t p = presetRow();
    if (p < 0) return nullptr;
    const int32_t i = userBankIndex();
    // Session and factory presets have to be fetched first, so the request is only marked with
    // setDefault and the answer completes it. A user preset is at hand and goes into the store
    // directly below.
    if (i < 0) {
        CParamInterfaceClient* client = listeningClient();
        if (client == nullptr) return nullptr;
        const uint32_t tag = nextTag();
        pendingRequests[tag].setDefault = true;
        client->requestPreset(registryListenerId, tag, bankRow() == 1, static_cast<uint32_t>(p), UINT32_MAX);
        return nullptr;
    }
    if (i >= static_cast<int32_t>(userBanks.size()) || p >= userBanks[i]->presetCount()) return nullptr;
    CMemoryWriteBuffer buffer;
    logAndDrop(userBanks[i]->preset(p)->write(buffer));
    CStoredPresetList::store(isGlobalData).writeValue(CString("default-preset"), bytesOf(buffer), this, chunkId("aprs"));
    return nullptr;
}

// ---- Files --------------------------------------------------------------------------------------------

namespace {

// Only opens the dialog. Reading and writing happen in the onPerform handlers, which receive the
// chosen name as event parameters.
CError* fileDialog(CObject* caller, CPresetFile::Command command, const CString& prefix, const CString& row) {
    return CFileDialog::instance().createDialog(caller, CPresetFile::fileRequest(command, prefix, row));
}

}  // namespace

CError* CPresetManager::onFileDialogError(CAttributeMap* parameters) {
    return raiseError("error-file-dialog", textParam(parameters, "title-message"));
}

CError* CPresetManager::onBankLoad() {
    if (CError* err = fileDialog(this, CPresetFile::Command::BankLoad, CString(), CString())) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CPresetManager::onBankSave() {
    if (bankList == nullptr) return nullptr;
    if (CError* err = fileDialog(this, CPresetFile::Command::BankSave, getAttrString("filename-prefix"),
                                 paragraphText(bankList, bankRow()))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CPresetManager::onPresetLoad() {
    if (CError* err = fileDialog(this, CPresetFile::Command::PresetLoad, CString(), CString())) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CPresetManager::onPresetSave() {
    if (CError* err = fileDialog(this, CPresetFile::Command::PresetSave, getAttrString("filename-prefix"),
                                 paragraphText(presetList, presetRow()))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CPresetManager::onPerformBankLoad(CAttributeMap* parameters) {
    const int32_t count = static_cast<int32_t>(userBanks.size());
    int32_t i = userBankIndex();
    // The loaded bank goes after the selected one. A session, factory or missing row becomes -1
    // and so leads to index 0; an index past the end is drawn back to the last bank, which is also
    // -1 when there are no banks.
    if (i < 0) i = -1;
    if (i >= count) i = count - 1;
    const CString file = chosenFile(parameters);
    if (file.isEmpty()) return nullptr;
    auto bank = std::make_unique<CAudioPresetBank>();
    // The file is read into a separate bank, so a failed load leaves userBanks as it was.
    if (CError* err = CPresetFile::loadBank(file, registryId, *bank)) {
        CError::destroy(err);
        return raiseError("error-bank-load", CString());
    }
    userBanks.insert(userBanks.begin() + (i + 1), std::move(bank));
    logAndDrop(writeStoredList());
    // The new bank has index i + 1 and user rows start at 2, hence i + 3. With row 3 selected i is
    // 1, the bank lands at index 2 and shows at row 4.
    showRow(bankList, i + 3);
    return nullptr;
}

CError* CPresetManager::onPerformPresetLoad(CAttributeMap* parameters) {
    const CString file = chosenFile(parameters);
    if (file.isEmpty()) return nullptr;
    auto preset = std::make_unique<CAudioPreset>();
    if (CError* err = CPresetFile::loadPreset(file, registryId, *preset)) {
        CError::destroy(err);
        return raiseError("error-preset-load", CString());
    }
    const int32_t i = userBankIndex();
    int32_t p = presetRow();
    // When the list shows its "no items" title, a selected row stands for no preset. With p at -1
    // the range check below passes even for an empty bank and the preset is inserted first.
    if (p < -1 || presetList->isNoItemsTitleShown || presetList->wrapper->paragraphCount() == 0) p = -1;
    // On the session row the preset is activated rather than inserted, and a refusal by the client
    // is shown as a wrong preset type.
    if (i == -2) {
        CParamInterfaceClient* client = listeningClient();
        if (client != nullptr && !client->activatePreset(registryListenerId, *preset, UINT32_MAX)) {
            return raiseError("error-preset-type", CString());
        }
        return nullptr;
    }
    if (i < 0 || i >= static_cast<int32_t>(userBanks.size()) || p >= userBanks[i]->presetCount()) return nullptr;
    // Inserts behind the selected preset: with row 2 selected the new one takes position 3. The
    // contents are assigned into the bank's own preset, as the loaded object is freed on return.
    insertPreset(*userBanks[i], p + 1)->assign(*preset);
    logAndDrop(writeStoredList());
    showRow(presetList, p + 1);
    return nullptr;
}

CError* CPresetManager::onPerformBankSave(CAttributeMap* parameters) {
    const CString file = chosenFile(parameters);
    if (file.isEmpty()) return nullptr;
    const int32_t i = userBankIndex();
    // Tests -1 and -2 by name, so that -3, no bank row, asks for nothing and ends at the range
    // check below.
    if (i == -1 || i == -2) {
        CParamInterfaceClient* client = listeningClient();
        if (client == nullptr) return nullptr;
        const uint32_t tag = nextTag();
        Request& request = pendingRequests[tag];
        request.bankToFile = true;
        // The path must travel with the request, since the file is written only when the answer
        // brings the bank.
        request.filePath = file;
        client->requestBank(registryListenerId, tag, i == -1);
        return nullptr;
    }
    if (i < 0 || i >= static_cast<int32_t>(userBanks.size())) return nullptr;
    CMemoryWriteBuffer buffer;
    logAndDrop(userBanks[i]->write(buffer));
    logAndDrop(writeFile(file, bytesOf(buffer), true));
    return nullptr;
}

CError* CPresetManager::onPerformPresetSave(CAttributeMap* parameters) {
    const CString file = chosenFile(parameters);
    const int32_t p = presetRow();
    if (file.isEmpty() || p < 0) return nullptr;
    const int32_t i = userBankIndex();
    if (i < 0) {
        CParamInterfaceClient* client = listeningClient();
        if (client == nullptr) return nullptr;
        const uint32_t tag = nextTag();
        Request& request = pendingRequests[tag];
        request.presetToFile = true;
        request.filePath = file;
        // The third argument picks the source: factory when row 1 is selected, otherwise the
        // session's program p.
        client->requestPreset(registryListenerId, tag, bankRow() == 1, static_cast<uint32_t>(p), UINT32_MAX);
        return nullptr;
    }
    if (i >= static_cast<int32_t>(userBanks.size()) || p >= userBanks[i]->presetCount()) return nullptr;
    CMemoryWriteBuffer buffer;
    logAndDrop(userBanks[i]->preset(p)->write(buffer));
    logAndDrop(writeFile(file, bytesOf(buffer), false));
    return nullptr;
}

}  // namespace qel
