// CImageSetObject: the "imageset" tree object that loads and owns one image set.
#pragma once

#include "Sources/Graphics/CImageSet.h"
#include "Sources/UI/Resources/CDataSetObject.h"
#include "Sources/UI/Views/ViewResourceSources.h"

namespace qel {

class CClassTable;
class CImage;

// See CDataSetObject for the attribute "file".
class CImageSetObject : public CDataSetObject<CImageSet>, public CImageSetSource {
public:
    static CObject* create(CClassTable* table) { return createObject<CImageSetObject>(table); }

    // The loaded image set, or null before a load succeeded.
    CImageSet* getImageSet() const { return loaded(); }
    CImageSet* loadedImageSet() override { return loaded(); }

    // The image named by range of the image-set object at path (from the shared root): the
    // range's first id, or id 0 for an unknown name (logged as "Range not found <name>" when
    // the name is not empty). Without an image there: id 0 when fallBack, else null.
    static CImage* findRange(const CString& path, const CString& range, bool fallBack);
};

}  // namespace qel
