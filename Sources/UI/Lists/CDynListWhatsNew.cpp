// CDynListWhatsNew: the release history lines.
#include "Sources/UI/Lists/CDynListWhatsNew.h"

#include "Sources/Core/CFramework.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Builds the release history as formatted text lines from the shared tree. getItems empties the
// array and lets collectHistory append the lines of the matching root children; without a shared
// root the list stays empty.
void CDynListWhatsNew::getItems(int32_t listId, CStringArray& items) {
    (void)listId;
    items.clear();
    if (CObject* root = sharedRoot()) collectHistory(root, items);
}

void CDynListWhatsNew::collectHistory(CObject* root, CStringArray& items) {
    const CString pattern("whatsnew*");
    for (int32_t k = 0; k < root->children.count(); ++k) {
        CObject* release = root->children[k];
        if (!matchWildcard(release->getAttrString("name"), pattern)) continue;
        // k counts every child of the root, not just releases: with the children "about",
        // "whatsnew-a" and "whatsnew-b", both releases get a rule, the first one included.
        if (k > 0) items.add(CString("[IMG=is.button#HR:Action]"));
        CString heading("[B]Version ");
        append(heading, release->getAttrString("version"));
        append(heading, ", ");
        append(heading, release->getAttrString("date"));
        append(heading, "[/B]");
        items.add(heading);
        for (int32_t g = 0; g < release->children.count(); ++g) {
            CObject* group = release->children[g];
            for (int32_t p = 0; p < group->children.count(); ++p) {
                CString line("[IMG=is.button#DynListCircle:ListItemMarker] ");
                append(line, group->children[p]->getAttrString("value"));
                items.add(line);
            }
        }
    }
}

}  // namespace qel
