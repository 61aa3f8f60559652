// MIDI controller table: reading the stored "ccmap" assignments once, with every field bounds-checked.
#include "Sources/Audio/Params/CAudioCCTable.h"

#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"

namespace qel {

namespace {
const CString& itemName() {
    static const CString kName("ccmap");
    return kName;
}
}  // namespace

CObject* CAudioCCTable::create(CClassTable* table) {
    auto* object = static_cast<CAudioCCTable*>(createObject<CAudioCCTable>(table));
    object->setOwner(object);
    return object;
}

CError* CAudioCCTable::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    setTarget(&g_localData, &itemName());
    CByteBuffer bytes;
    g_localData.readValue(itemName(), bytes, chunkId("adat"), false);
    if (CError* err = loadTable(bytes)) {
        err = QEL_PASS_NAMED(err, fullName);
        reportError(err);
        CError::destroy(err);
    }
    return nullptr;
}

CError* CAudioCCTable::loadTable(const CByteBuffer& bytes) {
    platform::ScopedLock guard(tableLock);
    for (CAudioParam*& entry : controllerParams) entry = nullptr;
    if (bytes.isEmpty()) return nullptr;

    // Names designate parameters of this instance: the collector next to the table.
    auto* collector = dynamic_cast<CAudioParamCollector*>(findObject(CString("^param-collector")));
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    int32_t count = 0;
    if (CError* err = reader.readInt32(count)) return QEL_PASS(err);
    // One entry per controller is all the table can hold: a longer list is damaged, and its
    // surplus is not read.
    if (count > kControllerCount) {
        debugLogNamed(fullName, "ccmap: %d entries, only the first %d read.", count,
                      static_cast<int>(kControllerCount));
        count = kControllerCount;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t controller = 0;
        CString name;
        if (CError* err = reader.readInt32(controller)) return QEL_PASS(err);
        if (CError* err = reader.readString(name)) return QEL_PASS(err);
        // The number is an index into the table: anything outside 0..127 (read as u32) is
        // ignored rather than written past the table.
        const auto number = static_cast<uint32_t>(controller);
        if (number >= static_cast<uint32_t>(kControllerCount)) {
            debugLogNamed(fullName, "ccmap: controller number %u out of range ignored.", number);
            continue;
        }
        // A name designates a parameter only when the instance has it: none is created here.
        controllerParams[number] = collector != nullptr ? collector->findParam(name) : nullptr;
    }
    return nullptr;
}

void CAudioCCTable::release() {
    setTarget(nullptr, nullptr);
    CObject::release();
}

void CAudioCCTable::onNotify(const CBridgeNotification*) {}

}  // namespace qel
