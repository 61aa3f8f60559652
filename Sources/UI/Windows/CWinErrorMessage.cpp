// CWinErrorMessage: the error window's copy to the clipboard.
#include "Sources/UI/Windows/CWinErrorMessage.h"

#include "Sources/Core/CClipboard.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kErrorMessageHeader[] = "Sources/UI/Controls/CWinErrorMessage";

}  // namespace

CObject* CWinErrorMessage::create(CClassTable* table) { return createObject<CWinErrorMessage>(table); }

void CWinErrorMessage::buildClassTable(CClassTable* table) {
    using C = CWinErrorMessage;
    CView::buildClassTable(table);
    table->setEvent("copy-to-clipboard", &eventThunk<C, &C::onCopyToClipboard, kErrorMessageHeader, 21>);
}

CError* CWinErrorMessage::onCopyToClipboard() {
    setClipboardText(getAttrString("title-message"));
    return nullptr;
}

}  // namespace qel
