// CHistory ("ui:history"): the editor's undo and redo control over the audio side's history.
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CAudioInterfaceClient;
class CValueList;

// Children: ".button-undo", ".button-select" (shows ".history-list" as its popup and holds
// the current position in "selected-item"), ".button-redo", ".history-list" (a CValueList).
// Attribute "interface-client": the client whose "undo-history-changed" refreshes the view.
//
// The history list holds the client's entry titles ("Undo history start" first), so that a
// popup row is a history position. Undo, redo and a popup choice only ask the audio side for
// a position ("set-undo-history-pos"); the view follows the history the audio side sends back
// and keeps none of its own. Undo is disabled at position 0, redo at the last entry, both
// without entries or with a position of -1. GUI thread only.
class CHistory : public CView {
public:
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    ~CHistory() override;
    CError* initChilds() override;
    // Requests the chosen row's position ("index", 0 without one); nothing else is routed.
    CError* onPopupResult(CAttributeMap* parameters) override;

    virtual CError* onHistoryChange();
    virtual CError* onRedoClicked();
    virtual CError* onUndoClicked();

    CError* updateButtons();

    CObject* buttonUndo = nullptr;
    CObject* buttonSelect = nullptr;
    CObject* buttonRedo = nullptr;
    CValueList* historyList = nullptr;
    CTarget<CAudioInterfaceClient*> interfaceClient;

private:
    int32_t selectedPosition();
};

}  // namespace qel
