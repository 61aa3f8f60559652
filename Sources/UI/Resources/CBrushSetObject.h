// CBrushSetObject: the "brushset" tree object that loads and owns one brush set.
#pragma once

#include "Sources/Other/CBrushSet.h"
#include "Sources/UI/Resources/CDataSetObject.h"

namespace qel {

class CClassTable;

// See CDataSetObject for the attribute "file".
class CBrushSetObject : public CDataSetObject<CBrushSet> {
public:
    static CObject* create(CClassTable* table) { return createObject<CBrushSetObject>(table); }

    // The loaded brush set, or null before a load succeeded.
    CBrushSet* getBrushSet() const { return loaded(); }
};

}  // namespace qel
