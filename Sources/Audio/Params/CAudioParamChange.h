// One change of one parameter's values, its stream form and the holder of a loaded change.
#pragma once

#include <cstdint>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamFormat.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Owner of what a loaded change points to: its item set and its values.
struct CAudioParamChangeData {
    CAudioParamData items;
    CAudioParamValueList values;
};

// A plain record that points to its values and items and owns neither. It lives on the stack
// of the operation that applies it.
//
// Stream form (little-endian; between the interface client and base inside one process only):
//
//   +0   int32 group        9999 = whole value set
//   +4   int32 first
//   +8   int32 count
//   +12  int32 truncate     1 / 0; non-zero reads as set
//   +16  int32 esize
//   +20  int32 dtype
//   +24  int32 isSingleGroup, +28 int32 isSingleElement (non-zero reads as set)
//   +32  int32 defVersion
//   +36  dtype 0:     count x esize doubles
//        dtype not 0: count int32 keys, renumbered 1, 2, 3 ... in element order,
//                     then the item set (CAudioParamData) holding the items they name
//
// Note the order for non-numeric data: keys first, item set after them (the storage data set
// has the item set first).
struct CAudioParamChange {
    static constexpr int32_t kWholeSet = 9999;

    int32_t group = 0;               // group addressed; kWholeSet: values become the element
                                     // defaults and group 0, every other group is dropped
    int32_t first = 0;               // first element written
    int32_t count = 0;               // elements written (may be 0)
    bool truncate = false;           // the group ends after the last written element
    const void* source = nullptr;    // the object that caused the change; never transmitted
    CAudioParamFormat format;        // format of the values; receivers apply only equal formats
    const double* values = nullptr;  // count x esize doubles (keys when dtype is not 0)
    const CAudioParamData* items = nullptr;  // the items the keys name; unused for numeric data

    // Writes the stream form. Keys are read back rounded (CAudioParamData::keyOf); a key that
    // names no item of items is written as an empty item of the change's kind.
    CError* save(COutputStream& stream) const;
    // Reads the stream form into this record; values and items then point into holder, source
    // stays as the caller set it. A format no definition allows, a group or element range
    // beyond the holder limits (CAudioParamStorage::isWithinLimits), counts that do not fit in
    // the bytes left of a stream of known size, and a key that names no item of the
    // transmitted set fail the load (holder is then partly filled).
    CError* load(CAudioParamChangeData& holder, CInputStream& stream);
};

}  // namespace qel
