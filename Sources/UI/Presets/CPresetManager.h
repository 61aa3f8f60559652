// CPresetManager ("ui:preset-manager"): the floating window in which the user manages the
// presets of one parameter registry: the session bank (the host's programs), the read-only
// factory bank and the user banks kept as a stored preset list.
#pragma once

#include <cstdint>
#include <map>

#include "Sources/Audio/Interface/CParamInterfaceClient.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Presets/CStoredPresetList.h"
#include "Sources/UI/Windows/CWinDrag.h"

namespace qel {

class CAttributeMap;
class CAudioInterfaceClient;
class CByteBuffer;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CValueList;

using CPresetManagerListBridge = CPresetListBridge<CPresetManager>;

// Source files (one class, split by concern):
//   CPresetManager.cpp          life cycle, registry answers, stored list, list refill
//   CPresetManagerCommands.cpp  bank and preset commands, file commands
//
// Attributes: "interface-client", "param-registry", "store-name", "is-global-data" (store of the
// list and of the default preset), "is-check-routing-compatibility", "is-mid-side",
// "is-sidechain", "group-selector" (optional CParamGroupSelector), "bank-list-path" (optional),
// "preset-list-path" (required), "bank-buttons-path", "preset-buttons-path", "defbankname",
// "defpresetname", "filename-prefix". The two lists are text views whose "text-source" is a
// value list: the window writes their rows into it.
//
// Bank rows: 0 "Session Bank", 1 "Factory ROM", r >= 2 user bank r - 2. Without a bank list
// the window works on user bank 0. Every change of the user banks is stored at once; the
// store's notification ("shared-banks-update") refills every window on the item, this one
// included. A store or file write that fails, and a file dialog that finds no chooser, are
// shown in the message window ("error-list-save", "error-bank-save", "error-preset-save",
// "error-file-dialog", with the reason as "title-message"); a change stays in memory and is
// written with the next successful store.
//
// Requests to the audio side (captures, saves of session and factory presets and banks, the
// default preset) wait in pendingRequests under their tag until the answer comes; an answer
// whose user bank moved in between goes to the bank of that name; one whose bank vanished, or
// whose replace target vanished, ends its request without touching anything.
//
// GUI thread only, except the bridge (see above).
class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    struct Request {
        bool presetToFile = false;
        bool bankToFile = false;
        bool intoUserBank = false;
        bool insert = false;
        bool replace = false;
        bool setDefault = false;
        CString filePath;
        int32_t userBank = -1;
        // The name of the captured-into bank when asked: an answer finds its bank again by
        // index and name (else by name alone), so that a re-read in between cannot send it
        // into another bank.
        CString userBankName;
    };

    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    CPresetManager();
    ~CPresetManager() override;

    CError* init() override;
    CError* initChilds() override;
    void release() override;

    // ---- Event handlers (CPresetManagerCommands.cpp unless noted) ---------------------------------
    virtual CError* onBankAdd(CAttributeMap* parameters);
    virtual CError* onBankCanRename();
    virtual CError* onBankDelete();
    virtual CError* onBankLoad();
    virtual CError* onBankRename();
    virtual CError* onBankSave();
    // The file dialog could not start a chooser: shown as "error-file-dialog" with its reason.
    virtual CError* onFileDialogError(CAttributeMap* parameters);
    virtual CError* onPerformBankLoad(CAttributeMap* parameters);
    virtual CError* onPerformBankSave(CAttributeMap* parameters);
    virtual CError* onPerformPresetLoad(CAttributeMap* parameters);
    virtual CError* onPerformPresetSave(CAttributeMap* parameters);
    // An error event raised inside an interface reply, run from the pump (raiseError).
    CError* onRaiseErrorLater(CAttributeMap* parameters);
    virtual CError* onPresetActivate();
    virtual CError* onPresetAdd(CAttributeMap* parameters);
    virtual CError* onPresetCanRename();
    virtual CError* onPresetDelete();
    virtual CError* onPresetLoad();
    virtual CError* onPresetRename();
    virtual CError* onPresetReplace();
    virtual CError* onPresetSave();
    virtual CError* onPresetSetDefault();
    // CPresetManager.cpp: refills both lists and sets the buttons' states.
    virtual CError* onPresetUpdate();
    // CPresetManager.cpp: re-reads the stored list from the store's copy.
    virtual CError* onSharedBanksUpdate();

