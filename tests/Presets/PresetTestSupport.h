// Test support for the preset content: the product's shared tree started over its embedded
// resources (trees, skin, factory bank and stored lists), and readers of value blocks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamFormat.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CString.h"

namespace qel::presettest {

inline std::string str(const CString& s) {
    CString copy = s;
    if (copy.isWide()) copy.narrow();
    return std::string(copy.narrowData(), static_cast<size_t>(copy.length()));
}

// Rows of the given tables, one after the other, ended by a null row.
inline std::vector<CResourceEntry> joinTables(std::initializer_list<const CResourceEntry*> tables) {
    std::vector<CResourceEntry> rows;
    for (const CResourceEntry* t : tables) {
        for (const CResourceEntry* r = t; r->blob != nullptr; ++r) rows.push_back(*r);
    }
    rows.push_back({nullptr, nullptr});
    return rows;
}

// A value block read back: its definition name and its storage (every group).
struct Block {
    std::string name;
    std::vector<std::vector<double>> groups;  // numeric values
    std::vector<std::string> strings;         // group 0 of a string parameter
    bool ok = false;
};

inline Block readBlock(const CAudioPreset& preset, const char* key, int32_t dtype = kParamDataNumeric) {
    Block b;
    const CByteBuffer* block = preset.findEntry(CString(key));
    EXPECT_NE(block, nullptr) << str(preset.name) << " has no " << key;
    if (block == nullptr) return b;
    CMemoryReader reader(block->getData(), block->getLength());
    CString name;
    CError* err = reader.readString(name);
    CAudioParamStorage storage;
    CAudioParamFormat format;
    format.esize = 1;
    format.dtype = dtype;
    storage.setFormat(format);
    if (err == nullptr) err = storage.load(reader);
    EXPECT_EQ(err, nullptr) << str(preset.name) << " " << key;
    CError::destroy(err);
    b.name = str(name);
    for (int32_t g = 0; g < storage.groupCount(); ++g) {
        const double* v = storage.groupValues(g);
        b.groups.emplace_back(v, v + storage.elementCount(g));
    }
    if (dtype == kParamDataString && !b.groups.empty()) {
        for (double key : b.groups[0]) {
            b.strings.push_back(str(storage.items().getString(CAudioParamData::keyOf(key))));
        }
    }
    b.ok = true;
    return b;
}

// The single value of a one-group, one-element numeric entry (NaN when it is not so).
inline double single(const CAudioPreset& preset, const char* key) {
    const Block b = readBlock(preset, key);
    if (b.groups.size() != 1 || b.groups[0].size() != 1) {
        ADD_FAILURE() << str(preset.name) << " " << key << " is not one value";
        return std::numeric_limits<double>::quiet_NaN();
    }
    return b.groups[0][0];
}

}  // namespace qel::presettest
