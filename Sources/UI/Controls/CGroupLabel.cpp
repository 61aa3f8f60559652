// CGroupLabel: the title of the channel-group label from its routing-label list.
#include "Sources/UI/Controls/CGroupLabel.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kGroupLabelHeader[] = "Sources/UI/Controls/CGroupLabel";

}  // namespace

void CGroupLabel::buildClassTable(CClassTable* table) {
    using T = CGroupLabel;
    CTextViewAutoScroll::buildClassTable(table);
    table->setEvent("audio-routing-change", &eventThunk<T, &T::onAudioRoutingChange, kGroupLabelHeader, 27>);
}

CError* CGroupLabel::initChilds() {
    if (CError* err = CTextViewAutoScroll::initChilds()) return QEL_PASS_NAMED(err, fullName);
    routingLabels.init(this, CString(), CString(), this, CString("audio-routing-labels"));
    // Through the link, so that the subscription follows it when it finds another list.
    routingLabels.listenEvent(CString("values-changed"), CString("audio-routing-change"));
    if (CError* err = onAudioRoutingChange()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CGroupLabel::onAudioRoutingChange() {
    CString text;
    if (CValueList* list = routingLabels.tryGet()) {
        for (int32_t i = 0; i < list->count(); ++i) {
            if (i > 0) append(text, ", ");
            // The list's entries are markup already: it escapes the names it takes from outside
            // and adds the channel letters' superscript tags itself.
            append(text, list->titleAt(i));
        }
    }
    if (text.isEmpty()) text = CString("No active channels");
    // Stored as text, as it stands: the names are neither read as numbers ("007") nor searched
    // for attribute references ("{...}"), which setAttribute would do.
    if (isReadOnly) return nullptr;
    const CString name("title");
    CAttributeValue* value = &attributes.findOrInsert(name)->value;
    value->setText(text);
    if (CError* err = runAttrHandler(name, value, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = notifyAttrObservers(name, value)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
