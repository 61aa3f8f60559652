// CDataSet: the two loading operations shared by every resource body.
#include "Sources/Core/CDataSet.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CResourceReader.h"

namespace qel {

CError* CDataSet::loadFromResource(const CString& name) {
    CResourceReader reader;
    if (CError* err = reader.open(name)) return QEL_PASS(err);
    // This runs the derived class's read; if it fails midway, nothing here undoes what it has
    // already stored.
    if (CError* err = read(reader)) return QEL_PASS(err);
    return nullptr;
}

CError* CDataSet::loadFromMemory(const uint8_t* data, int32_t length) {
    // A negative length counts as 0, so read gets an empty stream.
    CMemoryReader reader(data, length < 0 ? 0 : length);
    if (CError* err = read(reader)) return QEL_PASS(err);
    return nullptr;
}

CError* CDataSet::readVersionAndCount(CInputStream& stream, int32_t& count) {
    count = -1;
    int32_t version = 0;
    if (CError* err = stream.readInt32(version)) return QEL_PASS(err);
    // Another version is no error: null returns with count still -1, so callers must test count
    // too.
    if (version != 1) return nullptr;
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    if (count < 0) {
        // Keeps the bits for the message before count is reset: 0xFFFFFFFE arrives as -2 and is
        // reported as 4294967294.
        const uint32_t raw = static_cast<uint32_t>(count);
        count = -1;
        return QEL_ERROR("@qelstr_CDataSet_read_BadCount Invalid record count %1.", raw);
    }
    return nullptr;
}

}  // namespace qel
