// One change of one parameter's values, its stream form and the holder of a loaded change.
#include "Sources/Audio/Params/CAudioParamChange.h"

#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/ParamStreamBounds.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

// Writes a change to a stream and reads it back: nine int32 fields, then either doubles or item
// keys followed by their item set. save reads through the record's pointers, while load fills a
// holder and points the record into it, so the holder has to outlive the record's use. load checks
// format and limits before it sizes anything by the header. In both methods the first failing
// stream call ends the work, and what was written or read until then stays.
CError* CAudioParamChange::save(COutputStream& stream) const {
    const int32_t header[9] = {group,
                               first,
                               count,
                               truncate ? 1 : 0,
                               format.esize,
                               format.dtype,
                               format.isSingleGroup ? 1 : 0,
                               format.isSingleElement ? 1 : 0,
                               format.defVersion};
    for (int32_t field : header) {
        if (CError* err = stream.writeInt32(field)) return QEL_PASS(err);
    }
    if (format.isNumeric()) {
        // Widened before multiplying, so that the product of two 32-bit fields cannot overflow.
        const int64_t n = static_cast<int64_t>(count) * format.esize;
        for (int64_t i = 0; i < n; ++i) {
            if (CError* err = stream.writeDouble(values[i])) return QEL_PASS(err);
        }
        return nullptr;
    }
    // Keys renumbered 1, 2, 3 ... in element order by cloning into a fresh set.
    static const CAudioParamData kNoItems;
    const CAudioParamData& source = items ? *items : kNoItems;
    CAudioParamData fresh;
    for (int32_t k = 0; k < count; ++k) {
        // Example: keys 7 and 3 are written as 1 and 2. Each key goes out as soon as its item is
        // copied, but the set can follow only after the loop, when it is complete.
        const int32_t key =
            fresh.copyItemOrEmpty(CAudioParamData::keyOf(values[k]), source, format.dtype);
        if (CError* err = stream.writeInt32(key)) return QEL_PASS(err);
    }
    if (CError* err = fresh.save(stream)) return QEL_PASS(err);
    return nullptr;
}

CError* CAudioParamChange::load(CAudioParamChangeData& holder, CInputStream& stream) {
    holder.items.clear();
    holder.values.clear();
    int32_t header[9] = {};
    // The whole header is read into a local array first, so a stream that ends inside it leaves
    // this record's own fields unchanged.
    for (int32_t& field : header) {
        if (CError* err = stream.readInt32(field)) return QEL_PASS(err);
    }
    group = header[0];
    first = header[1];
    count = header[2];
    truncate = header[3] != 0;
    format.esize = header[4];
    format.dtype = header[5];
    format.isSingleGroup = header[6] != 0;
    format.isSingleElement = header[7] != 0;
    format.defVersion = header[8];
    values = holder.values.data();
    items = &holder.items;

    // Refused as a definition would refuse them, before anything is sized by them.
    if (!format.isValid()) {
        return QEL_ERROR(
            "@qelstr_CAudioParamChange_load_Format Invalid format in change record (esize=%1, "
            "dtype=%2).",
            format.esize, format.dtype);
    }
    if (!CAudioParamStorage::isWithinLimits(*this)) {
        return QEL_ERROR(
            "@qelstr_CAudioParamChange_load_Range Change record out of range (group %1, "
            "elements %2 + %3).",
            group, first, count);
    }
    if (format.isNumeric()) {
        const int64_t n = static_cast<int64_t>(count) * format.esize;
        // Each double takes 8 bytes; checking the count before reading keeps a false header from
        // causing a large allocation when the stream's size is known.
        if (CError* err = checkStreamCount(stream, n, 8)) return QEL_PASS(err);
        CError* err = readInSteps(
            stream, static_cast<int32_t>(n), [&](int32_t size) { holder.values.setCount(size); },
            [&](int32_t i) { return stream.readDouble(holder.values[i]); });
        // Fetched again because sizing the list may have moved its memory, and before the error
        // check so that a failed read leaves no stale pointer either.
        values = holder.values.data();
        if (err) return QEL_PASS(err);
        return nullptr;
    }
    // Keys first, then the item set they name.
    if (CError* err = checkStreamCount(stream, count, 4)) return QEL_PASS(err);
    CIntArray keys;
    CError* err = readInSteps(
        stream, count, [&](int32_t size) { keys.setCount(size); },
        [&](int32_t i) { return stream.readInt32(keys[i]); });
    if (err) return QEL_PASS(err);
    // The transmitted set is only a source: the items that keys name are copied into the holder,
    // and the keys they get there replace the transmitted ones.
    CAudioParamData scratch;
    if (CError* e = scratch.load(stream)) return QEL_PASS(e);
    holder.values.setCount(count);
    values = holder.values.data();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t key = holder.items.copyItemFrom(keys[k], scratch);
        // A result of 0 means the key named no item in scratch, so the load fails instead of
        // storing a key that leads nowhere.
        if (key == 0) return QEL_PASS(missingItemError(keys[k]));
        holder.values[k] = key;
    }
    return nullptr;
}

}  // namespace qel
