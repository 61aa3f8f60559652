// CDynListObject: the change announcement of dynamic-list objects.
#include "Sources/UI/Lists/CDynListObject.h"

#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

CError* CDynListObject::notifyListUpdated() {
    clearItemCache();
    return passThunkError(sendEvent(CString("dynamic-list-updated")), "Sources/UI/CDynListObject", __LINE__);
}

}  // namespace qel
