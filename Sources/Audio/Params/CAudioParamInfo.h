// The description of one parameter that travels with its values (CAudioParamInfo) and its data set.
#pragma once

#include <cstdint>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamFormat.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

class CAudioParamConverter;  // Sources/Audio/Converters/CAudioParamConverter.h
class CError;
class CInputStream;
class CObject;
class COutputStream;

// Format, flags, names, one converter with limits per component, and the default values of
// every group. A plain value class: copies are whole copies (items cloned under the same keys,
// default lists copied; converter pointers shared, since converters belong to the shared tree).
//
// Parameter info data set (little-endian; strings are stream strings):
//
//   int32 version        1; 0 = nothing follows, the info is not defined
//   int32 isGlobal, isStorable, isPersistent, isDiscrete, isUndoDisabled   (non-zero = true)
//   string visualName, name, registryName
//   int32 esize, dtype, isSingleGroup, isSingleElement, defVersion
//   esize times: string converter name, double minimum, double maximum
//   int32 groupCount
//   dtype 0:     per group: int32 n, n doubles
//   dtype not 0: item set (keys 1..N in the order written), then per group: int32 n, n int32 keys
//
// No lock: an info is used under its owner's lock or by one thread.
class CAudioParamInfo {
public:
    // Limits of every component of a non-numeric parameter.
    static constexpr double kItemKeyLimit = 8388608.0;  // 2^23

    CAudioParamInfo() = default;
    CAudioParamInfo(const CAudioParamInfo& source);
    CAudioParamInfo& operator=(const CAudioParamInfo& source);
    ~CAudioParamInfo();

    // Writes the data set; an info that is not defined is the single int32 0.
    CError* save(COutputStream& stream) const;
    // Reads a data set, resolves the converters (from the shared root) and becomes defined.
    // Version 0 succeeds and leaves the info undefined. Counts are checked against the bytes
    // left before room is made; a key that names no item of the data set fails.
    CError* load(CInputStream& stream);

    // Resolves converterNames into converters as object paths looked up from start (the shared
    // root when null): "Audio parameter converter '%1' not found.", "Not enough converters
    // defined %1 (should be %2).".
    CError* parseConverterNames(CObject* start = nullptr);
    // minValues / maxValues from blank-separated texts through each component's parseValue;
    // non-numeric data gets 0 and 2^23 without reading the texts.
    CError* convertMinMaxValues(const CString& minText, const CString& maxText);
    // defValues and items from the "def-values" syntax: groups ";", elements ",", components
    // " " (only when esize > 1). More than kParamMaxGroups groups or kParamMaxGroupValues values
    // in a group fail as a parsing error.
    CError* parseDefValues(const CString& text);
    // Resizes defValues: new lists are empty, surplus lists from the end are destroyed.
    void setDefGroupCount(int32_t count);

    // Frees every default list, the items, limits, converters and names; isDefined false.
    void clear();

    int32_t defGroupCount() const { return defValues.count(); }
    const CAudioParamValueList& defGroup(int32_t g) const { return *defValues[g]; }

    bool isDefined = false;
    CAudioParamFormat format;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    bool isDiscrete = false;
    bool isUndoDisabled = false;
    CString visualName;
    CString name;
    CString registryName;
    CStringArray converterNames;                   // one path per component
    CPtrArrayOf<CAudioParamConverter> converters;  // resolved; not owned
    CDoubleArray maxValues;                        // one per component
    CDoubleArray minValues;                        // one per component
    CPtrArrayOf<CAudioParamValueList> defValues;   // one owned list per group
    CAudioParamData items;                         // items the non-numeric defaults name

private:
    void copyFrom(const CAudioParamInfo& source);
    void freeDefValues();
};

}  // namespace qel
