// The "core:shared-attribute" tree object: an attribute kept equal to a text item of an application data store.
#pragma once

#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CApplicationDataBridge.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CClassTable;
class CSharedAttribute;

// The observer embedded in each shared attribute: attached to (store, item key) while the
// attribute is initialised and not released. onNotify runs on the writing thread under the
// store's subject lock; it only posts "update" to its owner through the owner's event bridge.
class CSharedAttributeBridge : public CApplicationDataBridge<CSharedAttribute> {
public:
    void onNotify(const CBridgeNotification* record) override;
};

// A tree object that mirrors one "dstr" item of the global or the local store into one of its
// own attributes. Every shared attribute on the same item of the same store, in every instance
// of the process, follows each write of that item.
//
// Attributes (read once, by init; no handlers):
//   "is-global"  true: the global store; false or absent: the local store
//   "attribute"  name of the mirrored attribute (required)
//   "data-name"  item name; empty or absent: the object's own name
//   "def-value"  text for the mirrored attribute when the store has no body for the item
//   "valid-values"  what a stored text may hold; empty or absent: any text. One of
//                "MIN..MAX"       a number (locale-free, the whole text) from MIN to MAX
//                "shared::PATH*"  a name of an object of the shared tree, PATH followed by
//                                 the text ("shared::pal.*": a palette's name); no "."
//                "a|b|..."        one of the words, exactly
//                A stored text (or a session value) outside them, the empty text and a body
//                that does not read included, is logged and the attribute gets "def-value"
//                instead; the item itself is left as it is.
//
// Item body ("dstr"), little-endian: u32 byte count n, then n bytes of UTF-8 text. A body
// whose count exceeds 61440 does not read back; the attribute then becomes empty.
//
// Writes: setValue writes the item; the store notifies every bridge on it, each bridge posts
// "update" to its owner, and "update" reloads the attribute on the owner's thread. The
// writer's own attribute therefore changes only when its "update" runs.
//
// A write the store cannot keep (its folder cannot be created, the file cannot be written)
// still changes the value for the rest of the session: the text is held in a process-wide
// session table that loadValue consults before the store, every shared attribute on the item
// is told as after a successful write, and the failure goes to the debug log. A later
// successful write of the item (by anyone) ends the session value.
//
// No event bridge above the object: notifications reach nobody (the value is loaded again by
// the next init). Threads: the creator, init, loadValue and release run on the thread that
// owns the tree; setValue on any thread; the session table has its own lock.
class CSharedAttribute : public CObject {
public:
    CSharedAttribute();
    // Frees defValue, dataName, attributeName; the bridge's destructor detaches it.
    ~CSharedAttribute() override;

    // Creator of "core:shared-attribute" (creator contract of CObject::createObject).
    static CObject* create(CClassTable* table);
    // Builder: "release-child-bridged" and the event "update" (no attribute handlers).
    static void buildClassTable(CClassTable* table);

    // CObject::init, then reads the configuration, binds dataBridge to (store, dataName) and
    // loads the value. "No attached attribute name specified." when "attribute" is empty:
    // nothing is bound or read then.
    CError* init() override;
    // Detaches dataBridge (no onNotify for this object runs or starts afterwards), then
    // CObject::release.
    void release() override;

    // Sets the mirrored attribute (handler and observers run now) from the session table, else
    // the store's "dstr" body (no forced reload), else defValue when there is no body. A body
    // that does not parse is logged and gives the empty text. With "valid-values", a text
    // outside them is logged and gives defValue.
    virtual CError* loadValue();

    // Whether text is one of "valid-values" (always, when they are empty).
    bool isValidValue(const CString& text) const;

    // Writes text as the item's body. Always returns null; see Writes above. Any thread.
    CError* setValue(const CString& text);

    // Handler of "update": loadValue; an error gets a location entry of this header.
    static CError* onUpdate(CObject* object) {
        if (CError* err = static_cast<CSharedAttribute*>(object)->loadValue()) return QEL_PASS(err);
        return nullptr;
    }

    CSharedAttributeBridge dataBridge;
    CApplicationData* dataStore = nullptr;  // not owned; set by init
    CString attributeName;
    CString dataName;
    CString defValue;
    CString validValues;

private:
    friend class CSharedAttributeBridge;

    // Holds text as the session value of (dataStore, dataName) and tells every bridge on the
    // item, as a successful write would.
    void keepForSession(const CString& text);
};

}  // namespace qel
