// The description of one parameter that travels with its values (CAudioParamInfo) and its data set.
#include "Sources/Audio/Params/CAudioParamInfo.h"

#include <algorithm>

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Turns a parameter's attribute text into converters, limits and default lists, makes independent
// copies of the result, and writes and reads it as a versioned stream. Parsing has an order:
// format and converter names first, then parseConverterNames, then limits and defaults, whose
// numeric tokens go through the converters. For string and raw data the default lists hold item
// keys instead of values, so defValues and items must change together; copying, saving and loading
// each keep that pairing.
constexpr int32_t kInfoVersion = 1;

CError* writeFlag(COutputStream& stream, bool flag) { return stream.writeInt32(flag ? 1 : 0); }

// Any nonzero number reads as true. The flag is assigned even when the read fails, so the returned
// error decides whether it means anything.
CError* readFlag(CInputStream& stream, bool& flag) {
    int32_t value = 0;
    CError* err = stream.readInt32(value);
    flag = value != 0;
    return err;
}

CError* defValuesError() {
    return QEL_ERROR("@qelstr_CAudioParamInfo_parseDefValues_Parse Default values parsing error.");
}

}  // namespace

// ---- Copies and release --------------------------------------------------------------------

CAudioParamInfo::CAudioParamInfo(const CAudioParamInfo& source) { copyFrom(source); }

CAudioParamInfo& CAudioParamInfo::operator=(const CAudioParamInfo& source) {
    // Without this test a self-assignment would delete the default lists in copyFrom before
    // cloning them.
    if (this != &source) copyFrom(source);
    return *this;
}

CAudioParamInfo::~CAudioParamInfo() { freeDefValues(); }

void CAudioParamInfo::copyFrom(const CAudioParamInfo& source) {
    isDefined = source.isDefined;
    format = source.format;
    isGlobal = source.isGlobal;
    isStorable = source.isStorable;
    isPersistent = source.isPersistent;
    isDiscrete = source.isDiscrete;
    isUndoDisabled = source.isUndoDisabled;
    visualName = source.visualName;
    name = source.name;
    registryName = source.registryName;
    converterNames.assign(source.converterNames);
    // The copy points to the same converter objects as the source; only the default lists and the
    // items are duplicated.
    converters = source.converters;
    maxValues = source.maxValues;
    minValues = source.minValues;
    freeDefValues();
    for (const CAudioParamValueList* list : source.defValues) {
        defValues.add(new CAudioParamValueList(*list));
    }
    // assign keeps the source's keys, so the keys just copied inside defValues find their clones
    // here. Adding the items one by one could number them differently.
    items.assign(source.items);
}

// The array holds plain pointers, so each list is deleted before the array itself is emptied.
void CAudioParamInfo::freeDefValues() {
    for (int32_t g = defValues.count() - 1; g >= 0; --g) delete defValues[g];
    defValues.destroy(0);
}

// Runs through copyFrom with a fresh object as source, so a field left out of copyFrom would also
// survive clear.
void CAudioParamInfo::clear() { *this = CAudioParamInfo(); }

// Shrinking deletes lists from the end and growing appends empty ones, so the groups that remain
// keep their values. A negative count acts as 0.
void CAudioParamInfo::setDefGroupCount(int32_t count) {
    count = std::max(count, 0);
    while (defValues.count() > count) {
        delete defValues[defValues.count() - 1];
        defValues.setCount(defValues.count() - 1);
    }
    while (defValues.count() < count) defValues.add(new CAudioParamValueList());
}

// ---- Parsing the definition's attributes -----------------------------------------------------

CError* CAudioParamInfo::parseConverterNames(CObject* start) {
    if (start == nullptr) start = sharedRoot();
    converters.setCount(0);
    for (int32_t j = 0; j < converterNames.count(); ++j) {
        const CString& path = converterNames[j];
        // An empty name, a missing root, an unknown path and an object of another class all end in
        // the same error below. This holds for string and raw data too, which therefore also need
        // a converter that resolves.
        CObject* found = (path.isEmpty() || start == nullptr) ? nullptr : start->findObject(path);
        auto* converter = dynamic_cast<CAudioParamConverter*>(found);
        if (converter == nullptr) {
            return QEL_ERROR(
                "@qelstr_CAudioParamInfo_parseConverterNames_NotFound Audio "
                "parameter converter '%1' not found.",
                path);
        }
        converters.add(converter);
    }
    // Each name has added one converter by now, so this fails only when there are fewer names than
    // components. Surplus names are accepted.
    if (converters.count() < format.esize) {
        return QEL_ERROR(
            "@qelstr_CAudioParamInfo_parseConverterNames_NotEnough Not enough "
            "converters defined %1 (should be %2).",
            converters.count(), format.esize);
    }
    return nullptr;
}

