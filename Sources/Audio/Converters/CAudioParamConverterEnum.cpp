// The enumeration converter: state-name lists, integer texts and the whole-value mapping.
#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"

#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Longest short name shown by hosts.
constexpr int32_t kShortNameLength = 7;

// Index of value within the states: whole(value) - whole(m), in 64 bits so that extreme values
// never overflow into a valid index.
int64_t stateIndex(const CAudioParamInfo& info, int32_t component, double value) {
    double m = 0.0, M = 0.0;
    CAudioParamConverter::getRange(info, component, m, M);
    return int64_t(CAudioParamConverter::whole(value)) - CAudioParamConverter::whole(m);
}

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

double CAudioParamConverterEnum::wholeTextToValue(const CAudioParamInfo& info, int32_t component,
                                                  const CString& text, bool* ok) {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    int32_t number = 0;
    const bool parsed = parseInteger(text, number);
    if (ok) *ok = parsed;
    return clampToRange(parsed ? double(number) : double(whole(m)), m, M);
}

double CAudioParamConverterEnum::wholeParseValue(const CString& text, bool* ok) {
    int32_t number = 0;
    const bool parsed = parseInteger(text, number);
    return parsedOr(parsed, double(number), 0.0, ok);
}

double CAudioParamConverterEnum::wholeNormToValue(const CAudioParamInfo& info, int32_t component,
                                                  double norm) {
    return double(whole(mapNormToValue(Mapping::linear, info, component, norm)));
}

CString CAudioParamConverterEnum::stateText(const CStringArray& stateNames,
                                            const CStringArray& shortNames,
                                            const CAudioParamInfo& info, int32_t component,
                                            double value, int32_t textForm) {
    const int64_t i = stateIndex(info, component, value);
    if (i < 0 || i >= stateNames.count() || i >= shortNames.count()) return CString("Reserve");
    const int32_t index = static_cast<int32_t>(i);
    return textForm == 2 ? shortNames[index] : stateNames[index];
}

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, int32_t component,
                                             const CString& text, bool* ok) const {
    return wholeTextToValue(info, component, text, ok);
}

double CAudioParamConverterEnum::parseValue(const CAudioParamInfo&, int32_t, const CString& text,
                                            bool* ok) const {
    return wholeParseValue(text, ok);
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

double CAudioParamConverterEnum::normToValue(const CAudioParamInfo& info, int32_t component,
                                             double norm) const {
    return wholeNormToValue(info, component, norm);
}

double CAudioParamConverterEnum::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                             double value) const {
    return mapValueToNorm(Mapping::linear, info, component, value);
}

}  // namespace qel
