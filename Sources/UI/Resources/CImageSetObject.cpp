// CImageSetObject: finding images of a loaded image set by range name.
#include "Sources/UI/Resources/CImageSetObject.h"

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CSystem.h"

namespace qel {

CImage* CImageSetObject::findRange(const CString& path, const CString& range, bool fallBack) {
    CObject* root = sharedRoot();
    CObject* found = root ? root->findObject(path) : nullptr;
    auto* object = dynamic_cast<CImageSetObject*>(found);
    const CImageSet* set = object ? object->getImageSet() : nullptr;
    if (set == nullptr) return nullptr;
    int32_t index = 0;
    bool usable = true;
    if (const CImageSet::Range* r = set->findRange(range)) {
        index = r->first;
        usable = index >= 0;
    } else if (!range.isEmpty()) {
        debugLog("Range not found <%s>", utf8FromString(range).c_str());
    }
    if (usable) {
        if (CImage* image = set->image(index)) return image;
    }
    if (fallBack && set->imageCount() >= 1) return set->image(0);
    return nullptr;
}

}  // namespace qel
