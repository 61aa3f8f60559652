// Stored preset lists: the user banks kept as one application data item of type "alst".
#include "Sources/UI/Presets/CStoredPresetList.h"

#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/COutputStream.h"

namespace qel {

namespace {

constexpr uint32_t kListType = chunkId("alst");
// The smallest bank body: an empty name and a preset count.
constexpr int64_t kMinBankBytes = 8;

}  // namespace

CApplicationData& CStoredPresetList::store(bool isGlobal) {
    if (isGlobal) return g_globalData;
    return g_localData;
}

CError* CStoredPresetList::writeBody(COutputStream& stream, const Banks& banks) {
    if (CError* err = stream.writeInt32(static_cast<int32_t>(banks.size()))) return QEL_PASS(err);
    for (const auto& bank : banks) {
        if (CError* err = bank->write(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

CError* CStoredPresetList::readBody(CInputStream& stream, Banks& banks) {
    banks.clear();
    int32_t count = 0;
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    if (count <= 0) return nullptr;
    if (CError* err = checkStreamCount(stream, count, kMinBankBytes)) return QEL_PASS(err);
    for (int32_t i = 0; i < count; ++i) {
        banks.push_back(std::make_unique<CAudioPresetBank>());
        if (CError* err = banks.back()->read(stream)) return QEL_PASS(err);
    }
    return nullptr;
}

CError* CStoredPresetList::write(const CString& name, bool isGlobal, const Banks& banks,
                                 const void* writer) {
    CMemoryWriteBuffer buffer;
    if (CError* err = writeBody(buffer, banks)) return QEL_PASS(err);
    CByteBuffer bytes;
    buffer.getData(bytes, true);
    if (!store(isGlobal).writeValue(name, bytes, writer, kListType)) {
        return QEL_ERROR("@qelstr_CStoredPresetList_write_Failed The list '%1' could not be written "
                         "(see the log for the reason).",
                         name);
    }
    return nullptr;
}

CError* CStoredPresetList::read(const CString& name, bool isGlobal, Banks& banks, bool forceReload) {
    CByteBuffer bytes;
    if (store(isGlobal).readValueOrInitial(name, bytes, kListType, forceReload)) {
        CString text(name);
        if (text.isWide()) text.narrow();
        debugLog("Stored preset list '%s' does not read; the built-in list is shown.", text.narrowData());
    }
    if (bytes.isEmpty()) return nullptr;
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    if (CError* err = readBody(reader, banks)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace qel