CError* CAudioParamInfo::convertMinMaxValues(const CString& minText, const CString& maxText) {
    const int32_t esize = std::max(format.esize, 0);
    minValues.setCount(0);
    maxValues.setCount(0);
    // Values of string and raw parameters are item keys, so their range runs from 0 to the key
    // limit and both texts are ignored.
    if (!format.isNumeric()) {
        for (int32_t j = 0; j < esize; ++j) {
            minValues.add(0.0);
            maxValues.add(kItemKeyLimit);
        }
        return nullptr;
    }
    CStringArray parts;
    split(minText, parts, ' ', true);
    if (parts.count() < esize) {
        return QEL_ERROR(
            "@qelstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMin Not enough "
            "minimum values defined %1 (should be %2).",
            parts.count(), esize);
    }
    for (int32_t j = 0; j < esize; ++j) {
        const CAudioParamConverter* converter = j < converters.count() ? converters[j] : nullptr;
        // The converter receives this info while it is still being filled: the format is set, but
        // the limits are not complete until both loops have run.
        minValues.add(converter ? converter->parseValue(*this, j, parts[j], nullptr) : 0.0);
    }
    split(maxText, parts, ' ', true);
    if (parts.count() < esize) {
        return QEL_ERROR(
            "@qelstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMax Not enough "
            "maximum values defined %1 (should be %2).",
            parts.count(), esize);
    }
    for (int32_t j = 0; j < esize; ++j) {
        const CAudioParamConverter* converter = j < converters.count() ? converters[j] : nullptr;
        maxValues.add(converter ? converter->parseValue(*this, j, parts[j], nullptr) : 0.0);
    }
    for (int32_t j = 0; j < esize; ++j) {
        // Only an exact zero difference is refused; a maximum below its minimum passes. With
        // minimums 0 and 0 and maximums 1 and 0, the error names element 1, counted from 0.
        if (maxValues[j] - minValues[j] == 0.0) {
            return QEL_ERROR(
                "@qelstr_CAudioParamInfo_convertMinMaxValues_ZeroRange Zero default "
                "min-max values difference detected in element %1.",
                j);
        }
    }
    return nullptr;
}

// Semicolons part groups, commas part elements and spaces part components. With an element size of
// 2 and a converter that reads plain numbers, "1 2,3 4;5 6" gives group 0 the values 1, 2, 3, 4
// and group 1 the values 5, 6. Expects defValues and items to be empty, as neither is cleared
// here.
CError* CAudioParamInfo::parseDefValues(const CString& text) {
    const int32_t esize = std::max(format.esize, 1);
    const int32_t length = text.length();
    int32_t g = 0;
    int32_t e = 0;
    int32_t c = 0;
    int32_t pos = 0;
    for (;;) {
        int32_t sep = pos;
        while (sep < length) {
            const uint16_t ch = text.charAt(sep);
            // A space separates only when elements have several components. With an element size
            // of 1, "Init Name" stays one token, and so does a number followed by a unit.
            if (ch == ',' || ch == ';' || (ch == ' ' && esize > 1)) break;
            ++sep;
        }
        const uint16_t separator = sep < length ? text.charAt(sep) : 0;
        // More groups or elements than a value holder takes are refused like a bad token.
        if (sep == pos || c >= esize || g >= kParamMaxGroups ||
            int64_t{e + 1} * esize > kParamMaxGroupValues) {
            // An empty token covers empty text, doubled separators and a trailing one: after "1,"
            // the next token starts at the end of the text. The test on c catches a surplus
            // component, such as the third in "1 2 3" with an element size of 2.
            return QEL_PASS(defValuesError());
        }
        const CString token = mid(text, pos, sep - pos);

        double value = 0.0;
        if (format.dtype == kParamDataString) {
            value = items.addString(token);
        } else if (format.dtype == kParamDataRaw) {
            // The token only marks that an element exists; its text is not kept, and the raw item
            // starts with length 0.
            value = items.addRaw();
        } else {
            const CAudioParamConverter* converter =
                c < converters.count() ? converters[c] : nullptr;
            bool ok = false;
            if (converter) value = converter->parseValue(*this, c, token, &ok);
            // ok stays false when there is no converter, so that case fails like an unreadable
            // token.
            if (!ok) return QEL_PASS(defValuesError());
        }

        if (g == defValues.count()) defValues.add(new CAudioParamValueList());
        CAudioParamValueList& list = *defValues[g];
        // The first component of an element makes room for the whole element; later ones find the
        // list already long enough. With an element size of 2, element 1 grows the list from 2 to
        // 4 and fills indexes 2 and 3.
        if (list.count() == e * esize) list.setCount((e + 1) * esize);
        list[e * esize + c] = value;

        // An element may end only at its last component. With an element size of 2, "1,2 3" fails
        // at position 1.
        if (separator != ' ' && c + 1 != esize) {
            return QEL_ERROR(
                "@qelstr_CAudioParamInfo_parseDefValues_NotEnough Not enough default "
                "elements at pos %1.",
                sep);
        }
        if (separator == 0) return nullptr;
        if (separator == ' ') {
            ++c;
        } else if (separator == ',') {
            ++e;
            c = 0;
        } else {
            ++g;
            e = 0;
            c = 0;
        }
        pos = sep + 1;
    }
}

