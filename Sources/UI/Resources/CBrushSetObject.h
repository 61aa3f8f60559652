// CBrushSetObject: the "brushset" tree object that loads and owns one brush set.
#pragma once

#include "Sources/Graphics/CBrushSet.h"
#include "Sources/UI/Resources/CDataSetObject.h"
#include "Sources/UI/Views/ViewResourceSources.h"

namespace qel {

class CClassTable;

// See CDataSetObject for the attribute "file". Views bind it as their CBrushSetSource: the
// brushes in list order with their nominal sizes.
class CBrushSetObject : public CDataSetObject<CBrushSet>, public CBrushSetSource {
public:
    static CObject* create(CClassTable* table) { return createObject<CBrushSetObject>(table); }

    // The loaded brush set, or null before a load succeeded.
    CBrushSet* getBrushSet() const { return loaded(); }

    CBrushSet* loadedBrushSet() override { return loaded(); }
    int32_t brushCount() override {
        return loaded() ? static_cast<int32_t>(loaded()->brushes.size()) : 0;
    }
    // Null for an index outside the list.
    CBrush* brushAt(int32_t index) override {
        if (index < 0 || index >= brushCount()) return nullptr;
        return loaded()->brushes[static_cast<size_t>(index)].get();
    }
    double brushSizeAt(int32_t index) override {
        CBrush* b = brushAt(index);
        return b ? b->nominalSize : 0.0;
    }
};

}  // namespace qel
