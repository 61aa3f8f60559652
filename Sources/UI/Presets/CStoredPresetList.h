// Stored preset lists: the user banks kept as one application data item of type "alst".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sources/Core/CApplicationDataBridge.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CString.h"

namespace qel {

class CApplicationData;
class CAudioPresetBank;
class CByteBuffer;
class CError;
class CInputStream;
class COutputStream;

// Item body (little-endian, no header or trailer; bytes after the last bank are ignored):
//
//   u32 bank count    read as int32: 0 or negative (top bit set) reads as no banks
//   bank x count      the bank body of CAudioPresetBank (name, preset count, presets)
//
// The bank count is checked against the bytes left (a bank body takes at least 8 bytes)
// before anything is sized by it. The emptied list is the four bytes 00 00 00 00.
// The same body serves the preset manager windows, the preset dynamic lists and the quick
// preset selectors; the store's bridges tell every reader of the item when it was rewritten.
// Thread rule: the caller's; the stores lock themselves.
class CStoredPresetList {
public:
    using Banks = std::vector<std::unique_ptr<CAudioPresetBank>>;

    // The store an object's "is-global-data" names: the maker-wide one when true.
    static CApplicationData& store(bool isGlobal);

    static CError* writeBody(COutputStream& stream, const Banks& banks);
    // Replaces banks by the body's banks. On an error the banks read so far stay.
    static CError* readBody(CInputStream& stream, Banks& banks);

    // Writes banks as item name. Fails (with the reason in the debug log) when the body cannot
    // be composed or the store cannot write the item file; the store then notifies nobody.
    static CError* write(const CString& name, bool isGlobal, const Banks& banks, const void* writer);
    // Reads item name into banks; an absent or empty item leaves banks as they are and is no
    // error. An item file that does not read as a list gives the store's embedded initial
    // contents of the item, when it has some. forceReload reads the item file even when the
    // store holds the item in memory.
    static CError* read(const CString& name, bool isGlobal, Banks& banks, bool forceReload);
};

// The bridge that every reader of a stored list (preset manager windows, preset menus, quick
// selectors) attaches to the list's item. A write of the item notifies it on the writing
// thread; it only posts "shared-banks-update" to its owner, which re-reads the list on its own
// thread.
template <class Owner>
class CPresetListBridge : public CApplicationDataBridge<Owner> {
public:
    void onNotify(const CBridgeNotification* /*record*/) override {
        Owner* owner = this->m_owner;
        if (owner == nullptr) return;
        CAttributeMap parameters;
        owner->postBridgedEvent(owner->fullName, CString("shared-banks-update"), &parameters);
    }
};

}  // namespace qel