// ---- Data set --------------------------------------------------------------------------------

CError* CAudioParamInfo::save(COutputStream& stream) const {
    // A lone 0 stands for an undefined info; load reads it as version 0 and stops there.
    if (!isDefined) {
        if (CError* err = stream.writeInt32(0)) return QEL_PASS(err);
        return nullptr;
    }
    CError* err = stream.writeInt32(kInfoVersion);
    for (bool flag : {isGlobal, isStorable, isPersistent, isDiscrete, isUndoDisabled}) {
        // Each write runs only while no error is set, so the first failure is the one returned.
        if (err == nullptr) err = writeFlag(stream, flag);
    }
    if (err == nullptr) err = stream.writeString(visualName);
    if (err == nullptr) err = stream.writeString(name);
    if (err == nullptr) err = stream.writeString(registryName);
    if (err == nullptr) err = stream.writeInt32(format.esize);
    if (err == nullptr) err = stream.writeInt32(format.dtype);
    if (err == nullptr) err = writeFlag(stream, format.isSingleGroup);
    if (err == nullptr) err = writeFlag(stream, format.isSingleElement);
    if (err == nullptr) err = stream.writeInt32(format.defVersion);
    // The stream carries no separate count for these entries, and load reads exactly one per
    // component. Short lists are therefore padded with an empty name and zeros.
    for (int32_t j = 0; j < format.esize && err == nullptr; ++j) {
        err = stream.writeString(j < converterNames.count() ? converterNames[j]
                                                            : CString::sharedEmpty());
        if (err == nullptr) err = stream.writeDouble(j < minValues.count() ? minValues[j] : 0.0);
        if (err == nullptr) err = stream.writeDouble(j < maxValues.count() ? maxValues[j] : 0.0);
    }
    if (err == nullptr) err = stream.writeInt32(defValues.count());
    if (err) return QEL_PASS(err);

    if (format.isNumeric()) {
        for (const CAudioParamValueList* list : defValues) {
            if (CError* e = stream.writeInt32(list->count())) return QEL_PASS(e);
            for (int32_t i = 0; i < list->count(); ++i) {
                if (CError* e = stream.writeDouble((*list)[i])) return QEL_PASS(e);
            }
        }
        return nullptr;
    }
    // Items cloned in list order into a fresh set (keys 1, 2, 3 ...); the set goes first.
    CAudioParamData fresh;
    // The new keys are known only after cloning, yet the set must precede them in the stream, so
    // the lists wait in memory.
    CMemoryWriteBuffer buffer;
    for (const CAudioParamValueList* list : defValues) {
        if (CError* e = buffer.writeInt32(list->count())) return QEL_PASS(e);
        for (int32_t i = 0; i < list->count(); ++i) {
            // Default keys 4 and 9 are written as 1 and 2, and a key used twice is cloned twice. A
            // key without an item gets an empty one, so each written key has an item in the set.
            const int32_t key =
                fresh.copyItemOrEmpty(CAudioParamData::keyOf((*list)[i]), items, format.dtype);
            if (CError* e = buffer.writeInt32(key)) return QEL_PASS(e);
        }
    }
    if (CError* e = fresh.save(stream)) return QEL_PASS(e);
    if (CError* e = buffer.writeTo(stream)) return QEL_PASS(e);
    return nullptr;
}

