// The enumeration converter: state-name lists, integer texts and the whole-value mapping.
#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Longest short name shown by hosts.
constexpr int32_t kShortNameLength = 7;

}  // namespace

CObject* CAudioParamConverterEnum::create(CClassTable* table) {
    return createObject<CAudioParamConverterEnum>(table);
}

void CAudioParamConverterEnum::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("state-names", &CAudioParamConverterEnum::onAttrStateNames);
}

CError* CAudioParamConverterEnum::onAttrStateNames(CObject* object, CAttributeValue* value) {
    auto* converter = dynamic_cast<CAudioParamConverterEnum*>(object);
    if (converter == nullptr) return nullptr;
    if (CError* err = converter->attrStateNames(value)) {
        return QEL_PASS_NAMED(err, converter->fullName);
    }
    return nullptr;
}

CError* CAudioParamConverterEnum::attrStateNames(CAttributeValue* value) {
    const CString text = value ? value->toString() : CString();
    split(text, stateNames, ';', true);
    shortNames.clear();
    CStringArray pieces;
    for (int32_t i = 0; i < stateNames.count(); ++i) {
        split(stateNames[i], pieces, '|', true);
        if (pieces.count() >= 2) {
            stateNames[i] = pieces[0];
            shortNames.add(mid(pieces[1], 0, kShortNameLength));
        } else {
            shortNames.add(mid(stateNames[i], 0, kShortNameLength));
        }
    }
    return nullptr;
}

CString CAudioParamConverterEnum::valueToText(const CAudioParamInfo& info, int32_t component,
                                              double value, const CAudioParamData*,
                                              int32_t textForm) const {
    if (stateNames.isEmpty()) {
        const int64_t i = stateIndex(info, component, value);
        // Both operands are int32, so i fits in int32 except for the sentinel of whole(); the
        // wrap then matches what 32-bit arithmetic gives.
        return fromInt(static_cast<int32_t>(static_cast<uint32_t>(i)), 0, 10);
    }
    return stateText(stateNames, shortNames, info, component, value, textForm);
}

}  // namespace qel
