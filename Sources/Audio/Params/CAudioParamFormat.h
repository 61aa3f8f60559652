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

// Storages, infos, change records and undo snapshots carry these fields in this order. Two
// holders exchange values only when all five fields are equal (operator==).
struct CAudioParamFormat {
    int32_t esize = 1;  // doubles per element, at least 1; 1 when dtype is not 0
    int32_t dtype = kParamDataNumeric;
    bool isSingleGroup = false;    // "is-single-group" of the definition
    bool isSingleElement = false;  // "is-single-element" of the definition
    int32_t defVersion = 0;        // definition version of the producing parameter; compared only

    bool isNumeric() const { return dtype == kParamDataNumeric; }
    friend bool operator==(const CAudioParamFormat&, const CAudioParamFormat&) = default;
};

}  // namespace qel