CError* CAudioParamInfo::load(CInputStream& stream) {
    // Stays false until the last value is read. A failed load can leave fields half replaced, but
    // the info then counts as undefined.
    isDefined = false;
    int32_t version = 0;
    if (CError* err = stream.readInt32(version)) return QEL_PASS(err);
    if (version == 0) return nullptr;
    if (version != kInfoVersion) {
        return QEL_ERROR("@qelstr_CAudioParamInfo_load_Version Unsupported data set version %1.",
                         version);
    }
    CError* err = nullptr;
    for (bool* flag : {&isGlobal, &isStorable, &isPersistent, &isDiscrete, &isUndoDisabled}) {
        if (err == nullptr) err = readFlag(stream, *flag);
    }
    if (err == nullptr) err = stream.readString(visualName);
    if (err == nullptr) err = stream.readString(name);
    if (err == nullptr) err = stream.readString(registryName);
    if (err == nullptr) err = stream.readInt32(format.esize);
    if (err == nullptr) err = stream.readInt32(format.dtype);
    if (err == nullptr) err = readFlag(stream, format.isSingleGroup);
    if (err == nullptr) err = readFlag(stream, format.isSingleElement);
    if (err == nullptr) err = stream.readInt32(format.defVersion);
    if (err) return QEL_PASS(err);
    // Refused as a definition would refuse them, before anything is sized by them.
    if (!format.isValid()) {
        return QEL_ERROR(
            "@qelstr_CAudioParamInfo_load_Format Invalid format in data set (esize=%1, "
            "dtype=%2).",
            format.esize, format.dtype);
    }
    // Each component takes at least an empty name (4 bytes) and two doubles.
    if (CError* e = checkStreamCount(stream, format.esize, 20)) return QEL_PASS(e);
    converterNames.clear();
    minValues.setCount(0);
    maxValues.setCount(0);
    for (int32_t j = 0; j < format.esize; ++j) {
        CString converterName;
        double minimum = 0.0;
        double maximum = 0.0;
        if (CError* e = stream.readString(converterName)) return QEL_PASS(e);
        if (CError* e = stream.readDouble(minimum)) return QEL_PASS(e);
        if (CError* e = stream.readDouble(maximum)) return QEL_PASS(e);
        converterNames.add(converterName);
        minValues.add(minimum);
        maxValues.add(maximum);
    }
    // The stream holds no starting object, so names are looked up from the shared root, and one
    // that does not resolve there fails the load.
    if (CError* e = parseConverterNames(nullptr)) return QEL_PASS(e);

    // Clearing also resets the last key, so the items copied below are numbered from 1.
    items.clear();
    int32_t groupCount = 0;
    if (CError* e = stream.readInt32(groupCount)) return QEL_PASS(e);
    // A group takes at least 4 bytes, its value count.
    if (CError* e = checkStreamCount(stream, groupCount, 4, kParamMaxGroups)) return QEL_PASS(e);
    // Lists are added as their counts arrive.
    setDefGroupCount(0);
    // Receives the stored items under their stream keys; the ones in use are then cloned into
    // items under new keys.
    CAudioParamData scratch;
    const bool numeric = format.isNumeric();
    if (!numeric) {
        if (CError* e = scratch.load(stream)) return QEL_PASS(e);
    }
    for (int32_t g = 0; g < groupCount; ++g) {
        setDefGroupCount(g + 1);
        CAudioParamValueList& list = *defValues[g];
        int32_t n = 0;
        if (CError* e = stream.readInt32(n)) return QEL_PASS(e);
        if (CError* e = checkStreamCount(stream, n, numeric ? 8 : 4, kParamMaxGroupValues)) {
            return QEL_PASS(e);
        }
        CError* e = readInSteps(
            stream, n, [&](int32_t size) { list.setCount(size); },
            [&](int32_t i) -> CError* {
                if (numeric) return stream.readDouble(list[i]);
                int32_t key = 0;
                if (CError* e2 = stream.readInt32(key)) return e2;
                // Keys start at 1, so 0 can only mean that the stored set lacks this key, which
                // fails the load instead of giving an empty item. If the list holds stored keys 2
                // and 1, they become 1 and 2, each still leading to its own content.
                const int32_t own = items.copyItemFrom(key, scratch);
                if (own == 0) return missingItemError(key);
                list[i] = own;
                return nullptr;
            });
        if (e) return QEL_PASS(e);
    }
    isDefined = true;
    return nullptr;
}

}  // namespace qel
