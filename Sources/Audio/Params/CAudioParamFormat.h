// The five-field value format of every parameter value holder; values pass between equal ones.
#pragma once

#include <cstdint>

namespace qel {

// Data type codes of CAudioParamFormat::dtype.
enum : int32_t {
    kParamDataNumeric = 0,  // every component is a double
    kParamDataString = 1,   // each element holds the key of a string item
    kParamDataRaw = 2,      // each element holds the key of a raw byte item
};

// Limits of every value holder. Values come from outside (change records, data sets, stored
// presets, trees), so each count is bounded by what a parameter can mean before it sizes memory:
// the product's parameters have one component per element, up to eight channel groups and a
// few dozen elements per group.
inline constexpr int32_t kParamMaxElementSize = 256;   // components per element
inline constexpr int32_t kParamMaxGroups = 256;        // group indexes 0 .. 255 (9999: whole set)
inline constexpr int32_t kParamMaxGroupValues = 65536; // doubles per group (elements x esize)

// Storages, infos, change records and undo snapshots carry these fields in this order. Two
// holders exchange values only when all five fields are equal (operator==).
struct CAudioParamFormat {
    int32_t esize = 1;  // doubles per element, at least 1; 1 when dtype is not 0
    int32_t dtype = kParamDataNumeric;
    bool isSingleGroup = false;    // "is-single-group" of the definition
    bool isSingleElement = false;  // "is-single-element" of the definition
    int32_t defVersion = 0;        // definition version of the producing parameter; compared only

    bool isNumeric() const { return dtype == kParamDataNumeric; }
    // A format a definition could declare: data type 0 to 2, element size 1 to
    // kParamMaxElementSize, and 1 for non-numeric data.
    bool isValid() const {
        return dtype >= kParamDataNumeric && dtype <= kParamDataRaw && esize >= 1 &&
               esize <= kParamMaxElementSize && (dtype == kParamDataNumeric || esize == 1);
    }
    // Most elements one group of this format may hold (at least 1 for any element size).
    int32_t maxElements() const { return kParamMaxGroupValues / (esize > 1 ? esize : 1); }
    friend bool operator==(const CAudioParamFormat&, const CAudioParamFormat&) = default;
};

}  // namespace qel
