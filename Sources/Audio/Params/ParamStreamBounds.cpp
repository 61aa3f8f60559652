// Bounds on counts and lengths read from parameter data sets: nothing outgrows the bytes left.
#include "Sources/Audio/Params/ParamStreamBounds.h"

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"

namespace qel {

// A count passes three bounds in turn: the int32 range, the bytes left in the stream and the
// caller's limit. The byte bound applies only when the stream can report its position and size;
// otherwise -1 skips it.
int64_t streamBytesLeft(CInputStream& stream) {
    auto* positioned = stream.positioned();
    if (positioned == nullptr) return -1;
    uint64_t position = 0;
    uint64_t size = 0;
    CError* err = positioned->getPosition(position);
    if (err == nullptr) err = positioned->getSize(size);
    if (err != nullptr) {
        // The error ends here, since callers see only -1.
        CError::destroy(err);
        return -1;
    }
    // Comparing first keeps the unsigned difference from wrapping when position is past the end.
    return size > position ? static_cast<int64_t>(size - position) : 0;
}

CError* missingItemError(int32_t key) {
    return QEL_ERROR("@qelstr_ParamStreamBounds_key_Missing Key %1 names no data item.", key);
}

CError* checkStreamCount(CInputStream& stream, int64_t count, int64_t unitBytes,
                         int64_t limit) {
    if (count < 0 || count > INT32_MAX) {
        return QEL_ERROR("@qelstr_ParamStreamBounds_check_Negative Invalid count %1 in data set.",
                         count);
    }
    const int64_t left = streamBytesLeft(stream);
    // Dividing avoids the overflow that count * unitBytes could cause. With 100 bytes left and 8
    // per unit, 12 passes and 13 fails.
    if (left >= 0 && unitBytes > 0 && count > left / unitBytes) {
        return QEL_ERROR(
            "@qelstr_ParamStreamBounds_check_TooLarge Count %1 exceeds the %2 bytes left in the "
            "data set.",
            count, left);
    }
    if (count > limit) {
        return QEL_ERROR(
            "@qelstr_ParamStreamBounds_check_Limit Count %1 exceeds the limit %2 of the data "
            "set.",
            count, limit);
    }
    return nullptr;
}

}  // namespace qel
