// CSelectorPalette ("ui:selector-palette"): one icon button per palette of "shared::pal", each
// coloured "PalIcon<name>"; a click on another button stores the palette name through the shared
// attribute, and "palette-name" (bound to the stored name) marks the matching button.
#pragma once

#include <cstdint>

#include "Sources/Core/CStringArray.h"
#include "Sources/UI/Controls/CSelector.h"

namespace qel {

class CSharedAttribute;

// Names and buttons correspond index by index ("button-count" is set to the number of names);
// buttons beyond the names (a title list of another length) never store anything.
//
// Threads: GUI thread only; nothing is locked.
class CSelectorPalette : public CSelector {
public:
    ~CSelectorPalette() override;

    static CObject* create(CClassTable* table);
    // The selector's table plus the attribute "palette-name".
    static void buildClassTable(CClassTable* table);

    CError* initChilds() override;
    CError* selectButton(int32_t index, bool isUserAction) override;
    virtual CError* attrPaletteName(CAttributeValue* value);

    // Index of the name in paletteNames (exact, case-sensitive), -1 when not listed.
    int32_t findPalette(const CString& name) const;

    // ---- The record, after the selector's -------------------------------------------------
    CStringArray paletteNames;
    CTarget<CSharedAttribute*> sharedAttribute;
};

}  // namespace qel
