// CSpectrumData ("aspc"): a stored spectrum, the magnitudes of one spectrum item as 12-bit codes
// with the item's four analysis parameters and the names of the channel group and channels it
// was taken from. Read from the bytes of a parameter's data item, written back as read.
#pragma once

#include <cstdint>

#include "Sources/Core/CDataSet.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioVizDataSpectrum;

// Body (little-endian): u32 version 1, f64 sample rate, i32 block size, i32 analysis type, f64
// analysis time, the group name and the channel names as stream strings, i32 value count N,
// then ceil(3N / 2) bytes of codes. Two codes share three bytes: c(2j) is byte 3j plus the low
// nibble of byte 3j+1 as bits 8-11; c(2j+1) is the high nibble of byte 3j+1 plus byte 3j+2 as
// bits 4-11. An odd last code takes two bytes. Code c is the level c * 200/4095 - 180 dB.
//
// Threads: GUI thread; nothing is shared.
class CSpectrumData : public CDataSet {
public:
    static constexpr uint32_t kId = makeId("aspc");

    uint32_t getId() const override { return kId; }

    // Reads a version-1 body; another version reads as nothing (success, the set as it was,
    // nothing read past the version). A negative value count and a value count whose codes
    // need more bytes than the stream has left are errors, found before the block is
    // allocated; fields read before a failure keep their new values.
    CError* read(CInputStream& stream) override;
    // Writes the body as held; a body that was read writes back byte for byte.
    CError* write(COutputStream& stream) override;

    // Fills the item (four parameters and N power values, 10^(L/10)) and the two texts.
    // False, with the item holding no values, when its value block cannot be had.
    bool decodeMagnitudes(CAudioVizDataSpectrum& item, CString& group, CString& channels) const;

    // Bytes of the code block for count values: ceil(3 count / 2), 0 for count <= 0.
    static int64_t packedLength(int32_t count);

    double sampleRate = 0.0;
    int32_t blockSize = 0;
    int32_t analysisType = 0;  // 0 RT average, 1 maximum, 2 average, 3 RT maximum
    double analysisTime = 0.0;
    CString groupName;
    CString channelNames;  // joined with ","
    CSmallArray<uint8_t> packedCodes;
    int32_t valueCount = 0;
};

}  // namespace qel
