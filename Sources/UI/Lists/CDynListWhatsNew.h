// CDynListWhatsNew ("ui:dynlist-whats-new"): the release history of the shared tree as a list of
// formatted lines.
#pragma once

#include <cstdint>

#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Lists/CDynListObject.h"

namespace qel {

class CObject;

// Releases are the direct children of the shared root named "whatsnew*" ("version" and "date"
// attributes); their children are paragraph groups whose children carry one paragraph each
// ("value"). Items, under every list id: a rule "[IMG=is.button#HR:Action]" above every release
// node that is not the root's very first child, the heading "[B]Version <version>, <date>[/B]",
// then "[IMG=is.button#DynListCircle:ListItemMarker] <paragraph>" per paragraph. getItems empties
// the array first and writes no records. The shared tree does not change while the editor runs,
// so the list never announces an update. GUI thread only; the shared tree is only read.
class CDynListWhatsNew : public CDynListObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CDynListWhatsNew>(table); }

    void getItems(int32_t listId, CStringArray& items) override;

    // The items of the release nodes among the children of root (the shared root in getItems).
    static void collectHistory(CObject* root, CStringArray& items);

    CDynListWhatsNew() = default;
    ~CDynListWhatsNew() override = default;
};

}  // namespace qel
