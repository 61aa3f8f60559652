// The preset converter: titles of a stored preset list read once at init, whole-value conversions.
#include "Sources/Audio/Converters/CAudioParamConverterPreset.h"

#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

CObject* CAudioParamConverterPreset::create(CClassTable* table) {
    return createObject<CAudioParamConverterPreset>(table);
}

CError* CAudioParamConverterPreset::loadNames(const uint8_t* bytes, int32_t length) {
    stateNames.clear();
    shortNames.clear();
    CMemoryReader reader(bytes, length);
    int32_t bankCount = 0;
    if (CError* err = reader.readInt32(bankCount)) return QEL_PASS_NAMED(err, fullName);
    if (bankCount <= 0) return nullptr;
    // Only the first bank is read; the rest of the list is not looked at.
    CAudioPresetBank bank;
    if (CError* err = bank.read(reader)) return QEL_PASS_NAMED(err, fullName);
    CString tag;
    CString title;
    CStringArray pieces;
    for (int32_t i = 0; i < bank.presetCount(); ++i) {
        CAudioPreset::splitName(bank.preset(i)->name, tag, title);
        stateNames.add(title);
        split(title, pieces, ';', true);
        shortNames.add(pieces.count() >= 2 ? pieces[1] : title);
    }
    return nullptr;
}

CError* CAudioParamConverterPreset::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    const CString storeName = getAttrString("store-name");
    if (storeName.isEmpty()) return nullptr;
    const bool global = storeName.charAt(0) == '/';
    CApplicationData& store = global ? static_cast<CApplicationData&>(g_globalData)
                                      : static_cast<CApplicationData&>(g_localData);
    const CString itemName = global ? mid(storeName, 1, -1) : storeName;
    CByteBuffer bytes;
    // A missing item reads as no bytes: no states, no failure. An item file that does not read
    // as a list gives the list the module carries.
    if (store.readValueOrInitial(itemName, bytes, chunkId("alst"), false)) {
        debugLogNamed(fullName, "The stored preset list does not read; the built-in list is used.");
    }
    if (bytes.isEmpty()) return nullptr;
    CError* err = loadNames(bytes.getData(), bytes.getLength());
    if (err == nullptr) return nullptr;
    // A damaged stored list must not take the shared tree down with it: it is logged, and the
    // names come from the list the module carries (none when it carries none or that fails).
    err = QEL_PASS_NAMED(err, fullName);
    reportError(err);
    CError::destroy(err);
    store.readInitialValue(itemName, bytes, chunkId("alst"));
    if (!bytes.isEmpty() && (err = loadNames(bytes.getData(), bytes.getLength())) != nullptr) {
        err = QEL_PASS_NAMED(err, fullName);
        reportError(err);
        CError::destroy(err);
    }
    if (err != nullptr) {
        stateNames.clear();
        shortNames.clear();
    }
    return nullptr;
}

CString CAudioParamConverterPreset::valueToText(const CAudioParamInfo& info, int32_t component,
                                                double value, const CAudioParamData*,
                                                int32_t textForm) const {
    return stateText(stateNames, shortNames, info, component, value,
                                               textForm);
}

}  // namespace qel
