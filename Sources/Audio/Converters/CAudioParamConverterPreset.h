// The preset converter ("audio:cvt-preset"): whole values named by the titles of a stored preset list.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterWhole.h"

namespace qel {

// The names come once, at init, from the first bank of the stored preset list named by
// "store-name" (an application-data item of type "alst": int32 bank count, then bank bodies);
// later changes of the stored list do not reach the converter. A title is the preset name
// after its first ":"; its short name is the second ";"-piece of the title when it has two or
// more non-empty pieces, else the whole title (not cut).
// Conversions as the enumeration converter, except that without names every text is "Reserve".
class CAudioParamConverterPreset : public CAudioParamConverterWhole {
public:
    static CObject* create(CClassTable* table);

    // CObject::init, then reads "store-name": empty gives no states; "/name" reads item "name"
    // of the maker-wide store, any other name the product store. A missing item, a bank count
    // of 0 or less and an empty bank give no states. An item shorter than 4 bytes or a first
    // bank body that does not read is written to the debug log (the stream's error, this
    // location appended) and replaced by the store's embedded initial list, or by no states
    // when there is none or it does not read either: a damaged item never fails the init.
    // Reads files: start-up thread only.
    CError* init() override;

    // Fills both name lists from the stored list's bytes (as init does after reading the item):
    // int32 bank count, then the first bank body (CAudioPresetBank::read); errors as init's.
    CError* loadNames(const uint8_t* bytes, int32_t length);

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;
};

}  // namespace qel
