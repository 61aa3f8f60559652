// "audio:cctable": the MIDI controller table, read once from the product store's item "ccmap".
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CApplicationDataBridge.h"
#include "Sources/Core/CObject.h"

namespace qel {

class CAudioParam;
class CByteBuffer;
class CClassTable;
class CError;

// Maps MIDI continuous-controller numbers 0..127 to parameters. Stored item "ccmap" (type
// "adat", product store), little-endian:
//
//   u32 count                      read as int32; 0 or below: no assignment; at most 128
//                                  entries are read (a larger count is logged)
//   count x { u32 controller       0..127; other numbers are ignored (logged)
//             stream string name } full parameter name (u32 byte count, UTF-8)
//
// A name is looked up in the instance's collector ("^param-collector", findParam): an entry
// stays null when no parameter of that name exists (none is created) or without a collector. The item is read once in initChilds; later writes of
// the item are not followed. A damaged item is read as far as it goes and the error logged.
class CAudioCCTable : public CObject, public CApplicationDataBridge<CAudioCCTable> {
public:
    static constexpr int32_t kControllerCount = 128;

    CAudioCCTable() = default;
    ~CAudioCCTable() override = default;

    // Creator of "audio:cctable" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::initChilds; attaches to the product store under "ccmap" and reads the item.
    CError* initChilds() override;
    // Detaches from the store, then CObject::release.
    void release() override;
    // Later changes of the item do not reach the table.
    void onNotify(const CBridgeNotification* record) override;

    // Fills the table from the bytes of a "ccmap" item (empty bytes: every entry null). Read
    // errors end the reading; they are returned, entries read before them stay.
    CError* loadTable(const CByteBuffer& bytes);

    platform::RecursiveMutex tableLock;              // guards controllerParams
    CAudioParam* controllerParams[kControllerCount] = {};
};

}  // namespace qel
