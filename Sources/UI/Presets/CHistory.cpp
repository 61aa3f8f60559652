// CHistory: the editor's undo and redo control over the audio side's history.
#include "Sources/UI/Presets/CHistory.h"

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CValueList.h"

namespace qel {

// Shows the audio side's undo history in a list and moves through it with two buttons and a popup.
// The history itself stays with the interface client: the click and popup handlers only request a
// new position. The "history-change" event then leads to onHistoryChange, which copies titles and
// position into the child views and lets updateButtons enable or disable undo and redo. initChilds
// must have found the children and bound the client before this has any effect.
CObject* CHistory::create(CClassTable* table) { return createObject<CHistory>(table); }

void CHistory::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    table->setEvent("history-change", [](CObject* o) { return static_cast<CHistory*>(o)->onHistoryChange(); });
    table->setEvent("redo-clicked", [](CObject* o) { return static_cast<CHistory*>(o)->onRedoClicked(); });
    table->setEvent("undo-clicked", [](CObject* o) { return static_cast<CHistory*>(o)->onUndoClicked(); });
    // Registered with parameters because the handler needs the chosen "index"; the events above
    // carry nothing that their handlers read.
    table->setEventParams("popup-result", [](CObject* o, CAttributeMap* p) {
        return static_cast<CHistory*>(o)->onPopupResult(p);
    });
}

CHistory::~CHistory() = default;

CError* CHistory::initChilds() {
    if (CError* err = CView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // All four children are required: the first one that cannot be found ends the setup with an
    // error, before the client is bound.
    if (CError* err = findObjectChecked(buttonRedo, CString(".button-redo"))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(buttonSelect, CString(".button-select"))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(buttonUndo, CString(".button-undo"))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(historyList, CString(".history-list"))) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString("history-change"), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    // Routes the client's event to this object's own "history-change", the same event named in
    // init above, so one handler serves both.
    interfaceClient.listenEvent(CString("undo-history-changed"), CString("history-change"));
    return nullptr;
}

// The position is kept in the select button's "selected-item" attribute, not in a field here, so
// undo and redo count from what is displayed.
int32_t CHistory::selectedPosition() {
    return buttonSelect != nullptr ? buttonSelect->getAttrInt("selected-item") : 0;
}

CError* CHistory::onHistoryChange() {
    CAudioInterfaceClient* client = interfaceClient.get();
    // Without a client or the child views there is nothing to show, which is not treated as an
    // error.
    if (client == nullptr || historyList == nullptr || buttonSelect == nullptr) return nullptr;
    CStringArray titles;
    for (int32_t i = 0; i < client->getUndoHistoryCount(); ++i) titles.add(client->getUndoHistoryTitle(i));
    // List and position must both be set before updateButtons runs, since it reads the entry count
    // and the selected item back from these views.
    if (CError* err = historyList->setEntries(titles)) return QEL_PASS_NAMED(err, fullName);
    const int32_t position = static_cast<int32_t>(client->getUndoHistoryPos());
    if (CError* err = buttonSelect->setAttrInt(CString("selected-item"), position, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = updateButtons()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CHistory::updateButtons() {
    if (buttonUndo == nullptr || buttonRedo == nullptr || historyList == nullptr) return nullptr;
    const int32_t s = selectedPosition();
    const int32_t m = historyList->count();
    // An empty list or a position of -1 disables both buttons. With 3 entries, position 2 disables
    // redo, position 0 disables undo and position 1 leaves both enabled.
    const bool any = m != 0 && s != -1;
    const CString disabled("is-disabled");
    if (CError* err = buttonRedo->setAttrInt(disabled, !any || s == m - 1 ? 1 : 0, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = buttonUndo->setAttrInt(disabled, !any || s == 0 ? 1 : 0, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CHistory::onUndoClicked() {
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        // Position 2 requests 1. The view is not changed here; it follows when the history change
        // is announced.
        client->setUndoHistoryPos(static_cast<uint32_t>(selectedPosition() - 1));
    }
    return nullptr;
}

CError* CHistory::onRedoClicked() {
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        client->setUndoHistoryPos(static_cast<uint32_t>(selectedPosition() + 1));
    }
    return nullptr;
}

CError* CHistory::onPopupResult(CAttributeMap* parameters) {
    int32_t index = 0;
    if (parameters != nullptr) {
        // Without parameters or an "index" entry the index stays 0, which requests the first
        // history position.
        if (auto* node = parameters->find("index")) index = toInt(node->value.toString(), 0);
    }
    if (CAudioInterfaceClient* client = interfaceClient.get()) client->setUndoHistoryPos(static_cast<uint32_t>(index));
    return nullptr;
}

}  // namespace qel
