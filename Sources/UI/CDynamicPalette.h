// CDynamicPalette: the palette object a root view without "palette" binds as "ui.palette".
// The product's interface tree defines none; this class gives the name and event it needs.
#pragma once

#include "Sources/Core/CObject.h"

namespace qel {

// Sends "dynamic-palette-updated" to its listeners when its colours change. Colour lookups
// arrive with the graphics resources.
class CDynamicPalette : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CDynamicPalette>(table); }
};

}  // namespace qel
