// CWinErrorMessage ("ui:win-error-message"): the root view of the error window, a draggable
// window frame that can put its message on the clipboard.
#pragma once

#include "Sources/UI/Windows/CWinDrag.h"

namespace qel {

// The message is the window's attribute "title-message" (the error text that the opening view
// put there). GUI thread only.
class CWinErrorMessage : public CWinDrag {
public:
    static CObject* create(CClassTable* table);
    // The view table, then "copy-to-clipboard".
    static void buildClassTable(CClassTable* table);

    // Virtual operation after the frame's: puts "title-message" (empty when missing) on the
    // clipboard as text. Never reports an error, also when the clipboard refuses.
    virtual CError* onCopyToClipboard();
};

}  // namespace qel
