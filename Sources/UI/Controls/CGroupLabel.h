// CGroupLabel ("ui:group-label"): the auto-scrolling label that names the input channels routed
// to the selected channel group: the entries of the value list named by "audio-routing-labels"
// joined by ", ", or "No active channels".
#pragma once

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Text/CTextViewAutoScroll.h"

namespace qel {

class CValueList;

// The entries are the routing list's markup (it escapes the user's channel names and adds the
// channel letters' superscript tags); the joined title is stored as plain text, so that it is
// neither read as a number nor searched for attribute references. GUI thread only.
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
