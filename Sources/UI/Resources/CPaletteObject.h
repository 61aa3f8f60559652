// CPaletteObject: the "palette" tree object that loads and owns one palette.
#pragma once

#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Resources/CDataSetObject.h"
#include "Sources/UI/Views/ViewResourceSources.h"

namespace qel {

class CClassTable;

// See CDataSetObject for the attribute "file".
class CPaletteObject : public CDataSetObject<CPalette>, public CPaletteSource {
public:
    static CObject* create(CClassTable* table) { return createObject<CPaletteObject>(table); }

    // The loaded palette, or null before a load succeeded.
    CPalette* getPalette() const { return loaded(); }
    CPalette* loadedPalette() override { return loaded(); }
};

}  // namespace qel
