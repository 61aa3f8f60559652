// The enumeration converter ("audio:cvt-enum"): whole values named by the "state-names" list.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterWhole.h"

namespace qel {

class CAttributeValue;

// Values are whole numbers; state i names the value m + i, with i = whole(value) - whole(m).
//   valueToText   no names: i in decimal; i outside the names: "Reserve"; else the short name
//                 for the short form (2) and the long name for any other form
//   textToValue   integer text (parseInteger), the value itself (not an index), clamped;
//                 unparsable: whole(m) clamped, ok false. State names are not recognised.
//   parseValue    integer text; unparsable: 0
//   mapping       whole(m + norm x (M - m)); back linear
class CAudioParamConverterEnum : public CAudioParamConverterWhole {
public:
    static CObject* create(CClassTable* table);
    // CObject's entries, then "state-names" (onAttrStateNames).
    static void buildClassTable(CClassTable* table);

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

    // Virtual slot after the conversions. Rebuilds both name lists from the attribute's text:
    // long names are the non-empty pieces between ";"; a long name with two or more non-empty
    // pieces between "|" becomes its first piece and its short name the first 7 characters of
    // the second; otherwise the short name is the first 7 characters of the long name.
    // Never fails. Runs on the tree's thread; the product sets the list only while loading.
    virtual CError* attrStateNames(CAttributeValue* value);

private:
    static CError* onAttrStateNames(CObject* object, CAttributeValue* value);
};

}  // namespace qel
