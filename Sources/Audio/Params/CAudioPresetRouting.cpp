// Routing check of a preset: whether it uses mid/side pairs or the side chain.
#include <cmath>

#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"

namespace qel {

namespace {

// Half away from zero; stays a double so that any stored value compares without overflow.
double roundHalfAway(double v) {
    return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
}

}  // namespace

bool CAudioPreset::testRoutingEntry(const CByteBuffer& entry, int32_t kind) {
    CMemoryReader reader(entry.getData(), entry.getLength());
    CString definitionName;
    CAudioParamStorage storage;
    if (CError* err = reader.readString(definitionName)) {
        CError::destroy(err);
        return false;
    }
    // The data set is read into a storage of its own format: version, esize and dtype lead it.
    const uint8_t* rest = reader.getData();
    uint64_t position = 0;
    if (CError* err = reader.getPosition(position)) {
        CError::destroy(err);
        return false;
    }
    const int64_t left = static_cast<int64_t>(entry.getLength()) - static_cast<int64_t>(position);
    if (rest == nullptr || left < 12) return false;
    CMemoryReader header(rest, static_cast<int32_t>(left));
    int32_t version = 0;
    CAudioParamFormat format;
    for (int32_t* field : {&version, &format.esize, &format.dtype}) {
        if (CError* err = header.readInt32(*field)) {
            CError::destroy(err);
            return false;
        }
    }
    if (format.esize < 1 || format.dtype < kParamDataNumeric || format.dtype > kParamDataRaw) {
        return false;
    }
    storage.setFormat(format);
    if (CError* err = storage.load(reader)) {
        CError::destroy(err);
        return false;
    }
    if (!storage.isSetUp() || storage.groupCount() < 1) return false;

    const int32_t esize = storage.format().esize;
    const int32_t count = storage.elementCount(0);
    const double* values = storage.groupValues(0);
    if (values == nullptr || esize < 1) return false;
    for (int32_t i = 0; i < count; ++i) {
        const double* element = values + static_cast<int64_t>(i) * esize;
        if (kind == 1) {
            // The identity routing 0, 1, 2 ... is the side chain unused.
            if (roundHalfAway(element[0]) != static_cast<double>(i)) return true;
        } else {
            for (int32_t c = 0; c < esize; ++c) {
                if (roundHalfAway(element[c]) != 0.0) return true;
            }
        }
    }
    return false;
}

bool CAudioPreset::findMSPairs(bool allowMidSide, bool allowSidechain) const {
    const CByteBuffer* msPairs = findEntry(CString("ms-pairs"));
    const bool usesMidSide = msPairs != nullptr && testRoutingEntry(*msPairs, 0);

    const CByteBuffer* sidechain = findEntry(CString("sidechain"));
    const CByteBuffer* sidechainMute = findEntry(CString("sidechain-mute"));
    const bool usesSidechain = (sidechain != nullptr && testRoutingEntry(*sidechain, 1)) ||
                               (sidechainMute != nullptr && testRoutingEntry(*sidechainMute, 2));

    if (usesMidSide && !allowMidSide) return false;
    if (usesSidechain && !allowSidechain) return false;
    return true;
}

}  // namespace qel