    // ---- CParamInterfaceRegistryListener ----------------------------------------------------------
    void onRegistered() override {}
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                          uint32_t current) override;
    void onPresetData(uint32_t tag, const CAudioPreset& preset) override;
    void onBankData(uint32_t tag, const CAudioPresetBank& bank) override;

    // ---- Stored list and rows (CPresetManager.cpp) -------------------------------------------------
    // Writes the user banks as the stored list; a failure is shown in the message window and
    // returned. Nothing without "store-name".
    CError* writeStoredList();
    // Replaces the user banks by the stored list, then refills the lists. An absent item keeps
    // the banks held.
    CError* readStoredList(bool forceReload);
    // Appends the rows of user bank bankIndex: titles, "[N/A](n/a) " before those the routing
    // check rejects.
    void listUserBankPresets(int32_t bankIndex, CStringArray& names);

    // The selected rows (-1 none); bankRow is -1 without a bank list.
    int32_t bankRow() const;
    int32_t presetRow() const;
    // The user bank the commands work on: bank row - 2, or 0 without a bank list.
    int32_t userBankIndex() const;

    // ---- The record ---------------------------------------------------------------------------------
    std::map<uint32_t, Request> pendingRequests;
    CTextView* bankList = nullptr;
    CView* bankAdd = nullptr;
    CView* bankDelete = nullptr;
    CView* bankLoad = nullptr;
    CView* bankSave = nullptr;
    CView* presetAdd = nullptr;
    CView* presetDelete = nullptr;
    CView* presetReplace = nullptr;
    CView* presetLoad = nullptr;
    CView* presetSave = nullptr;
    CView* presetActivate = nullptr;
    CView* presetSetDefault = nullptr;
    // 0 while not listening (the client never hands out 0).
    uint32_t registryListenerId = 0;
    int32_t currentProgram = -1;
    // Until the session bank's rows first come with the current program: that fill selects its
    // row, so that the window opens on the program the user hears.
    bool isCurrentRowPending = true;
    CStringArray factoryNames;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRouting = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    uint32_t requestCounter = 0;
    bool bankRenamePending = false;
    bool presetRenamePending = false;
    CParamGroupSelector* groupSelector = nullptr;
    CString registryId;
    CTextView* presetList = nullptr;
    CStoredPresetList::Banks userBanks;
    CPresetManagerListBridge listBridge;
    CStringArray sessionNames;
    CString storeName;  // the item the bridge is bound to (kept for the bridge's key)

private:
    CParamInterfaceClient* listeningClient();
    uint32_t groupArgument() const;
    uint32_t nextTag() { return requestCounter++; }
    // Selects row r of list without an event and keeps it scrolled into view for a second.
    static void showRow(CTextView* list, int32_t row);
    // Runs an error event on the window (the template opens the message window); message
    // empty: the template's text.
    // Inside a reply of the interface the event is posted to this window's thread and runs
    // as "raise-error-later" (parameters "error-event" and "title-message").
    CError* raiseError(const char* event, const CString& message);
    CError* raiseError(const CString& event, const CString& message);
    // Writes bytes as a bank (preset) file; a failure raises "error-bank-save"
    // ("error-preset-save") with the reason.
    CError* writeFile(const CString& path, const CByteBuffer& bytes, bool isBank);
    CError* requestCapture(bool insert, bool replace);
    // Inserts an empty preset at position into bank and returns it.
    static CAudioPreset* insertPreset(CAudioPresetBank& bank, int32_t position);
    static void removePreset(CAudioPresetBank& bank, int32_t position);
    CValueList* valueListOf(CTextView* list) const;
};

}  // namespace qel
