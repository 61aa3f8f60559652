// CGroupLabel ("ui:group-label"): the auto-scrolling label that names the input channels routed
// to the selected channel group: the entries of the value list named by "audio-routing-labels"
// joined by ", ", or "No active channels".
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Text/CTextViewAutoScroll.h"

namespace qel {

class CValueList;

// The channel names come from outside (user labels): each is escaped before it goes into the
// title, and the title is stored as plain text, so that a name shows as typed and carries
// neither markup nor attribute references. GUI thread only.
class CGroupLabel : public CTextViewAutoScroll {
public:
    static CObject* create(CClassTable* table) { return createObject<CGroupLabel>(table); }
    // The auto-scroll view's table plus "audio-routing-change".
    static void buildClassTable(CClassTable* table);

    // The auto-scroll view's, then the routing-label link with its "values-changed"
    // subscription, then the first title.
    CError* initChilds() override;
    // Rebuilds the title from the list; a label whose list cannot be found shows
    // "No active channels".
    virtual CError* onAudioRoutingChange();

    CTarget<CValueList*> routingLabels;
};

}  // namespace qel
